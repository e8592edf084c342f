// The built-in `method`: a method value that binds a function to a context.
//
// Least form, as much as calls by function id need: the function is a method
// value or a script, built-in or extension function id; the context is
// undefined (an unbound method) or an object. The general built-ins replace
// it with the full form (instance contexts, the cache of unbound methods).
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

// method(context, function) -> a new method value.
void F_Method(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Registers "method".
void Function_Method_Init();
