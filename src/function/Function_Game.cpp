#include "function/Function_Game.h"
#include "function/Function_Platform.h"

#include <cstring>

#include "code/Code_Args.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "platform/Console.h"
#include "run/Run_Main.h"
#include "runner/Runner_Form.h"

namespace {

bool s_gameEndCodeRunning = false;
// -1 once the list has run.
int32_t s_gameEndListCount = 0;
bool s_gameEndListTaken = false;

void RunGameEndList()
{
    if (!s_gameEndListTaken) {
        s_gameEndListCount = int32_t(g_GameEndList.count);
        s_gameEndListTaken = true;
    }
    for (int32_t i = 0; i < s_gameEndListCount; ++i) {
        int32_t codeIndex;
        std::memcpy(&codeIndex, g_GameEndList.entries + 4 * i, 4);
        CCode* code = new CCode(codeIndex, 0);
        RValue result;
        Value_InitUnset(&result);
        result.kind = VALUE_UNDEFINED;
        Code_ExecuteChecked(nullptr, nullptr, code, result, 0);
        Value_Free(&result);
        delete code;
    }
    s_gameEndListCount = -1;
}

void F_GameEnd(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc >= 1) g_ExitCode = Arg_GetInt32(args, 0);
    if (s_gameEndCodeRunning) return;
    Command_GameEnd();
    g_OutputConsole.Output("###game_end###%d\n", g_ExitCode);
}

} // namespace

void Command_GameEnd()
{
    s_gameEndCodeRunning = true;
    RunGameEndList();
    s_gameEndCodeRunning = false;
    g_NewRoom = kNewRoomEndGame;
}

void Game_InitFunctions()
{
    static const struct {
        const char* name;
        BuiltinHandler handler;
        int32_t argc;
    } kBuiltins[] = {
        {"game_end", F_GameEnd, -1},
        {"game_change", F_GameChange, 2},
    };
    for (const auto& row : kBuiltins) Function_Add(row.name, row.handler, row.argc, false);
}
