/*
 * Loads small script chunks over a module of three compiled functions and checks the script table
 * that results: slots, names, ids, lookup and running. The fixture registers the functions in a
 * fixed order, which gives them the code indices 0 to 2 that the tests rely on. A test loads its
 * chunk first, then calls Script_Prepare where it needs functions bound or global scripts run. The
 * functions append to g_ran, so a test can compare what ran, and in which order, with a list.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "code/Code_Error.h"
#include "common/ConsoleCapture.h"
#include "datafile/DataFile.h"
#include "run/Run_Main.h"
#include "../code/TestModule.h"
#include "common/ScriptChunk.h"

TestModule* TestModule::s_current = nullptr;

namespace {

std::vector<std::string> g_ran;

RValue* Global_First(CInstance*, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_GlobalScript_first", 1);
    g_ran.push_back("first");
    // Asking for the end of the game from inside the first global script is what must keep
    // Script_Prepare from calling the second.
    g_NewRoom = kNewRoomEndGame;
    return &result;
}

RValue* Global_Second(CInstance*, CInstance*, RValue& result, int32_t, RValue**)
{
    g_ran.push_back("second");
    return &result;
}

RValue* Script_Shake(CInstance*, CInstance*, RValue& result, int32_t argc, RValue**)
{
    g_ran.push_back("shake " + std::to_string(argc));
    return &result;
}

class Scripts : public testing::Test {
protected:
    void SetUp() override
    {
        TestRun_Reset(true);
        g_ran.clear();
        // The order of these calls matters: the shake script becomes function 0 and the two global
        // scripts 1 and 2.
        module.AddFunction("qnl_Script_camera_shake", Compiled_FromScript(Script_Shake));
        module.AddFunction("qnl_GlobalScript_first", Compiled_FromScript(Global_First));
        module.AddFunction("qnl_GlobalScript_second", Compiled_FromScript(Global_Second));
        module.Load();
    }
    void TearDown() override { TestRun_Reset(false); }
    TestModule module;
};

TEST_F(Scripts, EmptySlotIsMissingFuncAndLaterIdsKeepTheirPosition)
{
    // The empty slot 1 still counts, so camera_shake in slot 2 gets the id 100000 + 2 = 100002.
    // Script_Exists accepts a plain index as well as an id, and refuses slot 1 in both forms.
    ScriptChunk chunk({{"qnl_Script_a", 0}, {nullptr, 0}, {"qnl_Script_camera_shake", 0}});
    ASSERT_TRUE(chunk.Load());
    EXPECT_EQ(Script_Count(), 3);
    EXPECT_EQ(Script_GetByIndex(1), nullptr);
    EXPECT_STREQ(Script_GetName(1), "<undefined>");
    EXPECT_EQ(Script_FindIndexByName("camera_shake"), 100002);
    EXPECT_EQ(Script_FindByName("Missing Func"), 1);
    EXPECT_TRUE(Script_Exists(100002));
    EXPECT_TRUE(Script_Exists(2));
    EXPECT_FALSE(Script_Exists(100001));
    EXPECT_FALSE(Script_Exists(1));
}

TEST_F(Scripts, NamesLoseOnlyTheScriptPrefix)
{
    ScriptChunk chunk({{"qnl_Script_camera_shake", 0}, {"plain_name", 0}});
    ASSERT_TRUE(chunk.Load());
    EXPECT_STREQ(Script_GetName(100000), "camera_shake");
    EXPECT_STREQ(Script_GetName(1), "plain_name");
    EXPECT_STREQ(Script_GetName(5), "<undefined>");
    EXPECT_STREQ(Script_GetName(-1), "<undefined>");
}

TEST_F(Scripts, FindIndexByNamePrefersTheLaterSlot)
{
    // Slot 0 holds the bare name and slot 1 comes to the same name once its prefix is cut, so both
    // slots match and the higher one must win.
    ScriptChunk chunk({{"camera_shake", 0}, {"qnl_Script_camera_shake", 0}});
    ASSERT_TRUE(chunk.Load());
    EXPECT_EQ(Script_FindIndexByName("camera_shake"), 100001);
    EXPECT_EQ(Script_FindIndexByName("qnl_Script_camera_shake"), 100001);
    EXPECT_EQ(Script_FindIndexByName("nothing"), -1);
}

TEST_F(Scripts, PrepareBindsCompiledEntriesAndScriptsRunById)
{
    // The code entry has its top bit set above index 0, and the script must still load and bind to
    // Script_Shake.
    ScriptChunk chunk({{"qnl_Script_camera_shake", 0x80000000u}});
    ASSERT_TRUE(chunk.Load());
    ASSERT_TRUE(Script_Prepare());
    CScript* script = Script_GetByIndex(0);
    ASSERT_NE(script->m_compiledEntry, nullptr);
    EXPECT_EQ(Script_FindByFunction(Compiled_FromScript(Script_Shake)), script);
    EXPECT_EQ(Script_FindByFunction(Compiled_FromScript(Global_First)), nullptr);
    int32_t id = -1;
    EXPECT_TRUE(Script_FindIdByName("qnl_Script_camera_shake", &id));
    EXPECT_EQ(id, 100000);
    RValue args[2];
    Value_InitReal(&args[0], 1);
    Value_InitReal(&args[1], 2);
    RValue result;
    Value_InitUnset(&result);
    EXPECT_TRUE(Script_PerformByIndex(100000, nullptr, nullptr, 2, result, args));
    EXPECT_EQ(g_ran, std::vector<std::string>{"shake 2"});
}

TEST_F(Scripts, AGlobalScriptThatEndsTheGameStopsTheRest)
{
    ScriptChunk chunk({{"qnl_Script_camera_shake", 0}});
    ASSERT_TRUE(chunk.Load());
    // These are indices into the module's functions, not script ids: 1 is Global_First and 2 is
    // Global_Second. They have to be set before Script_Prepare, which runs them.
    const int32_t globals[] = {1, 2};
    Script_SetGlobalScripts(globals, 2);
    ASSERT_TRUE(Script_Prepare());
    EXPECT_EQ(g_ran, std::vector<std::string>{"first"});
}

TEST_F(Scripts, ACodeIndexBeyondTheCompiledFunctionsRejectsTheChunk)
{
    // With three functions the valid code indices are 0 to 2, so 3 is the first one out of range.
    ScriptChunk chunk({{"qnl_Script_camera_shake", 0}, {"qnl_Script_broken", 3}});
    ConsoleCapture capture;
    EXPECT_FALSE(chunk.Load());
    EXPECT_EQ(g_ExitCode, 1);
    EXPECT_NE(capture.Output().find("Error on load\nSCPT: script 1 (qnl_Script_broken) names code entry 3 of 3\n"), std::string::npos);
}

TEST_F(Scripts, ListIdsAppendsEveryScriptId)
{
    ScriptChunk chunk({{"a", 0}, {nullptr, 0}, {"b", 0}});
    ASSERT_TRUE(chunk.Load());
    // The 7 already in the list shows that ids are appended and nothing is cleared. The empty slot
    // 1 is listed too, as 100001.
    std::vector<int32_t> ids{7};
    Script_ListIds(ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{7, 100000, 100001, 100002}));
}

} // namespace
