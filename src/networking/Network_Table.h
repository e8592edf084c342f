// The socket table: every script socket, server and accepted client has an
// entry, and its index is the id scripts hold.
//
// Invariant: an entry in use is exactly one of a socket (socket set), a
// server (server set; the server owns its main socket) or a server's
// accepted client (socket and owner set). Table work holds "SocketMutex",
// a re-entrant lock taken before "DsMutex".
#pragma once

#include <cstdint>

class zbServer;
class zbSocket;

inline constexpr int32_t kSocketTableSize = 1024;
// Networking events are asynchronous events of this subtype.
inline constexpr int32_t kNetworkEvent = 68;

struct SocketTableEntry {
    bool used;
    zbSocket* socket;
    zbServer* server;
    zbServer* owner;
};

extern SocketTableEntry g_SocketTable[kSocketTableSize];

void SocketMutex_Enter();
void SocketMutex_Leave();
// "SocketMutex" held for a scope.
class SocketLock {
public:
    SocketLock() { SocketMutex_Enter(); }
    ~SocketLock() { SocketMutex_Leave(); }
    SocketLock(const SocketLock&) = delete;
    SocketLock& operator=(const SocketLock&) = delete;
};

void Network_ClearTable();
// The lowest free entry, marked used with its pointers cleared; -1 when full.
int32_t Network_AllocSocketSlot();
void Network_DestroySocket(int32_t id);
// Frees the entry of that socket; its index, or -1 when no entry holds it.
int32_t FreeSocket(zbSocket* socket);
void Network_CloseAll();
// True for an id of the table whose entry is in use.
bool Network_IsLive(int32_t id);
// The entry's socket, or its server's main socket.
zbSocket* Network_EntrySocket(int32_t id);

// Once per game step: accept, advance connects and handshakes, read every
// socket and post what arrived.
void Network_Update();
// Keeps this game's servers working while a synchronous connect waits.
void Network_ServiceServers();

void Network_PostConnectEvent(int32_t serverId, int32_t socketId, int32_t port, uint32_t otherPort, const char* host, bool connected);
// messageType 0 for none; the event owns the buffer.
void Network_PostDataEvent(int32_t socketId, int32_t buffer, int32_t size, int32_t messageType);
void Network_PostConnectResultEvent(int32_t socketId, bool succeeded);
