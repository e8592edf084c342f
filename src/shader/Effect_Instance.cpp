/*
 * Ties an effect's definition to the host struct whose members hold the parameter values. An
 * EffectInstance stores no values itself: setters write members of the host, getters read them
 * back, and the definition supplies the names, types and defaults. Values arrive either as typed
 * blocks, converted by ConvertIntoMember, or as script values assigned directly. Once the host is
 * released its pointer is null, and the parameter methods then do nothing or report failure. The
 * shared helpers at the end are also used by the filter host when it draws.
 */
#include "shader/Effect_Instance.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "code/Code_Array.h"
#include "code/Code_Conversions.h"
#include "code/Code_Main.h"
#include "code/Code_Prototypes.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "shader/Effect_Definition.h"
#include "sprite/Sprite_Main.h"

namespace {

void SetInt32(RValue* cell, int32_t value)
{
    // The old content is released before the cell is overwritten, and the payload is cleared so
    // that no old bits remain beside the 32-bit value.
    Value_Free(cell);
    cell->payload = 0;
    cell->i32 = value;
    cell->flags = VALUE_FLAGS_ALL;
    cell->kind = VALUE_INT32;
}

// Element i of a typed value block as a script value.
void StoreTyped(RValue* cell, int32_t kind, int32_t i, const void* values)
{
    // The type decides how the block is indexed: floats and int32s are four bytes apart, bools one
    // byte, samplers one text pointer. A bool byte of 7 is stored as 1, and a sampler's text
    // becomes the index Sprite_Find gives for it. An unknown type leaves the cell as it was.
    switch (kind) {
    case EFFECT_PARAM_FLOAT: Value_AssignReal(cell, double(static_cast<const float*>(values)[i])); break;
    case EFFECT_PARAM_INT: SetInt32(cell, static_cast<const int32_t*>(values)[i]); break;
    case EFFECT_PARAM_BOOL: SetInt32(cell, static_cast<const uint8_t*>(values)[i] != 0 ? 1 : 0); break;
    case EFFECT_PARAM_SAMPLER: SetInt32(cell, Sprite_Find(static_cast<char* const*>(values)[i])); break;
    default: break;
    }
}

// The member becomes undefined, then a value (count below 2) or an array of
// count values converted from the block.
void ConvertIntoMember(ZBObjectBase* host, const char* name, int32_t kind, int32_t count, const void* values)
{
    // Clearing the member first means a count of 0 leaves it undefined. One float becomes a plain
    // real, while a count of 4 becomes an array of four.
    RValue* member = host->GetOrAddMember(name);
    Value_Free(member);
    Value_InitUndefined(member);
    member->flags = VALUE_FLAGS_ALL;
    if (count < 2) {
        if (count == 1) StoreTyped(member, kind, 0, values);
        return;
    }
    RefArray* array = Array_MakeEmptyValue(member, host);
    member->flags = VALUE_FLAGS_ALL;
    for (int32_t i = 0; i < count; ++i) {
        RValue element;
        Value_InitUndefined(&element);
        StoreTyped(&element, kind, i, values);
        Array_PushValueRaw(array, &element);
        Value_Free(&element);
    }
}

// Names are compared exactly, with case; the first match wins and null means the effect has no
// such parameter.
const EffectParameter* FindParameter(const EffectDefinition* definition, const char* name)
{
    for (int32_t i = 0; i < definition->parameterCount; ++i) {
        if (std::strcmp(definition->parameters[i].name, name) == 0) return &definition->parameters[i];
    }
    return nullptr;
}

} // namespace

// ---- EffectInstance ---------------------------------------------------------------

EffectInstance::EffectInstance(ZBObjectBase* host, EffectDefinition* definition)
    : ZBObjectBase(0, int32_t(VALUE_UNSET)), m_host(host), m_definition(definition)
{
    RegisterAs(OBJECT_KIND_EFFECT_INSTANCE);
    // The host is held in a C++ field, not in a script member, so the collector is told of the
    // reference here and again in Mark.
    GC_WriteBarrier(this, host);
}

// The host is pushed only when the base class reports that marking should go on. This keeps it
// alive for as long as the instance is reachable.
bool EffectInstance::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    if (m_host != nullptr) GC_PushGrey(m_host, false, this);
    return true;
}

void EffectInstance::Free(bool keepMap) { Object_FreeAndDelete(this, keepMap); }

void EffectInstance::ThreadFree(bool keepMap, GCReleaseBatch* batch) { Object_DeleteAfterMembers(this, keepMap, batch); }

void EffectInstance::ReleaseWeakRefs()
{
    m_host = nullptr;
    ZBObjectBase::ReleaseWeakRefs();
}

// Parameters without a name, defaults or values are passed over, so whatever the host holds under
// those names stays.
void EffectInstance::ApplyDefaults()
{
    if (m_host == nullptr || m_definition == nullptr) return;
    for (int32_t i = 0; i < m_definition->parameterCount; ++i) {
        const EffectParameter& parameter = m_definition->parameters[i];
        const int32_t count = EffectParameter_ValueCount(parameter);
        if (parameter.name == nullptr || parameter.defaults == nullptr || count == 0) continue;
        ConvertIntoMember(m_host, parameter.name, parameter.type, count, parameter.defaults);
    }
}

// Takes the type and count from the caller and does not look the name up in the definition, unlike
// SetParameter.
void EffectInstance::SetParameterFromValues(const char* name, int32_t kind, int32_t count, const void* values)
{
    if (m_host == nullptr || m_definition == nullptr || name == nullptr || values == nullptr) return;
    ConvertIntoMember(m_host, name, kind, count, values);
}

bool EffectInstance::SetParameter(const char* name, const RValue& value)
{
    if (m_host == nullptr || m_definition == nullptr || name == nullptr) return false;
    if (FindParameter(m_definition, name) == nullptr) return false;
    m_host->SetMemberValue(name, &value, VALUE_FLAGS_ALL);
    return true;
}

// Walks the definition, not the given struct: members that are no parameters are ignored and
// parameters not given keep their values. True means the call could run, even when nothing
// matched.
bool EffectInstance::SetParameters(ZBObjectBase* parameters)
{
    if (m_host == nullptr || m_definition == nullptr || m_definition->parameterCount == 0 || parameters == nullptr) return false;
    for (int32_t i = 0; i < m_definition->parameterCount; ++i) {
        const char* name = m_definition->parameters[i].name;
        bool found = false;
        const RValue* given = Object_FindMemberFlag(parameters, name, &found);
        if (found) m_host->SetMemberValue(name, given, VALUE_FLAGS_ALL);
    }
    return true;
}

// Returns the host's own cell, so writing through it changes the parameter. A declared parameter
// the host lacks is added to it first.
RValue* EffectInstance::GetParameter(const char* name)
{
    if (m_host == nullptr || m_definition == nullptr || name == nullptr) return nullptr;
    const EffectParameter* parameter = FindParameter(m_definition, name);
    return parameter != nullptr ? m_host->GetOrAddMember(parameter->name) : nullptr;
}

void EffectInstance::GetParameterNames(RValue* result)
{
    if (m_host == nullptr || m_definition == nullptr || m_definition->parameterCount == 0) return;
    std::vector<ArrayPair> names;
    for (int32_t i = 0; i < m_definition->parameterCount; ++i) names.push_back(ArrayPair{0, m_definition->parameters[i].name});
    Array_CreateFromPairs(result, names.data(), int32_t(names.size()));
}

bool EffectInstance::GetParameters(RValue* result)
{
    if (m_host == nullptr || m_definition == nullptr || m_definition->parameterCount == 0) return false;
    Value_Free(result);
    Struct_New(result);
    ZBObjectBase* parameters = result->obj;
    // Keeps the new struct rooted while the prototype, function object and members are created,
    // since those allocations may start a collection.
    GCRootGuard root(parameters);
    parameters->m_class = "EffectParameterObject";
    parameters->m_flags |= OBJECT_FLAG_CLASS_NAME_SET;
    ZBObjectBase* prototype = Prototype_New("[[EffectParameterObject]]");
    parameters->m_prototype = prototype;
    GC_WriteBarrier(parameters, prototype);
    prototype->SetMemberObject("toString", JS_CreateFunctionObject(Struct_ToStringNative, 0, false), VALUE_FLAGS_ALL);
    for (int32_t i = 0; i < m_definition->parameterCount; ++i) {
        const char* name = m_definition->parameters[i].name;
        parameters->SetMemberValue(name, m_host->GetOrAddMember(name), VALUE_FLAGS_ALL);
    }
    return true;
}

// Looks up any member of the host, declared as a parameter or not, and never adds one.
RValue* EffectInstance::GetHostMember(const char* name)
{
    if (m_host == nullptr || m_definition == nullptr) return nullptr;
    bool found = false;
    RValue* member = Object_FindMemberFlag(m_host, name, &found);
    return found ? member : nullptr;
}

// ---- shared -------------------------------------------------------------------

RValue* Object_FindMemberFlag(ZBObjectBase* object, const char* name, bool* found)
{
    // A member that exists but is unset counts as not found, so callers need only test the flag or
    // the pointer.
    RValue* member = object != nullptr ? object->FindMember(name) : nullptr;
    *found = member != nullptr && Value_Kind(member) != VALUE_UNSET;
    return *found ? member : nullptr;
}

bool Effect_HostAffectsSingleLayer(ZBObjectBase* host)
{
    bool found = false;
    const RValue* flag = Object_FindMemberFlag(host, kSingleLayerMember, &found);
    return found && Value_ToBool(flag);
}

// Turns a value into a phase that runs from 0 towards 1 and starts over; the value sets the speed
// and its sign the direction. With modulation 10 and value 2 the period is 5 seconds, so at 12
// seconds the result is 2 / 5 = 0.4, and value -2 gives -0.4.
double Effect_TimeModulate(double value, double modulation, double seconds)
{
    // Written as negated comparisons so that NaN also leaves here. A zero value would otherwise
    // divide by zero in the period.
    if (!(modulation > 0) || !(std::fabs(value) > 0)) return value;
    const double period = modulation / std::fabs(value);
    return std::fmod(seconds, period) / period * (value > 0 ? 1 : -1);
}
