// The mix pass, called only by an output device's render thread, always as
// MixDeviceBuffer then AdvanceSources with the same frame count: a period is
// rendered from the positions the previous period left, and the kernels
// never move a source.
//
// Positions are fixed point, 14 bits of fraction; a gain change ramps
// linearly over the source's frames of one period.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "zbal/ZBAL_Platform.h"

struct ALCdevice_struct;
struct ALsource;
struct ALbuffer;

// Monotonic time at the end of the last mix pass (0 before the first), and
// that time plus the period's duration. Written by render threads only.
extern int64_t g_LastMixTime;
extern int64_t g_LastMixEnd;

// Writes `frames` frames of the device's format to `output`.
void MixDeviceBuffer(ALCdevice_struct* device, void* output, int32_t frames);
// Moves every playing source on by `frames`.
void AdvanceSources(ALCdevice_struct* device, int32_t frames);

// The resampling step of a source on a buffer, 14 bits of fraction.
int32_t Mixer_Step(const ALsource* source, const ALbuffer* buffer, const ALCdevice_struct* device);

// A kernel: up to `frames` interleaved frames of the buffer's channels into
// the scratch, from the source's position; the frames produced.
using MixKernel = int32_t (*)(float* scratch, int32_t frames, const ALbuffer* buffer, const ALsource* source, const ALCdevice_struct* device);
// Indexed by [channels][bytes per sample]; empty for a layout no kernel reads.
MixKernel Mixer_Kernel(int32_t channels, int32_t bytesPerSample);

float GetChannelRouteGain(const ALCdevice_struct* device, int32_t sourceChannels, int32_t deviceChannels, int32_t sourceChannel, int32_t deviceChannel);
void PanMixSource(const ALCdevice_struct* device, int32_t sourceChannels, const float* scratch, int32_t deviceChannels, float* destination,
                  const float* fromGains, const float* toGains, int32_t rampFrames, int32_t destinationOffset, int32_t frames);

// The last final mixes, double-buffered for the debug view: the render
// thread writes one while a reader holds the other.
class AudioBuffer;
class DebugSignalBuffers {
public:
    DebugSignalBuffers();
    ~DebugSignalBuffers();
    void Write(const float* mix, int32_t channels, int32_t frames);
    const AudioBuffer* Acquire();
    void Release();

private:
    std::unique_ptr<AudioBuffer> m_buffers[2];
    int32_t m_writeIndex = 0;
    int32_t m_readLock = -1;
    ZBALMutex m_lock;
};
