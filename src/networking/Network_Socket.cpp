/*
 * Wraps one system socket handle in an object that opens, binds, connects, sends and receives, and
 * keeps the growable byte stores behind it. Stream sends go through Write, which flushes what
 * earlier calls left in m_unsent, offers new bytes to the kernel and queues what it does not take;
 * later polls call FlushUnsent to move the queue on. Connect resolves the host, resets the
 * per-connection state, calls Create, then waits for the outcome or leaves it to CheckConnect. The
 * module functions at the end keep one shared set of interface indexes for the multicast calls.
 */
#include "networking/Network_Socket.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "networking/Network_WebSocket.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"
#include "support/Support_FileM.h"

int32_t g_NetworkLastError = 0;
int32_t g_NetworkConnectTimeout = 50000;
bool g_network_async_connect = false;

namespace {

// True at start so that the first poll builds the set.
std::atomic<bool> s_interfacesChanged{true};
std::set<uint32_t> s_interfaces;

} // namespace

// ---- PendingBytes -------------------------------------------------------------

PendingBytes::~PendingBytes() { MEM_FREE(data); }

void PendingBytes::Reserve(int64_t size)
{
    if (size <= capacity) return;
    data = static_cast<uint8_t*>(MEM_REALLOC(data, size_t(size)));
    capacity = size;
}

void PendingBytes::Store(const uint8_t* bytes, int64_t n)
{
    // When bytes lies inside the store, Reserve is skipped, since a moved block would leave bytes
    // pointing at freed memory, and memmove copes with the overlap. With 10 bytes held, Store(data
    // + 6, 4) brings the last four to the front and sets length to 4.
    if (bytes >= data && bytes < data + capacity) {
        std::memmove(data, bytes, size_t(n));
    } else {
        Reserve(n);
        if (n > 0) std::memcpy(data, bytes, size_t(n));
    }
    length = n;
}

void PendingBytes::Append(const uint8_t* bytes, int64_t n)
{
    // Reserve may move the block before the copy, so bytes must lie outside this store, unlike in
    // Store.
    Reserve(length + n);
    if (n > 0) std::memcpy(data + length, bytes, size_t(n));
    length += n;
}

void PendingBytes::Consume(int64_t n)
{
    std::memmove(data, data + n, size_t(length - n));
    length -= n;
}

void PendingBytes::Release()
{
    MEM_FREE(data);
    data = nullptr;
    // Capacity must fall to 0 with the pointer, or the next Reserve would take the freed block for
    // room enough.
    capacity = 0;
    length = 0;
}

// ---- zbSocket -----------------------------------------------------------------

zbSocket::zbSocket(int32_t type, int32_t maxMessage) : m_type(type), m_maxMessage(maxMessage) { g_NetworkLastError = 0; }

zbSocket::zbSocket(NetHandle handle, int32_t type, int32_t maxMessage, bool withScratch) : m_handle(handle), m_type(type), m_maxMessage(maxMessage)
{
    g_NetworkLastError = 0;
    if (withScratch) AllocReceiveBuffer(kClientScratch);
}

// Sends nothing, so bytes still in m_unsent are lost here. A caller that wants them delivered
// calls FlushBeforeClose first, as DestroyClient in the socket table does.
zbSocket::~zbSocket()
{
    DeleteWebSocketClient();
    MEM_FREE(m_receive);
    MEM_FREE(m_protocol);
    Close();
    WebSocketUrl_Free(m_url);
    MEM_FREE(m_send);
}

void zbSocket::AllocReceiveBuffer(int32_t size)
{
    MEM_FREE(m_receive);
    m_receive = static_cast<uint8_t*>(MEM_ALLOC(size_t(size)));
    m_receiveSize = size;
}

// Types 0, 6 and 7 become streams and 1 a datagram socket; another type gives -1 before a handle
// is opened. A handle already present is kept and gets its options set again. When an option
// fails, -1 is returned with the handle still open, which is why Connect also tests the handle
// before giving up.
int32_t zbSocket::Create()
{
    const bool stream = m_type == 0 || Socket_IsWebSocket(m_type);
    if (!stream && m_type != eSocketType_udp) return -1;
    if (m_handle == kNetInvalid) {
        m_handle = Net_Open(stream ? NetKind::Stream : NetKind::Datagram);
        if (m_handle == kNetInvalid) {
            g_DebugConsole.Output("Error: Can't create socket\n");
            return -1;
        }
    }
    if (stream) {
        if (Net_SetNoDelay(m_handle) != 0) {
            g_DebugConsole.Output("Error (0x%8x): Could not set socket option\n", Net_LastError());
            return -1;
        }
        // A graceful close by default, so that data sent just before a
        // destroy still arrives; option 4 asks for the abortive one.
        if (Net_SetLinger(m_handle, m_debugger || m_linger) != 0) {
            g_DebugConsole.Output("Error (0x%08x): Could not set socket option\n", Net_LastError());
            return -1;
        }
    }
    if (Net_SetDualStack(m_handle) != 0) {
        g_DebugConsole.Output("Error attempting to set IPV6_V6ONLY\n");
        return -1;
    }
    // Write, FlushUnsent and Accept treat a would-block error as "try later"; failing to set the
    // mode is logged but does not fail Create.
    if (Net_SetNonBlocking(m_handle) != 0) g_DebugConsole.Output("Error: Can't put socket into ASYNC mode\n");
    return Net_SetTimeouts(m_handle, m_receiveTimeout, m_sendTimeout);
}

int32_t zbSocket::BindTo(int32_t port)
{
    // The debugger's server takes commands that read and change the game:
    // it listens on this machine only.
    return m_debugger ? Net_BindLoopback(m_handle, port) : Net_BindAny(m_handle, port);
}

int32_t zbSocket::LocalPort() const { return Net_LocalPort(m_handle); }

int32_t zbSocket::Bind(int32_t port)
{
    if (BindTo(port) == 0) return 0;
    g_DebugConsole.Output("Error (0x%8x): Can't bind port\n", Net_LastError());
    g_DebugConsole.Output("Setting SO_REUSEADDR and retrying...");
    Net_SetReuseAddress(m_handle);
    if (BindTo(port) == 0) return 0;
    g_DebugConsole.Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", Net_LastError());
    return -1;
}

int32_t zbSocket::Listen(int32_t backlog)
{
    const int32_t result = Net_Listen(m_handle, backlog);
    if (result != 0) g_DebugConsole.Output("Error: Can't listen to socket\n");
    return result;
}

NetHandle zbSocket::Accept(NetAddress* peer)
{
    const NetHandle handle = Net_Accept(m_handle, peer);
    // No connection waiting is the end of a server's accepts, no error.
    if (handle == kNetInvalid && !Net_WouldBlock(Net_LastError())) Socket_PrintLastError();
    return handle;
}

// Returns 0 or -1. With g_network_async_connect on, 0 means only that the attempt has begun, and
// m_connectPending keeps Network_Update from reading the socket. With it off, the call blocks for
// up to g_NetworkConnectTimeout and 0 means connected.
int32_t zbSocket::Connect(const char* host, int32_t port)
{
    NetAddress address;
    if (!Socket_Resolve(host, &address)) return -1;
    Net_SetPort(&address, port);
    if (!Net_BracketText(address, m_host, sizeof m_host)) {
        g_DebugConsole.Output("Socket WSAAddressToStringA failed\n");
        return -1;
    }
    m_port = port;
    // Bytes queued or half received belong to the previous connection and would corrupt the new
    // stream. Setting the length to 0 keeps the blocks for reuse.
    m_unsent.length = 0;
    m_pongUnsent = 0;
    m_broken = false;
    m_pending.length = 0;
    m_skip = 0;
    if (Create() < 0 && m_handle == kNetInvalid) return -1;
    const int started = Net_Connect(m_handle, address);
    g_NetworkLastError = started < 0 ? -1 : 0;
    if (started < 0) {
        g_DebugConsole.Output("Socket(%d): Connection to %s failed (%u)\n", m_id, host, unsigned(Net_LastError()));
        Close();
        return -1;
    }
    if (g_network_async_connect) {
        m_connectPending = true;
        m_connectStart = Timing_GetTime();
        return 0;
    }
    int error = 0;
    const int outcome = Net_WaitWritable(m_handle, g_NetworkConnectTimeout, &error);
    if (outcome == 1) return 0;
    if (outcome == 0) {
        g_DebugConsole.Output("Socket(%d): Connection to %s failed (timeout)\n", m_id, host);
    } else if (error != 0) {
        g_DebugConsole.Output("Socket(%d): Connection to %s failed (%u)\n", m_id, host, unsigned(error));
    } else {
        g_DebugConsole.Output("Socket(%d): Connection to %s failed (unknown error)\n", m_id, host);
    }
    Close();
    g_NetworkLastError = -1;
    return -1;
}

// Waits zero milliseconds, so it can be polled: 1 when connected, 0 while still in progress, -1 on
// failure. It neither closes the handle nor clears m_connectPending.
int32_t zbSocket::CheckConnect()
{
    int error = 0;
    const int outcome = Net_WaitWritable(m_handle, 0, &error);
    if (outcome >= 0) return outcome;
    if (error != 0) {
        g_DebugConsole.Output("Socket(%d): Connection failed (%u)\n", m_id, unsigned(error));
    } else {
        g_DebugConsole.Output("Socket(%d): Connection failed (unknown error)\n", m_id);
    }
    return -1;
}

// True means the connection still holds, not that the queue is empty: a would-block error also
// returns true, so FlushBeforeClose tests the length again afterwards.
bool zbSocket::FlushUnsent()
{
    while (m_unsent.length > 0) {
        const int64_t sent = Net_Send(m_handle, m_unsent.data, size_t(m_unsent.length));
        if (sent >= 0) {
            DropSent(sent);
            continue;
        }
        if (Net_WouldBlock(Net_LastError())) return true;
        // The connection is gone: what waited cannot arrive, and keeping it
        // would report the failure again at every poll.
        m_unsent.Release();
        m_pongUnsent = 0;
        return false;
    }
    return true;
}

void zbSocket::FlushBeforeClose()
{
    int error = 0;
    // The second length test skips the wait once everything has gone. m_sendTimeout limits each
    // wait and not the whole loop, so a peer that reads slowly can hold the caller for several
    // time-outs.
    while (IsOpen() && m_unsent.length > 0 && FlushUnsent() && m_unsent.length > 0) {
        if (Net_WaitWritable(m_handle, m_sendTimeout, &error) != 1) return;
    }
}

void zbSocket::DropSent(int64_t n)
{
    m_unsent.Consume(n);
    // The pong is at the front of the queue, so sent bytes count against it first: with 10 pong
    // bytes left, sending 4 leaves 6, and sending 25 leaves 0 rather than -15.
    m_pongUnsent = std::max<int64_t>(m_pongUnsent - n, 0);
}

// For a maximum message of 65536 bytes, four messages make 262144 and the floor of 4194304 wins;
// for kSocketMaxMessage the cap is 268435456.
int64_t zbSocket::UnsentCap() const { return std::max(kUnsentFloor, kUnsentMessages * int64_t(m_maxMessage)); }

void Socket_LogOverflow(uint32_t id, int64_t wanted, int64_t cap)
{
    g_DebugConsole.Output("Socket(%d): %lld bytes would wait unsent, more than the %lld allowed - connection dropped\n", int32_t(id), (long long)wanted,
                          (long long)cap);
}

void zbSocket::Overflow(int64_t wanted)
{
    Socket_LogOverflow(m_id, wanted, UnsentCap());
    m_unsent.Release();
    m_pongUnsent = 0;
    m_broken = true;
    // A server drops its client itself, with the disconnect event; the
    // game's own socket is closed here, so that its sends fail from now on.
    if (m_owner == nullptr) Close();
}

// The result is length or -1, not a partial count. If the queue is empty and the kernel takes 600
// of 1000 bytes, the other 400 are queued and 1000 is returned.
int64_t zbSocket::Write(const void* data, int64_t length)
{
    if (m_broken || !FlushUnsent()) return -1;
    int64_t sent = 0;
    // While earlier bytes wait, new ones must not reach the kernel first, or the stream would
    // arrive out of order.
    if (m_unsent.length == 0) {
        sent = Net_Send(m_handle, data, size_t(length));
        if (sent < 0) {
            if (!Net_WouldBlock(Net_LastError())) return -1;
            sent = 0;
        }
    }
    const int64_t rest = length - sent;
    // A lone message larger than the cap is the game's own and still goes;
    // queueing behind others stops at the cap.
    if (rest > 0 && m_unsent.length > 0 && m_unsent.length + rest > UnsentCap()) {
        Overflow(m_unsent.length + rest);
        return -1;
    }
    m_unsent.Append(static_cast<const uint8_t*>(data) + sent, rest);
    return length;
}

int64_t zbSocket::Read(void* buffer, int64_t size) { return Net_Receive(m_handle, buffer, size_t(size)); }

// Returns 0 when the whole datagram went, -2 when the send failed and -3 when fewer bytes than
// length were sent; a name that does not resolve gives a negative resolver code or -1.
int32_t zbSocket::SendTo(const char* host, int32_t port, const void* data, int64_t length)
{
    NetAddress address;
    // A name that does not resolve is a failure like the others: negative.
    if (!Socket_Resolve(host, &address)) return g_NetworkLastError < 0 ? g_NetworkLastError : -1;
    Net_SetPort(&address, port);
    const int64_t sent = Net_SendTo(m_handle, data, size_t(length), address);
    if (sent < 0) {
        Socket_PrintLastError();
        return -2;
    }
    return sent < length ? -3 : 0;
}

// hostOut must have room for 64 characters. On a negative count neither hostOut nor portOut is
// written.
int64_t zbSocket::ReceiveFrom(void* buffer, int64_t size, char* hostOut, int32_t* portOut)
{
    NetAddress from;
    const int64_t count = Net_ReceiveFrom(m_handle, buffer, size_t(size), &from);
    if (count < 0) return count;
    Socket_AddressToText(from, hostOut, 64);
    *portOut = Net_Port(from);
    return count;
}

int32_t zbSocket::BytesAvailable() const { return Net_BytesAvailable(m_handle); }

int32_t zbSocket::SetLinger()
{
    m_linger = true;
    if (m_handle == kNetInvalid) return 0;
    const int32_t result = Net_SetLinger(m_handle, true);
    if (result != 0) g_DebugConsole.Output("Error (0x%08x): Could not set socket option\n", Net_LastError());
    return result;
}

// Without a handle the values are only kept, for Create to apply. writeMs also bounds each wait in
// FlushBeforeClose.
int32_t zbSocket::SetTimeouts(int32_t readMs, int32_t writeMs)
{
    m_receiveTimeout = readMs;
    m_sendTimeout = writeMs;
    if (m_handle == kNetInvalid) return 0;
    return Net_SetTimeouts(m_handle, readMs, writeMs);
}

void zbSocket::ReadPeerName()
{
    NetAddress peer;
    if (!Net_PeerAddress(m_handle, &peer)) return;
    Net_NumericHost(peer, m_host, sizeof m_host);
    m_otherPort = uint32_t(Net_Port(peer));
}

// Leaves m_unsent as it is, unsent. Resetting the handle makes IsOpen false and lets Create open a
// new one.
void zbSocket::Close()
{
    Net_Close(m_handle);
    m_handle = kNetInvalid;
}

// A failed broadcast does not stop the multicast sends that follow when m_multicast is set. A
// failure on one interface does not stop the others either, but turns the result into -2, even
// over an earlier -1 or -3.
int32_t zbSocket::SendBroadcast(int32_t port, const void* data, int64_t length)
{
    int32_t result = 0;
    if (!m_broadcastEnabled && Net_SetBroadcast(m_handle) != 0) {
        g_DebugConsole.Output("Error setting SO_BROADCAST option (%u)\n", unsigned(Net_LastError()));
        result = -1;
    } else {
        m_broadcastEnabled = true;
        const int64_t sent = Net_SendTo(m_handle, data, size_t(length), Net_BroadcastAddress(port));
        if (sent < 0) {
            g_DebugConsole.Output("Error sending broadcast message to 255.255.255.255:%d (%u)\n", port, unsigned(Net_LastError()));
            result = -2;
        } else if (sent < length) {
            result = -3;
        }
    }
    if (!m_multicast) return result;
    for (const uint32_t index : Network_Interfaces()) {
        if (Net_SendTo(m_handle, data, size_t(length), Net_AllNodesAddress(index, port)) < 0) {
            g_DebugConsole.Output("Failed to send multicast message to [FF02::1%%%u]:%d: (%u)\n", index, port, unsigned(Net_LastError()));
            result = -2;
        }
    }
    return result;
}

void zbSocket::SetMulticast(bool on)
{
    m_multicast = on;
    if (m_type != eSocketType_udp) return;
    // Turning multicast off passes an empty set, which makes UpdateMulticast leave the groups
    // joined so far.
    UpdateMulticast(on ? Network_Interfaces() : std::set<uint32_t>{});
}

// Brings m_joined in line with the given set: with 2 and 3 joined and 3 and 4 given, it leaves 2,
// keeps 3 and joins 4.
void zbSocket::UpdateMulticast(const std::set<uint32_t>& interfaces)
{
    for (auto it = m_joined.begin(); it != m_joined.end();) {
        if (interfaces.count(*it) != 0) {
            ++it;
            continue;
        }
        if (const int error = Net_AllNodesGroup(m_handle, *it, false); error != 0)
            g_DebugConsole.Output("[Socket %d] Failed to leave multicast group FF02::1%%%u (error code %u)\n", m_id, *it, unsigned(error));
        it = m_joined.erase(it);
    }
    for (const uint32_t index : interfaces) {
        if (m_joined.count(index) != 0) continue;
        if (const int error = Net_AllNodesGroup(m_handle, index, true); error != 0) {
            g_DebugConsole.Output("[Socket %d] Failed to join multicast group FF02::1%%%u (error code %u)\n", m_id, index, unsigned(error));
            // The index stays out of m_joined, so the next update tries it again.
            continue;
        }
        m_joined.insert(index);
    }
}

// ---- module -------------------------------------------------------------------

int32_t Network_StartWinsock()
{
    Net_RaiseDescriptorLimit();
    // Opens the route listener now, so that changes from here on are seen.
    Net_InterfacesChanged();
    return 0;
}

// True when the set was rebuilt, as on the first call; Network_Update then hands the new set to
// sockets with m_multicast on.
bool Network_RefreshInterfaces()
{
    if (Net_InterfacesChanged()) s_interfacesChanged.store(true);
    if (!s_interfacesChanged.exchange(false)) return false;
    Net_LinkLocalInterfaces(&s_interfaces);
    return true;
}

// Refers to the live set, which the next rebuild changes in place, so a caller that needs a stable
// list must copy it.
const std::set<uint32_t>& Network_Interfaces() { return s_interfaces; }

int32_t Network_ConnectionStatus() { return OS_IsNetworkConnected() ? 2 : 0; }

bool Socket_Resolve(const char* host, NetAddress* out)
{
    if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
    g_NetworkLastError = Net_Resolve(host, out);
    return g_NetworkLastError == 0;
}

bool Socket_ResolveToText(const char* host, char* text, size_t size)
{
    NetAddress address;
    text[0] = '\0';
    return Socket_Resolve(host, &address) && Socket_AddressToText(address, text, size);
}

bool Socket_AddressToText(const NetAddress& address, char* text, size_t size) { return Net_AddressText(address, text, size); }

void Socket_PrintError(int code)
{
    if (const char* line = Net_ErrorLine(code)) g_DebugConsole.Output("%s", line);
}

// Call this directly after the failed operation, before another system call can replace the error.
void Socket_PrintLastError() { Socket_PrintError(Net_LastError()); }
