#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_Variable.h"
#include "code/ObjectBase.h"
#include "code/vm/VMBuffer.h"
#include "code/vm/VM_Exec.h"
#include "code/vm/VM_Format.h"
#include "common/ConsoleCapture.h"
#include "common/ScriptErrorCapture.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "qnlasm/QnlAsm.h"
#include "run/Run_Main.h"

namespace {

// The run loop is tested with a few stand-in handlers of its own; the real
// opcode handlers are tested with the opcodes.
//   push.d N      pushes a real value (16 bytes); push.v pushes the test string
//                 as a value, the entry the unwinding finds there
//   call.i 1000NN calls code object NN with imm arguments; in recursion mode
//                 it calls only while calls remain and otherwise pushes -1
//   ret.v         returns the top value
//   popz.v        checks the running function's arguments, drops the top value
//   not.d         records the interpreter state
//   break N       -100 fatal, -101 runtime error, -102 reference error,
//                 -103 nested run of the nested code, -104 native recursion,
//                 -105 breaks the frame marker

// What a run looked like at a snapshot instruction. The context lives on
// the run's own stack, so what the tests check of it is copied here: the
// pointer is only compared, never followed once the run has ended.
struct Snapshot {
    VMContext* context;
    VMContext* outer;
    VMContext* outerInner;
    int32_t depth;
    int32_t argCount;
    RValue* currentArgs;
    std::vector<RValue> args;
    int32_t stackSize;
    RValue* contextArguments;
    uint8_t* frame;
    uint8_t* stackBlock;
    VMContext* inner;
};

std::vector<CCode*> s_codes;
std::vector<Snapshot> s_snapshots;
CCode* s_nestedCode = nullptr;
RValue s_testString;
int32_t s_callsLeft = -1; // -1: every call is made
int32_t s_argumentFaults = 0;
int32_t s_maxStackSize = 0;

RValue* Top(uint8_t* sp) { return reinterpret_cast<RValue*>(sp); }

uint8_t* TestPush(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext*)
{
    sp -= 16;
    if (VM_FirstType(word) == VM_TYPE_VARIABLE) {
        Value_CopyConstruct(Top(sp), &s_testString);
    } else {
        double value;
        std::memcpy(&value, operand, 8);
        Value_InitReal(Top(sp), value);
    }
    return sp;
}

uint8_t* TestCall(uint32_t word, uint8_t* sp, uint8_t* operand, VMContext* context)
{
    int32_t id;
    std::memcpy(&id, operand, 4);
    if (s_callsLeft == 0) {
        sp -= 16;
        Value_InitReal(Top(sp), -1);
        return sp;
    }
    if (s_callsLeft > 0) {
        --s_callsLeft;
        // Each level passes its depth, which the callee checks after every
        // growth of the stack.
        sp -= 16;
        Value_InitReal(Top(sp), context->depth + 1);
    }
    return VM_PushFrame(context, sp, s_codes[size_t(id - VM_SCRIPT_ID_BASE)], s_callsLeft >= 0 ? 1 : VM_Immediate(word), nullptr, false);
}

uint8_t* TestRet(uint32_t, uint8_t* sp, uint8_t*, VMContext* context)
{
    if (context->depth == 0) {
        context->pc = context->codeSize;
        return sp;
    }
    RValue value;
    std::memcpy(&value, sp, sizeof value);
    sp = VM_PopFrame(context) - 16;
    std::memcpy(sp, &value, sizeof value);
    return sp;
}

uint8_t* TestCheckArguments(uint32_t, uint8_t* sp, uint8_t*, VMContext* context)
{
    if (g_CurrentArgs != context->arguments || g_CurrentArgCount < 1 || g_CurrentArgs[0].real != context->depth ||
        VMFrame_Read(context->frame).marker != VM_FRAME_MARKER)
        ++s_argumentFaults;
    if (context->stackSize > s_maxStackSize) s_maxStackSize = context->stackSize;
    Value_Free(Top(sp));
    return sp + 16;
}

uint8_t* TestSnapshot(uint32_t, uint8_t* sp, uint8_t*, VMContext* context)
{
    Snapshot s{context,          context->outer, context->outer != nullptr ? context->outer->inner : nullptr,
               context->depth,   g_CurrentArgCount, g_CurrentArgs, {}, context->stackSize, context->arguments,
               context->frame, context->stackBlock, context->inner};
    for (int32_t i = 0; i < g_CurrentArgCount; ++i) s.args.push_back(g_CurrentArgs[i]);
    s_snapshots.push_back(s);
    return sp;
}

volatile int s_recursionLimit = -1; // never reached

[[gnu::noinline]] int NativeRecursion(int n)
{
    volatile char frame[1024];
    frame[0] = char(n);
    if (n == s_recursionLimit) return 0;
    return NativeRecursion(n + 1) + frame[0];
}

uint8_t* TestBreak(uint32_t word, uint8_t* sp, uint8_t*, VMContext* context)
{
    switch (VM_Immediate(word)) {
    case -100: VM_RaiseFatal(context, "Test fatal %d", 7); break;
    case -101: RaiseScriptError("runtime %s", "text"); break;
    case -102: VM_RaiseReferenceError("Cannot find variable to delete"); break;
    case -103: VM_RunCode(s_nestedCode, context->self, context->other, nullptr, nullptr, 0, nullptr); break;
    case -104: NativeRecursion(0); break;
    case -105: {
        VMFrameHeader header = VMFrame_Read(context->frame);
        header.marker = 0;
        VMFrame_Write(context->frame, header);
        break;
    }
    default: break;
    }
    return sp;
}

// Code object NN of "call.i 1000NN": the next index of s_codes.
CCode* MakeCode(const std::string& text, int32_t args, int32_t locals, const char* name)
{
    qnlasm::Names names;
    const qnlasm::Program program = qnlasm::Assemble(text, names);
    auto* words = static_cast<uint8_t*>(MEM_ALLOC(program.code.size() + 4));
    std::memcpy(words, program.code.data(), program.code.size());
    auto* buffer = new VMBuffer(words, int32_t(program.code.size()), true);
    CCode* code = Code_CreateInterpreted(int32_t(s_codes.size()), 0, name, buffer, 0, locals, args);
    s_codes.push_back(code);
    return code;
}

std::string CallingCode(size_t callee)
{
    return "push.v $x$ {imm=-1 noindex}\ncall.i " + std::to_string(VM_SCRIPT_ID_BASE + int32_t(callee)) + " {imm=1}\nret.v\n";
}

class RunLoopTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_saved = g_VMHandlers;
        g_VMHandlers.general[0] = TestPush;
        g_VMHandlers.general[25] = TestCall;
        g_VMHandlers.general[28] = TestRet;
        g_VMHandlers.general[30] = TestCheckArguments;
        g_VMHandlers.general[18] = TestSnapshot;
        g_VMHandlers.general[31] = TestBreak;
        // Calls go to the stand-in too, not to the specialised call forms.
        g_VMHandlers.callBuiltin = nullptr;
        g_VMHandlers.callScript = nullptr;
        if (!Variable_NamesExist()) Variable_InitNames(0, 0);
        Value_InitStringCopy(&s_testString, "argument text");
        s_callsLeft = -1;
        s_argumentFaults = 0;
        s_maxStackSize = 0;
    }
    void TearDown() override
    {
        for (CCode* code : s_codes) delete code;
        s_codes.clear();
        s_snapshots.clear();
        s_nestedCode = nullptr;
        Value_Free(&s_testString);
        g_VMHandlers = m_saved;
    }

    static CCode* Code(const char* text, int32_t args = 0, int32_t locals = 0, const char* name = "test_code")
    {
        return MakeCode(text, args, locals, name);
    }

    static RValue Run(CCode* code, double preset = 42, int32_t argc = 0, RValue* args = nullptr)
    {
        RValue result;
        Value_InitReal(&result, preset);
        VM_RunCode(code, nullptr, nullptr, &result, nullptr, argc, args);
        return result;
    }

private:
    VMHandlerSet m_saved;
};

TEST_F(RunLoopTest, RunThatPushesNothingLeavesTheResultUntouched)
{
    const RValue result = Run(Code("not.d\n"));
    EXPECT_EQ(Value_Kind(&result), VALUE_REAL);
    EXPECT_EQ(result.real, 42);
}

TEST_F(RunLoopTest, ReturnedValueBecomesTheResult)
{
    const RValue result = Run(Code("push.d 2.500000\nret.v\n"));
    EXPECT_EQ(result.real, 2.5);
}

TEST_F(RunLoopTest, CalledFunctionRunningOffItsEndReturnsRealZero)
{
    CCode* main = Code("push.d 7.000000\ncall.i 100001 {imm=1}\nret.v\n");
    Code("not.d\n", 1);
    const RValue result = Run(main);
    EXPECT_EQ(Value_Kind(&result), VALUE_REAL);
    EXPECT_EQ(result.real, 0);
    ASSERT_EQ(s_snapshots.size(), 1u);
    EXPECT_EQ(s_snapshots[0].depth, 1);
    EXPECT_EQ(s_snapshots[0].argCount, 1);
    EXPECT_EQ(s_snapshots[0].args[0].real, 7);
}

TEST_F(RunLoopTest, ReturnReplacesTheArgumentsAndRestoresTheCaller)
{
    CCode* main = Code("push.d 1.000000\npush.d 2.000000\ncall.i 100001 {imm=2}\nnot.d\nret.v\n", 1);
    Code("push.d 9.000000\nret.v\n", 2);
    RValue argument;
    Value_InitReal(&argument, 0);
    const RValue result = Run(main, 42, 1, &argument);
    EXPECT_EQ(result.real, 9);
    ASSERT_EQ(s_snapshots.size(), 1u);
    EXPECT_EQ(s_snapshots[0].depth, 0);
    EXPECT_EQ(s_snapshots[0].argCount, 1); // the caller's own arguments again
    EXPECT_EQ(s_snapshots[0].currentArgs, s_snapshots[0].contextArguments);
}

TEST_F(RunLoopTest, MissingDeclaredArgumentsAreUndefined)
{
    CCode* main = Code("push.d 5.000000\ncall.i 100001 {imm=1}\nret.v\n");
    Code("not.d\n", 3);
    Run(main);
    ASSERT_EQ(s_snapshots.size(), 1u);
    ASSERT_EQ(s_snapshots[0].argCount, 3);
    EXPECT_EQ(s_snapshots[0].args[0].real, 5);
    EXPECT_EQ(Value_Kind(&s_snapshots[0].args[1]), VALUE_UNDEFINED);
    EXPECT_EQ(Value_Kind(&s_snapshots[0].args[2]), VALUE_UNDEFINED);
}

TEST_F(RunLoopTest, ManyArgumentSlotsGrowTheStackBeforeTheFirstInstruction)
{
    RValue first;
    Value_InitReal(&first, 3);
    Run(Code("not.d\n", 8000), 0, 1, &first);
    ASSERT_EQ(s_snapshots.size(), 1u);
    const Snapshot& s = s_snapshots[0];
    EXPECT_EQ(s.argCount, 8000);
    EXPECT_GT(s.stackSize, 16 * 8000);
    EXPECT_EQ(s.args[0].real, 3);
    EXPECT_EQ(Value_Kind(&s.args[7999]), VALUE_UNDEFINED);
    EXPECT_GE(s.frame, s.stackBlock);
}

TEST_F(RunLoopTest, DeepRecursionKeepsFramesAndArgumentsAcrossStackGrowth)
{
    CCode* f = Code("call.i 100000\npopz.v\n", 1, 1);
    s_callsLeft = 3000;
    RValue zero;
    Value_InitReal(&zero, 0);
    const RValue* before = g_CurrentArgs;
    const int32_t liveBefore = g_ObjectRegistry.liveCount;
    const RValue result = Run(f, 42, 1, &zero);
    EXPECT_EQ(s_callsLeft, 0);
    EXPECT_EQ(s_argumentFaults, 0);
    EXPECT_GT(s_maxStackSize, 3000 * (VM_FRAME_BYTES + 16));
    EXPECT_EQ(result.real, 42);
    EXPECT_EQ(g_CurrentArgs, before);
    EXPECT_EQ(g_VMContext, nullptr);
    EXPECT_EQ(g_ObjectRegistry.liveCount, liveBefore); // every call's locals freed
}

TEST_F(RunLoopTest, NestedRunGetsItsOwnLinkedContext)
{
    CCode* outer = Code("break -103\nnot.d\n");
    s_nestedCode = Code("not.d\n", 0, 0, "nested");
    Run(outer);
    ASSERT_EQ(s_snapshots.size(), 2u);
    const Snapshot& inner = s_snapshots[0];
    const Snapshot& after = s_snapshots[1];
    EXPECT_EQ(inner.outer, after.context);
    EXPECT_EQ(inner.outerInner, inner.context);
    EXPECT_NE(inner.stackBlock, after.stackBlock);
    EXPECT_EQ(after.outer, nullptr);
    EXPECT_EQ(after.inner, nullptr);
    EXPECT_EQ(g_VMContext, nullptr);
}

// main (in a nested run) calls f, which calls g, which raises a runtime
// error; each call passes a string argument. Answers how many objects the
// failed run left registered.
int32_t FailInNestedCalls(int32_t locals)
{
    const size_t base = s_codes.size();
    CCode* main = MakeCode(CallingCode(base + 1), 0, locals, "main");
    MakeCode(CallingCode(base + 2), 1, locals, "f");
    MakeCode("break -101\n", 1, locals, "g");
    s_nestedCode = main;
    CCode* outer = MakeCode("break -103\n", 0, 0, "outer");
    RValue* argsBefore = g_CurrentArgs;
    const int32_t countBefore = g_CurrentArgCount;
    const int32_t blocksBefore = g_VMStackBucket.usedCount.load();
    const int32_t liveBefore = g_ObjectRegistry.liveCount;
    RValue result;
    Value_InitReal(&result, 0);
    EXPECT_EQ(ScriptError_Capture([&] { VM_RunCode(outer, nullptr, nullptr, &result, nullptr, 0, nullptr); }), "runtime text");
    EXPECT_EQ(g_VMContext, nullptr);
    EXPECT_EQ(g_CurrentArgs, argsBefore);
    EXPECT_EQ(g_CurrentArgCount, countBefore);
    EXPECT_EQ(g_VMStackBucket.usedCount.load(), blocksBefore);
    // The two calls' argument slots released their shares of the string.
    EXPECT_EQ(s_testString.str->refCount, 1);
    return g_ObjectRegistry.liveCount - liveBefore;
}

TEST_F(RunLoopTest, ErrorInsideNestedCallsPopsEveryFrameAndRestoresState)
{
    FailInNestedCalls(0); // the first report makes the objects it keeps for later ones
    const int32_t leftWithoutLocals = FailInNestedCalls(0);
    // The error report's own objects stay either way; the calls' locals do not.
    EXPECT_EQ(FailInNestedCalls(3), leftWithoutLocals);
}

TEST_F(RunLoopTest, ErrorPathsRaiseTheirTexts)
{
    EXPECT_EQ(ScriptError_Capture([&] { Run(Code("break -100\n")); }), "Test fatal 7");
    EXPECT_TRUE(g_VMErrorRaised);
}

TEST_F(RunLoopTest, ReferenceErrorWithoutATryRecordIsReportedByItsMessage)
{
    CCode* code = Code("break -102\n");
    EXPECT_EQ(ScriptError_Capture([&] { Run(code); }), "Unable to find a handler for exception Cannot find variable to delete\n\n");
    EXPECT_EQ(g_VMContext, nullptr);
}

TEST_F(RunLoopTest, FatalErrorDuringAnErrorReportOnlyEndsTheCode)
{
    CCode* main = Code("call.i 100001 {imm=0}\nnot.d\n", 0, 1);
    Code("break -100\nnot.d\n", 0, 1);
    const int32_t liveBefore = g_ObjectRegistry.liveCount;
    g_ErrorReportActive = true;
    g_VMErrorRaised = false;
    Run(main);
    g_ErrorReportActive = false;
    EXPECT_TRUE(g_VMErrorRaised);
    EXPECT_TRUE(s_snapshots.empty());
    EXPECT_EQ(g_VMContext, nullptr);
    EXPECT_EQ(g_ObjectRegistry.liveCount, liveBefore);
}

// Before the variable table exists the report cannot unwind; a host that
// keeps its process (the fuzz targets) then gets the error thrown, the game
// quits, and every frame of the run is let go with the string waiting below
// the call (found by fuzzing the load: code ended where it stood left that
// string behind, which the sanitized suite reports as a leak).
TEST_F(RunLoopTest, FatalErrorBeforeTheNamesExistIsThrownWhenTheProcessIsKept)
{
    CCode* main = Code("push.v $waiting$ {imm=-1 noindex}\ncall.i 100001 {imm=0}\nret.v\n", 0, 1);
    Code("break -100\nnot.d\n", 0, 1);
    const int32_t liveBefore = g_ObjectRegistry.liveCount;
    Variable_FreeNames();
    g_VMFatalKeepsProcess = true;
    g_VMErrorRaised = false;
    ConsoleCapture capture;
    EXPECT_THROW(Run(main), ZBQNLException);
    g_VMFatalKeepsProcess = false;
    const bool quitting = g_ErrorQuitting;
    g_ErrorQuitting = false;
    g_NewRoom = 0;
    Variable_InitNames(0, 0);
    EXPECT_TRUE(g_VMErrorRaised);
    EXPECT_TRUE(quitting);
    EXPECT_NE(capture.Output().find("ERROR!!! :: "), std::string::npos);
    EXPECT_NE(capture.Output().find("Test fatal 7"), std::string::npos);
    EXPECT_TRUE(s_snapshots.empty());
    EXPECT_EQ(g_VMContext, nullptr);
    EXPECT_EQ(g_ObjectRegistry.liveCount, liveBefore);
}

TEST_F(RunLoopTest, TraceOptionPrintsEachRunsCodeName)
{
    CCode* code = Code("not.d\n", 0, 0, "qnl_Script_trace_me");
    ConsoleCapture capture;
    g_VMTraceCodeNames = true;
    Run(code);
    g_VMTraceCodeNames = false;
    EXPECT_EQ(capture.Debug(), "script = qnl_Script_trace_me\n");
}

TEST_F(RunLoopTest, CodeExecuteRunsBytecodeOfInterpretedCodeObjects)
{
    CCode* code = Code("push.d 4.000000\nret.v\n");
    RValue result;
    Value_InitReal(&result, 0);
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, code, result, 0));
    EXPECT_EQ(result.real, 4);
}

using RunLoopDeathTest = RunLoopTest;

TEST_F(RunLoopDeathTest, FrameWithoutItsMarkerStopsTheProgram)
{
    CCode* main = Code("call.i 100001 {imm=0}\nret.v\n");
    Code("break -105\npush.d 1.000000\nret.v\n");
    EXPECT_DEATH(Run(main), "");
}

// The report goes to standard output, which a death test does not see: the
// child's output is read through a pipe.
TEST_F(RunLoopTest, NativeStackOverflowReportsAndExitsWithCodeOne)
{
    CCode* code = Code("break -104\n", 0, 0, "overflow_code");
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        Console_SetStdoutEnabled(true);
        g_Headless = true;
        Run(code);
        _exit(3);
    }
    close(pipeEnds[1]);
    std::string output;
    char chunk[4096];
    for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;) output.append(chunk, size_t(n));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string text("Stack Overflow detected!!! exiting...", 38); // with its zero byte
    ASSERT_GE(output.size(), 38u);
    EXPECT_EQ(output.substr(0, 38), text);
    EXPECT_NE(output.find("Stack overflow detected - overflow_code"), std::string::npos) << output;
}

} // namespace

namespace {

std::vector<std::string> ArrayTexts(const RValue& array)
{
    std::vector<std::string> texts;
    for (int32_t i = 0; i < array.arr->length; ++i) {
        const RValue& element = array.arr->items[i];
        texts.push_back(Value_Kind(&element) == VALUE_STRING ? Value_GetStringText(&element) : "real " + std::to_string(element.real));
    }
    return texts;
}

TEST(DebugGetCallstack, ListsFramesInnermostFirstThenRealZero)
{
    StackFrameGuard outer("qnl_Script_outer", 4);
    StackFrameGuard builtin("show_debug_message", -1);
    StackFrameGuard inner("qnl_Script_inner", 9);
    RValue result;
    Value_InitReal(&result, 0);
    RValue one;
    Value_InitReal(&one, 1);
    F_DebugGetCallstack(result, nullptr, nullptr, 1, &one);
    ASSERT_EQ(Value_Kind(&result), VALUE_ARRAY);
    EXPECT_EQ(ArrayTexts(result), (std::vector<std::string>{"qnl_Script_inner:10", "real 0.000000"}));
    F_DebugGetCallstack(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(ArrayTexts(result), (std::vector<std::string>{"qnl_Script_inner:10", "show_debug_message", "qnl_Script_outer:5", "real 0.000000"}));
    Value_Free(&result);
}

} // namespace
