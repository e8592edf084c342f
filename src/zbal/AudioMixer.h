// The bus graph: the main bus (id 0), the extra buses scripts make, the
// registry of live effect processors and the mix pass's working buffer.
//
// The graph is flat: every extra bus feeds the main bus, which feeds the
// output. The render thread holds the mixer's lock for a whole mix pass
// (taken before the context's); every change to the buses, slots and
// registry takes it too, so no processor goes and no bus list changes
// while a pass uses them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "zbal/AudioEffect.h"
#include "zbal/ZBAL_Platform.h"

struct AudioEmitter;

// Interleaved float samples: channel c of frame f at c + f * channels.
// Storage grows only when a dimension does; every resize clears.
class AudioBuffer {
public:
    AudioBuffer() = default;
    virtual ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    virtual void Resize(int32_t channels, int32_t frames);
    float Get(int32_t channel, int32_t frame) const;
    void Set(int32_t channel, int32_t frame, float value);
    float* Data() const { return m_data; }
    int32_t Channels() const { return m_channels; }
    int32_t Frames() const { return m_frames; }

protected:
    float* m_data = nullptr;
    int32_t m_capacityChannels = 0;
    int32_t m_capacityFrames = 0;
    int32_t m_channels = 0;
    int32_t m_frames = 0;
};

constexpr int32_t kBusSlots = 8;

class MixerBus {
public:
    // The lock is the mixer's, which owns the bus.
    MixerBus(ZBALMutex* mixerLock, int32_t id);
    int32_t Id() const { return m_id; }
    std::shared_ptr<AudioEffect> GetSlot(int32_t slot) const;
    void SetSlot(int32_t slot, std::shared_ptr<AudioEffect> effect);
    void SetBypass(bool bypass) { m_bypass.store(bypass, std::memory_order_relaxed); }
    bool GetBypass() const { return m_bypass.load(std::memory_order_relaxed); }
    void SetGain(double gain);
    double GetGain() const { return m_gain.Target(); }
    AudioBuffer& Buffer() { return m_buffer; }
    std::vector<AudioEmitter*>& Emitters() { return m_emitters; }
    // The slots in order, then the gain stage, in place.
    void RunChain(float* data, int32_t channels, int32_t frames);

private:
    ZBALMutex* m_mixerLock;
    int32_t m_id;
    std::atomic<bool> m_bypass{false};
    GainEffect m_gain;
    std::shared_ptr<AudioEffect> m_slots[kBusSlots];
    AudioBuffer m_buffer;
    std::vector<AudioEmitter*> m_emitters;
};

class AudioMixer {
public:
    AudioMixer() : m_mainBus(&m_lock, 0) {}
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    int32_t CreateBus();
    MixerBus* FindBus(int32_t id);
    void DestroyBus(MixerBus* bus);
    int32_t CreateEffect(int32_t kind, const double* values);
    void DestroyEffect(int32_t id);
    std::shared_ptr<AudioEffect> FindEffect(int32_t id);
    void ApplyDeviceFormat(const AudioDeviceFormat& format);
    void MoveEmitter(AudioEmitter* emitter, MixerBus* bus);
    void MoveEmitterToMainBus(AudioEmitter* emitter) { MoveEmitter(emitter, &m_mainBus); }

    // The mix pass's side, with the lock held.
    void PrepareBuffers(int32_t maxSourceChannels, int32_t deviceChannels, int32_t frames);
    void ProcessBuses(float* output, int32_t channels, int32_t frames);
    AudioBuffer& Scratch() { return m_scratch; }
    MixerBus& MainBus() { return m_mainBus; }
    ZBALMutex& Lock() { return m_lock; }

private:
    void ProcessMainBus(float* output, int32_t channels, int32_t frames);

    ZBALMutex m_lock{kLockMixer};
    MixerBus m_mainBus;
    std::vector<std::unique_ptr<MixerBus>> m_buses;
    AudioBuffer m_scratch;
    std::unordered_map<int32_t, std::shared_ptr<AudioEffect>> m_effects;
};

// The mixer while the layer runs.
extern AudioMixer* g_AudioMixer;

// The current device's rate and channels, or zeros.
AudioDeviceFormat Audio_GetOutputFormat();
