// The interpreted program end to end: a data file whose global
// initialisation scripts are assembled bytecode, run by the built `quarnel`
// headless. What the bytecode did is seen from outside: the uncaught error
// report on the error stream and the exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/BytecodeGame.h"

namespace {

struct BytecodeCase {
    const char* title;
    std::vector<GlobalScript> scripts;
    int exitCode;
    std::string errorReport; // empty: none
};

// Global variable "answer": set to 6 * 7 by one script.
const std::string kSetAnswer = "push.i 6\npush.i 7\nmul.i.i\nconv.i.v\npop.v.v $answer$ {imm=-5 noindex}\nexit.i\n";

// Integer 1 / (answer - k): the division fails exactly when answer is k.
std::string DivideByAnswerLess(int k)
{
    return "push.i 1\npush.g.v $answer$ {imm=-5}\nconv.v.i\npush.i " + std::to_string(k) + "\nsub.i.i\ndiv.i.i\npopz.i\nexit.i\n";
}

// The report of an uncaught error of a global script without debug
// information: the message, and the script named by its code entry.
std::string FatalReport(const std::string& script, const std::string& message)
{
    return "FATAL ERROR:\n{\n  \"message\":\"" + message + "\",\n  \"longMessage\":\"ERROR in action number 1\\nof Create Event for object "
           "<undefined>:\\n" + message + "\\nat " + script + "\\n\",\n  \"script\":\"" + script +
           "\",\n  \"line\":0.0,\n  \"stacktrace\":[\n  ]\n}\n";
}

TEST(InterpretedProgram, GlobalScriptsRunTheirBytecodeAtStartUp)
{
    const std::string kDivide = "DoDiv :: Divide by zero";
    const BytecodeCase cases[] = {
        {"integer division by zero",
         {{"qnl_GlobalScript_divide", "push.i 7\npush.i 0\ndiv.i.i\npopz.i\nexit.i\n"}},
         1,
         FatalReport("qnl_GlobalScript_divide", kDivide)},
        // The names the runtime hands out before the game loads (such as
        // "toString") keep the first ids: the game's first name is 100003.
        {"global read before it is set",
         {{"qnl_GlobalScript_read", "push.g.v $answer$ {imm=-5}\npopz.v\nexit.i\n"}},
         1,
         FatalReport("qnl_GlobalScript_read", "global variable name 'answer' index (100003) not set before reading it.")},
        {"a value computed by one script is read by the next",
         {{"qnl_GlobalScript_set", kSetAnswer}, {"qnl_GlobalScript_check", DivideByAnswerLess(41)}},
         0,
         ""},
        {"the value read is exactly the one computed",
         {{"qnl_GlobalScript_set", kSetAnswer}, {"qnl_GlobalScript_check", DivideByAnswerLess(42)}},
         1,
         FatalReport("qnl_GlobalScript_check", kDivide)},
    };
    for (const BytecodeCase& c : cases) {
        TempFolder folder;
        WriteGame(folder.File("game.win"), c.scripts);
        const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-headless", "-jsonErrors"});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.title << "\n" << run.output;
        EXPECT_NE(run.output.find("Script_Prepare() \n"), std::string::npos) << c.title;
        if (c.errorReport.empty()) {
            EXPECT_EQ(run.output.find("FATAL ERROR"), std::string::npos) << c.title << "\n" << run.output;
            EXPECT_NE(run.output.find("Entering main loop.\n"), std::string::npos) << c.title << "\n" << run.output;
        } else {
            // The report ends the run inside the preparation of the game.
            EXPECT_TRUE(run.output.ends_with(c.errorReport)) << c.title << "\n" << run.output;
            EXPECT_EQ(run.output.find("Finished PrepareGame()"), std::string::npos) << c.title;
        }
    }
}

} // namespace
