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
// period of frames SDL works in.
struct AudioStreamSpec {
    int32_t rate = 0;
    int32_t channels = 0;
    int32_t frames = 0;
};

// 32-bit float samples, interleaved.
class AudioOutputStream {
public:
    AudioOutputStream() = default;
    ~AudioOutputStream() { Close(); }
    AudioOutputStream(const AudioOutputStream&) = delete;
    AudioOutputStream& operator=(const AudioOutputStream&) = delete;

    // The default device at its own rate and channels; false when none opens.
    bool Open(AudioStreamSpec* obtained);
    void Close();
    void Resume();
    int32_t QueuedFrames() const;
    bool Queue(const void* samples, size_t bytes);
    // The device stopped on its own (unplugged, its server gone).
    bool IsLost() const;
    bool IsOpen() const { return m_device != 0; }
    uint32_t Id() const { return m_device; }

private:
    uint32_t m_device = 0;
    int32_t m_frameBytes = 0;
};

// A capture device, read as 16000 Hz mono float: SDL converts whatever the
// device gives, so the samples always arrive at the rate asked for.
class AudioCaptureStream {
public:
    AudioCaptureStream() = default;
    ~AudioCaptureStream() { Close(); }
    AudioCaptureStream(const AudioCaptureStream&) = delete;
    AudioCaptureStream& operator=(const AudioCaptureStream&) = delete;

    bool Open(const char* name, AudioStreamSpec* obtained);
    void Close();
    void Resume();
    void Pause();
    // Up to `bytes` of what was captured; the bytes taken.
    size_t Dequeue(void* destination, size_t bytes);
    bool IsOpen() const { return m_device != 0; }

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
