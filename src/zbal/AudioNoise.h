// A sound instance: one playing occurrence of an asset on one voice, and
// the voice table that holds one record per voice (record i plays on voice
// source i for its whole life). A record is reused for a new sound with a
// new instance id, which is how a stale id is told from a live one.
//
// States: free (neither flag), playing (active), stopping (active and
// stopping, while its source fades). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zbal/AudioGainRamp.h"

struct AudioAsset;
struct AudioEmitter;
class MixerBus;

// The play request every play path builds (the built-ins, sequences,
// video): defaults as a fresh request has them.
struct AudioPlayParams {
    // 0 plain, 1 at a position, 2 on an emitter.
    int32_t mode = 0;
    int32_t sound = -1;
    double priority = 0.0;
    bool loop = false;
    double gain = 1.0;
    // Seconds; -1 means none.
    double offset = -1.0;
    double pitch = 1.0;
    uint32_t listenerMask = 1;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float falloffReference = 0.0f;
    float falloffMaximum = 0.0f;
    float falloffFactor = 1.0f;
    int32_t emitter = -1;
};

struct InstanceStartParams {
    int32_t placement = 0;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float falloffReference = 0.0f;
    float falloffMaximum = 1.0f;
    float falloffFactor = 1.0f;
    AudioAsset* asset = nullptr;
    int32_t assetId = -1;
    AudioEmitter* emitter = nullptr;
    int32_t emitterIndex = -1;
    float priority = 0.0f;
    bool loop = false;
    float gain = 1.0f;
    float offset = -1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
};

InstanceStartParams Audio_StartParamsFromPlay(const AudioPlayParams& play);
// A track of a sync group: unplaced, first in priority, the group's loop.
InstanceStartParams Audio_StartParamsForTrack(int32_t assetId, bool loop);

struct AudioNoise {
    // Owns its voice and plays, or waits to.
    bool active = false;
    // Fading out, about to be released.
    bool stopping = false;
    bool decodedLive = false;
    int32_t voiceIndex = -1;
    uint32_t instanceId = 0;
    int32_t assetId = 0;
    float priority = 1.0f;
    bool loop = false;
    AudioGainRamp gain;
    // Seconds; -1 means the asset's default start.
    float startOffset = 0.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    AudioEmitter* emitter = nullptr;
    // Seconds; a loop end of 0 is the end of the sound.
    double loopStart = 0.0;
    double loopEnd = 0.0;

    AudioNoise();
    ~AudioNoise();
    AudioNoise(const AudioNoise&) = delete;
    AudioNoise& operator=(const AudioNoise&) = delete;

    // Has a voice and plays on: the loop calls act only then.
    bool IsLive() const { return active && !stopping && voiceIndex >= 0; }
    uint32_t Source() const;
};

std::vector<std::unique_ptr<AudioNoise>>& Audio_Voices();
// The voice that is active, not stopping and plays that instance: a fading
// sound is not found.
AudioNoise* Audio_FindNoise(uint32_t instanceId);
// The first voice, active or not, not stopping, that last played the asset.
AudioNoise* Audio_FindNoiseForAsset(int32_t assetId);

// True when the request cannot start; the reasons are logged.
bool CheckStartParams(const InstanceStartParams& params);
void StartInstance(AudioNoise* instance, const InstanceStartParams& params);
void ConfigureSource(AudioNoise* instance, const InstanceStartParams& params);
void SetLoopStart(AudioNoise* instance, double seconds);
void SetLoopEnd(AudioNoise* instance, double seconds);
void SetLoopState(AudioNoise* instance, bool looping);
double Audio_NoiseLoopStart(const AudioNoise* instance);
double Audio_NoiseLoopEnd(const AudioNoise* instance);
bool Audio_NoiseLoopState(const AudioNoise* instance);
double Audio_NoiseEffectiveLoopEnd(const AudioNoise* instance);
float CombinedGain(const AudioNoise* instance);
float ClampedPitch(const AudioNoise* instance);
float StartOffset(const AudioNoise* instance);
MixerBus* OutputBus(const AudioNoise* instance);

// The global listener mask new emitters and voices take.
extern uint32_t g_GlobalListenerMask;
