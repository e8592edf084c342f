#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestModule.h"
#include "code/Code_Chunk.h"
#include "code/Code_Main.h"
#include "code/vm/VMBuffer.h"
#include "common/ScriptErrorCapture.h"
#include "datafile/Code.h"
#include "datafile/DataFile.h"
#include "datafile/Variables.h"

namespace {

class CodeChunk : public testing::Test {
protected:
    void SetUp() override { TestRun_Reset(true); }
    void TearDown() override
    {
        Code_FreeChunk();
        TestRun_Reset(false);
    }
    // Two entries sharing one block of four words; the second starts at word 2.
    void Build()
    {
        datafile::DataFile file;
        const std::vector<uint8_t> block(16, 0);
        datafile::WriteCodeChunk(file, {block}, {{"first", 0, 3, uint16_t(2 | 4 << 13), 0}, {"second", 0, 0, 1, 8}});
        bytes = file.Build();
        span = datafile::FindChunk(bytes, "CODE");
    }
    bool Load() { return Code_LoadChunk(bytes.data() + span.offset, uint32_t(span.length), bytes.data(), bytes.size(), true); }
    std::vector<uint8_t> bytes;
    datafile::ChunkSpan span{};
};

TEST_F(CodeChunk, CodeObjectsOfAnInterpretedGameTakeTheirEntrysBytecode)
{
    Build();
    ASSERT_TRUE(Load());
    EXPECT_EQ(Code_ChunkEntryCount(), 2);
    const int32_t a = Code_Add(0, 0);
    const int32_t b = Code_Add(1, 0);
    CCode* first = Code_Get(a);
    CCode* second = Code_Get(b);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(first->m_name, "first");
    EXPECT_EQ(first->m_locals, 3);
    EXPECT_EQ(first->m_args, 2);
    EXPECT_EQ(first->m_flags, CODE_FLAG_NO_LOCALS);
    EXPECT_EQ(second->m_scriptForm, 8);
    auto* bufferA = static_cast<VMBuffer*>(first->m_bytecode);
    auto* bufferB = static_cast<VMBuffer*>(second->m_bytecode);
    EXPECT_EQ(bufferA->m_words, bufferB->m_words) << "entries of one block share its words";
    EXPECT_EQ(bufferA->m_size, 16);
    EXPECT_EQ(Code_Get(Code_Add(2, 0))->m_bytecode, nullptr) << "an index beyond the chunk has no bytecode";
}

TEST_F(CodeChunk, EntriesOutsideTheFileFailTheLoad)
{
    Build();
    // The first entry's offset now points past the end of the file.
    const uint32_t outside = uint32_t(bytes.size() + 100);
    std::memcpy(bytes.data() + span.offset + 4, &outside, 4);
    EXPECT_EQ(ScriptError_Capture([&] { EXPECT_FALSE(Load()); }), "Error on load\nCode entry 0 lies outside the data file\n\n");
    EXPECT_FALSE(Code_HasChunk());
}

// Bytecode the run loop could not run safely is refused at load, naming the
// entry, what is wrong and where; sound code of the same shapes passes.
struct BytecodeRow {
    const char* title;
    std::vector<uint32_t> words;
    uint32_t start;
    const char* error; // null: the code passes
};

std::vector<uint8_t> BytesOf(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    if (!words.empty()) std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

constexpr uint32_t kExit = 0x9D000000u;       // exit.i
constexpr uint32_t kPushIntOperand = 0xC0020000u; // push.i with a 4-byte operand
constexpr uint32_t kSelf = 0xFFFFFFFFu;           // the with-target self (-1)

// push.i, then dup.i doubling the ints fifteen times (128 KiB) and adding
// 32768 more each time after that: the eighth such dup (at 96) passes 1 MiB.
std::vector<uint32_t> DupsDoublingTheStack()
{
    std::vector<uint32_t> words = {kPushIntOperand, 1};
    for (uint32_t k = 0; k < 15; ++k) words.push_back(0x86020000u | ((1u << k) - 1));
    for (int j = 0; j < 8; ++j) words.push_back(0x86027FFFu);
    words.push_back(kExit);
    return words;
}

// push.i 1 as a value, doubled to 2048 values and 14 more (2062, what one
// swap can move), then `swaps` dup.v swaps of 2047 values over 15.
std::vector<uint32_t> SwapsOfValues(int swaps)
{
    std::vector<uint32_t> words = {kPushIntOperand, 1, 0x07520000u};
    for (uint32_t k = 0; k < 11; ++k) words.push_back(0x86050000u | ((1u << k) - 1));
    words.push_back(0x86050000u | 13);
    for (int i = 0; i < swaps; ++i) words.push_back(0x8605FFFFu);
    words.push_back(kExit);
    return words;
}

TEST_F(CodeChunk, BytecodeIsCheckedOnceAtLoad)
{
    const BytecodeRow rows[] = {
        {"unknown opcode", {kExit, 0x01000000u}, 0, "an unknown opcode at offset 4"},
        {"operand past the end", {kExit, kPushIntOperand}, 0, "an instruction that runs past the end at offset 4"},
        {"8-byte operand past the end", {0xC0000000u, 0}, 0, "an instruction that runs past the end at offset 0"},
        {"branch past the end", {0xB6000003u, kExit}, 0, "a branch that lands outside an instruction at offset 0"},
        {"branch before the start", {0xB67FFFFFu, kExit}, 0, "a branch that lands outside an instruction at offset 0"},
        {"branch into an operand", {kPushIntOperand, 7, 0xB87FFFFFu, kExit}, 0, "a branch that lands outside an instruction at offset 8"},
        {"with-block end outside", {0xBA000010u, kExit}, 0, "a branch that lands outside an instruction at offset 0"},
        {"start inside an operand", {kPushIntOperand, 7, kExit}, 4, "a start that is not an instruction at offset 4"},
        {"branch to the end", {0xB6000002u, kExit}, 0, nullptr},
        {"branch back to the first instruction", {kExit, 0xB67FFFFFu}, 0, nullptr},
        // push.i -1, pushenv to the popenv at 20; the body leaves early.
        {"early popenv never jumps", {kPushIntOperand, kSelf, 0xBA000003u, 0xBBF00000u | 0x3456u, kExit, 0xBB7FFFFEu, kExit}, 0, nullptr},
        {"break has the branch bit and no target", {0xFFFF0000u, kExit}, 0, nullptr},
        {"start at the end", {kExit}, 4, nullptr},
        {"rem on an empty stack", {0x0A000A00u, kExit}, 0, "an instruction that takes more than the stack holds at offset 0"},
        {"add.i.i with one int pushed", {kPushIntOperand, 7, 0x0C220000u, kExit}, 0,
         "an instruction that takes more than the stack holds at offset 8"},
        {"add.i.i with two ints pushed", {kPushIntOperand, 7, kPushIntOperand, 8, 0x0C220000u, kExit}, 0, nullptr},
        {"bt reached with nothing pushed along the branch", {kPushIntOperand, 1, 0xB7000003u, kPushIntOperand, 2, 0xB7000000u, kExit}, 0,
         "paths that meet with different stack entries at offset 20"},
        {"popz.v of a 4-byte int", {kPushIntOperand, 7, 0x9E050000u, kExit}, 0,
         "an instruction that takes an entry of another kind at offset 8"},
        {"call.i takes its arguments", {0xD9020002u, 0, kExit}, 0, "an instruction that takes more than the stack holds at offset 0"},
        // push.i -1, pushenv to the popenv at 16, which jumps back to the body.
        {"a with-block is walked through", {kPushIntOperand, kSelf, 0xBA000002u, kExit, 0xBB7FFFFFu, kExit}, 0, nullptr},
        {"the with-record is no operand", {kPushIntOperand, kSelf, 0xBA000003u, 0x0A220000u, kExit, 0xBB7FFFFEu, kExit}, 0,
         "an instruction that takes an entry of another kind at offset 12"},
        {"popenv without its record", {kPushIntOperand, 7, 0xBBF00000u, kExit}, 0, "an instruction that takes an entry of another kind at offset 8"},
        {"code after exit is not walked", {kExit, 0x0A000000u}, 0, nullptr},
        {"the end reached with a raw entry on top", {kPushIntOperand, 7}, 0, "code that ends with a raw entry on top of the stack at offset 0"},
        {"the end reached with a value on top", {kPushIntOperand, 7, 0x07520000u}, 0, nullptr},
        // pop.v.i to [stack]self.x: the target int is what the code computed.
        {"an instance target the code computes", {kPushIntOperand, 7, kPushIntOperand, 2, 0x0C220000u, 0x45250000u, 0x80000001u, kExit}, 0,
         "an instance target that is no constant of the code at offset 20"},
        {"dup.i copying a string's bits", {0xC0060000u, 0, 0x86020001u, kExit}, 0,
         "an instruction that copies the bits of an entry that owns a value at offset 8"},
        {"dup.i 0 of half a long", {0xC0030000u, 1, 2, 0x86020000u, kExit}, 0, "an instruction that moves part of an entry at offset 12"},
        {"dup.i swapping an int into the middle of a value", {kPushIntOperand, 1, 0x07520000u, kPushIntOperand, 2, 0x86028801u, kExit}, 0,
         "an instruction that moves part of an entry at offset 20"},
        {"push.l without its operand word", {0xC1FF0000u, kExit}, 0, "an instruction without the operand it reads at offset 0"},
        {"a frame past a mebibyte of entries", DupsDoublingTheStack(), 0, "an instruction that grows the stack past its limit at offset 96"},
        // dup.i swapping an int over a value: the value comes on top, so
        // popz.v then popz.i take them; the other order takes the wrong kinds.
        {"a swap puts the lower entry on top",
         {kPushIntOperand, 1, 0x07520000u, kPushIntOperand, 2, 0x8602A001u, 0x9E050000u, 0x9E020000u, kExit}, 0, nullptr},
        {"a swap no longer leaves the upper entry on top",
         {kPushIntOperand, 1, 0x07520000u, kPushIntOperand, 2, 0x8602A001u, 0x9E020000u, kExit}, 0,
         "an instruction that takes an entry of another kind at offset 24"},
        {"swaps of thousands of values alike", SwapsOfValues(400), 0, nullptr},
        // Each swap looks at 2062 entries: about the 570th passes what the check
        // may do for code of this length.
        {"a walk that takes too many steps", SwapsOfValues(2100), 0, "code whose stack the load cannot follow to its end at offset 2340"},
        // Found by fuzzing: conv.s to the delete marker read the ints' bits
        // as a string's text before it refused the destination.
        {"a conversion to no type reads its entry first", {0x8498D286u, 0x8498D286u, 0x07868486u, kExit}, 0,
         "an instruction that takes an entry of another kind at offset 8"},
    };
    for (const BytecodeRow& row : rows) {
        datafile::DataFile file;
        datafile::WriteCodeChunk(file, {BytesOf(row.words)}, {{"scr_bad", 0, 0, 0, row.start}});
        bytes = file.Build();
        span = datafile::FindChunk(bytes, "CODE");
        ASSERT_TRUE(Load()) << row.title;
        const std::string report = ScriptError_Capture([&] { EXPECT_EQ(Code_CheckBytecode(), row.error == nullptr) << row.title; });
        const std::string expected = row.error != nullptr ? std::string("Error on load\nCode entry 0 (scr_bad): ") + row.error + "\n\n" : "";
        EXPECT_EQ(report, expected) << row.title;
        TestRun_Reset(true);
    }
}

TEST_F(CodeChunk, AnEntryNameThatDoesNotEndInsideTheFileFailsTheLoad)
{
    Build();
    // The first entry's name now points at the file's last byte, which is not 0.
    bytes.back() = 'x';
    const uint32_t last = uint32_t(bytes.size() - 1);
    uint32_t entry;
    std::memcpy(&entry, bytes.data() + span.offset + 4, 4);
    std::memcpy(bytes.data() + entry, &last, 4);
    EXPECT_EQ(ScriptError_Capture([&] { EXPECT_FALSE(Load()); }), "Error on load\nCode entry 0 lies outside the data file\n\n");
}

} // namespace
