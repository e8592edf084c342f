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

// Makes global "target" a new structure of the kind holding one element
// (a grid 2 by 1 with cell (0, 0) set).
std::string CreateHoldingOne(const std::string& kind)
{
    const Expr target = Global("target");
    const bool grid = kind == "ds_grid";
    std::string code = Store("target", Call(kind + "_create", grid ? std::vector<Expr>{Int(2), Int(1)} : std::vector<Expr>{}));
    std::vector<Expr> fill = {target, Str("k")};
    if (grid) fill = {target, Int(0), Int(0), Str("kept")};
    else if (kind == "ds_map" || kind == "ds_priority") fill.push_back(Int(1));
    const char* add = grid ? "ds_grid_set" : kind == "ds_stack" ? "ds_stack_push" : kind == "ds_queue" ? "ds_queue_enqueue" : nullptr;
    return code + Do(Call(add != nullptr ? add : kind + "_add", fill));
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
// the other structures refuse a wrong header before touching anything. Each
// structure holds one element (CreateHoldingOne) when it reads the text;
// what it holds after is shown.
TEST(InterpretedProgram, ARefusedTextEmptiesAMapAndLeavesTheOtherStructuresAsTheyWere)
{
    struct ReadCase {
        const char* kind;
        const char* text;
        const char* size; // the call that measures it
        int after;
    };
    const ReadCase cases[] = {
        {"ds_map", "94010000", "ds_map_size", 0},
        {"ds_map", "93010000", "ds_map_size", 0},
        {"ds_map", "0:3FX:1", "ds_map_size", 0},
        {"ds_map", "9", "ds_map_size", 0},
        {"ds_list", "30010000", "ds_list_size", 1},
        {"ds_stack", "68000000", "ds_stack_size", 1},
        {"ds_queue", "CC000000", "ds_queue_size", 1},
        {"ds_priority", "F8010000", "ds_priority_size", 1},
        {"ds_grid", "5C020000", "ds_grid_width", 2},
    };
    const Expr target = Global("target");
    std::string script;
    std::vector<std::string> expected;
    for (const ReadCase& c : cases) {
        const std::string kind = c.kind;
        script += CreateHoldingOne(kind);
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

// A text that stops early reads what it lacks as zeros: a missing count
// is 0, a missing kind is a real, a missing payload is 0 and a string
// takes the bytes the text still holds. A negative grid size makes a grid
// without cells, and the colon form of a map decodes lower-case digits.
// Each structure holds one element (CreateHoldingOne) before the read.
TEST(InterpretedProgram, ATextThatStopsEarlyReadsItsMissingFieldsAsZeros)
{
    const Expr target = Global("target");
    auto at = [&](const char* find, const Expr& key) { return Call(find, {target, key}); };
    const Expr listSize = Call("ds_list_size", {target});
    struct ReadCase {
        const char* kind;
        const char* text;
        std::vector<Expr> shown;
        std::vector<std::string> expected;
    };
    const ReadCase cases[] = {
        {"ds_list", "2F010000", {listSize}, {"0"}},
        {"ds_list", "2F01000002000000" "00000000000000000000F03F", {listSize, at("ds_list_find_value", Int(1))}, {"2", "0"}},
        {"ds_list", "2F01000001000000" "00000000" "0000", {listSize, at("ds_list_find_value", Int(0))}, {"1", "0"}},
        {"ds_list", "2F01000001000000" "01000000" "05000000" "6162", {listSize, at("ds_list_find_value", Int(0))}, {"1", "ab"}},
        {"ds_list", "2F01000001000000" "02000000", {Call("typeof", {at("ds_list_find_value", Int(0))}), Call("array_length", {at("ds_list_find_value", Int(0))})},
         {"array", "0"}},
        {"ds_map", "93010000" "01000000" "00000000000000000000F03F", {Call("ds_map_size", {target}), at("ds_map_find_value", Int(1))}, {"1", "0"}},
        {"ds_map", "1:6a6b:4004000000000000", {at("ds_map_find_value", Str("jk"))}, {"2.50"}},
        {"ds_map", "0:3ff0000000000000", {Call("ds_map_size", {target}), at("ds_map_find_value", Int(1))}, {"1", "0"}},
        {"ds_stack", "67000000", {Call("ds_stack_size", {target})}, {"0"}},
        {"ds_queue", "CB000000", {Call("ds_queue_size", {target})}, {"0"}},
        {"ds_priority", "F7010000", {Call("ds_priority_size", {target})}, {"0"}},
        {"ds_grid", "5B020000FFFFFFFF01000000", {Call("ds_grid_width", {target}), Call("ds_grid_height", {target})}, {"0", "1"}},
        {"ds_grid", "5B02000003000000", {Call("ds_grid_width", {target}), Call("ds_grid_height", {target})}, {"3", "0"}},
        {"ds_grid", "5B0200000100000002000000" "00000000000000000000F03F",
         {Call("ds_grid_get", {target, Int(0), Int(0)}), Call("ds_grid_get", {target, Int(0), Int(1)})}, {"1", "0"}},
    };
    std::string script;
    std::vector<std::string> expected;
    for (const ReadCase& c : cases) {
        const std::string kind = c.kind;
        script += CreateHoldingOne(kind);
        script += Do(Call(kind + "_read", {target, Str(c.text)}));
        for (const Expr& shown : c.shown) script += PrintLine(shown);
        for (const std::string& line : c.expected) expected.push_back("ds " + line);
    }
    TempFolder folder;
    WriteGame(folder.File("game.win"), {{"qnl_GlobalScript_short", script + "exit.i\n"}});
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-headless", "-jsonErrors"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, expected)) << run.output;
    EXPECT_EQ(run.output.find("corrupt text"), std::string::npos) << run.output;
}

} // namespace programs_data_structures
