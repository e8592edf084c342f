// The HTTP client over libcurl: one easy handle per request, certificates
// verified, redirects followed to http and https only.
#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "io/Http_Transport.h"

namespace {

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
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t length = -1;
    curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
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
        if (!one.empty()) list = curl_slist_append(list, one.c_str());
        line = end != nullptr ? end + 2 : nullptr;
    }
    // curl would otherwise add "Expect: 100-continue" to larger bodies.
    return curl_slist_append(list, "Expect:");
}

// Which request step a failure belongs to: before a connection stands,
// before the request was sent, or while the response was read.
const char* FailedCall(CURLcode code, const Transfer& transfer)
{
    if (code == CURLE_URL_MALFORMAT || code == CURLE_UNSUPPORTED_PROTOCOL) return "HttpOpenRequest";
    if (transfer.started) return "InternetReadFile";
    curl_off_t sent = 0;
    curl_easy_getinfo(transfer.curl, CURLINFO_PRETRANSFER_TIME_T, &sent);
    return sent > 0 ? "HttpSendRequest" : "InternetConnect";
}

class CCurlTransport : public IHttpTransport {
public:
    bool Open(HttpTransportError* error) override
    {
        std::call_once(m_once, [this] { m_init = curl_global_init(CURL_GLOBAL_DEFAULT); });
        if (m_init == CURLE_OK) return true;
        error->call = "InternetOpen";
        std::snprintf(error->message, sizeof error->message, "%s", curl_easy_strerror(m_init));
        return false;
    }

    bool Perform(const HttpTransportRequest& request, IHttpSink& sink, HttpTransportError* error) override
    {
        CURL* curl = curl_easy_init();
        if (curl == nullptr) {
            error->call = "InternetConnect";
            std::snprintf(error->message, sizeof error->message, "%s", curl_easy_strerror(CURLE_FAILED_INIT));
            return false;
        }
        Transfer transfer{curl, &sink, {}, false};
        curl_slist* headers = HeaderList(request.headers);
        curl_easy_setopt(curl, CURLOPT_URL, request.url);
        curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeoutMs));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &OnHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnWrite);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        if (request.body != nullptr) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.bodyLength));
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body);
        }
        if (std::strcmp(request.method, "GET") != 0 || request.body != nullptr) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method);
        const CURLcode code = curl_easy_perform(curl);
        if (code == CURLE_OK) {
            StartResponse(transfer);
        } else {
            error->call = FailedCall(code, transfer);
            std::snprintf(error->message, sizeof error->message, "%s", curl_easy_strerror(code));
        }
        curl_slist_free_all(headers);
        curl_easy_cleanup(curl);
        return code == CURLE_OK;
    }

private:
    std::once_flag m_once;
    CURLcode m_init = CURLE_FAILED_INIT;
};

CCurlTransport s_curl;
IHttpTransport* s_transport = &s_curl;

} // namespace

IHttpTransport* Http_GetTransport() { return s_transport; }

void Http_SetTransport(IHttpTransport* transport) { s_transport = transport != nullptr ? transport : &s_curl; }
