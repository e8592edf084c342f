// Run-time name lookups of member names: structs, JSON keys and member
// access by name find their slot id here, adding unknown names.
#pragma once

#include <cstdint>

// The name map's id, else the built-in variable index, else a new user id.
// Unknown names never fail.
int32_t Variable_FindOrAddSlot(const char* name);
// The name map's id when present, else the built-in variable index, else -1.
int32_t Variable_FindSlotOrBuiltin(const char* name);
