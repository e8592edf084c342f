#include "linux/audio_device/AudioDevice.h"

#include <SDL.h>

#include <atomic>

namespace {

std::atomic<void (*)()> s_changeHandler{nullptr};
// The output device in use, and how many output devices there were when it
// opened: SDL announces the devices already there as added ones, which are
// no change.
std::atomic<uint32_t> s_outputInUse{0};
std::atomic<int32_t> s_outputsAtOpen{0};

void NotifyChange()
{
    if (void (*handler)() = s_changeHandler.load()) handler();
}

bool OpenWith(SDL_AudioSpec* want, SDL_AudioSpec* have, int allowed, uint32_t* device)
{
    *device = SDL_OpenAudioDevice(nullptr, 0, want, have, allowed);
    return *device != 0;
}

// The channel layouts the mixer pans for.
bool IsMixableLayout(int channels) { return channels == 1 || channels == 2 || channels == 4 || channels == 6 || channels == 7 || channels == 8; }

// The frames the mixer renders ahead in: it keeps two periods queued.
constexpr uint16_t kMixFrames = 1024;
// SDL's thread sleeps out one period of its own between buffers and, once
// asked to close, two more for the drain, none of which it can be woken
// from: at 1024 frames that is some 60 ms on the way out. The null driver
// plays nothing, so its period only paces that thread: 96 frames, 2 ms at
// 48 kHz, a whole number of the milliseconds it sleeps, so that it takes the
// frames at their true rate, while the mixer keeps its own period. A real
// device keeps the period its output is tuned for.
constexpr uint16_t kNullDriverFrames = 96;

bool IsNullDriver()
{
    const char* driver = SDL_GetCurrentAudioDriver();
    return driver != nullptr && SDL_strcmp(driver, "dummy") == 0;
}

} // namespace

bool AudioOutputStream::Open(AudioStreamLayout* obtained)
{
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    const bool nullDriver = IsNullDriver();
    want.samples = nullDriver ? kNullDriverFrames : kMixFrames;
    SDL_AudioSpec have{};
    uint32_t device = 0;
    // Never another sample format: the mix is float. A channel count the
    // mixer has no layout for is asked again as stereo, which SDL converts.
    bool opened = OpenWith(&want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE, &device);
    if (opened && !IsMixableLayout(have.channels)) {
        SDL_CloseAudioDevice(device);
        opened = OpenWith(&want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE, &device);
    }
    if (!opened) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    m_device = device;
    m_frameBytes = int32_t(have.channels) * int32_t(sizeof(float));
    obtained->rate = have.freq;
    obtained->channels = have.channels;
    obtained->frames = nullDriver ? kMixFrames : have.samples;
    s_outputsAtOpen = SDL_GetNumAudioDevices(0);
    s_outputInUse = device;
    return true;
}

void AudioOutputStream::Close()
{
    if (m_device == 0) return;
    s_outputInUse.compare_exchange_strong(m_device, 0);
    SDL_CloseAudioDevice(m_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_device = 0;
}

void AudioOutputStream::Resume() { SDL_PauseAudioDevice(m_device, 0); }

int32_t AudioOutputStream::QueuedFrames() const { return int32_t(SDL_GetQueuedAudioSize(m_device) / uint32_t(m_frameBytes)); }

bool AudioOutputStream::Queue(const void* samples, size_t bytes) { return SDL_QueueAudio(m_device, samples, uint32_t(bytes)) == 0; }

bool AudioOutputStream::IsLost() const { return SDL_GetAudioDeviceStatus(m_device) == SDL_AUDIO_STOPPED; }

void AudioDevice_SetChangeHandler(void (*handler)()) { s_changeHandler = handler; }

void AudioDevice_OnSystemEvent(uint32_t which, bool capture, bool removed)
{
    if (capture) return;
    // A removal names the device by its id, an arrival by its place in the
    // list: a place beyond the devices known at the open is a new device.
    if (removed ? which == s_outputInUse.load() && which != 0 : int32_t(which) >= s_outputsAtOpen.load()) NotifyChange();
}

bool AudioCaptureStream::Open(const char* name, int32_t rate, AudioStreamLayout* obtained)
{
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 512;
    SDL_AudioSpec have{};
    m_device = SDL_OpenAudioDevice(name, 1, &want, &have, 0);
    if (m_device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    obtained->rate = have.freq;
    obtained->channels = have.channels;
    obtained->frames = have.samples;
    return true;
}

void AudioCaptureStream::Close()
{
    if (m_device == 0) return;
    SDL_CloseAudioDevice(m_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_device = 0;
}

void AudioCaptureStream::Resume() { SDL_PauseAudioDevice(m_device, 0); }

void AudioCaptureStream::Pause() { SDL_PauseAudioDevice(m_device, 1); }

size_t AudioCaptureStream::Dequeue(void* destination, size_t bytes) { return SDL_DequeueAudio(m_device, destination, uint32_t(bytes)); }

// The subsystem is held only while the names are read: a device list needs
// the audio started, and its texts go with it.
std::vector<std::string> AudioDevice_CaptureNames()
{
    std::vector<std::string> names;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return names;
    const int count = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 1)) names.emplace_back(name);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}
