// The path table: paths by asset index, with their names.
//
// Invariant: the path and name arrays have one slot per path index; a slot
// is either empty in both (null) or holds a path and a heap copy of its
// name (possibly empty). Scripts see paths as refs of REFTYPE_PATH.
#pragma once

#include <cstdint>
#include <vector>

class CPath;

// The PATH chunk: a slot count, one record offset per slot (0 for a gap).
// False, with the load error reported, when the slot table, a record or a
// name lies outside the data file.
bool Path_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize);

// A new empty path named "__newpath<index>"; its index.
int32_t Path_Add();
// A copy of the path at the end; -1 when the index holds none.
int32_t Path_Duplicate(int32_t index);
bool Path_Assign(int32_t target, int32_t source);
bool Path_Delete(int32_t index);
// Null out of range or for an empty slot.
CPath* Path_Get(int32_t index);
bool Path_Exists(int32_t index);
int32_t Path_Count();
// "<undefined>" for an empty slot or an index out of range.
const char* Path_GetName(int32_t index);
// Case-sensitive; -1 when no path has the name.
int32_t Path_Find(const char* name);
void Path_ListIndices(std::vector<int32_t>* out);
int32_t Path_CountLive();
// Deletes every path and name (at data load and at shutdown).
void Path_FreeAll();
// The table empty with no capacity (once while the runtime initialises).
void Path_ResetTable();
// The names other subsystems know the table's load and release steps by.
inline void Path_ResetAll() { Path_FreeAll(); }
inline void Path_ReleaseLoaded() { Path_FreeAll(); }
