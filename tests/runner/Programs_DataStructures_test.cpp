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

} // namespace programs_data_structures
