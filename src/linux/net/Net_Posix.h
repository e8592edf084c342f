// The engine's door to the operating system's sockets: the only code that
// includes the socket, poll, resolver, interface-list and netlink headers.
//
// Every socket is non-blocking and made as an IPv6 dual-stack socket, so
// IPv4 peers appear as IPv4-mapped IPv6 addresses; where the kernel has no
// IPv6 the socket is IPv4, and the layer turns the mapped addresses its
// callers hand it into IPv4 ones and back, so callers never see the
// difference. Sends never raise SIGPIPE. Results follow the system calls:
// a negative value is a failure whose code Net_LastError gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

using NetHandle = int;
inline constexpr NetHandle kNetInvalid = -1;

// A socket address in 128 bytes of storage; always IPv6 (or empty) for the
// callers of this layer.
struct NetAddress {
    alignas(8) uint8_t storage[128];
    uint32_t length;
};

enum class NetKind { Stream, Datagram };

// errno of the last failed call.
int Net_LastError();
// The engine's text for an error code ("Error (WSAEINTR): interrupted system
// call\n" ...), or null for codes the table has no line for.
const char* Net_ErrorLine(int code);

NetHandle Net_Open(NetKind kind);
void Net_Close(NetHandle handle);
int Net_SetNoDelay(NetHandle handle);
int Net_SetLinger(NetHandle handle, bool on);
int Net_SetDualStack(NetHandle handle);
int Net_SetNonBlocking(NetHandle handle);
int Net_SetTimeouts(NetHandle handle, int32_t receiveMs, int32_t sendMs);
int Net_SetReuseAddress(NetHandle handle);
int Net_SetBroadcast(NetHandle handle);
// Binds the any address of the socket's family at the port.
int Net_BindAny(NetHandle handle, int32_t port);
// Binds the loopback address (127.0.0.1, as ::ffff:127.0.0.1 on a dual-stack
// socket) at the port: reachable from this machine only.
int Net_BindLoopback(NetHandle handle, int32_t port);
// The port the socket is bound to (the kernel's choice for port 0), -1 on failure.
int32_t Net_LocalPort(NetHandle handle);
int Net_Listen(NetHandle handle, int32_t backlog);
// A non-blocking handle of the next waiting connection (kNetInvalid when
// there is none or it failed); its address goes to `peer`.
NetHandle Net_Accept(NetHandle handle, NetAddress* peer);
// 0 connected, 1 in progress, -1 failed.
int Net_Connect(NetHandle handle, const NetAddress& address);
// Waits up to `ms` (negative: no wait) until the socket can be written (a
// connect ended): 1 writable, 0 not yet, -1 failed with its code in `error`
// (0 when unreadable).
int Net_WaitWritable(NetHandle handle, int32_t ms, int* error);
// The bytes the socket would hand to the next read (FIONREAD); 0 on failure.
int32_t Net_BytesAvailable(NetHandle handle);
// Send and receive without waiting: the byte count, or -1 (Net_LastError
// gives EAGAIN when nothing could move now).
int64_t Net_Send(NetHandle handle, const void* data, size_t size);
int64_t Net_Receive(NetHandle handle, void* data, size_t size);
int64_t Net_SendTo(NetHandle handle, const void* data, size_t size, const NetAddress& to);
int64_t Net_ReceiveFrom(NetHandle handle, void* data, size_t size, NetAddress* from);
bool Net_WouldBlock(int error);
// The peer of a connected socket.
bool Net_PeerAddress(NetHandle handle, NetAddress* peer);

// Resolution: the address of a host (port 0), IPv4 results as IPv4-mapped
// IPv6 addresses and preferred to IPv6 ones. 0, or the resolver's code,
// which is negative.
int Net_Resolve(const char* host, NetAddress* out);
void Net_SetPort(NetAddress* address, int32_t port);
// The port of an IPv6 or IPv4 address in host order, else 0.
int32_t Net_Port(const NetAddress& address);
// The numeric text: IPv4 (mapped ones too) as a.b.c.d, IPv6 as its text with
// "%scope" on link-local addresses; false and "" for anything else.
bool Net_AddressText(const NetAddress& address, char* text, size_t size);
// The numeric host text as the name service gives it (mapped addresses keep
// their "::ffff:" form).
bool Net_NumericHost(const NetAddress& address, char* text, size_t size);
// "[" + IPv6 text + "]:" + port.
bool Net_BracketText(const NetAddress& address, char* text, size_t size);
// The IPv6 address ::ffff:255.255.255.255, and FF02::1 on an interface.
NetAddress Net_BroadcastAddress(int32_t port);
NetAddress Net_AllNodesAddress(uint32_t interfaceIndex, int32_t port);

// The indices of the interfaces that carry an IPv6 link-local address.
void Net_LinkLocalInterfaces(std::set<uint32_t>* out);
// True while some interface other than loopback is up and running with an
// address.
bool Net_HasConnectedInterface();
// Opens the route-change listener once; true when interfaces changed since
// the last call (messages are drained without waiting).
bool Net_InterfacesChanged();
// Joins or leaves FF02::1 on the interface: 0, or the error code.
int Net_AllNodesGroup(NetHandle handle, uint32_t interfaceIndex, bool join);

// poll over a list of handles, reading interest only: the number ready, or
// -1; `ready[i]` tells whether handle i can be read (or was closed).
int Net_PollRead(const NetHandle* handles, uint8_t* ready, size_t count, int32_t ms);

// Raises the soft limit of open descriptors to the hard one.
void Net_RaiseDescriptorLimit();

// Who listens on a local TCP port, from the kernel's socket tables
// (/proc/net/tcp and tcp6): 1 when every listener there belongs to this
// process's user, 0 when one belongs to another user (its uid in *owner),
// -1 when none was found.
int Net_LocalListenerIsOurs(int32_t port, uint32_t* owner);
