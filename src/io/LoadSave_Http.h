// HTTP requests: each runs on a request thread of its own, at most eight at
// a time, and ends as asynchronous event 62 delivered by the pass of the
// request list.
//
// Invariants:
//   - the thread table is used on the main thread only; a context is in it
//     from its thread's start until the reaper has joined that thread;
//   - while its thread runs, a context's thread writes the received data,
//     the error text and the atomic counters; the main thread reads the
//     counters only, and the rest once the reaper has moved the context to
//     state 7;
//   - a received body never passes 0x7FFFFFFF bytes: the request fails
//     instead.
#pragma once

#include <atomic>
#include <cstdint>

#include "io/Http_Transport.h"
#include "io/LoadSaveFOpen.h"

class CDS_Map;

inline constexpr int32_t HTTP_ASYNC_EVENT = 62;
inline constexpr int32_t HTTP_MAX_THREADS = 8;
inline constexpr int32_t HTTP_RECEIVE_START = 0x20000;

// The connect time-out of requests made from now on, in milliseconds.
extern int32_t g_HttpConnectTimeout;
// Set by every http_* built-in: from then on request errors are printed.
extern bool g_HttpUsed;

class HTTP_REQ_CONTEXT_WIN32 : public HTTP_REQ_CONTEXT, public IHttpSink {
public:
    // body: bodyLength bytes to send, copied; null for none.
    HTTP_REQ_CONTEXT_WIN32(const char* url, HttpProcessCallback process, HttpCleanupCallback cleanup, void* userData, int32_t timeout,
                           const void* body, int64_t bodyLength);
    ~HTTP_REQ_CONTEXT_WIN32() override;

    void OnResponseStart(int32_t status, const char* rawHeaders, int64_t contentLength) override;
    bool OnBody(const void* data, size_t size) override;
    bool Aborted() const override { return m_abort.load(); }
    // errorText = "<call>: <message>\n".
    void SetError(const char* call, const char* message);

    uint8_t* m_pData = nullptr; // the received bytes
    int64_t m_capacity = 0;
    uint8_t* m_pBody = nullptr; // the bytes to send, owned
    int64_t m_bodyLength = 0;
    char* m_errorText = nullptr; // 512 bytes once set
    int32_t m_timeout;
    int32_t m_responseHeaders; // the ds_map index
    CDS_Map* m_responseHeaderMap;
    std::atomic<int32_t> m_httpStatus = 200;
    std::atomic<bool> m_complete = false;
    std::atomic<bool> m_threadDone = false;
    std::atomic<bool> m_abort = false;
};

class HTTP_REQ_CONTEXT_FULL : public HTTP_REQ_CONTEXT_WIN32 {
public:
    HTTP_REQ_CONTEXT_FULL(const char* url, const char* method, const char* headers, HttpProcessCallback process, HttpCleanupCallback cleanup,
                          void* userData, int32_t timeout, const void* body, int64_t bodyLength, bool noCookies);
    ~HTTP_REQ_CONTEXT_FULL() override;

    char* m_method;
    char* m_headers;
    bool m_noCookies;
};

// Each starts a request and answers its id; -1 when the HTTP client cannot
// be opened (printed as "InternetOpen: ...").
int32_t LoadSave_HttpGet(const char* url, HttpProcessCallback process, HttpCleanupCallback cleanup, void* userData, int32_t timeout);
int32_t LoadSave_HttpPost(const char* url, const char* body, HttpProcessCallback process, HttpCleanupCallback cleanup, void* userData,
                          int32_t timeout);
// bodyLength < 0: body is a zero-terminated text.
int32_t LoadSave_HttpRequest(const char* url, const char* method, const char* headers, const void* body, HttpProcessCallback process,
                             HttpCleanupCallback cleanup, void* userData, int32_t timeout, int64_t bodyLength, bool noCookies);
// http_get_file's path: the body goes to the save-area file of that name,
// whose missing folders are made now. -1 for a refused name.
int32_t LoadSave_HttpGetFile(const char* url, const char* fileName, int32_t timeout);
// The same for a caller with its own callbacks: the body is written to the
// file first, then `process` makes the event with `userData`.
int32_t LoadSave_HttpGetFileWith(const char* url, const char* fileName, HttpProcessCallback process, HttpCleanupCallback cleanup, void* userData,
                                 int32_t timeout);

// The event maps of the three kinds of result.
int32_t Http_ProcessToString(HTTP_REQ_CONTEXT* context, void* userData, int32_t* map);
int32_t Http_ProcessToFile(HTTP_REQ_CONTEXT* context, void* userData, int32_t* map);
int32_t Http_ProcessToBuffer(HTTP_REQ_CONTEXT* context, void* userData, int32_t* map);

// The header text of a ds_map (new block, freed by the caller; "" for no
// map). *bodyLength may only shrink, to a smaller non-negative
// Content-Length (any case) entry, which is left out: the client states
// the length it sends. Entries with CR or LF, or ':' in the key, are
// refused with a console line.
char* Http_BuildHeaders(int32_t map, int64_t* bodyLength, bool* hasCookie);

// Start of every asynchronous pass: joins the threads that ended, moves
// their contexts to state 7 and starts waiting requests in their place.
void HttpThread_Reap();
// Shutdown: asks every running request to stop and joins its thread.
void HttpThread_StopAll();
