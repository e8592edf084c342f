// The buffer table: growth by doubling, reuse of freed slots, and the
// buffers made over given memory.
#include <gtest/gtest.h>

#include <cstring>

#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "platform/MemoryManager.h"

namespace {

TEST(BufferTable, GrowsByDoublingAndReusesFreedSlots)
{
    Buffer_FreeAll();
    for (int i = 0; i < 32; ++i) EXPECT_EQ(Buffer_Create(1, BUFFER_FIXED, 1), i);
    EXPECT_EQ(g_BufferTableSize, 32);
    EXPECT_EQ(Buffer_Create(1, BUFFER_GROW, 1), 32);
    EXPECT_EQ(g_BufferTableSize, 64);
    Buffer_Free(3);
    EXPECT_EQ(Buffer_Get(3), nullptr);
    EXPECT_EQ(Buffer_Create(1, BUFFER_WRAP, 1), 3);
    int32_t last = 0, size = 0;
    EXPECT_EQ(Buffer_CountLive(&last, &size), 33);
    EXPECT_EQ(last, 32);
    Buffer_FreeAll();
    EXPECT_EQ(g_BufferTableSize, 0);
}

TEST(BufferTable, MemoryBuffersAreFullAndTheFastTypeCopies)
{
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(4));
    std::memcpy(block, "abcd", 4);
    const int32_t fixed = Buffer_CreateFromMemory(block, 4, true, BUFFER_FIXED, 1);
    EXPECT_EQ(Buffer_Get(fixed)->m_pAlignedData, block);
    EXPECT_EQ(Buffer_Get(fixed)->m_UsedSize, 4u);
    EXPECT_EQ(Buffer_Get(fixed)->m_Position, 0u);
    const int32_t fast = Buffer_CreateFromMemory(Buffer_Get(fixed)->m_pAlignedData, 4, false, BUFFER_FAST, 1);
    EXPECT_NE(Buffer_Get(fast)->m_pAlignedData, block);
    EXPECT_EQ(Buffer_Get(fast)->m_Position, 4u);
    EXPECT_EQ(std::memcmp(Buffer_Get(fast)->m_pAlignedData, "abcd", 4), 0);
    Buffer_FreeAll();
}

// Fixed buffers keep their bytes in the object's own block: the bytes are
// cleared and aligned, filling all of them leaves the buffer's fields as
// they were, and a resize moves them to a block of their own that keeps the
// prefix and goes with the buffer. The next buffer of a size, made in the
// block the last one left, is as cleared as a new one.
TEST(BufferTable, FixedBuffersHoldClearedAlignedBytesOfTheirOwnThroughAResize)
{
    Buffer_FreeAll();
    const struct {
        int32_t size;
        int32_t alignment;
        int32_t rounded;
    } cases[] = {{0, 1, 1}, {1, 1, 1}, {1000, 3, 4}, {1024, 64, 64}, {77, 2000, 1024}};
    for (const auto& c : cases) {
        for (int32_t again = 0; again < 2; ++again) {
            SCOPED_TRACE(c.size);
            SCOPED_TRACE(again);
            const int32_t index = Buffer_Create(c.size, BUFFER_FIXED, c.alignment);
            IBuffer* buffer = Buffer_Get(index);
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(buffer->m_Size, uint32_t(c.size));
            EXPECT_EQ(buffer->m_Alignment, c.rounded);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->m_pAlignedData) % uintptr_t(c.rounded), 0u);
            for (int32_t i = 0; i < c.size; ++i) ASSERT_EQ(buffer->m_pAlignedData[i], 0) << i;
            std::memset(buffer->m_pAlignedData, 0xA5, size_t(c.size));
            EXPECT_EQ(buffer->m_Size, uint32_t(c.size));
            EXPECT_EQ(buffer->m_Type, BUFFER_FIXED);
            EXPECT_EQ(buffer->m_Position, 0u);
            buffer->Resize(c.size + 8);
            EXPECT_EQ(buffer->m_Size, uint32_t(c.size + 8));
            for (int32_t i = 0; i < c.size; ++i) ASSERT_EQ(buffer->m_pAlignedData[i], 0xA5) << i;
            for (int32_t i = c.size; i < c.size + 8; ++i) ASSERT_EQ(buffer->m_pAlignedData[i], 0) << i;
            // The object's block still holds the 0xA5 bytes: the next buffer
            // of the size, made in it, must see them cleared.
            Buffer_Free(index);
        }
    }
    Buffer_FreeAll();
}

} // namespace
