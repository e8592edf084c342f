// The engine's socket object: one system handle with the buffers, flags and
// connection state that framing, handshake and servers keep on it.
//
// Invariants: a socket never loses bytes it accepted to send (what the
// kernel does not take at once waits in `m_unsent`, flushed first by every
// later send and by each poll) while the connection lasts; `m_unsent`
// never passes UnsentCap() but by the one write that found it empty, and a
// write that would pass it ends the connection instead (a peer that never
// reads cannot make the game hold more); the pending store holds at most one
// incomplete unit, so it never passes the maximum message size + 12; every
// length read from the network is checked against that maximum before any
// store grows for it.
#pragma once

#include <cstdint>
#include <set>

#include "linux/net/Net_Posix.h"

class zbServer;
class WebSocketClient;
struct WebSocketFrame;
struct WebSocketUrl;

enum eSocketType : int32_t {
    eSocketType_tcp = 0,
    eSocketType_udp = 1,
    eSocketType_bluetooth = 2,
    eSocketType_ws = 6,
    eSocketType_wss = 7,
};

inline bool Socket_IsStreamKind(int32_t type) { return type == 0 || type == 3 || type == 6 || type == 7; }
inline bool Socket_IsDatagramKind(int32_t type) { return type == 1 || type == 4 || type == 5; }
inline bool Socket_IsWebSocket(int32_t type) { return type == eSocketType_ws || type == eSocketType_wss; }

enum : uint32_t { kSocketNone = 0, kSocketAwaitingLogin = 1, kSocketConnected = 2, kSocketClosed = 3, kSocketAwaitingUpgrade = 4 };

// A growable byte store that only grows; `length` bytes are valid.
struct PendingBytes {
    uint8_t* data = nullptr;
    int64_t capacity = 0;
    int64_t length = 0;

    PendingBytes() = default;
    PendingBytes(const PendingBytes&) = delete;
    PendingBytes& operator=(const PendingBytes&) = delete;
    ~PendingBytes();
    void Reserve(int64_t size);
    // Makes the store hold these n bytes (which may lie inside it).
    void Store(const uint8_t* bytes, int64_t n);
    void Append(const uint8_t* bytes, int64_t n);
    // Drops the first n bytes.
    void Consume(int64_t n);
    // Empties the store and gives its memory back.
    void Release();
};

inline constexpr int32_t kSocketMaxMessage = 67108864;
inline constexpr int32_t kServerMaxMessage = 4194304;
inline constexpr int32_t kSocketScratch = 65536;
inline constexpr int32_t kClientScratch = 4096;
// The unsent bytes a socket may hold: four of its largest messages, and at
// least 4 MiB (a server's client: 16 MiB).
inline constexpr int64_t kUnsentFloor = 4194304;
inline constexpr int64_t kUnsentMessages = 4;
// A debugger client has this long from its connect to give its token
// (microseconds), and may announce no larger packet before it.
inline constexpr int64_t kDebuggerLoginTime = 5000000;

class zbSocket {
public:
    zbSocket(int32_t type, int32_t maxMessage);
    zbSocket(NetHandle handle, int32_t type, int32_t maxMessage, bool withScratch);
    ~zbSocket();
    zbSocket(const zbSocket&) = delete;
    zbSocket& operator=(const zbSocket&) = delete;

    void AllocReceiveBuffer(int32_t size);
    int32_t Create();
    int32_t Bind(int32_t port);
    // The port bound (the kernel's pick for 0), -1 when unknown.
    int32_t LocalPort() const;
    int32_t Listen(int32_t backlog);
    NetHandle Accept(NetAddress* peer);
    int32_t Connect(const char* host, int32_t port);
    int32_t CheckConnect();
    // Bytes taken (sent or queued behind earlier ones), or -1: also when
    // queueing them would pass UnsentCap(), which ends the connection
    // (m_broken; the socket's own connection is closed at once, a server's
    // client is dropped by its server's next poll).
    int64_t Write(const void* data, int64_t length);
    int64_t UnsentCap() const;
    // Sends what earlier writes left; false when the connection failed.
    bool FlushUnsent();
    // Before a close: what is still unsent gets up to the send time-out for
    // each wait on the peer, so a destroy just after a send keeps its data.
    void FlushBeforeClose();
    int64_t Read(void* buffer, int64_t size);
    int32_t SendTo(const char* host, int32_t port, const void* data, int64_t length);
    int64_t ReceiveFrom(void* buffer, int64_t size, char* hostOut, int32_t* portOut);
    int32_t BytesAvailable() const;
    int32_t SetLinger();
    int32_t SetTimeouts(int32_t readMs, int32_t writeMs);
    void ReadPeerName();
    void Close();
    int32_t SendBroadcast(int32_t port, const void* data, int64_t length);
    void SetMulticast(bool on);
    void UpdateMulticast(const std::set<uint32_t>& interfaces);

    // Framing (Network_Framing.cpp).
    int64_t SendPacket(const void* data, int32_t length);
    int32_t SendDatagram(const char* host, int32_t port, const void* data, int32_t length, bool framed);
    int32_t SendWebSocket(const void* data, int32_t length, bool framed, bool text);
    bool ReceiveStream(zbServer* server);
    void ReceiveDatagrams();
    bool UnpackQNS(const uint8_t*& begin, const uint8_t*& end, const uint8_t*& message, int32_t& length);
    void DeliverMessage(int32_t length, const uint8_t* message, int32_t messageType);
    // WebSocket on a server's client (Network_WebSocketServer.cpp): the
    // upgrade request gathered until its head ends, then frames, each whole
    // message cut into packets and handed to the server; false when the
    // server dropped this client.
    bool ReceiveUpgrade(zbServer* server, const uint8_t* data, int64_t count);
    bool ReceiveFrames(zbServer* server, uint8_t* begin, uint8_t* end);
    // The next whole message of the frames read (unmasked in place);
    // advances begin.
    bool UnpackWebSocketFrames(uint8_t*& begin, uint8_t*& end, uint8_t*& message, int64_t& length, bool& text);
    // Whole messages of our own WebSocket client.
    bool ReceiveClientMessages(zbServer* server);

    // Connection set-up (Network_Connect.cpp).
    int32_t ConnectWrap(const char* text, int32_t port, bool handshake);
    void StepConnection();
    int32_t ProcessQNSHandshake();
    int32_t ReadExact(uint8_t* buffer, int32_t n);
    void DeleteWebSocketClient();

    bool IsOpen() const { return m_handle != kNetInvalid; }
    // A debugger client has given its token: no deadline or size bound now.
    void EndLoginBounds()
    {
        m_loginDeadline = 0;
        m_loginPacketMax = 0;
    }
    bool ConnectionBusy() const { return m_connectPending || m_webSocketConnectPending || m_handshakeRunning; }

    NetHandle m_handle = kNetInvalid;
    int32_t m_type;
    uint32_t m_state = kSocketNone;
    bool m_debugger = false;
    bool m_connectPending = false;
    bool m_webSocketConnectPending = false;
    bool m_handshakeWanted = false;
    bool m_handshakeRunning = false;
    bool m_reliable = false;
    bool m_raw = false;
    bool m_multicast = false;
    bool m_broadcastEnabled = false;
    bool m_linger = false;
    int32_t m_handshakeStep = 0;
    int64_t m_handshakeStart = 0;
    int64_t m_connectStart = 0;
    uint8_t* m_receive = nullptr;
    int32_t m_receiveSize = 0;
    uint8_t* m_send = nullptr;
    int32_t m_sendSize = 0;
    PendingBytes m_pending;
    int64_t m_skip = 0;
    PendingBytes m_unsent;
    // The leading unsent bytes that hold a pong still on its way: while
    // there are any, a ping gets no second pong.
    int64_t m_pongUnsent = 0;
    // The connection is over (a send past the cap, or a debugger client
    // that broke its login's bounds); its server drops it.
    bool m_broken = false;
    // A debugger client before its token: when it must have given it
    // (Timing_GetTime; 0 for none) and the largest packet it may announce
    // (0 for no bound beyond the maximum message size).
    int64_t m_loginDeadline = 0;
    int32_t m_loginPacketMax = 0;
    // A server client's WebSocket state: bytes of an incomplete frame (or
    // of the upgrade request), payload still to drop, the message being
    // reassembled from continuations.
    PendingBytes m_wsPending;
    int64_t m_wsSkip = 0;
    PendingBytes m_wsMessage;
    bool m_wsText = false;
    bool m_wsDiscarding = false;
    uint32_t m_id = 0;
    char m_host[64] = {};
    int32_t m_port = 0;
    uint32_t m_otherPort = 0;
    int32_t m_receiveTimeout = 120;
    int32_t m_sendTimeout = 120;
    char* m_protocol = nullptr;
    int32_t m_maxMessage;
    WebSocketUrl* m_url = nullptr;
    WebSocketClient* m_client = nullptr;
    zbServer* m_owner = nullptr;
    std::set<uint32_t> m_joined;

private:
    int32_t BindTo(int32_t port);
    void GrowSend(int64_t size);
    int64_t ReadWaiting();
    bool CutUnit(const uint8_t*& begin, const uint8_t* end, const uint8_t*& message, int32_t& length);
    bool CompletePending(const uint8_t*& begin, const uint8_t* end, const uint8_t*& message, int32_t& length);
    void TakeInto(const uint8_t*& begin, const uint8_t* end, int64_t target);
    void DropSkipped(const uint8_t*& begin, const uint8_t* end);
    void LogMalformed();
    // True (the connection ended) for a unit larger than the login allows.
    bool PassesLoginBound(int64_t total);
    void LogOversize(int64_t size);
    void LogWebSocketOversize(uint64_t length);
    bool TakeDataFrame(const WebSocketFrame& frame, uint8_t* payload, int64_t payloadLength, uint8_t*& message, int64_t& length, bool& text);
    void SendControl(uint8_t opcode, const uint8_t* payload, int64_t length);
    void Answer(const uint8_t* ping, int64_t length);
    void Overflow(int64_t wanted);
    void DropSent(int64_t n);
};

// The last name resolution's code (0 on success) or the last connect's result.
extern int32_t g_NetworkLastError;

// Winsock's start-up here: the descriptor limit is raised so that a full
// socket table fits beside the engine's own files.
int32_t Network_StartWinsock();
bool Network_RefreshInterfaces();
const std::set<uint32_t>& Network_Interfaces();
// The connectivity status that os_is_network_connected asks, whatever its
// connection-attempt mode: 2 while the system reports a network, else 0.
int32_t Network_ConnectionStatus();
// The address of a host ("localhost" is 127.0.0.1), or false.
bool Socket_Resolve(const char* host, NetAddress* out);
bool Socket_ResolveToText(const char* host, char* text, size_t size);
bool Socket_AddressToText(const NetAddress& address, char* text, size_t size);
void Socket_PrintLastError();
// A socket's send that would pass its cap of unsent bytes.
void Socket_LogOverflow(uint32_t id, int64_t wanted, int64_t cap);
void Socket_PrintError(int code);
// The socket-level connect time-out (ms) and background-connect switch.
extern int32_t g_NetworkConnectTimeout;
extern bool g_network_async_connect;
