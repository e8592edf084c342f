// The mix pass, called only by an output device's render thread, always as
// MixDeviceBuffer then AdvanceSources with the same frame count: a period is
// rendered from the positions the previous period left.
#pragma once

#include <cstdint>

struct ALCdevice_struct;

// Monotonic time at the end of the last mix pass (0 before the first), and
// that time plus the period's duration. Written by render threads only.
extern int64_t g_LastMixTime;
extern int64_t g_LastMixEnd;

// Writes `frames` frames of the device's format to `output`.
void MixDeviceBuffer(ALCdevice_struct* device, void* output, int32_t frames);
// Moves every playing source on by `frames`.
void AdvanceSources(ALCdevice_struct* device, int32_t frames);
