// The play request's rules shared by every play built-in: how given gains,
// offsets and pitches are clamped, the emitter's listener mask, and the
// request read from a struct.
#pragma once

#include "zbal/AudioNoise.h"

class ZBObjectBase;

// Not above 0 (a NaN included) gives 0.
double Audio_ClampGain(double gain);
// Exactly -1 stays "no offset"; otherwise not above 0 gives 0.
double Audio_ClampOffset(double offset);
// Never below the smallest normal double.
double Audio_ClampPitch(double pitch);
// A request on an existing emitter is heard by the emitter's listeners.
void Audio_TakeEmitterMask(AudioPlayParams& params);
// Members "sound", "priority", "loop", "gain", "offset", "pitch", then
// "emitter" or else "position", then "listener_mask"; absent ones keep
// their defaults.
AudioPlayParams Audio_ReadPlayParams(ZBObjectBase* object);
