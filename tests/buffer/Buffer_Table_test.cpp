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

} // namespace
