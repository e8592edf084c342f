// The request list of the HTTP and file requests that finish in the
// asynchronous pass.
//
// Least form until the HTTP subsystem exists: the request record, the list
// and its lock. No request runs on a worker thread yet, so reaping finds
// none ended.
//
// Invariant: the list and every entry's state are read and changed only
// under "HttpMutex" (g_pHttpMutex, made on first use).
#pragma once

#include <cstdint>

struct Mutex;

// Request states.
enum : int32_t {
    HTTP_STATE_NEW = 1,
    HTTP_STATE_IN_PROGRESS = 3,
    HTTP_STATE_COMPLETE = 7,
    HTTP_STATE_WAITING_FIRST = 8, // 8 to 10: waiting for a worker thread
    HTTP_STATE_WAITING_LAST = 10,
};

class HTTP_REQ_CONTEXT;
// Answers the asynchronous event number; may store a ds_map index.
using HttpProcessCallback = int32_t (*)(HTTP_REQ_CONTEXT* entry, void* userData, int32_t* mapIndex);
using HttpCleanupCallback = void (*)(HTTP_REQ_CONTEXT* entry);
using HttpPollCallback = void (*)(HTTP_REQ_CONTEXT* entry);

class HTTP_REQ_CONTEXT {
public:
    // Linked at the tail of the list, active, state new; url is copied. A
    // negative id takes the next one of the counter every request shares.
    HTTP_REQ_CONTEXT(const char* url, int32_t id, HttpProcessCallback process, HttpCleanupCallback cleanup, void* userData);
    virtual ~HTTP_REQ_CONTEXT();
    HTTP_REQ_CONTEXT(const HTTP_REQ_CONTEXT&) = delete;
    HTTP_REQ_CONTEXT& operator=(const HTTP_REQ_CONTEXT&) = delete;

    HTTP_REQ_CONTEXT* m_pNext = nullptr;
    void* m_pUserData;
    char* m_pURL;
    HttpProcessCallback m_pProcess;
    HttpCleanupCallback m_pCleanup;
    HttpPollCallback m_pPoll = nullptr;
    bool m_active = true;
    int32_t m_state = HTTP_STATE_NEW;
    int32_t m_id;
    int32_t m_bytesReceived = 0;
    int32_t m_contentLength = -1; // -1 unknown
};

extern HTTP_REQ_CONTEXT* g_pHttpHead;
extern Mutex* g_pHttpMutex;

// Posts a ready-made map as asynchronous event `eventNumber`, delivered by
// the next pass; the pass destroys the map afterwards (and frees the buffer
// of the second form).
HTTP_REQ_CONTEXT* Async_CreateEventWithDSMap(int32_t map, int32_t eventNumber);
void Async_CreateEventWithDSMapAndBuffer(int32_t map, int32_t buffer, int32_t eventNumber);

// Takes the entry off the list (not deleting it).
void Http_Unlink(HTTP_REQ_CONTEXT* entry);
// Marks requests whose worker thread ended as complete and starts waiting
// requests.
void Http_ReapThreads();
// Shutdown: every request still on the list is cleaned up and deleted
// undelivered.
void Http_FreeAll();
