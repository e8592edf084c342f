#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "code/Code_Nursery.h"

namespace {

class NurseryTest : public testing::Test {
protected:
    void SetUp() override { Nursery_Reset(); }
    void TearDown() override { Nursery_Reset(); }
};

TEST_F(NurseryTest, ReleasingAnOlderBlockChangesNothing)
{
    char* first = static_cast<char*>(Nursery_Alloc(16));
    char* second = static_cast<char*>(Nursery_Alloc(16));
    Nursery_Release(first);
    char* third = static_cast<char*>(Nursery_Alloc(8));
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
    EXPECT_FALSE(third >= second && third < second + 16);
}

TEST_F(NurseryTest, ReleasingTheLastBlockGivesItsBytesBack)
{
    Nursery_Alloc(16);
    void* second = Nursery_Alloc(16);
    Nursery_Release(second);
    EXPECT_EQ(Nursery_Alloc(16), second);
}

TEST_F(NurseryTest, BlocksOfOneChunkFollowEachOther)
{
    char* first = static_cast<char*>(Nursery_Alloc(10));
    char* second = static_cast<char*>(Nursery_Alloc(2));
    EXPECT_EQ(second, first + 10);
    std::memset(first, 'x', 10);
    std::memset(second, 'y', 2);
    EXPECT_EQ(first[9], 'x');
}

// Found by fuzzing: a method value made for a built-in's argument came after
// a text of odd length, at an address no value may have.
TEST_F(NurseryTest, AlignedBlocksStartOnAnEightByteBoundaryAfterAnyText)
{
    for (int32_t text = 1; text <= 9; ++text) {
        Nursery_Alloc(text);
        const auto at = reinterpret_cast<uintptr_t>(Nursery_AllocAligned(16));
        EXPECT_EQ(at % 8, 0u) << "after a text of " << text << " bytes";
    }
}

TEST_F(NurseryTest, ResetKeepsTheLargestChunkAsTheBaseBlock)
{
    // 1000 bytes overflow into a chunk of 1500; after the reset the base
    // block has that size, so 1400 bytes fit in it back to back.
    Nursery_Alloc(1000);
    Nursery_Reset();
    char* a = static_cast<char*>(Nursery_Alloc(700));
    char* b = static_cast<char*>(Nursery_Alloc(700));
    EXPECT_EQ(b, a + 700);
    Nursery_Reset();
    EXPECT_EQ(Nursery_Alloc(1), a);
}

} // namespace
