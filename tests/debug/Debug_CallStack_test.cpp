// The break state of a game stopped inside bytecode: a built-in called by
// a script captures it, as the debugger reads it while the script runs;
// the running call's locals and arguments, and each frame below it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "buffer/IBuffer.h"
#include "code/vm/VMProgram.h"
#include "debug/Debug_Data.h"
#include "debug/DebuggerClient.h"

namespace debug_callstack_test {

using debugger_client::ReplyReader;

constexpr uint32_t kNone = 0xFFFFFFFF;

int32_t s_captureFlags = 0;
std::vector<uint8_t> s_captured;

void F_TestCaptureBreak(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    IBuffer out(1024, BUFFER_GROW, 1);
    Debug_WriteBreakState(&out, s_captureFlags);
    s_captured.assign(out.m_pData, out.m_pData + out.m_UsedSize);
    result.kind = VALUE_UNDEFINED;
}

// A real or int32 value's number; other kinds are not expected here.
double Number(ReplyReader& state)
{
    const uint32_t kind = state.Word();
    if (kind == VALUE_INT32) return state.S32();
    EXPECT_EQ(kind, uint32_t(VALUE_REAL));
    return state.F64();
}

std::vector<double> Locals(ReplyReader& state)
{
    std::vector<double> values(state.Word());
    for (double& value : values) state.S32(), value = Number(state);
    return values;
}

// main sets its local to 1 and calls inner(4, 5); inner sets its local to
// their sum and captures the break state.
const std::string kMain = "push.d 1.000000\nconv.d.v\npop.v.v $m$ {imm=-7 noindex}\n"
                          "push.d 5.000000\nconv.d.v\npush.d 4.000000\nconv.d.v\ncall.i inner {imm=2}\npopz.v\nexit.i\n";
const std::string kInner = "push.i -13\npush.v $unknown$ {id=0 noindex}\npush.i -13\npush.v $unknown$ {id=1 noindex}\nadd.v.v\n"
                           "pop.v.v $x$ {imm=-7 noindex}\ncall.i test_capture_break {imm=0}\npopz.v\nexit.i\n";

class DebugCallStack : public VMProgramTest {
protected:
    void SetUp() override
    {
        VMProgramTest::SetUp();
        Function_Add("test_capture_break", F_TestCaptureBreak, 0, false);
        s_captured.clear();
    }
    // The rest of a break state when only the context's parts were asked for.
    static void ExpectNothingElse(ReplyReader& state)
    {
        EXPECT_EQ(state.Word(), 0u); // globals
        state.Text();                // output
        for (int i = 0; i < 6; ++i) state.Word();
        EXPECT_EQ(state.Word(), 0u); // instance list
        EXPECT_EQ(state.Word(), 0u); // render states
        EXPECT_EQ(state.Word(), 0u); // texture pages
        EXPECT_EQ(state.Word(), 0u); // surfaces
        EXPECT_EQ(state.Text(), "");
        EXPECT_TRUE(state.AtEnd());
    }
};

TEST_F(DebugCallStack, TheBreakStateShowsTheRunningCallAndTheFramesBelowIt)
{
    Load({{"main", kMain, 0, 1}, {"inner", kInner, 2, 1}});
    CInstance* self = Created(0);
    s_captureFlags = DEBUG_STATE_LOCALS | DEBUG_STATE_CALLSTACK;
    Run(AsObject(self), AsObject(self));
    ASSERT_FALSE(s_captured.empty());
    ReplyReader state(s_captured, 0);
    EXPECT_EQ(state.Long(), Code_Identity(Script_GetByIndex(1)->m_code));
    state.Word();
    EXPECT_EQ(state.Word(), uint32_t(self->i_id));
    EXPECT_EQ(state.Word(), uint32_t(self->i_id));
    EXPECT_EQ(Locals(state), std::vector<double>{9});
    EXPECT_EQ(state.Word(), 0u); // self's record was not asked for
    // The call stack: inner's arguments, then main's frame.
    ASSERT_EQ(state.Word(), 2u);
    EXPECT_EQ(Number(state), 4.0);
    EXPECT_EQ(Number(state), 5.0);
    ASSERT_EQ(state.Word(), 1u);
    EXPECT_EQ(state.Long(), Code_Identity(Script_GetByIndex(0)->m_code));
    EXPECT_GT(state.Word(), 0u); // main's offset: after its call
    EXPECT_EQ(state.Word(), uint32_t(self->i_id));
    EXPECT_EQ(state.Word(), uint32_t(self->i_id));
    EXPECT_EQ(state.Word(), 0u); // main was called without arguments
    EXPECT_EQ(Locals(state), std::vector<double>{1});
    ExpectNothingElse(state);
}

TEST_F(DebugCallStack, PartsNotAskedForAreLeftOut)
{
    Load({{"main", kMain, 0, 1}, {"inner", kInner, 2, 1}});
    s_captureFlags = 0;
    Run();
    ReplyReader state(s_captured, 0);
    EXPECT_NE(state.Long(), 0u);
    state.Word();
    // No self or other: not an instance, and no object either.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(state.Word(), kNone);
        EXPECT_EQ(state.Word(), uint32_t(VALUE_UNSET));
    }
    EXPECT_EQ(state.Word(), 0u); // locals
    EXPECT_EQ(state.Word(), 0u); // self's record
    EXPECT_EQ(state.Word(), kNone); // call stack
    ExpectNothingElse(state);
}

TEST_F(DebugCallStack, WithNoCodeRunningOnlyTheMarkerStands)
{
    IBuffer out(64, BUFFER_GROW, 1);
    Debug_WriteBreakState(&out, DEBUG_STATE_LOCALS | DEBUG_STATE_CALLSTACK);
    const std::vector<uint8_t> bytes(out.m_pData, out.m_pData + out.m_UsedSize);
    ReplyReader state(bytes, 0);
    EXPECT_EQ(state.Long(), ~uint64_t(0));
    ExpectNothingElse(state);
}

} // namespace debug_callstack_test
