// The mixer's buses as script structs of class "AudioBus": the main bus
// (the built-in variable `audio_bus_main`) and the buses scripts make,
// with the emitters routed to them.
//
// Least form: only the main bus exists, as a plain struct; buses, their
// effect slots and parameters come with the bus struct itself.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

class ZBObjectBase;
class CInstance;

// Made by the layer's start and kept in the root container until its end.
void Audio_CreateMainBus();
void Audio_ReleaseMainBus();
ZBObjectBase* Audio_GetMainBus();
// The struct of a layer bus id; null when none.
ZBObjectBase* Audio_FindBusStruct(int32_t busId);
void Audio_EmitterSetBus(int32_t emitter, ZBObjectBase* bus);
// The bus an emitter plays through; null when blocked.
ZBObjectBase* Audio_EmitterGetBus(int32_t emitter);
// Moves every emitter of the bus to the main bus.
void Audio_BusClearEmitters(ZBObjectBase* bus);
// The layer calls of structs the collector freed on its own thread.
void Audio_ProcessDeferredBusFrees();

void F_AudioBusCreate(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEffectCreate(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioBusGetEmitters(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioBusClearEmitters(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterBus(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterGetBus(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
