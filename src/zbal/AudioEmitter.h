// A point in space that sounds play from: its place, gain, pitch and
// distance settings, and the bus its sounds play into. An emitter always
// has a bus: the main bus when made, reused or when its bus goes.
//
// Least form for the bus graph: the emitter table, its calls and the sounds
// attached to an emitter come with playback.
#pragma once

#include <cstdint>

#include "zbal/AudioGainRamp.h"

class MixerBus;

struct AudioEmitter {
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    uint8_t active = 0;
    float referenceDistance = 100.0f;
    float maxDistance = 100000.0f;
    float falloffFactor = 1.0f;
    AudioGainRamp gain;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    MixerBus* bus = nullptr;

    void SetBus(MixerBus* newBus) { bus = newBus; }
};
