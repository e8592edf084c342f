// The built-in variable table: names such as x, room and argument0 that
// scripts use like variables but that engine state backs, each with a getter
// and an optional setter.
//
// Invariants:
//   - an entry's id is its registration index and never changes while the
//     game runs (names are resolved to ids once, at load); the table is a
//     fixed array of kBuiltinVariableMax entries so that entries never move;
//   - every index below g_FirstGlobalBuiltin belongs to the instance group
//     (reached through an instance's slot access), every index from it up to
//     the count belongs to the global group;
//   - canSet is true exactly when setter is not null.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

// Both return true when done, false when they raised a runtime error that did
// not unwind. A getter writes into out; a setter reads value and never takes
// it over. self is null for the global group (and may be any script object).
using BuiltinVariableGetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* out);
using BuiltinVariableSetter = bool (*)(CInstance* self, int32_t arrayIndex, RValue* value);

struct BuiltinVariableEntry {
    char* name; // the entry's own copy
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter; // null: read-only
    bool canSet;
};

inline constexpr int32_t kBuiltinVariableMax = 500;

extern BuiltinVariableEntry g_BuiltinVariables[kBuiltinVariableMax];
extern int32_t g_BuiltinVariableCount;
extern int32_t g_FirstGlobalBuiltin;

// Builds the table: the instance group, then the global group (run before
// any game data is loaded).
void Variable_BuiltIn_Init();
// Appends one entry; the 501st shows "INTERNAL ERROR: Adding too many
// variables" and is dropped. A name registered twice maps to the later index.
void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter);
// The index of that name, -1 when none.
int32_t Variable_BuiltIn_Find(const char* name);
// "<unknown built-in variable>" outside 0 .. count - 1.
const char* Variable_BuiltIn_GetName(int32_t index);
// out becomes unset first; false (out unset) for an index naming no entry.
bool Variable_BuiltIn_Get(CInstance* self, int32_t index, int32_t arrayIndex, RValue* out);
// False for an index naming no entry; a read-only entry raises "unable to set
// built in variable %s\n" and answers false.
bool Variable_BuiltIn_Set(CInstance* self, int32_t index, int32_t arrayIndex, RValue* value);
// Releases every name, zeroes the table and the count, and frees the global
// variable flags kept beside it (shutdown). A later Init rebuilds the same.
void Variable_BuiltIn_Clear();
// Raises "unable to set built in variable %s\n" with the entry's name.
void Variable_BuiltIn_ReportReadOnly(int32_t index);
