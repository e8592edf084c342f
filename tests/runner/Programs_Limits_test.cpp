// Limits of the interpreted program seen from outside: runaway recursion in
// bytecode ends the run with the stack-overflow report instead of taking
// memory without end.
#include <gtest/gtest.h>

#include <string>

#include "common/AssembledCode.h"
#include "runner/GameFixture.h"

namespace programs_limits {

// A global script calls scr_recurse, which calls itself without end.
void WriteRecursingGame(const std::string& path)
{
    datafile::DataFile file;
    AddMinimalGame(file);
    const std::string call = "call.i scr_recurse {imm=0}\npopz.v\nexit.i\n";
    WriteAssembledCode(file, {call, call}, {{"qnl_GlobalScript_go", 0, 1, 0, 0}, {"qnl_Script_scr_recurse", 1, 1, 0, 0}}, 1);
    file.Add("GLOB").U32(1).U32(0);
    datafile::Chunk& scripts = file.Add("SCPT");
    const datafile::Label record = file.NewLabel();
    scripts.U32(1).Offset(record).Mark(record).String("scr_recurse").U32(1);
    file.WriteTo(path);
}

TEST(InterpretedProgram, RunawayRecursionEndsWithTheStackOverflowReport)
{
    TempFolder folder;
    WriteRecursingGame(folder.File("game.win"));
    const ProgramRun run =
        RunProgram("timeout", folder.Path(), {"60", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-headless", "-jsonErrors"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(std::string("Stack Overflow detected!!! exiting...", 38)), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Stack overflow detected - qnl_Script_scr_recurse"), std::string::npos) << run.output;
}

} // namespace programs_limits
