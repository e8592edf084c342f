// Servers of a `quarnel` game against peers that do not play along: one
// that sends without ever reading what the server sends back, and a burst
// of connects at once. The game's memory is read from the kernel while it
// runs.
#include <fcntl.h>
#include <poll.h>

#include <atomic>
#include <regex>

#include "common/ProcessFigures.h"
#include "runner/NetGames.h"

namespace programs_network {

namespace network_peers {

// The test's connected TCP socket to 127.0.0.1 (-1 when the connect failed).
int ConnectTo(int port)
{
    const int handle = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    if (connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return handle;
    close(handle);
    return -1;
}

// What arrives within 10 s, up to `size` bytes.
std::string ReceiveUpTo(int handle, size_t size)
{
    std::string bytes;
    char chunk[256];
    while (bytes.size() < size) {
        pollfd entry{handle, POLLIN, 0};
        if (poll(&entry, 1, 10000) <= 0) break;
        const ssize_t n = recv(handle, chunk, std::min(sizeof chunk, size - bytes.size()), 0);
        if (n <= 0) break;
        bytes.append(chunk, size_t(n));
    }
    return bytes;
}

// Sends blocks until the connection fails or `limit` bytes went; the bytes sent.
size_t SendUntilRefused(int handle, size_t limit)
{
    const timeval wait{10, 0};
    setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    const std::string block(65536, 'x');
    size_t sent = 0;
    while (sent < limit) {
        const ssize_t n = send(handle, block.data(), block.size(), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
    }
    return sent;
}

// A raw server that sends every message back to its sender and reports
// its clients coming and going.
NetGame EchoServer()
{
    NetGame game;
    game.create = Store("s", Call("network_create_server_raw", {Int(kTcp), PortArgument(), Int(8)})) + Ready();
    game.network = IfEquals(Field("type"), 1, Print("connected", {Field("socket")})) + IfEquals(Field("type"), 2, Print("disconnected", {Field("socket")})) +
                   IfEquals(Field("type"), 3, Do(Call("network_send_raw", {Field("id"), Field("buffer"), Field("size")})));
    game.step = UntilDone();
    game.endFrame = 3000;
    return game;
}

constexpr long kUnsentCapKiB = 16 * 1024;
// What else the server holds while a flood arrives: the bytes of one read
// and their event's copy, and the allocator's slack.
constexpr long kMarginKiB = 48 * 1024;

TEST_F(ProgramsNetwork, AClientThatNeverReadsIsDroppedAtTheCapWhileTheOthersAreServed)
{
    const int port = FreePort(kTcp);
    std::future<ProgramRun> run = Start("server", EchoServer(), {std::to_string(port)}, {process_figures::WithoutFreedBlocksKept()});
    ASSERT_TRUE(WaitForFile("ready")) << Errors("server");
    const int pid = process_figures::FindProcess(QUARNEL_EXECUTABLE, folder.File("cwd"));
    ASSERT_GT(pid, 0);

    const int steady = ConnectTo(port);
    ASSERT_GE(steady, 0);
    send(steady, "before", 6, MSG_NOSIGNAL);
    EXPECT_EQ(ReceiveUpTo(steady, 6), "before");
    const long baseline = process_figures::ResidentKiB(pid);

    // The flood: a client that only sends, far more than the cap.
    const int flooder = ConnectTo(port);
    ASSERT_GE(flooder, 0);
    std::atomic<bool> flooding{true};
    size_t flooded = 0;
    std::thread sender([&] {
        flooded = SendUntilRefused(flooder, size_t(384) << 20);
        flooding = false;
    });
    long peak = baseline;
    while (flooding) {
        peak = std::max(peak, process_figures::ResidentKiB(pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sender.join();
    close(flooder);
    EXPECT_LT(flooded, size_t(384) << 20) << "the server never dropped the flooding client";
    EXPECT_LT(peak - baseline, kUnsentCapKiB + kMarginKiB) << "baseline " << baseline << " KiB, peak " << peak << " KiB";

    // The other client is still served.
    send(steady, "after", 5, MSG_NOSIGNAL);
    EXPECT_EQ(ReceiveUpTo(steady, 5), "after");
    folder.Write("data/TestGame/done", "1");
    const ProgramRun done = run.get();
    close(steady);
    EXPECT_EQ(done.exitCode, 0) << done.output << Errors("server");
    EXPECT_TRUE(std::regex_search(done.output, std::regex(R"(\nSocket\(2\): \d+ bytes would wait unsent, more than the 16777216 allowed - connection dropped\n)")))
        << done.output;
    EXPECT_TRUE(StartsInOrder(done.output, {"connected 1", "connected 2", "Client(2) Disconnected: ", "disconnected 2"})) << done.output;
    EXPECT_EQ(done.output.find("disconnected 1"), std::string::npos) << done.output;
}

TEST_F(ProgramsNetwork, TheGamesOwnSocketFailsItsSendsOnceAPeerThatNeverReadsPassesTheCap)
{
    // The peer takes the connection and reads nothing.
    int port = 0;
    const int listener = ListenOnLoopback(&port);
    std::atomic<int> held{-1};
    std::thread peer([listener, &held] { held = accept(listener, nullptr, nullptr); });
    NetGame game;
    std::string create;
    const Expr block = FilledBuffer("b", 1 << 20, 'm', &create);
    const Expr c = Global("c");
    // A 64 KiB message size: the cap is its floor, 4 MiB.
    game.create = create + Store("c", Call("network_create_socket", {Int(kTcp)})) + Do(Call("network_set_config", {Int(8), c, Int(65536)})) +
                  Print("connect", {Call("network_connect_raw", {c, Str("127.0.0.1"), PortArgument()})}) + Store("r", Int(0));
    game.step = Store("r", Call("network_send_raw", {c, block, Int(1 << 20)})) + IfEquals(Global("r"), -1, Print("refused", {}) +
                Print("then", {Call("network_send_raw", {c, block, Int(16)})}) + End());
    const ProgramRun run = Run("game", game, {std::to_string(port)});
    shutdown(listener, SHUT_RDWR);
    peer.join();
    close(listener);
    if (held >= 0) close(held);
    EXPECT_EQ(run.exitCode, 0) << run.output << Errors("game");
    EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(\nconnect 0\n(.*\n)*Socket\(0\): \d+ bytes would wait unsent, more than the 4194304 allowed - connection dropped\nrefused\nthen -1\n)")))
        << run.output;
}

TEST_F(ProgramsNetwork, TwoHundredConnectsAtOnceAreAllAcceptedWithinAFewFrames)
{
    constexpr int kClients = 200;
    const int port = FreePort(kTcp);
    NetGame game;
    game.create = Do(Call("network_create_server_raw", {Int(kTcp), PortArgument(), Int(250)})) + Store("n", Int(0)) + Ready();
    // Only connects arrive until the game ends.
    game.network = IfEquals(Field("type"), 1, Store("n", {Global("n").code + "push.i 1\nadd.i.v\n"})) +
                   IfEquals(Global("n"), 1, Print("first", {Global("frames")})) + IfEquals(Global("n"), kClients, Print("all", {Global("frames")}) + End());
    std::future<ProgramRun> run = Start("server", game, {std::to_string(port)});
    ASSERT_TRUE(WaitForFile("ready")) << Errors("server");

    // Every connect starts before the first is answered.
    std::vector<int> clients;
    for (int i = 0; i < kClients; ++i) {
        const int handle = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address = Loopback(port);
        connect(handle, reinterpret_cast<sockaddr*>(&address), sizeof address);
        clients.push_back(handle);
    }
    const ProgramRun done = run.get();
    for (const int handle : clients) close(handle);
    EXPECT_EQ(done.exitCode, 0) << done.output << Errors("server");
    std::smatch first, all;
    ASSERT_TRUE(std::regex_search(done.output, first, std::regex(R"(\nfirst (\d+)\n)"))) << done.output;
    ASSERT_TRUE(std::regex_search(done.output, all, std::regex(R"(\nall (\d+)\n)"))) << done.output;
    // The connects themselves take a few frames on a loaded machine; one
    // accept a frame would take 200.
    EXPECT_LE(std::stoi(all[1]) - std::stoi(first[1]), 20) << done.output;
}

} // namespace network_peers

} // namespace programs_network
