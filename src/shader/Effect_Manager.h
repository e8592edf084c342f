// The effects manager: effect definitions by name, the effect instances
// that rooms' layers were authored with, the per-step effect pass with its
// hooks, and a pool of temporary surfaces the filters draw through.
//
// Invariants:
//   - every definition in the map is owned by it together with its key;
//     registering a name again frees the old pair;
//   - a pooled surface that is not in use was released at releaseFrame and
//     is freed by the upkeep once two steps have passed without a request of
//     its size, or as soon as its surface has gone;
//   - the owner instance is a collector root from Init to Shutdown and in
//     no instance list.
#pragma once

#include <cstdint>
#include <vector>

#include "code/Code_Value.h"
#include "platform/HashMap.h"
#include "shader/Effect_Definition.h"

class CInstance;
struct CLayer;
class CRoom;
class EffectInstance;
class ZBObjectBase;

struct TempSurface {
    int32_t width;
    int32_t height;
    int32_t surface;
    int32_t releaseFrame;
    bool inUse;
};

class EffectsManager {
public:
    void AddDefinition(const char* name, EffectDefinition* definition);
    EffectDefinition* FindDefinition(const char* name);
    EffectInstance* CreateEffect(const char* name);
    void Init();
    void SetupLayerEffect(CRoom* room, CLayer* layer);
    void Shutdown();
    int32_t AcquireTempSurface(int32_t width, int32_t height);
    void ReleaseTempSurface(int32_t surface);
    // Keeps the surfaces in use or released a step ago, frees the others,
    // then advances the frame.
    void UpkeepTempSurfaces();
    // Per step: effect flags follow their requests, each visible enabled
    // effect steps once, then the surface upkeep.
    void StepLayerEffects(CRoom* room);
    // Every definition and its name freed (the end of the program).
    void FreeDefinitions();

    int32_t Frame() const { return m_frame; }
    CInstance* Owner() const { return m_owner; }
    const std::vector<TempSurface>& TempSurfaces() const { return m_tempSurfaces; }

private:
    struct DefinitionEntry {
        char* name;
        EffectDefinition* definition;
    };
    EffectDefinition* RegisterDefault(const char* name);

    CHashMap<const char*, DefinitionEntry, NameMapTraits>* m_definitions = nullptr;
    CInstance* m_owner = nullptr;
    bool m_initialised = false;
    int32_t m_frame = 0;
    std::vector<TempSurface> m_tempSurfaces;
};

extern EffectsManager g_EffectsManager;

// The host's own member of that name, when it holds a method, called with
// the host (or the method's bound object) as self; anything else does
// nothing.
void Effect_CallHook(ZBObjectBase* host, const char* name, int32_t argc, RValue* args);
// The hook on every effect of the room's effect layers (the running room
// when none), skipping hidden layers when visibleOnly.
void Effect_BroadcastHook(const char* name, CRoom* room, bool visibleOnly);
// The layer walk's calls around one layer: "layer_begin" or "layer_end"
// with the layer id as event object and argument, when the layer's effect
// is an effect instance and its effect is on.
void Effect_LayerHook(CLayer* layer, const char* name, int32_t eventType, int32_t eventNumber);
