/*
 * Checks how built-ins, scripts and events are called, both directly by index and through code
 * entries run by Code_Execute. The small functions at the top stand in for compiled code and log
 * each call in g_calls, which the tests compare as a whole, so a missing, extra or misplaced call
 * fails. Stack frames are checked the same way: a guard puts a frame on the list at
 * g_StackTraceHead, and the trace built-in writes that list into the log. The fixture registers
 * the same functions before each test, and tests refer to the module's functions by position.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "common/ConsoleCapture.h"
#include "object/Object_Main.h"
#include "run/Run_Main.h"
#include "TestModule.h"

// The one definition of the static member for the whole test program; a second one in another test
// source would not link.
TestModule* TestModule::s_current = nullptr;

namespace {

// SetUp empties this log but leaves the two values below alone, so a test must call the record
// built-in before it reads them.
std::vector<std::string> g_calls;
int32_t g_seenArgc = -1;
double g_seenFirst = 0;

void F_Record(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // The name is copied during the call because g_CurrentBuiltin is null again once the call is
    // over.
    g_calls.push_back(g_CurrentBuiltin != nullptr ? g_CurrentBuiltin->name : "<none>");
    g_seenArgc = argc;
    // With argc 0 the arguments are not touched and 0 is stored. Otherwise the first one is read
    // as a real without looking at its kind, so callers must pass a real.
    g_seenFirst = argc > 0 ? args[0].real : 0;
    Value_InitReal(&result, 42);
}

void F_Trace(RValue&, CInstance*, CInstance*, int32_t, RValue*)
{
    std::string trace;
    // Walks from the innermost frame outwards and writes "name:line " for each. The space after
    // the last frame stays, so the expected texts end in one too.
    for (StackTraceFrame* f = g_StackTraceHead; f != nullptr; f = f->next) trace += std::string(f->functionName) + ":" + std::to_string(f->line) + " ";
    g_calls.push_back(trace);
}

void Event_Step(CInstance*, CInstance*)
{
    StackFrameGuard frame("qnl_Object_obj_camera_Step_0", 1);
    g_calls.push_back("event");
}

RValue* Script_Shake(CInstance*, CInstance*, RValue& result, int32_t argc, RValue**)
{
    // The frame lasts as long as this local, so it is gone from the trace when the function
    // returns.
    StackFrameGuard frame("qnl_Script_camera_shake", 1);
    Value_InitReal(&result, argc);
    g_calls.push_back("script argc=" + std::to_string(argc));
    return &result;
}

RValue* Script_CallsTrace(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_outer", 3);
    frame.Line(7);
    // The count passed is 0, so this element only provides a valid address.
    RValue none[1];
    Script_PerformByIndex(Function_Find("trace"), self, other, 0, result, none);
    return &result;
}

// Names the self and other it was called with, and the frames above it.
RValue* Script_Callee(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_callee", 1);
    // The pointers are logged as decimal numbers, so made-up addresses such as 16 and 32 can be
    // compared as "16,32".
    g_calls.push_back(std::to_string(reinterpret_cast<uintptr_t>(self)) + "," + std::to_string(reinterpret_cast<uintptr_t>(other)));
    RValue none[1];
    Script_PerformByIndex(Function_Find("trace"), self, other, 0, result, none);
    return &result;
}

RValue* Script_CallsOn(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    static constexpr StackFrameSite kSite = {"qnl_Script_caller", 2};
    // Self and other are handed to the frame here and read back from it for both calls below,
    // which is what the test is about.
    CallerFrameGuard frame(kSite, self, other);
    Script_Callee(frame.Self(), frame.Other(), result, 0, nullptr);
    // Only the line changes between the two calls, so the two traces must differ in just that
    // number, 2 and then 5.
    frame.Line(5);
    Script_Callee(frame.Self(), frame.Other(), result, 0, nullptr);
    return &result;
}

// TestRun_Reset brackets each test, with true before and false after. Tests may therefore leave
// the execution flag or the code table changed.
class Calls : public testing::Test {
protected:
    void SetUp() override
    {
        TestRun_Reset(true);
        g_calls.clear();
        g_CodeExecutionOff = false;
        Function_Add("record", F_Record, 1, false);
        Function_Add("trace", F_Trace, 0, false);
        // The order matters: tests use 0 for the shake script, 1 for the step event and 2 for the
        // outer script. A new function belongs at the end, and the load error test, which expects
        // three entries, must then change as well.
        module.AddFunction("qnl_Script_camera_shake", Compiled_FromScript(Script_Shake));
        module.AddFunction("qnl_Object_obj_camera_Step_0", Compiled_FromEvent(Event_Step));
        module.AddFunction("qnl_Script_outer", Compiled_FromScript(Script_CallsTrace));
        module.Load();
    }
    void TearDown() override { TestRun_Reset(false); }
    TestModule module;
};

TEST_F(Calls, CallBuiltinByIndexClearsTheResultAndSetsTheCurrentBuiltin)
{
    RValue arg;
    Value_InitReal(&arg, 3.5);
    RValue* argv[] = {&arg};
    RValue result;
    // The result starts as a string, so reading the real 42 afterwards shows that the old value
    // was replaced.
    Value_InitStringCopy(&result, "old");
    RValue* out = CallBuiltinByIndex(nullptr, nullptr, result, 1, Function_Find("record"), argv);
    EXPECT_EQ(out, &result);
    EXPECT_EQ(g_calls, std::vector<std::string>{"record"});
    EXPECT_EQ(g_seenFirst, 3.5);
    EXPECT_EQ(result.real, 42);
    EXPECT_EQ(g_CurrentBuiltin, nullptr);
}

TEST_F(Calls, ArgumentCountsAreNeverChecked)
{
    RValue args[20];
    RValue* argv[20];
    for (int i = 0; i < 20; ++i) {
        Value_InitReal(&args[i], i + 1);
        argv[i] = &args[i];
    }
    RValue result;
    Value_InitUnset(&result);
    // The argument list is full but the count says 0, so the built-in must see 0. It was
    // registered with a 1, and neither 0 nor 20 is refused.
    CallBuiltinByIndex(nullptr, nullptr, result, 0, Function_Find("record"), argv);
    EXPECT_EQ(g_seenArgc, 0);
    CallBuiltinByIndex(nullptr, nullptr, result, 20, Function_Find("record"), argv);
    EXPECT_EQ(g_seenArgc, 20);
    EXPECT_EQ(g_seenFirst, 1);
}

TEST_F(Calls, BuiltinFramesShowByBareNameInsideCompiledFrames)
{
    RValue result;
    Value_InitUnset(&result);
    // Calls the outer script straight from the module, without Code_Execute, so the trace holds
    // just the built-in's frame and the script's.
    Compiled_AsScript(module.functions[2].code)(nullptr, nullptr, result, 0, nullptr);
    EXPECT_EQ(g_calls, std::vector<std::string>{"trace:-1 qnl_Script_outer:7 "});
    EXPECT_EQ(g_StackTraceHead, nullptr);
}

// The frame that keeps its caller's context passes the same self and other
// to every call, the second one too, and stands in the trace like any frame.
TEST_F(Calls, ACallerFrameHandsOnItsSelfAndOtherToEachCall)
{
    RValue result;
    Value_InitUnset(&result);
    // These addresses belong to no object. The test's functions pass them on and print them but
    // don't look behind them.
    Script_CallsOn(reinterpret_cast<CInstance*>(16), reinterpret_cast<CInstance*>(32), result, 0, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"16,32", "trace:-1 qnl_Script_callee:1 qnl_Script_caller:2 ", "16,32",
                                                  "trace:-1 qnl_Script_callee:1 qnl_Script_caller:5 "}));
    EXPECT_EQ(g_StackTraceHead, nullptr);
}

TEST_F(Calls, ScriptPerformByIndexRejectsUnknownIds)
{
    RValue result;
    Value_InitUnset(&result);
    // The count itself is the first index past the end. The null argument list does no harm, since
    // the call is refused.
    EXPECT_FALSE(Script_PerformByIndex(g_BuiltinFunctionCount, nullptr, nullptr, 0, result, nullptr));
    EXPECT_FALSE(Script_PerformByIndex(-1, nullptr, nullptr, 0, result, nullptr));
    EXPECT_FALSE(Script_PerformByIndex(100000, nullptr, nullptr, 0, result, nullptr));
}

TEST_F(Calls, CodeExecuteUsesTheScriptFormForScriptsAndTheEventFormForEvents)
{
    // The first argument picks the module's function, here 0 for the script and 1 for the event;
    // the returned index is then looked up in the code table.
    CCode* script = Code_Get(Code_Add(0, 0));
    CCode* event = Code_Get(Code_Add(1, 0));
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->m_scriptForm, 1);
    EXPECT_EQ(event->m_scriptForm, 0);
    EXPECT_EQ(std::string(event->m_name), "qnl_Object_obj_camera_Step_0");
    RValue result;
    Value_InitUnset(&result);
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, script, result, 0));
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, event, result, 0));
    EXPECT_EQ(g_calls, (std::vector<std::string>{"script argc=0", "event"}));
}

TEST_F(Calls, CodeExecuteClearsThePendingError)
{
    g_ErrorPending = true;
    RValue result;
    Value_InitUnset(&result);
    Code_Execute(nullptr, nullptr, Code_Get(Code_Add(1, 0)), result, 0);
    EXPECT_FALSE(g_ErrorPending);
}

TEST_F(Calls, ConstantCodeYieldsItsConstant)
{
    // The 2 makes this a constant entry, so function 0 is not run although it is named, and the
    // log stays empty.
    CCode* code = Code_Get(Code_Add(0, 2));
    ASSERT_EQ(code->m_kind, CODE_KIND_CONSTANT);
    RValue result;
    Value_InitReal(&result, 1);
    Code_Execute(nullptr, nullptr, code, result, 0);
    EXPECT_EQ(Value_Kind(&result), VALUE_UNSET);
    // The constant is read at each run: changing it in the entry changes the next result from
    // unset to 9.
    Value_InitReal(&code->m_constant, 9);
    Code_Execute(nullptr, nullptr, code, result, 0);
    EXPECT_EQ(result.real, 9);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Calls, OldExecRunsNothingAndReportsSuccess)
{
    g_CodeExecutionOff = true;
    RValue result;
    Value_InitUnset(&result);
    // Success is returned though nothing ran, so a caller can't tell the two apart by the return
    // value.
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, Code_Get(Code_Add(1, 0)), result, 0));
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(Calls, CodeTableHoldsNullForMinusOneAndAnswersNullOutOfRange)
{
    const int32_t index = Code_Add(-1, 0);
    EXPECT_EQ(Code_Get(index), nullptr);
    // An entry without code still takes a place in the table, so the count grows by one.
    EXPECT_EQ(g_CodeTable.count, index + 1);
    EXPECT_EQ(Code_Get(g_CodeTable.count), nullptr);
    EXPECT_EQ(Code_Get(-1), nullptr);
}

TEST_F(Calls, ARecordsCodeIndexBeyondTheCompiledFunctionsIsALoadError)
{
    ConsoleCapture capture;
    // -1 names no code; a constructor's bit 31 is no part of the index.
    for (const int32_t inside : {-1, 0, 2, int32_t(0x80000002u)}) EXPECT_TRUE(Code_CheckRecordIndex(inside, "SCPT: script %d", 0)) << inside;
    // Checked before the failing call below, which writes to the same capture.
    EXPECT_EQ(capture.Output(), "");
    // Without bit 31 the index is 3, one past the last of the three loaded functions.
    EXPECT_FALSE(Code_CheckRecordIndex(int32_t(0x80000003u), "SCPT: script %d (%s)", 4, "scr_made"));
    EXPECT_EQ(g_ExitCode, 1);
    EXPECT_EQ(g_NewRoom, kNewRoomQuit);
    EXPECT_NE(capture.Output().find("Error on load\nSCPT: script 4 (scr_made) names code entry 3 of 3\n"), std::string::npos) << capture.Output();
    g_ExitCode = 0;
}

} // namespace
