// Connect and handshake of script sockets: the server greets, the client
// answers with its login record, the server replies. The records only show
// that both ends speak the packet format; they prove nothing about who the
// peer is.
#include <cstring>
#include <stdexcept>

#include "networking/Network_Server.h"
#include "networking/Network_Table.h"
#include "networking/Network_WebSocket.h"
#include "networking/Network_WebSocketClient.h"
#include "platform/Console.h"
#include "platform/Timing.h"

namespace {

// Opens a script socket's link and, when asked, walks the client side of the greeting, login and
// reply exchange. ConnectWrap either blocks until that is finished or, with
// g_network_async_connect set, returns early and leaves the rest to repeated StepConnection calls,
// which end in a connect result event. Both paths drive ProcessQNSHandshake, a step machine that
// reports one of the values below; running means call again. m_handshakeStep must be 0 before its
// first call. ReadExact hides whether a WebSocket client or a plain socket carries the bytes.
enum : int32_t { kHandshakeFailed = 0, kHandshakeRunning = 1, kHandshakeDone = 2 };

} // namespace

// Works without a client too, so failure paths call it for plain sockets as well. The flag must
// fall with the client: StepConnection uses m_client whenever it is set.
void zbSocket::DeleteWebSocketClient()
{
    delete m_client;
    m_client = nullptr;
    m_webSocketConnectPending = false;
}

int32_t zbSocket::ConnectWrap(const char* text, int32_t port, bool handshake)
{
    const bool webSocket = Socket_IsWebSocket(m_type);
    if (webSocket) {
        WebSocketUrl* url = nullptr;
        try {
            url = WebSocketUrl_Parse(text, m_type == eSocketType_wss);
        } catch (const std::runtime_error&) {
            g_DebugConsole.Output("Unable to parse WebSocket URL '%s'\n", text);
            return -1;
        }
        // Freed only after the new URL has parsed, so a bad one returns with m_url untouched.
        WebSocketUrl_Free(m_url);
        m_url = url;
        if (m_type == eSocketType_wss && !url->secure) {
            g_DebugConsole.Output("Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n", text);
            url->secure = true;
            if (url->port == 80) url->port = 443;
        }
        // Applied last, so the caller's port wins over the URL's and over the 443 above; 0 keeps
        // what the URL gave.
        if (port != 0) url->port = port;
    }
    m_handshakeWanted = handshake;
    m_connectStart = Timing_GetTime();
    if (webSocket) {
        DeleteWebSocketClient();
        m_client = new WebSocketClient(m_id, m_url, m_protocol);
        m_webSocketConnectPending = true;
    } else if (const int32_t result = Connect(text, port); result != 0) {
        g_DebugConsole.Output("Socket ConnectWrap failed error:%d\n", result);
        // Failure must be negative for the caller: -5 passes through, while 5 becomes -1.
        return result < 0 ? result : -1;
    }
    // Here 0 means started, not connected; the outcome arrives later as an event.
    if (g_network_async_connect) {
        g_DebugConsole.Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n", int(handshake), m_id);
        return 0;
    }
    if (webSocket) {
        g_DebugConsole.Output("Socket(%d): Waiting for synchronous connection to %s to complete...\n", m_id, m_url->host);
        WebSocketConnect state = WebSocketConnect::Pending;
        while (state == WebSocketConnect::Pending && Timing_GetTime() < m_connectStart + int64_t(g_NetworkConnectTimeout) * 1000) {
            state = m_client->WaitConnect(50);
            // The peer may be a server in this same process; unless it is serviced here, this loop
            // would wait for an answer nobody produces.
            Network_ServiceServers();
        }
        m_webSocketConnectPending = false;
        // Still Pending means the time ran out and counts as a failure.
        if (state != WebSocketConnect::Connected) {
            DeleteWebSocketClient();
            return -1;
        }
    }
    if (handshake) {
        // A successful handshake takes three calls or more: one starts the clock, one takes the
        // greeting, one takes the reply.
        m_handshakeStep = 0;
        for (;;) {
            const int32_t step = ProcessQNSHandshake();
            if (step == kHandshakeDone) break;
            if (step == kHandshakeFailed) {
                DeleteWebSocketClient();
                Close();
                return -1;
            }
            Network_ServiceServers();
            // Waits for the peer's bytes without spinning a core.
            Timing_Sleep(500);
        }
    }
    g_DebugConsole.Output("Socket(%d): Synchronous connection completed\n", m_id);
    return 0;
}

// Advances whichever phase is in progress: plain connect, WebSocket connect or handshake. A
// connect that succeeds with a handshake wanted falls through to the handshake's first step in the
// same call.
void zbSocket::StepConnection()
{
    const int64_t now = Timing_GetTime();
    const bool inTime = int64_t(g_NetworkConnectTimeout) * 1000 >= now - m_connectStart;
    if (m_connectPending) {
        const int32_t outcome = CheckConnect();
        if (outcome == 0) {
            if (inTime) return;
            g_DebugConsole.Output("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n", m_id, (long long)m_connectStart, (long long)now);
        }
        m_connectPending = false;
        // A timeout arrives here with outcome still 0, so it closes the socket just as a refused
        // connect does.
        if (outcome != 1) {
            Close();
            return Network_PostConnectResultEvent(int32_t(m_id), false);
        }
        if (!m_handshakeWanted) return Network_PostConnectResultEvent(int32_t(m_id), true);
        m_handshakeStep = 0;
        m_handshakeRunning = true;
    }
    if (m_webSocketConnectPending) {
        const WebSocketConnect state = m_client->PollConnect();
        if (state == WebSocketConnect::Pending) {
            if (inTime) return;
            g_DebugConsole.Output("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n", m_id, (long long)m_connectStart,
                                  (long long)now);
        }
        if (state != WebSocketConnect::Connected) {
            DeleteWebSocketClient();
            return Network_PostConnectResultEvent(int32_t(m_id), false);
        }
        m_webSocketConnectPending = false;
        if (!m_handshakeWanted) return Network_PostConnectResultEvent(int32_t(m_id), true);
        m_handshakeStep = 0;
        m_handshakeRunning = true;
    }
    if (!m_handshakeRunning) return;
    const int32_t step = ProcessQNSHandshake();
    if (step == kHandshakeRunning) return;
    // Dropped on success and failure alike, so the next call returns above and the result is
    // posted once.
    m_handshakeRunning = false;
    if (step == kHandshakeFailed) {
        DeleteWebSocketClient();
        Close();
    }
    Network_PostConnectResultEvent(int32_t(m_id), step == kHandshakeDone);
}

// Takes at most one step per call and does not wait for missing bytes. The steps run 0, 1, 3.
int32_t zbSocket::ProcessQNSHandshake()
{
    const int64_t now = Timing_GetTime();
    const auto withinTime = [&](const char* timedOut) {
        // m_handshakeStart is reset when the greeting has been answered, so greeting and reply
        // each get the full timeout. The division rounds down: with a timeout of 4000, a
        // difference of 4000999 still passes.
        if ((now - m_handshakeStart) / 1000 <= g_NetworkConnectTimeout) return kHandshakeRunning;
        g_DebugConsole.Output(timedOut, m_id, (long long)m_handshakeStart, (long long)now);
        return kHandshakeFailed;
    };
    if (m_handshakeStep == 0) {
        m_handshakeStart = now;
        if (!m_handshakeWanted) {
            g_DebugConsole.Output("ProcessQNSHandshake shouldn't happen %d\n", m_id);
            return kHandshakeDone;
        }
        g_DebugConsole.Output("Starting QNS handshake for socket(%d) at t=%lld\n", m_id, (long long)now);
        m_handshakeStep = 1;
        return kHandshakeRunning;
    }
    if (m_handshakeStep == 1) {
        uint8_t greeting[sizeof kHandshakeGreeting];
        const int32_t read = ReadExact(greeting, int32_t(sizeof greeting));
        if (read == 1) return withinTime("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n");
        // A result of 0 must be tested first, since greeting may then hold no received bytes.
        if (read == 0 || std::memcmp(greeting, kHandshakeGreeting, sizeof greeting) != 0) {
            g_DebugConsole.Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", m_id);
            return kHandshakeFailed;
        }
        // Zeroed so that any bytes past the three words go out as zeros, not as stack contents.
        uint8_t login[kLoginSize] = {};
        Wire_PutWord(login, kLoginSignature1);
        Wire_PutWord(login + 4, kLoginSignature2);
        Wire_PutWord(login + 8, uint32_t(kLoginSize));
        if (m_client != nullptr) {
            m_client->Send(login, kLoginSize, false, UnsentCap());
        } else {
            Write(login, kLoginSize);
        }
        g_DebugConsole.Output("Socket(%d): Handshake step 1 completed.\n", m_id);
        m_handshakeStart = now;
        m_handshakeStep = 3;
        return withinTime("Socket(%d): Handshake step 1 timed out (start=%lld, now=%lld).\n");
    }
    if (m_handshakeStep == 3) {
        uint8_t reply[kReplySize];
        const int32_t read = ReadExact(reply, kReplySize);
        if (read == 1) return withinTime("Socket(%d): Handshake step 2 timed out (start=%lld, now=%lld).\n");
        if (read == 2 && Wire_Word(reply) == kReplySignature1 && Wire_Word(reply + 4) == kReplySignature2 && Wire_Word(reply + 8) == uint32_t(kReplySize)) {
            g_DebugConsole.Output("ProcessQNSHandshakeData2 returning true %d\n", m_id);
            g_DebugConsole.Output("Socket(%d): Handshake completed.\n", m_id);
            return kHandshakeDone;
        }
        if (read == 2)
            g_DebugConsole.Output("ProcessQNSHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", int32_t(Wire_Word(reply)), int32_t(Wire_Word(reply + 4)),
                                  int32_t(Wire_Word(reply + 8)));
        g_DebugConsole.Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", m_id);
        return kHandshakeFailed;
    }
    return kHandshakeRunning;
}

// Returns 2 when buffer holds exactly n bytes, 1 when they have not arrived yet and 0 on failure;
// buffer is valid only after 2.
int32_t zbSocket::ReadExact(uint8_t* buffer, int32_t n)
{
    if (m_client != nullptr) {
        const uint8_t* data = nullptr;
        int32_t length = 0;
        bool text = false;
        if (!m_client->Receive(&data, &length, &text)) return 1;
        // The record must be one whole message; a shorter or longer one fails and is not joined
        // with the next.
        if (length != n) return 0;
        std::memcpy(buffer, data, size_t(n));
        return 2;
    }
    // Queued output goes first, since the peer cannot answer a login record it has not received.
    if (!FlushUnsent()) return 0;
    // A partial record stays in the socket, so nothing has to be remembered between calls.
    if (BytesAvailable() < n) return 1;
    return Read(buffer, n) == n ? 2 : 0;
}
