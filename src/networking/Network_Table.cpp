#include "networking/Network_Table.h"

#include <array>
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
        // Every client of the server goes, watched or not: its entry would
        // keep a pointer to the freed server.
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

// The names of the event maps' keys, made once and shared by every event
// instead of copied into each: a busy server posts one map per message.
enum EventKey { kType, kId, kSocket, kSize, kServer, kBuffer, kIp, kPort, kOtherPort, kSucceeded, kMessageType, kEventKeys };

const RValue& Key(EventKey key)
{
    static const std::array<RValue, kEventKeys> keys = [] {
        constexpr const char* kNames[kEventKeys] = {"type", "id",   "socket",     "size",      "server",      "buffer",
                                                    "ip",   "port", "other_port", "succeeded", "message_type"};
        std::array<RValue, kEventKeys> made{};
        for (int32_t i = 0; i < kEventKeys; ++i) Value_SetStaticString(&made[size_t(i)], kNames[i]);
        return made;
    }();
    return keys[size_t(key)];
}

// The last address text an event carried, shared by the next event with
// the same text instead of copied again: a server's messages come in runs
// per client. Used under SocketMutex.
const RValue& SharedText(const char* text)
{
    static RValue last = [] {
        RValue made;
        Value_InitStringCopy(&made, "");
        return made;
    }();
    if (std::strcmp(Value_GetStringText(&last), text) != 0) Value_SetStringCopy(&last, text);
    return last;
}

// A key list written as one number: each key, plus one, in four bits, the
// first key highest. Two lists are the same list when their numbers are.
using KeyList = uint32_t;
static_assert(kEventKeys < 16 && DsMapShape::kMaxKeys * 4 <= 32, "a key list must fit its number");

// One shape per distinct key list, so each kind of event reuses maps of
// its own keys.
DsMapShape& ShapeOf(KeyList list, const EventKey* keys, int32_t count)
{
    struct Known {
        KeyList list = 0;
        DsMapShape shape;
    };
    static std::array<Known, 8> known;
    // Events come in runs of one kind: the last list found is tried first.
    static Known* last = &known[0];
    if (last->list == list) return last->shape;
    for (Known& entry : known) {
        last = &entry;
        if (entry.list == 0) {
            entry.list = list;
            for (int32_t i = 0; i < count; ++i) entry.shape.keys[i] = &Key(keys[i]);
            entry.shape.count = count;
            return entry.shape;
        }
        if (entry.list == list) return entry.shape;
    }
    __builtin_trap(); // the events have fewer key lists than shapes
}

// An event's entries in the order they are added, made into a map at once.
// It owns none of its values: the map takes references of its own.
class EventMap {
public:
    EventMap() = default;
    EventMap(const EventMap&) = delete;
    EventMap& operator=(const EventMap&) = delete;

    void Real(EventKey key, double value) { Value_InitReal(Next(key), value); }
    // Borrows the shared text, which stays as it is while SocketMutex is held.
    void String(EventKey key, const char* text) { *Next(key) = SharedText(text); }
    void BufferRef(int32_t buffer)
    {
        RValue* ref = Next(kBuffer);
        Value_InitUnset(ref);
        Value_AssignRef(ref, REFTYPE_BUFFER, buffer);
    }
    int32_t Make() { return DsMap_CreateShaped(ShapeOf(m_list, m_keys.data(), m_count), m_values.data()); }

private:
    RValue* Next(EventKey key)
    {
        m_list = m_list << 4 | KeyList(key + 1);
        m_keys[size_t(m_count)] = key;
        return &m_values[size_t(m_count++)];
    }

    // Left unset: only the first m_count are written, then read.
    std::array<EventKey, DsMapShape::kMaxKeys> m_keys;
    std::array<RValue, DsMapShape::kMaxKeys> m_values;
    int32_t m_count = 0;
    KeyList m_list = 0;
};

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
    Rely_Reset();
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
        if (socket->m_receive == nullptr || socket->ConnectionBusy() || (!socket->IsOpen() && socket->m_client == nullptr)) continue;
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
    EventMap event;
    event.Real(kType, connected ? 1 : 2);
    event.Real(kId, serverId);
    event.Real(kSocket, socketId);
    event.Real(kPort, port);
    event.Real(kOtherPort, otherPort);
    event.String(kIp, host);
    Async_CreateEventWithDSMap(event.Make(), kNetworkEvent);
}

void Network_PostDataEvent(int32_t socketId, int32_t buffer, int32_t size, int32_t messageType)
{
    SocketLock lock;
    DsLock ds;
    const SocketTableEntry* entry = socketId >= 0 && socketId < kSocketTableSize ? &g_SocketTable[socketId] : nullptr;
    const zbSocket* from = entry != nullptr ? Network_EntrySocket(socketId) : nullptr;
    EventMap event;
    event.Real(kType, 3);
    event.Real(kId, socketId);
    event.Real(kSize, size);
    if (entry != nullptr && entry->owner != nullptr) event.Real(kServer, entry->owner->m_id);
    event.BufferRef(buffer);
    event.String(kIp, from != nullptr ? from->m_host : "");
    event.Real(kPort, from != nullptr ? from->m_port : 0);
    if (messageType != 0) event.Real(kMessageType, messageType);
    Async_CreateEventWithDSMapAndBuffer(event.Make(), buffer, kNetworkEvent);
}

void Network_PostConnectResultEvent(int32_t socketId, bool succeeded)
{
    SocketLock lock;
    DsLock ds;
    const zbSocket* socket = Network_IsLive(socketId) ? Network_EntrySocket(socketId) : nullptr;
    const bool webSocket = socket != nullptr && Socket_IsWebSocket(socket->m_type);
    EventMap event;
    event.Real(kType, 4);
    event.Real(kSocket, socketId);
    event.Real(kId, socketId);
    event.Real(kSucceeded, succeeded ? 1 : 0);
    event.String(kIp, socket != nullptr && !webSocket ? socket->m_host : "");
    event.Real(kPort, socket != nullptr && !webSocket ? socket->m_port : 0);
    Async_CreateEventWithDSMap(event.Make(), kNetworkEvent);
}
