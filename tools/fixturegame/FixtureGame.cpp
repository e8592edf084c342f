#include "fixturegame/FixtureGame.h"

#include <csignal>
#include <map>

#include "code/CompiledModule.h"
#include "code/Code_Main.h"
#include "code/Code_Operators.h"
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

NameSlotRecord s_throw = {"@@throw@@", 0};

// Compiled code writes an undefined value in place.
RValue Undefined()
{
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    return v;
}

// Written as the game's compiled scripts are: a stack-trace frame with the
// statement's line, values through the value operators, script calls straight
// to the native entry.
RValue* Fib(CInstance* self, CInstance* other, RValue& result, int32_t argc, RValue** argv)
{
    StackFrameGuard frame("qnl_Script_fib", 0);
    Value_Free(&result);
    result = Undefined();
    const RValue undefined = Undefined();
    const RValue* n = argc > 0 ? argv[0] : &undefined;
    frame.Line(1);
    if (Value_LessInt(n, 2)) {
        Value_Assign(&result, n);
        return &result;
    }
    frame.Line(2);
    RValue argument;
    RValue* args[] = {&argument};
    RValue left = Undefined();
    RValue right = Undefined();
    Value_CopySubInt(&argument, n, 1);
    Fib(self, other, left, 1, args);
    Value_Free(&argument);
    Value_CopySubInt(&argument, n, 2);
    Fib(self, other, right, 1, args);
    Value_Free(&argument);
    Value_Free(&result);
    Value_CopyAdd(&result, &left, &right);
    Value_Free(&left);
    Value_Free(&right);
    return &result;
}

RValue* ThrowFib(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_GlobalScript_fib", 0);
    RValue argument;
    Value_InitReal(&argument, 30);
    RValue* args[] = {&argument};
    RValue fib = Undefined();
    Fib(self, other, fib, 1, args);
    RValue* thrown[] = {&fib};
    CallBuiltinByIndex(self, other, result, 1, s_throw.id, thrown);
    Value_Free(&fib);
    return &result;
}

CompiledFunctionEntry s_functions[kCodeCount] = {
    {"qnl_GlobalScript_fib", Compiled_FromScript(ThrowFib), nullptr},
    {"qnl_Script_fib", Compiled_FromScript(Fib), nullptr},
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
};
NameSlotRecord* s_variableNames[] = {nullptr};
NameSlotRecord* s_builtinNames[] = {&s_throw, nullptr};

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
