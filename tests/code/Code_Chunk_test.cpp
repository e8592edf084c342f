#include <gtest/gtest.h>

#include <cstring>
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

} // namespace
