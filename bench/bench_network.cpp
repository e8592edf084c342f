// Sockets over loopback: a packet server polled by the per-step update
// receiving 1 KiB packets from 16 clients, beside a plain poll and receive
// loop over the same traffic; and 1,000 packet clients connected to one
// server and handshaken. The clients are the bench's own, over the socket
// layer, so the server alone runs the engine's code.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "io/LoadSaveFOpen.h"
#include "networking/Network_Server.h"
#include "networking/Network_Table.h"
#include "platform/MemoryManager.h"
#include "platform/Mutex.h"
#include "support/Support_Data_Structures.h"

namespace {

constexpr int kClients = 16;
constexpr int kPacketsPerClient = 64;
constexpr int kPayload = 1024;

std::string Word(uint32_t value)
{
    std::string bytes(4, '\0');
    Wire_PutWord(reinterpret_cast<uint8_t*>(bytes.data()), value);
    return bytes;
}

std::string Login() { return Word(kLoginSignature1) + Word(kLoginSignature2) + Word(uint32_t(kLoginSize)) + Word(0); }

// The packets one client sends each round.
std::string Traffic()
{
    std::string packet = Word(kPacketMagic) + Word(uint32_t(kPacketHeader)) + Word(kPayload) + std::string(kPayload, 'p');
    std::string all;
    for (int i = 0; i < kPacketsPerClient; ++i) all += packet;
    return all;
}

NetAddress Loopback(int32_t port)
{
    NetAddress address{};
    Net_Resolve("127.0.0.1", &address);
    Net_SetPort(&address, port);
    return address;
}

void WaitConnected(NetHandle handle)
{
    int error = 0;
    Net_WaitWritable(handle, 1000, &error);
}

// Sends everything, waiting for room as the receiver drains.
void SendAll(NetHandle handle, const std::string& bytes, void (*drain)())
{
    size_t done = 0;
    while (done < bytes.size()) {
        const int64_t sent = Net_Send(handle, bytes.data() + done, bytes.size() - done);
        if (sent > 0) done += size_t(sent);
        if (sent <= 0 || done < bytes.size()) drain();
    }
}

// A packet server in the socket table at a port the kernel chose.
struct TableServer {
    int32_t id = -1;
    int32_t port = 0;
    zbServer* server = nullptr;

    explicit TableServer(int32_t maxClients)
    {
        // The small-block pools, as the runner turns them on at start: the
        // event maps' nodes and strings come from them in the running game.
        MemoryManager_Init();
        Network_StartWinsock();
        Network_ClearTable();
        if (g_pHttpMutex == nullptr) Mutex_Init(&g_pHttpMutex, "HttpMutex");
        id = Network_AllocSocketSlot();
        server = new zbServer(false);
        g_SocketTable[id].server = server;
        for (port = 40000; port < 41000 && server->Open(0, port, maxClients, false) != 0; ++port) {
        }
        server->SetId(id);
    }
    ~TableServer()
    {
        Network_CloseAll();
        Http_FreeAll();
    }
};

// One step's network work: the poll, then the delivery of what it posted
// (as the asynchronous pass frees each event after its step).
int32_t s_delivered = 0;

void NetworkPoll()
{
    Network_Update();
    MutexGuard lock(g_pHttpMutex);
    while (HTTP_REQ_CONTEXT* event = g_pHttpHead) {
        int32_t map = -1;
        event->m_pProcess(event, event->m_pUserData, &map);
        DestroyDsMap(map, true);
        event->m_pCleanup(event);
        // Unlinks the head.
        delete event;
        ++s_delivered;
    }
}

void BM_NetworkServerReceive(benchmark::State& state)
{
    TableServer table(kClients);
    s_delivered = 0;
    std::vector<NetHandle> clients;
    for (int i = 0; i < kClients; ++i) {
        const NetHandle client = Net_Open(NetKind::Stream);
        Net_Connect(client, Loopback(table.port));
        WaitConnected(client);
        clients.push_back(client);
        // Accepted and greeted; then the login.
        while (table.server->m_clientCount <= i) NetworkPoll();
        SendAll(client, Login(), &NetworkPoll);
    }
    while (s_delivered < kClients) NetworkPoll();
    const std::string traffic = Traffic();
    const int32_t packets = kClients * kPacketsPerClient;
    for (auto _ : state) {
        s_delivered = 0;
        for (const NetHandle client : clients) SendAll(client, traffic, &NetworkPoll);
        while (s_delivered < packets) NetworkPoll();
    }
    for (const NetHandle client : clients) Net_Close(client);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(traffic.size()) * kClients);
}
BENCHMARK(BM_NetworkServerReceive)->Unit(benchmark::kMillisecond);

// The same traffic into a plain poll and receive loop.
std::vector<NetHandle> s_accepted;
int64_t s_received = 0;

void BarePoll()
{
    std::vector<uint8_t> ready(s_accepted.size());
    Net_PollRead(s_accepted.data(), ready.data(), s_accepted.size(), 0);
    static std::vector<uint8_t> scratch(65536);
    for (size_t i = 0; i < s_accepted.size(); ++i) {
        if (!ready[i]) continue;
        for (int64_t n; (n = Net_Receive(s_accepted[i], scratch.data(), scratch.size())) > 0;) s_received += n;
    }
}

void BM_BarePollReceive(benchmark::State& state)
{
    const NetHandle listener = Net_Open(NetKind::Stream);
    int32_t port = 41000;
    while (Net_BindAny(listener, port) != 0) ++port;
    Net_Listen(listener, kClients);
    std::vector<NetHandle> clients;
    for (int i = 0; i < kClients; ++i) {
        const NetHandle client = Net_Open(NetKind::Stream);
        Net_Connect(client, Loopback(port));
        WaitConnected(client);
        clients.push_back(client);
        NetAddress peer;
        NetHandle accepted = kNetInvalid;
        while ((accepted = Net_Accept(listener, &peer)) == kNetInvalid) {
        }
        s_accepted.push_back(accepted);
    }
    const std::string traffic = Traffic();
    for (auto _ : state) {
        s_received = 0;
        for (const NetHandle client : clients) SendAll(client, traffic, &BarePoll);
        while (s_received < int64_t(traffic.size()) * kClients) BarePoll();
    }
    for (const NetHandle handle : clients) Net_Close(handle);
    for (const NetHandle handle : s_accepted) Net_Close(handle);
    s_accepted.clear();
    Net_Close(listener);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(traffic.size()) * kClients);
}
BENCHMARK(BM_BarePollReceive)->Unit(benchmark::kMillisecond);

// A client of the handshake bench: waits for the greeting, logs in, waits
// for the reply.
struct HandshakeClient {
    NetHandle handle;
    int stage = 0;
    size_t have = 0;
};

bool StepClient(HandshakeClient& client)
{
    const size_t want = client.stage == 0 ? sizeof kHandshakeGreeting : size_t(kReplySize);
    uint8_t bytes[32];
    const int64_t n = Net_Receive(client.handle, bytes, want - client.have);
    if (n > 0) client.have += size_t(n);
    if (client.have < want) return false;
    client.have = 0;
    if (client.stage++ == 0) {
        const std::string login = Login();
        Net_Send(client.handle, login.data(), login.size());
        return false;
    }
    return true;
}

void BM_NetworkHandshakes(benchmark::State& state)
{
    constexpr int kHandshakes = 1000;
    TableServer table(kHandshakes);
    for (auto _ : state) {
        std::vector<HandshakeClient> clients;
        int done = 0;
        s_delivered = 0;
        while (done < kHandshakes) {
            // One connect waits in the listen queue at a time: the server
            // takes one client a step.
            if (int(clients.size()) < kHandshakes && table.server->m_clientCount == int(clients.size())) {
                clients.push_back({Net_Open(NetKind::Stream)});
                Net_Connect(clients.back().handle, Loopback(table.port));
            }
            NetworkPoll();
            for (HandshakeClient& client : clients) {
                if (client.stage < 2 && StepClient(client)) ++done;
            }
        }
        while (s_delivered < kHandshakes) NetworkPoll();
        state.PauseTiming();
        for (HandshakeClient& client : clients) Net_Close(client.handle);
        while (table.server->m_clientCount > 0) NetworkPoll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NetworkHandshakes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
