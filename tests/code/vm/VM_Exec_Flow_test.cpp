#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "VMProgram.h"
#include "code/Code_Function.h"
#include "code/Code_Internals.h"
#include "code/Code_Prototypes.h"
#include "code/ObjectBase.h"
#include "code/Code_Method.h"
#include "code/ObjectKinds.h"
#include "function/Function_Math.h"
#include "function/Function_Math_String.h"
#include "function/Function_Misc_Variable.h"
#include "common/ConsoleCapture.h"
#include "code/vm/VM_Handlers.h"
#include "option/Option_Main.h"
#include "platform/MemoryManager.h"
#include "runner/Runner_Form.h"

namespace {

std::vector<std::pair<CInstance*, CInstance*>> s_calls;
int32_t s_pumps = 0;

void F_TestRecord(RValue& result, CInstance* self, CInstance* other, int32_t, RValue*)
{
    s_calls.push_back({self, other});
    Value_InitReal(&result, double(s_calls.size()));
}
void F_TestSum(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    double sum = 0;
    for (int32_t i = 0; i < argc; ++i) sum += Value_ToReal(&args[i]);
    Value_InitReal(&result, sum);
}
// 1 when its second argument reads as undefined (it takes two).
void F_TestSecondArgument(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Value_InitReal(&result, Value_Kind(&args[1]) == VALUE_UNDEFINED ? 1.0 : 0.0);
}
// A method value with nothing to run.
void F_TestEmptyMethod(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Value_InitObject(&result, JS_CreateFunctionObject(nullptr, 0, false));
}
// As a built-in of any count reads its leading arguments (matrix_build's ten).
void F_TestTenthArgument(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Value_InitReal(&result, Value_Kind(&args[9]) == VALUE_UNDEFINED ? 1.0 : 0.0);
}
// Runs script 1 in a run of its own, as a built-in with a callback does.
void F_TestNested(RValue& result, CInstance* self, CInstance* other, int32_t, RValue*)
{
    VM_RunCode(Script_GetByIndex(1)->m_code, reinterpret_cast<ZBObjectBase*>(self), reinterpret_cast<ZBObjectBase*>(other), &result, nullptr,
               0, nullptr);
}

class FlowOpcodes : public VMProgramTest {
protected:
    void SetUp() override
    {
        VMProgramTest::SetUp();
        Function_AddInternals();
        Function_Add("test_record", F_TestRecord, 0, false);
        Function_Add("test_sum", F_TestSum, -1, false);
        Function_Add("test_nested", F_TestNested, 0, false);
        Function_Add("test_second", F_TestSecondArgument, 2, false);
        Function_Add("test_any_tenth", F_TestTenthArgument, -1, false);
        Function_Add("test_empty_method", F_TestEmptyMethod, 0, false);
        s_calls.clear();
        s_pumps = 0;
    }
    void TearDown() override
    {
        g_VMPumpMessages = nullptr;
        g_VMTraceCodeNames = false;
        VMProgramTest::TearDown();
    }
};

// with (object 0) { test_record() } then test_record() once more after it.
const char* const kWithObject = "push.i 0\npushenv end\nbody: call.i test_record {imm=0}\npopz.v\nend: popenv body\n"
                                "call.i test_record {imm=0}\nret.v\n";

TEST_F(FlowOpcodes, WithRunsTheBodyOncePerInstanceWithTheOuterSelfAsOther)
{
    CInstance* a = Created(0);
    CInstance* b = Created(0);
    CInstance* c = Created(1); // obj_child derives from obj_base
    CInstance* outer = Created(2);
    EXPECT_EQ(Outcome(kWithObject, outer), "real 4");
    ASSERT_EQ(s_calls.size(), 4u);
    std::vector<CInstance*> selves;
    for (size_t i = 0; i < 3; ++i) {
        selves.push_back(s_calls[i].first);
        EXPECT_EQ(s_calls[i].second, outer);
    }
    std::sort(selves.begin(), selves.end());
    std::vector<CInstance*> expected = {a, b, c};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(selves, expected);
    EXPECT_EQ(s_calls[3].first, outer) << "self is restored after the block";
}

TEST_F(FlowOpcodes, WithOverNoInstancesRunsTheBodyZeroTimes)
{
    CInstance* outer = Created(2);
    CInstance* outerOther = Created(2);
    Load({{"main", kWithObject}});
    Run(outer, outerOther);
    ASSERT_EQ(s_calls.size(), 1u);
    EXPECT_EQ(s_calls[0].first, outer);
    EXPECT_EQ(s_calls[0].second, outerOther);
}

TEST_F(FlowOpcodes, LeavingAWithBlockEarlyFreesItsList)
{
    Created(0);
    Created(0);
    Created(0);
    CInstance* outer = Created(2);
    // The body leaves the block at once (popenv 0xF0), then falls into a
    // plain exit.
    Load({{"main", "push.i 0\npushenv end\nbody: call.i test_record {imm=0}\npopz.v\nout: popenv out {t2=15}\n"
                   "call.i test_record {imm=0}\nret.v\nend: popenv body\nexit\n"}});
    Run(outer); // the first run fills the pools it takes from
    ASSERT_EQ(s_calls.size(), 2u);
    s_calls.clear();
    const uint64_t blocksBefore = MemoryManager_GetCounters().headerBlocks;
    Run(outer);
    EXPECT_EQ(MemoryManager_GetCounters().headerBlocks, blocksBefore);
    ASSERT_EQ(s_calls.size(), 2u);
    EXPECT_NE(s_calls[0].first, outer);
    EXPECT_EQ(s_calls[1].first, outer);
}

// An exit from inside a with-block over several instances leaves the list
// record on the stack: the run lets it go with the list it owns.
TEST_F(FlowOpcodes, ExitingFromInsideAWithBlockFreesItsList)
{
    Created(0);
    Created(0);
    Created(0);
    Load({{"main", "push.i 0\npushenv end\nbody: call.i test_record {imm=0}\npopz.v\nexit.i\nend: popenv body\nexit.i\n"}});
    Run(); // the first run fills the pools it takes from
    ASSERT_EQ(s_calls.size(), 1u);
    const uint64_t blocksBefore = MemoryManager_GetCounters().headerBlocks;
    Run();
    EXPECT_EQ(MemoryManager_GetCounters().headerBlocks, blocksBefore);
}

TEST_F(FlowOpcodes, WithTargetsGlobalAndLocalAreRefused)
{
    EXPECT_EQ(Outcome("push.i -5\npushenv end\nend: popenv end\nexit\n"), "error: Cannot use global in with statement");
    EXPECT_EQ(Outcome("push.i -7\npushenv end\nend: popenv end\nexit\n"), "error: Cannot use local in with statement");
    CInstance* outer = Created(2);
    // noone skips the block; a struct value runs it once for the struct.
    EXPECT_EQ(Outcome("push.i -4\npushenv end\nbody: call.i test_record {imm=0}\npopz.v\nend: popenv body\n"
                      "push.d 0.000000\nconv.d.v\nret.v\n",
                      outer),
              "real 0");
    EXPECT_TRUE(s_calls.empty());
}

TEST_F(FlowOpcodes, BuiltinCallsReplaceTheirArgumentsByTheResult)
{
    const std::vector<ProgramCase> cases = {
        // A sentinel below the call: three arguments become one result.
        {"push.d 9.000000\nconv.d.v\npush.d 1.000000\nconv.d.v\npush.d 2.000000\nconv.d.v\npush.d 3.000000\nconv.d.v\n"
         "call.i test_sum {imm=3}\npopz.v\nret.v\n",
         "real 9"},
        {"push.d 1.000000\nconv.d.v\npush.d 2.000000\nconv.d.v\npush.d 3.000000\nconv.d.v\ncall.i test_sum {imm=3}\nret.v\n", "real 6"},
        {"push.d 9.000000\nconv.d.v\ncall.i test_sum {imm=0}\nret.v\n", "real 0"},
        {"push.d 9.000000\nconv.d.v\ncall.i test_sum {imm=0}\npopz.v\nret.v\n", "real 9"},
        {"call.i 99999 {imm=0}\nret.v\n", "error: attempting to call invalid function with script index 99999"},
        {"push.d 1.000000\nconv.d.v\npush.s \"x\"\nconv.s.v\ncall.v {imm=0}\nret.v\n", "error: Invalid callv target #2"},
    };
    for (const ProgramCase& c : cases) EXPECT_EQ(Outcome(c.program), c.outcome) << c.program;
}

TEST_F(FlowOpcodes, ScriptCallsPadMissingArgumentsAndReturnThroughTheFrame)
{
    // main calls callee(7): callee declares three arguments and returns its
    // third (undefined) and its first.
    Load({{"main", "push.d 7.000000\nconv.d.v\ncall.i callee {imm=1}\npush.d 7.000000\nconv.d.v\ncall.i first {imm=1}\nadd.v.v\nret.v\n"},
          {"callee", "push.i -13\npush.v $unknown$ {id=2 noindex}\nconv.v.b\nconv.b.v\nret.v\n", 3},
          {"first", "push.i -13\npush.v $unknown$ {id=0 noindex}\nret.v\n", 3}});
    g_CurrentArgs = nullptr;
    g_CurrentArgCount = 0;
    const RValue result = Run();
    EXPECT_EQ(Describe(result), "real 7");
}

TEST_F(FlowOpcodes, ScriptIdOnTheStackAndMethodValues)
{
    // callv of a script id: a method of it is made and called.
    Load({{"main", "push.d 5.000000\nconv.d.v\npush.d 0.000000\nconv.d.v\npush.d 100001.000000\nconv.d.v\ncall.v {imm=1}\nret.v\n"},
          {"twice", "push.i -13\npush.v $unknown$ {id=0 noindex}\ndup.v\nadd.v.v\nret.v\n", 1}});
    EXPECT_EQ(Describe(Run()), "real 10");
    Load({{"main", "push.d 5.000000\nconv.d.v\npush.d 100001.000000\nconv.d.v\ncall.i 499999 {imm=2}\nret.v\n"},
          {"twice", "push.i -13\npush.v $unknown$ {id=0 noindex}\ndup.v\nadd.v.v\nret.v\n", 1}});
    EXPECT_EQ(Describe(Run()), "real 10");
    Load({{"main", "push.d 1.000000\nconv.d.v\npush.d 123456.000000\nconv.d.v\ncall.v {imm=0}\nret.v\n"}});
    EXPECT_EQ(ScriptError_Capture([&] { Run(); }), "attempting to call invalid function with script index 123456");
}

// call.v of a method value runs its script with the bound self first, else
// the self value (the running self for a number); other is the caller's
// other, or with the option the caller's self (for a bound method, the
// self value's choice). A script that makes no locals object takes the
// loop's own entry, one that makes one the full call: both agree.
TEST_F(FlowOpcodes, MethodValuesRunWithTheSelfAndOtherTheirCallChooses)
{
    CInstance* runSelf = Created(0);
    CInstance* runOther = Created(0);
    CInstance* valueSelf = Created(0);
    CInstance* bound = Created(0);
    const bool savedOption = g_MethodCallerAsOther;
    struct Case {
        bool bound;
        bool objectSelf;
        bool callerAsOther;
        CInstance* self;
        CInstance* other;
    };
    const Case cases[] = {
        {false, false, false, runSelf, runOther},   {false, true, false, valueSelf, runOther},
        {false, false, true, runSelf, runSelf},     {false, true, true, valueSelf, runSelf},
        {true, false, false, bound, runOther},      {true, true, false, bound, runOther},
        {true, false, true, bound, runSelf},        {true, true, true, bound, valueSelf},
    };
    auto object = [](CInstance* instance) { return reinterpret_cast<ZBObjectBase*>(instance); };
    auto read = [&](int id) { return "push.i -13\npush.v $unknown$ {id=" + std::to_string(id) + " noindex}\n"; };
    for (const uint16_t locals : {uint16_t(0), uint16_t(4)}) {
        // main(method, self value): method's script called with two arguments, their sum returned.
        VMScript callee{"callee", "call.i test_record {imm=0}\npopz.v\n" + read(0) + read(1) + "add.v.v\nret.v\n", 2, locals};
        Load({{"main", "push.d 2.000000\nconv.d.v\npush.d 3.000000\nconv.d.v\n" + read(1) + read(0) + "call.v {imm=2}\nret.v\n", 2}, callee});
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "locals " << locals << ", bound " << c.bound << ", object self " << c.objectSelf
                                            << ", caller as other " << c.callerAsOther);
            g_MethodCallerAsOther = c.callerAsOther;
            RValue method;
            RValue made[2];
            if (c.bound) Value_InitObject(&made[0], object(bound));
            else Value_InitUndefined(&made[0]);
            Value_InitReal(&made[1], 100001);
            Value_InitUndefined(&method);
            F_Method(method, nullptr, nullptr, 2, made);
            RValue selfValue;
            if (c.objectSelf) Value_InitObject(&selfValue, object(valueSelf));
            else Value_InitReal(&selfValue, 1);
            s_calls.clear();
            const RValue result = Run(object(runSelf), object(runOther), {method, selfValue});
            EXPECT_EQ(Describe(result), "real 5");
            ASSERT_EQ(s_calls.size(), 1u);
            EXPECT_EQ(s_calls[0].first, c.self);
            EXPECT_EQ(s_calls[0].second, c.other);
        }
    }
    g_MethodCallerAsOther = savedOption;
}

TEST_F(FlowOpcodes, ConstructorsCalledWithoutNewAreRefused)
{
    VMScript constructor{"make", "exit\n"};
    constructor.constructor = true;
    Load({{"main", "call.i make {imm=0}\nret.v\n"}, constructor});
    EXPECT_EQ(ScriptError_Capture([&] { Run(); }), "calling a constructor directly - constructors should only be called using new");
    g_NewCallCounter = 1;
    EXPECT_EQ(ScriptError_Capture([&] { Run(); }), "");
    EXPECT_EQ(g_NewCallCounter, 1);
    g_NewCallCounter = 0;
}

TEST_F(FlowOpcodes, EveryFourThousandNinetySixthBranchPumpsMessages)
{
    g_VMPumpMessages = [] { ++s_pumps; };
    g_VMBranchCount = 0;
    // 3000 rounds of one bf and one b, then the leaving bf: 6001 branches.
    Load({{"main", "push.i 3000\nloop: dup.i\npush.i 0\nset.i.i {cmp=gt}\nbf done\npush.i 1\nsub.i.i\nb loop\n"
                   "done: conv.i.v\nret.v\n"}});
    EXPECT_EQ(Describe(Run()), "real 0");
    EXPECT_EQ(g_VMBranchCount, 6001u);
    EXPECT_EQ(s_pumps, 1);
}

// An error the pump raises unwinds from the branch it came at: the stack must
// be as that branch found it, or the unwinder, not finding the layout it
// expects, lets go of nothing (found by fuzzing: strings left on the stack
// leaked). One bt a round, so the 4096th branch is a conditional one.
TEST_F(FlowOpcodes, AnErrorThePumpRaisesAtABranchReleasesTheFramesEntries)
{
    g_VMPumpMessages = [] { RaiseScriptError("pumped"); };
    g_VMBranchCount = 0;
    const std::string argument = "push.i -13\npush.v $unknown$ {id=0 noindex}\n";
    const char* const loops[] = {
        // The branch takes the condition off the stack.
        "push.i 5000\nloop: push.i 1\nsub.i.i\ndup.i\npush.i 0\nset.i.i {cmp=gt}\nbt loop\npopz.i\nret.v\n",
        // The comparison of a local and a constant and its branch run as one step.
        "push.d 0.000000\nconv.d.v\npop.v.v $i$ {imm=-7 noindex}\nloop: push.l.v $i$ {imm=-7}\npush.i 1\nadd.i.v\n"
        "pop.v.v $i$ {imm=-7 noindex}\npush.l.v $i$ {imm=-7}\npush.d 5000.000000\nset.d.v {cmp=lt}\nbt loop\nret.v\n",
    };
    for (const char* loop : loops) {
        g_VMBranchCount = 0;
        Load({{"main", argument + loop, 1}});
        RValue text;
        Value_InitStringCopy(&text, "shared text");
        const std::string error = ScriptError_Capture([&] {
            RValue result = Run(nullptr, nullptr, {text});
            Value_Free(&result);
        });
        EXPECT_EQ(error.substr(0, 6), "pumped") << loop;
        EXPECT_EQ(text.str->refCount, 1) << loop;
        g_ExceptionPending = false;
        Value_Free(&text);
    }
}

// With errors suppressed the call let go of its callee and self and left
// them on the stack, where the end of the run let them go again (found by
// fuzzing: a string self freed twice).
TEST_F(FlowOpcodes, ACallOfAMethodWithNothingToRunReleasesItsSelfOnce)
{
    const std::string argument = "push.i -13\npush.v $unknown$ {id=0 noindex}\n";
    Load({{"main", argument + "call.i test_empty_method {imm=0}\ncall.v {imm=0}\nret.v\n", 1}});
    RValue text;
    Value_InitStringCopy(&text, "shared text");
    g_ErrorReportActive = true;
    RValue result = Run(nullptr, nullptr, {text});
    g_ErrorReportActive = false;
    g_ErrorPending = false;
    EXPECT_EQ(Describe(result), "undefined");
    Value_Free(&result);
    EXPECT_EQ(text.str->refCount, 1);
    Value_Free(&text);
}

TEST_F(FlowOpcodes, ExceptionsInAnInnerRunResumeTheOuterRunAtItsCatch)
{
    Load({{"main", TryCatch("call.i test_nested {imm=0}\npopz.v\n")},
          {"inner", "push.s \"thrown\"\nconv.s.v\ncall.i @@throw@@ {imm=1}\npopz.v\npush.d 2.000000\nconv.d.v\nret.v\n"}});
    RValue result = Run();
    EXPECT_EQ(Describe(result), "string thrown");
    EXPECT_EQ(g_VMContext, nullptr);
    EXPECT_FALSE(g_ExceptionUnwinding);
    Value_Free(&result);
}

TEST_F(FlowOpcodes, EngineErrorsInATryRegionReachTheCatch)
{
    Load({{"main", TryCatch("push.i 32000\nchkindex -1\npopz.i\n")}});
    RValue result = Run();
    ASSERT_EQ(Value_Kind(&result), VALUE_OBJECT);
    EXPECT_STREQ(result.obj->m_class, "ZBQNLException");
    EXPECT_STREQ(Value_GetStringText(result.obj->FindMember("message")), "Array index must be < 32000");
}

TEST_F(FlowOpcodes, ErrorsWithoutATryRegionLeaveTheInterpreter)
{
    Load({{"main", "call.i test_nested {imm=0}\nret.v\n"}, {"inner", "push.i 32000\nchkindex -1\nexit\n"}});
    EXPECT_EQ(ScriptError_Capture([&] { Run(); }), "Array index must be < 32000");
    EXPECT_EQ(g_VMContext, nullptr);
}

TEST_F(FlowOpcodes, DebugGetCallstackListsTheFramesInnermostFirst)
{
    Load({{"main", "push.d 1.000000\nconv.d.v\ncall.i debug_get_callstack {imm=1}\nret.v\n"}});
    RValue result = Run();
    ASSERT_EQ(Value_Kind(&result), VALUE_ARRAY);
    ASSERT_EQ(result.arr->length, 2);
    EXPECT_STREQ(Value_GetStringText(&result.arr->items[0]), "debug_get_callstack");
    EXPECT_EQ(Value_Kind(&result.arr->items[1]), VALUE_REAL);
    Value_Free(&result);
    StackFrameGuard frame("qnl_Script_outer", 4);
    Load({{"main", "push.d 5.000000\nconv.d.v\ncall.i debug_get_callstack {imm=1}\nret.v\n"}});
    result = Run();
    ASSERT_EQ(result.arr->length, 3);
    EXPECT_STREQ(Value_GetStringText(&result.arr->items[1]), "qnl_Script_outer:5");
    Value_Free(&result);
}

TEST_F(FlowOpcodes, TraceOptionPrintsRunsAndScriptCalls)
{
    Load({{"main", "call.i callee {imm=0}\nret.v\n"}, {"callee", "exit\n"}});
    ConsoleCapture capture;
    g_VMTraceCodeNames = true;
    Run();
    EXPECT_EQ(capture.Debug(), "script = main\nscript call = callee\n");
}

TEST_F(FlowOpcodes, TheLoaderTakesTheTraceOptionForTheInterpreter)
{
    g_Options.trace = true;
    LoadGameData(nullptr, 0);
    EXPECT_TRUE(g_VMTraceCodeNames);
    g_Options.trace = false;
    LoadGameData(nullptr, 0);
    EXPECT_FALSE(g_VMTraceCodeNames);
}

// Code that returns from inside a loop, or runs off its end, leaves entries
// on its stack: each case copies its string argument there first, and the
// run or call that ends must release the copy, so the caller's share is the
// only one left.
TEST_F(FlowOpcodes, TheEntriesARunOrCallLeavesBehindAreReleased)
{
    const std::string argument = "push.i -13\npush.v $unknown$ {id=0 noindex}\n";
    const std::string callee = "push.i -13\npush.v $unknown$ {id=0 noindex}\ncall.i callee {imm=1}\npopz.v\nexit.i\n";
    struct Case {
        const char* what;
        std::vector<VMScript> scripts;
    };
    const Case cases[] = {
        {"an exit", {{"main", argument + "push.i 1\nexit.i\n", 1}}},
        {"a ret.v over the copy", {{"main", argument + "push.i 1\nconv.i.v\nret.v\n", 1}}},
        {"a ret.i over the copy", {{"main", argument + "push.i 1\nret.i\n", 1}}},
        {"the run's end with a value over the copy", {{"main", argument + "push.i 1\nconv.i.v\n", 1}}},
        {"a callee's exit", {{"main", callee, 1}, {"callee", argument + "exit.i\n", 1}}},
        {"a callee's ret.v over the copy", {{"main", callee, 1}, {"callee", argument + "push.i 2\nconv.i.v\nret.v\n", 1}}},
        {"a callee's ret.d over the copy", {{"main", callee, 1}, {"callee", argument + "push.d 2.000000\nret.d\n", 1}}},
        {"a callee running off its end", {{"main", callee, 1}, {"callee", argument, 1}}},
        {"a callee without locals returning over its argument", {{"main", callee, 1}, {"callee", "push.i 2\nconv.i.v\nret.v\n", 1, 0}}},
        // The copy reaches the callee's locals through a global, the callee
        // taking no argument: its locals object must go with its return.
        {"a callee's locals object",
         {{"main", argument + "pop.v.v $g$ {imm=-5 noindex}\ncall.i callee {imm=0}\npopz.v\npush.i 0\nconv.i.v\npop.v.v $g$ {imm=-5 noindex}\nexit.i\n", 1},
          {"callee", "push.v $g$ {imm=-5 noindex}\npop.v.v $t$ {imm=-7 noindex}\npush.i 2\nconv.i.v\nret.v\n", 0, 4}}},
    };
    for (const Case& c : cases) {
        Load(c.scripts);
        RValue text;
        Value_InitStringCopy(&text, "shared text");
        EXPECT_EQ(ScriptError_Capture([&] {
                      RValue result = Run(nullptr, nullptr, {text});
                      Value_Free(&result);
                  }),
                  "")
            << c.what;
        EXPECT_EQ(text.str->refCount, 1) << c.what;
        Value_Free(&text);
    }
}

// Every case copies its string argument onto the stack, where an error
// catches it before anything consumes it: the copy must be released, so the
// caller's share is the only one left.
TEST_F(FlowOpcodes, AnErrorReleasesTheValuesItsFramesStillHold)
{
    Math_InitFunctions();
    const std::string argument = "push.i -13\npush.v $unknown$ {id=0 noindex}\n";
    // "add" of a string and a real is an execution error; the string entry
    // waits below it.
    const std::string failingAdd = argument + argument + "push.d 1.500000\nconv.d.v\nadd.v.v\n";
    struct Case {
        const char* what;
        std::vector<VMScript> scripts;
        const char* error;
    };
    // 229,376 ints over the string: the walk that finds the string under
    // them once took minutes.
    std::string deepInts = "push.i 1\n";
    for (int k = 0; k < 15; ++k) deepInts += "dup.i {imm=" + std::to_string((1 << k) - 1) + "}\n";
    for (int j = 0; j < 6; ++j) deepInts += "dup.i {imm=0x7FFF}\n";
    const Case cases[] = {
        {"an uncaught error in the run's own frame", {{"main", failingAdd + "ret.v\n", 1}}, "DoAdd :: Execution Error"},
        {"an error over a deep stack of ints", {{"main", argument + deepInts + "push.l.v $x$ {imm=-7}\nret.v\n", 1}}, "local variable x"},
        {"an uncaught error in a callee, with entries waiting in its caller",
         {{"main", argument + argument + "call.i callee {imm=1}\nadd.v.v\nret.v\n", 1}, {"callee", failingAdd + "ret.v\n", 1}},
         "DoAdd :: Execution Error"},
        {"an error caught by a try region around the entries", {{"main", TryCatch(failingAdd + "popz.v\n"), 1}}, ""},
        // push.l raises once it has put the unset value below the stack
        // pointer: the entries it never took are released all the same.
        {"an error of an instruction that takes nothing", {{"main", argument + "push.l.v $x$ {imm=-7}\nret.v\n", 1}},
         "local variable x"},
        // A call through a value takes the callee and self as well as its
        // arguments: the unwinding past it must not release them again.
        {"an uncaught error in a callee called through a value",
         {{"main", argument + argument + "push.d 0.000000\nconv.d.v\npush.d 100001.000000\nconv.d.v\ncall.v {imm=1}\nadd.v.v\nret.v\n", 1},
          {"callee", failingAdd + "ret.v\n", 1}},
         "DoAdd :: Execution Error"},
        {"a call through a value of no function, its self a string",
         {{"main", argument + argument + "push.d 123456.000000\nconv.d.v\ncall.v {imm=1}\nret.v\n", 1}},
         "attempting to call invalid function with script index 123456"},
        // A with on a value from the stack reads a string as the instance
        // id; a text that is no number raises once the value is taken.
        {"a with whose target is a string that is no number", {{"main", argument + "push.i -9\npushenv end\nend: popenv end\nexit.i\n", 1}},
         "unable to convert string \"shared text\" to integer"},
        // Instructions that take their operands off the stack before they
        // raise hold them until they return.
        {"a store of a string into a string as the instance", {{"main", argument + argument + "pop.v.v $x$ {imm=-9 noindex}\nexit.i\n", 1}},
         "Variable string.x"},
        {"an element read of a string", {{"main", argument + "push.i 0\npushaf -2\nret.v\n", 1}},
         "trying to index a variable which is not an array"},
        {"an element store of a string without an element reference",
         {{"main", argument + argument + "push.i 0\npopaf -3\nexit.i\n", 1}}, "Array setup incorrect"},
        {"an element reference into a string", {{"main", argument + "push.i 0\npushac -4\nret.v\n", 1}}, "variable is not an array"},
        // min takes a share of its first argument as its result, then reads
        // the argument as a number.
        {"a built-in that raises after it set its result", {{"main", argument + "call.i min {imm=1}\nret.v\n", 1}},
         "min argument 1 incorrect type (string)"},
        // "new" hands the constructor copies of its arguments.
        {"a constructor that raises",
         {{"main", argument + "push.i 100001\nconv.i.v\ncall.i @@NewQNLObject@@ {imm=2}\nret.v\n", 1},
          {"constructor", failingAdd + "ret.v\n", 1, 4, 0, true}},
         "DoAdd :: Execution Error"},
        {"an error in a callee caught in its caller",
         {{"main", TryCatch(argument + argument + "call.i callee {imm=1}\npopz.v\npopz.v\n"), 1},
          {"callee", failingAdd + "ret.v\n", 1}},
         ""},
    };
    for (const Case& c : cases) {
        Load(c.scripts);
        RValue text;
        Value_InitStringCopy(&text, "shared text");
        std::string error;
        error = ScriptError_Capture([&] {
            RValue result = Run(nullptr, nullptr, {text});
            Value_Free(&result);
        });
        EXPECT_EQ(error.substr(0, std::strlen(c.error)), c.error) << c.what;
        EXPECT_EQ(text.str->refCount, 1) << c.what;
        EXPECT_EQ(g_VMContext, nullptr) << c.what;
        g_ExceptionPending = false;
        Value_Free(&text);
    }
}

// Found by fuzzing the bytecode: the built-ins that call back for each
// character or member make a string for the callback, and one that raised
// left it. The callback keeps its argument in a global and raises: the
// global must then hold the string's only share (each callback gets "a"
// first: the first character, the one member's name).
TEST_F(FlowOpcodes, CallbacksThatRaiseLeaveTheBuiltInsStringsToWhatKeptThem)
{
    Function_Add("string_foreach", F_StringForeach, -1, false);
    Function_Add("struct_foreach", F_StructForeach, 2, false);
    const std::string argument = "push.i -13\npush.v $unknown$ {id=0 noindex}\n";
    const std::string failingAdd = argument + "push.d 1.500000\nconv.d.v\nadd.v.v\n";
    const VMScript callback = {"callback", argument + "pop.v.v $kept$ {imm=-5 noindex}\n" + failingAdd + "ret.v\n", 2};
    const std::string aStruct = "call.i @@NewQNLObject@@ {imm=0}\npop.v.v $s$ {imm=-5 noindex}\npush.g.v $s$ {imm=-5}\n"
                                "push.d 4.000000\nconv.d.v\npop.v.v $a$ {imm=-9 noindex}\n";
    const std::string callbackId = "push.i 100001\nconv.i.v\n";
    const struct {
        const char* what;
        std::string main;
    } cases[] = {
        {"string_foreach", callbackId + "push.s \"ab\"\nconv.s.v\ncall.i string_foreach {imm=2}\npopz.v\nexit.i\n"},
        {"struct_foreach", aStruct + callbackId + "push.g.v $s$ {imm=-5}\ncall.i struct_foreach {imm=2}\npopz.v\nexit.i\n"},
    };
    for (const auto& c : cases) {
        Load({{"main", c.main}, callback});
        const std::string error = ScriptError_Capture([&] {
            RValue result = Run(nullptr, nullptr, {});
            Value_Free(&result);
        });
        EXPECT_EQ(error.substr(0, 24), "DoAdd :: Execution Error") << c.what;
        const RValue* kept = g_GlobalObject->FindMember("kept");
        ASSERT_NE(kept, nullptr) << c.what;
        ASSERT_EQ(Value_Kind(kept), VALUE_STRING) << c.what;
        EXPECT_STREQ(kept->str->text, "a") << c.what;
        EXPECT_EQ(kept->str->refCount, 1) << c.what;
        g_ExceptionPending = false;
    }
}

// Found by fuzzing the bytecode: an instruction that takes more than its
// frame holds read the frame's header (or the caller's entries) as its
// operands and overwrote it, and the run crashed when it left the frame.
// Every count the code gives is bounded by the frame now, the fast forms
// of the loop and the counts a handler reads off the stack included.
TEST_F(FlowOpcodes, AnInstructionThatTakesMoreThanItsFrameHoldsIsAnError)
{
    const std::string underflow = " :: Execution Engine - stack underflow";
    const std::vector<ProgramCase> cases = {
        {"popz.v\nexit.i\n", "error: DoPopz" + underflow},
        {"push.i 1\nadd.i.i\npopz.i\nexit.i\n", "error: DoAdd" + underflow},
        {"push.d 1.000000\nconv.d.v\nadd.v.v\nret.v\n", "error: DoAdd" + underflow},
        {"push.i 1\nconv.d.v\nret.v\n", "error: DoConv" + underflow},
        {"bt end\nend: exit.i\n", "error: DoBT" + underflow},
        {"push.i 1\nret.v\n", "error: DoRet" + underflow},
        {"pop.v.v $x$ {imm=-7 noindex}\nexit.i\n", "error: Pop" + underflow},
        // The index below the value is one entry more than the stack holds.
        {"push.i 1\nconv.i.v\npop.v.v $x$ {imm=-1}\nexit.i\n", "error: Pop" + underflow},
        // Target -9 from the stack: the instance value below it is missing.
        {"push.i -9\npush.v $unknown$ {id=0 noindex}\nret.v\n", "error: Push" + underflow},
        {"push.i 1\npush.i -9\npop.v.i $unknown$ {id=0 noindex}\nexit.i\n", "error: Pop" + underflow},
        {"push.i -9\npushenv end\nend: popenv end\nexit.i\n", "error: DoPushEnv" + underflow},
        // A list marker on top of a record too short for the list form.
        {"push.d 0.000000\npush.d 0.000000\npush.i -1\nconv.i.l\nstart: popenv start\nexit.i\n", "error: DoPopEnv" + underflow},
        {"push.i 1\nconv.i.v\ncall.i test_sum {imm=2}\nret.v\n", "error: DoCall" + underflow},
        {"push.i 1\nconv.i.v\ncall.i test_sum {imm=-1}\nret.v\n", "error: DoCall" + underflow},
        {"push.i 1\nconv.i.v\ncall.v {imm=0}\nret.v\n", "error: DoCall" + underflow},
        {"push.i 0\npushaf -2\nret.v\n", "error: DoBreak" + underflow},
        // The swap form of pop moves the stack by its word's second byte.
        {"push.i 1\nconv.i.v\npop.e.v 4096\nexit.i\n", "error: Pop" + underflow},
        // Exactly what the frame holds is no error.
        {"push.i 1\npush.i 2\nadd.i.i\nconv.i.v\nret.v\n", "real 3"},
        {"push.i 1\nconv.i.v\npush.i 2\nconv.i.v\ncall.i test_sum {imm=2}\nret.v\n", "real 3"},
    };
    for (const ProgramCase& c : cases) EXPECT_EQ(Outcome(c.program), c.outcome) << c.program;
}

TEST_F(FlowOpcodes, ACalleeThatTakesMoreThanItsFrameHoldsLeavesTheCallerIntact)
{
    const std::string underflow = " :: Execution Engine - stack underflow";
    // The callee's one argument lies above its header: its own stack is empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"popz.v\nret.v\n", "DoPopz" + underflow},
        {"ret.v\n", "DoRet" + underflow},
        {"push.i 1\nconv.i.v\nadd.v.v\nret.v\n", "DoAdd" + underflow},
        {"pop.v.v $x$ {imm=-7 noindex}\nexit.i\n", "Pop" + underflow},
        {"push.i 1\nconv.i.v\ncall.i callee {imm=2}\nret.v\n", "DoCall" + underflow},
    };
    for (const auto& [callee, error] : cases) {
        Load({{"main", "push.i 7\nconv.i.v\ncall.i callee {imm=1}\nret.v\n"}, {"callee", callee, 1}});
        EXPECT_EQ(ScriptError_Capture([&] { Run(); }), error) << callee;
    }
}

// A run's result is read off the top of its stack as a value: a typed ret
// at depth 0 left its raw entry there (an int and the bytes past it read as
// a value), and an exit left whatever the code still held.
TEST_F(FlowOpcodes, TheResultOfARunIsAlwaysAValue)
{
    const std::vector<ProgramCase> cases = {
        {"push.i 7\nret.i\n", "real 7"},
        {"push.d 2.500000\nret.d\n", "real 2.5"},
        {"push.i 1\nret.b\n", "bool 1"},
        {"push.s \"text\"\nret.s\n", "string text"},
        {"push.i 7\nconv.i.v\nret.v\n", "real 7"},
        {"ret.e\n", "undefined"},
        {"push.i 3\nexit.i\n", "undefined"},
        {"push.i 3\nconv.i.v\nexit.i\n", "undefined"},
    };
    for (const ProgramCase& c : cases) EXPECT_EQ(Outcome(c.program), c.outcome) << c.program;
}

// Found by fuzzing the bytecode: a built-in called with fewer arguments
// than it takes read what lay past them on the stack (the frame's header) as
// its missing ones; they read as undefined now, by id and through a value.
TEST_F(FlowOpcodes, ABuiltinCalledWithFewerArgumentsReadsTheRestAsUndefined)
{
    EXPECT_EQ(Outcome("push.i 5\nconv.i.v\ncall.i test_second {imm=1}\nret.v\n"), "real 1");
    EXPECT_EQ(Outcome("push.i 6\nconv.i.v\npush.i 5\nconv.i.v\ncall.i test_second {imm=2}\nret.v\n"), "real 0");
    const std::string throughValue = "push.i 5\nconv.i.v\npush.i 0\nconv.i.v\npush.i " + std::to_string(Function_Find("test_second")) +
                                     "\nconv.i.v\ncall.v {imm=1}\nret.v\n";
    EXPECT_EQ(Outcome(throughValue), "real 1");
    // Taking any count, the built-in reads its leading arguments all the same.
    EXPECT_EQ(Outcome("call.i test_any_tenth {imm=0}\nret.v\n"), "real 1");
    EXPECT_EQ(Outcome("push.i 5\nconv.i.v\ncall.i test_any_tenth {imm=1}\nret.v\n"), "real 1");
}

// A call through a script id on the stack counts the id among its entries:
// a count of 0 has none, and the callee was entered with -1 arguments.
TEST_F(FlowOpcodes, ACallThroughAStackIdWithoutTheIdIsATypeError)
{
    EXPECT_EQ(Outcome("push.i 100000\nconv.i.v\ncall.i 499999 {imm=0}\nexit.i\n"), "error: DoCall :: Execution Engine type error");
}

// The try hook's handler offsets come from values: one that is no
// instruction of the running code would resume it anywhere.
TEST_F(FlowOpcodes, ATryHandlerOffsetOutsideTheInstructionsIsAnError)
{
    const std::string hook = "conv.i.v\npush.i -1\nconv.i.v\ncall.i @@try_hook@@ {imm=2}\npopz.v\nexit.i\n";
    for (const char* offset : {"4", "-2", "4000"})
        EXPECT_EQ(Outcome(std::string("push.i ") + offset + "\n" + hook),
                  std::string("error: try_hook :: the handler offset ") + offset + " is no instruction of the code")
            << offset;
    EXPECT_EQ(Outcome("push.i -1\n" + hook), "undefined");
    // Called through a value, the hook's offsets were never checked with
    // the code.
    const std::string throughValue = "push.i -1\nconv.i.v\npush.i 12\nconv.i.v\npush.i 0\nconv.i.v\npush.i " +
                                     std::to_string(Function_Find("@@try_hook@@")) + "\nconv.i.v\ncall.v {imm=2}\npopz.v\nexit.i\n";
    EXPECT_EQ(Outcome(throughValue), "error: try_hook :: the try hook is called only by the code it guards");
}

// callv.i has no operand to hold the id: the word after it (or what lies past
// the code) was read as the function to call.
TEST_F(FlowOpcodes, ACallByIdWithoutItsOperandIsATypeError)
{
    EXPECT_EQ(Outcome("call.i {imm=0}\nexit.i\n"), "error: DoCall :: Execution Engine type error");
    EXPECT_EQ(Outcome("push.i 1\nconv.i.v\ncall.i {imm=1}\n"), "error: DoCall :: Execution Engine type error");
}

} // namespace
