// The HTTP client over libcurl: one easy handle per request, certificates
// verified, redirects followed to http and https only.
//
// libcurl is opened when the first request starts, so that a game that
// sends none never loads it; its functions are then called through
// pointers, which its type-checking macros cannot wrap.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>

#include "io/Http_Transport.h"
#include "linux/SharedLibrary.h"

namespace {

#define QUARNEL_CURL_FUNCTIONS(X) \
    X(curl_easy_cleanup) \
    X(curl_easy_getinfo) \
    X(curl_easy_init) \
    X(curl_easy_perform) \
    X(curl_easy_setopt) \
    X(curl_easy_strerror) \
    X(curl_global_init) \
    X(curl_slist_append) \
    X(curl_slist_free_all)

struct CurlApi {
#define QUARNEL_CURL_MEMBER(name) decltype(&::name) name = nullptr;
    QUARNEL_CURL_FUNCTIONS(QUARNEL_CURL_MEMBER)
#undef QUARNEL_CURL_MEMBER
};
CurlApi s_api;

// The library's name has kept its major version 4 since libcurl 7.16.
constexpr const char* kCurlLibraries[] = {"libcurl.so.4"};

// Opens libcurl and binds its functions; the loader's text in *failure when
// that fails.
bool Curl_Bind(const char** failure)
{
#define QUARNEL_CURL_ROW(name) {#name, reinterpret_cast<void**>(&s_api.name)},
    static const SharedSymbol kSymbols[] = {QUARNEL_CURL_FUNCTIONS(QUARNEL_CURL_ROW)};
#undef QUARNEL_CURL_ROW
    return SharedLibrary_Bind(kCurlLibraries, std::size(kCurlLibraries), kSymbols, std::size(kSymbols), failure);
}

constexpr char kUserAgent[] = "Quarnel HTTP";
constexpr long kMaxRedirects = 10;

struct Transfer {
    CURL* curl;
    IHttpSink* sink;
    std::string headers; // the block of the response being received
    bool started = false;
};

void StartResponse(Transfer& transfer)
{
    if (transfer.started) return;
    transfer.started = true;
    long status = 0;
    s_api.curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    s_api.curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    transfer.sink->OnResponseStart(int32_t(status), transfer.headers.c_str(), int64_t(length));
}

size_t OnHeader(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // Each response of a redirect chain starts with its status line; only
    // the last one's headers are kept.
    if (n >= 5 && std::strncmp(data, "HTTP/", 5) == 0) transfer->headers.clear();
    transfer->headers.append(data, n);
    return n;
}

size_t OnWrite(char* data, size_t size, size_t count, void* user)
{
    auto* transfer = static_cast<Transfer*>(user);
    StartResponse(*transfer);
    const size_t n = size * count;
    return transfer->sink->OnBody(data, n) ? n : 0;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Transfer*>(user)->sink->Aborted() ? 1 : 0;
}

curl_slist* HeaderList(const char* text)
{
    curl_slist* list = nullptr;
    for (const char* line = text; line != nullptr && *line != '\0';) {
        const char* end = std::strstr(line, "\r\n");
        const std::string one(line, end != nullptr ? size_t(end - line) : std::strlen(line));
        if (!one.empty()) list = s_api.curl_slist_append(list, one.c_str());
        line = end != nullptr ? end + 2 : nullptr;
    }
    // curl would otherwise add "Expect: 100-continue" to larger bodies.
    return s_api.curl_slist_append(list, "Expect:");
}

// Which request step a failure belongs to: before a connection stands,
// before the request was sent, or while the response was read.
const char* FailedCall(CURLcode code, const Transfer& transfer)
{
    if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) return "HttpOpenRequest";
    if (transfer.started) return "InternetReadFile";
    curl_off_t sent = 0;
    s_api.curl_easy_getinfo(transfer.curl, CURLINFO_PRETRANSFER_TIME_T, &sent);
    return sent > 0 ? "HttpSendRequest" : "InternetConnect";
}

class CCurlTransport : public IHttpTransport {
public:
    bool Open(HttpTransportError* error) override
    {
        std::call_once(m_once, [this] {
            const char* failure = "";
            m_bound = Curl_Bind(&failure);
            // Copied: the loader's text lasts only until its next call.
            if (m_bound) m_init = s_api.curl_global_init(CURL_GLOBAL_DEFAULT);
            else std::snprintf(m_bindFailure, sizeof m_bindFailure, "%s", failure);
        });
        if (m_init == CURLE_OK) return true;
        error->call = "InternetOpen";
        std::snprintf(error->message, sizeof error->message, "%s", m_bound ? s_api.curl_easy_strerror(m_init) : m_bindFailure);
        return false;
    }

    bool Perform(const HttpTransportRequest& request, IHttpSink& sink, HttpTransportError* error) override
    {
        CURL* curl = s_api.curl_easy_init();
        if (curl == nullptr) {
            error->call = "InternetConnect";
            std::snprintf(error->message, sizeof error->message, "%s", s_api.curl_easy_strerror(CURLE_FAILED_INIT));
            return false;
        }
        Transfer transfer{curl, &sink, {}, false};
        curl_slist* headers = HeaderList(request.headers);
        s_api.curl_easy_setopt(curl, CURLOPT_URL, request.url);
        s_api.curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
        s_api.curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        s_api.curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        s_api.curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        s_api.curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
        s_api.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        s_api.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        s_api.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        s_api.curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeoutMs));
        s_api.curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        s_api.curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
        s_api.curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
        s_api.curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnWrite);
        s_api.curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        s_api.curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        s_api.curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        s_api.curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        if (request.body != nullptr) {
            s_api.curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.bodyLength));
            s_api.curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body);
        }
        if (std::strcmp(request.method, "GET") != 0 || request.body != nullptr) s_api.curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method);
        const CURLcode code = s_api.curl_easy_perform(curl);
        if (code == CURLE_OK) {
            StartResponse(transfer);
        } else {
            error->call = FailedCall(code, transfer);
            std::snprintf(error->message, sizeof error->message, "%s", s_api.curl_easy_strerror(code));
        }
        s_api.curl_slist_free_all(headers);
        s_api.curl_easy_cleanup(curl);
        return code == CURLE_OK;
    }

private:
    std::once_flag m_once;
    bool m_bound = false;
    char m_bindFailure[sizeof HttpTransportError::message] = "";
    CURLcode m_init = CURLE_FAILED_INIT;
};

CCurlTransport s_curl;
IHttpTransport* s_transport = &s_curl;

} // namespace

IHttpTransport* Http_GetTransport() { return s_transport; }

void Http_SetTransport(IHttpTransport* transport) { s_transport = transport != nullptr ? transport : &s_curl; }
