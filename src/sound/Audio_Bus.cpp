#include "sound/Audio_Bus.h"

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Prototypes.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "sound/Audio_Forward.h"
#include "zbal/AudioEmitter.h"

namespace {
ZBObjectBase* s_mainBus = nullptr;
}

void Audio_CreateMainBus()
{
    if (s_mainBus != nullptr) return;
    RValue bus;
    Struct_New(&bus);
    s_mainBus = bus.obj;
    s_mainBus->m_class = "AudioBus";
    GC_AddToRootContainer(s_mainBus);
}

// Quitting lets the main bus go, so a relaunched game makes a new one
// instead of reading the collected one.
void Audio_ReleaseMainBus()
{
    if (s_mainBus == nullptr) return;
    GC_ReleaseObject(s_mainBus);
    s_mainBus = nullptr;
}

ZBObjectBase* Audio_GetMainBus() { return s_mainBus; }

ZBObjectBase* Audio_FindBusStruct(int32_t busId) { return busId == 0 ? s_mainBus : nullptr; }

void Audio_EmitterSetBus(int32_t emitter, ZBObjectBase*)
{
    Audio_Act("Audio_EmitterSetBus", [&] { return ZBAL_EmitterSetBus(emitter, 0); });
}

ZBObjectBase* Audio_EmitterGetBus(int32_t emitter)
{
    if (!Audio_Guard("Audio_EmitterGetBus")) return nullptr;
    int32_t bus = -1;
    Audio_CheckResult(ZBAL_EmitterGetBus(emitter, &bus));
    return Audio_FindBusStruct(bus);
}

void Audio_BusClearEmitters(ZBObjectBase*) {}

void Audio_ProcessDeferredBusFrees() {}

namespace {

void SetObjectOrUndefined(RValue& result, ZBObjectBase* object)
{
    Value_Free(&result);
    if (object != nullptr)
        Value_InitObject(&result, object);
    else
        result.kind = VALUE_UNDEFINED;
}

} // namespace

void F_AudioBusCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetObjectOrUndefined(result, nullptr); }

void F_AudioEffectCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { SetObjectOrUndefined(result, nullptr); }

void F_AudioBusGetEmitters(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Array_MakeEmptyValue(&result, nullptr); }

void F_AudioBusClearEmitters(RValue&, CInstance*, CInstance*, int32_t, RValue*) { Audio_BusClearEmitters(nullptr); }

void F_AudioEmitterBus(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { Audio_EmitterSetBus(Arg_GetInt32(args, 0), nullptr); }

void F_AudioEmitterGetBus(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    SetObjectOrUndefined(result, Audio_EmitterGetBus(Arg_GetInt32(args, 0)));
}
