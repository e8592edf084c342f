// Layer effects as the layers and their built-ins meet them: an effect
// instance is a script object of its own kind, made by the effects manager
// (fx_create) and held in a layer's effect value.
#pragma once

#include "code/Code_Value.h"
#include "code/ObjectBase.h"

inline bool EffectInstance_IsValue(const RValue& value)
{
    return Value_Kind(&value) == VALUE_OBJECT && value.obj != nullptr && value.obj->m_kind == OBJECT_KIND_EFFECT_INSTANCE;
}
