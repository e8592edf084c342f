/*
 * Stores the listener's place and gain and passes them to the current audio context. The
 * AudioListener setters for position, velocity and orientation only fill its own arrays, which
 * Update later sends on, while SetGain sends its value straight away. Both paths end in
 * SetListenerfv, which writes the context's fields under its lock.
 */
#include "zbal/AudioListener.h"

#include <cstdint>
#include <mutex>

#include "zbal/ALsource.h"
#include "zbal/AudioContext.h"
#include "zbal/ZBAL_Main.h"

void SetListener3f(int32_t parameter, float x, float y, float z)
{
    const float values[3] = {x, y, z};
    // Only parameters of three values may pass: for AL_ORIENTATION SetListenerfv reads six floats,
    // and values holds three.
    if (parameter != AL_POSITION && parameter != AL_VELOCITY) {
        AL_SetError(AudioContext::GetCurrent(), AL_INVALID_ENUM);
        return;
    }
    SetListenerfv(parameter, values);
}

void SetListenerf(int32_t parameter, float value)
{
    // Gain is the only parameter that reads a single float, so any other would read past value.
    if (parameter != AL_GAIN) {
        AL_SetError(AudioContext::GetCurrent(), AL_INVALID_ENUM);
        return;
    }
    SetListenerfv(parameter, &value);
}

void SetListenerfv(int32_t parameter, const float* values)
{
    AudioContext* context = AudioContext::GetCurrent();
    // Without a context the call is dropped and no error is recorded.
    if (context == nullptr) return;
    std::lock_guard guard(context->lock);
    switch (parameter) {
    case AL_POSITION: std::copy(values, values + 3, context->listenerPosition); return;
    case AL_VELOCITY: std::copy(values, values + 3, context->listenerVelocity); return;
    case AL_GAIN:
        // NaN is no gain either.
        if (!(values[0] >= 0.0f)) return AL_SetError(context, AL_INVALID_VALUE);
        context->listenerGain = values[0];
        return;
    case AL_ORIENTATION:
        // The six floats are the facing direction followed by the up direction.
        std::copy(values, values + 3, context->listenerAt);
        std::copy(values + 3, values + 6, context->listenerUp);
        return;
    default: AL_SetError(context, AL_INVALID_ENUM); return;
    }
}

void AudioListener::SetPosition(float x, float y, float z)
{
    position[0] = x;
    position[1] = y;
    position[2] = z;
}

void AudioListener::SetVelocity(float x, float y, float z)
{
    velocity[0] = x;
    velocity[1] = y;
    velocity[2] = z;
}

void AudioListener::SetOrientation(float atX, float atY, float atZ, float upX, float upY, float upZ)
{
    const float values[6] = {atX, atY, atZ, upX, upY, upZ};
    std::copy(values, values + 6, orientation);
}

void AudioListener::SetGain(float value)
{
    // The layer keeps its own copy, so GetGain answers even when there is no context to take the
    // value.
    gain = value;
    SetListenerf(AL_GAIN, value);
    ZBAL_CheckError("Setting listener gain");
}

void AudioListener::Update() const
{
    // Leaving early also skips the error checks, which would have nothing to report on.
    if (AudioContext::GetCurrent() == nullptr) return;
    SetListenerfv(AL_POSITION, position);
    ZBAL_CheckError("Setting listener position");
    SetListenerfv(AL_VELOCITY, velocity);
    ZBAL_CheckError("Setting listener velocity");
    SetListenerfv(AL_ORIENTATION, orientation);
    ZBAL_CheckError("Setting listener orientation");
}
