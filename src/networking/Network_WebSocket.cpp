#include "networking/Network_WebSocket.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "networking/Network_Server.h"
#include "networking/Network_Table.h"
#include "platform/MemoryManager.h"

namespace {

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

} // namespace

WebSocketUrl* WebSocketUrl_Parse(const char* text, bool secureByDefault)
{
    bool secure = secureByDefault;
    const char* host = text;
    if (StartsWith(text, "wss://")) {
        secure = true;
        host += 6;
    } else if (StartsWith(text, "ws://")) {
        secure = false;
        host += 5;
    } else if (std::strstr(text, "://") != nullptr) {
        return nullptr;
    }
    const size_t hostLength = std::strcspn(host, ":/");
    if (hostLength == 0 || hostLength >= sizeof(WebSocketUrl::host)) return nullptr;
    WebSocketUrl* url = static_cast<WebSocketUrl*>(MEM_ALLOC(sizeof(WebSocketUrl)));
    url->secure = secure;
    url->port = secure ? 443 : 80;
    std::memcpy(url->host, host, hostLength);
    url->host[hostLength] = '\0';
    if (host[hostLength] == ':') url->port = std::atoi(host + hostLength + 1);
    return url;
}

void WebSocketUrl_Free(WebSocketUrl* url) { MEM_FREE(url); }

WinHTTPWebSocketClient::WinHTTPWebSocketClient(uint32_t, const WebSocketUrl*, const char*) {}

WebSocketConnect WinHTTPWebSocketClient::PollConnect() { return WebSocketConnect::Failed; }

WebSocketConnect WinHTTPWebSocketClient::WaitConnect(int32_t) { return WebSocketConnect::Failed; }

bool WinHTTPWebSocketClient::Send(const void*, int32_t, bool) { return false; }

bool WinHTTPWebSocketClient::Receive(const uint8_t**, int32_t*, bool*) { return false; }

int64_t WebSocket_EncodeFrame(const void*, int64_t, bool, uint8_t*, int64_t) { return 0; }

void zbSocket::UnpackWebSocketFrames(const uint8_t*, int64_t) {}

bool zbServer::WebSocketHandshake(zbSocket* client, const uint8_t*, int32_t)
{
    FreeSocket(client);
    return false;
}
