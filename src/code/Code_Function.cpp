#include "code/Code_Function.h"

#include <unordered_map>

#include "code/Code_Error.h"
#include "platform/MemoryManager.h"
#include "script/Script_Main.h"

BuiltinFunctionEntry* g_BuiltinFunctions = nullptr;
int32_t g_BuiltinFunctionCount = 0;
int32_t g_BuiltinFunctionCapacity = 0;

namespace {

constexpr int32_t kGrowth = 500;
// Lives for the whole process; built on first use so registration from
// static initialisers is safe.
std::unordered_map<std::string, int32_t, NameHashFnv1a>& NameIndex()
{
    static std::unordered_map<std::string, int32_t, NameHashFnv1a> index(8);
    return index;
}

} // namespace

void Function_Add(const char* name, BuiltinHandler handler, int32_t argc, bool)
{
    if (g_BuiltinFunctionCount >= g_BuiltinFunctionCapacity) {
        g_BuiltinFunctionCapacity += kGrowth;
        g_BuiltinFunctions = static_cast<BuiltinFunctionEntry*>(
            MEM_REALLOC(g_BuiltinFunctions, sizeof(BuiltinFunctionEntry) * static_cast<size_t>(g_BuiltinFunctionCapacity)));
    }
    g_BuiltinFunctions[g_BuiltinFunctionCount++] = {name, handler, argc};
    auto& index = NameIndex();
    if (index.contains(name)) RaiseScriptError("Function_Add being called twice for the same function name %s", name);
    index[name] = g_BuiltinFunctionCount - 1;
}

bool Function_GetInfo(int32_t index, const char** name, BuiltinHandler* handler, int32_t* argc)
{
    if (index < 0 || index >= g_BuiltinFunctionCount) return false;
    const BuiltinFunctionEntry& entry = g_BuiltinFunctions[index];
    *name = entry.name;
    *handler = entry.handler;
    *argc = entry.argc;
    return true;
}

int32_t Function_Find(const char* name)
{
    if (name == nullptr) return -1;
    auto& index = NameIndex();
    auto it = index.find(name);
    return it != index.end() ? it->second : -1;
}

void Function_Clear()
{
    MEM_FREE(g_BuiltinFunctions);
    g_BuiltinFunctions = nullptr;
    g_BuiltinFunctionCount = 0;
    g_BuiltinFunctionCapacity = 0;
    NameIndex().clear();
}

bool Script_FindIdByName(const char* name, int32_t* id)
{
    *id = -1;
    if (name == nullptr || *name == '\0') return false;
    if (int32_t script = Script_FindByName(name); script >= 0) {
        *id = script + 100000;
        return true;
    }
    // Extension functions (500000 + index) join here when extensions load.
    if (int32_t builtin = Function_Find(name); builtin >= 0) {
        *id = builtin;
        return true;
    }
    return false;
}

void Function_FailUnknownOnLoad(const char* name) { Error_FailLoad("Error on load\nUnable to find function %s\n", name); }
