#include "fixturegame/FixtureGame.h"

#include <csignal>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "code/CompiledModule.h"
#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "graphics/Graphics_Window.h"
#include "object/Instance.h"
#include "object/Object_Main.h"
#include "platform/Console.h"
#include "room/Room_Main.h"
#include "run/Run_Main.h"

namespace {

using namespace fixturegame;

void LogEvent(CInstance* self, CInstance*)
{
    StackFrameGuard frame("gml_Object_fixture_event", 0);
    g_OutputConsole.Output("event %d,%d %d %d room %d\n", g_EventType, g_EventNumber, self->i_objectindex, self->i_id, g_RoomIndex);
}

void LogCode(CInstance* self, CInstance*)
{
    StackFrameGuard frame("gml_RoomCC_fixture", 0);
    g_OutputConsole.Output("code %d room %d\n", self->i_id, g_RoomIndex);
}

void NextRoom(CInstance*, CInstance*) { g_NewRoom = g_RoomIndex + 1; }

void EndGame(CInstance*, CInstance*) { g_NewRoom = kNewRoomEndGame; }

void Crash(CInstance*, CInstance*)
{
    StackFrameGuard frame("gml_GlobalScript_fixture_crash", 2);
    std::raise(SIGSEGV);
}

void CloseWindow(CInstance*, CInstance*) { Window_PostMessage(Window_GetMain(), WindowMessage::Close, 0, 0); }

void CountSteps(CInstance* self, CInstance*)
{
    // By id: the fixture module has no variables of its own.
    static std::map<int32_t, int32_t> s_counts;
    const int32_t count = ++s_counts[self->i_id];
    g_OutputConsole.Output("step %d of %d room %d\n", count, self->i_id, g_RoomIndex);
    if (count == 6) g_NewRoom = kNewRoomEndGame;
    else if (count % 3 == 0) g_NewRoom = g_RoomIndex + 1;
}

void FirstRoom(CInstance*, CInstance*) { g_NewRoom = 0; }

void RestartOnce(CInstance*, CInstance*)
{
    static bool s_restarted = false;
    g_NewRoom = s_restarted ? kNewRoomEndGame : kNewRoomRestart;
    s_restarted = true;
}

void Quit(CInstance*, CInstance*) { g_NewRoom = kNewRoomQuit; }

void RoomCode(CInstance*, CInstance*) { g_OutputConsole.Output("room code %d\n", g_RoomIndex); }

// A built-in called by name, as compiled code calls it by its bound index;
// the arguments are released.
RValue Builtin(const char* name, std::vector<RValue> args = {})
{
    std::vector<RValue*> argv;
    for (RValue& arg : args) argv.push_back(&arg);
    RValue result;
    CallBuiltinByIndex(nullptr, nullptr, result, int32_t(args.size()), Function_Find(name), argv.data());
    for (RValue& arg : args) Value_Free(&arg);
    return result;
}

RValue Real(double x)
{
    RValue v;
    Value_InitReal(&v, x);
    return v;
}

RValue Text(const char* text)
{
    RValue v;
    Value_InitStringCopy(&v, text);
    return v;
}

// Prints the value's text and a bar.
void Print(RValue value)
{
    g_OutputConsole.Output("%s|", Arg_GetString(&value, 0));
    Value_Free(&value);
}

RValue s_keep; // the list that alone holds an array

void DsBuild(CInstance*, CInstance*)
{
    StackFrameGuard frame("gml_Object_fixture_ds_build", 0);
    const RValue list = Builtin("ds_list_create");
    Builtin("ds_list_add", {list, Real(3), Text("10"), Real(2)});
    Builtin("ds_list_sort", {list, Real(1)});
    for (int32_t i = 0; i < 3; ++i) Print(Builtin("ds_list_find_value", {list, Real(i)}));
    const RValue map = Builtin("ds_map_create");
    for (double value : {1.0, 2.0}) Print(Builtin("ds_map_add", {map, Text("a"), Real(value)}));
    Builtin("ds_map_add_list", {map, Text("l"), list});
    Print(Builtin("ds_map_is_list", {map, Text("l")}));
    g_OutputConsole.Output("\n");
    // Each kind's text, read into a new structure and written again.
    const struct {
        const char* create;
        const char* write;
        const char* read;
        RValue from;
    } kinds[] = {{"ds_list_create", "ds_list_write", "ds_list_read", list}, {"ds_map_create", "ds_map_write", "ds_map_read", map}};
    for (const auto& kind : kinds) {
        const RValue copy = Builtin(kind.create);
        Builtin(kind.read, {copy, Builtin(kind.write, {kind.from})});
        Print(Builtin(kind.write, {copy}));
        g_OutputConsole.Output("\n");
    }
    // A corrupt text leaves the structure as it was.
    const RValue copy = Builtin("ds_list_create");
    Builtin("ds_list_read", {copy, Builtin("ds_list_write", {list})});
    Builtin("ds_list_read", {copy, Text("2F01000070110100")});
    Print(Builtin("ds_list_size", {copy}));
    const RValue grid = Builtin("ds_grid_create", {Real(2), Real(1)});
    Builtin("ds_grid_set", {grid, Real(0), Real(0), Real(5)});
    Print(Builtin("ds_grid_write", {grid}));
    const RValue stack = Builtin("ds_stack_create");
    Builtin("ds_stack_push", {stack, Real(1), Real(2)});
    Print(Builtin("ds_stack_pop", {stack}));
    const RValue queue = Builtin("ds_queue_create");
    Builtin("ds_queue_enqueue", {queue, Text("a"), Text("b")});
    Print(Builtin("ds_queue_dequeue", {queue}));
    const RValue priority = Builtin("ds_priority_create");
    for (const char* value : {"a", "b"}) Builtin("ds_priority_add", {priority, Text(value), Real(5)});
    Builtin("ds_priority_add", {priority, Text("c"), Real(1)});
    for (int32_t i = 0; i < 2; ++i) Print(Builtin("ds_priority_delete_max", {priority}));
    g_OutputConsole.Output("\n");
    s_keep = Builtin("ds_list_create");
    RValue array;
    Value_InitUnset(&array);
    array.kind = VALUE_UNDEFINED;
    Array_MakeEmptyValue(&array, nullptr);
    for (int32_t i = 0; i < 2; ++i) {
        const RValue element = Real(7 + i);
        Array_SetElement(&array, &element, nullptr, i);
    }
    Builtin("ds_list_add", {s_keep, array});
}

void DsKeepStep(CInstance*, CInstance*)
{
    StackFrameGuard frame("gml_Object_fixture_ds_keep_step", 0);
    static int32_t s_steps = 0;
    Builtin("gc_collect");
    Print(Builtin("ds_list_find_value", {s_keep, Real(0)}));
    g_OutputConsole.Output("\n");
    if (++s_steps == 5) g_NewRoom = kNewRoomEndGame;
}

CompiledFunctionEntry s_functions[kCodeCount] = {
    {"gml_Object_fixture_log_event", Compiled_FromEvent(LogEvent), nullptr},
    {"gml_Object_fixture_log_code", Compiled_FromEvent(LogCode), nullptr},
    {"gml_Object_fixture_next_room", Compiled_FromEvent(NextRoom), nullptr},
    {"gml_Object_fixture_end_game", Compiled_FromEvent(EndGame), nullptr},
    {"gml_Object_fixture_crash", Compiled_FromEvent(Crash), nullptr},
    {"gml_Object_fixture_close_window", Compiled_FromEvent(CloseWindow), nullptr},
    {"gml_Object_fixture_count_steps", Compiled_FromEvent(CountSteps), nullptr},
    {"gml_RoomCC_fixture_room_code", Compiled_FromEvent(RoomCode), nullptr},
    {"gml_Object_fixture_first_room", Compiled_FromEvent(FirstRoom), nullptr},
    {"gml_Object_fixture_restart_once", Compiled_FromEvent(RestartOnce), nullptr},
    {"gml_Object_fixture_quit", Compiled_FromEvent(Quit), nullptr},
    {"gml_Object_fixture_ds_build", Compiled_FromEvent(DsBuild), nullptr},
    {"gml_Object_fixture_ds_keep_step", Compiled_FromEvent(DsKeepStep), nullptr},
};
NameSlotRecord* s_variableNames[] = {nullptr};
NameSlotRecord* s_builtinNames[] = {nullptr};

} // namespace

bool Game_FillCompiledModule(CompiledModuleInfo* info)
{
    *info = CompiledModuleInfo{};
    info->functionCount = kCodeCount;
    info->functions = s_functions;
    info->variableNames = s_variableNames;
    info->builtinNames = s_builtinNames;
    info->stackTraceHead = &g_StackTraceHead;
    return true;
}
