// The internal built-ins through which compiled code and bytecode build
// structs, arrays and accessors, test types and construct with `new`.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

class ZBObjectBase;

// The global-scope object ("@@GlobalScope@@"), set to the global object at load.
extern ZBObjectBase* g_GlobalScope;

// Compiled code's array literal: n pointers to values follow n, stored
// first to last.
void Array_CreateFromValues(RValue* out, CInstance* self, int32_t n, ...);
// The first instance the target names. Self (-1) and other (-2) here; the
// instance lists answer object indices and instance ids.
ZBObjectBase* Target_FirstInstance(CInstance* self, CInstance* other, int32_t target);

void F_NewQNLObject(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_NewQNLArray(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_TypeOf(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_New(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_InstanceOf(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Registers the internal built-ins in their fixed order.
void Function_AddInternals();
