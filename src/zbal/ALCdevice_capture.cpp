/*
 * Opens a capture device by name and runs a thread that takes float frames from its stream,
 * converts them to 16-bit mono at 16000 Hz and puts them in a ring. The read calls drain the ring
 * while the thread fills it, so a mutex guards its two positions. EnumerateCaptureDevices has to
 * run before OpenCaptureDevice, which accepts only names in the static list it builds. Stopping
 * joins the thread before the stream closes, and the ring lives on until the device is destroyed.
 */
#include "zbal/ALCdevice_capture.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

char s_captureList[1024];

std::unique_ptr<IAudioCaptureStream> MakeSystemCaptureStream() { return std::make_unique<AudioCaptureStream>(); }

// Copies `bytes` into a ring of `size` from `at`, wrapping at its end.
void CopyIn(uint8_t* ring, uint64_t size, uint64_t at, const uint8_t* from, uint64_t bytes)
{
    // The part up to the ring's end goes first. With size 10, position 8 and 5 bytes, 2 land at
    // the end and 3 at the start; without a wrap the second copy is of 0 bytes.
    const uint64_t first = std::min(bytes, size - at);
    std::memcpy(ring + at, from, first);
    std::memcpy(ring, from + first, bytes - first);
}

void CopyOut(const uint8_t* ring, uint64_t size, uint64_t at, uint8_t* to, uint64_t bytes)
{
    const uint64_t first = std::min(bytes, size - at);
    std::memcpy(to, ring + at, first);
    std::memcpy(to + first, ring, bytes - first);
}

} // namespace

std::vector<std::string> (*g_CaptureDeviceNames)() = &AudioDevice_CaptureNames;
std::unique_ptr<IAudioCaptureStream> (*g_CaptureStreamFactory)() = &MakeSystemCaptureStream;

CaptureRing::CaptureRing(uint64_t size) : m_data(static_cast<uint8_t*>(ZBAL_Allocator().Alloc(size))), m_size(size) {}

CaptureRing::~CaptureRing() { ZBAL_Allocator().Free(m_data); }

uint64_t CaptureRing::Available()
{
    std::lock_guard guard(m_mutex);
    // Adding the size first keeps the unsigned difference from passing below zero: size 64000,
    // write 100 and read 63900 give 200.
    return (m_size + uint64_t(m_write) - uint64_t(m_read)) % m_size;
}

uint64_t CaptureRing::Read(void* destination, uint64_t bytes)
{
    // Available takes the mutex itself, so it is called before the guard. The count holds in
    // between as long as there is one reader, since the writer can only add bytes.
    const uint64_t count = std::min(Available(), bytes);
    std::lock_guard guard(m_mutex);
    CopyOut(m_data, m_size, uint64_t(m_read), static_cast<uint8_t*>(destination), count);
    m_read = int32_t((uint64_t(m_read) + count) % m_size);
    return count;
}

uint64_t CaptureRing::Write(const void* source, uint64_t bytes)
{
    uint64_t room;
    {
        std::lock_guard guard(m_mutex);
        // The 1 taken off keeps a full ring apart from an empty one, where both positions are
        // equal.
        room = (m_size + uint64_t(m_read) - uint64_t(m_write) - 1) % m_size;
    }
    const uint64_t count = std::min(room, bytes);
    if (count == 0) return 0;
    std::lock_guard guard(m_mutex);
    CopyIn(m_data, m_size, uint64_t(m_write), static_cast<const uint8_t*>(source), count);
    m_write = int32_t((uint64_t(m_write) + count) % m_size);
    return count;
}

int32_t Capture_ConvertFloat(const float* frames, int32_t count, int32_t channels, int32_t rate, int16_t* out)
{
    // The rate ratio in 14-bit fixed point: 48000 Hz gives 49152, three input frames per sample,
    // and 8000 Hz gives 8192, so each frame is used twice. Frames are picked, not interpolated.
    const uint32_t step = uint32_t(int32_t(float(rate) / 16000.0f * 16384.0f));
    uint32_t fraction = 0;
    int32_t p = 0;
    for (int32_t i = 0; count > 0;) {
        const float v = channels == 1 ? frames[p] * 32767.0f : (frames[2 * p + 1] * 32767.0f + frames[2 * p] * 32767.0f) * 0.5f;
        out[i] = int16_t(v);
        fraction += step;
        p += int32_t(fraction >> 14);
        fraction &= 0x3FFF;
        if (p >= count) return i + 1;
        if (++i == kCaptureStaging) return 0;
    }
    return 0;
}

ALCdevice_capture_sdl::~ALCdevice_capture_sdl()
{
    StopCapture();
    delete m_ring;
}

void ALCdevice_capture_sdl::StartCapture(int32_t sampleRate, int32_t bufferBytes)
{
    if (!m_stream->Open(m_name.c_str(), sampleRate, &m_layout)) return;
    ZBAL_Log(4, "Using audio input with stream format: %d Hz - %d channel(s) - %d bits/sample\n", m_layout.rate, m_layout.channels, 32);
    // The ring must exist before the thread starts, since CapturePass writes to it unchecked. If
    // the open fails it stays null, and the read calls return 0.
    m_ring = new CaptureRing(uint64_t(bufferBytes) * 2);
    m_stream->Resume();
    m_thread.Start(&CaptureLoop, this);
}

void ALCdevice_capture_sdl::StopCapture()
{
    if (!m_stream->IsOpen()) return;
    m_stream->Pause();
    m_thread.Join();
    m_stream->Close();
}

// Never more than the staging holds in one pass: the rest waits in SDL's
// queue for the next.
void ALCdevice_capture_sdl::CapturePass()
{
    const int32_t frameBytes = int32_t(sizeof(float)) * m_layout.channels;
    const int32_t frames = int32_t(m_stream->Dequeue(m_floatStaging, size_t(kCaptureStaging / m_layout.channels) * size_t(frameBytes)) / size_t(frameBytes));
    if (frames == 0) return;
    // While not recording, silence is written instead, so the ring still fills at the same pace.
    if (m_recording.load() == 0) std::memset(m_floatStaging, 0, size_t(frames) * size_t(frameBytes));
    const int32_t samples = Capture_ConvertFloat(m_floatStaging, frames, m_layout.channels, m_layout.rate, m_sampleStaging);
    m_ring->Write(m_sampleStaging, uint64_t(samples) * 2);
}

void ALCdevice_capture_sdl::CaptureLoop(void* argument)
{
    auto* device = static_cast<ALCdevice_capture_sdl*>(argument);
    while (!device->m_thread.StopRequested()) {
        device->CapturePass();
        ZBALThread::SleepMs(10);
    }
}

const char* EnumerateCaptureDevices()
{
    std::memset(s_captureList, 0, sizeof s_captureList);
    size_t used = 0;
    const std::vector<std::string> names = g_CaptureDeviceNames();
    for (size_t i = 0; i < names.size(); ++i) {
        // Keeps one zero byte after the last name for the empty name that ends the list: a first
        // name of 1022 characters fits, one of 1023 does not.
        if (used + names[i].size() + 1 >= sizeof s_captureList) {
            ZBAL_Log(2, "out of space for device string %d\n", int32_t(i));
            break;
        }
        std::memcpy(s_captureList + used, names[i].c_str(), names[i].size() + 1);
        used += names[i].size() + 1;
    }
    return s_captureList;
}

ALCdevice_struct* OpenCaptureDevice(const char* name)
{
    bool known = false;
    for (const char* entry = s_captureList; *entry != '\0'; entry += std::strlen(entry) + 1) known = known || std::strcmp(entry, name) == 0;
    if (!known) {
        ZBAL_Log(2, "could not find device %s\n", name);
        return nullptr;
    }
    auto* device = new ALCdevice_capture_sdl(name, g_CaptureStreamFactory());
    device->StartCapture(16000, 32000);
    // StartCapture returns nothing, so an open stream is the sign that it worked.
    if (device->IsCapturing()) return device;
    delete device;
    return nullptr;
}

bool StopAndCloseCapture(ALCdevice_struct* device)
{
    device->EndRecording();
    device->StopCapture();
    return true;
}
