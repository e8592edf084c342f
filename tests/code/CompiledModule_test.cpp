/*
 * Binds a small hand-built module to the run time and checks the ids written into its variable,
 * builtin and function tables. CompiledModule_BindVariables runs after the module is loaded, and
 * CompiledModule_BindAfterChunks then finishes the work, returning false if a builtin has no
 * match. Other tests cover the member capacity for new structs, the stack trace head that a module
 * hands over, and the table of built-in functions. The tables are process-wide, so every test
 * starts and ends with a reset.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "code/Code_Error.h"
#include "code/Code_Prototypes.h"
#include "code/ObjectBase.h"
#include "common/ConsoleCapture.h"
#include "run/Run_Main.h"
#include "TestModule.h"
#include "common/BuiltinCall.h"

namespace {

void Event_Nothing(CInstance*, CInstance*) {}
// Reports success without writing a result, which is enough for tests that only need the
// variable's index.
bool ReadNothing(CInstance*, int32_t, RValue*) { return true; }

class Binding : public testing::Test {
protected:
    void SetUp() override
    {
        TestRun_Reset(true);
        // The order of registration decides the ids: argument is variable 0 and x is 1, while
        // draw_sprite is function 0 and camera_shake is 1.
        Variable_BuiltIn_Add("argument", ReadNothing, nullptr);
        Variable_BuiltIn_Add("x", ReadNothing, nullptr);
        Function_Add("draw_sprite", F_Nothing, -1, false);
        Function_Add("camera_shake", F_Nothing, 0, false);
        module.variables = {{"alpha_target", -1}, {"hp", -1}, {"x", -1}, {"undefined", -1}};
        // The first two entries, alpha_target and hp, are the instance variables; the other two
        // are resolved as global names.
        module.instanceVariables = 2;
        // Listed in the opposite order to their registration, so an id that was merely copied from
        // the position would be wrong.
        module.builtins = {{"camera_shake", 0}, {"draw_sprite", 0}};
        module.AddFunction("qnl_Object_obj_player_Step_0", Compiled_FromEvent(Event_Nothing));
        module.AddFunction("camera_shake", Compiled_FromEvent(Event_Nothing));
    }
    void TearDown() override { TestRun_Reset(false); }
    TestModule module;
};

TEST_F(Binding, ResolvesVariablesBuiltinsAndFunctionRecords)
{
    CompiledModuleInfo* info = module.Load();
    CompiledModule_BindVariables(info);
    ConsoleCapture capture;
    ASSERT_TRUE(CompiledModule_BindAfterChunks(info));

    // Names handed out at run time before the load keep the first ids.
    const int32_t first = module.variables[0].id;
    EXPECT_GE(first, 100000);
    EXPECT_EQ(module.variables[1].id, first + 1);
    EXPECT_EQ(module.variables[2].id, 1);         // the built-in variable x
    EXPECT_EQ(module.variables[3].id, first + 2); // a global name after the two placed ones
    EXPECT_EQ(Variable_FindSlot("hp"), first + 1);
    EXPECT_EQ(module.builtins[0].id, 1);
    EXPECT_EQ(module.builtins[1].id, 0);
    EXPECT_EQ(module.functionRecords[0].id, 100000); // matches nothing: keeps its preset
    EXPECT_EQ(module.functionRecords[1].id, 1);      // a built-in of that name
    // The timings differ from run to run and are matched as any digits; the counts must agree with
    // the two function records and four variables set up above.
    const std::regex line("ZBC lookup took \\d+ \\(\\d+\\) \\(\\d+\\) \\(\\d+\\) ms with 2 userfuncs 2 patched funcs 4 vars\n");
    EXPECT_TRUE(std::regex_match(capture.Output(), line)) << capture.Output();
}

TEST_F(Binding, AModuleCallingAnUnknownBuiltinIsRefused)
{
    // Added before Load, so the module is presented with the unknown name already in its table.
    module.builtins.push_back({"no_such_builtin", 0});
    CompiledModuleInfo* info = module.Load();
    CompiledModule_BindVariables(info);
    ConsoleCapture capture;
    EXPECT_FALSE(CompiledModule_BindAfterChunks(info));
    EXPECT_EQ(g_ExitCode, 1);
    EXPECT_EQ(g_NewRoom, kNewRoomQuit);
    EXPECT_NE(capture.Output().find("Error on load\nUnable to find function no_such_builtin\n"), std::string::npos);
}

// The module's instance-variable capacity sizes every struct made after the
// binding; a module that gives none leaves the size as it was.
TEST_F(Binding, TheModulesVariableCapacitySizesNewStructs)
{
    const int32_t before = g_StructMemberCapacity;
    struct CapacityCase {
        int32_t count;
        int32_t capacity;
        int32_t structCapacity;
    };
    // A positive capacity is taken as it is, even when it is smaller than the variable count, as
    // in the second case. Zero and negative values leave the earlier size in place.
    const CapacityCase cases[] = {{2, 40, 40}, {2, 1, 1}, {2, 0, before}, {0, -3, before}};
    for (const CapacityCase& c : cases) {
        // Undoes the previous case, so that an unchanged size can be told from one left over from
        // it.
        g_StructMemberCapacity = before;
        CompiledModuleInfo* info = module.Load();
        // Overrides the loaded values before the binding reads them.
        info->variableCount = c.count;
        info->variableCapacity = c.capacity;
        CompiledModule_BindVariables(info);
        EXPECT_EQ(g_StructMemberCapacity, c.structCapacity) << c.count << " " << c.capacity;
        RValue made;
        Value_NewStruct(&made);
        EXPECT_EQ(made.obj->m_numMembers, c.structCapacity) << c.count << " " << c.capacity;
    }
    g_StructMemberCapacity = before;
}

TEST_F(Binding, TheModuleHandsOverItsStackTraceHead)
{
    StackTraceFrame* privateHead = nullptr;
    module.Load()->stackTraceHead = &privateHead;
    // Freeing must return the address to the run time's own head, since the module's head may not
    // outlive it; here it is a local variable.
    CompiledModule_Free();
    EXPECT_EQ(g_StackTraceHeadAddress, &g_StackTraceHead);
    CompiledModuleInfo* info = module.Load();
    EXPECT_EQ(g_StackTraceHeadAddress, info->stackTraceHead);
}

TEST(BuiltinTable, AddsFindsAndReportsDoubleRegistration)
{
    TestRun_Reset(true);
    // Fills ids 0 to 500: first takes 0 and filler the other 500, so the table has to hold more
    // than 500 entries.
    for (int i = 0; i < 501; ++i) Function_Add(i == 0 ? "first" : "filler", F_Nothing, i == 0 ? 2 : -1, false);
    EXPECT_EQ(g_BuiltinFunctionCount, 501);
    EXPECT_EQ(g_BuiltinFunctionCapacity, 1000);
    EXPECT_EQ(Function_Find("filler"), 500); // the last registration wins
    const char* name = nullptr;
    BuiltinHandler handler = nullptr;
    int32_t argc = 0;
    ASSERT_TRUE(Function_GetInfo(0, &name, &handler, &argc));
    EXPECT_STREQ(name, "first");
    EXPECT_EQ(argc, 2);
    // 501 is one past the last id. The call fails and leaves the name from the successful call
    // untouched.
    EXPECT_FALSE(Function_GetInfo(501, &name, &handler, &argc));
    EXPECT_STREQ(name, "first");

    ConsoleCapture capture;
    g_ErrorQuitting = false;
    // The repeated name is reported but still added, as entry 501, and lookups now find it instead
    // of entry 0.
    Function_Add("first", F_Nothing, 0, false);
    EXPECT_NE(capture.Output().find("Function_Add being called twice for the same function name first"), std::string::npos);
    EXPECT_EQ(Function_Find("first"), 501);

    // Starts at a value no lookup here returns, so the -1 must have been written by the failing
    // call.
    int32_t id = 7;
    EXPECT_FALSE(Script_FindIdByName("", &id));
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(Script_FindIdByName("missing", &id));
    EXPECT_TRUE(Script_FindIdByName("first", &id));
    EXPECT_EQ(id, 501);
    TestRun_Reset(false);
}

} // namespace
