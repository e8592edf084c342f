// Audio input: a capture device read as 16000 Hz mono, converted to 16-bit
// samples on a thread of the layer's own and kept in a ring the input calls
// read from. The ring keeps one byte free, so it holds at most its size
// less one; a full ring drops what comes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "linux/audio_device/AudioDevice.h"
#include "zbal/ALCdevice.h"

class CaptureRing {
public:
    explicit CaptureRing(uint64_t size);
    ~CaptureRing();
    CaptureRing(const CaptureRing&) = delete;
    CaptureRing& operator=(const CaptureRing&) = delete;

    uint64_t Available();
    uint64_t Read(void* destination, uint64_t bytes);
    uint64_t Write(const void* source, uint64_t bytes);

private:
    ZBALMutex m_mutex;
    uint8_t* m_data;
    uint64_t m_size;
    int32_t m_read = 0;
    int32_t m_write = 0;
};

constexpr int32_t kCaptureStaging = 2048;

class ALCdevice_capture_sdl : public ALCdevice_struct {
public:
    ALCdevice_capture_sdl(const char* name, std::unique_ptr<IAudioCaptureStream> stream) : m_name(name), m_stream(std::move(stream)) {}
    ~ALCdevice_capture_sdl() override;
    void StartCapture(int32_t sampleRate, int32_t bufferBytes) override;
    void StopCapture() override;
    void BeginRecording() override { m_recording = 1; }
    void EndRecording() override { m_recording = 0; }
    int32_t ReadCaptured(void* destination, int32_t samples) override { return m_ring != nullptr ? int32_t(m_ring->Read(destination, uint64_t(samples) * 2)) : 0; }
    int32_t AvailableCaptured() override { return m_ring != nullptr ? int32_t(m_ring->Available() / 2) : 0; }
    bool IsCapturing() const { return m_stream->IsOpen(); }

private:
    static void CaptureLoop(void* device);
    // One pass of the capture loop: what the stream has, at most the
    // staging's 2048 frames, converted into the ring.
    void CapturePass();

    std::string m_name;
    std::unique_ptr<IAudioCaptureStream> m_stream;
    AudioStreamLayout m_layout;
    ZBALThread m_thread;
    CaptureRing* m_ring = nullptr;
    std::atomic<uint8_t> m_recording{0};
    float m_floatStaging[kCaptureStaging] = {};
    int16_t m_sampleStaging[kCaptureStaging] = {};
};

// Converts one packet of float frames (1 or 2 channels) at `rate` to 16000
// Hz 16-bit mono; the samples made (0 when they would pass the staging).
int32_t Capture_ConvertFloat(const float* frames, int32_t count, int32_t channels, int32_t rate, int16_t* out);

// The capture devices' names, NUL-separated and ended by an empty name, in
// a 1024-byte list rebuilt at each call.
const char* EnumerateCaptureDevices();
// A started capture device for the name in the last list, or null.
ALCdevice_struct* OpenCaptureDevice(const char* name);
bool StopAndCloseCapture(ALCdevice_struct* device);

// Where the names and the streams come from: the system's, or a test's.
extern std::vector<std::string> (*g_CaptureDeviceNames)();
extern std::unique_ptr<IAudioCaptureStream> (*g_CaptureStreamFactory)();
