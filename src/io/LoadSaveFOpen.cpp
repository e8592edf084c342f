#include "io/LoadSaveFOpen.h"

#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "buffer/Buffer_Table.h"
#include "io/LoadSave_Http.h"
#include "platform/BlockList.h"
#include "platform/MemoryManager.h"
#include "platform/Mutex.h"
#include "platform/SpinLock.h"

HTTP_REQ_CONTEXT* g_pHttpHead = nullptr;
Mutex* g_pHttpMutex = nullptr;
int32_t g_AsyncRequestId = 0;

namespace {

// The link that the next entry is stored in (the last entry's m_pNext, or
// the head), so posting an event does not walk the list: a step's network
// poll can post a thousand.
HTTP_REQ_CONTEXT** s_pHttpTail = &g_pHttpHead;

// The blocks of delivered events, kept for the next ones: a poll posts one
// event per message, and a round trip through the memory manager cost each
// more than the event's own work. Bounded by what one busy step posts;
// Http_FreeAll frees them.
class EventBlocks {
public:
    constexpr EventBlocks() = default;
    void* Take()
    {
        std::lock_guard guard(m_lock);
        return m_blocks.Pop();
    }
    bool Keep(void* block)
    {
        std::lock_guard guard(m_lock);
        if (m_blocks.Count() == kMaxKept) return false;
        m_blocks.Push(block);
        return true;
    }
    void FreeAll()
    {
        void* chain;
        {
            std::lock_guard guard(m_lock);
            chain = m_blocks.TakeAll();
        }
        while (chain != nullptr) ::operator delete(std::exchange(chain, BlockList::Next(chain)));
    }

private:
    static constexpr int32_t kMaxKept = 1024;
    SpinLock m_lock;
    BlockList m_blocks;
};

constinit EventBlocks s_eventBlocks;

// A posted event's map, number and buffer, kept in its list entry: a
// poll posts one per message, and a block of their own cost each event an
// allocation and a free more.
class AsyncEvent final : public HTTP_REQ_CONTEXT {
public:
    AsyncEvent(int32_t map, int32_t buffer, int32_t eventNumber)
        : HTTP_REQ_CONTEXT(nullptr, -1, &Process, &Cleanup, nullptr), m_map(map), m_eventNumber(eventNumber), m_buffer(buffer)
    {
        // A release store, not the locked exchange a plain assignment is:
        // the pass's read needs no more, and events come one per message.
        m_state.store(HTTP_STATE_COMPLETE, std::memory_order_release);
    }

    // Every member is set by the constructors, so a kept block serves as a
    // new one.
    static void* operator new(size_t size)
    {
        if (void* block = s_eventBlocks.Take()) return block;
        return ::operator new(size);
    }
    static void operator delete(void* block)
    {
        if (!s_eventBlocks.Keep(block)) ::operator delete(block);
    }

private:
    static int32_t Process(HTTP_REQ_CONTEXT* context, void*, int32_t* map)
    {
        const auto* event = static_cast<const AsyncEvent*>(context);
        *map = event->m_map;
        return event->m_eventNumber;
    }

    static void Cleanup(HTTP_REQ_CONTEXT* context)
    {
        const auto* event = static_cast<const AsyncEvent*>(context);
        if (event->m_buffer >= 0) Buffer_Free(event->m_buffer);
    }

    int32_t m_map;
    int32_t m_eventNumber;
    int32_t m_buffer;
};

} // namespace

HTTP_REQ_CONTEXT* Async_CreateEventWithDSMap(int32_t map, int32_t eventNumber) { return new AsyncEvent(map, -1, eventNumber); }

// The list owns the event from its making on.
void Async_CreateEventWithDSMapAndBuffer(int32_t map, int32_t buffer, int32_t eventNumber) { new AsyncEvent(map, buffer, eventNumber); }

HTTP_REQ_CONTEXT::HTTP_REQ_CONTEXT(const char* url, int32_t id, HttpProcessCallback process, HttpCleanupCallback cleanup, void* userData)
    : m_pUserData(userData), m_pURL(nullptr), m_pProcess(process), m_pCleanup(cleanup), m_id(id)
{
    if (url != nullptr) {
        const size_t size = std::strlen(url) + 1;
        m_pURL = static_cast<char*>(MEM_ALLOC(size));
        std::memcpy(m_pURL, url, size);
    }
    if (g_pHttpMutex == nullptr) Mutex_Init(&g_pHttpMutex, "HttpMutex");
    MutexGuard lock(g_pHttpMutex);
    if (m_id < 0) m_id = g_AsyncRequestId++;
    *s_pHttpTail = this;
    s_pHttpTail = &m_pNext;
}

HTTP_REQ_CONTEXT::~HTTP_REQ_CONTEXT()
{
    Http_Unlink(this);
    MEM_FREE(m_pURL);
}

int32_t Http_PeekNextRequestId() { return g_AsyncRequestId; }

void Http_Unlink(HTTP_REQ_CONTEXT* entry)
{
    if (g_pHttpMutex == nullptr) return;
    MutexGuard lock(g_pHttpMutex);
    for (HTTP_REQ_CONTEXT** link = &g_pHttpHead; *link != nullptr; link = &(*link)->m_pNext) {
        if (*link == entry) {
            *link = entry->m_pNext;
            if (s_pHttpTail == &entry->m_pNext) s_pHttpTail = link;
            entry->m_pNext = nullptr;
            return;
        }
    }
}

void Http_FreeAll()
{
    // No request thread may outlive the context it writes into.
    HttpThread_StopAll();
    while (HTTP_REQ_CONTEXT* entry = g_pHttpHead) {
        Http_Unlink(entry);
        if (entry->m_pCleanup != nullptr) entry->m_pCleanup(entry);
        delete entry;
    }
    s_eventBlocks.FreeAll();
}
