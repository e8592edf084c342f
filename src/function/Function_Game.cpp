#include "function/Function_Game.h"

#include "code/Code_Args.h"
#include "code/Code_Function.h"
#include "platform/Console.h"
#include "run/Run_Main.h"

namespace {

// Least form of game_end: the exit code, the end of the game through the
// next-room code, and the line the launching tool reads. The game-end code
// list is not run yet.
void F_GameEnd(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc >= 1) g_ExitCode = Arg_GetInt32(args, 0);
    if (g_NewRoom == kNewRoomEndGame) return;
    g_NewRoom = kNewRoomEndGame;
    g_OutputConsole.Output("###game_end###%d\n", g_ExitCode);
}

const struct {
    const char* name;
    BuiltinHandler handler;
    int32_t argc;
} kGameBuiltins[] = {
    {"game_end", F_GameEnd, -1},
};

} // namespace

void Game_InitFunctions()
{
    for (const auto& row : kGameBuiltins) Function_Add(row.name, row.handler, row.argc, true);
}
