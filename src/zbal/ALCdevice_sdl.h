// The system's sound device: the default output at its own rate and channel
// count, always in float, fed by a render thread of the layer's own that
// keeps two SDL periods queued. A lost device, or a new one appearing,
// flags a device change, and the next tick opens the default again.
#pragma once

#include <memory>

#include "linux/audio_device/AudioDevice.h"
#include "zbal/ALCdevice.h"

class ALCdevice_sdl : public ALCdevice_struct {
public:
    // On SDL's stream, or on one a test stages.
    explicit ALCdevice_sdl(std::unique_ptr<IAudioOutputStream> stream = std::make_unique<AudioOutputStream>()) : m_stream(std::move(stream)) {}
    ~ALCdevice_sdl() override;
    void Open(const char* name) override;
    void Start() override;
    void Stop() override;

    // One turn of the render loop: mixes what the queue has room for; the
    // frames mixed, or -1 when the stream refused them.
    int32_t RenderOnce();
    const AudioStreamLayout& Layout() const { return m_layout; }
    int32_t QueuedFrames() const { return m_stream->QueuedFrames(); }
    uint32_t StreamId() const { return m_stream->Id(); }

private:
    static void RenderLoop(void* device);

    // Declared before the thread, so the render thread is joined before
    // the stream it queues into closes.
    std::unique_ptr<IAudioOutputStream> m_stream;
    AudioStreamLayout m_layout;
    ZBALThread m_thread;
    float* m_period = nullptr;
};

// The float format code of a channel count.
int32_t ALCdevice_sdl_FormatOf(int32_t channels);
