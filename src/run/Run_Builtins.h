// The registration of every built-in family at start-up, in the fixed order
// that the data file's binding by index relies on.
#pragma once

// Registers every built-in family, group by group; each group's line goes to
// the start-up console first, and "Fini\n" ends the list.
void Run_RegisterBuiltins();
