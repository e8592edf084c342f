#include "io/LoadSaveFOpen.h"

#include <cstring>

#include "buffer/Buffer_Table.h"
#include "io/LoadSave_Http.h"
#include "platform/MemoryManager.h"
#include "platform/Mutex.h"

HTTP_REQ_CONTEXT* g_pHttpHead = nullptr;
Mutex* g_pHttpMutex = nullptr;
int32_t g_AsyncRequestId = 0;

namespace {

// The link that the next entry is stored in (the last entry's m_pNext, or
// the head), so posting an event does not walk the list: a step's network
// poll can post a thousand.
HTTP_REQ_CONTEXT** s_pHttpTail = &g_pHttpHead;

struct AsyncEventRecord {
    int32_t map;
    int32_t eventNumber;
    int32_t buffer;
};

int32_t Async_EventProcess(HTTP_REQ_CONTEXT*, void* userData, int32_t* map)
{
    const auto* record = static_cast<AsyncEventRecord*>(userData);
    *map = record->map;
    return record->eventNumber;
}

void Async_EventCleanup(HTTP_REQ_CONTEXT* context)
{
    auto* record = static_cast<AsyncEventRecord*>(context->m_pUserData);
    if (record->buffer >= 0) Buffer_Free(record->buffer);
    MEM_FREE(record);
}

HTTP_REQ_CONTEXT* PostEvent(int32_t map, int32_t buffer, int32_t eventNumber)
{
    auto* record = static_cast<AsyncEventRecord*>(MEM_ALLOC(sizeof(AsyncEventRecord)));
    *record = {map, eventNumber, buffer};
    auto* context = new HTTP_REQ_CONTEXT(nullptr, -1, &Async_EventProcess, &Async_EventCleanup, record);
    context->m_state = HTTP_STATE_COMPLETE;
    return context;
}

} // namespace

HTTP_REQ_CONTEXT* Async_CreateEventWithDSMap(int32_t map, int32_t eventNumber) { return PostEvent(map, -1, eventNumber); }

void Async_CreateEventWithDSMapAndBuffer(int32_t map, int32_t buffer, int32_t eventNumber) { PostEvent(map, buffer, eventNumber); }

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
}
