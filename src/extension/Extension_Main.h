// Extension functions as the runtime foundation sees them.
#pragma once

#include <cstdint>

// The name of extension function index, null when there is none.
const char* Extension_GetFunctionName(int32_t index);
// The index of the extension function of that name, -1 when there is none.
int32_t Extension_FindFunction(const char* name);
