// Extension functions as the runtime foundation sees them.
#pragma once

#include <cstdint>

// The name of extension function index, null when there is none.
const char* Extension_GetFunctionName(int32_t index);
