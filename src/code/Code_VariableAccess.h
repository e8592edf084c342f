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
// The table and its length (a saved state writes it).
const uint8_t* Variable_GetGlobalFlags(int32_t* count);
void Variable_FreeGlobalFlags();

// Reads answer true when a value was produced into out. forWrite: the caller
// stores through the result (an element reference); grow: the access may
// lengthen arrays.
bool Variable_GetOnObject(ZBObjectBase* object, int32_t slot, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);
bool Variable_GetGlobal(int32_t slot, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);

// While a rollback session runs, a write to an instance of a managed object
// follows the managed-object rules: a refused write is reported and answers
// true without writing.
bool Variable_SetOnObject(ZBObjectBase* object, int32_t slot, int32_t arrayIndex, const RValue* value);
// The store into built-in variable slot of an instance, by its setter (a
// read-only one is reported and refused).
bool Variable_SetInstanceBuiltin(CInstance* instance, int32_t slot, int32_t arrayIndex, const RValue* value);
// Sets a variable of the target for each member of the source (none for a
// null source): a variables struct handed to a new instance or kept copied.
void Variable_CopyMembers(ZBObjectBase* target, const ZBObjectBase* source);
void Variable_SetGlobal(int32_t slot, int32_t arrayIndex, const RValue* value);

// ---- by target ----------------------------------------------------------------------------
// Targets: -1 self, -2 other, -3 all, -4 noone, -5 global, 0 .. 99999 an object
// index, 100000 and above an instance id. The unchecked reads report
// nothing: they answer false with g_IndexError (pending, instanceMissing)
// telling why.

// The first active instance of the object index (its own and its
// descendants' instances, then the changed and the waiting ones).
bool Variable_GetOnObjectIndex(int32_t objectIndex, int32_t slot, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);
// The instance an id names, unless it is destroyed or queued for it.
CInstance* Variable_InstanceById(int32_t id);
bool Variable_GetOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);
// With error reports. An instance id naming no instance answers true and out
// undefined (no error).
bool Variable_GetOnTargetChecked(int32_t target, int32_t slot, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);
// The target named by a value: an object is read itself, anything else is
// taken as a target number.
bool Variable_GetByValueChecked(const RValue* value, int32_t slot, int32_t arrayIndex, RValue* out, bool forWrite, bool grow);
// Numbers and references name a target (-1 and -2 meaning self's and other's
// ids), read with Variable_GetReport; an object is read itself.
bool Variable_GetByValue(const RValue* value, int32_t slot, int32_t arrayIndex, RValue* out, CInstance* self, CInstance* other);
// Compiled code's read of a target's variable, reporting a failure:
// "Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", else "Unable to find
// any instance for object index '%d' name '%s'", else "Variable Get %d (%d, %d)".
bool Variable_GetReport(int32_t target, int32_t slot, int32_t arrayIndex, RValue* result);
// The failure report shared by the checked reads.
void Variable_ReportGetFailure(int32_t target, int32_t slot, int32_t arrayIndex);

// True when the managed-object rules of a rollback session refuse the write
// to the object (the error is raised). Outside a rollback session it costs
// one flag test.
bool Variable_ManagedWriteRefused(ZBObjectBase* object, int32_t slot, const RValue* value);
// Writes report a missing target themselves.
bool Variable_SetOnTarget(int32_t target, int32_t slot, int32_t arrayIndex, const RValue* value);
bool Variable_SetByValue(const RValue* target, int32_t slot, int32_t arrayIndex, const RValue* value);
// Plain member writes: no built-in variables, no checks, no errors.
bool Variable_SetOnTargetDirect(int32_t target, int32_t slot, int32_t arrayIndex, const RValue* value);
bool Variable_SetByValueDirect(const RValue* target, int32_t slot, int32_t arrayIndex, const RValue* value);

// What a target denotes, for error messages ("<unknown_object>" when nothing;
// then g_IndexError.instanceMissing is set).
const char* Variable_GetTargetName(CInstance* self, CInstance* other, int32_t target, int32_t slot);
// The instance an index names: an object's first active instance (a changed
// or waiting one taking precedence), else the instance with that id; null
// with "Unable to find any instance for object index '%d' name '%s'".
CInstance* Instance_Resolve(int32_t index);
ZBObjectBase* Value_GetInstance(const RValue* value);

// The rollback layer's managed-object state: a session runs; writes to
// managed state are forbidden while the depth is above 0, for the reason given.
extern bool g_RollbackSessionRunning;
extern int32_t g_ManagedLockDepth;
extern const char* g_ManagedLockReason;
