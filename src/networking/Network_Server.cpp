#include "networking/Network_Server.h"

#include <algorithm>
#include <cstring>

#include "networking/Network_Table.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"

namespace {

const DebuggerLinkHooks* s_debuggerLink = nullptr;

constexpr char kRefusal[] = {'Q', 'N', ':', 'B', 'Y', 'E'};
constexpr int32_t kServerScratch = 65536;

} // namespace

void Network_SetDebuggerLink(const DebuggerLinkHooks* hooks) { s_debuggerLink = hooks; }

// ---- SocketSet ----------------------------------------------------------------

bool SocketSet::Add(zbSocket* socket)
{
    if (m_sockets.size() >= size_t(kSocketTableSize)) return false;
    m_sockets.push_back(socket);
    m_ready.push_back(0);
    return true;
}

bool SocketSet::Remove(zbSocket* socket)
{
    const auto found = std::find(m_sockets.begin(), m_sockets.end(), socket);
    if (found == m_sockets.end()) return false;
    const size_t index = size_t(found - m_sockets.begin());
    m_sockets[index] = m_sockets.back();
    m_ready[index] = m_ready.back();
    m_sockets.pop_back();
    m_ready.pop_back();
    return true;
}

int32_t SocketSet::Select(int32_t ms)
{
    m_handles.resize(m_sockets.size());
    for (size_t i = 0; i < m_sockets.size(); ++i) m_handles[i] = m_sockets[i]->m_handle;
    return Net_PollRead(m_handles.data(), m_ready.data(), m_sockets.size(), ms);
}

bool SocketSet::IsSet(int32_t index) const { return index >= 0 && size_t(index) < m_ready.size() && m_ready[size_t(index)] != 0; }

// ---- zbServer -----------------------------------------------------------------

zbServer::zbServer(bool raw) : m_raw(raw)
{
    m_scratch = static_cast<uint8_t*>(MEM_ALLOC(kServerScratch));
    m_scratchSize = kServerScratch;
}

zbServer::~zbServer() { Destroy(); }

void zbServer::Destroy()
{
    // Clients without a table entry (the debugger's) are the server's alone.
    for (int32_t i = 0; m_watch != nullptr && i < m_watch->Count(); ++i) {
        if (m_watch->Get(i) != m_main) delete m_watch->Get(i);
    }
    delete m_main;
    m_main = nullptr;
    delete m_watch;
    m_watch = nullptr;
    MEM_FREE(m_scratch);
    m_scratch = nullptr;
}

int32_t zbServer::Open(int32_t type, int32_t port, int32_t maxClients, bool debugger)
{
    m_maxClients = maxClients;
    m_type = type;
    if (type == eSocketType_bluetooth || type >= 8) return -1;
    delete m_main;
    m_main = nullptr;
    zbSocket* main = new zbSocket(type, kServerMaxMessage);
    main->m_debugger = debugger;
    main->Create();
    if (!main->IsOpen()) {
        g_DebugConsole.Output("Error: Can't open main server socket\n");
        delete main;
        return -1;
    }
    if (const int32_t bound = main->Bind(port); bound != 0) {
        g_DebugConsole.Output("cannot bind port ");
        delete main;
        return bound;
    }
    if (Socket_IsStreamKind(type)) {
        // Room in the kernel's queue for every client the server may take,
        // so that a burst of connects waits there rather than being reset.
        if (const int32_t listening = main->Listen(std::max(maxClients, 1)); listening != 0) {
            g_DebugConsole.Output("cannot listen on selected port");
            delete main;
            return listening;
        }
    }
    m_main = main;
    m_main->m_port = port;
    delete m_watch;
    m_watch = new SocketSet;
    m_watch->Add(m_main);
    return 0;
}

void zbServer::SetId(int32_t id)
{
    m_id = id;
    if (m_main != nullptr) m_main->m_id = uint32_t(id);
}

bool zbServer::RemoveClient(zbSocket* client)
{
    if (m_watch == nullptr || !m_watch->Remove(client)) return false;
    --m_clientCount;
    return true;
}

void zbServer::Receive()
{
    if (m_main == nullptr) return;
    if (Socket_IsStreamKind(m_type)) return Update();
    if (m_watch->Select(0) > 0 && m_watch->IsSet(0)) ReceiveDatagrams();
}

void zbServer::ReceiveDatagrams()
{
    for (;;) {
        const int32_t waiting = m_main->BytesAvailable();
        if (waiting > m_scratchSize) {
            m_scratchSize = std::max(waiting, m_scratchSize + 32768);
            m_scratch = static_cast<uint8_t*>(MEM_REALLOC(m_scratch, size_t(m_scratchSize)));
        }
        char host[64];
        int32_t port = 0;
        const int64_t count = m_main->ReceiveFrom(m_scratch, m_scratchSize, host, &port);
        if (count < 0) return;
        if (count == 0) continue;
        std::memcpy(m_main->m_host, host, sizeof host);
        m_main->m_port = port;
        m_main->m_otherPort = uint32_t(port);
        ProcessClientData(m_main, m_scratch, int32_t(count), 0);
    }
}

void zbServer::Update()
{
    SocketLock lock;
    DropEndedClients();
    const int32_t ready = m_watch->Select(0);
    if (ready < 0) Socket_PrintLastError();
    if (ready <= 0) return;
    for (int32_t i = 0; i < m_watch->Count(); ++i) {
        if (!m_watch->IsSet(i)) continue;
        zbSocket* socket = m_watch->Get(i);
        if (socket == m_main) {
            AcceptWaiting();
        } else if (!socket->ReceiveStream(this)) {
            LoseClient(socket);
        }
    }
    // Those whose own replies ended them in this poll go now, not a frame later.
    DropEndedClients();
}

void zbServer::DropEndedClients()
{
    const int64_t now = Timing_GetTime();
    // From the end: a removal moves the last client into the place left.
    for (int32_t i = m_watch->Count() - 1; i >= 0; --i) {
        zbSocket* client = m_watch->Get(i);
        if (client == m_main) continue;
        const bool late = client->m_loginDeadline != 0 && now > client->m_loginDeadline;
        if (late) g_DebugConsole.Output("Debugger client dropped: no token within %d s\n", int32_t(kDebuggerLoginTime / 1000000));
        if (late || client->m_broken) LoseClient(client);
    }
}

void zbServer::AcceptWaiting()
{
    // Every connection waiting is taken (or refused) now; the bound keeps
    // connects that arrive while this runs for the next poll.
    for (int32_t n = 0; n <= m_maxClients && AcceptClient(); ++n) {
    }
}

void zbServer::LoseClient(zbSocket* client)
{
    g_DebugConsole.Output("Client(%d) Disconnected: %s\n", client->m_id, client->m_host);
    if (client->m_debugger) {
        if (s_debuggerLink != nullptr) s_debuggerLink->disconnected(client);
        RemoveClient(client);
        delete client;
        return;
    }
    const uint32_t state = client->m_state;
    const int32_t port = client->m_port;
    const uint32_t otherPort = client->m_otherPort;
    char host[64];
    std::memcpy(host, client->m_host, sizeof host);
    const int32_t id = FreeSocket(client);
    if (state == kSocketConnected || state == kSocketAwaitingUpgrade) Network_PostConnectEvent(m_id, id, port, otherPort, host, false);
}

void zbServer::DropClient(zbSocket* client)
{
    RemoveClient(client);
    // The debugger's clients have no table entry: theirs is the server's.
    if (client->m_debugger) {
        delete client;
    } else {
        FreeSocket(client);
    }
}

void zbServer::Refuse(zbSocket* client)
{
    client->ReadPeerName();
    g_DebugConsole.Output("Client Refused: %s\n", client->m_host);
    if (client->Write(kRefusal, sizeof kRefusal) != int64_t(sizeof kRefusal)) g_DebugConsole.Output("send error");
    delete client;
}

bool zbServer::AcceptClient()
{
    NetAddress peer;
    const NetHandle handle = m_main->Accept(&peer);
    if (handle == kNetInvalid) return false;
    zbSocket* client = new zbSocket(handle, m_type, kServerMaxMessage, true);
    client->m_owner = this;
    client->m_raw = m_raw;
    if (m_clientCount >= m_maxClients) {
        Refuse(client);
        return true;
    }
    int32_t slot = -1;
    if (m_main->m_debugger) {
        client->m_debugger = true;
        // A connection that holds the link's one place without logging in
        // keeps the real debugger out: it has a few seconds.
        client->m_loginDeadline = Timing_GetTime() + kDebuggerLoginTime;
    } else {
        slot = Network_AllocSocketSlot();
        if (slot < 0) {
            Refuse(client);
            return true;
        }
        g_SocketTable[slot].socket = client;
        g_SocketTable[slot].owner = this;
    }
    ++m_clientCount;
    m_watch->Add(client);
    client->ReadPeerName();
    g_DebugConsole.Output("Client(%d) Connected: %s\n", slot, client->m_host);
    client->m_port = m_main->m_port;
    client->m_id = uint32_t(slot);
    if (!m_raw && !Socket_IsWebSocket(m_type)) {
        client->m_state = kSocketAwaitingLogin;
        if (client->Write(kHandshakeGreeting, sizeof kHandshakeGreeting) != int64_t(sizeof kHandshakeGreeting)) {
            g_DebugConsole.Output("send error");
            DropClient(client);
            return true;
        }
    }
    if (Socket_IsWebSocket(m_type)) {
        client->m_state = kSocketAwaitingUpgrade;
    } else if (m_raw) {
        client->m_state = kSocketConnected;
        Network_PostConnectEvent(m_id, slot, client->m_port, client->m_otherPort, client->m_host, true);
    }
    return true;
}

bool zbServer::CheckLogin(zbSocket* client, const uint8_t* data, int32_t length)
{
    if (length < kLoginSize || Wire_Word(data) != kLoginSignature1 || Wire_Word(data + 4) != kLoginSignature2 || Wire_Word(data + 8) != uint32_t(kLoginSize)) {
        g_DebugConsole.Output("ERROR: login failed\n");
        DropClient(client);
        return false;
    }
    uint8_t reply[kReplySize];
    Wire_PutWord(reply, kReplySignature1);
    Wire_PutWord(reply + 4, kReplySignature2);
    Wire_PutWord(reply + 8, uint32_t(kReplySize));
    if (Socket_IsWebSocket(m_type)) {
        client->SendWebSocket(reply, kReplySize, false, false);
    } else {
        client->Write(reply, kReplySize);
    }
    if (client->m_debugger) {
        if (s_debuggerLink != nullptr) s_debuggerLink->connected(client);
    } else {
        Network_PostConnectEvent(m_id, int32_t(client->m_id), client->m_port, client->m_otherPort, client->m_host, true);
    }
    client->m_state = kSocketConnected;
    return true;
}

bool zbServer::ProcessClientData(zbSocket* client, const uint8_t* data, int32_t length, int32_t messageType)
{
    if (client->m_state == kSocketAwaitingUpgrade) return WebSocketHandshake(client, data, length);
    if (client->m_state == kSocketAwaitingLogin) return CheckLogin(client, data, length);
    const bool datagram = Socket_IsDatagramKind(m_type);
    if (client->m_state != kSocketConnected && !datagram) return true;
    if (client->m_debugger && length >= kPacketHeader && Wire_Word(data) == kDebuggerMagic && Wire_Word(data + 4) == uint32_t(kDebuggerHeaderWord)) {
        if (s_debuggerLink != nullptr) {
            DbgTCPServer_Socket adapter(client);
            if (!s_debuggerLink->packet(&adapter, data, length)) {
                LoseClient(client);
                return false;
            }
        }
        return true;
    }
    if (datagram && length >= kPacketHeader && Wire_Word(data) == kPacketMagic && Wire_Word(data + 4) == uint32_t(kPacketHeader)) {
        const int32_t payload = int32_t(Wire_Word(data + 8));
        if (payload >= 0 && int64_t(payload) + kPacketHeader <= length) {
            data += kPacketHeader;
            length = payload;
        }
    }
    client->DeliverMessage(length, data, messageType);
    return true;
}
