// A point in space that sounds play from: its place, gain, pitch and
// distance settings, and the bus its sounds play into. An emitter always
// has a bus: the main bus when made, reused or when its bus goes.
//
// Emitters are never removed, only freed and reused: an id is valid while
// its emitter is active.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "zbal/AudioGainRamp.h"
#include "zbal/ZBAL_Platform.h"

class MixerBus;
struct AudioNoise;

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
    std::vector<AudioNoise*> sounds;
    MixerBus* bus = nullptr;

    AudioEmitter();
    ~AudioEmitter();
    AudioEmitter(const AudioEmitter&) = delete;
    AudioEmitter& operator=(const AudioEmitter&) = delete;

    // Back to the values of a new emitter, on the main bus.
    void Reset();
    void SetBus(MixerBus* newBus);
    void AddVoice(AudioNoise* instance);
    void RemoveVoice(AudioNoise* instance);
};

std::vector<std::unique_ptr<AudioEmitter>>& Audio_Emitters();
// The active emitter with the id, or null.
AudioEmitter* Audio_GetEmitter(int32_t id);
// The distance model of the falloff model in force (0 none); -1 for an
// unknown one, logged.
int32_t Audio_GetFalloffModelEnum();

ZBAL_Result ZBAL_EmitterCreate(int32_t* id);
ZBAL_Result ZBAL_EmitterExists(int32_t id, uint8_t* exists);
ZBAL_Result ZBAL_EmitterFree(int32_t id);
ZBAL_Result ZBAL_EmitterSetPosition(int32_t id, double x, double y, double z);
ZBAL_Result ZBAL_EmitterSetVelocity(int32_t id, double x, double y, double z);
ZBAL_Result ZBAL_EmitterGetPosition(int32_t id, float* xyz);
ZBAL_Result ZBAL_EmitterGetVelocity(int32_t id, float* xyz);
ZBAL_Result ZBAL_EmitterSetFalloff(int32_t id, double reference, double maximum, double factor);
ZBAL_Result ZBAL_EmitterSetGain(int32_t id, double gain, int32_t milliseconds);
ZBAL_Result ZBAL_EmitterGetGain(int32_t id, float* gain);
ZBAL_Result ZBAL_EmitterSetPitch(int32_t id, double pitch);
ZBAL_Result ZBAL_EmitterGetPitch(int32_t id, float* pitch);
ZBAL_Result ZBAL_EmitterSetListenerMask(int32_t id, uint32_t mask);
ZBAL_Result ZBAL_EmitterGetListenerMask(int32_t id, uint32_t* mask);
ZBAL_Result ZBAL_EmitterSetBus(int32_t id, int32_t bus);
ZBAL_Result ZBAL_EmitterGetBus(int32_t id, int32_t* bus);
ZBAL_Result ZBAL_EngineGetNumEmitters(int32_t* lastId, int32_t* tableSize, int32_t* activeCount);
ZBAL_Result ZBAL_BusGetEmitterIds(int32_t bus, int32_t* ids);

struct AudioListenerInfo {
    const char* name;
    uint32_t mask;
    int32_t index;
};

ZBAL_Result ZBAL_ListenerGetCount(int32_t* count);
ZBAL_Result ZBAL_ListenerGetData(int32_t listener, float* data);
ZBAL_Result ZBAL_ListenerGetGain(int32_t listener, float* gain);
ZBAL_Result ZBAL_ListenerSetGain(int32_t listener, float gain);
ZBAL_Result ZBAL_ListenerSetPosition(int32_t listener, double x, double y, double z);
ZBAL_Result ZBAL_ListenerSetVelocity(int32_t listener, double x, double y, double z);
ZBAL_Result ZBAL_ListenerSetOrientation(int32_t listener, double atX, double atY, double atZ, double upX, double upY, double upZ);
ZBAL_Result ZBAL_ListenerGetInfo(int32_t listener, AudioListenerInfo* info);
ZBAL_Result ZBAL_ListenerGetGlobalMask(uint32_t* mask);
ZBAL_Result ZBAL_ListenerSetGlobalMask(uint32_t mask);
ZBAL_Result ZBAL_EngineSetFalloffModel(uint32_t model);
ZBAL_Result ZBAL_DbToLin(double decibels, double* linear);
ZBAL_Result ZBAL_LinToDb(double linear, double* decibels);

// The layer's end: every emitter goes, the falloff model back to none.
void Audio_ClearEmitters();
