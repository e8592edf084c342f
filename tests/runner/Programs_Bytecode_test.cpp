// The interpreted program end to end: a data file whose global
// initialisation scripts are assembled bytecode, run by the built `quarnel`
// headless. What the bytecode did is seen from outside: the uncaught error
// report on the error stream and the exit code.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "datafile/Code.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "runner/BytecodeGame.h"
#include "runner/RestartGame.h"
#include "runner/ScriptExpr.h"
#include "runner/ScriptPrint.h"
#include "runner/ScriptTry.h"

namespace programs_bytecode {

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
        // Found by fuzzing: a repeat count this large ran for minutes, and
        // one larger still overflowed the size worked out for the result.
        {"a text repeated into more than a string can hold",
         {{"qnl_GlobalScript_repeat", "push.i 2000000000\npush.s \"ab\"\nmul.s.i\nconv.s.v\npopz.v\nexit.i\n"}},
         1,
         FatalReport("qnl_GlobalScript_repeat", "DoMul :: the repeated string would be longer than 2147483647 bytes")},
        // Sound code the load's walk follows through loops, with-blocks and
        // early exits.
        {"a raw loop counter left on the stack by an exit",
         {{"qnl_GlobalScript_loop", "push.i 3\nloop: dup.i\npush.i 0\nset.i.i {cmp=gt}\nbf done\npush.i 1\nsub.i.i\nexit.i\n"
                                    "b loop\ndone: popz.i\nexit.i\n"}},
         0,
         ""},
        {"a with-block over self",
         {{"qnl_GlobalScript_with", "push.i -1\npushenv end\nbody: push.i 1\npopz.i\nend: popenv body\nexit.i\n"}},
         0,
         ""},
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
            // The report ends the run inside the preparation of the game:
            // only the shutdown follows it.
            EXPECT_TRUE(run.output.ends_with(c.errorReport + kShutdownTail)) << c.title << "\n" << run.output;
            EXPECT_EQ(run.output.find("Finished PrepareGame()"), std::string::npos) << c.title;
        }
    }
}

// Code that could take an entry of the stack as another kind (raw bits as
// a string or a value, a value split by a move) is refused when the game
// loads, before any of it runs: the load fails naming the entry, what is
// wrong and where.
TEST(InterpretedProgram, CodeThatCouldMisreadTheStackFailsTheLoad)
{
    struct RefusedCase {
        const char* title;
        std::string text;
        std::string report;
    };
    const RefusedCase cases[] = {
        {"three ints taken as a string and a float", "push.i 1\npush.i 2\npush.i 3\nand.s.f\npopz.v\nexit.i\n",
         "an instruction that takes an entry of another kind at offset 24"},
        {"two reals taken as a value", "push.d 1.0\npush.d 2.0\npopz.v\nexit.i\n", "an instruction that takes an entry of another kind at offset 24"},
        {"an int taken as a value after chkindex", "push.i 0\nchkindex -1\npopz.v\nexit.i\n",
         "an instruction that takes an entry of another kind at offset 12"},
        {"a store more than the stack holds", "pop.v.v $answer$ {imm=-5 noindex}\nexit.i\n",
         "an instruction that takes more than the stack holds at offset 0"},
        {"an instance target the code computes", "push.i 1\nconv.i.v\npush.i 5\npush.i 4\nsub.i.i\npop.v.v $unknown$ {id=1 noindex}\nexit.i\n",
         "an instance target that is no constant of the code at offset 32"},
        {"a try whose catch offset is computed",
         "push.i -1\nconv.i.v\npush.i 4\npush.i 4\nadd.i.i\nconv.i.v\ncall.i @@try_hook@@ {imm=2}\npopz.v\nexit.i\n",
         "a try whose handler offsets are no constants of the code at offset 36"},
        {"a try whose catch lands inside an operand", "push.i -1\nconv.i.v\npush.i 4\nconv.i.v\ncall.i @@try_hook@@ {imm=2}\npopz.v\nexit.i\n",
         "a try handler that lands outside an instruction at offset 24"},
        {"paths that bring different entries", "push.i 1\nbt two\npush.i 5\ntwo: popz.i\nexit.i\n",
         "paths that meet with different stack entries at offset 20"},
        {"a with-record taken as an int", "push.i -1\npushenv end\nbody: popz.i\nend: popenv body\nexit.i\n",
         "an instruction that takes an entry of another kind at offset 12"},
        {"the end reached with a raw int on top", "push.i 1\n", "code that ends with a raw entry on top of the stack at offset 0"},
    };
    for (const RefusedCase& c : cases) {
        TempFolder folder;
        WriteGame(folder.File("game.win"), {{"qnl_GlobalScript_bad", c.text}});
        const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-headless"});
        EXPECT_EQ(run.exitCode, 1) << c.title << "\n" << run.output;
        EXPECT_TRUE(LinesInOrder(run.output, {"ERROR!!! :: Error on load", "Code entry 0 (qnl_GlobalScript_bad): " + c.report})) << c.title << "\n"
                                                                                                                          << run.output;
        EXPECT_EQ(run.output.find("Script_Prepare() \n"), std::string::npos) << c.title;
    }
}

// The game's scripts: script i is code entry i, named after it, so that
// scripts call each other by name; the first one is the global script.
void WriteScriptedGame(const std::string& path, const std::vector<GlobalScript>& scripts, uint16_t locals)
{
    datafile::DataFile file;
    AddMinimalGame(file);
    std::vector<std::string> names;
    std::vector<std::string> texts;
    std::vector<datafile::CodeEntry> entries;
    for (size_t i = 0; i < scripts.size(); ++i) {
        names.push_back(scripts[i].name);
        texts.push_back(scripts[i].text);
        entries.push_back({scripts[i].name, int(i), locals, 1, 0});
    }
    datafile::WriteScriptChunk(file, names);
    file.Add("GLOB").U32(1).U32(0);
    WriteAssembledCode(file, texts, entries, locals);
    file.WriteTo(path);
}

// Throws fib(n) computed by the bytecode script qnl_Script_fib.
GlobalScript ThrowFib(int n)
{
    return {"qnl_GlobalScript_fib", "push.i " + std::to_string(n) + "\nconv.i.v\ncall.i qnl_Script_fib {imm=1}\ncall.i @@throw@@ {imm=1}\n"
                                                                     "popz.v\nexit.i\n"};
}

const std::string kArgument = "push.i -13\npush.v $unknown$ {id=0 noindex}\n";
const GlobalScript kFib = {"qnl_Script_fib", kArgument + "push.i 2\nset.i.v {cmp=lt}\nbf recurse\n" + kArgument + "ret.v\nrecurse: " +
                                                 kArgument + "push.i 1\nsub.i.v\ncall.i qnl_Script_fib {imm=1}\n" + kArgument +
                                                 "push.i 2\nsub.i.v\ncall.i qnl_Script_fib {imm=1}\nadd.v.v\nret.v\n"};

// s = 0; i = 0; do { s = s + i; i = i + 1 } while (i < n); throw s
GlobalScript ThrowSumBelow(int n)
{
    return {"qnl_GlobalScript_loop", "push.i 0\nconv.i.v\npop.v.v $s$ {imm=-7 noindex}\npush.i 0\nconv.i.v\npop.v.v $i$ {imm=-7 noindex}\n"
                                     "loop: push.l.v $s$ {imm=-7}\npush.l.v $i$ {imm=-7}\nadd.v.v\npop.v.v $s$ {imm=-7 noindex}\n"
                                     "push.l.v $i$ {imm=-7}\npush.i 1\nadd.i.v\npop.v.v $i$ {imm=-7 noindex}\npush.l.v $i$ {imm=-7}\n"
                                     "push.d " + std::to_string(n) + ".0\nset.d.v {cmp=lt}\nbt loop\npush.l.v $s$ {imm=-7}\n"
                                     "call.i @@throw@@ {imm=1}\npopz.v\nexit.i\n"};
}

// The report of a value thrown by the global script and never caught.
std::string UncaughtReport(const std::string& script, const std::string& value)
{
    return "ERROR in action number 1\nof Create Event for object <undefined>:\nUnable to find a handler for exception " + value + "\n\nat " +
           script + "\n";
}

TEST(InterpretedProgram, ScriptCallsLocalsAndArithmeticComputeTheirResults)
{
    struct Case {
        const char* title;
        std::vector<GlobalScript> scripts;
        std::string report;
    };
    const Case cases[] = {
        {"recursive script calls", {ThrowFib(15), kFib}, UncaughtReport("qnl_GlobalScript_fib", "610")},
        {"the base case returns its argument", {ThrowFib(1), kFib}, UncaughtReport("qnl_GlobalScript_fib", "1")},
        {"a loop over two locals", {ThrowSumBelow(1000)}, UncaughtReport("qnl_GlobalScript_loop", "499500")},
        {"the body runs once before the test", {ThrowSumBelow(0)}, UncaughtReport("qnl_GlobalScript_loop", "0")},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        WriteScriptedGame(folder.File("game.win"), c.scripts, 2);
        const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-headless"});
        EXPECT_EQ(run.exitCode, 1) << c.title << "\n" << run.output;
        EXPECT_NE(run.output.find(c.report), std::string::npos) << c.title << "\n" << run.output;
    }
}

// The global script sets the script qnl_Script_on_error (script id 100001)
// as the handler of uncaught exceptions and throws 5; the handler's code
// ends the game.
std::vector<GlobalScript> HandledThrow(const std::string& handler)
{
    return {{"qnl_GlobalScript_main", Do(Call("exception_unhandled_handler", {Int(100001)})) + Call("@@throw@@", {Int(5)}).code +
                                          "popz.v\nexit.i\n"},
            {"qnl_Script_on_error", handler}};
}

TEST(InterpretedProgram, TheUnhandledExceptionHandlersResultIsTheExitCode)
{
    const struct {
        const char* title;
        std::string handler;
        int exitCode;
        std::string output; // empty: nothing asked of it
    } cases[] = {
        {"a number", Real(4).code + "ret.v\n", 4, ""},
        {"a fraction truncates", Real(6.75).code + "ret.v\n", 6, ""},
        // No int32 holds it: it reads as the smallest one, whose low byte is 0.
        {"a number past 32 bits", Real(4294967299.0).code + "ret.v\n", 0, ""},
        {"a handler that throws ends the game as an uncaught exception", Call("@@throw@@", {Int(9)}).code + "popz.v\nexit.i\n", 1,
         "Unable to find a handler for exception 9"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        WriteScriptedGame(folder.File("game.win"), HandledThrow(c.handler), 1);
        const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-headless"});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.title << "\n" << run.output;
        EXPECT_NE(run.output.find(c.output), std::string::npos) << c.title << "\n" << run.output;
    }
}

// A room holding one instance of "obj": its create event adds the high
// score "ann" 10, sets the script qnl_Script_on_error (script 100000) as
// the handler of uncaught exceptions when asked, and throws 5; its
// game-end event, when given, says so and throws 8.
void WriteScoreThenThrowGame(const std::string& path, bool handled, const std::string& gameEnd)
{
    datafile::DataFile file;
    AddOneRoomGame(file, 32, 16);
    const std::string create = Do(Call("highscore_add", {Str("ann"), Int(10)})) +
                               (handled ? Do(Call("exception_unhandled_handler", {Int(100000)})) : "") + Do(Call("@@throw@@", {Int(5)})) +
                               "exit.i\n";
    std::vector<std::string> texts = {Real(3).code + "ret.v\n", create};
    std::vector<datafile::CodeEntry> entries = {{"qnl_Script_on_error", 0, 1, 0, 0}, {"qnl_Object_obj_Create_0", 1, 0, 0, 0}};
    datafile::ObjectRecord object;
    object.name = "obj";
    object.events = {{0, 0, 1}};
    if (!gameEnd.empty()) {
        texts.push_back(gameEnd);
        entries.push_back({"qnl_Object_obj_Other_3", 2, 0, 0, 0});
        object.events.push_back({7, 3, 2});
    }
    WriteAssembledCode(file, texts, entries, 1);
    datafile::WriteScriptChunk(file, {"qnl_Script_on_error"});
    datafile::Objects_AddChunk(file, {object}, 17);
    AddOneInstanceRoom(file, 32, 16);
    file.WriteTo(path);
}

// An uncaught exception ends the game as a quit does: the game's end and
// the shutdown still run, so what the shutdown saves (here the score table)
// is on disk, and an exception raised while they run changes nothing of
// the exit code.
TEST(InterpretedProgram, AnUncaughtExceptionStillRunsTheShutdownAndKeepsItsExitCode)
{
    const std::string raisingEnd = Show(Str("game end ran")) + Do(Call("@@throw@@", {Int(8)})) + "exit.i\n";
    const struct {
        const char* title;
        bool handled;
        std::vector<std::string> options;
        std::string gameEnd; // empty: no game-end event
        int exitCode;
        std::vector<std::string> lines;
    } cases[] = {
        {"no handler", false, {}, "", 1, {"Unable to find a handler for exception 5"}},
        {"the handler's result", true, {}, "", 3, {}},
        {"the report as JSON", false, {"-jsonErrors"}, "", 1, {"FATAL ERROR:", "  \"message\":\"Unable to find a handler for exception 5\\n\","}},
        {"the game-end event raises after the report", false, {}, raisingEnd, 1,
         {"Unable to find a handler for exception 5", "game end ran"}},
        {"the game-end event raises after the handler", true, {}, raisingEnd, 3, {"game end ran"}},
        {"the game-end event raises after the JSON report", false, {"-jsonErrors"}, raisingEnd, 1, {"FATAL ERROR:", "game end ran"}},
    };
    for (const auto& c : cases) {
        TempFolder game;
        TempFolder data;
        WriteScoreThenThrowGame(game.File("game.win"), c.handled, c.gameEnd);
        std::vector<std::string> arguments = {"XDG_DATA_HOME=" + data.Path(), QUARNEL_EXECUTABLE, "-game", game.File("game.win"), "-headless"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProgramRun run = RunProgram("env", game.Path(), arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.title << "\n" << run.output;
        EXPECT_TRUE(LinesInOrder(run.output, c.lines)) << c.title << "\n" << run.output;
        // The second exception is caught in the shutdown: never reported.
        EXPECT_EQ(run.output.find("exception 8"), std::string::npos) << c.title << "\n" << run.output;
        const std::string scores = data.Read("TestGame/hiscore.dat");
        if (scores.size() < 20) {
            ADD_FAILURE() << c.title << ": no score table saved\n" << run.output;
            continue;
        }
        EXPECT_EQ(scores.substr(0, 4), "HISC") << c.title;
        EXPECT_EQ(scores.substr(8, 12), std::string("\x03\0\0\0ann\xF0\x0A\0\0\0", 12)) << c.title;
    }
}

// The code offset of the line "<label>:" in an assembled text whose
// branches before it go to "done", its last line.
int32_t LabelOffset(const std::string& text, const std::string& label)
{
    qnlasm::Names names;
    names.bindAtLoad = true;
    const std::string before = text.substr(0, text.find(label + ":"));
    return int32_t(qnlasm::Assemble(before + "done: exit.i\n", names).code.size()) - 4;
}

// A try region that has a catch offset (-1: none) and a finally offset.
std::string TryHook(const std::string& catchAt, const std::string& finallyAt)
{
    return "push.i " + finallyAt + "\nconv.i.v\npush.i " + catchAt + "\nconv.i.v\ncall.i @@try_hook@@ {imm=2}\npopz.v\n";
}

// try { throw 7 } finally { print "finally" }, inside an outer try whose
// catch prints what it caught when `caught` is set. Both handlers start
// with the exception on the stack; the finally passes the
// still pending exception on to the next handler.
std::string ThrowThroughFinally(bool caught)
{
    const std::string unhook = Do(Call("@@try_unhook@@", {}));
    std::string text = (caught ? TryHook("CATCH", "-1") : "") + TryHook("-1", "FINALLY") + Do(Call("@@throw@@", {Int(7)})) + unhook +
                       "b done\nfinally: popz.v\n" + unhook + Print("finally", {}) + Do(Call("@@finish_finally@@", {})) + "b done\n" +
                       "catch: pop.v.v $caught$ {imm=-5 noindex}\n" + unhook + Do(Call("@@finish_catch@@", {})) +
                       Print("caught", {Global("caught")}) + "done: exit.i\n";
    for (const char* label : {"CATCH", "FINALLY"}) {
        const size_t at = text.find(label);
        if (at == std::string::npos) continue;
        std::string lower = label;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        text.replace(at, std::strlen(label), std::to_string(LabelOffset(text, lower)));
    }
    return text;
}

TEST(InterpretedProgram, AFinallyRunsAndPassesTheExceptionToTheNextHandler)
{
    const struct {
        const char* title;
        bool caught;
        int exitCode;
        std::vector<std::string> lines;
    } cases[] = {
        {"an outer catch takes it", true, 0, {"finally", "caught 7"}},
        {"no handler is left", false, 1, {"finally", "Unable to find a handler for exception 7"}},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        WriteGame(folder.File("game.win"), {{"qnl_GlobalScript_finally", ThrowThroughFinally(c.caught)}});
        const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-headless"});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.title << "\n" << run.output;
        EXPECT_TRUE(LinesInOrder(run.output, c.lines)) << c.title << "\n" << run.output;
    }
}

// The fixture module has the same fib compiled at the same code indices: one
// data file throws the same value from the same script whether its bytecode
// runs or the compiled functions with their frames and value helpers do
// (the compiled frame names its line).
TEST(CompiledProgram, TheCompiledFibThrowsWhatItsBytecodeThrows)
{
    struct Case {
        const char* program;
        std::string report;
    };
    const Case cases[] = {
        {QUARNEL_EXECUTABLE, UncaughtReport("qnl_GlobalScript_fib", "832040")},
        {WENDRAKE_FIXTURE_EXECUTABLE, "Unable to find a handler for exception 832040\n\n"
                                      "############################################################################################\n"
                                      "qnl_GlobalScript_fib (line 0)\n"},
    };
    TempFolder folder;
    WriteScriptedGame(folder.File("game.win"), {ThrowFib(30), kFib}, 2);
    for (const Case& c : cases) {
        const ProgramRun run = RunProgram(c.program, folder.Path(), {"-game", folder.File("game.win"), "-headless"});
        EXPECT_EQ(run.exitCode, 1) << c.program << "\n" << run.output;
        EXPECT_NE(run.output.find(c.report), std::string::npos) << c.program << "\n" << run.output;
    }
}

// A relaunch ("-exit") registers every built-in again in a new turn of the
// same process; the second game binds built-ins of both ends of the table by
// name and shows what they computed, after a first turn that loaded, and
// after one that failed before its built-ins were registered.
TEST(InterpretedProgram, ARelaunchedGameBindsItsBuiltinsByName)
{
    const GlobalScript measure = {"qnl_GlobalScript_measure", "push.s \"abcd\"\nconv.s.v\ncall.i string_length {imm=1}\n"
                                                              "call.i show_debug_message {imm=1}\npopz.v\nexit.i\n"};
    struct Case {
        const char* title;
        bool firstLoads;
        int exitCode;
    };
    const Case cases[] = {{"after a turn that loaded", true, 0}, {"after a turn that failed before the pre-pass", false, 1}};
    for (const Case& c : cases) {
        TempFolder folder;
        if (c.firstLoads) {
            WriteGame(folder.File("first.win"), {{"qnl_GlobalScript_first", "exit.i\n"}});
        } else {
            folder.Write("first.win", "not a game");
        }
        WriteGame(folder.File("second.win"), {measure});
        const ProgramRun run =
            RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("first.win"), "-exit", folder.File("second.win"), "-headless"});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.title << "\n" << run.output;
        EXPECT_TRUE(LinesInOrder(run.output, {"Script_Prepare() ", "4", "Finished PrepareGame() ", "Entering main loop."}))
            << c.title << "\n" << run.output;
    }
}

// A relaunch after a game that ran its frames with the audio layer up (its
// main bus bound to the bus prototype): the second game builds its own
// native prototypes rather than reaching into the first game's, which its
// end collected, and ends normally.
TEST(InterpretedProgram, ARelaunchAfterAGameThatRanItsFramesEndsNormally)
{
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 64);
    WriteAssembledCode(file, {Do(Call("game_end", {})) + "exit.i\n"}, {{"qnl_GlobalScript_end", 0, 1, 0, 0}}, 1);
    file.Add("GLOB").U32(1).U32(0);
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-exit", folder.File("game.win")});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"###game_end###0", "Entering main loop.", "###game_end###0"})) << run.output;
}

// A game whose create event drops a struct whose dispose method is
// scr_tick; each step asks for a collection, and the fifth prints how often
// scr_tick ran and ends the game. With `namesDispose` the game's own code
// names the dispose method's variable, which is then one of the game's names.
void WriteDisposingGame(const std::string& path, const std::string& label, bool namesDispose)
{
    const Expr tick = Call("method", {Undefined(), Call("asset_get_index", {Str("scr_tick")})});
    std::string create = Store("ticks", Int(0)) + Store("n", Int(0)) + Do(Call("@@NewObject@@", {Str("@@Dispose@@"), tick}));
    if (namesDispose) create = Store("@@Dispose@@", Int(0)) + create;
    const std::string step = Store("n", {Global("n").code + "push.i 1\nadd.i.v\n"}) + Do(Call("gc_collect", {})) + FrameIs(5) + "bf going\n" +
                             Print(label, {Global("ticks")}) + Do(Call("game_end", {})) + "going: exit.i\n";
    WriteRestartGame(path, create + "exit.i\n", step);
}

// The game's names start afresh with each turn of a relaunch ("-exit"): when
// one game's code names the dispose method's variable, that name has another
// id in the other game, whose collected struct still runs its dispose method.
TEST(InterpretedProgram, ARelaunchedGameFindsItsStructsDisposeMethodsAfresh)
{
    struct Case {
        const char* title;
        bool firstNamesDispose;
    };
    const Case cases[] = {{"the first game's code names it", true}, {"the second game's code names it", false}};
    for (const Case& c : cases) {
        TempFolder folder;
        WriteDisposingGame(folder.File("first.win"), "first", c.firstNamesDispose);
        WriteDisposingGame(folder.File("second.win"), "second", !c.firstNamesDispose);
        const ProgramRun run =
            RunProgram("timeout", folder.Path(), {"20", QUARNEL_EXECUTABLE, "-game", folder.File("first.win"), "-exit", folder.File("second.win")});
        EXPECT_EQ(run.exitCode, 0) << c.title << "\n" << run.output;
        EXPECT_TRUE(LinesInOrder(run.output, {"first 1", "second 1"})) << c.title << "\n" << run.output;
    }
}

// quarnel runs every script from the game's bytecode: a game that names a
// script and has no CODE chunk at all cannot start, and says which script.
TEST(InterpretedProgram, AScriptWithNoBytecodeChunkStopsTheStartWithACompilationError)
{
    TempFolder folder;
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    datafile::Chunk& scripts = file.Add("SCPT");
    const datafile::Label record = file.NewLabel();
    scripts.U32(1).Offset(record).Mark(record).String("scr_filt").U32(0xFFFFFFFFu);
    datafile::Rooms_AddChunk(file, {datafile::RoomRecord{}});
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = RunProgram("timeout", folder.Path(), {"20", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors", "-headless"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("COMPILATION ERROR in Script: scr_filt"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Entering main loop."), std::string::npos) << run.output;
}

// A game whose script scr_filt names no code (its record's -1) and whose
// global script runs `code`, with a room so that frames can run.
void WriteCodelessScriptGame(const std::string& path, const std::string& code)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    WriteAssembledCode(file, {code}, {{"qnl_GlobalScript_calls", 0, 1, 0, 0}}, 1);
    datafile::Chunk& scripts = file.Add("SCPT");
    const datafile::Label record = file.NewLabel();
    scripts.U32(1).Offset(record).Mark(record).String("scr_filt").U32(0xFFFFFFFFu);
    file.Add("GLOB").U32(1).U32(0);
    datafile::Rooms_AddChunk(file, {datafile::RoomRecord{}});
    file.WriteTo(path);
}

// Every caller that runs a script's code, given scr_filt or a method of it:
// the error of a call to an unknown function ends the game with exit code 1,
// where a method of it once crashed the program. The callbacks that run in a
// later frame run with frames.
TEST(InterpretedProgram, ACallOfAScriptWithoutCodeIsTheUnknownFunctionError)
{
    struct CallerCase {
        const char* title;
        Expr call;
        bool frames = false;
    };
    const Expr f = Global("f"), script = Call("asset_get_index", {Str("scr_filt")});
    const Expr callv = {Int(0).code + f.code + "call.v {imm=0}\n"};
    const Expr pair = Call("json_parse", {Str(R"({"a":1})")});
    const CallerCase cases[] = {
        {"a direct call", {"call.i scr_filt {imm=0}\n"}},
        {"script_execute", Call("script_execute", {script})},
        {"a method call", callv},
        {"method_call", Call("method_call", {f, Array({})})},
        {"json_stringify's filter", Call("json_stringify", {Array({Int(1)}), Bool(false), f})},
        {"json_parse's filter", Call("json_parse", {Str("[1]"), f})},
        {"array_map", Call("array_map", {Array({Int(1)}), f})},
        {"array_foreach", Call("array_foreach", {Array({Int(1)}), f})},
        {"array_filter", Call("array_filter", {Array({Int(1)}), f})},
        {"array_find_index", Call("array_find_index", {Array({Int(1)}), f})},
        {"array_any", Call("array_any", {Array({Int(1)}), f})},
        {"array_reduce", Call("array_reduce", {Array({Int(1), Int(2)}), f})},
        {"array_sort", Call("array_sort", {Array({Int(2), Int(1)}), f})},
        {"array_create_ext", Call("array_create_ext", {Int(1), f})},
        {"struct_foreach", Call("struct_foreach", {pair, f})},
        {"string_foreach", Call("string_foreach", {Str("ab"), f})},
        {"call_later", Call("call_later", {Int(1), Int(1), f}), true},
        {"a time source", Call("time_source_start", {Call("time_source_create", {Int(0), Int(1), Int(1), f})}), true},
    };
    for (const CallerCase& c : cases) {
        TempFolder folder;
        WriteCodelessScriptGame(folder.File("game.win"), Store("f", Call("method", {Undefined(), script})) + Do(c.call) + "exit.i\n");
        std::vector<std::string> arguments = {"20", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"};
        if (!c.frames) arguments.push_back("-headless");
        const ProgramRun run = RunProgram("timeout", folder.Path(), arguments);
        EXPECT_EQ(run.exitCode, 1) << c.title << "\n" << run.output;
        EXPECT_NE(run.output.find("\"message\":\"attempting to call invalid function with script index 100000\""), std::string::npos)
            << c.title << "\n" << run.output;
        EXPECT_EQ(run.output.find("Exception detected"), std::string::npos) << c.title << "\n" << run.output;
    }
}

// A JSON filter whose call raises, caught by the game: what the text and
// the value being built held is let go (the sanitized suite's leak check
// sees it), and the game goes on to its normal end.
TEST(InterpretedProgram, AJsonFilterThatRaisesLetsGoOfWhatItWasGiven)
{
    const Expr f = Global("f");
    const std::string made = Store("f", Call("method", {Undefined(), Call("asset_get_index", {Str("scr_filt")})}));
    const std::string stringify = Do(Call("json_stringify", {Array({Str("a"), Array({Str("b")})}), Bool(false), f}));
    const std::string parse = Do(Call("json_parse", {Str(R"({"k":["a",{"m":"b"}]})"), f}));
    const std::string code = PrintCaughtMessage(PrintCaughtMessage(made, stringify, "stringify", "end0"), parse, "parse", "end1");
    TempFolder folder;
    WriteCodelessScriptGame(folder.File("game.win"), code + Print("after", {}) + "exit.i\n");
    const ProgramRun run = RunProgram("timeout", folder.Path(), {"20", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-headless", "-jsonErrors"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"stringify attempting to call invalid function with script index 100000",
                                          "parse attempting to call invalid function with script index 100000", "after"}))
        << run.output;
}

} // namespace programs_bytecode
