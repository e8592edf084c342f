/*
 * Plays through a stream by keeping up to two periods queued: the render thread measures the free
 * room, mixes that many frames into one buffer, advances the sources and queues the result. Open
 * must succeed before Start has any effect, since it sets the layout and the buffer the loop
 * depends on. A lost stream flags a device change once, then the loop idles until Stop.
 */
#include "zbal/ALCdevice_sdl.h"

#include <algorithm>
#include <cstring>

#include "zbal/ALsource.h"
#include "zbal/AudioContext.h"
#include "zbal/Mixer.h"

int32_t ALCdevice_sdl_FormatOf(int32_t channels)
{
    switch (channels) {
    case 2: return 0x10011;
    case 4: return 0x1206;
    case 6: return 0x120C;
    case 7: return 0x120F;
    case 8: return 0x1212;
    default: return 0x10010;
    }
}

ALCdevice_sdl::~ALCdevice_sdl()
{
    // The render thread mixes into m_period, so it has to end before the buffer is freed.
    m_thread.Join();
    if (m_period != nullptr) ZBAL_Allocator().Free(m_period);
}

void ALCdevice_sdl::Open(const char*)
{
    AudioDevice_SetChangeHandler(&NotifyDeviceChanged);
    if (!m_stream->Open(&m_layout)) {
        AL_SetError(AudioContext::GetCurrent(), AL_INVALID_VALUE);
        return;
    }
    sampleRate = uint32_t(m_layout.rate);
    numSpeakers = m_layout.channels;
    format = ALCdevice_sdl_FormatOf(m_layout.channels);
    // Room for two periods, the most RenderOnce mixes: with 1024 stereo frames a period that is
    // 16384 bytes.
    const size_t bytes = size_t(2 * m_layout.frames) * size_t(m_layout.channels) * sizeof(float);
    m_period = static_cast<float*>(ZBAL_Allocator().Alloc(bytes));
    // The stream starts on a period of silence.
    if (!m_stream->Queue(m_period, bytes / 2)) AL_SetError(AudioContext::GetCurrent(), AL_INVALID_VALUE);
}

void ALCdevice_sdl::Start()
{
    if (m_stream->IsOpen()) m_thread.Start(&RenderLoop, this);
}

void ALCdevice_sdl::Stop() { m_thread.Join(); }

int32_t ALCdevice_sdl::RenderOnce()
{
    // With 1024-frame periods and 1500 frames queued, 548 are mixed; a full queue gives 0.
    const int32_t frames = std::max(0, 2 * m_layout.frames - m_stream->QueuedFrames());
    if (frames == 0) return 0;
    CatchUpAfterDeviceChange(this, frames);
    MixDeviceBuffer(this, m_period, frames);
    AdvanceSources(this, frames);
    CapturePeriod(m_period, frames);
    if (!m_stream->Queue(m_period, size_t(frames) * size_t(m_layout.channels) * sizeof(float))) {
        ZBAL_Log(2, "Error: Failed to release buffer to audio render client\n");
        return -1;
    }
    return frames;
}

void ALCdevice_sdl::RenderLoop(void* argument)
{
    auto* device = static_cast<ALCdevice_sdl*>(argument);
    // A quarter of SDL's period: about 5 ms at 1024 frames and 48000 Hz.
    const int64_t wait = std::max<int64_t>(1, int64_t(device->m_layout.frames) * 1000 / (4 * int64_t(device->m_layout.rate)));
    device->m_stream->Resume();
    bool lostReported = false;
    while (!device->m_thread.StopRequested()) {
        if (device->m_stream->IsLost()) {
            if (!lostReported) NotifyDeviceChanged();
            lostReported = true;
            ZBALThread::SleepMs(wait);
            continue;
        }
        const int32_t mixed = device->RenderOnce();
        if (mixed < 0) break;
        // After a mix the loop turns again at once, and sleeps only when the queue had no room.
        if (mixed == 0) ZBALThread::SleepMs(wait);
    }
}
