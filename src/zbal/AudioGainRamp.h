// A volume fader: a gain set at once or faded linearly to a target over a
// number of milliseconds of the layer's clock.
//
// A ramp is on the running list exactly while it fades; every node that
// points to a ramp is unlinked before the ramp's memory goes (any Set does
// it), so no node outlives its ramp. Main thread only.
#pragma once

#include <cstdint>

struct AudioGainRamp {
    float current = 0.0f;
    float start = 0.0f;
    float target = 0.0f;
    float delta = 0.0f;
    int64_t startTime = 0;
    int64_t endTime = 0;
    float inverseDuration = 0.0f;

    void Init(float value);
    void Set(float newTarget, int64_t milliseconds);
    // True while the fade still runs.
    bool Update();
    float GetCurrent() const { return current; }
};

// Advances every fading ramp; finished ones land on their target and leave.
void AudioGainRamp_UpdateAll();
// Unlinks a ramp that is going away.
void AudioGainRamp_Forget(AudioGainRamp* ramp);
// How many fades run, for the tests and the debug view.
int32_t AudioGainRamp_RunningCount();
