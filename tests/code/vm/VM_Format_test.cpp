#include <gtest/gtest.h>

#include "code/vm/VM_Disasm.h"
#include "code/vm/VM_Format.h"

namespace {

TEST(BytecodeFormat, OperandSizeTableByNibble)
{
    const int32_t expected[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t nibble = 0; nibble < 16; ++nibble) EXPECT_EQ(VM_InstructionSize(nibble), expected[nibble]) << nibble;
}

TEST(BytecodeFormat, InstructionLengthComesFromTheOperandBitAndFirstNibbleOnly)
{
    struct Row {
        uint32_t word;
        int32_t length;
    };
    const Row rows[] = {
        {0xC0000000u, 12}, // push.d
        {0xC0010000u, 8},  // push.f
        {0xC0020000u, 8},  // push.i
        {0xC0030000u, 12}, // push.l
        {0xC0040000u, 8},  // push.b
        {0xC0050000u, 8},  // push.v: the variable-reference word
        {0xC0060000u, 8},  // push.s
        {0xC0070000u, 8},  // push.ds
        {0x45080000u, 4},  // operand bit with nibble 8 .. 15: no operand bytes
        {0x450F0000u, 4},
        {0xFF0FFFFFu, 4},  // chkindex
        {0xFF02FFF5u, 8},  // pushref
        {0x0C000000u, 4},  // add.d.d: no operand bit, whatever the nibbles
        {0x0C330000u, 4},
        {0x84000005u, 4},  // push.i: the immediate lives in the word
        {0xB6000002u, 4},  // b
        {0xD9020001u, 8},  // call.i with its function id
        {0x99050001u, 4},  // call.v
    };
    for (const Row& row : rows) EXPECT_EQ(VM_InstructionLength(row.word), row.length) << std::hex << row.word;
}

TEST(BytecodeFormat, BranchOffsetsAreSignedWordCountsFromTheBranch)
{
    struct Row {
        int32_t offset;
        uint32_t word;
        int32_t target;
    };
    const Row rows[] = {
        {0x40, 0xB6000003u, 0x4C},            // forwards 3 words
        {0x40, 0xB67FFFFFu, 0x3C},            // -1: the instruction 4 bytes before
        {0x40, 0xB67FFFFEu, 0x38},            // -2
        {0x40, 0xB6000000u, 0x40},            // to itself
        {0x40, 0xBAFFFFFFu, 0x3C},            // bit 23 (pushenv's flag) is not part of the offset
        {0x400000, 0xB6400000u, 0x400000 - 0x1000000}, // the most negative offset
    };
    for (const Row& row : rows) EXPECT_EQ(VM_BranchTarget(row.offset, row.word), row.target) << std::hex << row.word;
}

TEST(BytecodeFormat, WordFieldsDecode)
{
    const uint32_t word = 0x15520300u; // set.i.v, comparison 3
    EXPECT_EQ(VM_OpcodeByte(word), VM_OP_SET);
    EXPECT_EQ(VM_HandlerIndex(word), 21);
    EXPECT_EQ(VM_FirstType(word), VM_TYPE_INT);
    EXPECT_EQ(VM_SecondType(word), VM_TYPE_VARIABLE);
    EXPECT_EQ(VM_CompareKind(word), VM_CMP_EQ);
    EXPECT_EQ(VM_Immediate(0x8400FFFEu), -2);
    EXPECT_EQ(VM_HandlerIndex(0xFF000000u), 31);
    EXPECT_EQ(VM_HandlerIndex(0x9E000000u), 30);
}

} // namespace
