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
    // The instance field the getter reads as a real and nothing else, for
    // the interpreter to read straight (null: any other getter).
    float CInstance::*floatField;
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
// Gives a read-only row that another subsystem fills (still unbound) its
// getter.
void Variable_BuiltIn_Bind(const char* name, BuiltinVariableGetter getter);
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

// ---- what the getters and setters share ---------------------------------

// The conversions of an assigned value v:
//   real: the payload of a real, else Value_ToReal (which raises its own
//   errors); float: real narrowed to 32 bits (every float field is written
//   so); rounded: real to int32, halves to even; float-rounded: float
//   widened, then rounded; truncated: real to int32 toward zero.
double Variable_Real(const RValue* v);
float Variable_Float(const RValue* v);
int32_t Variable_Rounded(const RValue* v);
int32_t Variable_FloatRounded(const RValue* v);
int32_t Variable_Truncated(const RValue* v);
// Truth tests: float-rounded != 0 (-1 and 0.6 true, 0.4 false); rounded >= 1
// (0.5 and -3 false, 1.5 true); real > 0.5.
bool Variable_NonZero(const RValue* v);
bool Variable_AtLeastOne(const RValue* v);
bool Variable_AboveHalf(const RValue* v);

// Getter results; each answers true (what a getter returns when done).
bool Variable_ResultReal(RValue* out, double d);
// (type << 32) | index as unsigned 32 bits; -1 is the type's nothing.
bool Variable_ResultRef(RValue* out, int32_t refType, int32_t index);
// Releases what out held first.
bool Variable_ResultUndefined(RValue* out);
bool Variable_ResultString(RValue* out, const char* text);

// The float field of an instance that a getter reads as a real, where that
// field is all it reads (given an instance as self); null for any other.
float CInstance::*Variable_FloatFieldOf(BuiltinVariableGetter getter);

// self when it is an instance; null for null and other script objects (the
// instance group's getters then read undefined and its setters do nothing).
CInstance* Variable_SelfInstance(CInstance* self);

// ---- the game-wide state behind the global group ---------------------------

extern int32_t g_Score;
extern int32_t g_Lives;
extern double g_Health;
extern bool g_ShowScore;
extern bool g_ShowLives;
extern bool g_ShowHealth;
// Set by every write of show_score; kept in the saved game state.
extern bool g_ShowScoreAssigned;
// Shared records, null for no caption.
extern RefString* g_CaptionScore;
extern RefString* g_CaptionLives;
extern RefString* g_CaptionHealth;
extern int32_t g_CursorSprite;
extern int32_t g_TransitionKind;

// The starting values: score 0, lives -1, health 100, the score shown and
// lives and health hidden, show-score-assigned cleared, the health caption
// "Health: " and no others, cursor sprite -1, view 0 current, transition
// kind 0. The font texture page size keeps its value.
void Game_ResetVariables();

// Set once from the game data file's path (later calls change nothing): the
// path up to and with its last slash, else its last backslash; empty without
// one or with it first. Logs the directory between two lines of 73 "#".
void Variable_BuiltIn_SetWorkingDirectory(const char* path);
// Null until set.
const char* Variable_BuiltIn_GetWorkingDirectory();
// Forgets it (shutdown, with the table).
void Variable_BuiltIn_FreeWorkingDirectory();
