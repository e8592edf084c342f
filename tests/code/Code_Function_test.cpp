/*
 * Checks the table of built-in functions: the order in which groups register, lookup by name,
 * duplicates, replacement, and a script that has the name of a built-in. Function_Add appends a
 * row and Function_Find answers its index or -1, so the tests register names and compare indices.
 * The table is global; Function_Clear empties it as a relaunch would, and several tests register
 * again after it to show that no entry of an earlier run is still found.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/Code_Function.h"
#include "run/Run_Builtins.h"
#include "common/ConsoleCapture.h"
#include "common/ScriptErrorCapture.h"
#include "datafile/DataFile.h"
#include "TestModule.h"

namespace {

void Handler(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void Replacement(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

class BuiltinRegistration : public testing::Test {
protected:
    void SetUp() override { TestRun_Reset(true); }
    void TearDown() override
    {
        Console_EnableLoaderOutput(false);
        TestRun_Reset(false);
    }
};

TEST_F(BuiltinRegistration, GroupsRegisterInTheirFixedOrder)
{
    // Turned on before registering, since the group names are written during it; TearDown turns it
    // off again.
    Console_EnableLoaderOutput(true);
    ConsoleCapture console;
    Run_RegisterBuiltins();
    EXPECT_EQ(console.Debug(), "Game..Math..Graphic..File..Resource..Interaction..3D..Particle..Misc..Time..DS..Sound..Physics..Gamepad.."
                               "Buffers..Networking..Shaders..Zebbo..Multiplayer..Fini\n");
    // Entry indices follow the group order: the game family's 100 names open
    // the table, "move_random" first and "rectangle_in_circle" last, the type
    // tests (Math) follow with the math family's 180 names,
    // the interpreter's and the collector's built-ins (Misc) come before the
    // time family, and the engine and platform built-ins (Zebbo) after it,
    // their own rows before the internals.
    ASSERT_GT(g_BuiltinFunctionCount, 0);
    EXPECT_STREQ(g_BuiltinFunctions[0].name, "move_random");
    EXPECT_STREQ(g_BuiltinFunctions[84].name, "game_end");
    EXPECT_STREQ(g_BuiltinFunctions[99].name, "rectangle_in_circle");
    EXPECT_STREQ(g_BuiltinFunctions[100].name, "is_bool");
    EXPECT_STREQ(g_BuiltinFunctions[101].name, "is_real");
    // The math family starts at index 100 and has 180 names, so its last one is at 100 + 180 - 1 =
    // 279.
    EXPECT_EQ(Function_Find("weak_ref_any_alive"), 279);
    EXPECT_LT(Function_Find("screen_save"), Function_Find("file_find_first"));
    EXPECT_LT(Function_Find("file_find_first"), Function_Find("keyboard_check"));
    EXPECT_LT(Function_Find("keyboard_check"), Function_Find("matrix_get"));
    EXPECT_LT(Function_Find("weak_ref_any_alive"), Function_Find("screen_save"));
    EXPECT_LT(Function_Find("vertex_buffer_exists"), Function_Find("vertex_format_begin"));
    EXPECT_LT(Function_Find("debug_get_callstack"), Function_Find("gc_collect"));
    EXPECT_LT(Function_Find("gc_get_target_frame_time"), Function_Find("time_source_create"));
    EXPECT_LT(Function_Find("time_source_create"), Function_Find("@@NewQNLObject@@"));
    EXPECT_LT(Function_Find("device_mouse_x"), Function_Find("@@NewQNLObject@@"));
}

TEST_F(BuiltinRegistration, ADuplicateIsReportedOnlyUntilTheTableIsCleared)
{
    Function_Add("draw_thing", &Handler, 1, false);
    const std::string error = ScriptError_Capture([] { Function_Add("draw_thing", &Replacement, 2, false); });
    EXPECT_NE(error.find("Function_Add being called twice for the same function name draw_thing"), std::string::npos) << error;
    // The duplicate is reported but still takes a row: the first is at 0, the second at 1, and
    // lookup answers the later one.
    EXPECT_EQ(Function_Find("draw_thing"), 1);
    EXPECT_EQ(g_BuiltinFunctionCount, 2);
    // After the table is cleared (a relaunch) the name registers quietly.
    Function_Clear();
    EXPECT_EQ(ScriptError_Capture([] { Function_Add("draw_thing", &Handler, 1, false); }), "");
}

// Each run after the first registers after an emptied table, as a relaunch
// does; the names are probed after the last run.
TEST_F(BuiltinRegistration, EachRunFindsOnlyItsOwnEntries)
{
    // Static arrays keep one address for all runs, so a run can pass the very same pointer again.
    // Separate arrays also cannot share an address, which equal string literals might.
    static const char kA[] = "reg_a";
    static const char kB[] = "reg_b";
    static const char kC[] = "reg_c";
    static const char kD[] = "reg_d";
    // The same text as kB at another address.
    static const char kOtherB[] = "reg_b";
    struct Probe {
        const char* name;
        int32_t index;
    };
    // The runs are registered in turn, and the probes, errors and row count are checked against
    // the last one. Where that run is A, B, A, the name A is first at 0 and then at 2, so lookup
    // answers 2, B stays at 1, C is gone and the count is 3.
    struct Case {
        const char* what;
        std::vector<std::vector<const char*>> runs;
        std::vector<Probe> probes;
        std::string errors; // of the last run
    };
    const Case cases[] = {
        {"the same rows again", {{kA, kB, kC}, {kA, kB, kC}}, {{kA, 0}, {kB, 1}, {kC, 2}, {kD, -1}}, ""},
        {"fewer rows than the run before", {{kA, kB, kC}, {kA, kB}}, {{kA, 0}, {kB, 1}, {kC, -1}}, ""},
        {"fewer rows, then all again", {{kA, kB, kC}, {kA}, {kA, kB, kC}}, {{kA, 0}, {kB, 1}, {kC, 2}}, ""},
        {"a row leaves the order", {{kA, kB, kC}, {kA, kC, kD}}, {{kA, 0}, {kB, -1}, {kC, 1}, {kD, 2}}, ""},
        {"a row leaves the order after a shorter run", {{kA, kB, kC}, {kA}, {kA, kC}}, {{kA, 0}, {kB, -1}, {kC, 1}}, ""},
        {"more rows than the run before", {{kA, kB}, {kA, kB, kC}}, {{kA, 0}, {kB, 1}, {kC, 2}}, ""},
        {"the same text elsewhere", {{kA, kB}, {kA, kOtherB}}, {{kA, 0}, {kB, 1}}, ""},
        {"a name of the run before registers twice", {{kA, kB, kC}, {kA, kB, kA}}, {{kA, 2}, {kB, 1}, {kC, -1}},
         "Function_Add being called twice for the same function name reg_a"},
        {"after a run that registered a name twice", {{kA, kB, kA}, {kA, kB}}, {{kA, 0}, {kB, 1}}, ""},
        {"after a run that registered nothing", {{kA, kB}, {}, {kB}}, {{kA, -1}, {kB, 0}}, ""},
    };
    for (const Case& c : cases) {
        std::string errors;
        for (const std::vector<const char*>& run : c.runs) {
            Function_Clear();
            // Assigned anew for each run, so the duplicate reported in an earlier run does not
            // count against the last one.
            errors = ScriptError_Capture([&] {
                for (const char* name : run) Function_Add(name, &Handler, 0, false);
            });
        }
        if (c.errors.empty()) {
            EXPECT_EQ(errors, "") << c.what;
        } else {
            EXPECT_NE(errors.find(c.errors), std::string::npos) << c.what << ": " << errors;
        }
        for (const Probe& probe : c.probes) EXPECT_EQ(Function_Find(probe.name), probe.index) << c.what << ": " << probe.name;
        EXPECT_EQ(g_BuiltinFunctionCount, int32_t(c.runs.back().size())) << c.what;
    }
}

TEST_F(BuiltinRegistration, ARunFindsNoEntryItHasNotRegisteredYet)
{
    static const char kFirst[] = "reg_first";
    static const char kSecond[] = "reg_second";
    for (int run = 0; run < 2; ++run) {
        Function_Clear();
        Function_Add(kFirst, &Handler, 0, false);
        // On the second pass the name had index 1 before the clear, yet it must stay unknown until
        // it is added again.
        EXPECT_EQ(Function_Find(kSecond), -1) << "run " << run;
        // Finds no row to change and must leave nothing behind: the row added next has to keep
        // Handler and not take Replacement.
        Function_Replace(kSecond, &Replacement);
        Function_Add(kSecond, &Handler, 0, false);
        EXPECT_EQ(Function_Find(kSecond), 1) << "run " << run;
        EXPECT_EQ(g_BuiltinFunctions[1].handler, &Handler) << "run " << run;
    }
}

// Every entry of the real table is found by its name: a name the index
// could not hold would bind nothing at load.
TEST_F(BuiltinRegistration, EveryBuiltinIsFoundByItsNameRunAfterRun)
{
    for (int run = 0; run < 2; ++run) {
        Function_Clear();
        Run_RegisterBuiltins();
        for (int32_t i = 0; i < g_BuiltinFunctionCount; ++i) {
            const int32_t found = Function_Find(g_BuiltinFunctions[i].name);
            // The index may be greater than i, since a name registered twice answers its later
            // row. This is a fatal check because -1 would index the table on the next line.
            ASSERT_GE(found, i) << g_BuiltinFunctions[i].name;
            EXPECT_STREQ(g_BuiltinFunctions[found].name, g_BuiltinFunctions[i].name);
        }
    }
}

TEST_F(BuiltinRegistration, ReplaceChangesOnlyAKnownName)
{
    Function_Add("ds_grid_set", &Handler, 4, false);
    Function_Replace("ds_grid_set", &Replacement);
    Function_Replace("unknown", &Replacement);
    EXPECT_EQ(g_BuiltinFunctions[0].handler, &Replacement);
    EXPECT_EQ(g_BuiltinFunctionCount, 1);
}

TEST_F(BuiltinRegistration, AScriptOfABuiltinsNameResolvesToTheScript)
{
    Function_Add("camera_shake", &Handler, 1, false);
    Function_Add("other", &Handler, 1, false);
    datafile::DataFile file;
    const datafile::Label a = file.NewLabel();
    const datafile::Label b = file.NewLabel();
    datafile::Chunk& chunk = file.Add("SCPT");
    chunk.U32(2).Offset(a).Offset(b).Mark(a).String("first").U32(0).Mark(b).String("camera_shake").U32(1);
    const std::vector<uint8_t> bytes = file.Build();
    // The chunk's data starts at byte 16 and its length is the four-byte value at 12, just before
    // it. The whole file is passed as well, with its size.
    ASSERT_TRUE(Script_Load(bytes.data() + 16, datafile::ReadU32(bytes, 12), bytes.data(), int64_t(bytes.size())));

    struct Row {
        const char* name;
        bool found;
        int32_t id;
    };
    // Script ids are 100000 plus the position in the script table, so camera_shake, second there,
    // gives 100001 and not its built-in index 0. A name that no script has falls back to the
    // built-in's index, 1 for other.
    const Row rows[] = {{"camera_shake", true, 100001}, {"first", true, 100000}, {"other", true, 1}, {"nothing", false, -1}, {"", false, -1}};
    for (const Row& row : rows) {
        // Starts at 0, a valid index, so the -1 of a failed lookup must have been written by the
        // call.
        int32_t id = 0;
        EXPECT_EQ(Script_FindIdByName(row.name, &id), row.found) << row.name;
        EXPECT_EQ(id, row.id) << row.name;
    }
}

} // namespace
