// The variable_clone built-in; the deep copy itself is the value core's
// (code/Code_Clone.h).
#pragma once

#include <cstdint>

#include "code/Code_Clone.h"

// variable_clone (value, [depth]).
void F_VariableClone(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
