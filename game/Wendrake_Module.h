// Wendrake's compiled module: the function table in code-index order and
// the variable and built-in records its code reads. Data files name the
// code by these indices; tools find them by name here.
#pragma once

#include <cstdint>

#include "code/CompiledModule.h"

struct WendrakeModule {
    CompiledFunctionEntry* functions;
    int32_t functionCount;
    // The game's own variable names first, ascending ignoring case
    // (instanceVariableCount of them), then the engine's; null-terminated.
    NameSlotRecord** variables;
    int32_t instanceVariableCount;
    NameSlotRecord** builtins; // null-terminated
};

const WendrakeModule& Wendrake_GetModule();
// The code index of a function of the table; -1 when it has none.
int32_t Wendrake_FindCode(const char* name);
// Whether a function of the table is a constructor, called with `new`: the
// struct literals and the named constructors.
bool Wendrake_IsConstructor(const char* name);
// Fills the record from a module (the game's, or a tool's that extends it).
void Wendrake_FillFrom(CompiledModuleInfo* info, const WendrakeModule& module);
