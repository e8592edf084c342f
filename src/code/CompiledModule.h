// The compiled module's self-description, and its binding at load.
//
// Invariant: after CompiledModule_BindAfterChunks succeeded every record the
// module's code reads holds a resolved id (a variable slot, a built-in index,
// a callable id) and never changes again, so compiled code may cache it. A
// module whose built-in names do not all resolve is refused: a call through
// an unresolved record would index outside the built-in table.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

struct StackTraceFrame;

struct NameSlotRecord {
    const char* name;
    int32_t id; // preset -1 for variables, 0 for built-ins, 100000 + entry index for functions
};

// The two calling forms; an entry stores its function as CompiledCode and the
// caller picks the form from the name (scripts and script-file bodies take
// the script form).
using CompiledEventFn = void (*)(CInstance* self, CInstance* other);
using CompiledCode = void (*)();

inline CompiledCode Compiled_FromScript(CompiledScriptFunction fn) { return reinterpret_cast<CompiledCode>(fn); }
inline CompiledCode Compiled_FromEvent(CompiledEventFn fn) { return reinterpret_cast<CompiledCode>(fn); }
inline CompiledScriptFunction Compiled_AsScript(CompiledCode code) { return reinterpret_cast<CompiledScriptFunction>(code); }
inline CompiledEventFn Compiled_AsEvent(CompiledCode code) { return reinterpret_cast<CompiledEventFn>(code); }

struct CompiledFunctionEntry {
    const char* name;
    CompiledCode code;
    NameSlotRecord* record; // or null; its name spells every "@" as "_40_"
};

struct CompiledModuleInfo {
    const uint8_t* embeddedData; // a linked-in data image; null: read the file
    int32_t embeddedSize;
    int32_t variableCount;    // leading variableNames that are instance variables
    int32_t variableCapacity; // capacity of the instance-variable name list
    int32_t functionCount;
    NameSlotRecord** variableNames; // null-terminated
    NameSlotRecord** builtinNames;  // null-terminated
    CompiledFunctionEntry* functions;
    StackTraceFrame** stackTraceHead;
};

using CompiledModuleFillFn = bool (*)(CompiledModuleInfo* info);

// The game's module (game/), linked only into the compiled-mode executable.
bool Game_FillCompiledModule(CompiledModuleInfo* info);

// The module bound for this run; null in interpreted mode.
extern CompiledModuleInfo* g_CompiledModule;

// True when code index N runs compiled function N.
inline bool CompiledModule_IsActive() { return g_CompiledModule != nullptr; }
// The entry of a data-file code index (bit 31, the constructor mark, is
// ignored); null outside the function table.
CompiledFunctionEntry* CompiledModule_GetEntry(int32_t codeIndex);

// Allocates the record and has the module fill it; takes the stack-trace head.
CompiledModuleInfo* CompiledModule_Load(CompiledModuleFillFn fill);
// Before the chunks: the module's instance-variable names take the first slots.
void CompiledModule_BindVariables(CompiledModuleInfo* info);
// After the chunks: resolves variables, built-ins and function records, and
// logs the lookup line. False (with the load error reported and exit code 1)
// when a built-in name is unknown.
bool CompiledModule_BindAfterChunks(CompiledModuleInfo* info);
// The loader's teardown.
void CompiledModule_Free();
