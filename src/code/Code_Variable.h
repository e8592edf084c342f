// Variable names and their slot ids: ids below 100000 are built-in
// variables, 100000 + n the n-th user variable name.
//
// Least form of the name tables, as much as the compiled module's binding
// needs: the name map, the instance, global and pre-registered name lists.
#pragma once

#include <cstdint>

constexpr int32_t kVariableIdBase = 100000;

// Resets the lists and makes a new, empty name map.
void Variable_InitNames(int32_t preRegisteredCount, int32_t instanceCount);
// The name tables exist (the game data is being loaded or is loaded).
bool Variable_NamesExist();
int32_t Variable_Instance_FindOrAdd(const char* name);
int32_t Variable_Global_FindOrAdd(const char* name);
// Puts the name at id - 100000 of the global and instance lists and into the map.
void Variable_PlaceName(const char* name, int32_t id);
// Adds the name to the pre-registered list.
void Variable_AddPreRegistered(const char* name);
// The name map's id, -1 when absent.
int32_t Variable_FindSlot(const char* name);
// The name of a user slot id (100000 + k), null for an id never handed out.
const char* Variable_GetName(int32_t id);
// Drops the tables (shutdown; tests).
void Variable_FreeNames();
