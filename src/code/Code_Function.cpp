#include "code/Code_Function.h"

#include "buffer/Buffer_Table.h"
#include "buffer/Buffer_Vertex.h"
#include "function/Function_Game.h"
#include "function/Function_Graphics.h"
#include "function/Function_File.h"
#include "function/Function_Interaction.h"
#include "graphics/Graphics_VertexFormat.h"
#include "shader/Shader_Main.h"

#include <unordered_map>

#include "code/Code_Error.h"
#include "code/Code_Internals.h"
#include "code/vm/VM_Exec.h"
#include "extension/Extension_Main.h"
#include "io/Gamepad_Class.h"
#include "function/Function_Clone.h"
#include "function/Function_Data_Structures.h"
#include "function/Function_File.h"
#include "function/Function_GPU.h"
#include "function/Function_Math.h"
#include "function/Function_Misc.h"
#include "function/Function_Resource.h"
#include "function/Function_Time.h"
#include "function/Zebbo_Functions.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "room/Room_Layers_Functions.h"
#include "script/Script_Main.h"

BuiltinFunctionEntry* g_BuiltinFunctions = nullptr;
int32_t g_BuiltinFunctionCount = 0;
int32_t g_BuiltinFunctionCapacity = 0;

namespace {

constexpr int32_t kGrowth = 500;
// Callable ids: a built-in's entry index, a script's index + 100000, an
// extension function's index + 500000.
constexpr int32_t kScriptIdBase = 100000;
constexpr int32_t kExtensionFunctionIdBase = 500000;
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
    // The name moves to the new entry before the report, which may unwind.
    const bool twice = index.contains(name);
    index[name] = g_BuiltinFunctionCount - 1;
    if (twice) RaiseScriptError("Function_Add being called twice for the same function name %s", name);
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

void Function_Replace(const char* name, BuiltinHandler handler)
{
    if (int32_t entry = Function_Find(name); entry >= 0) g_BuiltinFunctions[entry].handler = handler;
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
        *id = script + kScriptIdBase;
        return true;
    }
    if (int32_t function = Extension_FindFunction(name); function >= 0) {
        *id = function + kExtensionFunctionIdBase;
        return true;
    }
    if (int32_t builtin = Function_Find(name); builtin >= 0) {
        *id = builtin;
        return true;
    }
    return false;
}

void Function_FailUnknownOnLoad(const char* name) { Error_FailLoad("Error on load\nUnable to find function %s\n", name); }

namespace {

// A family's registration routine; each family joins its group's row as it
// is built, and a group whose families are not built yet only prints its line.
using RegisterFamily = void (*)();

struct BuiltinGroup {
    const char* line;
    RegisterFamily families[3];
};

const BuiltinGroup kBuiltinGroups[] = {
    {"Game..", {Game_InitFunctions}},
    {"Math..", {Math_InitFunctions}},
    {"Graphic..", {Graphics_InitFunctions}},
    {"File..", {File_InitFunctions}},
    {"Resource..", {Resource_InitFunctions}},
    {"Interaction..", {Interaction_InitFunctions}},
    {"3D..", {GPU_InitFunctions}},
    {"Particle..", {}},
    {"Misc..", {Misc_InitFunctions}},
    {"Time..", {Function_Time_Init}},
    {"DS..", {DataStructures_InitFunctions}},
    {"Sound..", {}},
    {"Physics..", {}},
    {"Gamepad..", {Gamepad_InitFunctions}},
    {"Buffers..", {Buffer_InitFunctions, VertexBuffer_InitFunctions}},
    {"Networking..", {}},
    {"Shaders..", {Shader_InitFunctions, VertexFormat_InitFunctions}},
    {"Zebbo..", {Platform_InitFunctions, Function_AddInternals, Layer_InitFunctions}},
    {"Multiplayer..", {}},
};

} // namespace

void Run_RegisterBuiltins()
{
    for (const BuiltinGroup& group : kBuiltinGroups) {
        g_LoaderConsole.Output("%s", group.line);
        for (RegisterFamily family : group.families) {
            if (family != nullptr) family();
        }
    }
    g_LoaderConsole.Output("Fini\n");
}
