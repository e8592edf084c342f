// The built-in variable table: each entry's id is its registration index.
//
// Least form: names only, as much as name resolution at load needs.
#pragma once

#include <cstdint>

// Registers a built-in variable and answers its id.
int32_t Variable_BuiltIn_Add(const char* name);
// The id of the built-in variable of that name, -1 when none.
int32_t Variable_BuiltIn_Find(const char* name);
// Empties the table (shutdown).
void Variable_BuiltIn_Clear();
