// Type tests, conversions and handle_parse (registered by
// Math_InitFunctions), and the validity test of reference values.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

#define TYPE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
TYPE_BUILTIN(F_IsBool);
TYPE_BUILTIN(F_IsReal);
TYPE_BUILTIN(F_IsNumeric);
TYPE_BUILTIN(F_IsString);
TYPE_BUILTIN(F_IsArray);
TYPE_BUILTIN(F_IsUndefined);
TYPE_BUILTIN(F_IsInt32);
TYPE_BUILTIN(F_IsInt64);
TYPE_BUILTIN(F_IsPtr);
TYPE_BUILTIN(F_IsStruct);
TYPE_BUILTIN(F_IsCallable);
TYPE_BUILTIN(F_IsHandle);
TYPE_BUILTIN(F_IsMethod);
TYPE_BUILTIN(F_IsNan);
TYPE_BUILTIN(F_IsInfinity);
TYPE_BUILTIN(F_TypeOfValue);
TYPE_BUILTIN(F_InstanceOfValue);
TYPE_BUILTIN(F_IsInstanceOf);
TYPE_BUILTIN(F_Real);
TYPE_BUILTIN(F_Bool);
TYPE_BUILTIN(F_Int64);
TYPE_BUILTIN(F_Ptr);
TYPE_BUILTIN(F_HandleParse);
#undef TYPE_BUILTIN

// Whether a reference of that type and index still names something; the
// index-below tests compare signed numbers, so negative indexes pass them.
bool Ref_IsValid(int32_t type, int32_t index);
