// WebSocket end to end through the built `quarnel`: type-6 servers upgrade
// clients and read their frames, type-6 and type-7 sockets connect out
// (wss through a TLS front of the test with certificates it makes at run
// time), and a small peer of the test plays a browser or a web server.
#include <poll.h>
#include <sys/wait.h>

#include <openssl/ssl.h>

#include <atomic>
#include <cstdlib>
#include <regex>

#include "common/ProcessFigures.h"
#include "networking/Network_WebSocket.h"
#include "runner/NetGames.h"

namespace programs_network {

namespace {

constexpr int kWs = 6, kWss = 7;
constexpr int kSendBinary = 1, kSendText = 2;

// A text the test gave on the command line: `fromEnd` 1 is the last one.
Expr TextArgument(int fromEnd)
{
    return Call("parameter_string", {{Call("parameter_count", {}).code + "push.i " + std::to_string(fromEnd) + "\nsub.i.v\n"}});
}

// The value is worked out before its line starts, so that what it logs
// comes first.
std::string Report(const std::string& label, const Expr& value) { return Store("said", value) + Print(label, {Global("said")}); }

// Data events with their message type (undefined for plain sockets).
std::string PrintData()
{
    return IfEquals(Field("type"), 3, Print("data", {Field("id"), Field("size"), Field("message_type"), Call("buffer_peek", {Field("buffer"), Int(0), Int(1)})}));
}

// The test's own end of a TCP connection to 127.0.0.1.
class Peer {
public:
    explicit Peer(int port)
    {
        m_handle = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(port);
        m_connected = connect(m_handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    explicit Peer(int handle, bool) : m_handle(handle), m_connected(true) {}
    ~Peer() { close(m_handle); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    bool Connected() const { return m_connected; }
    void Send(const std::string& bytes) { send(m_handle, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Bytes until `size` arrived, the peer closed or 10 s passed.
    std::string Receive(size_t size)
    {
        std::string bytes;
        char chunk[4096];
        while (bytes.size() < size) {
            pollfd entry{m_handle, POLLIN, 0};
            if (poll(&entry, 1, 10000) <= 0) break;
            const ssize_t n = recv(m_handle, chunk, std::min(sizeof chunk, size - bytes.size()), 0);
            if (n <= 0) break;
            bytes.append(chunk, size_t(n));
        }
        return bytes;
    }
    // Bytes up to and including the end of an HTTP head.
    std::string ReceiveHead()
    {
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos) {
            const std::string byte = Receive(1);
            if (byte.empty()) break;
            head += byte;
        }
        return head;
    }
    int Handle() const { return m_handle; }

private:
    int m_handle;
    bool m_connected;
};

// A frame as a client sends it: masked with a fixed key.
std::string ClientFrame(int first, const std::string& payload)
{
    std::string frame(1, char(first));
    const uint64_t n = payload.size();
    if (n <= 125) {
        frame += char(0x80 | n);
    } else if (n < 65536) {
        frame += char(0x80 | 126);
        frame += char(n >> 8), frame += char(n & 0xFF);
    } else {
        frame += char(0x80 | 127);
        for (int i = 7; i >= 0; --i) frame += char((n >> (8 * i)) & 0xFF);
    }
    const char key[4] = {0x11, 0x22, 0x33, 0x44};
    frame.append(key, 4);
    for (size_t i = 0; i < n; ++i) frame += char(payload[i] ^ key[i % 4]);
    return frame;
}

// The RFC's sample key and its accept value.
constexpr char kSampleKey[] = "dGhlIHNhbXBsZSBub25jZQ==";
constexpr char kSampleAccept[] = "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=";

std::string Upgrade(const std::string& headers) { return "GET /chat HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n"; }

std::string GoodUpgrade() { return Upgrade("Upgrade: websocket\r\nConnection: keep-alive, Upgrade\r\nSec-WebSocket-Key: " + std::string(kSampleKey) + "\r\n"); }

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// A game that serves WebSocket clients raw on the port of its last argument
// and prints their events until the test writes "done".
NetGame RawWebSocketServer()
{
    NetGame game;
    game.create = Store("s", Call("network_create_server_raw", {Int(kWs), PortArgument(), Int(8)})) + Ready();
    game.network = PrintEvent() + PrintData();
    game.step = UntilDone();
    game.endFrame = 3000;
    return game;
}

} // namespace

TEST_F(ProgramsNetwork, GamesTalkThroughWebSocketServers)
{
    const std::string packetPort = std::to_string(FreePort(kTcp)), rawPort = std::to_string(FreePort(kTcp));
    NetGame server;
    server.create = Store("p", Call("network_create_server", {Int(kWs), PortArgument(2), Int(4)})) +
                    Store("q", Call("network_create_server_raw", {Int(kWs), PortArgument(1), Int(4)})) + Print("servers", {Global("p"), Global("q")}) +
                    Store("n", Int(0)) + Ready();
    server.network = PrintEvent() + PrintData() + IfEquals(Field("type"), 3, Store("n", {Global("n").code + "push.i 1\nadd.i.v\n"})) +
                     IfEquals(Global("n"), 3, End());
    std::future<ProgramRun> serverRun = Start("server", server, {packetPort, rawPort});
    ASSERT_TRUE(WaitForFile("ready")) << Errors("server");

    NetGame client;
    std::string create;
    const Expr packet = FilledBuffer("packet", 10, 7, &create);
    const Expr text = FilledBuffer("text", 5, 'h', &create);
    const Expr binary = FilledBuffer("binary", 3, 0xB1, &create);
    // The packet socket names its server by an IPv6 literal with the port in
    // the URL; the raw one by a bare address, taking the type's scheme.
    create += Do(Call("network_set_config", {Int(0), Int(10000)})) + Store("c", Call("network_create_socket", {Int(kWs)})) +
              Report("packet connect", Call("network_connect", {Global("c"), TextArgument(2), Int(0)})) +
              Report("packet sent", Call("network_send_packet", {Global("c"), packet, Int(10)})) + Store("r", Call("network_create_socket", {Int(kWs)})) +
              Report("raw connect", Call("network_connect_raw", {Global("r"), Str("127.0.0.1"), PortArgument(1)})) +
              Report("text sent", Call("network_send_raw", {Global("r"), text, Int(5), Int(kSendText)})) +
              Report("binary sent", Call("network_send_raw", {Global("r"), binary, Int(3), Int(kSendBinary)}));
    client.create = create;
    client.step = IfEquals(Global("frames"), 30, End());
    const ProgramRun clientRun = Run("client", client, {"ws://[::1]:" + packetPort + "/game?room=1", rawPort});
    const ProgramRun serverDone = serverRun.get();

    EXPECT_EQ(clientRun.exitCode, 0) << clientRun.output << Errors("client");
    EXPECT_TRUE(LinesInOrder(clientRun.output, {"Socket(0): WebSocket connection established", "Socket(0): Handshake completed.", "packet connect 0",
                                                "packet sent 10", "raw connect 0", "text sent 5", "binary sent 3"}))
        << clientRun.output;
    EXPECT_EQ(serverDone.exitCode, 0) << serverDone.output << Errors("server");
    // The packet server posts its client only after the upgrade and the
    // login; the raw one at the upgrade. Packets travel as binary messages.
    EXPECT_TRUE(StartsInOrder(serverDone.output, {"servers 0 1", "Socket(2): WebSocket handshake completed, switching to WS protocol.", "ev 1 0 2 ",
                                                  "data 2 10 1 7"}))
        << serverDone.output;
    EXPECT_TRUE(StartsInOrder(serverDone.output, {"Socket(3): WebSocket handshake completed, switching to WS protocol.", "ev 1 1 3 ", "data 3 5 2 104",
                                                  "data 3 3 1 177"}))
        << serverDone.output;
}

TEST_F(ProgramsNetwork, PingsThatAreNeverReadGetOnePongAtATime)
{
    const int port = FreePort(kTcp);
    std::future<ProgramRun> run = Start("game", RawWebSocketServer(), {std::to_string(port)}, {process_figures::WithoutFreedBlocksKept()});
    ASSERT_TRUE(WaitForFile("ready")) << Errors("game");
    const int pid = process_figures::FindProcess(QUARNEL_EXECUTABLE, folder.File("cwd"));
    ASSERT_GT(pid, 0);
    Peer pinger(port);
    ASSERT_TRUE(pinger.Connected());
    pinger.Send(GoodUpgrade());
    EXPECT_EQ(pinger.ReceiveHead().rfind("HTTP/1.1 101 ", 0), 0u);
    const long baseline = process_figures::ResidentKiB(pid);
    // 256 MiB of pings, and not one pong read.
    const std::string ping = ClientFrame(0x89, std::string(1 << 20, 'p'));
    long peak = baseline;
    for (int i = 0; i < 256; ++i) {
        pinger.Send(ping);
        peak = std::max(peak, process_figures::ResidentKiB(pid));
    }
    // The answers that wait are one pong, within the 16 MiB cap; besides it,
    // what one read and the allocator hold, which a sanitized build's shadow
    // memory and redzones make 37 to 98 MiB on a loaded machine: a queue of
    // every pong would hold the 256 MiB of pings that went in.
    EXPECT_LT(peak - baseline, 160 * 1024) << "baseline " << baseline << " KiB, peak " << peak << " KiB";
    // The client was never dropped: what it says next is read.
    pinger.Send(ClientFrame(0x81, "still"));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    folder.Write("data/TestGame/done", "1");
    const ProgramRun done = run.get();
    EXPECT_EQ(done.exitCode, 0) << done.output << Errors("game");
    EXPECT_TRUE(StartsInOrder(done.output, {"ev 1 0 1 ", "data 1 5 2 115"})) << done.output;
    EXPECT_EQ(done.output.find("connection dropped"), std::string::npos) << done.output;
}

TEST_F(ProgramsNetwork, WebSocketServerUpgradesAndReadsFrames)
{
    const int port = FreePort(kTcp);
    std::future<ProgramRun> run = Start("game", RawWebSocketServer(), {std::to_string(port)});
    ASSERT_TRUE(WaitForFile("ready")) << Errors("game");
    std::string upgradeAnswer, pong;
    {
        Peer browser(port);
        ASSERT_TRUE(browser.Connected());
        // The request in two pieces, and the first frames in the same write
        // as its end.
        const std::string request = GoodUpgrade();
        browser.Send(request.substr(0, 20));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        browser.Send(request.substr(20) + ClientFrame(0x01, "Hel") + ClientFrame(0x00, "lo "));
        upgradeAnswer = browser.ReceiveHead();
        browser.Send(ClientFrame(0x80, "there") + ClientFrame(0x82, "A") + ClientFrame(0x89, "ping-bytes") + ClientFrame(0x82, "B"));
        pong = browser.Receive(12);
        // 300 bytes take the 16-bit length, 70000 the 64-bit one; the first
        // is split over two writes.
        const std::string medium = ClientFrame(0x82, std::string(300, 'm'));
        browser.Send(medium.substr(0, 100));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        browser.Send(medium.substr(100) + ClientFrame(0x82, std::string(70000, 'l')));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        browser.Send(ClientFrame(0x88, std::string("\x03\xe8", 2)));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(upgradeAnswer, "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
                                 std::string(kSampleAccept) + "\r\n\r\n");
    EXPECT_EQ(pong, "\x8a\x0aping-bytes");
    {
        Peer odd(port);
        odd.Send(GoodUpgrade());
        odd.ReceiveHead();
        odd.Send(ClientFrame(0x83, "xyz"));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    {
        // A length of 2^33 must not wrap into a small or negative one.
        Peer huge(port);
        huge.Send(GoodUpgrade());
        huge.ReceiveHead();
        huge.Send(std::string("\x82\xff\x00\x00\x00\x02\x00\x00\x00\x00\x11\x22\x33\x44", 14) + std::string(100, 'z'));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        huge.Send(ClientFrame(0x82, "C"));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    folder.Write("data/TestGame/done", "1");
    const ProgramRun done = run.get();
    EXPECT_EQ(done.exitCode, 0) << done.output << Errors("game");
    // Client 1 (the browser) sends a message in three frames, then two
    // around a ping, then a 300- and a 70000-byte one, then a close.
    EXPECT_TRUE(StartsInOrder(done.output, {"Socket(1): WebSocket handshake completed, switching to WS protocol.", "ev 1 0 1 ", "data 1 11 2 72",
                                            "data 1 1 1 65", "data 1 1 1 66", "data 1 300 1 109", "data 1 70000 1 108",
                                            "Socket(1): Connection closed, error code 1000.", "ev 2 0 1 "}))
        << done.output;
    // Later clients may reuse the browser's id.
    EXPECT_TRUE(std::regex_search(done.output, std::regex(R"(\nSocket\(\d\): Unknown WebSocket opcode 3 \(header is 0x83, length is 9\)\n)"))) << done.output;
    EXPECT_TRUE(std::regex_search(done.output, std::regex(R"(\nWARNING: Discarding 8589934592 byte message on socket \d - use network_set_config)")))
        << done.output;
    // The frame after the huge one lies inside its announced payload.
    EXPECT_FALSE(std::regex_search(done.output, std::regex(R"(\ndata \d 1 1 67\n)"))) << done.output;
}

TEST_F(ProgramsNetwork, WebSocketUpgradesThatFailDropTheClient)
{
    struct Case {
        const char* title;
        std::string request;
        std::string reason;
    };
    const std::string key = "Sec-WebSocket-Key: " + std::string(kSampleKey) + "\r\n";
    const Case cases[] = {
        {"no key", Upgrade("Upgrade: websocket\r\nConnection: Upgrade\r\n"), "'Sec-WebSocket-Key' was not sent"},
        {"no connection", Upgrade("Upgrade: websocket\r\n" + key), "'Connection' was not sent"},
        {"no upgrade", Upgrade("Connection: Upgrade\r\n" + key), "'Upgrade' was not sent"},
        {"another protocol", Upgrade("Upgrade: h2c\r\nConnection: Upgrade\r\n" + key), "'Upgrade' is not 'websocket'"},
        {"connection without the token", Upgrade("Upgrade: websocket\r\nConnection: keep-alive\r\n" + key), "'Connection' does not contain 'Upgrade'"},
        {"not a request", "HELO\r\n\r\n", "first packet isn't a HTTP request"},
        {"a head without end", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'x'), "request head longer than 8192 bytes"},
    };
    const int port = FreePort(kTcp);
    // The one client that is upgraded ends the game with its event.
    NetGame game = RawWebSocketServer();
    game.network += IfEquals(Field("type"), 1, End());
    std::future<ProgramRun> run = Start("game", game, {std::to_string(port)});
    ASSERT_TRUE(WaitForFile("ready")) << Errors("game");
    std::vector<std::string> answers;
    for (const Case& c : cases) {
        Peer peer(port);
        peer.Send(c.request);
        // The server closes without an answer.
        answers.push_back(peer.Receive(1));
    }
    std::string lowerCase;
    {
        // Header names and the token compare without case.
        Peer peer(port);
        peer.Send(Upgrade("upgrade: WebSocket\r\nconnection: upgrade\r\nsec-websocket-key: " + std::string(kSampleKey) + "\r\n"));
        lowerCase = peer.ReceiveHead();
    }
    const ProgramRun done = run.get();
    EXPECT_EQ(done.exitCode, 0) << done.output << Errors("game");
    // Each dropped client's entry is free again when the next one comes.
    std::vector<std::string> reasons;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(answers[i], "") << cases[i].title;
        reasons.push_back("Socket(1): WS handshake failed (" + cases[i].reason + ").");
    }
    EXPECT_TRUE(LinesInOrder(done.output, reasons)) << done.output;
    EXPECT_TRUE(LinesInOrder(done.output, {"Request data: H E L O 0d 0a 0d 0a"})) << done.output;
    EXPECT_NE(lowerCase.find(kSampleAccept), std::string::npos) << lowerCase;
    // Only the last client got as far as an event.
    EXPECT_EQ(Count(done.output, "\nev 1 "), 1u) << done.output;
    EXPECT_TRUE(StartsInOrder(done.output, {"ev 1 0 1 "})) << done.output;
}

TEST_F(ProgramsNetwork, WebSocketUrlsThatCannotBeParsedFail)
{
    const char* urls[] = {"ftp://127.0.0.1/", "ws://", "ws://host:", "ws://host:65536", "ws://host:80x", "ws://[::1]x", "ws://:80/"};
    NetGame game;
    game.create = Store("w", Call("network_create_socket", {Int(kWs)}));
    for (const char* url : urls) game.create += Report(url, Call("network_connect", {Global("w"), Str(url), Int(0)}));
    game.create += End();
    const ProgramRun run = Run("game", game);
    EXPECT_EQ(run.exitCode, 0) << run.output << Errors("game");
    for (const char* url : urls) EXPECT_TRUE(LinesInOrder(run.output, {"Unable to parse WebSocket URL '" + std::string(url) + "'", std::string(url) + " -1"})) << url << "\n" << run.output;
}

// A one-connection web server of the test: answers the upgrade with
// `answer` (the accept value written where "ACCEPT" stands), then sends
// `after`, then keeps the connection until the client ends it.
class WebPeer {
public:
    WebPeer(std::string answer, std::string after) : m_answer(std::move(answer)), m_after(std::move(after))
    {
        m_listener = ListenOnLoopback(&m_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~WebPeer()
    {
        shutdown(m_listener, SHUT_RDWR);
        close(m_listener);
        m_thread.join();
    }
    int Port() const { return m_port; }
    std::string Request() const { return m_request; }
    std::string Rest() const { return m_rest; }

private:
    void Serve()
    {
        const int handle = accept(m_listener, nullptr, nullptr);
        if (handle < 0) return;
        Peer client(handle, true);
        m_request = client.ReceiveHead();
        const size_t keyAt = m_request.find("Sec-WebSocket-Key: ");
        std::string answer = m_answer;
        if (const size_t at = answer.find("ACCEPT"); at != std::string::npos && keyAt != std::string::npos) {
            char accept[29];
            WebSocket_AcceptValue(m_request.c_str() + keyAt + 19, 24, accept);
            answer.replace(at, 6, accept);
        }
        client.Send(answer);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        client.Send(m_after);
        m_rest = client.Receive(1 << 20);
    }
    std::string m_answer, m_after, m_request, m_rest;
    int m_listener;
    int m_port = 0;
    std::thread m_thread;
};

TEST_F(ProgramsNetwork, WebSocketClientChecksTheServersAnswer)
{
    const std::string upgraded = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: ACCEPT\r\n\r\n";
    WebPeer missing("HTTP/1.1 404 Not Found\r\nContent-Length: 19\r\n\r\nno such\r\nplace here", "");
    WebPeer forged("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: AAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\n\r\n", "");
    // After the upgrade the server sends a text and closes with 1001.
    WebPeer closing(upgraded, std::string("\x81\x02hi\x88\x02\x03\xe9", 8));
    NetGame game;
    std::string create;
    const Expr b = FilledBuffer("b", 4, 1, &create);
    const Expr w = Global("w");
    create += Do(Call("network_set_config", {Int(0), Int(5000)})) + Store("w", Call("network_create_socket", {Int(kWs)})) +
              Report("missing", Call("network_connect_raw", {w, Str("ws://127.0.0.1/chat"), Int(missing.Port())})) +
              Report("forged", Call("network_connect_raw", {w, Str("ws://127.0.0.1/chat"), Int(forged.Port())})) +
              Report("closing", Call("network_connect_raw", {w, Str("ws://127.0.0.1/chat"), Int(closing.Port())})) +
              Store("s", Call("network_create_socket", {Int(kWss)})) +
              Report("insecure", Call("network_connect_raw", {Global("s"), Str("ws://127.0.0.1"), PortArgument()}));
    game.create = create;
    game.network = PrintData();
    game.step = IfEquals(Global("frames"), 60, Report("late send", Call("network_send_raw", {w, b, Int(4), Int(kSendBinary)})) + End());
    const ProgramRun run = Run("game", game, {std::to_string(FreePort(kTcp))});
    EXPECT_EQ(run.exitCode, 0) << run.output << Errors("game");
    EXPECT_TRUE(LinesInOrder(run.output, {"Socket(0): Bad HTTP response code from server (404)", "Socket(0): no such", "Socket(0): place here", "missing -1",
                                          "Socket(0): WebSocket upgrade failed (wrong 'Sec-WebSocket-Accept')", "forged -1",
                                          "Socket(0): WebSocket connection established", "closing 0",
                                          "Socket type is eSocketType_wss, but URL (ws://127.0.0.1) is insecure - upgrading to wss://", "insecure -1",
                                          "data 0 2 2 104", "Attempted to send packet on closed WebSocket", "late send -1"}))
        << run.output;
    // The worker notices the close while the game may still run its start.
    EXPECT_TRUE(LinesInOrder(run.output, {"Socket(0): WebSocket connection established", "Socket(0) - Lost connection to 127.0.0.1",
                                          "Attempted to send packet on closed WebSocket"}))
        << run.output;
    EXPECT_EQ(Count(run.output, "Lost connection"), 1u) << run.output;
    // The request: the path, a 16-byte key in Base64; the client's frames
    // are masked (the close answer carries the mask bit).
    EXPECT_NE(closing.Request().find("GET /chat HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(closing.Port()) + "\r\n"), std::string::npos)
        << closing.Request();
    EXPECT_TRUE(std::regex_search(closing.Request(), std::regex("\r\nSec-WebSocket-Key: [A-Za-z0-9+/]{22}==\r\n"))) << closing.Request();
    ASSERT_GE(closing.Rest().size(), 2u);
    EXPECT_EQ(uint8_t(closing.Rest()[0]), 0x88);
    EXPECT_EQ(uint8_t(closing.Rest()[1]), 0x82);
}

} // namespace programs_network

namespace programs_network {

namespace {

// Keys and certificates made for this run by the openssl tool: a test CA,
// a certificate it signed for "localhost", one it signed for another
// name, and a self-signed one for "localhost".
class TestCertificates {
public:
    explicit TestCertificates(const std::string& folder) : m_folder(folder)
    {
        const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1";
        m_made = Openssl("req -x509" + ec + " -keyout ca.key -out ca.pem -subj /CN=QuarnelTestCA") && Signed("good", "localhost") &&
                 Signed("wrong", "otherhost") &&
                 Openssl("req -x509" + ec + " -keyout self.key -out self.pem -subj /CN=localhost -addext subjectAltName=DNS:localhost");
    }
    bool Made() const { return m_made; }
    std::string File(const std::string& name) const { return m_folder + "/" + name; }

private:
    bool Openssl(const std::string& command) const
    {
        return std::system(("cd '" + m_folder + "' && openssl " + command + " >/dev/null 2>&1").c_str()) == 0;
    }
    bool Signed(const std::string& name, const std::string& host) const
    {
        std::ofstream(File(name + ".ext")) << "subjectAltName=DNS:" << host << "\n";
        return Openssl("req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + name + ".key -out " + name + ".csr -subj /CN=" + host) &&
               Openssl("x509 -req -in " + name + ".csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 1 -out " + name + ".pem -extfile " + name + ".ext");
    }
    std::string m_folder;
    bool m_made = false;
};

// A TLS front of the test for one connection: TLS with the certificate
// outside, plain TCP to the game's own WebSocket server inside.
class TlsFront {
public:
    TlsFront(const std::string& certificate, const std::string& key, int upstreamPort) : m_upstreamPort(upstreamPort)
    {
        m_context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_chain_file(m_context, certificate.c_str());
        SSL_CTX_use_PrivateKey_file(m_context, key.c_str(), SSL_FILETYPE_PEM);
        m_listener = ListenOnLoopback(&m_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~TlsFront()
    {
        m_stop = true;
        shutdown(m_listener, SHUT_RDWR);
        close(m_listener);
        m_thread.join();
        SSL_CTX_free(m_context);
    }
    int Port() const { return m_port; }

private:
    void Serve()
    {
        const int outside = accept(m_listener, nullptr, nullptr);
        if (outside < 0) return;
        SSL* tls = SSL_new(m_context);
        SSL_set_fd(tls, outside);
        if (SSL_accept(tls) == 1) Pump(tls, outside);
        SSL_free(tls);
        close(outside);
    }
    void Pump(SSL* tls, int outside)
    {
        Peer inside(m_upstreamPort);
        char chunk[16384];
        while (!m_stop) {
            pollfd entries[2] = {{outside, POLLIN, 0}, {inside.Handle(), POLLIN, 0}};
            if (SSL_pending(tls) == 0 && poll(entries, 2, 50) <= 0) continue;
            if (SSL_pending(tls) > 0 || (entries[0].revents & (POLLIN | POLLHUP)) != 0) {
                const int n = SSL_read(tls, chunk, sizeof chunk);
                if (n <= 0) return;
                inside.Send(std::string(chunk, size_t(n)));
            }
            if ((entries[1].revents & (POLLIN | POLLHUP)) != 0) {
                const ssize_t n = recv(inside.Handle(), chunk, sizeof chunk, 0);
                if (n <= 0 || SSL_write(tls, chunk, int(n)) <= 0) return;
            }
        }
    }
    SSL_CTX* m_context;
    int m_upstreamPort;
    int m_listener;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

TEST_F(ProgramsNetwork, SecureWebSocketsCheckTheServersCertificate)
{
    const TestCertificates certificates(folder.File(""));
    ASSERT_TRUE(certificates.Made());
    const int serverPort = FreePort(kTcp);
    TlsFront good(certificates.File("good.pem"), certificates.File("good.key"), serverPort);
    TlsFront self(certificates.File("self.pem"), certificates.File("self.key"), serverPort);
    TlsFront wrong(certificates.File("wrong.pem"), certificates.File("wrong.key"), serverPort);
    NetGame game;
    std::string create;
    const Expr text = FilledBuffer("text", 6, 's', &create);
    create += Do(Call("network_set_config", {Int(0), Int(10000)})) + Store("s", Call("network_create_server_raw", {Int(kWs), PortArgument(4), Int(4)})) +
              Store("w", Call("network_create_socket", {Int(kWss)})) +
              Report("trusted", Call("network_connect_raw", {Global("w"), Str("wss://localhost/secure"), PortArgument(3)})) +
              Report("text sent", Call("network_send_raw", {Global("w"), text, Int(6), Int(kSendText)})) +
              Store("x", Call("network_create_socket", {Int(kWss)})) +
              Report("self-signed", Call("network_connect_raw", {Global("x"), Str("localhost"), PortArgument(2)})) +
              Report("wrong name", Call("network_connect_raw", {Global("x"), Str("wss://localhost"), PortArgument(1)}));
    game.create = create;
    game.network = PrintData() + IfEquals(Field("type"), 3, End());
    const ProgramRun run = Run("game", game,
                               {std::to_string(serverPort), std::to_string(good.Port()), std::to_string(self.Port()), std::to_string(wrong.Port())},
                               {"SSL_CERT_FILE=" + certificates.File("ca.pem"), "SSL_CERT_DIR=" + folder.File("no-certificates")});
    EXPECT_EQ(run.exitCode, 0) << run.output << Errors("game");
    EXPECT_TRUE(LinesInOrder(run.output, {"Socket(1): WebSocket connection established", "trusted 0", "text sent 6"})) << run.output;
    EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(\nSocket\(3\): WebSocket connection failed \(TLS handshake failed: certificate verification failed \(self.signed certificate\)\)\nself-signed -1\n)")))
        << run.output;
    EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(\nSocket\(3\): WebSocket connection failed \(TLS handshake failed: certificate verification failed \(hostname mismatch\)\)\nwrong name -1\n)")))
        << run.output;
    // The message went through the front to the game's own server.
    EXPECT_TRUE(StartsInOrder(run.output, {"text sent 6", "data 2 6 2 115"})) << run.output;
}

} // namespace programs_network
