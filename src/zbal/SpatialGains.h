// One gain per output channel and the doppler pitch factor of a source for
// one mix block: a pure function of the source, the listener state of the
// context and the device's speakers. Runs on the render thread under the
// context lock and allocates nothing.
#pragma once

struct ALsource;
struct AudioContext;
struct ALCdevice_struct;
struct SourceMixParams;

void ComputeSpatialGains(const ALsource& source, const AudioContext& context, const ALCdevice_struct& device, float gain, bool pan, SourceMixParams* out);
