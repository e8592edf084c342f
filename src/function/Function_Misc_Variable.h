// Variable, struct and static built-ins (registered by Misc_InitFunctions).
// Names on one registration row share one handler: variable_instance_*,
// variable_struct_* and struct_* read, write and test alike.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

#define VARIABLE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
VARIABLE_BUILTIN(F_VariableGlobalExists);
VARIABLE_BUILTIN(F_VariableGlobalGet);
VARIABLE_BUILTIN(F_VariableGlobalSet);
VARIABLE_BUILTIN(F_VariableStructExists);
VARIABLE_BUILTIN(F_StructExistsFromHash);
VARIABLE_BUILTIN(F_VariableStructGet);
VARIABLE_BUILTIN(F_StructGetFromHash);
VARIABLE_BUILTIN(F_VariableStructSet);
VARIABLE_BUILTIN(F_StructSetFromHash);
VARIABLE_BUILTIN(F_VariableStructSetPre);
VARIABLE_BUILTIN(F_VariableStructSetPost);
VARIABLE_BUILTIN(F_VariableStructGetNames);
VARIABLE_BUILTIN(F_VariableStructNamesCount);
VARIABLE_BUILTIN(F_VariableStructRemove);
VARIABLE_BUILTIN(F_StructRemoveFromHash);
VARIABLE_BUILTIN(F_VariableGetHash);
VARIABLE_BUILTIN(F_StructForeach);
VARIABLE_BUILTIN(F_StaticGet);
VARIABLE_BUILTIN(F_StaticSet);
#undef VARIABLE_BUILTIN
