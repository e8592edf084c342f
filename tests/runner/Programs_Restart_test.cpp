// game_restart end to end: games that restart themselves, run by `quarnel`
// on data files written here, must run on through the collections after
// every restart and end by game_end with exit code 0.
#include <gtest/gtest.h>

#include <string>

#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"

namespace programs_restart {

// Step code that counts frames in the global n and ends the game at frame
// `end`; `restartTest` is code that leaves true on the stack on a frame
// that restarts.
std::string CountRestartEndStep(const std::string& restartTest, int end)
{
    return Global("n").code + "push.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n" + restartTest + "bf norestart\n" +
           Do(Call("game_restart", {})) + "norestart: " + Global("n").code + "push.i " + std::to_string(end) +
           "\nset.i.v {cmp=eq}\nbf done\n" + Do(Call("game_end", {})) + "done: exit.i\n";
}

// True on frame `frame` only.
std::string FrameIs(int frame) { return Global("n").code + "push.i " + std::to_string(frame) + "\nset.i.v {cmp=eq}\n"; }

// The Create code that sets n to 0 only at the first start, so the frame
// count runs on across restarts.
std::string CountFromFirstStart()
{
    return "push.s \"n\"\nconv.s.v\ncall.i variable_global_exists {imm=1}\nconv.v.b\nbt counting\n" + Store("n", Int(0)) +
           "counting: ";
}

// One object with the Create and Step codes, one room holding one instance.
void WriteOneObjectGame(const std::string& path, const std::string& create, const std::string& step)
{
    datafile::DataFile file;
    AddOneRoomGame(file, 32, 32);
    AddEventObjectRoom(file, {{0, 0, create}, {3, 0, step}}, 32, 32);
    file.WriteTo(path);
}

ProgramRun RunGame(const TempFolder& folder)
{
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    return RunProgram("timeout", folder.Path(), {"120", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"});
}

// The smallest game that restarts: nothing but the frame count, a restart
// at frame 30 and the end at frame 200.
TEST(RestartProgram, TheSmallestGameRestartsAndRunsToItsEnd)
{
    TempFolder folder;
    WriteOneObjectGame(folder.File("game.win"), CountFromFirstStart() + "exit.i\n", CountRestartEndStep(FrameIs(30), 200));
    const ProgramRun run = RunGame(folder);
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

} // namespace programs_restart
