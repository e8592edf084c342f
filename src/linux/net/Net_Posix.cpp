/*
 * Wraps the system's sockets so that callers deal with one address form, an IPv6 socket address in
 * which IPv4 peers appear as mapped addresses. Addresses are turned into the socket's own family
 * on the way out and back into the common form on the way in, so a socket that fell back to IPv4
 * is used like any other. Sockets are opened and accepted non-blocking, and most failures are a
 * negative result with the reason in errno. The one state kept between calls is the route
 * listener, which tells of interface changes.
 */
#include "linux/net/Net_Posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct ErrorLine {
    int code;
    const char* line;
};

// The codes are this system's errno values, while the texts carry the Winsock names. A code
// without a row gives null from Net_ErrorLine.
const ErrorLine kErrorLines[] = {
    {EINTR, "Error (WSAEINTR): interrupted system call\n"},
    {EBADF, "Error (WSAEBADF): bad file number\n"},
    {EACCES, "Error (WSAEACCES): permission denied\n"},
    {EFAULT, "Error (WSAEFAULT): bad address\n"},
    {EINVAL, "Error (WSAEINVAL): invalid argument\n"},
    {EMFILE, "Error (WSAEMFILE): too many open files\n"},
    {EWOULDBLOCK, "Error (WSAEWOULDBLOCK): operation would block\n"},
    {EINPROGRESS, "Error (WSAEINPROGRESS): operation now in progress\n"},
    {EALREADY, "Error (WSAEALREADY): operation already in progress\n"},
    {ENOTSOCK, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
    {EDESTADDRREQ, "Error (WSAEDESTADDRREQ): destination address required\n"},
    {EPROTOTYPE, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
    {EPROTONOSUPPORT, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
    {EOPNOTSUPP, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
    {ETIMEDOUT, "Error (WSAETIMEDOUT): Connection timed out.\n"},
    {ECONNREFUSED, "Error (WSAECONNREFUSED): Connection refused.\n"},
};

// The storage is viewed as a sockaddr_in6, the one layout kept in it. A length of 0 marks an empty
// address.
const sockaddr_in6* AsV6(const NetAddress& address) { return reinterpret_cast<const sockaddr_in6*>(address.storage); }
sockaddr_in6* AsV6(NetAddress* address) { return reinterpret_cast<sockaddr_in6*>(address->storage); }

bool IsMapped(const in6_addr& a) { return IN6_IS_ADDR_V4MAPPED(&a); }

// Asks the kernel for the family, because Net_Open may have fallen back to IPv4 and the handle
// alone doesn't show it. If the query fails IPv6 is assumed, and the call that follows on the
// handle reports the error.
int Family(NetHandle handle)
{
    int family = AF_INET6;
    socklen_t size = sizeof family;
    if (getsockopt(handle, SOL_SOCKET, SO_DOMAIN, &family, &size) != 0) return AF_INET6;
    return family;
}

// An IPv4 address as the IPv4-mapped IPv6 address the callers work with.
NetAddress MappedFrom(const sockaddr_in& v4)
{
    NetAddress out{};
    sockaddr_in6* v6 = AsV6(&out);
    v6->sin6_family = AF_INET6;
    // Both structures hold the port in network order, so it is copied without swapping.
    v6->sin6_port = v4.sin_port;
    v6->sin6_addr.s6_addr[10] = 0xFF;
    v6->sin6_addr.s6_addr[11] = 0xFF;
    std::memcpy(&v6->sin6_addr.s6_addr[12], &v4.sin_addr, 4);
    out.length = sizeof(sockaddr_in6);
    return out;
}

// The form a socket of `family` takes: IPv4 sockets get the mapped address's
// IPv4 part (false for a real IPv6 address, which they cannot reach).
bool ForFamily(int family, const NetAddress& address, sockaddr_storage* out, socklen_t* length)
{
    std::memset(out, 0, sizeof *out);
    const sockaddr_in6* v6 = AsV6(address);
    // An IPv6 socket takes the address as it is; with dual stack on, the mapped form reaches IPv4
    // peers.
    if (family == AF_INET6) {
        std::memcpy(out, v6, sizeof *v6);
        *length = sizeof *v6;
        return true;
    }
    if (!IsMapped(v6->sin6_addr)) return false;
    sockaddr_in* v4 = reinterpret_cast<sockaddr_in*>(out);
    v4->sin_family = AF_INET;
    v4->sin_port = v6->sin6_port;
    std::memcpy(&v4->sin_addr, &v6->sin6_addr.s6_addr[12], 4);
    *length = sizeof *v4;
    return true;
}

// Any other family gives an empty address of length 0. That includes a zeroed buffer the system
// didn't fill, which is why callers here clear it first.
NetAddress FromSystem(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET) return MappedFrom(reinterpret_cast<const sockaddr_in&>(address));
    NetAddress out{};
    if (address.ss_family == AF_INET6) {
        std::memcpy(out.storage, &address, sizeof(sockaddr_in6));
        out.length = sizeof(sockaddr_in6);
    }
    return out;
}

int SetOption(NetHandle handle, int level, int name, const void* value, socklen_t size)
{
    return setsockopt(handle, level, name, value, size) == 0 ? 0 : -1;
}

int SetInt(NetHandle handle, int level, int name, int value) { return SetOption(handle, level, name, &value, sizeof value); }

// Splits into seconds and microseconds: 1500 gives 1 s and 500000 us. Negative values become 0,
// which the socket timeout options take as no time limit.
timeval Milliseconds(int32_t ms)
{
    const int32_t positive = ms < 0 ? 0 : ms;
    return timeval{positive / 1000, (positive % 1000) * 1000};
}

// Asks for both families at once. On success the caller owns the list and must free it with
// freeaddrinfo; on failure there is none to free.
int GetAddresses(const char* host, int flags, addrinfo** list)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = flags;
    return getaddrinfo(host, nullptr, &hints, list);
}

NetHandle s_routeListener = kNetInvalid;
bool s_routeListenerTried = false;

void OpenRouteListener()
{
    // Set before anything can fail, so a system that refuses the listener is asked once and not at
    // every poll.
    s_routeListenerTried = true;
    const NetHandle handle = socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (handle < 0) return;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    // Subscribes to link changes and IPv6 address changes; a change of an IPv4 address alone sends
    // nothing to these groups.
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV6_IFADDR;
    if (bind(handle, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        close(handle);
        return;
    }
    s_routeListener = handle;
}

} // namespace

// Has to be read right after the failed call, before another system call overwrites errno.
int Net_LastError() { return errno; }

const char* Net_ErrorLine(int code)
{
    for (const ErrorLine& row : kErrorLines) {
        if (row.code == code) return row.line;
    }
    return nullptr;
}

NetHandle Net_Open(NetKind kind)
{
    // Setting both flags at creation leaves no moment in which the socket could block or be
    // inherited by a program started from another thread.
    const int type = (kind == NetKind::Stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC;
    const NetHandle handle = socket(AF_INET6, type, 0);
    // Falls back to IPv4 only when the system has no IPv6. Other errors, such as too many open
    // files, go straight back with errno intact.
    if (handle >= 0 || (errno != EAFNOSUPPORT && errno != EPROTONOSUPPORT)) return handle;
    return socket(AF_INET, type, 0);
}

void Net_Close(NetHandle handle)
{
    // The handle of a failed open may be passed here and is ignored.
    if (handle >= 0) close(handle);
}

int Net_SetNoDelay(NetHandle handle) { return SetInt(handle, IPPROTO_TCP, TCP_NODELAY, 1); }

int Net_SetLinger(NetHandle handle, bool on)
{
    // On with a time of zero makes close drop unsent data and reset the connection. Off brings
    // back the usual close, which returns at once and lets the system send the rest.
    const linger value{on ? 1 : 0, 0};
    return SetOption(handle, SOL_SOCKET, SO_LINGER, &value, sizeof value);
}

// Lets an IPv6 socket serve IPv4 peers too. It must come before the bind, as Linux refuses the
// change afterwards. An IPv4 socket has nothing to switch and counts as success.
int Net_SetDualStack(NetHandle handle)
{
    if (Family(handle) != AF_INET6) return 0;
    return SetInt(handle, IPPROTO_IPV6, IPV6_V6ONLY, 0);
}

int Net_SetNonBlocking(NetHandle handle)
{
    // The present flags are read first, so that the others stay set.
    const int flags = fcntl(handle, F_GETFL, 0);
    if (flags < 0) return -1;
    return fcntl(handle, F_SETFL, flags | O_NONBLOCK) == 0 ? 0 : -1;
}

int Net_SetTimeouts(NetHandle handle, int32_t receiveMs, int32_t sendMs)
{
    const timeval receive = Milliseconds(receiveMs), send = Milliseconds(sendMs);
    // If the receive time is refused, the send time isn't tried and errno still tells of the first
    // failure.
    if (const int result = SetOption(handle, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive); result != 0) return result;
    return SetOption(handle, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send);
}

int Net_SetReuseAddress(NetHandle handle) { return SetInt(handle, SOL_SOCKET, SO_REUSEADDR, 1); }

int Net_SetBroadcast(NetHandle handle) { return SetInt(handle, SOL_SOCKET, SO_BROADCAST, 1); }

namespace {

// Builds the address in the socket's own family. Port 0 lets the system pick a free port, which
// Net_LocalPort then tells. The port is cut to 16 bits, so it must lie within 0..65535.
int BindAt(NetHandle handle, int32_t port, bool loopback)
{
    sockaddr_storage address{};
    socklen_t length = 0;
    if (Family(handle) == AF_INET6) {
        sockaddr_in6* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(port));
        v6->sin6_addr = in6addr_any;
        if (loopback) {
            // The mapped form, so IPv4 clients of the dual-stack socket reach it.
            v6->sin6_addr.s6_addr[10] = v6->sin6_addr.s6_addr[11] = 0xFF;
            v6->sin6_addr.s6_addr[12] = 127;
            v6->sin6_addr.s6_addr[15] = 1;
        }
        length = sizeof *v6;
    } else {
        sockaddr_in* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(port));
        v4->sin_addr.s_addr = htonl(loopback ? INADDR_LOOPBACK : INADDR_ANY);
        length = sizeof *v4;
    }
    return bind(handle, reinterpret_cast<sockaddr*>(&address), length) == 0 ? 0 : -1;
}

} // namespace

int Net_BindAny(NetHandle handle, int32_t port) { return BindAt(handle, port, false); }

int Net_BindLoopback(NetHandle handle, int32_t port) { return BindAt(handle, port, true); }

// Gives the port in host order, -1 when the system can't tell.
int32_t Net_LocalPort(NetHandle handle)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

int Net_Listen(NetHandle handle, int32_t backlog) { return listen(handle, backlog) == 0 ? 0 : -1; }

NetHandle Net_Accept(NetHandle handle, NetAddress* peer)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // On Linux an accepted socket doesn't take over the listener's non-blocking mode, so both
    // flags are asked for again.
    const NetHandle accepted = accept4(handle, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (accepted >= 0) *peer = FromSystem(address);
    return accepted;
}

// Gives 0 when connected at once, 1 when the connection is under way and Net_WaitWritable has to
// tell how it ends, -1 on failure.
int Net_Connect(NetHandle handle, const NetAddress& address)
{
    sockaddr_storage target;
    socklen_t length = 0;
    if (!ForFamily(Family(handle), address, &target, &length)) {
        // No system call has failed at this point, so errno is set by hand for Net_LastError to
        // find.
        errno = EAFNOSUPPORT;
        return -1;
    }
    if (connect(handle, reinterpret_cast<sockaddr*>(&target), length) == 0) return 0;
    return errno == EINPROGRESS ? 1 : -1;
}

// Gives 1 when the socket is ready without an error, 0 when the time ran out, -1 on failure.
int Net_WaitWritable(NetHandle handle, int32_t ms, int* error)
{
    pollfd entry{handle, POLLOUT, 0};
    // A negative time would make poll wait for ever; here it means a single look without waiting.
    const int ready = poll(&entry, 1, ms < 0 ? 0 : ms);
    *error = 0;
    if (ready == 0) return 0;
    if (ready < 0) {
        *error = errno;
        return -1;
    }
    // A refused connection also makes the socket writable, so only SO_ERROR tells success from
    // failure. Reading it clears it, so the code is handed out through error.
    int code = 0;
    socklen_t size = sizeof code;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &code, &size) != 0) return -1;
    *error = code;
    return code == 0 ? 1 : -1;
}

// A result of 0 stands for nothing waiting as well as for a failed query. For a datagram socket it
// is the size of the next datagram, not of all that wait.
int32_t Net_BytesAvailable(NetHandle handle)
{
    int count = 0;
    if (handle < 0 || ioctl(handle, FIONREAD, &count) != 0) return 0;
    return count;
}

// Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE, which ends the
// process by default; with it the call fails with EPIPE. The result may be less than size, and the
// caller has to send the rest.
int64_t Net_Send(NetHandle handle, const void* data, size_t size) { return send(handle, data, size, MSG_NOSIGNAL | MSG_DONTWAIT); }

// On a stream, 0 means the peer closed its side; nothing waiting is -1 with an error that
// Net_WouldBlock accepts.
int64_t Net_Receive(NetHandle handle, void* data, size_t size) { return recv(handle, data, size, MSG_DONTWAIT); }

int64_t Net_SendTo(NetHandle handle, const void* data, size_t size, const NetAddress& to)
{
    sockaddr_storage target;
    socklen_t length = 0;
    if (!ForFamily(Family(handle), to, &target, &length)) {
        errno = EAFNOSUPPORT;
        return -1;
    }
    return sendto(handle, data, size, MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&target), length);
}

int64_t Net_ReceiveFrom(NetHandle handle, void* data, size_t size, NetAddress* from)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    const int64_t count = recvfrom(handle, data, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&address), &length);
    // An empty datagram has a count of 0 and still a sender, so 0 counts as success here.
    if (count >= 0) *from = FromSystem(address);
    return count;
}

// An interrupted call moved no data and can simply be tried again, so EINTR is treated like a
// socket that isn't ready.
bool Net_WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

bool Net_PeerAddress(NetHandle handle, NetAddress* peer)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    *peer = FromSystem(address);
    return true;
}

// Looks the host up on the calling thread, which waits for the answer. The address comes back with
// port 0, so Net_SetPort has to follow before it is used to connect.
int Net_Resolve(const char* host, NetAddress* out)
{
    addrinfo* list = nullptr;
    int code = GetAddresses(host, AI_ADDRCONFIG | AI_ALL, &list);
    // A host whose only interface is the loopback one configures no family,
    // and AI_ADDRCONFIG then hides even the loopback addresses.
    if (code == EAI_NONAME || code == EAI_ADDRFAMILY || code == EAI_NODATA) code = GetAddresses(host, AI_ALL, &list);
    // The resolver's codes are negative in glibc; turning the sign where needed keeps every
    // failure below zero.
    if (code != 0) return code < 0 ? code : -code;
    // The last address of each form is kept, and IPv4 wins over IPv6: a host with two IPv4
    // addresses and one IPv6 address gives the second IPv4 one. An IPv6 entry that is really a
    // mapped address counts as IPv4.
    NetAddress v4{}, v6{};
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            v4 = MappedFrom(*reinterpret_cast<const sockaddr_in*>(entry->ai_addr));
        } else if (entry->ai_family == AF_INET6) {
            NetAddress candidate{};
            std::memcpy(candidate.storage, entry->ai_addr, sizeof(sockaddr_in6));
            candidate.length = sizeof(sockaddr_in6);
            (IsMapped(AsV6(candidate)->sin6_addr) ? v4 : v6) = candidate;
        }
    }
    freeaddrinfo(list);
    *out = v4.length != 0 ? v4 : v6;
    return out->length != 0 ? 0 : EAI_NONAME;
}

// The port sits in the same field for real and mapped addresses, so neither needs a case of its
// own.
void Net_SetPort(NetAddress* address, int32_t port) { AsV6(address)->sin6_port = htons(uint16_t(port)); }

int32_t Net_Port(const NetAddress& address)
{
    if (address.length == 0) return 0;
    return ntohs(AsV6(address)->sin6_port);
}

bool Net_AddressText(const NetAddress& address, char* text, size_t size)
{
    text[0] = '\0';
    if (address.length == 0 || AsV6(address)->sin6_family != AF_INET6) return false;
    const sockaddr_in6* v6 = AsV6(address);
    const bool ok = IsMapped(v6->sin6_addr) ? inet_ntop(AF_INET, &v6->sin6_addr.s6_addr[12], text, socklen_t(size)) != nullptr
                                            : inet_ntop(AF_INET6, &v6->sin6_addr, text, socklen_t(size)) != nullptr;
    if (!ok) {
        text[0] = '\0';
        return false;
    }
    // A link-local address means something only together with its interface, so the interface's
    // number follows, as in fe80::1%2.
    if (IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr)) {
        const size_t used = std::strlen(text);
        std::snprintf(text + used, size - used, "%%%u", unsigned(v6->sin6_scope_id));
    }
    return true;
}

bool Net_NumericHost(const NetAddress& address, char* text, size_t size)
{
    text[0] = '\0';
    if (address.length == 0) return false;
    // NI_NUMERICHOST makes this pure formatting, with no name lookup that could wait on the
    // network.
    return getnameinfo(reinterpret_cast<const sockaddr*>(address.storage), address.length, text, socklen_t(size), nullptr, 0, NI_NUMERICHOST) == 0;
}

bool Net_BracketText(const NetAddress& address, char* text, size_t size)
{
    char host[INET6_ADDRSTRLEN];
    const sockaddr_in6* v6 = AsV6(address);
    if (address.length == 0 || inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host) == nullptr) return false;
    const int written = IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr)
                            ? std::snprintf(text, size, "[%s%%%u]:%d", host, unsigned(v6->sin6_scope_id), ntohs(v6->sin6_port))
                            : std::snprintf(text, size, "[%s]:%d", host, ntohs(v6->sin6_port));
    // snprintf returns the length the whole text needs, so a result of size or more means it was
    // cut, which counts as failure.
    return written > 0 && size_t(written) < size;
}

// The system refuses to send to this address until Net_SetBroadcast has been called on the socket.
NetAddress Net_BroadcastAddress(int32_t port)
{
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_port = htons(uint16_t(port));
    v4.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    return MappedFrom(v4);
}

NetAddress Net_AllNodesAddress(uint32_t interfaceIndex, int32_t port)
{
    NetAddress out{};
    sockaddr_in6* v6 = AsV6(&out);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(uint16_t(port));
    inet_pton(AF_INET6, "ff02::1", &v6->sin6_addr);
    // The all-nodes group exists on every link, so the interface index decides which link the
    // datagram goes out on.
    v6->sin6_scope_id = interfaceIndex;
    out.length = sizeof *v6;
    return out;
}

// Collects the interface index of each link-local IPv6 address; the set folds several addresses of
// one interface into one entry. The set is cleared first, so a failed query leaves it empty.
void Net_LinkLocalInterfaces(std::set<uint32_t>* out)
{
    out->clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET6) continue;
        const sockaddr_in6* v6 = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr);
        if (IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr)) out->insert(v6->sin6_scope_id);
    }
    freeifaddrs(list);
}

// One interface that is up, running and not loopback is enough. The family of its address isn't
// looked at, and the loop stops at the first match.
bool Net_HasConnectedInterface()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (const ifaddrs* entry = list; entry != nullptr && !connected; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        connected = entry->ifa_addr != nullptr && (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return connected;
}

// The first call opens the listener, so only changes after it are seen. Without a listener the
// answer is always false.
bool Net_InterfacesChanged()
{
    if (!s_routeListenerTried) OpenRouteListener();
    if (s_routeListener < 0) return false;
    // The messages aren't parsed: any one counts as a change. Draining the queue folds a burst of
    // them into a single true.
    bool changed = false;
    char message[4096];
    while (recv(s_routeListener, message, sizeof message, MSG_DONTWAIT) > 0) changed = true;
    return changed;
}

// Returns 0 or the positive errno value itself, not -1 as the other setters do. Membership is held
// per interface, so leaving must name the index that was joined.
int Net_AllNodesGroup(NetHandle handle, uint32_t interfaceIndex, bool join)
{
    ipv6_mreq request{};
    inet_pton(AF_INET6, "ff02::1", &request.ipv6mr_multiaddr);
    request.ipv6mr_interface = interfaceIndex;
    return setsockopt(handle, IPPROTO_IPV6, join ? IPV6_JOIN_GROUP : IPV6_LEAVE_GROUP, &request, sizeof request) == 0 ? 0 : errno;
}

// The time goes to poll as it is, so a negative one waits without limit, unlike in
// Net_WaitWritable.
int Net_PollRead(const NetHandle* handles, uint8_t* ready, size_t count, int32_t ms)
{
    std::vector<pollfd> entries(count);
    for (size_t i = 0; i < count; ++i) entries[i] = pollfd{handles[i], POLLIN, 0};
    const int result = poll(entries.data(), nfds_t(count), ms);
    // A hang-up or an error also counts as ready, so that the caller's next receive finds it.
    // After a timeout or a failed poll every flag is 0.
    for (size_t i = 0; i < count; ++i) ready[i] = uint8_t(result > 0 && (entries[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0);
    return result;
}

// Raises the soft limit to the hard one, which needs no privileges. If that fails the old limit
// simply stays.
void Net_RaiseDescriptorLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Gives 1 when every listener found on the port belongs to this user, 0 with the other user's id
// in owner at the first that doesn't, and -1 when none is found.
int Net_LocalListenerIsOurs(int32_t port, uint32_t* owner)
{
    constexpr unsigned kListen = 0x0A;
    int result = -1;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        FILE* file = std::fopen(table, "r");
        // A system without IPv6 has no second table, so a missing file is skipped.
        if (file == nullptr) continue;
        char line[512];
        // The first line names the columns.
        if (std::fgets(line, sizeof line, file) == nullptr) {
            std::fclose(file);
            continue;
        }
        while (std::fgets(line, sizeof line, file) != nullptr) {
            char local[64];
            unsigned localPort = 0, state = 0, uid = 0;
            // The table writes ports and states in hexadecimal, so port 8080 appears as 1F90.
            // Fields marked with * aren't counted, which leaves four to match. The local address
            // is read but not compared, so a listener on any address counts.
            if (std::sscanf(line, " %*d: %63[0-9A-Fa-f]:%x %*64[0-9A-Fa-f]:%*x %x %*x:%*x %*x:%*x %*x %u", local, &localPort, &state, &uid) != 4) continue;
            if (localPort != unsigned(port) || state != kListen) continue;
            if (uid != unsigned(getuid())) {
                *owner = uid;
                std::fclose(file);
                return 0;
            }
            // The search goes on, since another user may listen on the same port at another
            // address or in the IPv6 table.
            result = 1;
        }
        std::fclose(file);
    }
    return result;
}
