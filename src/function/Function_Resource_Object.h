// The direct forms of the object built-ins that compiled game code calls
// with plain object indexes (no argument reading, no range errors).
#pragma once

#include <cstdint>

bool F_ObjectExists_Direct(int32_t index);
// Whether `ancestor` is the object's parent, grandparent or further up; an
// object is not its own ancestor, and a missing object has none.
bool F_ObjectIsAncestor_Direct(int32_t index, int32_t ancestor);
