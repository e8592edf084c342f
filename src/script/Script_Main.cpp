/*
 * Builds the script table from the SCPT chunk, answers lookups by index, id, name, code index or
 * compiled function, and runs the script-file bodies. Script_Load fills the table, the name copies
 * and the name map; Script_Prepare then needs that table and the list kept by
 * Script_SetGlobalScripts, and binds the compiled entries before it runs a body. The two lookup
 * caches hold bare CScript pointers, so Script_Free empties them along with the table.
 */
#include "script/Script_Main.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "base/DataSpan.h"
#include "code/Code_Chunk.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/CompiledModule.h"
#include "code/Code_Method.h"
#include "debug/Debug_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/RunState.h"

CScript** g_ScriptTable = nullptr;
int32_t g_ScriptCount = 0;

namespace {

constexpr const char* kScriptPrefix = "qnl_Script_";
constexpr size_t kScriptPrefixLength = 11;

int32_t s_scriptCountCopy = 0; // kept equal to g_ScriptCount
// Owned copies, given back with the list: an exit that skips the game's
// release (an uncaught error ends the process) frees them too.
struct OwnedNames : std::vector<char*> {
    ~OwnedNames()
    {
        for (char* name : *this) MEM_FREE(name);
    }
};
OwnedNames s_names;
std::unordered_map<std::string, int32_t, NameHashFnv1a> s_nameMap;
std::unordered_map<int32_t, CScript*> s_byCodeIndex;
std::unordered_map<CompiledCode, CScript*> s_byFunction;
std::vector<int32_t> s_globalScriptIndices;
std::vector<CCode*> s_globalScripts;

void ClearNames()
{
    for (char* name : s_names) MEM_FREE(name);
    // Emptying the vector keeps ~OwnedNames from freeing the same copies again at exit.
    s_names.clear();
    s_nameMap.clear();
    s_byCodeIndex.clear();
    s_byFunction.clear();
}

} // namespace

void Script_Init()
{
    if (g_ScriptTable == nullptr) return;
    g_LoaderConsole.Output("Script_Init called with Script_Main_number %d\n", g_ScriptCount);
}

bool Script_Load(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize)
{
    if (length < 4) return true;
    const uint32_t count = ReadU32(chunk);
    // Dividing the space left, instead of multiplying the count, avoids overflow with a huge
    // count. A chunk of 12 bytes has room for (12 - 4) / 4 = 2 offsets, so a count of 3 fails.
    if (count > (length - 4) / 4) {
        Error_FailLoad("Error on load\nSCPT: %u scripts do not fit the chunk of %u bytes\n", count, length);
        return false;
    }
    const CDataSpan file(dataFile, fileSize);
    g_ScriptTable = static_cast<CScript**>(MEM_ALLOC(sizeof(CScript*) * (count > 0 ? count : 1)));
    g_ScriptCount = s_scriptCountCopy = static_cast<int32_t>(count);

    bool ok = true;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = ReadU32(chunk + 4 + 4 * i);
        const char* name = "Missing Func";
        if (offset != 0) {
            const char* scriptName = nullptr;
            // A record is two u32 values, the name's offset and the code index. The 8-byte test
            // has to come first because the name test already reads from the record.
            if (!file.Holds(offset, 8) || !file.Text(file.U32(offset), &scriptName) || scriptName == nullptr) {
                Error_FailLoad("Error on load\nScript %u: the script record lies outside the data file\n", i);
                return false;
            }
            CScript* script = new CScript();
            script->m_name = scriptName;
            script->m_codeIndex = static_cast<int32_t>(file.U32(offset + 4));
            // A bad code index fails the load only at the end, so the remaining records are still
            // read and checked.
            if (!Code_CheckRecordIndex(script->m_codeIndex, "SCPT: script %u (%s)", i, scriptName)) ok = false;
            // Interpreted mode: the script runs the bytecode of its code entry.
            if (Code_HasChunk()) script->m_code = new CCode(script->m_codeIndex, 0);
            g_ScriptTable[i] = script;
            name = script->m_name;
        }
        // Names left over from an earlier load would shift every position, so the list must start
        // empty.
        if (s_names.size() != i) RaiseScriptError("Script_Main_names mismatch");
        s_names.push_back(MemoryManager_StrDup(name));
        // With duplicate names the last index wins, as it does in Script_FindIndexByName's
        // backward scan.
        s_nameMap[name] = static_cast<int32_t>(i);
    }
    return ok;
}

void Script_SetGlobalScripts(const int32_t* codeIndices, int32_t count)
{
    // A negative count is taken as zero and leaves an empty list.
    s_globalScriptIndices.assign(codeIndices, codeIndices + (count > 0 ? count : 0));
}

void Script_Free()
{
    g_LoaderConsole.Output("Script_Free called with %d and global %d\n", g_ScriptCount, static_cast<int32_t>(s_globalScripts.size()));
    // The cached static objects belong to these scripts, and the unbound
    // methods made from their ids point at them.
    Constructor_ClearStaticCache();
    Method_ForgetUnboundCache();
    for (int32_t i = 0; i < g_ScriptCount; ++i) delete g_ScriptTable[i];
    MEM_FREE(g_ScriptTable);
    g_ScriptTable = nullptr;
    ClearNames();
    for (CCode* code : s_globalScripts) delete code;
    s_globalScripts.clear();
    s_globalScriptIndices.clear();
    g_ScriptCount = s_scriptCountCopy = 0;
}

CScript* Script_GetByIndex(int32_t index)
{
    if (index < 0 || index >= g_ScriptCount) return nullptr;
    return g_ScriptTable[index];
}

bool Script_RaiseIfNoCode(const CScript* script)
{
    if (script->m_compiledEntry != nullptr || (script->m_code != nullptr && script->m_code->m_bytecode != nullptr)) return false;
    // A script does not store its own index, so the table is searched; a script outside the table
    // ends with index equal to g_ScriptCount.
    int32_t index = 0;
    while (index < g_ScriptCount && g_ScriptTable[index] != script) ++index;
    RaiseScriptError("attempting to call invalid function with script index %d", kScriptIdBase + index);
    return true;
}

bool Script_Exists(int32_t indexOrId)
{
    // Values from kScriptIdBase up are ids and smaller ones indices: 100003 and 3 both name slot
    // 3.
    if (indexOrId >= kScriptIdBase) indexOrId -= kScriptIdBase;
    return Script_GetByIndex(indexOrId) != nullptr;
}

int32_t Script_Count() { return g_ScriptCount; }

// Matches the stored name exactly, prefix included, and gives an index, whereas
// Script_FindIndexByName gives an id.
int32_t Script_FindByName(const char* name)
{
    if (name == nullptr) return -1;
    auto it = s_nameMap.find(name);
    return it != s_nameMap.end() ? it->second : -1;
}

int32_t Script_FindIndexByName(const char* name)
{
    char full[1024];
    // Either form is accepted: foo finds an entry stored as qnl_Script_foo or as foo.
    std::snprintf(full, sizeof full, "qnl_Script_%s", name);
    for (size_t i = s_names.size(); i-- > 0;) {
        if (std::strcmp(s_names[i], full) == 0 || std::strcmp(s_names[i], name) == 0) return kScriptIdBase + static_cast<int32_t>(i);
    }
    return -1;
}

const char* Script_GetName(int32_t indexOrId)
{
    if (indexOrId >= kScriptIdBase) indexOrId -= kScriptIdBase;
    CScript* script = Script_GetByIndex(indexOrId);
    if (script == nullptr) return "<undefined>";
    const char* name = s_names[static_cast<size_t>(indexOrId)];
    // The prefix is skipped by moving the pointer, so the result still points into s_names and is
    // valid only until Script_Free.
    return std::strncmp(name, kScriptPrefix, kScriptPrefixLength) == 0 ? name + kScriptPrefixLength : name;
}

CScript* Script_FindByFunction(CompiledCode fn)
{
    if (auto it = s_byFunction.find(fn); it != s_byFunction.end()) return it->second;
    CScript* found = nullptr;
    for (int32_t i = 0; i < g_ScriptCount && found == nullptr; ++i) {
        CScript* script = g_ScriptTable[i];
        if (script != nullptr && script->m_compiledEntry != nullptr && script->m_compiledEntry->code == fn) found = script;
    }
    // A null stored before Script_Prepare has set m_compiledEntry would remain the answer until
    // ClearNames, so lookups belong after it.
    s_byFunction[fn] = found;
    return found;
}

CScript* Script_FindByCodeIndex(int32_t codeIndex)
{
    if (auto it = s_byCodeIndex.find(codeIndex); it != s_byCodeIndex.end()) return it->second;
    CScript* found = nullptr;
    for (int32_t i = 0; i < g_ScriptCount && found == nullptr; ++i) {
        CScript* script = g_ScriptTable[i];
        // Only interpreted scripts can match, since m_code stays null without a CODE chunk.
        if (script != nullptr && script->m_code != nullptr && Code_GetIndex(script->m_code) == codeIndex) found = script;
    }
    s_byCodeIndex[codeIndex] = found;
    return found;
}

void Script_ListIds(std::vector<int32_t>& ids)
{
    // Appends to what ids already holds and includes empty slots.
    for (int32_t i = 0; i < g_ScriptCount; ++i) ids.push_back(kScriptIdBase + i);
}
bool Script_Prepare()
{
    for (int32_t i = 0; i < g_ScriptCount; ++i) {
        CScript* script = g_ScriptTable[i];
        if (script == nullptr) continue;
        script->m_compiledEntry = CompiledModule_GetEntry(script->m_codeIndex);
        // Without a compiled module every script runs bytecode, and a game
        // without a CODE chunk has none for any of them.
        if (!CompiledModule_IsActive() && !Code_HasChunk()) {
            RaiseScriptError("COMPILATION ERROR in Script: %s\n%s", script->m_name, Error_GetLastText());
            return false;
        }
    }
    Debug_WaitForCodeUpdate();
    // Script-file bodies run once, in GLOB order, until one ends the game;
    // an entry of -1 has none.
    for (int32_t codeIndex : s_globalScriptIndices) {
        // Tested before each body, so one that requests the end of the game stops those after it;
        // the function still returns true.
        if (g_NewRoom == kNewRoomEndGame) break;
        if (codeIndex == -1) continue;
        CCode* code = new CCode(codeIndex, 0);
        // Stored before it runs, so that Script_Free finds and deletes it later.
        s_globalScripts.push_back(code);
        RValue result;
        Value_InitUnset(&result);
        result.kind = VALUE_UNDEFINED;
        Code_ExecuteChecked(nullptr, nullptr, code, result, 0);
        Value_Free(&result);
    }
    return true;
}
