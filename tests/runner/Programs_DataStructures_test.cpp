// The data structures end to end through the built `quarnel`: a bytecode
// global script builds them with the ds_* built-ins by name, writes them to
// text and reads the text back, and prints what they answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/BytecodeGame.h"
#include "runner/ScriptExpr.h"

namespace programs_data_structures {

// Prints "ds <value>" and a line end.
std::string PrintLine(const Expr& value)
{
    return Do(Call("$PRINT", {Str("ds ")})) + Do(Call("$PRINT", {value})) + Do(Call("$PRINT", {Str("\\n")}));
}

TEST(InterpretedProgram, ScriptsKeepDataStructuresAndTheirTextForms)
{
    const Expr list = Global("list");
    const Expr map = Global("map");
    const Expr copy = Global("copy");
    const std::string script =
        Store("list", Call("ds_list_create", {})) + Do(Call("ds_list_add", {list, Int(3), Str("10"), Int(2)})) +
        Do(Call("ds_list_sort", {list, Bool(true)})) + PrintLine(Call("ds_list_find_value", {list, Int(0)})) +
        PrintLine(Call("ds_list_find_value", {list, Int(2)})) +
        // Text read into a new list and written again is the same text.
        Store("copy", Call("ds_list_create", {})) + Do(Call("ds_list_read", {copy, Call("ds_list_write", {list})})) +
        PrintLine(Call("ds_list_find_value", {copy, Int(2)})) +
        // A corrupt text is refused with a warning; the list stays as it was.
        Do(Call("ds_list_read", {copy, Str("2F01000070110100")})) + PrintLine(Call("ds_list_size", {copy})) +
        Store("map", Call("ds_map_create", {})) + PrintLine(Call("ds_map_add", {map, Str("a"), Int(1)})) +
        PrintLine(Call("ds_map_add", {map, Str("a"), Int(2)})) + PrintLine(Call("ds_map_find_value", {map, Str("a")})) +
        PrintLine(Call("ds_exists", {list, Int(2)})) + "exit.i\n";
    TempFolder folder;
    WriteGame(folder.File("game.win"), {{"qnl_GlobalScript_ds", script}});
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-headless", "-jsonErrors"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"ds 2", "ds 10", "ds 10", "ds 3", "ds 1", "ds 0", "ds 1", "ds 1"})) << run.output;
    EXPECT_NE(run.output.find("ds_list_read :: corrupt text"), std::string::npos) << run.output;
}

// A text a structure's reader refuses: a map is emptied whatever the text,
// the other structures refuse a wrong header before touching anything. Each structure holds one element
// (a grid is 2 wide) when it reads the text; what it holds after is shown.
TEST(InterpretedProgram, ARefusedTextEmptiesAMapAndLeavesTheOtherStructuresAsTheyWere)
{
    struct ReadCase {
        const char* kind;
        const char* text;
        const char* fill; // the call that gives it one element
        const char* size; // the call that measures it
        int after;
    };
    const ReadCase cases[] = {
        {"ds_map", "94010000", "ds_map_add", "ds_map_size", 0},
        {"ds_map", "93010000", "ds_map_add", "ds_map_size", 0},
        {"ds_map", "0:3FX:1", "ds_map_add", "ds_map_size", 0},
        {"ds_map", "9", "ds_map_add", "ds_map_size", 0},
        {"ds_list", "30010000", "ds_list_add", "ds_list_size", 1},
        {"ds_stack", "68000000", "ds_stack_push", "ds_stack_size", 1},
        {"ds_queue", "CC000000", "ds_queue_enqueue", "ds_queue_size", 1},
        {"ds_priority", "F8010000", "ds_priority_add", "ds_priority_size", 1},
        {"ds_grid", "5C020000", "ds_grid_set", "ds_grid_width", 2},
    };
    const Expr target = Global("target");
    std::string script;
    std::vector<std::string> expected;
    for (const ReadCase& c : cases) {
        const std::string kind = c.kind;
        const bool grid = kind == "ds_grid";
        script += Store("target", Call(kind + "_create", grid ? std::vector<Expr>{Int(2), Int(1)} : std::vector<Expr>{}));
        std::vector<Expr> fill = {target, Str("k")};
        if (grid) fill = {target, Int(0), Int(0), Str("kept")};
        else if (kind == "ds_map" || kind == "ds_priority") fill.push_back(Int(1));
        script += Do(Call(c.fill, fill));
        script += Do(Call(kind + "_read", {target, Str(c.text)})) + PrintLine(Call(c.size, {target}));
        expected.push_back("ds " + std::to_string(c.after));
    }
    TempFolder folder;
    WriteGame(folder.File("game.win"), {{"qnl_GlobalScript_reads", script + "exit.i\n"}});
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-headless", "-jsonErrors"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, expected)) << run.output;
    EXPECT_NE(run.output.find("ds_map_read :: corrupt text: header 404 is not a ds_map text"), std::string::npos) << run.output;
}

} // namespace programs_data_structures
