// Variable names and their slot ids: ids below 100000 are built-in
// variables, 100000 + n the n-th name of the instance-variable list.
//
// Invariants:
//   - a name handed out at run time (Variable_FindOrAddSlot) keeps its id for
//     the whole process: objects made before the game data loads (shared
//     prototypes and their "toString") hold members under those ids, so the
//     load-time resets (Variable_InitNames) put every such name back at its
//     id before the load's own names, which come after them;
//   - apart from that the tables only grow after a reset; names are never
//     removed one by one;
//   - the name map's keys and the lists' texts are copies that the tables own.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kVariableIdBase = 100000;

// The loaded data file's format: bytecode 15 or later. Set by the loader
// before the variable chunk is read.
extern bool g_VariableNewFormat;
// The most locals any code entry declares (from the variable chunk).
extern int32_t g_VariableMaxLocals;

// The load-time reset: new lists with these capacities and a new name map,
// holding only the names handed out at run time so far. From then on the
// names exist (runtime errors are raised as the script exception).
void Variable_InitNames(int32_t preRegisteredCount, int32_t instanceCount);
// A load has reset the tables (and they were not freed since).
bool Variable_NamesExist();
// The load-time lookups; an empty name names no variable (-1).
int32_t Variable_Instance_FindOrAdd(const char* name);
int32_t Variable_Global_FindOrAdd(const char* name);
// The run-time add behind Variable_FindOrAddSlot: the next instance-list id,
// kept across load-time resets. Works before any load.
int32_t Variable_AddSlotName(const char* name);
// The compiled module's global binding: a copy of the name at place
// id - 100000 of the global list (whose count rises to cover it), and the
// name registered under that id.
void Variable_PlaceName(const char* name, int32_t id);
// Appends the name to the pre-registered list (the module's instance names).
void Variable_AddPreRegistered(const char* name);
// Inserts a copy of the name under the id.
void Variable_MapInsert(const char* name, int32_t id);
// The name map's id, -1 when absent.
int32_t Variable_FindSlot(const char* name);
// The debugger's lookup: a built-in variable's index; for kinds 0, 1, 2 and
// 4 the name map's id (or -1); -1 for any other kind.
int32_t Variable_FindByKind(const char* name, int32_t kind);
// The name of an id, for messages and the debugger; "<unknown variable>"
// when none (null for an unfilled place of the instance list).
const char* Variable_GetName(int32_t id);
// The debugger's description: how many script-variable ids (from 100000)
// have been handed out, and the name of one (null when it has none).
int32_t Variable_ScriptNameCount();
const char* Variable_FindScriptName(int32_t id);
// Drops what the loads added and ends the loaded state; the run-time names
// stay at their ids (shutdown; tests).
void Variable_FreeNames();

// The two name-binding chunks. The bytecode they patch must lie in
// [codeBegin, codeEnd) of the loaded file; file is the start of the loaded
// file, against which names and references are offsets. False (with the load
// error reported and exit code 1) when a name does not resolve or a reference
// lies outside the code.
struct LoadedCode {
    uint8_t* file;
    size_t fileSize;
    size_t codeBegin; // offsets from file
    size_t codeEnd;
};
bool Variable_LoadChunk(const uint8_t* chunk, uint32_t length, const LoadedCode& code);
bool Function_LoadChunk(const uint8_t* chunk, uint32_t length, const LoadedCode& code);
