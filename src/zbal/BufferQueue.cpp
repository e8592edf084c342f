/*
 * Passes a fixed pair of stream buffers round between decoder and source, and pools the queues
 * that hold them. A buffer goes from the free list to the decoder, into the queued list, out to
 * the source and back to the free list by its AL id. While a side holds a buffer it is in neither
 * list, so that side has to hand it back.
 */
#include "zbal/BufferQueue.h"

#include <mutex>

#include "zbal/ALsource.h"
#include "zbal/ZBAL_Main.h"

// One block of 32768 bytes serves both buffers, the second starting at byte 16384. Both begin
// free.
BufferQueue::BufferQueue(BufferQueuePool* pool) : m_pool(pool), m_block(static_cast<uint8_t*>(ZBAL_Allocator().Alloc(2 * kBufferBytes)))
{
    uint32_t ids[2] = {0, 0};
    zbalGenBuffers(2, ids);
    CheckALError("Generating buffers", __FILE__, "BufferQueue", 12);
    for (int i = 0; i < 2; ++i) {
        m_buffers[i].Init(m_block + i * kBufferBytes, kBufferBytes, int32_t(ids[i]));
        m_free.push_back(&m_buffers[i]);
    }
}

BufferQueue::~BufferQueue()
{
    const uint32_t ids[2] = {uint32_t(m_buffers[0].alBufferId), uint32_t(m_buffers[1].alBufferId)};
    zbalDeleteBuffers(2, ids);
    CheckALError("Deleting buffers", __FILE__, "~BufferQueue", 34);
    ZBAL_Allocator().Free(m_block);
}

// Null means either that a side has let go or that no buffer is free at the moment.
StreamBuffer* BufferQueue::AcquireFreeBuffer()
{
    std::lock_guard guard(m_mutex);
    if ((m_flags & (kDecoderLetGo | kSourceLetGo)) != 0 || m_free.empty()) return nullptr;
    StreamBuffer* buffer = m_free.front();
    m_free.pop_front();
    return buffer;
}

void BufferQueue::SubmitBuffer(StreamBuffer* buffer)
{
    std::lock_guard guard(m_mutex);
    // Data decoded after a side let go is dropped and the buffer goes straight back. Test and push
    // share one lock, so a let-go cannot slip in between.
    if ((m_flags & (kDecoderLetGo | kSourceLetGo)) != 0) {
        buffer->Clear();
        m_free.push_back(buffer);
        return;
    }
    m_queued.push_back(buffer);
}

void BufferQueue::ReturnBuffer(StreamBuffer* buffer)
{
    std::lock_guard guard(m_mutex);
    buffer->Clear();
    m_free.push_back(buffer);
}

StreamBuffer* BufferQueue::PopQueued()
{
    std::lock_guard guard(m_mutex);
    if (m_queued.empty()) return nullptr;
    StreamBuffer* buffer = m_queued.front();
    m_queued.pop_front();
    return buffer;
}

// An id that belongs to neither buffer is ignored.
void BufferQueue::RecycleBuffer(int32_t alBufferId)
{
    std::lock_guard guard(m_mutex);
    for (StreamBuffer& buffer : m_buffers) {
        if (buffer.alBufferId != alBufferId) continue;
        buffer.Clear();
        m_free.push_back(&buffer);
        return;
    }
}

// Takes back only buffers still waiting; one held by the decoder or the source stays out.
void BufferQueue::FlushQueued()
{
    std::lock_guard guard(m_mutex);
    for (StreamBuffer* buffer : m_queued) {
        buffer->Clear();
        m_free.push_back(buffer);
    }
    m_queued.clear();
}

void BufferQueue::ResetQueue()
{
    std::lock_guard guard(m_mutex);
    m_free.clear();
    m_queued.clear();
    // Rebuilt from the array rather than the lists, so buffers that were out return too; nobody
    // may still be using one.
    for (StreamBuffer& buffer : m_buffers) {
        buffer.Clear();
        m_free.push_back(&buffer);
    }
    m_flags = 0;
}

int32_t BufferQueue::GetFlags()
{
    std::lock_guard guard(m_mutex);
    return m_flags;
}

void BufferQueue::SetFlags(int32_t bits)
{
    std::lock_guard guard(m_mutex);
    m_flags |= bits;
    // Flag 2 alone returns here; adding 4 makes 6 and goes on, whichever came first. The reset
    // precedes the release because the pool may hand the queue out at once.
    if ((m_flags & (kDecoderLetGo | kSourceLetGo)) != (kDecoderLetGo | kSourceLetGo)) return;
    ResetQueue();
    m_pool->Release(this);
}

void BufferQueue::ClearEndOfData()
{
    std::lock_guard guard(m_mutex);
    m_flags &= ~kEndOfData;
}

// Without the queue's lock: naming takes the context's, which comes first,
// and the two buffer ids never change in the queue's life.
void BufferQueue::BindBuffersToAsset(const char* assetName)
{
    for (const StreamBuffer& buffer : m_buffers) zbalBufferName(uint32_t(buffer.alBufferId), assetName);
}

BufferQueuePool::BufferQueuePool() { Resize(kInitialQueues); }

BufferQueuePool::~BufferQueuePool() = default;

BufferQueue* BufferQueuePool::Acquire()
{
    {
        std::lock_guard guard(m_mutex);
        if (!m_free.empty()) {
            BufferQueue* queue = m_free.front();
            m_free.pop_front();
            return queue;
        }
    }
    // Every queue is in use: the pool grows by one and keeps it.
    auto queue = std::make_unique<BufferQueue>(this);
    std::lock_guard guard(m_mutex);
    m_all.push_back(std::move(queue));
    // Not put on the free list, since the caller gets it now; it arrives there through Release.
    return m_all.back().get();
}

// Every queue comes back reset: one still flagged by the sound it last fed
// would otherwise reset under its next source, a silent sound that never
// ends. Queues are made, reset and destroyed outside the pool's lock: they
// take the context's and their own, which come before the pool's.
void BufferQueuePool::Resize(size_t count)
{
    std::vector<std::unique_ptr<BufferQueue>> made;
    std::vector<std::unique_ptr<BufferQueue>> dropped;
    std::vector<BufferQueue*> kept;
    for (size_t have = Size(); have < count; ++have) made.push_back(std::make_unique<BufferQueue>(this));
    {
        std::lock_guard guard(m_mutex);
        m_free.clear();
        for (std::unique_ptr<BufferQueue>& queue : made) m_all.push_back(std::move(queue));
        // Shrinking from 70 to 64 moves the last six out, to be destroyed later.
        while (m_all.size() > count) {
            dropped.push_back(std::move(m_all.back()));
            m_all.pop_back();
        }
        for (const std::unique_ptr<BufferQueue>& queue : m_all) kept.push_back(queue.get());
    }
    for (BufferQueue* queue : kept) queue->ResetQueue();
    // Declared after the dropped queues, so this lock is released before they are destroyed.
    std::lock_guard guard(m_mutex);
    m_free.assign(kept.begin(), kept.end());
}

size_t BufferQueuePool::Size()
{
    std::lock_guard guard(m_mutex);
    return m_all.size();
}

void BufferQueuePool::Release(BufferQueue* queue)
{
    std::lock_guard guard(m_mutex);
    m_free.push_back(queue);
}
