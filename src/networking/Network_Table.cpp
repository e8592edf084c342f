#include "networking/Network_Table.h"

#include <cstring>

#include "buffer/Buffer_Table.h"
#include "code/Code_Value.h"
#include "io/LoadSaveFOpen.h"
#include "networking/Network_Reliable.h"
#include "networking/Network_Server.h"
#include "networking/Network_Socket.h"
#include "platform/Console.h"
#include "platform/Mutex.h"
#include "support/Support_Data_Structures.h"

SocketTableEntry g_SocketTable[kSocketTableSize];

namespace {

Mutex* s_socketMutex = nullptr;

void ClearEntry(SocketTableEntry& entry) { entry = SocketTableEntry{false, nullptr, nullptr, nullptr}; }

void DestroyClient(zbSocket* socket)
{
    socket->FlushBeforeClose();
    socket->Close();
    socket->m_state = kSocketClosed;
    delete socket;
}

// Frees an entry in use: a server takes its clients' entries with it.
void FreeEntry(int32_t id)
{
    SocketTableEntry& entry = g_SocketTable[id];
    if (!entry.used) return;
    entry.used = false;
    if (zbServer* server = entry.server) {
        // Every client of the server goes, also one it no longer watches (its
        // greeting failed): its entry would keep a pointer to the freed server.
        for (SocketTableEntry& other : g_SocketTable) {
            if (other.used && other.owner == server) {
                server->RemoveClient(other.socket);
                DestroyClient(other.socket);
                ClearEntry(other);
            }
        }
        delete server;
    } else if (zbSocket* socket = entry.socket) {
        if (entry.owner != nullptr) entry.owner->RemoveClient(socket);
        DestroyClient(socket);
    }
    ClearEntry(entry);
}

void AddBufferRef(int32_t map, int32_t buffer)
{
    RValue ref;
    Value_InitUnset(&ref);
    Value_AssignRef(&ref, REFTYPE_BUFFER, buffer);
    DsMap_AddValue(map, "buffer", &ref);
}

} // namespace

void SocketMutex_Enter()
{
    if (s_socketMutex == nullptr) Mutex_Init(&s_socketMutex, "SocketMutex");
    Mutex_Lock(s_socketMutex);
}

void SocketMutex_Leave() { Mutex_Unlock(s_socketMutex); }

void Network_ClearTable()
{
    for (SocketTableEntry& entry : g_SocketTable) ClearEntry(entry);
}

int32_t Network_AllocSocketSlot()
{
    SocketLock lock;
    for (int32_t id = 0; id < kSocketTableSize; ++id) {
        if (!g_SocketTable[id].used) {
            ClearEntry(g_SocketTable[id]);
            g_SocketTable[id].used = true;
            return id;
        }
    }
    return -1;
}

void Network_DestroySocket(int32_t id)
{
    if (id < 0 || id >= kSocketTableSize) {
        g_DebugConsole.Output("FreeSocket: Specified socket %d invalid\n", id);
        return;
    }
    SocketLock lock;
    FreeEntry(id);
}

int32_t FreeSocket(zbSocket* socket)
{
    SocketLock lock;
    for (int32_t id = 0; id < kSocketTableSize; ++id) {
        if (g_SocketTable[id].used && g_SocketTable[id].socket == socket) {
            FreeEntry(id);
            return id;
        }
    }
    return -1;
}

void Network_CloseAll()
{
    for (int32_t id = 0; id < kSocketTableSize; ++id) {
        SocketLock lock;
        FreeEntry(id);
    }
}

bool Network_IsLive(int32_t id) { return id >= 0 && id < kSocketTableSize && g_SocketTable[id].used; }

zbSocket* Network_EntrySocket(int32_t id)
{
    const SocketTableEntry& entry = g_SocketTable[id];
    if (entry.server != nullptr) return entry.server->m_main;
    return entry.socket;
}

void Network_Update()
{
    const bool rebuilt = Network_RefreshInterfaces();
    SocketLock lock;
    for (int32_t id = 0; id < kSocketTableSize; ++id) {
        SocketTableEntry& entry = g_SocketTable[id];
        if (!entry.used) continue;
        if (zbServer* server = entry.server) {
            if (rebuilt && server->m_main != nullptr && server->m_main->m_multicast) server->m_main->UpdateMulticast(Network_Interfaces());
            server->Receive();
            continue;
        }
        zbSocket* socket = entry.socket;
        if (socket == nullptr) continue;
        if (rebuilt && socket->m_multicast) socket->UpdateMulticast(Network_Interfaces());
        if (socket->IsOpen() && !socket->FlushUnsent()) g_DebugConsole.Output("Socket(%d): send error, unsent data dropped\n", id);
        if (entry.owner != nullptr) continue;
        socket->StepConnection();
        if (socket->m_receive == nullptr || socket->ConnectionBusy() || !socket->IsOpen()) continue;
        if (Socket_IsStreamKind(socket->m_type)) {
            socket->ReceiveStream(nullptr);
        } else if (Socket_IsDatagramKind(socket->m_type)) {
            socket->ReceiveDatagrams();
        }
    }
    Rely_Update();
}

void Network_ServiceServers()
{
    SocketLock lock;
    for (SocketTableEntry& entry : g_SocketTable) {
        if (entry.used && entry.server != nullptr) entry.server->Receive();
    }
}

void Network_PostConnectEvent(int32_t serverId, int32_t socketId, int32_t port, uint32_t otherPort, const char* host, bool connected)
{
    SocketLock lock;
    DsLock ds;
    const int32_t map = CreateDsMap(0);
    DsMap_AddReal(map, "type", connected ? 1 : 2);
    DsMap_AddReal(map, "id", serverId);
    DsMap_AddReal(map, "socket", socketId);
    DsMap_AddReal(map, "port", port);
    DsMap_AddReal(map, "other_port", otherPort);
    DsMap_AddString(map, "ip", host);
    Async_CreateEventWithDSMap(map, kNetworkEvent);
}

void Network_PostDataEvent(int32_t socketId, int32_t buffer, int32_t size, int32_t messageType)
{
    SocketLock lock;
    DsLock ds;
    const SocketTableEntry* entry = socketId >= 0 && socketId < kSocketTableSize ? &g_SocketTable[socketId] : nullptr;
    const zbSocket* from = entry != nullptr ? Network_EntrySocket(socketId) : nullptr;
    const int32_t map = CreateDsMap(0);
    DsMap_AddReal(map, "type", 3);
    DsMap_AddReal(map, "id", socketId);
    DsMap_AddReal(map, "size", size);
    if (entry != nullptr && entry->owner != nullptr) DsMap_AddReal(map, "server", entry->owner->m_id);
    AddBufferRef(map, buffer);
    DsMap_AddString(map, "ip", from != nullptr ? from->m_host : "");
    DsMap_AddReal(map, "port", from != nullptr ? from->m_port : 0);
    if (messageType != 0) DsMap_AddReal(map, "message_type", messageType);
    Async_CreateEventWithDSMapAndBuffer(map, buffer, kNetworkEvent);
}

void Network_PostConnectResultEvent(int32_t socketId, bool succeeded)
{
    SocketLock lock;
    DsLock ds;
    const zbSocket* socket = Network_IsLive(socketId) ? Network_EntrySocket(socketId) : nullptr;
    const bool webSocket = socket != nullptr && Socket_IsWebSocket(socket->m_type);
    const int32_t map = CreateDsMap(0);
    DsMap_AddReal(map, "type", 4);
    DsMap_AddReal(map, "socket", socketId);
    DsMap_AddReal(map, "id", socketId);
    DsMap_AddReal(map, "succeeded", succeeded ? 1 : 0);
    DsMap_AddString(map, "ip", socket != nullptr && !webSocket ? socket->m_host : "");
    DsMap_AddReal(map, "port", socket != nullptr && !webSocket ? socket->m_port : 0);
    Async_CreateEventWithDSMap(map, kNetworkEvent);
}
