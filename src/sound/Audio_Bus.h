// The mixer's buses as script structs of class "AudioBus": the main bus
// (the built-in variable `audio_bus_main`) and the buses scripts make, each
// with its bypass and gain and eight effect slots, and the emitters routed
// to them.
//
// Invariants:
//   - g_MainBusStruct exists while the layer runs (from Audio_Init to
//     Audio_Quit) and sits in the root container; g_AudioBusMap holds, by
//     bus id, every other bus struct whose layer bus still exists;
//   - slot s of a bus struct holds the effect struct that made the
//     processor in slot s of the layer's bus, or nothing when that is empty;
//   - the layer and g_AudioBusMap are only touched on the main thread: a bus
//     or effect struct the collector frees on its own thread queues its
//     layer calls, which run at the next tick, or before the map is read,
//     whichever comes first. The queue takes nothing once the layer is shut
//     down, so a struct collected after Audio_Quit leaves nothing behind.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "code/ObjectBase.h"
#include "platform/HashMap.h"
#include "sound/Audio_EffectStruct.h"

class AudioBusStruct : public ZBObjectBase {
public:
    static constexpr int32_t kSlotCount = 8;
    static constexpr int32_t kParameterCount = 2;

    explicit AudioBusStruct(int32_t busId);
    ~AudioBusStruct() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCReleaseBatch* batch) override;

    int32_t GetBusId() const { return m_busId; }
    // The values last set: what sequences bake their tracks against.
    std::span<const double> GetParameterValues() const { return m_parameterValues; }
    // Null for an empty slot and for a slot outside 0 to 7.
    AudioEffectStruct* GetEffect(int32_t slot) const;
    // Clamps the value by its row and hands it to the layer's bus.
    void SetParameter(int32_t index, double value);
    // Takes the slot's effect out (freeing the processor it made) and puts
    // the effect in with a processor of its own; null empties the slot, a
    // slot outside 0 to 7 does nothing.
    void SetEffect(int32_t slot, AudioEffectStruct* effect);

private:
    int32_t m_busId;
    double m_parameterValues[kParameterCount];
    AudioEffectStruct* m_effects[kSlotCount] = {};
    // Set when the collector's thread queued the layer bus's destruction.
    bool m_destructionQueued = false;
};

using AudioBusMap = CHashMap<int32_t, AudioBusStruct*, IntMapTraits>;

extern AudioBusStruct* g_MainBusStruct;
extern AudioBusMap* g_AudioBusMap;

// Made by the layer's start and kept in the root container until its end.
void Audio_CreateMainBus();
// Quitting lets the main bus go, so a relaunched game makes a new one
// instead of reading the collected one.
void Audio_ReleaseMainBus();
AudioBusStruct* Audio_GetMainBus();
// The struct of a layer bus id; null when none.
AudioBusStruct* Audio_FindBusStruct(int32_t busId);
// "bypass" (0) and "gain" (1).
std::span<const EffectParameterRow> Audio_GetBusParameterRows();

// Guarded: null when refused.
AudioBusStruct* Audio_BusCreate();
// Silent once the layer is shut down, so late collection prints nothing.
void Audio_BusDestroy(AudioBusStruct* bus);
double Audio_BusGetParameter(AudioBusStruct* bus, int32_t index);
void Audio_BusSetParameter(AudioBusStruct* bus, int32_t index, double value);
// Moves every emitter of the bus to the main bus.
void Audio_BusClearEmitters(AudioBusStruct* bus);
// The ids of the active emitters routed to the bus, in id order.
std::vector<int32_t> Audio_BusGetEmitterIds(AudioBusStruct* bus);
// Null for a kind outside 0 to 11, or when refused.
AudioEffectStruct* Audio_EffectStructCreate(int32_t kind, ZBObjectBase* initial);
void Audio_EmitterSetBus(int32_t emitter, AudioBusStruct* bus);
// The bus an emitter plays through; null when refused.
AudioBusStruct* Audio_EmitterGetBus(int32_t emitter);

// Called on the collector's thread by the structs it frees there.
void Audio_DeferBusDestroy(int32_t busId);
void Audio_DeferEffectFrees(const std::vector<int32_t>& effects);
// The layer calls of structs the collector freed on its own thread.
void Audio_ProcessDeferredBusFrees();

void F_AudioBusCreate(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEffectCreate(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioBusGetEmitters(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioBusClearEmitters(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterBus(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_AudioEmitterGetBus(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
