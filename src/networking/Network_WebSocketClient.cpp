/*
 * Runs one client WebSocket connection on its own worker thread, which opens the stream, performs
 * the HTTP upgrade and then alternates between reading frames and writing queued messages. Other
 * threads never touch the stream's data: they put messages in the send queue, wake the worker and
 * take finished messages from the receive queue. Separate locks guard the connect state, the send
 * queue, and the receive queue with its closed flag. The stream may be used from outside only once
 * the state is Connected, and it is closed only after the worker has been joined.
 */
#include "networking/Network_WebSocketClient.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/Base64.h"
#include "linux/net/Net_Stream.h"
#include "networking/Network_Http.h"
#include "networking/Network_Socket.h"
#include "networking/Network_WebSocket.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

// Milliseconds one read may wait. It also bounds how long a quiet connection takes to notice
// m_stop.
constexpr int32_t kReadSlice = 10;
constexpr int32_t kWriteTimeout = 10000;
constexpr int64_t kRefusedBodyLimit = 65536;
constexpr int64_t kReadChunk = 16384;

// The sub-protocol as one header value: at most 512 characters and nothing
// that could end the header line.
char* ProtocolCopy(const char* protocol)
{
    // Null makes Upgrade leave the sub-protocol header out altogether.
    if (protocol == nullptr || protocol[0] == '\0') return nullptr;
    // Copying stops at the first control character, so "chat\r\nX: 1" becomes "chat".
    size_t length = 0;
    while (length < 512 && static_cast<unsigned char>(protocol[length]) >= 32) ++length;
    char* copy = static_cast<char*>(MEM_ALLOC(length + 1));
    std::memcpy(copy, protocol, length);
    copy[length] = '\0';
    return copy;
}

// Reads leading digits only; no digits give 0. The loop stops once the result passes
// kRefusedBodyLimit, so a huge number cannot overflow: "1234567" yields 123456, which the caller
// then cuts to the limit.
int64_t ContentLength(const char* value, int64_t length)
{
    int64_t result = 0;
    for (int64_t i = 0; i < length && value[i] >= '0' && value[i] <= '9' && result <= kRefusedBodyLimit; ++i) result = result * 10 + (value[i] - '0');
    return result;
}

// The status of an "HTTP/1.x NNN" start line, or 0.
unsigned StatusCode(const char* head, int64_t size)
{
    // "HTTP/1.1 101" is exactly 12 characters, with the status at positions 9 to 11. The minor
    // version is not looked at.
    if (size < 12 || std::memcmp(head, "HTTP/1.", 7) != 0 || head[8] != ' ') return 0;
    unsigned status = 0;
    for (int i = 9; i < 12; ++i) {
        if (head[i] < '0' || head[i] > '9') return 0;
        status = status * 10 + unsigned(head[i] - '0');
    }
    return status;
}

} // namespace

// The worker starts in the body, after the initializers have made the private copies of url and
// protocol that it reads, so the caller may free its own at once.
WebSocketClient::WebSocketClient(uint32_t id, const WebSocketUrl* url, const char* protocol)
    : m_id(id), m_url(WebSocketUrl_Copy(url)), m_protocol(ProtocolCopy(protocol))
{
    m_worker = std::thread(&WebSocketClient::Run, this);
}

WebSocketClient::~WebSocketClient()
{
    // Set before the wake, so the woken worker finds the flag already raised.
    m_stop = true;
    // Connected also means that m_stream has been assigned. Before that the worker may still be
    // storing it, so it is left alone; the connect and head reads watch m_stop themselves.
    if (WaitConnect(0) == WebSocketConnect::Connected) NetStream_Wake(m_stream);
    // The worker uses the stream, URL and protocol until it returns, so nothing may be released
    // before the join.
    m_worker.join();
    NetStream_Close(m_stream);
    WebSocketUrl_Free(m_url);
    MEM_FREE(m_protocol);
}

// Called once per connection, with the outcome. Setting the flag under m_stateLock also makes the
// worker's earlier write of m_stream visible to a thread that then sees Connected.
void WebSocketClient::SetState(bool connected)
{
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        (connected ? m_connected : m_failed) = true;
    }
    m_stateChanged.notify_all();
}

// The worker's whole life. Each path reports an outcome through SetState, since a caller in
// WaitConnect with a negative time would otherwise never return. A failure caused by m_stop is not
// logged as a connection error.
void WebSocketClient::Run()
{
    char error[256] = "";
    m_stream = NetStream_Open(m_url->host, m_url->port, m_url->secure, -1, &m_stop, error, sizeof error);
    if (m_stream == nullptr) {
        if (!m_stop) g_DebugConsole.Output("Socket(%d): WebSocket connection failed (%s)\n", m_id, error);
        return SetState(false);
    }
    // Frames can arrive in the same read as the answer's head; these bytes are carried from
    // Upgrade into Talk so they are not lost.
    std::vector<uint8_t> early;
    if (!Upgrade(&early)) return SetState(false);
    g_DebugConsole.Output("Socket(%d): WebSocket connection established\n", m_id);
    SetState(true);
    Talk(std::move(early));
}

// Sends the request and checks the answer. On true, early holds just the bytes that followed the
// head; on false the reason has been logged, unless the worker was being stopped.
bool WebSocketClient::Upgrade(std::vector<uint8_t>* early)
{
    uint8_t nonce[16];
    Net_RandomBytes(nonce, sizeof nonce);
    // 16 random bytes encode to 24 Base64 characters, plus the zero.
    char key[25];
    Base64_Encode(nonce, sizeof nonce, key, sizeof key);
    // The longest value is a 255-character host, two brackets, a colon and five port digits: 263
    // characters.
    char host[300];
    std::snprintf(host, sizeof host, m_url->ipv6 ? "[%s]:%d" : "%s:%d", m_url->host, int(m_url->port));
    // The extra 1024 bytes hold the fixed header text, the host, the key and a sub-protocol of at
    // most 512 characters. A longer addition to the request needs this figure raised, because
    // length is used below as the number of bytes to send.
    std::vector<char> request(std::strlen(m_url->path) + 1024);
    const int length =
        std::snprintf(request.data(), request.size(),
                      "GET %s HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n"
                      "User-Agent: Quarnel\r\n%s%s%s\r\n",
                      m_url->path, host, key, m_protocol != nullptr ? "Sec-WebSocket-Protocol: " : "", m_protocol != nullptr ? m_protocol : "",
                      m_protocol != nullptr ? "\r\n" : "");
    if (!NetStream_WriteAll(m_stream, request.data(), size_t(length), kWriteTimeout, &m_stop)) {
        if (!m_stop) g_DebugConsole.Output("Socket(%d): Error opening WebSocket connection (the request could not be sent)\n", m_id);
        return false;
    }
    int64_t headSize = 0;
    if (!ReadHead(early, &headSize)) return false;
    const char* head = reinterpret_cast<const char*>(early->data());
    const unsigned status = StatusCode(head, headSize);
    if (status == 0) {
        g_DebugConsole.Output("Socket(%d): Error getting response status code (not an HTTP answer)\n", m_id);
        return false;
    }
    // Only 101 switches protocols. Redirects and authentication requests are not followed; they
    // end here like any other refusal.
    if (status != 101) {
        g_DebugConsole.Output("Socket(%d): Bad HTTP response code from server (%u)\n", m_id, status);
        LogRefusedBody(*early, headSize);
        return false;
    }
    char expected[29];
    // The server must answer with a value derived from this request's key, which shows that it
    // understood the upgrade and is not replaying an older reply.
    WebSocket_AcceptValue(key, 24, expected);
    const char* value = nullptr;
    int64_t valueLength = 0;
    const char* reason = nullptr;
    // The checks run in order and the first failure gives the logged reason. value and valueLength
    // are refilled by each lookup.
    if (!Http_FindHeader(head, headSize, "Upgrade", &value, &valueLength) || !Http_StartsWith(value, valueLength, "websocket")) {
        reason = "'Upgrade' is not 'websocket'";
    } else if (!Http_FindHeader(head, headSize, "Connection", &value, &valueLength) || !Http_HasToken(value, valueLength, "Upgrade")) {
        reason = "'Connection' does not contain 'Upgrade'";
    } else if (!Http_FindHeader(head, headSize, "Sec-WebSocket-Accept", &value, &valueLength) || valueLength != 28 ||
               std::memcmp(value, expected, 28) != 0) {
        reason = "wrong 'Sec-WebSocket-Accept'";
    }
    if (reason != nullptr) {
        g_DebugConsole.Output("Socket(%d): WebSocket upgrade failed (%s)\n", m_id, reason);
        return false;
    }
    early->erase(early->begin(), early->begin() + headSize);
    return true;
}

// Collects bytes until the blank line ending the head is found. Whatever follows the head in the
// last read stays in bytes, and headSize tells where it starts.
bool WebSocketClient::ReadHead(std::vector<uint8_t>* bytes, int64_t* headSize)
{
    uint8_t chunk[4096];
    for (;;) {
        if (m_stop) return false;
        const int64_t count = NetStream_Read(m_stream, chunk, sizeof chunk, kReadSlice);
        if (count < 0) {
            g_DebugConsole.Output("Socket(%d): Bad response (the connection closed before the answer)\n", m_id);
            return false;
        }
        // A read that timed out has count 0 and adds nothing; the loop then looks at m_stop again.
        bytes->insert(bytes->end(), chunk, chunk + count);
        *headSize = Http_HeadSize(bytes->data(), int64_t(bytes->size()));
        if (*headSize > 0) return true;
        // Tested after the search for the head's end, so a complete head is accepted even if the
        // last read took the total past the limit.
        if (int64_t(bytes->size()) > kWebSocketHeaderLimit) {
            g_DebugConsole.Output("Socket(%d): Bad response (head longer than 8192 bytes)\n", m_id);
            return false;
        }
    }
}

void WebSocketClient::LogRefusedBody(std::vector<uint8_t>& bytes, int64_t headSize)
{
    const char* head = reinterpret_cast<const char*>(bytes.data());
    const char* value = nullptr;
    int64_t valueLength = 0;
    // Without a Content-Length the body's size is unknown, so reading goes up to the limit or
    // until one of the loop's other ends.
    int64_t wanted = kRefusedBodyLimit;
    if (Http_FindHeader(head, headSize, "Content-Length", &value, &valueLength)) {
        wanted = std::min<int64_t>(ContentLength(value, valueLength), kRefusedBodyLimit);
    }
    uint8_t chunk[4096];
    // The body is read until it is whole, the server closes or it pauses
    // for a second.
    for (int32_t idle = 0; int64_t(bytes.size()) - headSize < wanted && idle < 1000 / kReadSlice && !m_stop;) {
        // Asks for no more than what is still wanted: with 5000 wanted and 4096 read, the next
        // read takes at most 904 bytes.
        const int64_t count = NetStream_Read(m_stream, chunk, size_t(std::min<int64_t>(sizeof chunk, wanted - (int64_t(bytes.size()) - headSize))), kReadSlice);
        if (count < 0) break;
        // Counts consecutive empty reads; 100 of them at 10 ms each make the second, and arriving
        // data starts the count again.
        idle = count == 0 ? idle + 1 : 0;
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    const char* body = head + headSize;
    const char* end = reinterpret_cast<const char*>(bytes.data()) + std::min<int64_t>(int64_t(bytes.size()), headSize + wanted);
    while (body < end) {
        const char* newline = static_cast<const char*>(std::memchr(body, '\n', size_t(end - body)));
        const char* stop = newline != nullptr ? newline : end;
        const char* lineEnd = stop > body && stop[-1] == '\r' ? stop - 1 : stop;
        g_DebugConsole.Output("Socket(%d): %.*s\n", m_id, int(lineEnd - body), body);
        body = stop + 1;
    }
}

// Each round handles what has arrived, writes what is queued, and then waits briefly for more.
// Frames are taken before the first read because bytes may already hold some from the upgrade.
void WebSocketClient::Talk(std::vector<uint8_t> bytes)
{
    uint8_t chunk[kReadChunk];
    for (;;) {
        if (!TakeFrames(bytes) || !FlushSends()) return MarkClosed();
        // What was queued before the socket was destroyed still goes out.
        if (m_stop) {
            FlushSends();
            return;
        }
        const int64_t count = NetStream_Read(m_stream, chunk, sizeof chunk, kReadSlice);
        if (count < 0) return MarkClosed();
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
}

// Reached from the worker and from Send on the caller's thread; the flag under the lock makes the
// loss be logged only once. When the client is being destroyed it is not reported as lost.
void WebSocketClient::MarkClosed()
{
    std::lock_guard<std::recursive_mutex> lock(m_receiveLock);
    if (m_closed || m_stop) return;
    m_closed = true;
    g_DebugConsole.Output("Socket(%d) - Lost connection to %s\n", m_id, m_url->host);
}

bool WebSocketClient::FlushSends()
{
    for (;;) {
        Message message;
        {
            // The lock covers only taking the message off the queue. Writing may take up to
            // kWriteTimeout, and Send must not block on the lock for that long.
            std::lock_guard<std::recursive_mutex> lock(m_sendLock);
            if (m_sendQueue.empty()) return true;
            message = std::move(m_sendQueue.front());
            m_sendQueue.pop_front();
            m_sendQueueBytes -= int64_t(message.bytes.size());
        }
        if (!WriteFrame(message.text ? kWsText : kWsBinary, message.bytes.data(), int64_t(message.bytes.size()))) return false;
    }
}

// Called only on the worker, so frames from the queue, pongs and close answers cannot interleave
// on the stream. The first encode has size 0 and only reports the space needed; the second fills
// the buffer. Clients must mask, hence the true.
bool WebSocketClient::WriteFrame(uint8_t opcode, const uint8_t* data, int64_t length)
{
    int64_t size = 0;
    WebSocket_EncodeControl(nullptr, &size, data, length, true, opcode);
    std::vector<uint8_t> frame(static_cast<size_t>(size));
    WebSocket_EncodeControl(frame.data(), &size, data, length, true, opcode);
    return NetStream_WriteAll(m_stream, frame.data(), frame.size(), kWriteTimeout, &m_stop);
}

// Handles each complete frame at the front of bytes and keeps an incomplete tail for the next
// read. False means the connection is to end, either through a frame that cannot be accepted or a
// close.
bool WebSocketClient::TakeFrames(std::vector<uint8_t>& bytes)
{
    int64_t at = 0;
    bool open = true;
    while (open) {
        WebSocketFrame frame;
        const int64_t here = int64_t(bytes.size()) - at;
        if (!WebSocket_ReadFrameHeader(bytes.data() + at, here, &frame)) break;
        // Must come before the signed conversions below, as a peer can announce a length beyond
        // int64_t. A single frame over the limit ends the connection, whereas a message that
        // outgrows it across several frames is merely dropped.
        if (frame.length > uint64_t(kSocketMaxMessage)) {
            g_DebugConsole.Output("WARNING: Discarding %lld byte message on socket %d - use network_set_config() to increase message size limit\n",
                                  (long long)frame.length, m_id);
            return false;
        }
        // The payload is not all here yet. The frame stays in the buffer, and its header is
        // decoded again after the next read.
        if (frame.headerSize + int64_t(frame.length) > here) break;
        uint8_t* payload = bytes.data() + at + frame.headerSize;
        if (frame.masked) WebSocket_Unmask(payload, int64_t(frame.length), frame.key);
        open = TakeFrame(frame.opcode, frame.fin, payload, int64_t(frame.length));
        at += frame.headerSize + int64_t(frame.length);
    }
    // Erased once after the loop, not per frame, so many small frames in one read do not shift the
    // buffer each time.
    bytes.erase(bytes.begin(), bytes.begin() + at);
    return open;
}

// Assembles messages from frames. Pings, pongs and closes are handled before m_partial is touched,
// so they may arrive between the fragments of a message. False ends the connection.
bool WebSocketClient::TakeFrame(uint8_t opcode, bool fin, uint8_t* payload, int64_t length)
{
    switch (opcode) {
    case kWsPing:
        return WriteFrame(kWsPong, payload, length);
    case kWsPong:
        return true;
    case kWsClose:
        // The close is answered with its status, as the protocol asks.
        WriteFrame(kWsClose, payload, std::min<int64_t>(length, 2));
        return false;
    case kWsText:
    case kWsBinary:
        // A text or binary frame starts a message and fixes its type; the continuation frames that
        // follow only add bytes.
        m_partial.bytes.clear();
        m_partial.text = opcode == kWsText;
        m_partialDiscarded = false;
        break;
    case kWsContinuation:
        break;
    default:
        g_DebugConsole.Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", m_id, int(opcode),
                              unsigned((fin ? 0x80 : 0) | opcode), int32_t(length));
        return false;
    }
    // Checks the sum over the fragments. With a limit of 1000, 600 bytes followed by 500 make
    // 1100: the message is dropped, and its remaining fragments are skipped until fin, with one
    // warning in total.
    if (!m_partialDiscarded && int64_t(m_partial.bytes.size()) + length > kSocketMaxMessage) {
        g_DebugConsole.Output("WARNING: Discarding %lld byte message on socket %d - use network_set_config() to increase message size limit\n",
                              (long long)(int64_t(m_partial.bytes.size()) + length), m_id);
        m_partialDiscarded = true;
        m_partial.bytes.clear();
    }
    if (!m_partialDiscarded) m_partial.bytes.insert(m_partial.bytes.end(), payload, payload + length);
    if (!fin) return true;
    if (!m_partialDiscarded) {
        // Only whole messages enter the shared queue. m_partial belongs to the worker and needs no
        // lock while it grows.
        std::lock_guard<std::recursive_mutex> lock(m_receiveLock);
        m_received.push_back(std::move(m_partial));
    }
    // m_partial may have been moved from, so it is given a fresh value for the next message.
    m_partial = Message{};
    m_partialDiscarded = false;
    return true;
}

WebSocketConnect WebSocketClient::PollConnect() { return WaitConnect(0); }

// A negative ms waits without limit and 0 just reports the present state. Pending can only come
// back from a limited wait.
WebSocketConnect WebSocketClient::WaitConnect(int32_t ms)
{
    std::unique_lock<std::mutex> lock(m_stateLock);
    const auto settled = [this] { return m_connected || m_failed; };
    if (ms < 0) {
        m_stateChanged.wait(lock, settled);
    } else {
        m_stateChanged.wait_for(lock, std::chrono::milliseconds(ms), settled);
    }
    if (m_connected) return WebSocketConnect::Connected;
    return m_failed ? WebSocketConnect::Failed : WebSocketConnect::Pending;
}

bool WebSocketClient::IsClosed()
{
    std::lock_guard<std::recursive_mutex> lock(m_receiveLock);
    return m_closed;
}

// Adds a copy of the message, so the caller may reuse its buffer.
bool WebSocketClient::Enqueue(const uint8_t* bytes, int32_t length, bool text, int64_t cap)
{
    std::lock_guard<std::recursive_mutex> lock(m_sendLock);
    // An empty queue accepts a message of any size, so one larger than cap can still be sent.
    // Otherwise, with cap 100 and 80 bytes queued, another 30 make 110: the whole queue is
    // dropped, not just the new message.
    if (!m_sendQueue.empty() && m_sendQueueBytes + length > cap) {
        Socket_LogOverflow(m_id, m_sendQueueBytes + length, cap);
        m_sendQueue = {};
        m_sendQueueBytes = 0;
        return false;
    }
    m_sendQueue.push_back(Message{std::vector<uint8_t>(bytes, bytes + length), text});
    m_sendQueueBytes += length;
    return true;
}

// True means queued, not delivered; a write that fails later shows up through IsClosed.
bool WebSocketClient::Send(const void* data, int32_t length, bool text, int64_t cap)
{
    {
        // Besides refusing early sends, this check is what makes m_stream usable for the wake
        // below.
        std::lock_guard<std::mutex> lock(m_stateLock);
        if (!m_connected) return false;
    }
    if (IsClosed()) {
        g_DebugConsole.Output("Attempted to send packet on closed WebSocket\n");
        return false;
    }
    if (!Enqueue(static_cast<const uint8_t*>(data), length, text, cap)) {
        MarkClosed();
        return false;
    }
    // The worker writes it now rather than after its read wait.
    NetStream_Wake(m_stream);
    return true;
}

// The data pointer refers to m_handedOut and stays valid until the next Receive that returns true,
// or until the client is destroyed. Copy the bytes to keep them longer.
bool WebSocketClient::Receive(const uint8_t** data, int32_t* length, bool* text)
{
    std::lock_guard<std::recursive_mutex> lock(m_receiveLock);
    // Messages that arrived before a close are still handed out.
    if (m_received.empty()) return false;
    m_handedOut = std::move(m_received.front());
    m_received.pop_front();
    *data = m_handedOut.bytes.data();
    *length = int32_t(m_handedOut.bytes.size());
    *text = m_handedOut.text;
    return true;
}
