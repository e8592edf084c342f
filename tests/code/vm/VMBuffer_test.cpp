#include <gtest/gtest.h>

#include <vector>

#include "code/vm/VMBuffer.h"
#include "code/vm/VM_Format.h"
#include "qnlasm/QnlAsm.h"

namespace {

uint8_t* MarkHandler(uint32_t, uint8_t* sp, uint8_t*, VMContext*) { return sp; }
uint8_t* PopLocalHandler(uint32_t, uint8_t* sp, uint8_t*, VMContext*) { return sp; }
uint8_t* ConvHandler(uint32_t, uint8_t* sp, uint8_t*, VMContext*) { return sp; }
uint8_t* BuiltinCallHandler(uint32_t, uint8_t* sp, uint8_t*, VMContext*) { return sp; }
uint8_t* ScriptCallHandler(uint32_t, uint8_t* sp, uint8_t*, VMContext*) { return sp; }

// Installs recognisable handlers for the test and puts the real ones back.
class PreparationTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_saved = g_VMHandlers;
        for (VMHandler& handler : g_VMHandlers.general) handler = MarkHandler;
        g_VMHandlers.popToLocal = PopLocalHandler;
        g_VMHandlers.convIntToValue = ConvHandler;
        g_VMHandlers.callBuiltin = BuiltinCallHandler;
        g_VMHandlers.callScript = ScriptCallHandler;
    }
    void TearDown() override { g_VMHandlers = m_saved; }

    static std::vector<uint8_t> Code(const char* text)
    {
        qnlasm::Names names;
        return qnlasm::Assemble(text, names).code;
    }

private:
    VMHandlerSet m_saved;
};

TEST_F(PreparationTest, OffsetMapNumbersInstructionsAndMarksOperandWords)
{
    std::vector<uint8_t> code = Code("push.d 1.500000\n" // words 0-2: the word and its 8 operand bytes
                                     "push.i.e 3\n"      // word 3
                                     "push.v $x$\n"      // words 4-5
                                     "add.i.d\n");       // word 6
    ASSERT_EQ(code.size(), 28u);
    VMBuffer buffer(code.data(), int32_t(code.size()), false);
    buffer.Prepare();
    const int32_t expected[] = {0, -1, -1, 1, 2, -1, 3, 0}; // the last: the entry for the code size
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(buffer.m_offsetMap[i], expected[i]) << i;
    EXPECT_EQ(buffer.m_tables->instructionCount, 4);
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(buffer.m_handlers[i], MarkHandler) << i;
    EXPECT_EQ(buffer.m_handlers[4], nullptr);
}

TEST_F(PreparationTest, EmptyBufferHasOneNullHandlerAndOneZeroMapEntry)
{
    uint8_t none[4] = {};
    VMBuffer buffer(none, 0, false);
    buffer.Prepare();
    ASSERT_NE(buffer.m_handlers, nullptr);
    EXPECT_EQ(buffer.m_handlers[0], nullptr);
    EXPECT_EQ(buffer.m_offsetMap[0], 0);
}

TEST_F(PreparationTest, FourFormsGetSpecialisedHandlers)
{
    struct Row {
        const char* line;
        VMHandler handler;
    };
    const Row rows[] = {
        {"pop.v.v $x$ {imm=-7}", PopLocalHandler},
        {"pop.v.v $x$ {imm=-1}", MarkHandler},  // not a local
        {"pop.v.i $x$ {imm=-7}", MarkHandler},  // source not a value
        {"conv.i.v", ConvHandler},
        {"conv.i.v {cmp=1}", MarkHandler},      // bits 8-11 must be clear
        {"conv.i.d", MarkHandler},
        {"call.i 5", BuiltinCallHandler},
        {"call.i 99999", BuiltinCallHandler},
        {"call.i 100000", ScriptCallHandler},
        {"call.i 500000", ScriptCallHandler},
        {"call.i 499999", MarkHandler},         // the script id is on the stack
        {"call.i 500001", MarkHandler},         // an extension function
        {"call.v", MarkHandler},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> code = Code(row.line);
        VMBuffer buffer(code.data(), int32_t(code.size()), false);
        buffer.Prepare();
        EXPECT_EQ(buffer.m_handlers[0], row.handler) << row.line;
    }
}

TEST_F(PreparationTest, BuffersOverTheSameWordsShareTheirTables)
{
    std::vector<uint8_t> code = Code("push.i.e 1\npush.i.e 2\nb 0x00000000\n");
    const int32_t before = VMBuffer_PreparedCount();
    VMBuffer first(code.data(), int32_t(code.size()), false);
    VMBuffer second(code.data(), int32_t(code.size()), false);
    first.Prepare();
    second.Prepare();
    EXPECT_EQ(first.m_handlers, second.m_handlers);
    EXPECT_EQ(first.m_offsetMap, second.m_offsetMap);
    EXPECT_EQ(VMBuffer_PreparedCount(), before + 1);
    second.Prepare(); // a no-op once prepared
    EXPECT_EQ(second.m_tables->users, 2);
}

TEST_F(PreparationTest, SharedTablesOutliveTheBufferThatMadeThem)
{
    std::vector<uint8_t> code = Code("push.i.e 1\npush.i.e 2\n");
    const int32_t before = VMBuffer_PreparedCount();
    auto* owner = new VMBuffer(code.data(), int32_t(code.size()), false);
    auto* sharer = new VMBuffer(code.data(), int32_t(code.size()), false);
    owner->Prepare();
    sharer->Prepare();
    delete owner;
    // The sharer still reads live tables, and a third buffer finds them.
    EXPECT_EQ(sharer->m_offsetMap[1], 1);
    EXPECT_EQ(sharer->m_handlers[1], MarkHandler);
    VMBuffer third(code.data(), int32_t(code.size()), false);
    third.Prepare();
    EXPECT_EQ(third.m_handlers, sharer->m_handlers);
    delete sharer;
    EXPECT_EQ(third.m_offsetMap[1], 1);
    third.Release();
    EXPECT_EQ(third.m_handlers, nullptr);
    EXPECT_EQ(VMBuffer_PreparedCount(), before);
}

} // namespace
