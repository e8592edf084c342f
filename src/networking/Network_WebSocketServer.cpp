// The server side of WebSocket: a client's upgrade request, then the frames
// it sends. The request is gathered until its head ends (a request split
// over several reads still works) and the bytes after it are frames.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "networking/Network_Http.h"
#include "networking/Network_Server.h"
#include "networking/Network_Table.h"
#include "networking/Network_WebSocket.h"
#include "networking/Network_Wire.h"
#include "platform/Console.h"

namespace {

// Printable bytes come out as characters and the rest as two hex digits: 47 45 0d prints as G E
// 0d.
void LogRequestBytes(const uint8_t* data, int32_t length)
{
    g_DebugConsole.Output("Request data:");
    for (int32_t i = 0; i < length; ++i) {
        if (data[i] >= 32 && data[i] <= 127) {
            g_DebugConsole.Output(" %c", data[i]);
        } else {
            g_DebugConsole.Output(" %02x", data[i]);
        }
    }
    g_DebugConsole.Output("\n");
}

// Why the request cannot be upgraded, or null when it can; the key is
// handed out.
const char* CheckUpgrade(const char* head, int64_t length, const char** key, int64_t* keyLength)
{
    const char* upgrade = nullptr;
    const char* connection = nullptr;
    int64_t upgradeLength = 0, connectionLength = 0;
    const bool hasUpgrade = Http_FindHeader(head, length, "Upgrade", &upgrade, &upgradeLength);
    const bool hasConnection = Http_FindHeader(head, length, "Connection", &connection, &connectionLength);
    const bool hasKey = Http_FindHeader(head, length, "Sec-WebSocket-Key", key, keyLength) && *keyLength > 0;
    // Wrong values are reported before missing headers, and these two tests pass when their header
    // is absent, so the later presence tests have to stay.
    if (hasUpgrade && !Http_StartsWith(upgrade, upgradeLength, "websocket")) return "'Upgrade' is not 'websocket'";
    if (hasConnection && !Http_HasToken(connection, connectionLength, "Upgrade")) return "'Connection' does not contain 'Upgrade'";
    if (!hasKey) return "'Sec-WebSocket-Key' was not sent";
    if (!hasConnection) return "'Connection' was not sent";
    if (!hasUpgrade) return "'Upgrade' was not sent";
    return nullptr;
}

bool LooksLikeRequest(const uint8_t* data, int64_t length) { return length >= 4 && std::memcmp(data, "GET", 3) == 0; }

} // namespace

// Hands back false so that callers can return it as their own sign that the client was dropped.
bool zbServer::DropWebSocketClient(zbSocket* client, const char* reason)
{
    g_DebugConsole.Output("Socket(%d): WS handshake failed (%s).\n", client->m_id, reason);
    DropClient(client);
    return false;
}

bool zbServer::WebSocketHandshake(zbSocket* client, const uint8_t* data, int32_t length)
{
    if (!LooksLikeRequest(data, length)) {
        g_DebugConsole.Output("Socket(%d): WS handshake failed (%s).\n", client->m_id, "first packet isn't a HTTP request");
        LogRequestBytes(data, length);
        DropClient(client);
        return false;
    }
    const char* key = nullptr;
    int64_t keyLength = 0;
    if (const char* reason = CheckUpgrade(reinterpret_cast<const char*>(data), length, &key, &keyLength)) return DropWebSocketClient(client, reason);
    // Base64 of a 20-byte SHA-1 digest is 28 characters, plus the terminator. The fixed text adds
    // 101, so the answer is 129 characters and fits in 160.
    char accept[29];
    WebSocket_AcceptValue(key, int32_t(keyLength), accept);
    char answer[160];
    const int size = std::snprintf(answer, sizeof answer,
                                   "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: %s\r\n\r\n", accept);
    // The 101 answer has to leave before the greeting: the greeting is a WebSocket frame, and the
    // client reads frames only after the upgrade is answered.
    client->Write(answer, size);
    g_DebugConsole.Output("Socket(%d): WebSocket handshake completed, switching to WS protocol.\n", client->m_id);
    // A raw server has no login step here, so its client counts as connected and the event is
    // posted. Otherwise the client gets the greeting, 18 bytes with its terminator, and no event
    // yet.
    if (m_raw) {
        client->m_state = kSocketConnected;
        Network_PostConnectEvent(m_id, int32_t(client->m_id), client->m_port, client->m_otherPort, client->m_host, true);
    } else {
        client->m_state = kSocketAwaitingLogin;
        client->SendWebSocket(kHandshakeGreeting, int32_t(sizeof kHandshakeGreeting), false, false);
    }
    return true;
}

bool zbSocket::ReceiveUpgrade(zbServer* server, const uint8_t* data, int64_t count)
{
    m_wsPending.Append(data, count);
    const int64_t have = m_wsPending.length;
    const int64_t head = Http_HeadSize(m_wsPending.data, have);
    // Three bytes are enough to turn away something that is not a GET; with one or two the next
    // read decides.
    const bool notRequest = have >= 3 && std::memcmp(m_wsPending.data, "GET", 3) != 0;
    // The limit holds for a head that has not ended as well as for one that has, so an endless
    // request cannot make m_wsPending grow without bound.
    if (notRequest || (head < 0 && have > kWebSocketHeaderLimit) || head > kWebSocketHeaderLimit) {
        if (notRequest) return server->WebSocketHandshake(this, m_wsPending.data, int32_t(std::min<int64_t>(have, kWebSocketHeaderLimit)));
        return server->DropWebSocketClient(this, "request head longer than 8192 bytes");
    }
    if (head < 0) return true;
    if (!server->ProcessClientData(this, m_wsPending.data, int32_t(head), 0)) return false;
    m_wsPending.Consume(head);
    if (m_wsPending.length == 0) return true;
    // Frames that came with the request: parsed where they lie.
    uint8_t* begin = m_wsPending.data;
    uint8_t* end = begin + m_wsPending.length;
    // Cleared before parsing, while begin and end still cover the bytes: with a length left,
    // UnpackWebSocketFrames would append the buffer to itself and read the frames twice.
    m_wsPending.length = 0;
    return ReceiveFrames(server, begin, end);
}

bool zbSocket::ReceiveFrames(zbServer* server, uint8_t* begin, uint8_t* end)
{
    uint8_t* message = nullptr;
    int64_t length = 0;
    bool text = false;
    // The message points into the read buffer or m_wsMessage and is used up before the next
    // unpacking call, which may overwrite it.
    while (!m_broken && UnpackWebSocketFrames(begin, end, message, length, text)) {
        const uint8_t* from = message;
        const uint8_t* to = message + length;
        const uint8_t* unit = nullptr;
        int32_t unitLength = 0;
        while (UnpackQNS(from, to, unit, unitLength)) {
            if (server == nullptr) {
                DeliverMessage(unitLength, unit, text ? 2 : 1);
            } else if (!server->ProcessClientData(this, unit, unitLength, text ? 2 : 1)) {
                return false;
            }
        }
    }
    return true;
}

void zbSocket::LogWebSocketOversize(uint64_t length)
{
    g_DebugConsole.Output("WARNING: Discarding %lld byte message on socket %d - use network_set_config() to increase message size limit\n",
                          (long long)std::min<uint64_t>(length, uint64_t(INT64_MAX)), m_id);
}

bool zbSocket::UnpackWebSocketFrames(uint8_t*& begin, uint8_t*& end, uint8_t*& message, int64_t& length, bool& text)
{
    // Without framing, everything read is one message; begin moves to end so that the next call
    // reports nothing left.
    if (m_type != eSocketType_ws || m_state == kSocketAwaitingUpgrade) {
        if (begin == end) return false;
        message = begin;
        length = end - begin;
        text = false;
        begin = end;
        return true;
    }
    // Drops what is left of an oversized payload. With a limit of 1000, a 5000-byte frame of which
    // 1200 payload bytes have come leaves a skip of 3800, which later reads use up before any
    // header is looked for.
    const int64_t skipped = std::min<int64_t>(m_wsSkip, end - begin);
    begin += skipped;
    m_wsSkip -= skipped;
    if (m_wsPending.length > 0) {
        // The stored start of a frame and the new bytes are joined, and parsing goes on in
        // m_wsPending; its length is cleared because a leftover is stored again at the end.
        m_wsPending.Append(begin, end - begin);
        begin = m_wsPending.data;
        end = begin + m_wsPending.length;
        m_wsPending.length = 0;
    }
    while (begin < end) {
        WebSocketFrame frame;
        const int64_t here = end - begin;
        if (!WebSocket_ReadFrameHeader(begin, here, &frame)) break;
        const uint8_t op = frame.opcode;
        if (op > kWsBinary && op != kWsClose && op != kWsPing && op != kWsPong) {
            g_DebugConsole.Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", m_id, int(op), unsigned(frame.first),
                                  int32_t(here));
            begin = end;
            return false;
        }
        // Compared before any narrowing: a 64-bit length must not wrap.
        if (frame.length > uint64_t(m_maxMessage)) {
            LogWebSocketOversize(frame.length);
            if (frame.length <= uint64_t(here - frame.headerSize)) {
                begin += frame.headerSize + int64_t(frame.length);
                continue;
            }
            // A 64-bit length with its top bit set (which the protocol
            // forbids) would wrap the count negative: the rest of the
            // stream is skipped instead.
            m_wsSkip = int64_t(std::min<uint64_t>(frame.length - uint64_t(here - frame.headerSize), uint64_t(INT64_MAX)));
            begin = end;
            return false;
        }
        const int64_t payloadLength = int64_t(frame.length);
        if (frame.headerSize + payloadLength > here) break;
        uint8_t* payload = begin + frame.headerSize;
        // Unmasking works in place, so it waits until the whole frame is here: a part unmasked now
        // and stored would be unmasked a second time on the next read.
        if (frame.masked) WebSocket_Unmask(payload, payloadLength, frame.key);
        begin += frame.headerSize + payloadLength;
        if (op == kWsPing) {
            Answer(payload, payloadLength);
            continue;
        }
        if (op == kWsPong) continue;
        if (op == kWsClose) {
            if (payloadLength >= 2) {
                // The code is big-endian: 03 e8 is 1000, a normal close.
                g_DebugConsole.Output("Socket(%d): Connection closed, error code %d.\n", m_id, (payload[0] << 8) | payload[1]);
            } else {
                g_DebugConsole.Output("Socket(%d): Connection closed, no error.\n", m_id);
            }
            begin = end;
            return false;
        }
        if (TakeDataFrame(frame, payload, payloadLength, message, length, text)) return true;
    }
    // An incomplete frame waits for the next read; it is never larger than
    // the maximum message size and its header.
    if (begin < end) m_wsPending.Store(begin, end - begin);
    begin = end;
    return false;
}

bool zbSocket::TakeDataFrame(const WebSocketFrame& frame, uint8_t* payload, int64_t payloadLength, uint8_t*& message, int64_t& length, bool& text)
{
    if (frame.opcode != kWsContinuation) {
        m_wsText = frame.opcode == kWsText;
        m_wsMessage.length = 0;
        m_wsDiscarding = false;
        // A message in one frame is handed out where it lies, without a copy.
        if (frame.fin) {
            message = payload;
            length = payloadLength;
            text = m_wsText;
            return true;
        }
    }
    // The limit applies to the sum of the fragments: with 1000, fragments of 600 and 500 bytes
    // make 1100, and the rest is dropped up to the one with fin set.
    if (!m_wsDiscarding && m_wsMessage.length + payloadLength > int64_t(m_maxMessage)) {
        LogWebSocketOversize(uint64_t(m_wsMessage.length + payloadLength));
        m_wsDiscarding = true;
        m_wsMessage.length = 0;
    }
    if (m_wsDiscarding) {
        m_wsDiscarding = !frame.fin;
        return false;
    }
    m_wsMessage.Append(payload, payloadLength);
    if (!frame.fin) return false;
    message = m_wsMessage.data;
    length = m_wsMessage.length;
    text = m_wsText;
    // Only the length is reset; the bytes stay for the caller until the next fragment is appended.
    m_wsMessage.length = 0;
    return true;
}

void zbSocket::Answer(const uint8_t* ping, int64_t length)
{
    // One pong waiting is enough: the peer learns it is heard, and a peer
    // that pings without reading cannot fill the queue with answers.
    if (m_pongUnsent > 0) return;
    SendControl(kWsPong, ping, length);
    // Zero when Write left nothing queued, so the next ping is answered; otherwise pings are
    // ignored while the count stays above zero.
    m_pongUnsent = m_unsent.length;
}

void zbSocket::SendControl(uint8_t opcode, const uint8_t* payload, int64_t length)
{
    // The size goes in as the room in m_send and comes back as the size needed or written, so a
    // failed first try tells GrowSend how much to make.
    int64_t size = m_sendSize;
    if (!WebSocket_EncodeControl(m_send, &size, payload, length, false, opcode)) {
        GrowSend(size);
        WebSocket_EncodeControl(m_send, &size, payload, length, false, opcode);
    }
    Write(m_send, size);
}
