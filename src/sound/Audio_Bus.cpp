// The bus structs: their parameters and effect slots, the main bus, the map
// from layer bus ids, the layer calls deferred from the collector's thread,
// and the bus and effect built-ins.
#include "sound/Audio_Bus.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "sound/Audio_Forward.h"
#include "zbal/AudioEffect.h"
#include "zbal/AudioEmitter.h"
#include "zbal/ZBAL_Engine.h"

AudioBusStruct* g_MainBusStruct = nullptr;
AudioBusMap* g_AudioBusMap = nullptr;

namespace {

constexpr int32_t kBusBypass = 0;
constexpr int32_t kBusGain = 1;
constexpr int32_t kMainBusId = 0;

constexpr EffectParameterRow kBusRows[AudioBusStruct::kParameterCount] = {kBypassRow, {"gain", 0, kLargestGain, 1.0, false}};

ZBObjectBase* s_busPrototype = nullptr;

// ---- the deferred layer calls -------------------------------------------------------

// What the structs the collector freed on its own thread leave for the main
// thread. Open while the layer runs: once it is shut down its buses and
// processors are gone, and nothing is left to free.
class DeferredFrees {
public:
    void Open()
    {
        const std::lock_guard guard(m_lock);
        m_open = true;
    }
    void Close()
    {
        const std::lock_guard guard(m_lock);
        m_open = false;
        m_buses.clear();
        m_effects.clear();
    }
    void AddBus(int32_t busId)
    {
        const std::lock_guard guard(m_lock);
        if (m_open) m_buses.push_back(busId);
    }
    void AddEffects(const std::vector<int32_t>& effects)
    {
        const std::lock_guard guard(m_lock);
        if (m_open) m_effects.insert(m_effects.end(), effects.begin(), effects.end());
    }
    // Hands over everything queued.
    void Take(std::vector<int32_t>& buses, std::vector<int32_t>& effects)
    {
        const std::lock_guard guard(m_lock);
        buses.swap(m_buses);
        effects.swap(m_effects);
    }

private:
    std::mutex m_lock;
    bool m_open = false;
    std::vector<int32_t> m_buses;
    std::vector<int32_t> m_effects;
};

DeferredFrees s_deferredFrees;

// Only the buses of the running layer are in the map: not the main bus,
// which is never destroyed, nor those of a layer that has since quit.
void DestroyLayerBus(int32_t busId)
{
    if (g_AudioBusMap == nullptr || g_AudioBusMap->Find(busId) == nullptr) return;
    g_AudioBusMap->Remove(busId);
    Audio_CheckResult(ZBAL_BusDestroy(busId));
}

// ---- properties ---------------------------------------------------------------------

AudioBusStruct* BusOf(CInstance* self)
{
    ZBObjectBase* object = AsObject(self);
    return object != nullptr && object->m_kind == OBJECT_KIND_AUDIO_BUS ? static_cast<AudioBusStruct*>(object) : nullptr;
}

void SetObjectOrUndefined(RValue& result, ZBObjectBase* object)
{
    Value_Free(&result);
    result.flags = 0;
    if (object != nullptr) {
        Value_InitObject(&result, object);
    } else {
        result.payload = 0;
        result.kind = VALUE_UNDEFINED;
    }
}

void GetBusBypass(RValue& result, CInstance* self, CInstance*, int32_t, RValue*)
{
    if (AudioBusStruct* bus = BusOf(self)) Value_AssignBool(&result, Audio_BusGetParameter(bus, kBusBypass) != 0.0);
}

void SetBusBypass(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    if (AudioBusStruct* bus = BusOf(self)) bus->SetParameter(kBusBypass, Value_ToBool(&args[0]) ? 1.0 : 0.0);
}

void GetBusGain(RValue& result, CInstance* self, CInstance*, int32_t, RValue*)
{
    if (AudioBusStruct* bus = BusOf(self)) Value_AssignReal(&result, Audio_BusGetParameter(bus, kBusGain));
}

void SetBusGain(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    AudioBusStruct* bus = BusOf(self);
    if (bus != nullptr) bus->SetParameter(kBusGain, Value_Kind(&args[0]) == VALUE_REAL ? args[0].real : Value_ToReal(&args[0]));
}

// Slots past the last are refused by reads and writes alike; negative ones
// are not (reads give undefined, writes change nothing).
bool RefusesSlot(int32_t slot)
{
    if (slot < AudioBusStruct::kSlotCount) return false;
    RaiseScriptError("Invalid index %d for array of size %d.", slot, AudioBusStruct::kSlotCount);
    return true;
}

void GetBusEffects(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    const AudioBusStruct* bus = BusOf(self);
    if (bus == nullptr) return;
    const int32_t slot = Value_ToInt32(&args[0]);
    if (slot != ARRAY_INDEX_NONE) {
        if (!RefusesSlot(slot)) SetObjectOrUndefined(result, bus->GetEffect(slot));
        return;
    }
    Array_MakeEmptyValue(&result, nullptr);
    for (int32_t s = 0; s < AudioBusStruct::kSlotCount; ++s) {
        RValue effect;
        Value_InitUndefined(&effect);
        SetObjectOrUndefined(effect, bus->GetEffect(s));
        Array_StoreElement(&result, &effect, nullptr, s);
    }
}

bool IsEffectStruct(const RValue* value)
{
    return Value_Kind(value) == VALUE_OBJECT && value->obj != nullptr && value->obj->m_kind == OBJECT_KIND_AUDIO_EFFECT;
}

void SetBusEffects(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    AudioBusStruct* bus = BusOf(self);
    if (bus == nullptr) return;
    const int32_t slot = Value_ToInt32(&args[1]);
    if (slot == ARRAY_INDEX_NONE) {
        RaiseScriptError("Cannot overwrite Struct.AudioBus.effects - access elements by index.");
        return;
    }
    if (RefusesSlot(slot)) return;
    if (IsEffectStruct(&args[0]))
        bus->SetEffect(slot, static_cast<AudioEffectStruct*>(args[0].obj));
    else if (Value_Kind(&args[0]) == VALUE_UNDEFINED)
        bus->SetEffect(slot, nullptr);
    else
        RaiseScriptError("Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined.");
}

const NativePropertyEntry kBusProperties[] = {
    {"bypass", GetBusBypass, SetBusBypass},
    {"gain", GetBusGain, SetBusGain},
    {"effects", GetBusEffects, SetBusEffects},
};

} // namespace

// ---- AudioBusStruct -----------------------------------------------------------------

AudioBusStruct::AudioBusStruct(int32_t busId) : ZBObjectBase(0, int32_t(VALUE_UNSET)), m_busId(busId)
{
    RegisterAs(OBJECT_KIND_AUDIO_BUS);
    BindNativeMethods(&s_busPrototype, "AudioBus", "AudioBusPrototype", kBusProperties, int32_t(std::size(kBusProperties)));
    for (int32_t i = 0; i < kParameterCount; ++i) m_parameterValues[i] = kBusRows[i].defaultValue;
}

AudioBusStruct::~AudioBusStruct()
{
    if (!m_destructionQueued) Audio_BusDestroy(this);
}

bool AudioBusStruct::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    for (AudioEffectStruct* effect : m_effects)
        if (effect != nullptr) GC_PushGrey(effect, false, this);
    return true;
}

void AudioBusStruct::Free(bool keepMap) { Object_FreeAndDelete(this, keepMap); }

// The collector's thread may neither call the layer nor touch the map: the
// bus is destroyed by the main thread.
void AudioBusStruct::ThreadFree(bool keepMap, GCReleaseBatch* batch)
{
    Audio_DeferBusDestroy(m_busId);
    m_destructionQueued = true;
    Object_DeleteAfterMembers(this, keepMap, batch);
}

AudioEffectStruct* AudioBusStruct::GetEffect(int32_t slot) const { return slot >= 0 && slot < kSlotCount ? m_effects[slot] : nullptr; }

void AudioBusStruct::SetParameter(int32_t index, double value)
{
    if (index < 0 || index >= kParameterCount) return;
    m_parameterValues[index] = EffectParameterRow_Limit(kBusRows[index], value);
    Audio_BusSetParameter(this, index, m_parameterValues[index]);
}

void AudioBusStruct::SetEffect(int32_t slot, AudioEffectStruct* effect)
{
    if (slot < 0 || slot >= kSlotCount) return;
    int32_t processor = -1;
    Audio_CheckResult(ZBAL_BusGetEffect(m_busId, slot, &processor));
    if (processor != -1) {
        Audio_CheckResult(ZBAL_BusClearEffect(m_busId, slot));
        if (m_effects[slot] != nullptr) m_effects[slot]->ReleaseInstance(processor);
    }
    m_effects[slot] = effect;
    if (effect == nullptr) return;
    GC_WriteBarrier(this, effect);
    ZBAL_BusSetEffect(m_busId, slot, effect->Instantiate());
}

// ---- the main bus and the map -------------------------------------------------------

void Audio_CreateMainBus()
{
    if (g_MainBusStruct != nullptr) return;
    g_MainBusStruct = new AudioBusStruct(kMainBusId);
    GC_AddToRootContainer(g_MainBusStruct);
    g_AudioBusMap = new AudioBusMap;
    s_deferredFrees.Open();
}

// The layer's buses are gone with it: the map forgets them, and the bus
// structs still alive destroy nothing when they are collected.
void Audio_ReleaseMainBus()
{
    if (g_MainBusStruct == nullptr) return;
    s_deferredFrees.Close();
    delete g_AudioBusMap;
    g_AudioBusMap = nullptr;
    GC_ReleaseObject(g_MainBusStruct);
    g_MainBusStruct = nullptr;
}

AudioBusStruct* Audio_GetMainBus() { return g_MainBusStruct; }

AudioBusStruct* Audio_FindBusStruct(int32_t busId)
{
    if (g_MainBusStruct != nullptr && busId == g_MainBusStruct->GetBusId()) return g_MainBusStruct;
    if (g_AudioBusMap == nullptr) return nullptr;
    // A bus the collector freed on its own thread may still be listed.
    Audio_ProcessDeferredBusFrees();
    AudioBusMap::Element* entry = g_AudioBusMap->Find(busId);
    return entry != nullptr ? entry->value : nullptr;
}

std::span<const EffectParameterRow> Audio_GetBusParameterRows() { return kBusRows; }

// ---- the interface ------------------------------------------------------------------

AudioBusStruct* Audio_BusCreate()
{
    if (!Audio_Guard("Audio_BusCreate")) return nullptr;
    int32_t busId = -1;
    if (Audio_CheckResult(ZBAL_BusCreate(&busId)) != ZBAL_OK) return nullptr;
    auto* bus = new AudioBusStruct(busId);
    g_AudioBusMap->Insert(busId, bus);
    return bus;
}

void Audio_BusDestroy(AudioBusStruct* bus)
{
    if (g_ZbalState == kZbalShutDown || !Audio_Guard("Audio_BusDestroy")) return;
    DestroyLayerBus(bus->GetBusId());
}

double Audio_BusGetParameter(AudioBusStruct* bus, int32_t index)
{
    if (bus == nullptr) return 0.0;
    return Audio_Query<double>("Audio_BusGetParameter", 0.0, [&](double* out) { return ZBAL_BusGetParameter(bus->GetBusId(), index, out); });
}

void Audio_BusSetParameter(AudioBusStruct* bus, int32_t index, double value)
{
    if (bus != nullptr) Audio_Act("Audio_BusSetParameter", [&] { return ZBAL_BusSetParameter(bus->GetBusId(), index, value); });
}

void Audio_BusClearEmitters(AudioBusStruct* bus)
{
    if (bus != nullptr) Audio_Act("Audio_BusClearEmitters", [&] { return ZBAL_BusClearEmitters(bus->GetBusId()); });
}

std::vector<int32_t> Audio_BusGetEmitterIds(AudioBusStruct* bus)
{
    if (bus == nullptr || !Audio_Guard("Audio_BusGetEmitterIds")) return {};
    int32_t count = 0;
    if (Audio_CheckResult(ZBAL_BusGetNumEmitters(bus->GetBusId(), &count)) != ZBAL_OK || count <= 0) return {};
    // The count takes in freed emitters still attached to the main bus,
    // which the list leaves out: what the layer did not write is dropped.
    std::vector<int32_t> ids(size_t(count), -1);
    if (Audio_CheckResult(ZBAL_BusGetEmitterIds(bus->GetBusId(), ids.data())) != ZBAL_OK) return {};
    ids.erase(std::find(ids.begin(), ids.end(), -1), ids.end());
    return ids;
}

AudioEffectStruct* Audio_EffectStructCreate(int32_t kind, ZBObjectBase* initial)
{
    if (!Audio_Guard("Audio_EffectStructCreate")) return nullptr;
    return AudioEffectStruct_Create(kind, initial);
}

void Audio_EmitterSetBus(int32_t emitter, AudioBusStruct* bus)
{
    if (bus != nullptr) Audio_Act("Audio_EmitterSetBus", [&] { return ZBAL_EmitterSetBus(emitter, bus->GetBusId()); });
}

// A bus the collector freed is destroyed first, which moves its emitters
// to the main bus, so the answer is never a freed struct.
AudioBusStruct* Audio_EmitterGetBus(int32_t emitter)
{
    if (!Audio_Guard("Audio_EmitterGetBus")) return nullptr;
    Audio_ProcessDeferredBusFrees();
    int32_t busId = -1;
    if (Audio_CheckResult(ZBAL_EmitterGetBus(emitter, &busId)) != ZBAL_OK) return nullptr;
    return Audio_FindBusStruct(busId);
}

// ---- the collector's thread ---------------------------------------------------------

void Audio_DeferBusDestroy(int32_t busId) { s_deferredFrees.AddBus(busId); }

void Audio_DeferEffectFrees(const std::vector<int32_t>& effects) { s_deferredFrees.AddEffects(effects); }

void Audio_ProcessDeferredBusFrees()
{
    std::vector<int32_t> buses;
    std::vector<int32_t> effects;
    s_deferredFrees.Take(buses, effects);
    for (int32_t busId : buses) DestroyLayerBus(busId);
    for (int32_t effect : effects) ZBAL_EffectFree(effect);
}

// ---- built-ins ----------------------------------------------------------------------

namespace {

// A bus struct argument. Undefined is no bus, which every bus operation
// takes as nothing to do: it is what audio_bus_create and audio_bus_main
// give with audio off. False, with the error raised, for any other value.
bool ReadBusArgument(const RValue* args, int32_t n, AudioBusStruct** bus)
{
    const RValue* v = &args[n];
    *bus = nullptr;
    if (Value_Kind(v) == VALUE_UNDEFINED) return true;
    if (Value_Kind(v) == VALUE_OBJECT && v->obj != nullptr && v->obj->m_kind == OBJECT_KIND_AUDIO_BUS) {
        *bus = static_cast<AudioBusStruct*>(v->obj);
        return true;
    }
    Arg_RaiseIncorrectType(args, n, "Struct.AudioBus");
    return false;
}

} // namespace

void F_AudioBusCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetObjectOrUndefined(result, Audio_BusCreate()); }

// Undefined initial values are none at all; any other value that is not a
// struct is refused.
void F_AudioEffectCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc < 1) {
        RaiseScriptError("audio_effect_create requires at least 1 argument");
        return;
    }
    const int32_t kind = Arg_GetInt32(args, 0);
    ZBObjectBase* initial = nullptr;
    if (argc > 1 && Value_IsStruct(&args[1])) {
        initial = args[1].obj;
    } else if (argc > 1 && Value_Kind(&args[1]) != VALUE_UNDEFINED) {
        Arg_RaiseIncorrectType(args, 1, "Struct");
        return;
    }
    SetObjectOrUndefined(result, Audio_EffectStructCreate(kind, initial));
}

void F_AudioBusGetEmitters(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    AudioBusStruct* bus = nullptr;
    if (!ReadBusArgument(args, 0, &bus)) return;
    const std::vector<int32_t> ids = Audio_BusGetEmitterIds(bus);
    const std::vector<double> reals(ids.begin(), ids.end());
    Array_CreateFromReals(&result, reals.data(), int32_t(reals.size()));
}

void F_AudioBusClearEmitters(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    AudioBusStruct* bus = nullptr;
    if (ReadBusArgument(args, 0, &bus)) Audio_BusClearEmitters(bus);
}

void F_AudioEmitterBus(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    const int32_t emitter = Arg_GetInt32(args, 0);
    AudioBusStruct* bus = nullptr;
    if (ReadBusArgument(args, 1, &bus)) Audio_EmitterSetBus(emitter, bus);
}

void F_AudioEmitterGetBus(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetObjectOrUndefined(result, Audio_EmitterGetBus(Arg_GetInt32(args, 0)));
}
