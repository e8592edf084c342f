// The buffer table: growth by doubling, reuse of freed slots, and the
// buffers made over given memory.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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

// A reader that took the table before a job worker grew it still reads
// the buffers it held (the sanitized suite sees a freed table).
TEST(BufferTable, ATableOutgrownStaysReadableUntilTheTableIsFreed)
{
    Buffer_FreeAll();
    for (int i = 0; i < 32; ++i) Buffer_Create(1, BUFFER_FIXED, 1);
    IBuffer* const* before = g_BufferTable;
    IBuffer* first = before[0];
    IBuffer* last = before[31];
    Buffer_Create(1, BUFFER_FIXED, 1);
    ASSERT_NE(g_BufferTable, before);
    EXPECT_EQ(before[0], first);
    EXPECT_EQ(before[31], last);
    EXPECT_EQ(Buffer_Get(0), first);
    EXPECT_EQ(Buffer_Get(32), g_BufferTable[32]);
    Buffer_FreeAll();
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
struct FixedCase {
    int32_t size;
    int32_t alignment;
    int32_t rounded;
};
constexpr FixedCase kFixedCases[] = {{0, 1, 1}, {1, 1, 1}, {1000, 3, 4}, {1024, 64, 64}, {77, 2000, 1024}};

TEST(BufferTable, FixedBuffersHoldClearedAlignedBytesOfTheirOwnThroughAResize)
{
    Buffer_FreeAll();
    for (const auto& c : kFixedCases) {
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

// A fixed buffer made as a copy of bytes (a received message) holds exactly
// them, all used, and nothing else of its block: made in the block of a
// buffer that wrote every byte it had, the bytes the copy does not cover
// (the alignment's slack around them) are cleared as in a new buffer.
TEST(BufferTable, FixedCopiesHoldTheirBytesAndAClearedRestInAKeptBlock)
{
    Buffer_FreeAll();
    for (const auto& c : kFixedCases) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> source(size_t(c.size) + 1);
        for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 7 + 1);
        for (int32_t again = 0; again < 2; ++again) {
            SCOPED_TRACE(again);
            const int32_t index = Buffer_CreateFixedCopy(source.data(), c.size, c.alignment);
            IBuffer* buffer = Buffer_Get(index);
            ASSERT_NE(buffer, nullptr);
            EXPECT_EQ(buffer->m_Type, BUFFER_FIXED);
            EXPECT_EQ(buffer->m_Size, uint32_t(c.size));
            EXPECT_EQ(buffer->m_UsedSize, uint32_t(c.size));
            EXPECT_EQ(buffer->m_Position, 0u);
            EXPECT_EQ(buffer->m_Alignment, c.rounded);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->m_pAlignedData) % uintptr_t(c.rounded), 0u);
            ASSERT_GE(buffer->m_AllocSize, c.size);
            const uint8_t* begin = buffer->m_pData;
            const uint8_t* copy = buffer->m_pAlignedData;
            for (const uint8_t* at = begin; at < begin + buffer->m_AllocSize; ++at) {
                const bool copied = at >= copy && at < copy + c.size;
                ASSERT_EQ(*at, copied ? source[size_t(at - copy)] : 0) << (at - begin);
            }
            // Every byte of the block written, for the next buffer made in it.
            std::memset(buffer->m_pData, 0xA5, size_t(buffer->m_AllocSize));
            EXPECT_EQ(buffer->m_Size, uint32_t(c.size));
            EXPECT_EQ(buffer->m_UsedSize, uint32_t(c.size));
            Buffer_Free(index);
        }
    }
    Buffer_FreeAll();
}

} // namespace
