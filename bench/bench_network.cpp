// Sockets over loopback: a packet server polled by the per-step update
// receiving 1 KiB packets from 16 clients, beside a plain poll and receive
// loop over the same traffic; 1,000 packet clients connected to one server
// and handshaken; a server's client reading 1 MiB of masked WebSocket
// frames, beside a plain XOR over the same bytes; and round trips of our
// WebSocket client with an echo peer, plain and over TLS. The clients are the bench's own, over the socket
// layer, so the server alone runs the engine's code.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "io/LoadSaveFOpen.h"
#include "networking/Network_Http.h"
#include "networking/Network_Server.h"
#include "networking/Network_WebSocket.h"
#include "networking/Network_WebSocketClient.h"
#include "networking/Network_Table.h"
#include "platform/MemoryManager.h"
#include "platform/Mutex.h"
#include "support/Support_Data_Structures.h"

namespace {

// A round is 16 clients times 64 packets, so 1,024 packets carrying 1 MiB of payload, headers not
// counted.
constexpr int kClients = 16;
constexpr int kPacketsPerClient = 64;
constexpr int kPayload = 1024;

std::string Word(uint32_t value)
{
    // The string gets its four bytes first because Wire_PutWord writes straight into its storage.
    std::string bytes(4, '\0');
    Wire_PutWord(reinterpret_cast<uint8_t*>(bytes.data()), value);
    return bytes;
}

std::string Login() { return Word(kLoginSignature1) + Word(kLoginSignature2) + Word(uint32_t(kLoginSize)) + Word(0); }

// The packets one client sends each round.
std::string Traffic()
{
    // The third word counts the payload alone, 1024; the header's size has its own word before it.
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
    // A stream connect may still be under way when Net_Connect returns; the socket turning
    // writable marks its end.
    int error = 0;
    Net_WaitWritable(handle, 1000, &error);
}

// Sends everything, waiting for room as the receiver drains.
void SendAll(NetHandle handle, const std::string& bytes, void (*drain)())
{
    // Sender and receiver share one thread, so a full socket buffer empties only if drain runs
    // here. A first send that takes 40,000 of 65,000 bytes leaves done at 40,000, drains, then
    // offers the other 25,000. When one send takes everything, drain is not called, so callers go
    // on polling until their own count is reached.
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

    // The order matters: the table is cleared before a slot is taken from it, and the mutex that
    // NetworkPoll locks exists before any poll.
    explicit TableServer(int32_t maxClients)
    {
        // The small-block pools, as the runner turns them on at start: the
        // event maps' nodes and strings come from them in the running game.
        MemoryManager_Init();
        Network_StartWinsock();
        Network_ClearTable();
        // The mutex outlives this object, so a later TableServer finds it set and does not
        // initialise it again.
        if (g_pHttpMutex == nullptr) Mutex_Init(&g_pHttpMutex, "HttpMutex");
        id = Network_AllocSocketSlot();
        server = new zbServer(false);
        g_SocketTable[id].server = server;
        // Tries 40000 to 40999 in turn until Open returns 0. The increment runs only after a
        // failure, so port is left at the one that opened.
        for (port = 40000; port < 41000 && server->Open(0, port, maxClients, false) != 0; ++port) {
        }
        server->SetId(id);
    }
    ~TableServer()
    {
        // The events go after the sockets, so whatever is still queued once the table is closed is
        // freed too.
        Network_CloseAll();
        Http_FreeAll();
    }
};

// One step's network work: the poll, then the delivery of what it posted
// (as the asynchronous pass frees each event after its step).
int32_t s_delivered = 0;

void NetworkPoll()
{
    // The update runs before the lock is taken; the lock then covers the whole delivery loop.
    Network_Update();
    MutexGuard lock(g_pHttpMutex);
    // The head is read afresh on each pass, and the loop ends only because deleting an event takes
    // it off the list.
    while (HTTP_REQ_CONTEXT* event = g_pHttpHead) {
        int32_t map = -1;
        event->m_pProcess(event, event->m_pUserData, &map);
        DestroyDsMap(map, true);
        event->m_pCleanup(event);
        // Unlinks the head.
        delete event;
        // Counts events of every kind, logins as well as packets, so callers reset it before a
        // phase whose events they count.
        ++s_delivered;
    }
}

void BM_NetworkServerReceive(benchmark::State& state)
{
    TableServer table(kClients);
    s_delivered = 0;
    std::vector<NetHandle> clients;
    for (int i = 0; i < kClients; ++i) {
        // Clients join one at a time: client 0 logs in only once the server's count has reached 1,
        // client 1 once it has reached 2.
        const NetHandle client = Net_Open(NetKind::Stream);
        Net_Connect(client, Loopback(table.port));
        WaitConnected(client);
        clients.push_back(client);
        // Accepted and greeted; then the login.
        while (table.server->m_clientCount <= i) NetworkPoll();
        SendAll(client, Login(), &NetworkPoll);
    }
    while (s_delivered < kClients) NetworkPoll();
    // The wait above takes in one event per client, 16 in all, before any traffic, so that none of
    // them is counted as a packet.
    const std::string traffic = Traffic();
    const int32_t packets = kClients * kPacketsPerClient;
    for (auto _ : state) {
        // Reset before the sends, not after, because SendAll may already deliver packets while it
        // drains.
        s_delivered = 0;
        for (const NetHandle client : clients) SendAll(client, traffic, &NetworkPoll);
        while (s_delivered < packets) NetworkPoll();
    }
    for (const NetHandle client : clients) Net_Close(client);
    // The rate counts whole packets, headers included, as the bare loop's does.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(traffic.size()) * kClients);
}
BENCHMARK(BM_NetworkServerReceive)->Unit(benchmark::kMillisecond);

// The same traffic into a plain poll and receive loop.
std::vector<NetHandle> s_accepted;
// These are globals because SendAll takes drain as a plain function pointer, which can carry no
// state of its own.
int64_t s_received = 0;

void BarePoll()
{
    std::vector<uint8_t> ready(s_accepted.size());
    // With a timeout of 0 the poll returns at once, so BarePoll can be called in a tight loop.
    Net_PollRead(s_accepted.data(), ready.data(), s_accepted.size(), 0);
    static std::vector<uint8_t> scratch(65536);
    for (size_t i = 0; i < s_accepted.size(); ++i) {
        if (!ready[i]) continue;
        // Reads until the socket has nothing more to give, so one ready mark can stand for many
        // packets.
        for (int64_t n; (n = Net_Receive(s_accepted[i], scratch.data(), scratch.size())) > 0;) s_received += n;
    }
}

void BM_BarePollReceive(benchmark::State& state)
{
    const NetHandle listener = Net_Open(NetKind::Stream);
    // The search starts just above the ports TableServer tries, so the two never compete for one.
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
        // Spins until the connection just made is handed over, so each client has its receiving
        // end before the next one connects.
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
    // The benchmark library may call this function several times to settle the iteration count;
    // closed handles left here would be polled in the next call.
    s_accepted.clear();
    Net_Close(listener);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(traffic.size()) * kClients);
}
BENCHMARK(BM_BarePollReceive)->Unit(benchmark::kMillisecond);

// A client of the handshake bench: waits for the greeting, logs in, waits
// for the reply.
struct HandshakeClient {
    // Stage 0 awaits the greeting, 1 the reply, and 2 is finished; have counts the bytes received
    // of the current stage's message.
    NetHandle handle;
    int stage = 0;
    size_t have = 0;
};

// Returns true once per client, on the call that completes the reply. The caller must not step a
// client already at stage 2.
bool StepClient(HandshakeClient& client)
{
    const size_t want = client.stage == 0 ? sizeof kHandshakeGreeting : size_t(kReplySize);
    uint8_t bytes[32];
    // Asks only for what is missing from the current message, so it never eats into the next one.
    // The content is dropped; only the count matters. Both message sizes must fit the 32-byte
    // buffer.
    const int64_t n = Net_Receive(client.handle, bytes, want - client.have);
    if (n > 0) client.have += size_t(n);
    if (client.have < want) return false;
    client.have = 0;
    // The test sees the old stage: 0 becomes 1 and sends the login, 1 becomes 2 and falls through
    // to true.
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
                // The server's count equals the list's size only when every earlier connect has
                // been accepted, so this adds at most one client per poll.
                clients.push_back({Net_Open(NetKind::Stream)});
                Net_Connect(clients.back().handle, Loopback(table.port));
            }
            NetworkPoll();
            for (HandshakeClient& client : clients) {
                if (client.stage < 2 && StepClient(client)) ++done;
            }
        }
        while (s_delivered < kHandshakes) NetworkPoll();
        // Closing is left out of the time, but must finish before the next round: the connect test
        // above compares the server's count with an empty list, so a leftover client would hold
        // back the first connect.
        state.PauseTiming();
        for (HandshakeClient& client : clients) Net_Close(client.handle);
        while (table.server->m_clientCount > 0) NetworkPoll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_NetworkHandshakes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

// ---- WebSocket ------------------------------------------------------------------

namespace {

constexpr int64_t kFrameBytes = 1024;
// 1,024 frames of 1 KiB payload each.
constexpr int64_t kFramesBytes = 1 << 20;

// 1 MiB of masked 1 KiB binary frames, as clients send them.
std::vector<uint8_t> MaskedFrames()
{
    std::vector<uint8_t> all;
    const std::vector<uint8_t> payload(kFrameBytes, 'f');
    for (int64_t at = 0; at < kFramesBytes; at += kFrameBytes) {
        // A masked frame of 1,024 bytes takes 1,032: two bytes, a 16-bit length, a 4-byte key and
        // the payload. The whole buffer is therefore 8,192 bytes longer than 1 MiB.
        int64_t size = WebSocket_FrameSize(kFrameBytes, true);
        const size_t start = all.size();
        all.resize(start + size_t(size));
        // The address is taken after the resize, which may have moved the buffer.
        WebSocket_EncodeFrame(all.data() + start, &size, payload.data(), kFrameBytes, true, false);
    }
    return all;
}

void BM_WebSocketUnpackFrames(benchmark::State& state)
{
    const std::vector<uint8_t> frames = MaskedFrames();
    std::vector<uint8_t> work(frames.size());
    zbSocket socket(eSocketType_ws, kServerMaxMessage);
    zbServer owner(true);
    socket.m_owner = &owner;
    // The state is set by hand, so the unpacking runs without a connection or handshake.
    socket.m_state = kSocketConnected;
    for (auto _ : state) {
        // Unpacking works on a writable buffer, so every round starts from fresh masked frames;
        // the copy is part of the time, here and in the XOR bench.
        std::copy(frames.begin(), frames.end(), work.begin());
        uint8_t* begin = work.data();
        uint8_t* end = begin + work.size();
        uint8_t* message = nullptr;
        int64_t length = 0;
        bool text = false;
        int64_t total = 0;
        while (socket.UnpackWebSocketFrames(begin, end, message, length, text)) total += length;
        benchmark::DoNotOptimize(total);
    }
    // Only payload counts, not frame headers, so the figure compares directly with BM_XorUnmask.
    state.SetBytesProcessed(int64_t(state.iterations()) * kFramesBytes);
}
BENCHMARK(BM_WebSocketUnpackFrames)->Unit(benchmark::kMicrosecond);

// The same bytes copied and XORed with a key per 1 KiB, without frames.
void BM_XorUnmask(benchmark::State& state)
{
    const std::vector<uint8_t> frames = MaskedFrames();
    std::vector<uint8_t> work(frames.size());
    const uint8_t key[4] = {1, 2, 3, 4};
    for (auto _ : state) {
        std::copy(frames.begin(), frames.end(), work.begin());
        // Steps by 1 KiB regardless of frame borders and stops at 1 MiB; the last 8,192 bytes are
        // copied but not XORed.
        for (int64_t at = 0; at < kFramesBytes; at += kFrameBytes) WebSocket_Unmask(work.data() + at, kFrameBytes, key);
        benchmark::DoNotOptimize(work.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kFramesBytes);
}
BENCHMARK(BM_XorUnmask)->Unit(benchmark::kMicrosecond);

// The bench's echo server for one client, plain or behind TLS: the
// upgrade, then every message back unmasked.
class EchoPeer {
public:
    explicit EchoPeer(SSL_CTX* tls) : m_tls(tls)
    {
        m_listener = Net_Open(NetKind::Stream);
        Net_SetReuseAddress(m_listener);
        // Port 0 lets the kernel pick a free one, which getsockname reads back below.
        Net_BindAny(m_listener, 0);
        Net_Listen(m_listener, 1);
        NetAddress bound{};
        // getsockname reads the length as the room available and then overwrites it with the size
        // used.
        bound.length = sizeof bound.storage;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(bound.storage), reinterpret_cast<socklen_t*>(&bound.length));
        m_port = Net_Port(bound);
        // Started last, since Serve uses the listener. The socket already listens, so a client may
        // connect as soon as the constructor returns.
        m_thread = std::thread([this] { Serve(); });
    }
    ~EchoPeer()
    {
        // Serve must end before its listener is closed. It ends when the client closes or a read
        // fails, so the client has to be gone before this destructor runs.
        m_thread.join();
        Net_Close(m_listener);
    }
    int32_t Port() const { return m_port; }

private:
    // For both transports a positive result is a byte count and anything else ends the session.
    int64_t Read(uint8_t* data, size_t size) { return m_session != nullptr ? SSL_read(m_session, data, int(size)) : recv(m_client, data, size, 0); }
    void Write(const uint8_t* data, size_t size)
    {
        if (m_session != nullptr) {
            SSL_write(m_session, data, int(size));
        } else {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
            // SIGPIPE that would end the process.
            send(m_client, data, size, MSG_NOSIGNAL);
        }
    }
    void Serve()
    {
        pollfd entry{m_listener, POLLIN, 0};
        poll(&entry, 1, 10000);
        m_client = accept(m_listener, nullptr, nullptr);
        if (m_client < 0) return;
        // Serve treats a read of 0 or less as the end, so the socket must block while it waits for
        // data.
        fcntl(m_client, F_SETFL, fcntl(m_client, F_GETFL) & ~O_NONBLOCK);
        if (m_tls != nullptr) {
            m_session = SSL_new(m_tls);
            SSL_set_fd(m_session, m_client);
            if (SSL_accept(m_session) != 1) return Close();
        }
        std::vector<uint8_t> bytes;
        uint8_t chunk[16384];
        int64_t head = -1;
        // The request may arrive in pieces; the head's size stays negative until all of it is
        // there.
        while (head < 0) {
            const int64_t n = Read(chunk, sizeof chunk);
            if (n <= 0) return Close();
            bytes.insert(bytes.end(), chunk, chunk + n);
            head = Http_HeadSize(bytes.data(), int64_t(bytes.size()));
        }
        const char* key = nullptr;
        int64_t keyLength = 0;
        Http_FindHeader(reinterpret_cast<const char*>(bytes.data()), head, "Sec-WebSocket-Key", &key, &keyLength);
        // Base64 of a 20-byte SHA-1 digest is 28 characters, plus the terminating zero.
        char accept[29];
        WebSocket_AcceptValue(key, int32_t(keyLength), accept);
        const std::string answer = std::string("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ") + accept + "\r\n\r\n";
        Write(reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
        // Only the head is dropped: bytes read beyond it already belong to the first frame.
        bytes.erase(bytes.begin(), bytes.begin() + head);
        std::vector<uint8_t> frame;
        for (;;) {
            // The inner loop answers every complete frame and leaves a partial one for the next
            // read. With 1,500 bytes held, a 1,032-byte frame is echoed and 468 bytes stay.
            WebSocketFrame header;
            while (WebSocket_ReadFrameHeader(bytes.data(), int64_t(bytes.size()), &header) &&
                   int64_t(bytes.size()) >= header.headerSize + int64_t(header.length)) {
                uint8_t* payload = bytes.data() + header.headerSize;
                WebSocket_Unmask(payload, int64_t(header.length), header.key);
                if (header.opcode == kWsClose) return Close();
                int64_t size = WebSocket_FrameSize(int64_t(header.length), false);
                frame.resize(size_t(size));
                WebSocket_EncodeFrame(frame.data(), &size, payload, int64_t(header.length), false, header.opcode == kWsText);
                Write(frame.data(), frame.size());
                // Erased only after the write, because payload points into this buffer.
                bytes.erase(bytes.begin(), bytes.begin() + header.headerSize + int64_t(header.length));
            }
            const int64_t n = Read(chunk, sizeof chunk);
            if (n <= 0) return Close();
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
    }
    void Close()
    {
        // SSL_set_fd leaves the socket's ownership with the caller, so freeing the session does
        // not close it and the close below is still needed.
        if (m_session != nullptr) SSL_free(m_session);
        close(m_client);
    }
    // Borrowed, not freed here; null means a plain connection.
    SSL_CTX* m_tls;
    SSL* m_session = nullptr;
    NetHandle m_listener;
    int m_client = -1;
    int32_t m_port = 0;
    std::thread m_thread;
};

// Global because an atexit handler takes no arguments; it is set before the handler is registered.
std::string s_tlsFolder;

void RemoveTlsFolder() { std::system(("rm -rf '" + s_tlsFolder + "'").c_str()); }

// A self-signed certificate for "localhost", made once, trusted through
// SSL_CERT_FILE; its folder goes when the bench ends.
SSL_CTX* BenchTlsContext()
{
    static SSL_CTX* context = [] {
        // The process id keeps the folders of benches running side by side apart.
        const std::string folder = s_tlsFolder = "/tmp/quarnel-bench-tls-" + std::to_string(getpid());
        std::atexit(RemoveTlsFolder);
        std::system(("mkdir -p " + folder + " && cd " + folder +
                     " && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -keyout key.pem -out cert.pem"
                     " -subj /CN=localhost -addext subjectAltName=DNS:localhost >/dev/null 2>&1")
                        .c_str());
        // Must be in place before the client sets up its trust store; EchoRoundTrips ensures this
        // by building the peer first. The 1 replaces any inherited value.
        setenv("SSL_CERT_FILE", (folder + "/cert.pem").c_str(), 1);
        SSL_CTX* made = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(made, (folder + "/cert.pem").c_str());
        SSL_CTX_use_PrivateKey_file(made, (folder + "/key.pem").c_str(), SSL_FILETYPE_PEM);
        return made;
    }();
    return context;
}

// Round trips of a 1 KiB message through our client and the echo peer.
void EchoRoundTrips(benchmark::State& state, bool secure)
{
    // Declared before the client so that it is destroyed after it; its destructor waits for the
    // client to hang up.
    EchoPeer peer(secure ? BenchTlsContext() : nullptr);
    WebSocketUrl* url = WebSocketUrl_Parse(secure ? "wss://localhost" : "ws://localhost", false);
    // The URL text names no port, so the one the kernel gave the peer is filled in.
    url->port = peer.Port();
    {
        // The inner scope ends the client before the URL it was given is freed.
        WebSocketClient client(0, url, nullptr);
        if (client.WaitConnect(10000) != WebSocketConnect::Connected) {
            state.SkipWithError("no connection");
        } else {
            const std::vector<uint8_t> message(kFrameBytes, 'e');
            for (auto _ : state) {
                // One message is in flight at a time: the next goes out only after the echo is
                // back, so an iteration is one full round trip.
                client.Send(message.data(), int32_t(message.size()), false, kUnsentFloor);
                const uint8_t* data = nullptr;
                int32_t length = 0;
                bool text = false;
                while (!client.Receive(&data, &length, &text)) std::this_thread::yield();
            }
            // Counts the payload once per round trip, though it travels both ways.
            state.SetBytesProcessed(int64_t(state.iterations()) * kFrameBytes);
        }
    }
    WebSocketUrl_Free(url);
}

void BM_WsEcho(benchmark::State& state) { EchoRoundTrips(state, false); }
BENCHMARK(BM_WsEcho)->Unit(benchmark::kMicrosecond);

void BM_WssEcho(benchmark::State& state) { EchoRoundTrips(state, true); }
BENCHMARK(BM_WssEcho)->Unit(benchmark::kMicrosecond);

} // namespace
