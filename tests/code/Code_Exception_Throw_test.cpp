/*
 * Follows thrown values from the built-in throw to a handler, to the "Unable to find a handler"
 * report or to the host exception ZBQNLException. The interpreter is represented by a table of
 * hooks, which some tests replace to accept an exception or to keep try records. Pending and
 * unwinding flags are global and carry state between the throw and the built-ins that finish a
 * catch or finally. Stack frame guards show that C++ unwinding pops the script frames on the way.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/Code_Exception.h"
#include "code/Code_Interpreter.h"
#include "code/Code_Internals.h"
#include "code/Code_Property.h"
#include "code/Code_Prototypes.h"
#include "code/ObjectBase.h"
#include "common/ScriptErrorCapture.h"
#include "TestModule.h"
#include "ValueTestKit.h"

using testing::HasSubstr;

namespace {

using kit::Real;


class Throw : public testing::Test {
protected:
    // The function table must be filled before Call can find the built-ins by name. The hooks are
    // remembered because some tests point the global at a table of their own.
    void SetUp() override
    {
        TestRun_Reset(true);
        Variable_InitNames(0, 0);
        Function_AddInternals();
        g_ExceptionPending = false;
        g_ExceptionUnwinding = false;
        m_hooks = g_InterpreterHooks;
    }
    void TearDown() override
    {
        g_InterpreterHooks = m_hooks;
        g_ExceptionPending = false;
        TestRun_Reset(false);
    }
    const InterpreterHooks* m_hooks = nullptr;
    // Calls an internal built-in the way compiled code does.
    void Call(const char* name, std::vector<RValue> args, RValue* result = nullptr)
    {
        // The built-in takes pointers to its arguments. They point into args, which stays alive
        // and is not resized until the call returns.
        std::vector<RValue*> argv;
        for (RValue& a : args) argv.push_back(&a);
        RValue scratch = {{0}, 0, VALUE_UNDEFINED};
        CallBuiltinByIndex(nullptr, nullptr, result != nullptr ? *result : scratch, int32_t(args.size()), Function_Find(name), argv.data());
    }
};

TEST_F(Throw, ANumberWithoutAHandlerNamesItsText)
{
    EXPECT_EQ(ScriptError_Capture([&] { Call("@@throw@@", {Real(5)}); }), "Unable to find a handler for exception 5\n");
    // Nobody took the exception, so it stays pending after the report.
    EXPECT_TRUE(g_ExceptionPending);
    EXPECT_EQ(ScriptError_Capture([&] { Call("@@throw@@", {Real(0.25)}); }), "Unable to find a handler for exception 0.25\n");
}

TEST_F(Throw, ACallstackMemberAddsASecondLine)
{
    RValue thrown;
    Struct_New(&thrown);
    thrown.obj->SetMemberString("callstack", "at step", 7);
    // The first line is the text of the whole struct; the callstack member is then repeated alone
    // on the second.
    EXPECT_EQ(ScriptError_Capture([&] { Call("@@throw@@", {thrown}); }), "Unable to find a handler for exception { callstack : at step }\nat step\n");
}

TEST_F(Throw, AnEngineExceptionStructIsRethrownAsTheHostException)
{
    const char* frames[] = {"qnl_Script_a (line 3)"};
    RValue engine;
    Exception_Create(&engine, "boom", "long", "qnl_Script_a", 0, frames, 1);
    try {
        Call("@@throw@@", {engine});
        // Without this, a throw that simply returned would let the test pass without checking
        // anything.
        ADD_FAILURE() << "no exception";
    } catch (const ZBQNLException& e) {
        // Comparing the pointers shows that the very same struct is thrown on, not a new one
        // describing it.
        EXPECT_EQ(e.Value().obj, engine.obj);
    }
}

TEST_F(Throw, ExceptionStructsPrintThroughTheirPrototypesToString)
{
    RValue engine;
    Exception_Create(&engine, "boom", "long", "s", 0, nullptr, 0);
    RValue text;
    Value_InitUnset(&text);
    JS_ToString(&text, &engine);
    EXPECT_THAT(Value_GetStringText(&text), HasSubstr("message : boom"));
    Value_Free(&text);
}

// With the variable names set up, the raise leaves this function as a C++ exception; the guard's
// destructor removes the frame on the way out.
RValue* Script_Inner(CInstance*, CInstance*, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_inner", 4);
    RaiseScriptError("inner failed");
    return &result;
}

RValue* Script_Outer(CInstance* self, CInstance* other, RValue& result, int32_t, RValue**)
{
    StackFrameGuard frame("qnl_Script_outer", 9);
    return Script_Inner(self, other, result, 0, nullptr);
}

TEST_F(Throw, EngineErrorsUnwindCompiledFramesAndComeBackAsTheHostException)
{
    StackFrameGuard catching("qnl_Object_obj_a_Step_0", 2);
    RValue caught = {{0}, 0, VALUE_UNDEFINED};
    try {
        RValue result = {{0}, 0, VALUE_UNDEFINED};
        Script_Outer(nullptr, nullptr, result, 0, nullptr);
    } catch (const ZBQNLException& e) {
        // Both script guards were destroyed before the handler started, so the frame of the
        // catching code is on top again.
        EXPECT_EQ(g_StackTraceHead->functionName, std::string("qnl_Object_obj_a_Step_0")) << "the frames above were popped";
        // Takes a copy of its own, because the exception object and the value inside it end with
        // the handler.
        Value_CopyConstruct(&caught, &e.Value());
    }
    ASSERT_EQ(Value_Kind(&caught), VALUE_OBJECT);
    // The interpreter loop hands a caught engine error on; with no try
    // region it leaves again as the host exception.
    try {
        Exception_Raise(caught);
        ADD_FAILURE() << "no exception";
    } catch (const ZBQNLException& e) {
        EXPECT_STREQ(Value_GetStringText(e.Value().obj->FindMember("message")), "inner failed");
    }
    EXPECT_TRUE(g_ExceptionPending);
    Value_Free(&caught);
}

TEST_F(Throw, ThrowErrorDeliversAReferenceError)
{
    // A handler that takes the exception: dispatch stops there.
    static const InterpreterHooks hooks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, [] {
                                               // Returning true tells the dispatcher that the
                                               // exception was taken, so JS_ThrowError returns
                                               // normally and the pending exception can be
                                               // inspected.
                                               g_ExceptionUnwinding = true;
                                               return true;
                                           },
                                           nullptr};
    g_InterpreterHooks = &hooks;
    JS_ThrowError("x");
    ASSERT_TRUE(g_ExceptionPending);
    ASSERT_EQ(Value_Kind(&g_PendingException), VALUE_OBJECT);
    ZBObjectBase* error = g_PendingException.obj;
    EXPECT_STREQ(error->m_class, "Error");
    EXPECT_EQ(error->m_prototype, nullptr);
    EXPECT_STREQ(Value_GetStringText(error->FindMember("message")), "x");
    EXPECT_STREQ(Value_GetStringText(error->FindMember("name")), "ReferenceError");
    EXPECT_STREQ(Value_GetStringText(error->FindMember("callstack")), "");
    // Slot 0 holds a separate object whose constructor member points back to the error. The two
    // refer to each other, while the error itself has no prototype.
    const RValue* holder = error->FindSlot(0);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->flags, 6u);
    EXPECT_EQ(holder->obj->FindMember("constructor")->obj, error);
    EXPECT_EQ(holder->obj->m_prototype, Struct_CreatePrototype());
    EXPECT_TRUE(g_ExceptionUnwinding);

    RValue result = {{0}, 0, VALUE_UNDEFINED};
    // Order matters: finishing a finally yields the exception and leaves it pending, and only
    // finishing the catch clears the flag.
    Call("@@finish_finally@@", {}, &result);
    EXPECT_EQ(result.obj, error) << "a finally passes the pending exception on and yields it";
    Call("@@finish_catch@@", {});
    EXPECT_FALSE(g_ExceptionPending);
}

TEST_F(Throw, AnUncaughtReferenceErrorIsReportedByItsMessage)
{
    // An error object is reported by its message, not as a dump of its members. Its empty
    // callstack adds an empty second line, hence the two line breaks at the end.
    EXPECT_EQ(ScriptError_Capture([] { JS_ThrowError("Trying to find a constructor which does not exist"); }),
              "Unable to find a handler for exception Trying to find a constructor which does not exist\n\n");
}

// A frame of the interpreter stand-in.
TryRecord* g_tryHead = nullptr;
// Record the context that the hook hands back on each unhook, so the test can see whose self and
// other were restored.
CInstance* g_contextSelf = nullptr;
CInstance* g_contextOther = nullptr;

TEST_F(Throw, TryHooksKeepARecordStackOnTheRunningFrame)
{
    // The table is filled by position. The entries used here read the head of the record list,
    // store a new head, fill in the frame's layout and restore self and other.
    static const InterpreterHooks hooks = {
        nullptr,
        nullptr,
        [](TryRecord** head) {
            *head = g_tryHead;
            return true;
        },
        [](TryRecord* head) { g_tryHead = head; },
        [](TryRecord* r) {
            // Fixed numbers that the test can find again in the record, showing that the layout
            // came from this hook.
            r->stackOffset = 48;
            r->argCount = 2;
            r->argsOffset = 16;
            r->rootDepth = 0;
            return true;
        },
        [](CInstance* self, CInstance* other) {
            g_contextSelf = self;
            g_contextOther = other;
        },
        nullptr,
        nullptr,
    };
    g_InterpreterHooks = &hooks;
    // Only compared, never dereferenced, so any two distinct addresses will do.
    CInstance* a = reinterpret_cast<CInstance*>(0x10);
    CInstance* b = reinterpret_cast<CInstance*>(0x20);
    RValue none = {{0}, 0, VALUE_UNDEFINED};
    // The arguments are the catch offset and the finally offset, with -1 where there is none: the
    // outer record gets catch 64, the inner one finally 128.
    RValue args[2] = {Real(64), Real(-1)};
    F_TryHook(none, a, b, 2, args);
    RValue inner[2] = {Real(-1), Real(128)};
    F_TryHook(none, b, a, 2, inner);
    // The newest record is the head and reaches the earlier one through outer.
    ASSERT_NE(g_tryHead, nullptr);
    EXPECT_EQ(g_tryHead->finallyOffset, 128);
    EXPECT_EQ(g_tryHead->outer->catchOffset, 64);
    EXPECT_EQ(g_tryHead->outer->stackOffset, 48);
    EXPECT_EQ(g_tryHead->outer->argCount, 2);

    // Records come off in reverse order, each restoring the context it was hooked with: first b as
    // self, then a as self with b as other.
    F_TryUnhook(none, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(g_contextSelf, b);
    F_TryUnhook(none, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(g_contextSelf, a);
    EXPECT_EQ(g_contextOther, b);
    EXPECT_EQ(g_tryHead, nullptr);
    F_TryUnhook(none, nullptr, nullptr, 0, nullptr); // nothing left: nothing happens
}

TEST_F(Throw, WithoutAnInterpreterTheTryHooksDoNothing)
{
    // This test installs no hooks, so there is no frame to hold a record. Both calls must return
    // quietly and leave the result value undefined.
    RValue none = {{0}, 0, VALUE_UNDEFINED};
    RValue args[2] = {Real(4), Real(-1)};
    F_TryHook(none, nullptr, nullptr, 2, args);
    F_TryUnhook(none, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(Value_Kind(&none), VALUE_UNDEFINED);
}

} // namespace
