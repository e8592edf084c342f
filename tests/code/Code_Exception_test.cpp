/*
 * Checks how a script error travels out of a built-in and how the program ends when nothing
 * catches it. RaiseInPlayerStep sets the event globals and runs a step event, which calls a
 * script, which calls the built-in named raiser; the value caught there feeds several tests.
 * Exception_HandleUncaught ends the process, so it runs inside EXPECT_EXIT, which uses a child
 * process and compares exit code and standard error. The unhandled-exception handler is global
 * state, so the fixture removes it after each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "common/ConsoleCapture.h"
#include "code/ObjectBase.h"
#include "common/ObjectFixture.h"
#include "object/Object_Main.h"
#include "run/Run_Main.h"
#include "TestModule.h"

namespace {

void F_Raiser(RValue&, CInstance*, CInstance*, int32_t, RValue*) { RaiseScriptError("boom"); }

RValue* Script_Helper(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_helper", 3);
    frame.Line(4);
    Script_PerformByIndex(Function_Find("raiser"), self, other, 0, result, nullptr);
    return &result;
}

void Event_PlayerStep(CInstance* self, CInstance* other)
{
    StackFrameGuard frame("qnl_Object_obj_player_Step_0", 1);
    frame.Line(2);
    RValue result;
    Value_InitUnset(&result);
    Script_Helper(self, other, result, 0, nullptr);
}

// Runs the player's step event during play and answers the exception.
RValue RaiseInPlayerStep()
{
    ObjectTable_LoadNames({"obj_player"});
    // Type 3 with number 0 and object 0 gives the text "Step Event0 for object obj_player"; index
    // 0 is the one name loaded above.
    g_EventType = 3;
    g_EventNumber = 0;
    g_EventObject = 0;
    Variable_InitNames(0, 0);
    try {
        Event_PlayerStep(nullptr, nullptr);
    } catch (const ZBQNLException& e) {
        return e.Value();
    }
    // Reached only when the step returns without throwing. ADD_FAILURE is used because the fatal
    // ASSERT macros need a function returning void; the undefined value then fails a caller's kind
    // check.
    ADD_FAILURE() << "no exception";
    return RValue{{0}, 0, VALUE_UNDEFINED};
}

// The value must hold an object, as obj is read without a check. An absent member gives a marker
// text, so a comparison fails readably instead of following a null pointer.
std::string Member(const RValue& exception, const char* name)
{
    RValue* member = exception.obj->FindMember(name);
    return member != nullptr ? Value_GetStringText(member) : "<none>";
}

// Answers 3 so that the exit code differs from the usual 1, and writes to standard error because
// that is the stream a death test matches.
void F_HandlerReturnsThree(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    std::fprintf(stderr, "handler got %d argument: %s\n", argc, argc > 0 ? Value_GetStringText(&args[0]) : "");
    Value_InitReal(&result, 3);
}

class UncaughtException : public testing::Test {
protected:
    void SetUp() override
    {
        TestRun_Reset(true);
        g_JsonErrors = false;
        Function_Add("on_error", F_HandlerReturnsThree, 1, false);
        Function_Add("raiser", F_Raiser, 0, false);
        Value_InitStringCopy(&exceptionValue, "boom");
    }
    void TearDown() override
    {
        Value_Free(&exceptionValue);
        RValue none = {{0}, 0, VALUE_UNDEFINED};
        RValue previous = {{0}, 0, VALUE_UNDEFINED};
        F_ExceptionUnhandledHandler(previous, nullptr, nullptr, 1, &none);
        TestRun_Reset(false);
        g_JsonErrors = false;
    }
    static RValue Real(double d)
    {
        RValue v;
        Value_InitReal(&v, d);
        return v;
    }
    RValue exceptionValue;
};

TEST_F(UncaughtException, JsonErrorsPrintsTheValueOnStandardErrorAndExitsWithOne)
{
    g_JsonErrors = true;
    EXPECT_EXIT(Exception_HandleUncaught(exceptionValue), testing::ExitedWithCode(1), "^FATAL ERROR:\n\"boom\"\n$");
}

TEST_F(UncaughtException, WithoutHandlerOrJsonTheErrorIsReportedAndTheExitCodeIsOne)
{
    // Console lines mirrored to the standard error, where the death test reads.
    EXPECT_EXIT(
        {
            Console_SetDebuggerMirror(true);
            Exception_HandleUncaught(exceptionValue);
        },
        testing::ExitedWithCode(1), "ERROR!!! :: boom\n\n");
}

TEST_F(UncaughtException, TheHandlersResultBecomesTheExitCode)
{
    RValue handler = Real(Function_Find("on_error"));
    RValue previous = {{0}, 0, VALUE_UNDEFINED};
    // Set outside the death statement, yet in force in the child process too. The handler is
    // passed as a number, the index that Function_Find answers.
    F_ExceptionUnhandledHandler(previous, nullptr, nullptr, 1, &handler);
    EXPECT_EXIT(Exception_HandleUncaught(exceptionValue), testing::ExitedWithCode(3), "handler got 1 argument: boom\n");
}

TEST_F(UncaughtException, SettingAHandlerAnswersThePreviousOneAndUndefinedRemovesIt)
{
    RValue handler = Real(Function_Find("on_error"));
    RValue previous;
    // Starts at -7 so that reading undefined afterwards proves the call wrote its result: there
    // was no earlier handler.
    Value_InitReal(&previous, -7);
    F_ExceptionUnhandledHandler(previous, nullptr, nullptr, 1, &handler);
    EXPECT_EQ(Value_Kind(&previous), VALUE_UNDEFINED);

    RValue none = {{0}, 0, VALUE_UNDEFINED};
    F_ExceptionUnhandledHandler(previous, nullptr, nullptr, 1, &none);
    EXPECT_EQ(Value_Kind(&previous), VALUE_REAL);
    EXPECT_EQ(previous.real, Function_Find("on_error"));
    EXPECT_EQ(Value_Kind(&g_UnhandledExceptionHandler), VALUE_UNDEFINED);
}

TEST_F(UncaughtException, HandlersMustBeCallable)
{
    ConsoleCapture capture;
    RValue text;
    Value_InitStringCopy(&text, "not a function");
    RValue previous = {{0}, 0, VALUE_UNDEFINED};
    F_ExceptionUnhandledHandler(previous, nullptr, nullptr, 1, &text);
    EXPECT_NE(capture.Output().find("argument needs to be callable"), std::string::npos);
    Value_Free(&text);

    g_ErrorQuitting = false;
    // 99999 is just below 100000, where script ids start, and above the indices of the two
    // built-ins that SetUp registers.
    RValue invalid = Real(99999);
    F_ExceptionUnhandledHandler(previous, nullptr, nullptr, 1, &invalid);
    EXPECT_NE(capture.Output().find("attempting to call invalid function with script index 99999"), std::string::npos);
    EXPECT_EQ(Value_Kind(&g_UnhandledExceptionHandler), VALUE_UNDEFINED);
}

TEST_F(UncaughtException, AnErrorDuringPlayThrowsTheExceptionStruct)
{
    const RValue exception = RaiseInPlayerStep();
    ASSERT_EQ(Value_Kind(&exception), VALUE_OBJECT);
    EXPECT_STREQ(exception.obj->m_class, "ZBQNLException");
    EXPECT_STREQ(exception.obj->m_prototype->m_class, "[[ZBQNLException]]");
    EXPECT_EQ(Member(exception, "message"), "boom");
    EXPECT_EQ(Member(exception, "longMessage"), "ERROR in action number 1\nof  Step Event0 for object obj_player:\nboom\n");
    EXPECT_EQ(Member(exception, "script"), "raiser");
    RValue* line = exception.obj->FindMember("line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(Value_Kind(line), VALUE_REAL);
    EXPECT_EQ(line->real, 0);
    RValue* stack = exception.obj->FindMember("stacktrace");
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(Value_Kind(stack), VALUE_ARRAY);
    ASSERT_EQ(stack->arr->length, 3);
    EXPECT_STREQ(Value_GetStringText(&stack->arr->items[0]), "raiser");
    EXPECT_STREQ(Value_GetStringText(&stack->arr->items[1]), "qnl_Script_helper (line 4)");
    EXPECT_STREQ(Value_GetStringText(&stack->arr->items[2]), "qnl_Object_obj_player_Step_0 (line 2)");
    // The throw unwinds through both guards, so no frame may stay on the list; a leftover head
    // would refer to a call that has ended.
    EXPECT_EQ(g_StackTraceHead, nullptr);
    EXPECT_FALSE(g_ErrorOccurred);
}

TEST_F(UncaughtException, JsonErrorsPrintsTheExceptionStructAsPrettyJson)
{
    const RValue exception = RaiseInPlayerStep();
    g_JsonErrors = true;
    // Members must come in the order message, longMessage, script, line, stacktrace. Indentation
    // may be one space or more, and braces and parentheses are escaped because the text is a
    // regular expression.
    EXPECT_EXIT(Exception_HandleUncaught(exception), testing::ExitedWithCode(1),
                "^FATAL ERROR:\n\\{\n +\"message\":.*\"boom\",\n +\"longMessage\":.*\"script\":.*\"raiser\",\n +\"line\":.*0,\n"
                " +\"stacktrace\":.*\"qnl_Script_helper \\(line 4\\)\".*\n\\}\n$");
}

TEST_F(UncaughtException, TheReportOfAnUncaughtStructListsItsStack)
{
    const RValue exception = RaiseInPlayerStep();
    const std::string rule(92, '#');
    EXPECT_EXIT(
        {
            Console_SetDebuggerMirror(true);
            Exception_HandleUncaught(exception);
        },
        testing::ExitedWithCode(1),
        "ERROR!!! :: " + rule + "\nERROR in action number 1\nof  Step Event0 for object obj_player:\nboom\n" + rule +
            "\nraiser\nqnl_Script_helper \\(line 4\\)\nqnl_Object_obj_player_Step_0 \\(line 2\\)\n");
}

TEST(ScriptException, CarriesACountedCopyOfItsValue)
{
    RValue text;
    Value_InitStringCopy(&text, "thrown");
    try {
        ZBQNLException e(text);
        // Drops the test's own share before the throw, so the text lives on only through the share
        // the exception took.
        Value_Free(&text);
        // Throwing a named object creates a second exception from e, and e is then destroyed; the
        // caught value must outlive that too.
        throw e;
    } catch (const ZBQNLException& caught) {
        EXPECT_STREQ(Value_GetStringText(&caught.Value()), "thrown");
    }
}

} // namespace
