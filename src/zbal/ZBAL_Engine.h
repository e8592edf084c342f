// The layer's thin calls on the engine, the debug view, the buses and the
// effects: each checks its arguments and the part it needs, turns a handle
// into its object and hands the work to the owner. The main bus is handle 0.
#pragma once

#include <cstdint>

#include "zbal/ZBAL_Platform.h"

struct AudioSourceDebugInfo {
    int32_t source;
    int32_t buffer;
    const char* bufferLabel;
    int32_t syncSource;
    int32_t buffersQueued;
    int32_t gain;
    int32_t position;
    float progress;
    // 0 initial, 1 pending, 2 playing, 3 paused, 4 stopping, 5 stopped.
    int32_t state;
};

struct AudioDebugSignal {
    const float* samples;
    int32_t frames;
    int32_t channels;
};

ZBAL_Result ZBAL_EngineIsAvailable(uint8_t* available);
ZBAL_Result ZBAL_EngineSetDebugMode(int32_t flag);
ZBAL_Result ZBAL_EngineAcquireDebugSignal(AudioDebugSignal* signal);
ZBAL_Result ZBAL_EngineReleaseDebugSignal();
ZBAL_Result ZBAL_EngineGetNumSources(int32_t* count);
// `records` holds ZBAL_EngineGetNumSources of them.
ZBAL_Result ZBAL_EngineGetDebugInfo(AudioSourceDebugInfo* records);
ZBAL_Result ZBAL_EngineGetSampleRate(int32_t* rate);

ZBAL_Result ZBAL_BusCreate(int32_t* handle);
ZBAL_Result ZBAL_BusDestroy(int32_t handle);
ZBAL_Result ZBAL_BusClearEmitters(int32_t handle);
ZBAL_Result ZBAL_BusGetNumEmitters(int32_t handle, int32_t* count);
ZBAL_Result ZBAL_BusGetParameter(int32_t handle, int32_t parameter, double* value);
ZBAL_Result ZBAL_BusSetParameter(int32_t handle, int32_t parameter, double value);
ZBAL_Result ZBAL_BusGetEffect(int32_t handle, int32_t slot, int32_t* effect);
ZBAL_Result ZBAL_BusSetEffect(int32_t handle, int32_t slot, int32_t effect);
ZBAL_Result ZBAL_BusClearEffect(int32_t handle, int32_t slot);

ZBAL_Result ZBAL_EffectCreate(int32_t kind, const double* values, int32_t* handle);
ZBAL_Result ZBAL_EffectFree(int32_t handle);
ZBAL_Result ZBAL_EffectSetParameter(int32_t handle, int32_t parameter, double value);
ZBAL_Result ZBAL_EffectSetBand(int32_t eq, int32_t band, int32_t effect);
