// The path table: paths by asset index.
//
// Least form until the PATH chunk loads: paths are added one by one and
// live until Path_FreeAll.
#pragma once

#include <cstdint>

class CPath;

// A new empty path; its index.
int32_t Path_Add();
// Null out of range or for an empty slot.
CPath* Path_Get(int32_t index);
void Path_FreeAll();
