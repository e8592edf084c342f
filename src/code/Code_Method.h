// Methods and weak references: method, method_call, method_get_index,
// method_get_self, weak_ref_create, weak_ref_alive, weak_ref_any_alive.
//
// `method` is the runtime's one way of turning a function id into a method
// value: the interpreter's calls, Method_CallValue and Arg_GetMethod all
// reach it through Method_MakeFromId.
//
// Invariant: an unbound method made from a function id is made once per id
// and kept (a collector root, in the unbound-method cache) until the game's
// globals are released or its scripts freed, so asking again for the same id
// gives the same object.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

void F_Method(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MethodCall(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MethodGetIndex(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MethodGetSelf(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_WeakRefCreate(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_WeakRefAlive(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_WeakRefAnyAlive(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// The function id of the method the value holds: 100000 + script index for
// a script or compiled function, the built-in's index for a built-in (the
// last registered of the names sharing its handler), else -1.
int32_t Method_GetFunctionIndex(const RValue* value);
// Forgets the unbound methods with the rest of the game's globals.
void Method_ForgetUnboundCache();
