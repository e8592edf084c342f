// A listening TCP (or WebSocket) server, or a UDP server, on one port.
//
// Invariant: every client the server counts is in its watch set; a client
// leaves the set, and the count, exactly once (RemoveClient), before its
// socket is destroyed.
#pragma once

#include <cstdint>
#include <vector>

#include "networking/Network_Socket.h"
#include "networking/Network_Wire.h"

// The sockets a server reads, polled together.
class SocketSet {
public:
    bool Add(zbSocket* socket);
    bool Remove(zbSocket* socket);
    // The number ready to read, 0 for none, -1 on failure.
    int32_t Select(int32_t ms);
    bool IsSet(int32_t index) const;
    zbSocket* Get(int32_t index) const { return m_sockets[size_t(index)]; }
    int32_t Count() const { return int32_t(m_sockets.size()); }

private:
    std::vector<zbSocket*> m_sockets;
    std::vector<NetHandle> m_handles;
    std::vector<uint8_t> m_ready;
};

// How the debugger link writes through a server's client socket.
class DbgSocket {
public:
    virtual ~DbgSocket() = default;
    virtual int32_t Write(const void* data, int32_t length) = 0;
};

class DbgTCPServer_Socket final : public DbgSocket {
public:
    explicit DbgTCPServer_Socket(zbSocket* socket) : m_socket(socket) {}
    int32_t Write(const void* data, int32_t length) override { return int32_t(m_socket->Write(data, length)); }

private:
    zbSocket* m_socket;
};

// The debugger link's side of a server opened for it; set by the link.
struct DebuggerLinkHooks {
    void (*connected)(zbSocket* client);
    void (*disconnected)(zbSocket* client);
    // False drops the client (a peer that failed the link's own check).
    bool (*packet)(DbgSocket* socket, const uint8_t* data, int32_t length);
};
void Network_SetDebuggerLink(const DebuggerLinkHooks* hooks);

class zbServer {
public:
    explicit zbServer(bool raw);
    ~zbServer();
    zbServer(const zbServer&) = delete;
    zbServer& operator=(const zbServer&) = delete;

    void Destroy();
    int32_t Open(int32_t type, int32_t port, int32_t maxClients, bool debugger);
    void SetId(int32_t id);
    void Receive();
    void Update();
    // False when the client was dropped (and destroyed) on the way.
    bool ProcessClientData(zbSocket* client, const uint8_t* data, int32_t length, int32_t messageType);
    bool RemoveClient(zbSocket* client);
    // Takes the client out and destroys it, without an event.
    void DropClient(zbSocket* client);
    // A client's WebSocket upgrade request (state 4).
    bool WebSocketHandshake(zbSocket* client, const uint8_t* data, int32_t length);
    // Logs why the upgrade failed and drops the client (no event): false.
    bool DropWebSocketClient(zbSocket* client, const char* reason);

    zbSocket* m_main = nullptr;
    SocketSet* m_watch = nullptr;
    uint8_t* m_scratch = nullptr;
    int32_t m_scratchSize = 0;
    int32_t m_id = -1;
    bool m_raw;
    int32_t m_type = 0;
    int32_t m_maxClients = 1014;
    int32_t m_clientCount = 0;

private:
    // False when no connection was waiting.
    bool AcceptClient();
    void AcceptWaiting();
    // Drops the clients whose connection ended (m_broken) and the debugger
    // clients past their login deadline, as disconnects.
    void DropEndedClients();
    void Refuse(zbSocket* client);
    void LoseClient(zbSocket* client);
    void ReceiveDatagrams();
    bool CheckLogin(zbSocket* client, const uint8_t* data, int32_t length);
};
