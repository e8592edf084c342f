// The feed of a streamed source: two 16 KiB stream buffers that the decoder
// side fills and the source side plays and hands back, with their AL
// buffers, for the queue's whole life.
//
// Both sides let go on their own (flag 2 the decoder, flag 4 the source);
// until both have, the queue hands out no buffer, and once both have it
// resets itself and returns to its pool. Lock order: a queue, then its pool.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "zbal/StreamBuffer.h"
#include "zbal/ZBAL_Platform.h"

class BufferQueuePool;

class BufferQueue {
public:
    static constexpr int32_t kEndOfData = 1;
    static constexpr int32_t kDecoderLetGo = 2;
    static constexpr int32_t kSourceLetGo = 4;
    static constexpr uint64_t kBufferBytes = 16384;

    explicit BufferQueue(BufferQueuePool* pool);
    ~BufferQueue();
    BufferQueue(const BufferQueue&) = delete;
    BufferQueue& operator=(const BufferQueue&) = delete;

    StreamBuffer* AcquireFreeBuffer();
    void SubmitBuffer(StreamBuffer* buffer);
    void ReturnBuffer(StreamBuffer* buffer);
    StreamBuffer* PopQueued();
    void RecycleBuffer(int32_t alBufferId);
    void FlushQueued();
    void ResetQueue();
    int32_t GetFlags();
    void SetFlags(int32_t bits);
    void ClearEndOfData();
    void BindBuffersToAsset(const char* assetName);

private:
    BufferQueuePool* m_pool;
    uint8_t* m_block;
    std::deque<StreamBuffer*> m_free;
    std::deque<StreamBuffer*> m_queued;
    StreamBuffer m_buffers[2];
    ZBALMutex m_mutex{kLockQueue};
    int32_t m_flags = 0;
};

class BufferQueuePool {
public:
    static constexpr size_t kInitialQueues = 64;

    BufferQueuePool();
    ~BufferQueuePool();
    BufferQueuePool(const BufferQueuePool&) = delete;
    BufferQueuePool& operator=(const BufferQueuePool&) = delete;

    BufferQueue* Acquire();
    // Only while no queue is in use (every voice is stopped first).
    void Resize(size_t count);
    size_t Size();
    // A queue whose two sides let go comes back here.
    void Release(BufferQueue* queue);

private:
    std::deque<BufferQueue*> m_free;
    std::vector<std::unique_ptr<BufferQueue>> m_all;
    ZBALMutex m_mutex{kLockPool};
};
