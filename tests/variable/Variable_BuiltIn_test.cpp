/*
 * Checks the table of built-in variables through its public calls: ids follow registration order,
 * and reads and writes go through each entry's getter and setter. The fixture fills the table
 * before a test and clears it afterwards, because the table, its count and the error flags are
 * globals shared by the whole process. Probe accessors note their arguments in file-level
 * variables, and message boxes are diverted into a vector so that an overflow can be checked. The
 * last test skips the fixture and looks at the flags of global ids alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/Code_Error.h"
#include "code/Code_VariableAccess.h"
#include "common/ScriptErrorCapture.h"
#include "linux/MessageBox.h"
#include "run/Run_Main.h"
#include "variable/Variable_BuiltIn.h"

namespace {

// Outlives each test, so SetUp empties it.
std::vector<std::string> s_boxes;
void RecordBox(const char* text) { s_boxes.emplace_back(text); }

// Getters and setters that say what they were given.
CInstance* s_lastSelf = nullptr;
int32_t s_lastIndex = 0;
bool GV_Probe(CInstance* self, int32_t arrayIndex, RValue* out)
{
    s_lastSelf = self;
    s_lastIndex = arrayIndex;
    // The output is a fixed number, so a read that returns it must have come through this getter.
    Value_InitReal(out, 42.0);
    return true;
}
bool SV_Probe(CInstance* self, int32_t arrayIndex, RValue* value)
{
    s_lastSelf = self;
    s_lastIndex = arrayIndex;
    // Accepts 3 and refuses other numbers, so a test can see both answers come back through
    // Variable_BuiltIn_Set.
    return value->real == 3.0;
}

class BuiltinVariables : public testing::Test {
protected:
    void SetUp() override
    {
        g_NoErrors = true;
        g_ErrorQuitting = false;
        s_boxes.clear();
        // Set before the table is filled, so a box raised during Init is recorded too.
        MessageBox_SetShower(RecordBox);
        Variable_BuiltIn_Init();
    }
    void TearDown() override
    {
        Variable_BuiltIn_Clear();
        MessageBox_SetShower(nullptr);
        g_NoErrors = false;
        g_ErrorQuitting = false;
    }
};

TEST_F(BuiltinVariables, RegistrationOrderIsTheIdSpace)
{
    // The two runs of ids meet here: drawn_by_sequence is 91 and argument_relative is 92. Rows
    // written as g + n follow the boundary if it moves.
    const int32_t g = g_FirstGlobalBuiltin;
    EXPECT_EQ(g, 92);
    // The rows pin the edges of runs of names: argument0 at 94 and argument15 at 109 leave room
    // for exactly sixteen. The last two must not be found; "X" misses although "x" is 0, so lookup
    // respects case.
    const struct {
        const char* name;
        int32_t index;
    } rows[] = {
        {"x", 0}, {"y", 1}, {"object_index", 14}, {"id", 15}, {"alarm", 16}, {"timeline_loop", 53}, {"async_load", 54},
        {"event_data", 55}, {"phy_rotation", 56}, {"phy_col_normal_y", 83}, {"display_aa", 84}, {"webgl_enabled", 86},
        {"drawn_by_sequence", 91}, {"argument_relative", g}, {"argument", g + 1}, {"argument0", g + 2},
        {"argument15", g + 17}, {"argument_count", g + 18}, {"room", g + 25}, {"mouse_x", g + 67}, {"audio_bus_main", g + 100},
        {"os_type", g + 101}, {"browser_height", g + 106}, {"rollback_current_frame", g + 107}, {"rollback_api_server", g + 112},
        {"wallpaper_config", g + 113}, {"wallpaper_subscription_data", g + 114}, {"no_such_variable", -1}, {"X", -1},
    };
    for (const auto& row : rows) EXPECT_EQ(Variable_BuiltIn_Find(row.name), row.index) << row.name;
    // 92 + 115 makes 207 entries, the last being wallpaper_subscription_data at 206.
    EXPECT_EQ(g_BuiltinVariableCount, g + 115);
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i) {
        // A name held by two entries would fail here for the earlier one, since lookup answers the
        // later index.
        EXPECT_EQ(Variable_BuiltIn_Find(Variable_BuiltIn_GetName(i)), i) << "each name once: " << Variable_BuiltIn_GetName(i);
        EXPECT_NE(g_BuiltinVariables[i].getter, nullptr);
        EXPECT_EQ(g_BuiltinVariables[i].canSet, g_BuiltinVariables[i].setter != nullptr);
    }
}

TEST_F(BuiltinVariables, IndicesOutsideTheTable)
{
    EXPECT_STREQ(Variable_BuiltIn_GetName(-1), "<unknown built-in variable>");
    EXPECT_STREQ(Variable_BuiltIn_GetName(g_BuiltinVariableCount), "<unknown built-in variable>");
    RValue out;
    // Starts as a real, so the kind check below proves that a failed read resets the output to
    // unset.
    Value_InitReal(&out, 5.0);
    EXPECT_FALSE(Variable_BuiltIn_Get(nullptr, g_BuiltinVariableCount, ARRAY_INDEX_NONE, &out));
    EXPECT_EQ(out.kind, VALUE_UNSET);
    EXPECT_FALSE(Variable_BuiltIn_Get(nullptr, -1, ARRAY_INDEX_NONE, &out));
    RValue value;
    Value_InitReal(&value, 1.0);
    // An index outside the table is refused silently, whereas a read-only variable reports an
    // error.
    EXPECT_EQ(ScriptError_Capture([&] { EXPECT_FALSE(Variable_BuiltIn_Set(nullptr, g_BuiltinVariableCount, 0, &value)); }), "");
}

TEST_F(BuiltinVariables, ReadsAndWritesGoThroughTheEntry)
{
    Variable_BuiltIn_Add("probe", GV_Probe, SV_Probe);
    const int32_t index = Variable_BuiltIn_Find("probe");
    ASSERT_EQ(index, g_BuiltinVariableCount - 1);
    // The probe only stores this pointer, so a distinct non-null address is enough to stand for an
    // instance.
    auto* self = reinterpret_cast<CInstance*>(&s_lastIndex);

    RValue out;
    Value_InitUnset(&out);
    EXPECT_TRUE(Variable_BuiltIn_Get(self, index, 3, &out));
    EXPECT_EQ(out.real, 42.0);
    EXPECT_EQ(s_lastSelf, self);
    EXPECT_EQ(s_lastIndex, 3);

    RValue value;
    Value_InitReal(&value, 3.0);
    EXPECT_TRUE(Variable_BuiltIn_Set(nullptr, index, ARRAY_INDEX_NONE, &value));
    EXPECT_EQ(s_lastIndex, ARRAY_INDEX_NONE);
    Value_InitReal(&value, 4.0);
    EXPECT_FALSE(Variable_BuiltIn_Set(nullptr, index, 0, &value)) << "the setter's own answer";
}

TEST_F(BuiltinVariables, ReadOnlyVariablesRefuseWrites)
{
    RValue value;
    Value_InitReal(&value, 1.0);
    const std::string error = ScriptError_Capture([&] {
        EXPECT_FALSE(Variable_BuiltIn_Set(nullptr, Variable_BuiltIn_Find("object_index"), ARRAY_INDEX_NONE, &value));
    });
    EXPECT_NE(error.find("unable to set built in variable object_index\n"), std::string::npos) << error;
}

TEST_F(BuiltinVariables, TheTableHoldsFiveHundredAndALaterNameWinsItsLookup)
{
    Variable_BuiltIn_Add("x", GV_Probe, nullptr);
    EXPECT_EQ(Variable_BuiltIn_Find("x"), g_BuiltinVariableCount - 1) << "a name registered twice maps to the later index";
    // Each filler is named after the count before it is added, so its number equals its index: "x"
    // takes 207, filler208 takes 208 and filler499 fills the last slot.
    while (g_BuiltinVariableCount < kBuiltinVariableMax)
        Variable_BuiltIn_Add(("filler" + std::to_string(g_BuiltinVariableCount)).c_str(), GV_Probe, nullptr);
    EXPECT_TRUE(s_boxes.empty());

    Variable_BuiltIn_Add("one_too_many", GV_Probe, SV_Probe);
    EXPECT_EQ(g_BuiltinVariableCount, kBuiltinVariableMax);
    EXPECT_EQ(Variable_BuiltIn_Find("one_too_many"), -1);
    ASSERT_EQ(s_boxes.size(), 1u);
    EXPECT_EQ(s_boxes[0], "INTERNAL ERROR: Adding too many variables");
    EXPECT_STREQ(Variable_BuiltIn_GetName(kBuiltinVariableMax - 1), "filler499");
}

TEST_F(BuiltinVariables, ClearEmptiesTheTableAndItsFlagsAndInitRebuildsIt)
{
    Variable_ResetGlobalFlags();
    // Entry n stands for id 100000 + n, so 100001 is the one marked.
    const uint8_t flags[] = {0, 1};
    Variable_SetGlobalFlags(flags, 2);
    EXPECT_EQ(Variable_IsGlobalId(100001), 1);
    const int32_t count = g_BuiltinVariableCount;

    Variable_BuiltIn_Clear();
    EXPECT_EQ(g_BuiltinVariableCount, 0);
    EXPECT_EQ(Variable_BuiltIn_Find("x"), -1);
    EXPECT_EQ(g_BuiltinVariables[0].name, nullptr);
    EXPECT_EQ(Variable_IsGlobalId(100001), 0) << "the global flags go with the table";

    Variable_BuiltIn_Init();
    EXPECT_EQ(g_BuiltinVariableCount, count);
    EXPECT_EQ(Variable_BuiltIn_Find("wallpaper_subscription_data"), count - 1);
}

// Ids below 100000, negative ids and ids past the three flags given all answer 0, as does 100000
// once the flags are freed.
TEST(GlobalVariableFlags, MarkUserIdsInsideTheTable)
{
    Variable_ResetGlobalFlags();
    EXPECT_EQ(Variable_IsGlobalId(100000), 0);
    EXPECT_EQ(Variable_IsGlobalId(109999), 0);
    const uint8_t flags[] = {1, 0, 1};
    Variable_SetGlobalFlags(flags, 3);
    const struct {
        int32_t slot;
        uint8_t expected;
    } rows[] = {{100000, 1}, {100001, 0}, {100002, 1}, {100003, 0}, {99999, 0}, {5, 0}, {-1, 0}};
    for (const auto& row : rows) EXPECT_EQ(Variable_IsGlobalId(row.slot), row.expected) << row.slot;
    Variable_FreeGlobalFlags();
    EXPECT_EQ(Variable_IsGlobalId(100000), 0);
}

} // namespace
