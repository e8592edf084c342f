/*
 * Turns effect names into live effects and drives them. A name leads to a definition in a map, the
 * definition to a host, and the host to an instance that a layer holds; hooks and steps find those
 * layers through the room's list of effect layer ids. Init makes the owner that script effects are
 * constructed with, so it comes first; Shutdown undoes it but leaves the definitions to
 * FreeDefinitions. One frame counter, advanced by the surface upkeep that ends a step, serves both
 * the once-per-step test and the ageing of pooled surfaces.
 */
#include "shader/Effect_Manager.h"

#include <cstring>
#include <string>

#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Internals.h"
#include "code/Code_Main.h"
#include "code/Code_Prototypes.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "graphics/Graphics_Surface.h"
#include "graphics_api/opengl/TexturesM.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "code/ObjectBase.h"
#include "script/Script_Main.h"
#include "shader/Effect_Instance.h"
#include "shader/Shader_Main.h"

EffectsManager g_EffectsManager;

namespace {

bool StartsWith(const char* text, const char* prefix) { return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

bool NamesScriptEffect(const char* name) { return StartsWith(name, "effect_") || StartsWith(name, "_effect_"); }

EffectDefinition* NewDefinition()
{
    auto* definition = static_cast<EffectDefinition*>(MEM_ALLOC(sizeof(EffectDefinition)));
    std::memset(definition, 0, sizeof(EffectDefinition));
    return definition;
}

void FreeDefinition(EffectDefinition* definition)
{
    EffectDefinition_Free(definition);
    MEM_FREE(definition);
}

// A script effect's dispose member: its "cleanup" method.
void ScriptEffect_Dispose(RValue&, CInstance* self, CInstance*, int32_t, RValue*) { Effect_CallHook(AsObject(self), "cleanup", 0, nullptr); }

// A new struct from the constructor script, with the owner as self.
ZBObjectBase* ConstructScriptEffect(const char* scriptName, CInstance* owner)
{
    // The compiled game names its scripts with the "qnl_Script_" prefix.
    const int32_t script = Script_FindIndexByName(scriptName);
    if (script < 0) return nullptr;
    RValue constructor;
    Value_InitReal(&constructor, double(script));
    RValue made;
    Value_InitUndefined(&made);
    F_NewQNLObject(made, owner, owner, 1, &constructor);
    if (Value_Kind(&made) != VALUE_OBJECT || made.obj == nullptr) {
        Value_Free(&made);
        return nullptr;
    }
    ZBObjectBase* host = made.obj;
    // The new host is so far reachable from this local alone, and making the function object
    // allocates, so the guard keeps a collection from taking it.
    GCRootGuard root(host);
    host->SetMemberObject("@@Dispose@@", JS_CreateFunctionObject(ScriptEffect_Dispose, 0, false), VALUE_FLAGS_ALL);
    return host;
}

// A 32-bit integer, as fx_set_single_layer leaves it.
void SetSingleLayer(EffectInstance* effect, int32_t flag) { effect->SetParameterFromValues(kSingleLayerMember, EFFECT_PARAM_INT, 1, &flag); }

void AttachToLayer(CRoom* room, CLayer* layer, EffectInstance* effect)
{
    RValue value;
    Value_InitObject(&value, effect);
    Layer_SetFX(layer, value);
    // The value on the layer is not enough: hooks, steps and Shutdown find effect layers through
    // the room's id list, so a layer missing from it would not be stepped or cleared.
    room->AddFXLayer(layer->m_id);
}

// Stored layer values come as floats or texts; each entry goes to the host
// with the kind its values have.
void ApplyStoredParameters(EffectInstance* effect, const LayerEffectInfo* info)
{
    for (int32_t i = 0; i < info->parameterCount; ++i) {
        const LayerEffectParameter& stored = info->parameters[i];
        effect->SetParameterFromValues(stored.name, stored.kind, stored.valueCount, stored.values);
    }
}

CRoom* RoomOrRunning(CRoom* room) { return room != nullptr ? room : g_RunRoom; }

} // namespace

// ---- definitions --------------------------------------------------------------------

void EffectsManager::AddDefinition(const char* name, EffectDefinition* definition)
{
    if (m_definitions == nullptr) m_definitions = new CHashMap<const char*, DefinitionEntry, NameMapTraits>;
    if (auto* existing = m_definitions->Find(name)) {
        // Copied out first because the found entry lives in the map that Remove changes; the key
        // text is freed after the removal because the map refers to it until then.
        DefinitionEntry old = existing->value;
        m_definitions->Remove(name);
        FreeDefinition(old.definition);
        MEM_FREE(old.name);
    }
    // One copy serves as the map key and as the entry's name, so it is freed once, through the
    // entry.
    char* key = MemoryManager_StrDup(name);
    m_definitions->Insert(key, DefinitionEntry{key, definition});
}

// Builds a definition for a name that has no info text. The name "effect_rain" becomes a script
// effect whose target is "effect_rain" itself; "glow" becomes a shader effect with the target
// "glow_shader".
EffectDefinition* EffectsManager::RegisterDefault(const char* name)
{
    EffectDefinition* definition = NewDefinition();
    definition->name = MemoryManager_StrDup(name);
    if (NamesScriptEffect(name)) {
        definition->kind = EFFECT_KIND_SCRIPT;
        definition->target = MemoryManager_StrDup(name);
    } else {
        definition->kind = EFFECT_KIND_SHADER;
        definition->target = MemoryManager_StrDup((std::string(name) + "_shader").c_str());
    }
    AddDefinition(name, definition);
    return definition;
}

// Looks in the map, then for a global variable called name + "_info", and falls back on
// RegisterDefault. Whatever it makes is kept in the map, so later changes to the variable are not
// seen while the entry stands.
EffectDefinition* EffectsManager::FindDefinition(const char* name)
{
    if (m_definitions != nullptr) {
        if (auto* found = m_definitions->Find(name)) return found->value.definition;
    }
    const std::string infoName = std::string(name) + "_info";
    const RValue* info = g_GlobalObject != nullptr ? g_GlobalObject->FindMember(infoName.c_str()) : nullptr;
    if (info == nullptr || Value_Kind(info) == VALUE_UNSET) return RegisterDefault(name);
    const char* text = Value_GetStringText(info);
    g_DebugConsole.Output("Info string found for filter/effect \"%s\":\n%s\n", name, text != nullptr ? text : "");
    EffectDefinition* definition = NewDefinition();
    const bool parsed = EffectDefinition_Parse(definition, text);
    // Stored even when parsing failed, and before the error is raised: the map then owns the
    // definition, and the next look-up finds it without parsing or raising again.
    AddDefinition(name, definition);
    if (!parsed) RaiseScriptError("JSON parse error");
    return definition;
}

void EffectsManager::FreeDefinitions()
{
    if (m_definitions == nullptr) return;
    for (int32_t i = 0; i < m_definitions->Capacity(); ++i) {
        const auto& element = m_definitions->Entries()[i];
        if (!element.IsUsed()) continue;
        FreeDefinition(element.value.definition);
        MEM_FREE(element.value.name);
    }
    delete m_definitions;
    // With the pointer reset, a second call returns at once and AddDefinition can start a new map.
    m_definitions = nullptr;
}

// ---- instances --------------------------------------------------------------------

EffectInstance* EffectsManager::CreateEffect(const char* name)
{
    if (name == nullptr || *name == '\0') return nullptr;
    EffectDefinition* definition = FindDefinition(name);
    ZBObjectBase* host = nullptr;
    if (definition->kind == EFFECT_KIND_SCRIPT) {
        host = ConstructScriptEffect(definition->target, m_owner);
    } else if (definition->kind == EFFECT_KIND_SHADER) {
        const int32_t shader = Shader_FindByName(definition->target);
        if (shader >= 0) host = new FilterHost(Shader_Get(shader), definition);
    }
    // A missing constructor script, a missing shader or a definition of neither kind ends here;
    // SetupLayerEffect then leaves the layer as it was.
    if (host == nullptr) return nullptr;
    GCRootGuard hostRoot(host);
    auto* effect = new EffectInstance(host, definition);
    GCRootGuard effectRoot(effect);
    // Defaults go in first, so the single-layer flag starts at 0 even if the definition has a
    // parameter of that name.
    effect->ApplyDefaults();
    SetSingleLayer(effect, 0);
    return effect;
}

void EffectsManager::Init()
{
    if (m_initialised) return;
    if (m_owner != nullptr) GC_ReleaseObject(m_owner);
    // Made before the room walk, because the script effects set up there are constructed with this
    // owner as self and other.
    m_owner = new CInstance(0, 0, 0, Object_InternalIndex(), false);
    GC_AddToRootContainer(m_owner);
    for (int32_t index = 0; index < Room_Count(); ++index) {
        CRoom* room = Room_Get(index);
        if (room == nullptr) continue;
        for (CLayer* layer = room->m_firstLayer; layer != nullptr; layer = layer->m_next) {
            if (layer->m_effectInfo != nullptr) SetupLayerEffect(room, layer);
        }
    }
    m_initialised = true;
}

// An authored layer's effect name lives in its effect record, so every
// layer that names an effect has a record: the record's flag decides its
// single-layer state (an effect layer's record says 0).
void EffectsManager::SetupLayerEffect(CRoom* room, CLayer* layer)
{
    const LayerEffectInfo* info = layer->m_effectInfo;
    if (info == nullptr) return;
    EffectInstance* effect = CreateEffect(info->effectType);
    if (effect == nullptr) return;
    GCRootGuard root(effect);
    AttachToLayer(room, layer, effect);
    // The order matters: stored parameters replace the defaults from CreateEffect, and the
    // record's flag is written last so that it wins over both the 0 set there and a stored
    // parameter of the same name.
    ApplyStoredParameters(effect, info);
    SetSingleLayer(effect, info->singleLayerOnly != 0 ? 1 : 0);
}

void EffectsManager::Shutdown()
{
    RValue none;
    Value_InitUndefined(&none);
    for (int32_t index = 0; index < Room_Count(); ++index) {
        CRoom* room = Room_Get(index);
        if (room == nullptr) continue;
        for (int32_t id : room->m_fxLayerIds) {
            if (CLayer* layer = Layer_Find(room, id)) Layer_SetFX(layer, none);
        }
        room->m_fxLayerIds.clear();
    }
    if (m_owner != nullptr) GC_ReleaseObject(m_owner);
    m_owner = nullptr;
    for (const TempSurface& entry : m_tempSurfaces) {
        if (Surface_Exists(entry.surface)) Surface_Free(entry.surface, false);
    }
    m_tempSurfaces.clear();
    m_initialised = false;
}

// ---- temporary surfaces -------------------------------------------------------------

int32_t EffectsManager::AcquireTempSurface(int32_t width, int32_t height)
{
    for (TempSurface& entry : m_tempSurfaces) {
        // The size must match exactly: a free 640 by 480 surface does not serve a request for 320
        // by 240. An entry whose surface has gone is passed over here and dropped by the upkeep.
        if (entry.inUse || entry.width != width || entry.height != height || !Surface_Exists(entry.surface)) continue;
        entry.inUse = true;
        return entry.surface;
    }
    if (m_tempSurfaces.size() == m_tempSurfaces.capacity()) m_tempSurfaces.reserve(m_tempSurfaces.empty() ? 1 : m_tempSurfaces.size() * 2);
    const int32_t surface = Surface_Create(width, height, -1, SURFACE_RGBA8);
    m_tempSurfaces.push_back(TempSurface{width, height, surface, -1, true});
    return surface;
}

void EffectsManager::ReleaseTempSurface(int32_t surface)
{
    for (TempSurface& entry : m_tempSurfaces) {
        if (entry.surface != surface) continue;
        // A second release just warns; it must not refresh releaseFrame, or the surface would be
        // kept longer.
        if (!entry.inUse) {
            g_DebugConsole.Output("Warning: temporary effect surface %d released while not in use\n", surface);
            continue;
        }
        entry.inUse = false;
        entry.releaseFrame = m_frame;
    }
}

void EffectsManager::UpkeepTempSurfaces()
{
    for (size_t i = 0; i < m_tempSurfaces.size();) {
        const TempSurface& entry = m_tempSurfaces[i];
        // A surface released at frame 10 is kept by the upkeep of frames 10 and 11, with
        // differences 0 and 1, and freed at frame 12. An entry in use is dropped too if its
        // surface has gone.
        const bool recent = entry.inUse || m_frame - entry.releaseFrame <= 1;
        if (recent && Surface_Exists(entry.surface)) {
            ++i;
            continue;
        }
        if (Surface_Exists(entry.surface)) Surface_Free(entry.surface, false);
        // The last entry fills the gap, so i stays put to look at the moved one; entry refers to
        // this slot and must not be used after the overwrite.
        m_tempSurfaces[i] = m_tempSurfaces.back();
        m_tempSurfaces.pop_back();
    }
    ++m_frame;
}

// ---- hooks --------------------------------------------------------------------

void Effect_CallHook(ZBObjectBase* host, const char* name, int32_t argc, RValue* args)
{
    if (host == nullptr) return;
    RValue* member = host->FindMember(name);
    if (member == nullptr || Value_Kind(member) != VALUE_OBJECT || member->obj == nullptr || member->obj->m_kind != OBJECT_KIND_SCRIPTREF) return;
    // The hook runs script code: the host is rooted, and the method is copied because the script
    // may replace or remove the member while it runs.
    GCRootGuard root(host);
    RValue method;
    Value_CopyConstruct(&method, member);
    RValue result;
    Value_InitUndefined(&result);
    Method_CallAsCallback(AsInstance(host), result, method, argc, args);
    Value_Free(&result);
    Value_Free(&method);
}

void Effect_BroadcastHook(const char* name, CRoom* room, bool visibleOnly)
{
    room = RoomOrRunning(room);
    if (room == nullptr) return;
    // A hook may change the set: walk a copy.
    const std::vector<int32_t> ids = room->m_fxLayerIds;
    for (int32_t id : ids) {
        // Looked up afresh by id, since an earlier hook may have removed the layer. Effects whose
        // flag is off get this hook as well, unlike in StepLayerEffects.
        CLayer* layer = Layer_Find(room, id);
        if (layer == nullptr || (visibleOnly && !layer->m_visible)) continue;
        if (ZBObjectBase* host = EffectInstance_GetHost(layer->m_effect)) Effect_CallHook(host, name, 0, nullptr);
    }
}

void EffectsManager::StepLayerEffects(CRoom* room)
{
    room = RoomOrRunning(room);
    if (room != nullptr) {
        const std::vector<int32_t> ids = room->m_fxLayerIds;
        for (int32_t id : ids) {
            CLayer* layer = Layer_Find(room, id);
            if (layer == nullptr) continue;
            // Slot 1 holds the requested state and slot 0 the one in force; the copy, made for
            // hidden layers too, lets a request take effect at the next step.
            layer->m_effectFlags[0] = layer->m_effectFlags[1];
            if (!layer->m_visible || !layer->m_effectFlags[0] || !EffectInstance_IsValue(layer->m_effect)) continue;
            auto* effect = static_cast<EffectInstance*>(layer->m_effect.obj);
            // Two layers can hold the same instance; the frame mark, set before the call, lets it
            // step once. It starts at -1 and m_frame at 0, so the first step is not missed.
            if (effect->m_lastSteppedFrame == m_frame) continue;
            effect->m_lastSteppedFrame = m_frame;
            Effect_CallHook(effect->m_host, "step", 0, nullptr);
        }
    }
    // Outside the room test, so frames advance and surfaces age even with no room.
    UpkeepTempSurfaces();
}

void Effect_LayerHook(CLayer* layer, const char* name, int32_t eventType, int32_t eventNumber)
{
    if (!layer->m_effectFlags[0]) return;
    ZBObjectBase* host = EffectInstance_GetHost(layer->m_effect);
    if (host == nullptr) return;
    CurrentEventGuard guard;
    g_EventObject = layer->m_id;
    g_EventType = eventType;
    g_EventNumber = eventNumber;
    RValue id;
    id.payload = 0;
    id.i32 = layer->m_id;
    id.flags = 0;
    id.kind = VALUE_INT32;
    Effect_CallHook(host, name, 1, &id);
}
