// Variable access by slot id on a target: an instance, a struct, the global
// object, the instances of an object index, or self, other, all, noone.
//
// Invariants:
//   - an instance-group built-in id (below g_FirstGlobalBuiltin) on an
//     instance reaches that variable's getter or setter; on any other object
//     it is an ordinary member slot, and so is every other id;
//   - g_CurrentMemberOwner names the accessed object only for the duration
//     of one access;
//   - the global-variable flags mark user ids (id - 100000) that are global
//     variables; they live beside the built-in variable table and are freed
//     with it.
// Main thread only.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

// The flag byte of a user id; 0 outside the table.
uint8_t Variable_IsGlobalId(int32_t slot);
// 10000 zero bytes (game start).
void Variable_ResetGlobalFlags();
// Replaces the table by count bytes (a loaded saved state).
void Variable_SetGlobalFlags(const uint8_t* flags, int32_t count);
void Variable_FreeGlobalFlags();

// Reads answer true when a value was produced into out. forWrite: the caller
// stores through the result (an element reference); grow: the access may
// lengthen arrays.
bool Variable_GetOnObject(ZBObjectBase* object, int32_t slot, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);
bool Variable_GetGlobal(int32_t slot, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);

bool Variable_SetOnObject(ZBObjectBase* object, int32_t slot, int32_t arrayIndex, const RValue* value);
void Variable_SetGlobal(int32_t slot, int32_t arrayIndex, const RValue* value);
