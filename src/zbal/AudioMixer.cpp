/*
 * Holds the mixer's buses and effects and turns the voices' bus buffers into output samples. In a
 * mix pass PrepareBuffers clears the buffers, voices are mixed into them, and ProcessBuses runs
 * each extra bus's chain, sums the results into the main bus, runs that chain and adds it to the
 * output. Control calls create, find and remove buses and effects and move emitters between buses,
 * sharing m_lock with the pass. Effects are held by shared_ptr, so the registry and the bus slots
 * can each let go on their own.
 */
#include "zbal/AudioMixer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "zbal/ALCdevice.h"
#include "zbal/ALsource.h"
#include "zbal/AudioContext.h"
#include "zbal/AudioEmitter.h"

AudioMixer* g_AudioMixer = nullptr;

namespace {

// Extra buses take ids from 1 for the life of the process: a layer started
// again still has its main bus at 0, and a handle a script kept from before
// never names a new bus.
std::atomic<int32_t> s_nextBusId{1};

void AddInto(float* destination, const float* source, size_t count)
{
    for (size_t i = 0; i < count; ++i) destination[i] += source[i];
}

} // namespace

AudioBuffer::~AudioBuffer()
{
    if (m_data != nullptr) ZBAL_Allocator().Free(m_data);
}

void AudioBuffer::Resize(int32_t channels, int32_t frames)
{
    // At least one sample is always allocated, even for a request of 0 by 0.
    channels = std::max(channels, 1);
    frames = std::max(frames, 1);
    // Each dimension is compared by itself and both capacities are then replaced, so they always
    // describe the block just allocated. Going from 2 channels by 512 frames to 1 by 1024
    // reallocates, although both need 1024 floats.
    if (channels > m_capacityChannels || frames > m_capacityFrames) {
        if (m_data != nullptr) ZBAL_Allocator().Free(m_data);
        m_data = static_cast<float*>(ZBAL_Allocator().Alloc(sizeof(float) * size_t(channels) * size_t(frames)));
        m_capacityChannels = channels;
        m_capacityFrames = frames;
    }
    m_channels = channels;
    m_frames = frames;
    std::memset(m_data, 0, sizeof(float) * size_t(channels) * size_t(frames));
}

float AudioBuffer::Get(int32_t channel, int32_t frame) const
{
    if (channel < 0 || frame < 0 || channel >= m_channels || frame >= m_frames) return 0.0f;
    // In a stereo buffer, channel 1 of frame 3 is at 1 + 3 * 2 = 7.
    return m_data[channel + size_t(frame) * size_t(m_channels)];
}

void AudioBuffer::Set(int32_t channel, int32_t frame, float value)
{
    if (channel < 0 || frame < 0 || channel >= m_channels || frame >= m_frames) return;
    m_data[channel + size_t(frame) * size_t(m_channels)] = value;
}

MixerBus::MixerBus(ZBALMutex* mixerLock, int32_t id) : m_mixerLock(mixerLock), m_id(id) {}

std::shared_ptr<AudioEffect> MixerBus::GetSlot(int32_t slot) const
{
    if (slot < 0 || slot >= kBusSlots) return nullptr;
    return m_slots[slot];
}

void MixerBus::SetSlot(int32_t slot, std::shared_ptr<AudioEffect> effect)
{
    if (slot < 0 || slot >= kBusSlots) return;
    // Declared outside the locked block so that, if this was the last reference, the old effect is
    // destroyed after the lock is released and does not hold up the render thread.
    std::shared_ptr<AudioEffect> previous;
    {
        std::lock_guard guard(*m_mixerLock);
        previous.swap(m_slots[slot]);
        m_slots[slot] = std::move(effect);
    }
}

void MixerBus::SetGain(double gain) { m_gain.SetGain(gain); }

void MixerBus::RunChain(float* data, int32_t channels, int32_t frames)
{
    // Empty slots are skipped, and each effect works on what the one before it left in data, so
    // slot order changes the sound.
    for (const std::shared_ptr<AudioEffect>& effect : m_slots)
        if (effect != nullptr) effect->Process(data, channels, frames);
    m_gain.Process(data, channels, frames);
}

int32_t AudioMixer::CreateBus()
{
    std::lock_guard guard(m_lock);
    // Buses are held by unique_ptr, so the pointers FindBus gives out and emitters keep stay valid
    // when the vector grows.
    m_buses.push_back(std::make_unique<MixerBus>(&m_lock, s_nextBusId.fetch_add(1)));
    return m_buses.back()->Id();
}

MixerBus* AudioMixer::FindBus(int32_t id)
{
    std::lock_guard guard(m_lock);
    if (m_mainBus.Id() == id) return &m_mainBus;
    for (const std::unique_ptr<MixerBus>& bus : m_buses)
        if (bus->Id() == id) return bus.get();
    return nullptr;
}

void AudioMixer::DestroyBus(MixerBus* bus)
{
    std::lock_guard guard(m_lock);
    // The bus is sought by address and not read until it is found, so null, the main bus or a bus
    // already destroyed is ignored.
    auto it = std::find_if(m_buses.begin(), m_buses.end(), [bus](const std::unique_ptr<MixerBus>& b) { return b.get() == bus; });
    if (it == m_buses.end()) return;
    // The loop runs over a copy because MoveEmitter erases from the bus's own list. The emitters
    // must leave before the erase, or their bus pointers would dangle.
    for (AudioEmitter* emitter : std::vector<AudioEmitter*>(bus->Emitters())) MoveEmitterToMainBus(emitter);
    m_buses.erase(it);
}

int32_t AudioMixer::CreateEffect(int32_t kind, const double* values)
{
    // The effect is built before the lock is taken, so a mix pass does not wait for its
    // construction.
    std::shared_ptr<AudioEffect> effect = AudioEffect_Create(kind, values, Audio_GetOutputFormat());
    if (effect == nullptr) return -1;
    std::lock_guard guard(m_lock);
    m_effects[effect->GetId()] = effect;
    return effect->GetId();
}

void AudioMixer::DestroyEffect(int32_t id)
{
    // Declared before the guard, so it is destroyed after the guard unlocks. An effect still in a
    // bus slot lives on there; only its id stops working.
    std::shared_ptr<AudioEffect> released;
    std::lock_guard guard(m_lock);
    auto it = m_effects.find(id);
    if (it == m_effects.end()) return;
    released = std::move(it->second);
    m_effects.erase(it);
}

std::shared_ptr<AudioEffect> AudioMixer::FindEffect(int32_t id)
{
    std::lock_guard guard(m_lock);
    auto it = m_effects.find(id);
    return it != m_effects.end() ? it->second : nullptr;
}

void AudioMixer::ApplyDeviceFormat(const AudioDeviceFormat& format)
{
    std::lock_guard guard(m_lock);
    for (auto& [id, effect] : m_effects) effect->OnDeviceFormat(format);
}

void AudioMixer::MoveEmitter(AudioEmitter* emitter, MixerBus* bus)
{
    // bus must not be null. An emitter already on it returns before the lock is taken.
    if (emitter == nullptr || emitter->bus == bus) return;
    std::lock_guard guard(m_lock);
    if (emitter->bus != nullptr) {
        std::vector<AudioEmitter*>& old = emitter->bus->Emitters();
        auto it = std::find(old.begin(), old.end(), emitter);
        if (it != old.end()) old.erase(it);
    }
    std::vector<AudioEmitter*>& emitters = bus->Emitters();
    // The search keeps an emitter from being listed twice on one bus.
    if (std::find(emitters.begin(), emitters.end(), emitter) == emitters.end()) emitters.push_back(emitter);
    emitter->SetBus(bus);
}

// Must run before voices are mixed in: Resize zeroes the buffers, and the samples of a pass are
// added up in them. Buses share the device's channel count so that they can be summed sample by
// sample.
void AudioMixer::PrepareBuffers(int32_t maxSourceChannels, int32_t deviceChannels, int32_t frames)
{
    m_scratch.Resize(maxSourceChannels, frames);
    m_mainBus.Buffer().Resize(deviceChannels, frames);
    for (const std::unique_ptr<MixerBus>& bus : m_buses) bus->Buffer().Resize(deviceChannels, frames);
}

// A bypassed bus passes its voices on unprocessed and without its gain; a
// bus without emitters adds its silence and leaves its processors as they
// were (so a delay's tail waits while no emitter plays into it).
void AudioMixer::ProcessBuses(float* output, int32_t channels, int32_t frames)
{
    const size_t count = size_t(channels) * size_t(frames);
    float* main = m_mainBus.Buffer().Data();
    for (const std::unique_ptr<MixerBus>& bus : m_buses) {
        float* data = bus->Buffer().Data();
        if (!bus->GetBypass() && !bus->Emitters().empty()) bus->RunChain(data, channels, frames);
        AddInto(main, data, count);
    }
    // The main bus goes last, so its effects and gain act on the sum of the extra buses and its
    // own voices.
    ProcessMainBus(output, channels, frames);
}

void AudioMixer::ProcessMainBus(float* output, int32_t channels, int32_t frames)
{
    float* data = m_mainBus.Buffer().Data();
    if (!m_mainBus.GetBypass()) m_mainBus.RunChain(data, channels, frames);
    // Adds to output without clearing it, so whatever the caller already has there stays in the
    // mix.
    AddInto(output, data, size_t(channels) * size_t(frames));
}

AudioDeviceFormat Audio_GetOutputFormat()
{
    AudioContext* context = AudioContext::GetCurrent();
    // Without a context or device, the empty braces give a format of zeros.
    if (context == nullptr || context->GetDevice() == nullptr) return {};
    const ALCdevice_struct* device = context->GetDevice();
    return {int32_t(device->sampleRate), AL_FormatChannels(device->format)};
}
