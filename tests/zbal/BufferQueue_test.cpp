/*
 * Checks how stream buffers pass between a decoder and a sound source through pooled queues, and
 * how a sample layout becomes a format code. A buffer is acquired free, filled, submitted and
 * popped, and a flush or recycle frees it again. Each side raises its own flag when it lets go,
 * and the queue returns to the pool once both are up.
 */
#include <gtest/gtest.h>

#include <vector>

#include "zbal/BufferQueue.h"
#include "zbal/DecodeManager.h"
#include "zbal/ZbalFixture.h"

namespace {

class Queues : public zbaltest::ZbalTest {
protected:
    void SetUp() override
    {
        ZbalTest::SetUp();
        ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
        // Borrowed from the decode manager, which owns the pool, so it is fetched after ZBAL_Init.
        pool = g_DecodeManager->bufferQueuePool.get();
    }
    BufferQueuePool* pool = nullptr;
};

// The source side lets go first: nothing is handed out until the decoder
// lets go too, and then the queue is back in the pool, reset.
TEST_F(Queues, AQueueReturnsToThePoolOnlyOnceBothSidesLetGo)
{
    BufferQueue* queue = pool->Acquire();
    StreamBuffer* buffer = queue->AcquireFreeBuffer();
    ASSERT_NE(buffer, nullptr);
    queue->SetFlags(BufferQueue::kSourceLetGo);
    EXPECT_EQ(queue->AcquireFreeBuffer(), nullptr);
    // A nonzero fill makes the later check on `used` show that the submission reset the buffer.
    buffer->Commit(100);
    queue->SubmitBuffer(buffer);
    EXPECT_EQ(queue->PopQueued(), nullptr) << "a submission after a letting go goes back to the free buffers";
    EXPECT_EQ(buffer->used, 0u);
    // This adds the second side's flag to the one already up. The zero flags afterwards show that
    // the end-of-data mark was cleared along with them.
    queue->SetFlags(BufferQueue::kEndOfData | BufferQueue::kDecoderLetGo);
    EXPECT_EQ(queue->GetFlags(), 0);
    EXPECT_NE(queue->AcquireFreeBuffer(), nullptr);
    EXPECT_NE(queue->AcquireFreeBuffer(), nullptr);
    EXPECT_EQ(queue->AcquireFreeBuffer(), nullptr) << "two buffers a queue";
    // It is in the pool again: once every other free queue is taken, it is
    // the one handed out.
    std::vector<BufferQueue*> taken;
    for (size_t i = 0; i < BufferQueuePool::kInitialQueues; ++i) taken.push_back(pool->Acquire());
    EXPECT_EQ(taken.back(), queue);
}

TEST_F(Queues, TheSixtyFifthAcquireGrowsThePoolAndAResizeHandsEveryQueueBackReset)
{
    std::vector<BufferQueue*> taken;
    for (int i = 0; i < 65; ++i) taken.push_back(pool->Acquire());
    EXPECT_EQ(pool->Size(), 65u);
    // One side's flag alone does not return the queue, so it is still out and flagged when the
    // resize takes it back.
    taken[0]->SetFlags(BufferQueue::kSourceLetGo);
    pool->Resize(32);
    EXPECT_EQ(pool->Size(), 32u);
    BufferQueue* first = pool->Acquire();
    EXPECT_EQ(first, taken[0]);
    EXPECT_EQ(first->GetFlags(), 0) << "not still flagged by its last sound";
    EXPECT_NE(first->AcquireFreeBuffer(), nullptr);
}

TEST_F(Queues, ARecycledIdOfNeitherBufferChangesNothingAndAFlushFreesTheQueued)
{
    BufferQueue* queue = pool->Acquire();
    StreamBuffer* a = queue->AcquireFreeBuffer();
    StreamBuffer* b = queue->AcquireFreeBuffer();
    queue->SubmitBuffer(a);
    queue->SubmitBuffer(b);
    // Both buffers are queued and none is free, so an id wrongly matched would show up as a free
    // buffer on the next line.
    queue->RecycleBuffer(-7);
    EXPECT_EQ(queue->AcquireFreeBuffer(), nullptr);
    queue->FlushQueued();
    EXPECT_EQ(queue->PopQueued(), nullptr);
    EXPECT_EQ(queue->AcquireFreeBuffer(), a);
    queue->SetFlags(BufferQueue::kSourceLetGo | BufferQueue::kDecoderLetGo);
}

using StreamBufferFormat = zbaltest::ZbalTest;

TEST_F(StreamBufferFormat, EachLayoutHasItsCodeAndAnUnknownOneIsLogged)
{
    struct Case {
        int32_t channels;
        int32_t bytes;
        int32_t format;
    };
    // The second column is bytes per sample of one channel, not per frame: six channels could not
    // fit in 2 bytes.
    const Case cases[] = {{1, 2, 0x1101}, {2, 4, 0x10011}, {2, 8, 0x10013}, {6, 2, 0x120B}, {8, 4, 0x1212}, {4, 8, -1}, {3, 2, -1}};
    for (const Case& c : cases) {
        StreamBuffer buffer;
        buffer.SetFormat(44100, c.channels, c.bytes);
        EXPECT_EQ(buffer.format, c.format) << c.channels << "x" << c.bytes;
        EXPECT_EQ(buffer.sampleRate, 44100);
    }
    const auto& lines = zbaltest::LogLines();
    // Two rows expect -1, hence two lines; the sample rate is stored for those rows as well.
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) EXPECT_EQ(line, std::make_pair(2, std::string("Error: Failed to set buffer format\n")));
}

} // namespace
