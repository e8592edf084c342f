#include "code/Code_Function.h"

#include <algorithm>
#include <cstring>

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/vm/VM_Exec.h"
#include "extension/Extension_Main.h"
#include "platform/HashMap.h"
#include "platform/MemoryManager.h"
#include "script/Script_Main.h"

BuiltinFunctionEntry* g_BuiltinFunctions = nullptr;
int32_t g_BuiltinFunctionCount = 0;
int32_t g_BuiltinFunctionCapacity = 0;

namespace {

constexpr int32_t kGrowth = 500;
// The built-in names hash with FNV-1a; a name whose hash would mark an
// empty entry of the map takes 1 instead.
struct BuiltinNameTraits {
    static uint32_t Hash(const char* name)
    {
        const uint32_t hash = uint32_t(NameHashFnv1a{}(name));
        return (hash & 0x7FFFFFFFu) != 0 ? hash : 1u;
    }
    static bool Equal(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
    static constexpr bool kCompareHashOnly = false;
    static constexpr bool kLongestProbeRule = true;
};
using BuiltinNameIndex = CHashMap<const char*, int32_t, BuiltinNameTraits>;

// Lives for the whole process; built on first use so registration from
// static initialisers is safe. Keyed by the entries' own constant names, so
// registering copies nothing.
BuiltinNameIndex& NameIndex()
{
    static BuiltinNameIndex index;
    return index;
}

// Each run registers the same rows in the same order as the run before it
// (a relaunch does, and so does every input of the fuzz targets), so the
// name index stays when the table is emptied, with the table it was built
// for. While each new entry has the name that entry had then, the index
// already maps the name to it and registering hashes nothing; at the first
// entry that differs the index is built again from the entries so far. A
// run that stops early (a load that fails before the pre-pass) leaves the
// longer table to follow. Until the run has reached an entry the index may
// name it: Find answers only entries below the count. Without a table to
// follow, the index holds exactly the table's entries.
BuiltinFunctionEntry* s_lastRun = nullptr;
int32_t s_lastRunCount = 0;
bool s_registeredTwice = false;

void DropLastRun()
{
    MEM_FREE(s_lastRun);
    s_lastRun = nullptr;
    s_lastRunCount = 0;
}

// False once the run leaves the last run's order; the index then holds the
// run's entries before `entry`.
bool FollowsLastRun(int32_t entry, const char* name)
{
    if (s_lastRun == nullptr) return false;
    if (entry < s_lastRunCount && s_lastRun[entry].name == name) return true;
    DropLastRun();
    BuiltinNameIndex& index = NameIndex();
    index.Clear();
    for (int32_t i = 0; i < entry; ++i) index.Insert(g_BuiltinFunctions[i].name, i);
    return false;
}

} // namespace

void Function_Add(const char* name, BuiltinHandler handler, int32_t argc, bool)
{
    if (g_BuiltinFunctionCount >= g_BuiltinFunctionCapacity) {
        g_BuiltinFunctionCapacity += kGrowth;
        g_BuiltinFunctions = static_cast<BuiltinFunctionEntry*>(
            MEM_REALLOC(g_BuiltinFunctions, sizeof(BuiltinFunctionEntry) * static_cast<size_t>(g_BuiltinFunctionCapacity)));
    }
    const int32_t entry = g_BuiltinFunctionCount++;
    g_BuiltinFunctions[entry] = {name, handler, argc};
    if (FollowsLastRun(entry, name)) return;
    // The name moves to the new entry before the report, which may unwind.
    if (NameIndex().Insert(name, entry)) return;
    s_registeredTwice = true;
    RaiseScriptError("Function_Add being called twice for the same function name %s", name);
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
    const auto* found = NameIndex().Find(name);
    return found != nullptr && found->value < g_BuiltinFunctionCount ? found->value : -1;
}

namespace {

// The arguments of a call padded with undefined up to the registered count;
// given back to the caller's array when the call ends, however it ends.
class CPaddedArguments {
public:
    CPaddedArguments(RValue* args, int32_t argc, int32_t count) : m_args(args), m_argc(argc), m_count(count)
    {
        m_values = count <= kInline ? m_inline : static_cast<RValue*>(MemoryManager_AllocArray(size_t(count), sizeof(RValue)));
        if (argc > 0) std::memcpy(static_cast<void*>(m_values), args, size_t(argc) * sizeof(RValue));
        for (int32_t i = argc; i < count; ++i) Value_InitUndefined(&m_values[i]);
    }
    ~CPaddedArguments()
    {
        if (m_argc > 0) std::memcpy(static_cast<void*>(m_args), m_values, size_t(m_argc) * sizeof(RValue));
        for (int32_t i = m_argc; i < m_count; ++i) Value_Free(&m_values[i]);
        if (m_values != m_inline) MemoryManager_FreePtr(m_values);
    }
    CPaddedArguments(const CPaddedArguments&) = delete;
    CPaddedArguments& operator=(const CPaddedArguments&) = delete;
    RValue* Values() const { return m_values; }

private:
    static constexpr int32_t kInline = 16;
    RValue* m_args;
    int32_t m_argc;
    int32_t m_count;
    RValue* m_values;
    RValue m_inline[kInline];
};

} // namespace

// Built-ins that take any count read their leading arguments without
// comparing it too (matrix_build reads ten): a call with fewer than
// kVariadicLeadingArguments hands them undefined for the rest.
void Function_CallHandlerPadded(BuiltinHandler handler, int32_t registeredArgc, RValue& result, CInstance* self, CInstance* other, int32_t argc,
                                RValue* args)
{
    CPaddedArguments padded(args, std::max(argc, 0), registeredArgc >= 0 ? registeredArgc : kVariadicLeadingArguments);
    handler(result, self, other, argc, padded.Values());
}

void Function_Replace(const char* name, BuiltinHandler handler)
{
    if (int32_t entry = Function_Find(name); entry >= 0) g_BuiltinFunctions[entry].handler = handler;
}

void Function_Clear()
{
    if (s_lastRun != nullptr) {
        // Followed as far as the run went: the index still holds that table.
        MEM_FREE(g_BuiltinFunctions);
    } else if (s_registeredTwice) {
        // The name stayed on its later entry, which a run that follows
        // would not reach at the same point.
        MEM_FREE(g_BuiltinFunctions);
        NameIndex().Clear();
    } else {
        s_lastRun = g_BuiltinFunctions;
        s_lastRunCount = g_BuiltinFunctionCount;
    }
    s_registeredTwice = false;
    g_BuiltinFunctions = nullptr;
    g_BuiltinFunctionCount = 0;
    g_BuiltinFunctionCapacity = 0;
}

bool Script_FindIdByName(const char* name, int32_t* id)
{
    *id = -1;
    if (name == nullptr || *name == '\0') return false;
    if (int32_t script = Script_FindByName(name); script >= 0) {
        *id = script + kScriptIdBase;
        return true;
    }
    if (int32_t function = Extension_FindFunctionId(name); function >= 0) {
        *id = function + kExtensionIdBase;
        return true;
    }
    if (int32_t builtin = Function_Find(name); builtin >= 0) {
        *id = builtin;
        return true;
    }
    return false;
}

void Function_FailUnknownOnLoad(const char* name) { Error_FailLoad("Error on load\nUnable to find function %s\n", name); }
