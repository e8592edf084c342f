/*
 * Holds the compiled module's record for the run and replaces the names in its tables with ids.
 * CompiledModule_Load has the module fill the record, CompiledModule_BindVariables gives instance
 * variables their slots, and CompiledModule_BindAfterChunks then resolves variables, built-ins and
 * functions in that order, stopping if a built-in is unknown. The ids are written into the
 * module's own NameSlotRecords, and CompiledModule_GetEntry reads the function table through
 * g_CompiledModule.
 */
#include "code/CompiledModule.h"

#include <chrono>

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Variable.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/RunState.h"

CompiledModuleInfo* g_CompiledModule = nullptr;

namespace {

constexpr uint32_t kConstructorBit = 0x80000000u;

using Clock = std::chrono::steady_clock;

int32_t ElapsedMs(Clock::time_point since)
{
    return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

int32_t CountRecords(NameSlotRecord** records)
{
    int32_t n = 0;
    while (records != nullptr && records[n] != nullptr) ++n;
    return n;
}

// Step 3: module variable names join the name tables, built-in variables
// keeping their built-in index.
void BindVariableRecords(CompiledModuleInfo* info)
{
    for (NameSlotRecord** r = info->variableNames; r != nullptr && *r != nullptr; ++r) {
        NameSlotRecord& record = **r;
        // An id at or above kVariableIdBase, such as CompiledModule_BindVariables may already have
        // stored, is kept and the name is placed at it; a lower one, the preset -1 included, is
        // looked up or added as a global.
        if (record.id < kVariableIdBase) record.id = Variable_Global_FindOrAdd(record.name);
        else Variable_PlaceName(record.name, record.id);
    }
}

// Step 4; false when some built-in name is unknown.
bool BindBuiltinRecords(CompiledModuleInfo* info)
{
    bool ok = true;
    for (NameSlotRecord** r = info->builtinNames; r != nullptr && *r != nullptr; ++r) {
        NameSlotRecord& record = **r;
        Script_FindIdByName(record.name, &record.id);
        // Only the first unknown name is reported; the loop still goes on to look up the remaining
        // records.
        if (record.id < 0 && ok) {
            Function_FailUnknownOnLoad(record.name);
            ok = false;
        }
    }
    return ok;
}

// Step 5: a function that is also a script, extension function or built-in
// takes that callable id.
void BindFunctionRecords(CompiledModuleInfo* info)
{
    for (int32_t i = 0; i < info->functionCount; ++i) {
        CompiledFunctionEntry& entry = info->functions[i];
        if (entry.record == nullptr) continue;
        int32_t id = -1;
        Script_FindIdByName(entry.name, &id);
        // Without a positive id the record keeps its preset one.
        if (id > 0) entry.record->id = id;
    }
}

} // namespace

CompiledFunctionEntry* CompiledModule_GetEntry(int32_t codeIndex)
{
    if (g_CompiledModule == nullptr) return nullptr;
    // Clearing bit 31 also rules out a negative index, so the upper bound is the only test needed:
    // 0x80000005 gives entry 5.
    const int32_t index = static_cast<int32_t>(static_cast<uint32_t>(codeIndex) & ~kConstructorBit);
    if (index >= g_CompiledModule->functionCount) return nullptr;
    return &g_CompiledModule->functions[index];
}

CompiledModuleInfo* CompiledModule_Load(CompiledModuleFillFn fill)
{
    CompiledModule_Free();
    auto* info = static_cast<CompiledModuleInfo*>(MEM_ALLOC(sizeof(CompiledModuleInfo)));
    fill(info);
    // A module without a head of its own leaves the default address that CompiledModule_Free has
    // just put back.
    if (info->stackTraceHead != nullptr) g_StackTraceHeadAddress = info->stackTraceHead;
    g_CompiledModule = info;
    return info;
}

void CompiledModule_BindVariables(CompiledModuleInfo* info)
{
    const int32_t preRegistered = info->variableCount >= 1 ? info->variableCount : 0;
    const int32_t capacity = info->variableCapacity >= 1 ? info->variableCapacity : 0;
    // Structs made from here on, the global object among them, start with
    // room for the module's instance variables.
    if (capacity >= 1) g_StructMemberCapacity = capacity;
    // The name list has to be set up before the loop adds to it. Counts below 1 are passed as 0,
    // and the loop ends at variableCount or at the null terminator, whichever comes first.
    Variable_InitNames(preRegistered, capacity);
    for (int32_t i = 0; i < info->variableCount && info->variableNames[i] != nullptr; ++i) {
        NameSlotRecord& record = *info->variableNames[i];
        record.id = Variable_Instance_FindOrAdd(record.name);
        Variable_AddPreRegistered(record.name);
    }
}

bool CompiledModule_BindAfterChunks(CompiledModuleInfo* info)
{
    const Clock::time_point start = Clock::now();
    BindVariableRecords(info);
    const int32_t variablesMs = ElapsedMs(start);

    const Clock::time_point builtinsStart = Clock::now();
    if (!BindBuiltinRecords(info)) return false;
    const int32_t builtinsMs = ElapsedMs(builtinsStart);

    const Clock::time_point functionsStart = Clock::now();
    BindFunctionRecords(info);
    const int32_t functionsMs = ElapsedMs(functionsStart);

    g_OutputConsole.Output("ZBC lookup took %d (%d) (%d) (%d) ms with %d userfuncs %d patched funcs %d vars\n", ElapsedMs(start), variablesMs,
                          builtinsMs, functionsMs, info->functionCount, CountRecords(info->builtinNames), CountRecords(info->variableNames));
    return true;
}

void CompiledModule_Free()
{
    // Frees the info record alone, not the tables it points to. The stack-trace head goes back to
    // the default, so it no longer refers to the module's.
    MEM_FREE(g_CompiledModule);
    g_CompiledModule = nullptr;
    g_StackTraceHeadAddress = &g_StackTraceHead;
}
