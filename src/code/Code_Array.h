// Element access of script arrays, as far as the object base reads through
// it: the whole-value read that evaluates a property object.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

// The general element access; with ARRAY_INDEX_NONE the whole value is read.
bool Array_GetElement(RValue* out, RValue* container, CInstance* self, int32_t index, bool forWrite, bool grow);
// Read a stored value into out, evaluating a property object.
void Value_Load(RValue* out, const RValue* source, CInstance* self, int32_t index);
