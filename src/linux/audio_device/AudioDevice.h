// The system's sound devices, over SDL: the one output stream the audio
// layer renders into, and the notices of devices that come and go. The only
// place that calls SDL's audio.
//
// The stream is pushed: the audio layer's own render thread queues each
// period, so it can be joined like any thread of the layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What the system gave: the endpoint's own rate and channel count, and the
// period of frames to render in (SDL's, but for its null driver).
struct AudioStreamLayout {
    int32_t rate = 0;
    int32_t channels = 0;
    int32_t frames = 0;
};

// The stream the output device renders into: 32-bit float samples,
// interleaved. Closed when it goes.
class IAudioOutputStream {
public:
    virtual ~IAudioOutputStream() = default;
    // The default device at its own rate and channels; false when none opens.
    virtual bool Open(AudioStreamLayout* obtained) = 0;
    virtual void Resume() = 0;
    virtual int32_t QueuedFrames() const = 0;
    virtual bool Queue(const void* samples, size_t bytes) = 0;
    // The device stopped on its own (unplugged, its server gone).
    virtual bool IsLost() const = 0;
    virtual bool IsOpen() const = 0;
    // The system's id of the device, which its removal notice names.
    virtual uint32_t Id() const = 0;
};

class AudioOutputStream final : public IAudioOutputStream {
public:
    AudioOutputStream() = default;
    ~AudioOutputStream() override { Close(); }
    AudioOutputStream(const AudioOutputStream&) = delete;
    AudioOutputStream& operator=(const AudioOutputStream&) = delete;

    bool Open(AudioStreamLayout* obtained) override;
    void Resume() override;
    int32_t QueuedFrames() const override;
    bool Queue(const void* samples, size_t bytes) override;
    bool IsLost() const override;
    bool IsOpen() const override { return m_device != 0; }
    uint32_t Id() const override { return m_device; }

private:
    void Close();

    uint32_t m_device = 0;
    int32_t m_frameBytes = 0;
};

// A capture device, read as mono float at the rate asked for: SDL converts
// whatever the device gives, so the samples always arrive at that rate.
class IAudioCaptureStream {
public:
    virtual ~IAudioCaptureStream() = default;
    virtual bool Open(const char* name, int32_t rate, AudioStreamLayout* obtained) = 0;
    virtual void Close() = 0;
    virtual void Resume() = 0;
    virtual void Pause() = 0;
    // Up to `bytes` of what was captured; the bytes taken.
    virtual size_t Dequeue(void* destination, size_t bytes) = 0;
    virtual bool IsOpen() const = 0;
};

class AudioCaptureStream final : public IAudioCaptureStream {
public:
    AudioCaptureStream() = default;
    ~AudioCaptureStream() override { Close(); }
    AudioCaptureStream(const AudioCaptureStream&) = delete;
    AudioCaptureStream& operator=(const AudioCaptureStream&) = delete;

    bool Open(const char* name, int32_t rate, AudioStreamLayout* obtained) override;
    void Close() override;
    void Resume() override;
    void Pause() override;
    size_t Dequeue(void* destination, size_t bytes) override;
    bool IsOpen() const override { return m_device != 0; }

private:
    uint32_t m_device = 0;
};

// The names of the capture devices the system has now, in its order.
std::vector<std::string> AudioDevice_CaptureNames();

// Called on the window's thread when the default output may have changed:
// an output device appeared, or the one in use went.
void AudioDevice_SetChangeHandler(void (*handler)());
// The window's event pump hands every audio device event here.
void AudioDevice_OnSystemEvent(uint32_t which, bool capture, bool removed);
