// Time lines built and edited by scripts end to end: the built-ins' answers
// thrown by a global script, and a game whose instance plays a time line of
// the data file (whose moment deletes its own time line while it runs) and
// then one a script made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/Objects.h"
#include "datafile/TimeLines.h"
#include "runner/GameFixture.h"
#include "runner/ThrowingProgram.h"

namespace programs_time_lines {

// Reads the global t each time it is evaluated, so every program here must store t before code
// built from this runs.
const Expr kTimeLine = Global("t");
// Function 100000 is script 0, and the method is bound to undefined rather than to an instance.
Expr Script() { return Method(Undefined(), Int(100000)); }
std::string AddMoment(int step) { return Do(Call("timeline_moment_add_script", {kTimeLine, Int(step), Script()})); }

// The thrown results, after the global t (shown by its name while it exists).
std::string ResultsOf(const std::string& message)
{
    // A message without the results comes back whole, so a failed comparison shows the error that
    // was thrown instead of an empty text.
    const size_t at = message.find("results : ");
    return at == std::string::npos ? message : message.substr(at);
}
// Closes the list and the struct around it, so a surplus value or a further member after the
// results fails the comparison.
std::string Results(const std::string& members) { return "results : [ " + members + " ] }\n"; }

TEST(TimeLinesProgram, ScriptsAddQueryEditAndDeleteTimeLines)
{
    const struct {
        const char* what;
        // Runs after t holds a new, empty time line and before the values are evaluated.
        std::string setup;
        // Evaluated in list order, which the cases that mix edits with queries rely on: with
        // moments at 5 and 8, clearing step 6 leaves a size of 2, clearing step 8 leaves a maximum
        // of 5, and clearing everything leaves a size of 0.
        std::vector<Expr> values;
        // The values as the thrown message shows them, strings in quotes and booleans as 1 or 0.
        // Size and maximum are 0 for an empty time line but -1 for a missing one.
        std::string results;
    } cases[] = {
        {"a new time line is named by its index and empty", "",
         {Call("timeline_get_name", {kTimeLine}), Call("timeline_size", {kTimeLine}), Call("timeline_max_moment", {kTimeLine}),
          Call("timeline_exists", {kTimeLine})},
         "\"__newtimeline0\",0,0,1"},
        {"moments keep step order; the last step is the maximum", AddMoment(10) + AddMoment(3),
         {Call("timeline_size", {kTimeLine}), Call("timeline_max_moment", {kTimeLine})}, "2,10"},
        {"a moment added at a taken step takes its place", AddMoment(5) + Do(Call("timeline_moment_add_script", {kTimeLine, Int(5), Int(7)})),
         {Call("timeline_size", {kTimeLine})}, "1"},
        {"clearing a step without a moment changes nothing, with one removes it", AddMoment(5) + AddMoment(8),
         {Call("timeline_moment_clear", {kTimeLine, Int(6)}), Call("timeline_size", {kTimeLine}), Call("timeline_moment_clear", {kTimeLine, Int(8)}),
          Call("timeline_max_moment", {kTimeLine}), Call("timeline_clear", {kTimeLine}), Call("timeline_size", {kTimeLine})},
         "undefined,2,undefined,5,undefined,0"},
        {"missing time lines answer without errors", "",
         {Call("timeline_exists", {Int(-1)}), Call("timeline_size", {Int(4)}), Call("timeline_max_moment", {Int(4)}),
          Call("timeline_get_name", {Int(4)}), Call("timeline_get_name", {Int(-3)})},
         "0,-1,-1,\"<undefined>\",\"<undefined>\""},
        {"a deleted time line is gone", "", {Call("timeline_delete", {kTimeLine}), Call("timeline_exists", {kTimeLine}), Call("timeline_size", {kTimeLine})},
         "1,0,-1"},
    };
    for (const auto& c : cases) {
        // Each case gets a game of its own, so its first time line is always number 0, as the name
        // __newtimeline0 expects. The script does nothing: it only gives the moments a function to
        // refer to.
        const ThrowingGame game{Store("t", Call("timeline_add", {})) + c.setup + ThrowValues(c.values), {{"qnl_Script_say", "exit.i\n"}}, {}, {}, {}};
        EXPECT_EQ(ResultsOf(MessageOf(ReportOf(RunThrowingGame(game)))), Results(c.results)) << c.what;
    }
    // The first delete succeeds; the second raises its error while the values are being evaluated,
    // before any results can be thrown.
    const std::string twice = Store("t", Call("timeline_add", {})) + Do(Call("timeline_delete", {kTimeLine})) + ThrowValues({Call("timeline_delete", {kTimeLine})});
    // The expected sentence is 39 characters long; whatever the message adds after it is not
    // compared.
    EXPECT_EQ(MessageOf(RunThrowing(twice)).substr(0, 39), "Trying to delete non-existing timeline.");
}

// The -1 selects the running instance's own variable, where the -5 in the step code below selects
// a global.
Expr Self(const std::string& name) { return {"push.v $" + name + "$ {imm=-1 noindex}\n"}; }
// The value's code comes first because the pop takes its result from the stack.
std::string SetSelf(const std::string& name, const Expr& value) { return value.code + "pop.v.v $" + name + "$ {imm=-1 noindex}\n"; }
// Prints each value before evaluating the next, and puts a space after the last one too: "step"
// and 3 give "step 3 " and a line break, which is why the texts searched for below end in a space.
std::string Print(const std::vector<Expr>& values)
{
    std::string code;
    for (const Expr& v : values) code += Do(Call("$PRINT", {v})) + Do(Call("$PRINT", {Str(" ")}));
    return code + Do(Call("$PRINT", {Str("\\n")}));
}

// Time line 0 of the data file runs code 3 at step 1: it deletes its own
// time line and still runs to its end. The step event then starts a time
// line of its own whose moment at step 2 runs script 0.
TEST(TimeLinesProgram, AMomentOutlivesItsDeletedTimeLineAndScriptMomentsRunAtTheirStep)
{
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 64);
    const std::string create = SetSelf("timeline_index", Int(0)) + SetSelf("timeline_running", Bool(true)) + Store("n", Int(0)) + "exit.i\n";
    // Counts steps in n. At 3 it switches the instance to a new time line, setting the position
    // back to 0 so that the moment at step 2 still lies ahead; at 8 it ends the game, leaving
    // steps in which a wrongly repeated moment would show.
    const std::string stepCode = Global("n").code + "push.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n" + Print({Str("step"), Global("n")}) +
                                 Global("n").code + "push.i 3\nset.i.v {cmp=eq}\nbf later\n" + Store("t", Call("timeline_add", {})) +
                                 Do(Call("timeline_moment_add_script", {kTimeLine, Int(2), Method(Undefined(), Int(100000))})) +
                                 SetSelf("timeline_index", kTimeLine) + SetSelf("timeline_position", Int(0)) + SetSelf("timeline_running", Bool(true)) +
                                 "later: " + Global("n").code + "push.i 8\nset.i.v {cmp=eq}\nbf done\n" + Do(Call("game_end", {})) + "done: exit.i\n";
    // Delete answers 1 and exists then answers 0, giving "moment 1 0 "; the second print shows
    // that the code goes on after its time line is gone.
    const std::string moment = Print({Str("moment"), Call("timeline_delete", {Int(0)}), Call("timeline_exists", {Int(0)})}) + Print({Str("after")}) + "exit.i\n";
    // Reads the position from the instance playing the time line, although the method was bound to
    // undefined.
    const std::string say = Print({Str("script moment"), Self("timeline_position")}) + "exit.i\n";
    // Script 0 is code entry 0.
    WriteAssembledCode(file, {say, create, stepCode, moment},
                       {{"qnl_Script_say", 0, 0, 0, 0}, {"qnl_Object_obj_Create_0", 1, 0, 0, 0}, {"qnl_Object_obj_Step_0", 2, 0, 0, 0},
                        {"qnl_Timeline_tl_0", 3, 0, 0, 0}},
                       1);
    datafile::WriteScriptChunk(file, {"qnl_Script_say"});
    datafile::ObjectRecord object;
    object.name = "obj";
    // The last number of each event is a code entry: create runs entry 1 and step runs entry 2.
    object.events = {{0, 0, 1}, {3, 0, 2}};
    datafile::Objects_AddChunk(file, {object}, 17);
    datafile::TimeLineRecord timeLine;
    timeLine.name = "tl";
    timeLine.moments = {{1, 3}};
    datafile::TimeLines_AddChunk(file, {timeLine});
    AddOneInstanceRoom(file, 64, 64);
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-noaudio"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Searched as one text, so nothing may be printed between the two lines.
    EXPECT_NE(run.output.find("moment 1 0 \nafter \n"), std::string::npos) << run.output;
    const size_t said = run.output.find("script moment 2 \n");
    // Must stop the test here: with npos, said + 1 below would wrap to 0 and search from the
    // start.
    ASSERT_NE(said, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("script moment", said + 1), std::string::npos) << run.output;
    // The new time line starts in step 3 and its moment is two steps in, so the line has to fall
    // after "step 3" and before "step 6".
    EXPECT_LT(run.output.find("step 3 \n"), said) << run.output;
    EXPECT_LT(said, run.output.find("step 6 \n")) << run.output;
}

// The instance plays a time line its create event made from script
// moments (script i is function 100000 + i): a moment added at a step
// that has one replaces that moment's script.
TEST(TimeLinesProgram, ScriptMomentsAddedByScriptsRunOncePerStep)
{
    const auto add = [](int step, int script) { return Do(Call("timeline_moment_add_script", {kTimeLine, Int(step), Method(Undefined(), Int(100000 + script))})); };
    const struct {
        const char* what;
        std::string moments;
        // The lines expected, in order: the script's letter and the position at which it ran. In
        // the last case step 3 first gets b, then a in its place, so a speaks at both 2 and 3.
        std::vector<std::string> said;
    } cases[] = {
        {"a second script at a taken step replaces the first", add(2, 0) + add(2, 1), {"b 2"}},
        {"scripts at different steps each run", add(2, 0) + add(3, 1), {"a 2", "b 3"}},
        {"the replacing script keeps the step's place in time order", add(3, 1) + add(2, 0) + add(3, 0), {"a 2", "a 3"}},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        datafile::DataFile file;
        AddOneRoomGame(file, 64, 64);
        const std::string create = Store("t", Call("timeline_add", {})) + c.moments + SetSelf("timeline_index", kTimeLine) +
                                   SetSelf("timeline_running", Bool(true)) + "exit.i\n";
        // Ends the game only at position 6, well past the last moment at step 3, so a late or
        // repeated moment would still be printed.
        const std::string step = Self("timeline_position").code + "push.i 6\nset.i.v {cmp=ge}\nbf done\n" + Do(Call("game_end", {})) + "done: exit.i\n";
        const auto say = [](const char* name) { return Show(Call("string_concat", {Str(std::string(name) + " "), Self("timeline_position")})) + "exit.i\n"; };
        // The scripts' order sets their numbers: "a" is script 0 and "b" is script 1, as add
        // counts them.
        AddTwoScriptsAndObjectRoom(file, say("a"), say("b"), create, step, 64, 64);
        file.WriteTo(folder.File("game.win"));
        const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-noaudio"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        // Compares the whole list, so a missing, extra or misplaced line fails, including one from
        // a replaced script.
        EXPECT_EQ(LinesStartingWith(run.output, {"a ", "b "}), c.said) << c.what << "\n" << run.output;
    }
}

} // namespace programs_time_lines
