// WebSocket pieces the sockets call: the URL of a client, the client itself,
// the frame encoder and a server client's upgrade. These are their least
// forms, which the WebSocket client and server complete behind the same
// calls: a client never connects (a connect fails, synchronous or in the
// background), and a server client asking for the upgrade is dropped
// without an event.
#pragma once

#include <cstdint>

class zbServer;
class zbSocket;

struct WebSocketUrl {
    bool secure;
    int32_t port;
    char host[256];
};

// A new URL of "ws://" or "wss://" (or a bare host, secure when asked),
// null when the text is no such URL.
WebSocketUrl* WebSocketUrl_Parse(const char* text, bool secureByDefault);
void WebSocketUrl_Free(WebSocketUrl* url);

enum class WebSocketConnect { Pending, Connected, Failed };

class WinHTTPWebSocketClient {
public:
    WinHTTPWebSocketClient(uint32_t id, const WebSocketUrl* url, const char* protocol);
    WebSocketConnect PollConnect();
    WebSocketConnect WaitConnect(int32_t ms);
    bool Send(const void* data, int32_t length, bool text);
    // One whole message, or false when none is waiting; the bytes stay valid
    // until the next call.
    bool Receive(const uint8_t** data, int32_t* length, bool* text);
};

// The frame holding the message, in `out` when `capacity` holds it; the
// frame's size (larger than capacity: call again with room), or 0 when it
// cannot be encoded.
int64_t WebSocket_EncodeFrame(const void* data, int64_t length, bool text, uint8_t* out, int64_t capacity);
