#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "common/ConsoleCapture.h"
#include "run/Run_Main.h"
#include "TestModule.h"

namespace {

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
    F_ExceptionUnhandledHandler(previous, nullptr, nullptr, 1, &handler);
    EXPECT_EXIT(Exception_HandleUncaught(exceptionValue), testing::ExitedWithCode(3), "handler got 1 argument: boom\n");
}

TEST_F(UncaughtException, SettingAHandlerAnswersThePreviousOneAndUndefinedRemovesIt)
{
    RValue handler = Real(Function_Find("on_error"));
    RValue previous;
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
    RValue invalid = Real(99999);
    F_ExceptionUnhandledHandler(previous, nullptr, nullptr, 1, &invalid);
    EXPECT_NE(capture.Output().find("attempting to call invalid function with script index 99999"), std::string::npos);
    EXPECT_EQ(Value_Kind(&g_UnhandledExceptionHandler), VALUE_UNDEFINED);
}

TEST(ScriptException, CarriesACountedCopyOfItsValue)
{
    RValue text;
    Value_InitStringCopy(&text, "thrown");
    try {
        ZBQNLException e(text);
        Value_Free(&text);
        throw e;
    } catch (const ZBQNLException& caught) {
        EXPECT_STREQ(Value_GetStringText(&caught.Value()), "thrown");
    }
}

} // namespace
