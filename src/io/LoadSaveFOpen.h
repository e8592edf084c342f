// The request list of the HTTP and file requests that finish in the
// asynchronous pass.
//
// Invariants: the list is read and changed only under "HttpMutex"
// (g_pHttpMutex, made on first use). A request thread writes its own
// entry's state and counters, which are atomic, and nothing else of the
// list; the pass reads the rest of an entry only once it is complete.
#pragma once

#include <atomic>
#include <cstdint>

struct Mutex;

// Request states.
enum : int32_t {
    HTTP_STATE_NEW = 1,
    HTTP_STATE_IN_PROGRESS = 3, // the response body is being read
    HTTP_STATE_OPENED = 5,      // the request is open
    HTTP_STATE_OPENED_POST = 6,
    HTTP_STATE_COMPLETE = 7,
    HTTP_STATE_WAITING_FIRST = 8, // 8 to 10: waiting for a worker thread
    HTTP_STATE_WAITING_POST = 8,
    HTTP_STATE_WAITING_GET = 9,
    HTTP_STATE_WAITING_REQUEST = 10,
    HTTP_STATE_WAITING_LAST = 10,
};

class HTTP_REQ_CONTEXT;
// The id the next HTTP or asynchronous request takes (native extensions
// read it through their runner interface).
extern int32_t g_AsyncRequestId;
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
    std::atomic<int32_t> m_state = HTTP_STATE_NEW;
    int32_t m_id;
    std::atomic<int32_t> m_bytesReceived = 0;
    std::atomic<int32_t> m_contentLength = -1; // -1 unknown
};

extern HTTP_REQ_CONTEXT* g_pHttpHead;
extern Mutex* g_pHttpMutex;

// Posts a ready-made map as asynchronous event `eventNumber`, delivered by
// the next pass; the pass destroys the map afterwards (and frees the buffer
// of the second form).
HTTP_REQ_CONTEXT* Async_CreateEventWithDSMap(int32_t map, int32_t eventNumber);
void Async_CreateEventWithDSMapAndBuffer(int32_t map, int32_t buffer, int32_t eventNumber);

// The id the next request will take, without taking it.
int32_t Http_PeekNextRequestId();

// Takes the entry off the list (not deleting it).
void Http_Unlink(HTTP_REQ_CONTEXT* entry);
// Shutdown: every request still on the list is cleaned up and deleted
// undelivered.
void Http_FreeAll();
