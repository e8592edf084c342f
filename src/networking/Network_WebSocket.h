// WebSocket (RFC 6455) pieces the sockets call: the URL of a client, the
// frame codec shared by the server's clients and our own client, and the
// accept value of the upgrade.
#pragma once

#include <cstdint>

class zbServer;
class zbSocket;

struct WebSocketUrl {
    bool secure;
    bool ipv6;
    int32_t port;
    char host[256];
    char* path; // begins with "/"; owned
};

// A new URL: "ws://" or "wss://", or no scheme (secure when asked), a host
// or "[IPv6]", an optional ":port" and a path. Text that is no such URL
// throws std::runtime_error "Invalid WebSocket URL '<text>'".
WebSocketUrl* WebSocketUrl_Parse(const char* text, bool secureByDefault);
void WebSocketUrl_Free(WebSocketUrl* url);
WebSocketUrl* WebSocketUrl_Copy(const WebSocketUrl* url);

enum : uint8_t { kWsContinuation = 0, kWsText = 1, kWsBinary = 2, kWsClose = 8, kWsPing = 9, kWsPong = 10 };

// One frame's header as read from the stream.
struct WebSocketFrame {
    uint8_t first; // byte 0 as sent
    uint8_t opcode;
    bool fin;
    bool masked;
    uint64_t length;
    uint8_t key[4];
    int64_t headerSize;
};

// The header at the front of `available` bytes; false while it is not all
// here.
bool WebSocket_ReadFrameHeader(const uint8_t* data, int64_t available, WebSocketFrame* frame);
void WebSocket_Unmask(uint8_t* payload, int64_t length, const uint8_t key[4]);
// The bytes a frame of this payload takes.
int64_t WebSocket_FrameSize(int64_t length, bool mask);
// One final frame of the opcode into `destination`; when *size is smaller
// than the frame, only stores the frame's size there and answers false. A
// masked frame (every frame a client sends) takes an unpredictable key.
bool WebSocket_EncodeControl(uint8_t* destination, int64_t* size, const void* data, int64_t length, bool mask, uint8_t opcode);
// A text or binary message as one frame, as WebSocket_EncodeControl.
bool WebSocket_EncodeFrame(uint8_t* destination, int64_t* size, const void* data, int64_t length, bool mask, bool text);
// The Sec-WebSocket-Accept value of a key (29 characters and a zero).
void WebSocket_AcceptValue(const char* key, int32_t keyLength, char out[29]);

// Up to this much of an upgrade request (or answer) is gathered before
// the headers must have ended.
inline constexpr int64_t kWebSocketHeaderLimit = 8192;
