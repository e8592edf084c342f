// What a request thread asks of the HTTP client: one whole request, with
// the response handed to the request's sink as it arrives. The client is
// libcurl in the program; tests put a scripted one in its place.
#pragma once

#include <cstddef>
#include <cstdint>

struct HttpTransportRequest {
    const char* url;
    const char* method;  // "GET", "POST" or the script's verb
    const char* headers; // "Name: value\r\n" lines, or null
    const uint8_t* body; // null for none
    int64_t bodyLength;
    int32_t connectTimeoutMs;
};

// The request's side. Called on the request thread only.
class IHttpSink {
public:
    virtual ~IHttpSink() = default;
    // Once, before the first body byte (or after the last header when there
    // is no body): the status, the raw CRLF header block of the final
    // response and the announced length (-1 unknown).
    virtual void OnResponseStart(int32_t status, const char* rawHeaders, int64_t contentLength) = 0;
    // False stops the transfer (the body grew too large).
    virtual bool OnBody(const void* data, size_t size) = 0;
    // True once the program wants the transfer given up (shutdown).
    virtual bool Aborted() const = 0;
};

struct HttpTransportError {
    // The request step that failed, named as the engine reports it:
    // "InternetConnect", "HttpOpenRequest", "HttpSendRequest" or
    // "InternetReadFile".
    const char* call;
    char message[256];
};

class IHttpTransport {
public:
    virtual ~IHttpTransport() = default;
    // False when the client cannot be made ready (reported as InternetOpen).
    virtual bool Open(HttpTransportError* error) = 0;
    // True when the whole response arrived; else false with the error.
    virtual bool Perform(const HttpTransportRequest& request, IHttpSink& sink, HttpTransportError* error) = 0;
};

// The client in use: libcurl unless a test installed another (null puts
// libcurl back).
IHttpTransport* Http_GetTransport();
void Http_SetTransport(IHttpTransport* transport);
