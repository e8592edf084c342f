/*
 * Runs HTTP requests on a small pool of worker threads and turns finished ones into asynchronous
 * events. A start function makes a context, which joins the shared request list, and gives it a
 * thread or parks it in a waiting state; the worker fills the context through the transport's
 * callbacks. HttpThread_Reap joins finished threads, marks their contexts complete and starts
 * parked ones, after which a process callback builds the event's map. The thread table has no
 * lock, so starting, reaping and stopping must all happen on one thread.
 */
#include "io/LoadSave_Http.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "code/Code_ValueText.h"
#include "io/LoadSave.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "support/Support_Data_Structures.h"

int32_t g_HttpConnectTimeout = 60000;
// Only gates the console line for failed requests in HttpThread_Reap; the requests run the same
// either way.
bool g_HttpUsed = false;

namespace {

// The received count and the content length are 32-bit signed, so a body may not grow beyond what
// they can hold.
constexpr int64_t kMaxBody = 0x7FFFFFFF;
constexpr int32_t kErrorTextSize = 512;
constexpr char kFormHeader[] = "Content-Type: application/x-www-form-urlencoded\r\n";

using HttpThreadFunction = void (*)(HTTP_REQ_CONTEXT_WIN32* context);

// The first g_HttpThreadCount entries of the table are in use, each with a thread not yet joined,
// even if its work is done. The context is borrowed: the request list owns it, and it must outlive
// the thread.
struct HttpThreadEntry {
    std::thread thread;
    HTTP_REQ_CONTEXT_WIN32* context;
};
HttpThreadEntry g_HttpThreads[HTTP_MAX_THREADS];
int32_t g_HttpThreadCount = 0;

// Null stays null, so "no headers" remains distinct from an empty text.
char* CopyText(const char* text) { return text != nullptr ? MemoryManager_StrDup(text) : nullptr; }

void LogError(const char* call, const char* message) { g_OutputConsole.Output("%s: %s\n", call, message); }

// The HTTP client, made ready on first use.
bool OpenInternet()
{
    HttpTransportError error = {"InternetOpen", ""};
    if (Http_GetTransport()->Open(&error)) return true;
    LogError(error.call, error.message);
    return false;
}

// Splits the raw block at CR and LF. From "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n" the
// first line has no ": " and is skipped; the second adds the key "Content-Type" with the value
// "text/html". The lock is needed because this runs while scripts may be using their maps.
void SetResponseHeaders(HTTP_REQ_CONTEXT_WIN32* context, const char* raw)
{
    DsLock lock;
    CDS_Map* map = g_DsMaps.At(context->m_responseHeaders);
    // The index alone proves nothing: a script may have destroyed the map and had the index
    // reused. Comparing the pointer as well keeps headers out of a stranger's map.
    if (map == nullptr || map != context->m_responseHeaderMap) {
        g_OutputConsole.Output("Unable to find ResponseHeaders map\n");
        return;
    }
    for (const char* piece = raw; *piece != '\0';) {
        const size_t length = std::strcspn(piece, "\r\n");
        const std::string line(piece, length);
        const size_t colon = line.find(": ");
        if (colon != std::string::npos) {
            RValue key;
            RValue value;
            Value_InitStringCopy(&key, line.substr(0, colon).c_str());
            Value_InitStringCopy(&value, line.substr(colon + 2).c_str());
            // Add keeps the first header of a name.
            map->Add(&key, &value);
            Value_Free(&key);
            Value_Free(&value);
        }
        piece += length;
        while (*piece == '\r' || *piece == '\n') ++piece;
    }
}

// Blocks until the transfer ends, so it belongs on a worker thread. It records success in
// m_complete or an error text, but leaves the complete state to HttpThread_Reap, which sets it
// after the join.
void PerformRequest(HTTP_REQ_CONTEXT_WIN32* context, const char* method, const char* headers, int32_t openedState)
{
    context->m_state = openedState;
    // The request only points at the context's URL, body and headers, which must therefore stay
    // unchanged until Perform returns.
    const HttpTransportRequest request = {context->m_pURL, method, headers, context->m_pBody, context->m_bodyLength, context->m_timeout};
    HttpTransportError error = {"InternetConnect", ""};
    if (Http_GetTransport()->Perform(request, *context, &error)) {
        context->m_complete = true;
    } else {
        context->SetError(error.call, error.message);
    }
}

void HttpThread_Get(HTTP_REQ_CONTEXT_WIN32* context) { PerformRequest(context, "GET", nullptr, HTTP_STATE_OPENED); }

void HttpThread_PostString(HTTP_REQ_CONTEXT_WIN32* context) { PerformRequest(context, "POST", kFormHeader, HTTP_STATE_OPENED); }

void HttpThread_Request(HTTP_REQ_CONTEXT_WIN32* context)
{
    // The cast holds because only LoadSave_HttpRequest, which makes the full kind, uses this
    // function or the waiting state that leads to it.
    auto* full = static_cast<HTTP_REQ_CONTEXT_FULL*>(context);
    const int32_t state = std::strcmp(full->m_method, "POST") == 0 ? HTTP_STATE_OPENED_POST : HTTP_STATE_OPENED;
    PerformRequest(context, full->m_method, full->m_headers, state);
}

// The waiting state is the only record of a parked request's kind, so each kind needs a state of
// its own.
HttpThreadFunction ThreadFunctionOfWaitingState(int32_t state)
{
    if (state == HTTP_STATE_WAITING_POST) return &HttpThread_PostString;
    if (state == HTTP_STATE_WAITING_REQUEST) return &HttpThread_Request;
    return &HttpThread_Get;
}

void RunThread(HttpThreadFunction function, HTTP_REQ_CONTEXT_WIN32* context)
{
    function(context);
    // Must be the last touch of the context: once it is set, HttpThread_Reap joins the thread and
    // hands the context on.
    context->m_threadDone = true;
}

// False when all eight threads run. A thread that cannot be made ends its
// request at once, so its event still comes (status -1).
bool HttpThread_Start(HTTP_REQ_CONTEXT_WIN32* context, HttpThreadFunction function)
{
    if (g_HttpThreadCount >= HTTP_MAX_THREADS) return false;
    // Set before the thread exists, since the thread writes its own states from then on. It also
    // takes a parked request out of the waiting range, so it is not picked twice.
    context->m_state = HTTP_STATE_NEW;
    try {
        g_HttpThreads[g_HttpThreadCount] = {std::thread(&RunThread, function, context), context};
        // Counted only once the thread is made; a throw leaves the table as it was.
        ++g_HttpThreadCount;
    } catch (const std::system_error& failure) {
        LogError("Create Http Thread", failure.what());
        context->SetError("Create Http Thread", failure.what());
        // No thread means nothing for HttpThread_Reap to find, so the request is completed here.
        context->m_state = HTTP_STATE_COMPLETE;
    }
    // Also true after a failed creation: the request has ended, and a false would make StartOrWait
    // park it over its complete state.
    return true;
}

// Starts the context at once or leaves it waiting in its kind's state.
void StartOrWait(HTTP_REQ_CONTEXT_WIN32* context, HttpThreadFunction function, int32_t waitingState)
{
    if (!HttpThread_Start(context, function)) context->m_state = waitingState;
}

// The waiting context that has waited longest: the first from the head,
// since the list grows at its tail.
HTTP_REQ_CONTEXT_WIN32* LongestWaiting()
{
    MutexGuard lock(g_pHttpMutex);
    for (HTTP_REQ_CONTEXT* entry = g_pHttpHead; entry != nullptr; entry = entry->m_pNext) {
        const int32_t state = entry->m_state;
        // The list also holds entries of other kinds, such as posted events, which have no thread
        // work; the cast gives null for them.
        auto* request = dynamic_cast<HTTP_REQ_CONTEXT_WIN32*>(entry);
        if (request != nullptr && state >= HTTP_STATE_WAITING_FIRST && state <= HTTP_STATE_WAITING_LAST) return request;
    }
    return nullptr;
}

void StartWaiting()
{
    // Each pass either fills a slot or completes a request whose thread failed, so no request
    // comes up twice and the loop ends.
    while (g_HttpThreadCount < HTTP_MAX_THREADS) {
        HTTP_REQ_CONTEXT_WIN32* waiting = LongestWaiting();
        if (waiting == nullptr) return;
        HttpThread_Start(waiting, ThreadFunctionOfWaitingState(waiting->m_state));
    }
}

// Fills the gap with the last entry: with three threads, removing entry 0 moves entry 2 into its
// place and leaves a count of 2. Order in the table is therefore not kept.
void RemoveThreadAt(int32_t i)
{
    // Waits for the thread to end. It must come before the move, because assigning over a thread
    // that is still joinable terminates the program.
    g_HttpThreads[i].thread.join();
    g_HttpThreads[i] = std::move(g_HttpThreads[g_HttpThreadCount - 1]);
    g_HttpThreads[g_HttpThreadCount - 1].context = nullptr;
    --g_HttpThreadCount;
}

void AddReal(int32_t map, const char* key, double value) { DsMap_AddReal(map, key, value); }

// The keys every final event carries.
int32_t NewResultMap(HTTP_REQ_CONTEXT_WIN32* context)
{
    const int32_t map = CreateDsMap(0);
    AddReal(map, "id", context->m_id);
    DsMap_AddString(map, "url", context->m_pURL != nullptr ? context->m_pURL : "");
    return map;
}

// "status" tells whether the request succeeded for its caller and does not look at the server's
// code in "http_status". "response_headers" is the index of the context's own map, which is
// destroyed with the context, so a script has to read it during the event.
void AddStatus(int32_t map, HTTP_REQ_CONTEXT_WIN32* context, bool succeeded)
{
    AddReal(map, "http_status", context->m_httpStatus);
    AddReal(map, "response_headers", context->m_responseHeaders);
    AddReal(map, "status", succeeded ? 0 : -1);
}

bool IsTextValue(const RValue* v) { return Value_Kind(v) == VALUE_STRING; }

bool HasLineBreak(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

} // namespace

// The base constructor has already linked the context into the list when this body runs; its state
// is still new, so the search for waiting requests passes over it. The id -1 makes it take the
// next shared number.
HTTP_REQ_CONTEXT_WIN32::HTTP_REQ_CONTEXT_WIN32(const char* url, HttpProcessCallback process, HttpCleanupCallback cleanup, void* userData,
                                               int32_t timeout, const void* body, int64_t bodyLength)
    : HTTP_REQ_CONTEXT(url, -1, process, cleanup, userData), m_timeout(timeout)
{
    m_capacity = HTTP_RECEIVE_START;
    // Allocated even though a body may never come, so the process callbacks can copy zero bytes
    // without testing for null.
    m_pData = static_cast<uint8_t*>(MEM_ALLOC(size_t(m_capacity)));
    if (body != nullptr && bodyLength >= 0) {
        // The extra byte gives an empty body a block too, which keeps it distinct from no body.
        m_pBody = static_cast<uint8_t*>(MEM_ALLOC(size_t(bodyLength) + 1));
        std::memcpy(m_pBody, body, size_t(bodyLength));
        m_bodyLength = bodyLength;
    }
    m_responseHeaders = CreateDsMap(0);
    // Kept beside the index so that later users can tell whether the index still means this map.
    m_responseHeaderMap = DsMap_Get(m_responseHeaders);
}

HTTP_REQ_CONTEXT_WIN32::~HTTP_REQ_CONTEXT_WIN32()
{
    // A script may have destroyed the map and made a new one at its index.
    if (DsMap_Get(m_responseHeaders) == m_responseHeaderMap) DestroyDsMap(m_responseHeaders, true);
    MEM_FREE(m_pData);
    MEM_FREE(m_pBody);
    MEM_FREE(m_errorText);
}

void HTTP_REQ_CONTEXT_WIN32::OnResponseStart(int32_t status, const char* rawHeaders, int64_t contentLength)
{
    m_httpStatus = status;
    SetResponseHeaders(this, rawHeaders);
    // -1 stays "unknown", and a length above the limit is shown as 2147483647.
    m_contentLength = int32_t(std::clamp<int64_t>(contentLength, -1, kMaxBody));
    // Stored last, so whoever sees this state also finds the status, headers and length in place.
    m_state = HTTP_STATE_IN_PROGRESS;
}

bool HTTP_REQ_CONTEXT_WIN32::OnBody(const void* data, size_t size)
{
    const int64_t received = m_bytesReceived;
    const int64_t needed = received + int64_t(size);
    // The piece is refused whole; what arrived before it stays counted and stored.
    if (needed > kMaxBody) return false;
    if (needed > m_capacity) {
        // Grows by half, or to the need if that is more, so many small pieces do not each
        // reallocate. With capacity 1000, 900 bytes received and 200 coming, 1100 are needed and
        // 1500 are taken.
        m_capacity = std::min(std::max(needed, m_capacity + m_capacity / 2), kMaxBody);
        m_pData = static_cast<uint8_t*>(MEM_REALLOC(m_pData, size_t(m_capacity)));
    }
    std::memcpy(m_pData + received, data, size);
    // Raised after the copy, so the count never runs ahead of the stored bytes.
    m_bytesReceived = int32_t(needed);
    return true;
}

// The block is made once and reused: a later error replaces the earlier one, and text beyond the
// fixed size is cut.
void HTTP_REQ_CONTEXT_WIN32::SetError(const char* call, const char* message)
{
    if (m_errorText == nullptr) m_errorText = static_cast<char*>(MEM_ALLOC(kErrorTextSize));
    std::snprintf(m_errorText, kErrorTextSize, "%s: %s\n", call, message);
}

HTTP_REQ_CONTEXT_FULL::HTTP_REQ_CONTEXT_FULL(const char* url, const char* method, const char* headers, HttpProcessCallback process,
                                             HttpCleanupCallback cleanup, void* userData, int32_t timeout, const void* body,
                                             int64_t bodyLength, bool noCookies)
    : HTTP_REQ_CONTEXT_WIN32(url, process, cleanup, userData, timeout, body, bodyLength), m_method(CopyText(method)),
      m_headers(CopyText(headers)), m_noCookies(noCookies)
{
}

HTTP_REQ_CONTEXT_FULL::~HTTP_REQ_CONTEXT_FULL()
{
    MEM_FREE(m_method);
    MEM_FREE(m_headers);
}

// A result of -1 means no context was made, so the cleanup callback will not run and the user data
// is still the caller's. With any other result the cleanup callback is responsible for it.
int32_t LoadSave_HttpGet(const char* url, HttpProcessCallback process, HttpCleanupCallback cleanup, void* userData, int32_t timeout)
{
    if (!OpenInternet()) return -1;
    auto* context = new HTTP_REQ_CONTEXT_WIN32(url, process, cleanup, userData, timeout, nullptr, 0);
    StartOrWait(context, &HttpThread_Get, HTTP_STATE_WAITING_GET);
    return context->m_id;
}

int32_t LoadSave_HttpPost(const char* url, const char* body, HttpProcessCallback process, HttpCleanupCallback cleanup, void* userData,
                          int32_t timeout)
{
    if (!OpenInternet()) return -1;
    // A null body is sent as an empty one, not as a request without a body.
    const char* text = body != nullptr ? body : "";
    auto* context = new HTTP_REQ_CONTEXT_WIN32(url, process, cleanup, userData, timeout, text, int64_t(std::strlen(text)));
    StartOrWait(context, &HttpThread_PostString, HTTP_STATE_WAITING_POST);
    return context->m_id;
}

int32_t LoadSave_HttpRequest(const char* url, const char* method, const char* headers, const void* body, HttpProcessCallback process,
                             HttpCleanupCallback cleanup, void* userData, int32_t timeout, int64_t bodyLength, bool noCookies)
{
    if (!OpenInternet()) return -1;
    // A negative length means zero-terminated text; binary bodies must pass their real length.
    // Without a body the length given is ignored and 0 is used.
    if (body != nullptr && bodyLength < 0) bodyLength = int64_t(std::strlen(static_cast<const char*>(body)));
    auto* context =
        new HTTP_REQ_CONTEXT_FULL(url, method, headers, process, cleanup, userData, timeout, body, body != nullptr ? bodyLength : 0, noCookies);
    StartOrWait(context, &HttpThread_Request, HTTP_STATE_WAITING_REQUEST);
    return context->m_id;
}

namespace {

void FreePathCopy(HTTP_REQ_CONTEXT* context)
{
    MEM_FREE(context->m_pUserData);
    // Cleared so the entry does not keep a pointer to freed memory.
    context->m_pUserData = nullptr;
}

} // namespace

int32_t LoadSave_HttpGetFile(const char* url, const char* fileName, int32_t timeout)
{
    char path[1024];
    // The name is resolved before anything is requested, so a refused one costs no request.
    if (LoadSave_SavePath(path, sizeof path, fileName) != 0 || path[0] == '\0') return -1;
    File_CreatePathDirectories(path);
    // The request outlives this call and its local array, so it needs a copy of its own, which
    // FreePathCopy frees later.
    char* copy = MemoryManager_StrDup(path);
    const int32_t id = LoadSave_HttpGet(url, &Http_ProcessToFile, &FreePathCopy, copy, timeout);
    if (id < 0) MEM_FREE(copy);
    return id;
}

namespace {

// A download to a file whose event a native extension makes itself: the
// engine writes the body, then hands the request to the extension's
// callbacks with the extension's own user data.
struct FileDownload {
    char* path;
    HttpProcessCallback process;
    HttpCleanupCallback cleanup;
    void* userData;
};

// The body is written first, so the extension's callback can already open the file. Without a
// callback the map index is left untouched and the plain HTTP event number is given.
int32_t ProcessFileDownload(HTTP_REQ_CONTEXT* entry, void* userData, int32_t* map)
{
    auto* context = static_cast<HTTP_REQ_CONTEXT_WIN32*>(entry);
    const auto* download = static_cast<const FileDownload*>(userData);
    if (context->m_complete) LoadSave_WriteFile(download->path, context->m_pData, context->m_bytesReceived);
    return download->process != nullptr ? download->process(entry, download->userData, map) : HTTP_ASYNC_EVENT;
}

void FreeFileDownload(HTTP_REQ_CONTEXT* entry)
{
    auto* download = static_cast<FileDownload*>(entry->m_pUserData);
    // The extension's cleanup expects its own user data in the entry, so that is put back before
    // the call. The wrapper is freed last, through the local pointer.
    entry->m_pUserData = download->userData;
    if (download->cleanup != nullptr) download->cleanup(entry);
    MEM_FREE(download->path);
    MEM_FREE(download);
}

} // namespace

int32_t LoadSave_HttpGetFileWith(const char* url, const char* fileName, HttpProcessCallback process, HttpCleanupCallback cleanup, void* userData,
                                 int32_t timeout)
{
    char path[1024];
    if (LoadSave_SavePath(path, sizeof path, fileName) != 0 || path[0] == '\0') return -1;
    File_CreatePathDirectories(path);
    auto* download = static_cast<FileDownload*>(MEM_ALLOC(sizeof(FileDownload)));
    *download = FileDownload{MemoryManager_StrDup(path), process, cleanup, userData};
    const int32_t id = LoadSave_HttpGet(url, &ProcessFileDownload, &FreeFileDownload, download, timeout);
    // FreeFileDownload will not run without a context, so the wrapper is freed here. The
    // extension's cleanup is not called, and its user data remains its own.
    if (id < 0) {
        MEM_FREE(download->path);
        MEM_FREE(download);
    }
    return id;
}

int32_t Http_ProcessToString(HTTP_REQ_CONTEXT* entry, void*, int32_t* map)
{
    auto* context = static_cast<HTTP_REQ_CONTEXT_WIN32*>(entry);
    *map = NewResultMap(context);
    const int32_t length = context->m_bytesReceived;
    // The received bytes carry no terminator, hence the copy with one byte more. A partial body is
    // delivered as well, with status -1.
    char* text = static_cast<char*>(MEM_ALLOC(size_t(length) + 1));
    std::memcpy(text, context->m_pData, size_t(length));
    text[length] = '\0';
    DsMap_AddString(*map, "result", text);
    MEM_FREE(text);
    AddStatus(*map, context, context->m_complete);
    return HTTP_ASYNC_EVENT;
}

int32_t Http_ProcessToFile(HTTP_REQ_CONTEXT* entry, void* userData, int32_t* map)
{
    auto* context = static_cast<HTTP_REQ_CONTEXT_WIN32*>(entry);
    const char* path = static_cast<const char*>(userData);
    *map = NewResultMap(context);
    DsMap_AddString(*map, "result", path);
    // A cut-off download is no file: only a whole body is written.
    const bool written = context->m_complete && LoadSave_WriteFile(path, context->m_pData, context->m_bytesReceived);
    // A whole download that could not be written also reports -1.
    AddStatus(*map, context, written);
    return HTTP_ASYNC_EVENT;
}

int32_t Http_ProcessToBuffer(HTTP_REQ_CONTEXT* entry, void* userData, int32_t* map)
{
    auto* context = static_cast<HTTP_REQ_CONTEXT_WIN32*>(entry);
    // The user data is the buffer's index itself, not a pointer to anything.
    const auto index = int32_t(reinterpret_cast<intptr_t>(userData));
    *map = NewResultMap(context);
    const int32_t length = context->m_bytesReceived;
    int32_t position = 0;
    // The buffer may be gone by now; "result" is then 0. Otherwise it is the position after the
    // data: 200 bytes written at position 10 give 210.
    if (IBuffer* buffer = Buffer_Get(index)) {
        Buffer_CopyFromMemory(buffer, context->m_pData, length, 0, length, int32_t(buffer->m_Position), true, false, false);
        buffer->m_Position += uint32_t(length);
        position = int32_t(buffer->m_Position);
    }
    AddReal(*map, "result", position);
    AddReal(*map, "contentLength", length);
    AddReal(*map, "sizeDownloaded", length);
    AddStatus(*map, context, context->m_complete);
    // Gives back one in-use count even when the lookup failed, so whoever starts such a request
    // must have raised it once.
    Buffer_DecrementInUse(index);
    return HTTP_ASYNC_EVENT;
}

// Builds "Name: value\r\n" lines in a new block that the caller frees. The caller must set both
// outputs beforehand: the length is only ever lowered and the cookie flag only ever raised. A map
// that does not exist adds no lines.
char* Http_BuildHeaders(int32_t mapIndex, int64_t* bodyLength, bool* hasCookie)
{
    DsLock lock;
    CDS_Map* map = g_DsMaps.At(mapIndex);
    TextBuilder text = {nullptr, 0, 0};
    if (map != nullptr) {
        map->ForEach([&](const CDS_MapEntry* entry) {
            TextBuilder key = {nullptr, 0, 0};
            TextBuilder value = {nullptr, 0, 0};
            TextBuilder_AppendValue(&key, &entry->key);
            TextBuilder_AppendValue(&value, &entry->value);
            const char* name = TextBuilder_Text(&key);
            const char* line = TextBuilder_Text(&value);
            // A line break would start a header of its own, and a colon would end the name early,
            // so such an entry is dropped and the rest still go out.
            if (HasLineBreak(name) || HasLineBreak(line) || std::strchr(name, ':') != nullptr) {
                g_OutputConsole.Output("http_request: header \"%s\" refused (CR, LF or ':' in it)\n", name);
            } else if (strcasecmp(name, "Content-Length") == 0) {
                // Content-Length is not passed on as a line; it can only shorten the body. For 100
                // bytes, "40" sends 40, while "500" is ignored because it would read past the end.
                // A value that is not a string counts as -1 and changes nothing.
                const long long given = IsTextValue(&entry->value) ? std::atoll(line) : -1;
                if (given >= 0 && given < *bodyLength) *bodyLength = given;
            } else {
                if (strcasecmp(name, "Cookie") == 0) *hasCookie = true;
                const std::string header = std::string(name) + ": " + line + "\r\n";
                TextBuilder_AppendText(&text, header.c_str(), int32_t(header.size()));
            }
            TextBuilder_Free(&key);
            TextBuilder_Free(&value);
        });
    }
    char* result = MemoryManager_StrDup(TextBuilder_Text(&text));
    TextBuilder_Free(&text);
    return result;
}

void HttpThread_Reap()
{
    for (int32_t i = 0; i < g_HttpThreadCount;) {
        // Fetched before the removal, which puts another entry into this slot. For the same reason
        // the index does not advance after a removal.
        HTTP_REQ_CONTEXT_WIN32* context = g_HttpThreads[i].context;
        if (!context->m_threadDone) {
            ++i;
            continue;
        }
        RemoveThreadAt(i);
        if (context->m_errorText != nullptr && g_HttpUsed) g_OutputConsole.Output("HttpError:%s\n", context->m_errorText);
        // Comes after the join, so everything the thread wrote is visible to the pass that sees
        // this state.
        context->m_state = HTTP_STATE_COMPLETE;
    }
    // Runs after the loop, when the freed slots are known. Without the mutex no request was ever
    // made, and the search would have nothing to lock.
    if (g_pHttpMutex != nullptr) StartWaiting();
}

void HttpThread_StopAll()
{
    // All threads are told to stop before the first join, so they wind down together instead of
    // one after another. The contexts are not marked complete; Http_FreeAll deletes them
    // undelivered.
    for (int32_t i = 0; i < g_HttpThreadCount; ++i) g_HttpThreads[i].context->m_abort = true;
    while (g_HttpThreadCount > 0) RemoveThreadAt(g_HttpThreadCount - 1);
}
