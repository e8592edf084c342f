// Layer effects as scripts and layers hold them: an effect instance (object
// kind 22) wraps its host, either a filter host (kind 21) that runs a
// shader over a layer or a struct made by the effect's constructor script.
// The engine reaches a host only through named members: the hooks "step",
// "layer_begin", "layer_end", "room_start", "room_end", "cleanup" and
// "@@Dispose@@", one member per parameter of the definition, and
// "qnAffectsSingleLayerOnly" (an int32 read as a truth value).
//
// Invariants: an instance keeps its host alive (it marks it); the
// definition is the manager's and outlives both; a filter host holds a
// temporary surface only between the "layer_begin" and "layer_end" of one
// layer in one draw.
#pragma once

#include <cstdint>
#include <vector>

#include "code/Code_Value.h"
#include "code/ObjectBase.h"
#include "graphics/Graphics_Matrix.h"

struct EffectDefinition;
struct Shader;

inline constexpr const char* kSingleLayerMember = "qnAffectsSingleLayerOnly";

inline bool EffectInstance_IsValue(const RValue& value)
{
    return Value_Kind(&value) == VALUE_OBJECT && value.obj != nullptr && value.obj->m_kind == OBJECT_KIND_EFFECT_INSTANCE;
}

class EffectInstance : public ZBObjectBase {
public:
    EffectInstance(ZBObjectBase* host, EffectDefinition* definition);
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCReleaseBatch* batch) override;
    void ReleaseWeakRefs() override;

    // The parameter routines refuse quietly (nothing, null or false) without
    // a host or a definition with parameters.
    void ApplyDefaults();
    // kind 1 float, 2 int, 3 bool (bytes), 4 sprite names; count values.
    void SetParameterFromValues(const char* name, int32_t kind, int32_t count, const void* values);
    bool SetParameter(const char* name, const RValue& value);
    bool SetParameters(ZBObjectBase* parameters);
    RValue* GetParameter(const char* name);
    void GetParameterNames(RValue* result);
    // A new "EffectParameterObject" struct with a copy of every parameter.
    bool GetParameters(RValue* result);
    RValue* GetHostMember(const char* name);

    ZBObjectBase* m_host;
    EffectDefinition* m_definition;
    int32_t m_lastSteppedFrame = -1;
};

inline ZBObjectBase* EffectInstance_GetHost(const RValue& value)
{
    return EffectInstance_IsValue(value) ? static_cast<EffectInstance*>(value.obj)->m_host : nullptr;
}

// The host's own member of that name, or null; found tells whether it
// exists (the font effects read members this way too).
RValue* Object_FindMemberFlag(ZBObjectBase* object, const char* name, bool* found);

class FilterHost : public ZBObjectBase {
public:
    FilterHost(Shader* shader, EffectDefinition* definition);
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCReleaseBatch* batch) override;

    void BindUniforms();
    void Step();
    void LayerBegin();
    void LayerEnd();
    void RoomEnd();
    void Forget() { m_tempSurface = -1; }

    Shader* m_shader;
    EffectDefinition* m_definition;
    int32_t m_tempSurface = -1;
    int64_t m_startTime = -1;
    int64_t m_elapsed = 0;
    int32_t m_engineUniforms[6];
    std::vector<int32_t> m_parameterHandles;
    std::vector<int32_t> m_dimensionHandles;
    std::vector<int32_t> m_texelSizeHandles;
    GRMatrix m_savedWorld;
    GRMatrix m_savedView;
    GRMatrix m_savedProjection;

private:
    void WriteParameters(double seconds);
    void WriteSampler(int32_t index, const RValue& value);
};

// What "qnAffectsSingleLayerOnly" of a host reads as.
bool Effect_HostAffectsSingleLayer(ZBObjectBase* host);
// v cycled with the modulation m over t seconds: a phase in (-1, 1) that
// repeats every m / |v| seconds; v itself when m or v is not positive.
double Effect_TimeModulate(double value, double modulation, double seconds);
