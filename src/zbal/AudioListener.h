// The layer's one listener. Script calls change it on the main thread; each
// tick copies its place into the context, where the spatial gains read it.
// Its gain reaches the context at once.
#pragma once

#include <cstdint>

struct AudioListener {
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float orientation[6] = {0, 0, 0, 0, 0, 0};
    float gain = 1.0f;

    void SetPosition(float x, float y, float z);
    void SetVelocity(float x, float y, float z);
    void SetOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ);
    void SetGain(float value);
    float GetGain() const { return gain; }
    void Update() const;
};

// The context's listener settings, under its lock. An unknown parameter is
// an invalid enum; a negative gain an invalid value.
void SetListener3f(int32_t parameter, float x, float y, float z);
void SetListenerf(int32_t parameter, float value);
void SetListenerfv(int32_t parameter, const float* values);
