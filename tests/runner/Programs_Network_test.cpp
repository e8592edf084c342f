// Sockets end to end through the built `quarnel`: bytecode games open
// servers and sockets on the loopback interface, at ports the kernel chose
// and the test hands over on the command line, and print every networking
// event (asynchronous subtype 68) as json_encode shows its map. Two games
// talk to each other, a game talks to its own server, or a small peer of the
// test plays the other end.
#include <regex>

#include "runner/CompanionPortLock.h"
#include "runner/NetGames.h"

namespace programs_network {

// ---- two games ------------------------------------------------------------------

TEST_F(ProgramsNetwork, PacketClientTalksToAPacketServerInAnotherGame)
{
    // The kernel-chosen port goes to both games as their last command-line argument, where
    // PortArgument() finds it, so the two agree on a port without a fixed number in the test.
    const std::string port = std::to_string(FreePort(kTcp));
    NetGame server;
    server.create = Store("s", Call("network_create_server", {Int(kTcp), PortArgument(), Int(4)})) + Print("server", {Global("s")}) + Ready();
    // The server ends on the disconnect (type 2), not on a data event, so both packets must have
    // been delivered before it stops.
    server.network = PrintEvent() + IfEquals(Field("type"), 2, End());
    std::future<ProgramRun> serverRun = Start("server", server, {port});
    // The client may only start once the server listens. Ready() stands after the server's
    // creation in the create code, so the file shows that the port is open.
    ASSERT_TRUE(WaitForFile("ready")) << Errors("server");

    NetGame client;
    std::string sends;
    // FilledBuffer appends the code that makes the buffer to `sends` and returns the expression
    // that names it. The sends are appended after that, so the buffers exist when they run.
    const Expr small = FilledBuffer("small", 10, 7, &sends);
    const Expr large = FilledBuffer("large", 100000, 9, &sends);
    // Each result counts the 12-byte packet header too: 10 + 12 = 22 and 100000 + 12 = 100012. The
    // destroy directly after the sends must not lose queued bytes, since the server still expects
    // the large packet whole.
    sends += Print("sent", {Call("network_send_packet", {Global("c"), small, Int(10)}), Call("network_send_packet", {Global("c"), large, Int(100000)})}) +
             Do(Call("network_destroy", {Global("c")}));
    client.create = Do(Call("network_set_config", {Int(0), Int(5000)})) + Store("c", Call("network_create_socket", {Int(kTcp)})) +
                    Store("r", Call("network_connect_async", {Global("c"), Str("127.0.0.1"), PortArgument()})) + Print("async", {Global("r")});
    // End() stands outside the condition, so a failed connect also ends the client; the missing
    // "sent" line then fails the test.
    client.network = PrintEvent() + IfEquals(Field("succeeded"), 1, sends) + End();
    const ProgramRun clientRun = Run("client", client, {port});
    // The server leaves only after the client's disconnect, so its result is collected after the
    // client's run. Asking for it earlier would block.
    const ProgramRun serverDone = serverRun.get();

    EXPECT_EQ(clientRun.exitCode, 0) << clientRun.output << Errors("client");
    EXPECT_TRUE(LinesInOrder(clientRun.output, {"async 0", "ev 4 0 0 1 [::ffff:127.0.0.1]:" + port + " " + port + " 6", "sent 22 100012"}))
        << clientRun.output;
    EXPECT_EQ(serverDone.exitCode, 0) << serverDone.output << Errors("server");
    // The accepted client's events carry its server; its port field is the
    // server's own port. A data event's buffer is deleted after the event,
    // so the large packet's is buffer 1 when it came in the small one's
    // step and buffer 0 again when it came in a later one.
    const std::string ip = "::ffff:127.0.0.1";
    // Only line starts are compared here, because the buffer number of the large packet depends on
    // how the reads fall into steps.
    EXPECT_TRUE(StartsInOrder(serverDone.output, {"server 0", "ev 1 0 1 " + port + " ", "ev 3 1 10 0 ref buffer 0 " + ip + " " + port + " 7",
                                                 "ev 3 1 100000 0 ref buffer ", "ev 2 0 1 " + port + " "}))
        << serverDone.output;
    // This pins down the rest of the large packet's line, which the prefix above leaves open:
    // buffer 0 or 1, then the same address, port and tail as the small packet's event.
    EXPECT_TRUE(std::regex_search(serverDone.output, std::regex("\nev 3 1 100000 0 ref buffer [01] ::ffff:127\\.0\\.0\\.1 " + port + " 7\n")))
        << serverDone.output;
}

TEST_F(ProgramsNetwork, UdpGamesExchangeFramedAndRawDatagrams)
{
    const std::string port = std::to_string(FreePort(kUdp));
    NetGame server;
    std::string reply;
    // The code that makes the buffer is part of `reply`, which runs in the network event, so each
    // datagram answered makes another buffer. The expected buffer numbers count on that.
    const Expr four = FilledBuffer("four", 4, 1, &reply);
    // The reply goes to the address and port found in the event, since the client never names a
    // port of its own. With its header it is 4 + 12 = 16 bytes.
    reply += Print("reply", {Call("network_send_udp", {Global("s"), Field("ip"), Field("port"), four, Int(4)})});
    server.create = Store("s", Call("network_create_server", {Int(kUdp), PortArgument(), Int(1)})) + Store("n", Int(0)) + Ready();
    // The count goes up after the reply, so the second datagram is answered before the server
    // ends.
    server.network = PrintEvent() + reply + Store("n", {Global("n").code + "push.i 1\nadd.i.v\n"}) + IfEquals(Global("n"), 2, End());
    std::future<ProgramRun> serverRun = Start("server", server, {port});
    ASSERT_TRUE(WaitForFile("ready")) << Errors("server");

    NetGame client;
    std::string sends;
    const Expr five = FilledBuffer("five", 5, 2, &sends);
    const Expr seven = FilledBuffer("seven", 7, 3, &sends);
    // The framed send returns 5 + 12 = 17 and the raw one 7, the payload alone. The server then
    // reports sizes 5 and 7: the header is taken off the first and the second is passed through.
    client.create = Store("c", Call("network_create_socket", {Int(kUdp)})) + sends +
                    Print("sent", {Call("network_send_udp", {Global("c"), Str("127.0.0.1"), PortArgument(), five, Int(5)}),
                                   Call("network_send_udp_raw", {Global("c"), Str("127.0.0.1"), PortArgument(), seven, Int(7)})}) +
                    Store("n", Int(0));
    // Both replies must arrive for the client to end itself, so a lost one shows up as a missing
    // event line.
    client.network = PrintEvent() + Store("n", {Global("n").code + "push.i 1\nadd.i.v\n"}) + IfEquals(Global("n"), 2, End());
    const ProgramRun clientRun = Run("client", client, {port});
    const ProgramRun serverDone = serverRun.get();

    EXPECT_EQ(clientRun.exitCode, 0) << clientRun.output << Errors("client");
    EXPECT_EQ(serverDone.exitCode, 0) << serverDone.output << Errors("server");
    // One event per datagram, with the server's id and the sender: the
    // framed one as its payload, the raw one whole. The first event's buffer
    // is deleted after it, and its reply made one: the second datagram's is
    // buffer 1 when it came in the first one's step, else buffer 0 again.
    EXPECT_TRUE(StartsInOrder(serverDone.output, {"ev 3 0 5 undefined ref buffer 0 127.0.0.1 ", "reply 16", "ev 3 0 7 undefined ref buffer ", "reply 16"}))
        << serverDone.output;
    EXPECT_TRUE(std::regex_search(serverDone.output, std::regex(R"(\nev 3 0 7 undefined ref buffer [01] 127\.0\.0\.1 )"))) << serverDone.output;
    // Buffers 0 and 1 are the client's own. The second reply's buffer is 3
    // when it came in the first one's step, else buffer 2 again.
    EXPECT_TRUE(LinesInOrder(clientRun.output, {"sent 17 7", "ev 3 0 4 undefined ref buffer 2 127.0.0.1 " + port + " 6"})) << clientRun.output;
    // The lookahead demands that the line ends after the 6 without consuming the newline, so a
    // longer last number does not match.
    const std::regex replyLine("ev 3 0 4 undefined ref buffer [23] 127\\.0\\.0\\.1 " + port + " 6(?=\n)");
    // The iterator distance is the number of matching lines: exactly two replies, whichever buffer
    // numbers they got.
    EXPECT_EQ(std::distance(std::sregex_iterator(clientRun.output.begin(), clientRun.output.end(), replyLine), std::sregex_iterator()), 2) << clientRun.output;
}

TEST_F(ProgramsNetwork, ABackgroundConnectWithoutAServerFails)
{
    NetGame client;
    // Both options are set before the connect they govern. Option 0 bounds how long the connect
    // may take, and option 1 makes the plain network_connect answer without waiting.
    client.create = Do(Call("network_set_config", {Int(0), Int(2000)})) + Do(Call("network_set_config", {Int(1), Bool(true)})) +
                    Store("c", Call("network_create_socket", {Int(kTcp)})) +
                    Store("r", Call("network_connect", {Global("c"), Str("127.0.0.1"), PortArgument()})) + Print("connect", {Global("r")});
    client.network = PrintEvent() + End();
    // FreePort only picks a number and nothing in the test listens there, so the connect has no
    // server to reach.
    const std::string port = std::to_string(FreePort(kTcp));
    const ProgramRun run = Run("client", client, {port});
    EXPECT_EQ(run.exitCode, 0) << run.output << Errors("client");
    // With option 1 the connect answers at once and its outcome is the event.
    EXPECT_TRUE(LinesInOrder(run.output, {"connect 0", "ev 4 0 0 0 [::ffff:127.0.0.1]:" + port + " " + port + " 6"})) << run.output;
    // Without this check a game that got no event and ran into its frame limit could be mistaken
    // for one that ended itself.
    EXPECT_EQ(run.output.find("frame limit"), std::string::npos) << run.output;
}

// ---- one game -------------------------------------------------------------------

struct ErrorCase {
    const char* title;
    // Code placed between the "before" and "after" prints; it has to raise the error in its last
    // call.
    std::string create;
    // The whole message as the error's JSON shows it: the check adds the closing quote, so a
    // message with more text behind it does not match.
    std::string message;
};

// Unrolls the code instead of assembling a loop, so 1024 repeats give 1024 calls in a row. Zero
// times gives an empty string.
std::string Repeat(const std::string& code, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i) all += code;
    return all;
}

// An error ends the process with exit code 1, so every case needs a game of its own.
TEST_F(ProgramsNetwork, MisuseRaisesTheTableAndArgumentErrors)
{
    // These sockets take all 1024 entries of the table. Servers share it with sockets, so the next
    // creation of either kind fails, each with its own wording.
    const std::string sockets = Repeat(Do(Call("network_create_socket", {Int(kTcp)})), 1024);
    const std::string server = Store("s", Call("network_create_server", {Int(kTcp), Int(0), Int(1)}));
    const std::string tcpAndBuffer =
        Store("t", Call("network_create_socket", {Int(kTcp)})) + Store("b", Call("buffer_create", {Int(4), Int(kGrowBuffer), Int(1)}));
    // Several cases name socket 0 or buffer 0 although neither exists. They still expect the error
    // about the options or the buffer, which fixes the order of the checks. The send options are
    // bits: 3 combines binary (1) and text (2), and 4 is neither.
    const ErrorCase cases[] = {
        {"1025th socket", sockets + Do(Call("network_create_socket", {Int(kUdp)})), "Cannot allocate any more sockets"},
        {"1025th server", sockets + Do(Call("network_create_server", {Int(kTcp), Int(0), Int(1)})), "Cannot allocate anymore sockets"},
        {"bluetooth socket", Do(Call("network_create_socket", {Int(2)})), "Error: Bluetooth not yet implemented"},
        {"secure WebSocket server", Do(Call("network_create_server", {Int(7), Int(0), Int(1)})), "Error: WSS not yet implemented"},
        {"too many clients", Do(Call("network_create_server", {Int(kTcp), Int(0), Int(1015)})),
         "Maximum number of clients for server must be less than 1014 on this platform"},
        {"no clients", Do(Call("network_create_server", {Int(kTcp), Int(0), Int(0)})), "Maximum number of clients for server cannot be less than 1"},
        {"reliable server", server + Do(Call("network_set_config", {Int(2), Global("s")})),
         "unable to enable reliable UDP on a server it must be a socket"},
        {"unknown option", Do(Call("network_set_config", {Int(9), Int(0)})), "network_set_config : unknown parameter"},
        {"connect on a server", server + Do(Call("network_connect", {Global("s"), Str("127.0.0.1"), Int(1)})), "Illegal socket index"},
        {"broadcast without a buffer", Do(Call("network_send_broadcast", {Int(0), Int(1), Int(99), Int(4)})), "Illegal Buffer ID"},
        {"binary and text at once", Do(Call("network_send_raw", {Int(0), Int(0), Int(1), Int(3)})),
         "network_send_raw() - Invalid combined use of network_send_binary and network_send_text"},
        {"an unknown send option", Do(Call("network_send_raw", {Int(0), Int(0), Int(1), Int(4)})), "network_send_raw() - Invalid 'options' parameter"},
        {"binary on TCP", tcpAndBuffer + Do(Call("network_send_raw", {Global("t"), Global("b"), Int(1), Int(1)})),
         "network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket"},
    };
    for (const ErrorCase& c : cases) {
        NetGame game;
        game.create = Print("before", {}) + c.create + Print("after", {});
        const ProgramRun run = Run("game", game, {"-headless"});
        EXPECT_EQ(run.exitCode, 1) << c.title << "\n" << run.output;
        // "after" must be missing because the error has to abandon the create event, not just log
        // and carry on.
        EXPECT_EQ(run.output.find("after"), std::string::npos) << c.title << "\n" << run.output;
        EXPECT_NE(Errors("game").find("FATAL ERROR:\n{\n  \"message\":\"" + c.message + "\""), std::string::npos) << c.title << "\n" << Errors("game");
    }
}

TEST_F(ProgramsNetwork, EveryBuiltInIsRefusedInALiveWallpaper)
{
    // Each built-in is paired with the number of arguments it takes, so that the call itself is
    // well formed and the refusal is the only possible outcome.
    const std::pair<const char*, int> builtins[] = {
        {"network_create_socket", 1}, {"network_create_socket_ext", 2}, {"network_create_server", 3}, {"network_create_server_raw", 3},
        {"network_connect", 3},       {"network_connect_raw", 3},       {"network_connect_async", 3}, {"network_connect_raw_async", 3},
        {"network_send_packet", 3},   {"network_send_raw", 3},          {"network_send_broadcast", 4}, {"network_send_udp", 5},
        {"network_send_udp_raw", 5},  {"network_resolve", 1},           {"network_destroy", 1},      {"network_set_timeout", 3},
        {"network_set_config", 2},
    };
    for (const auto& [name, count] : builtins) {
        NetGame game;
        // All arguments are 0 and no socket or buffer exists, so the refusal has to come before
        // any argument is looked at.
        game.create = Do(Call(name, std::vector<Expr>(size_t(count), Int(0)))) + Print("after", {});
        // Taken before the game starts and released at the end of each round, so the lock is held
        // for exactly as long as that wallpaper game runs.
        const CompanionPortLock lock;
        const ProgramRun run = Run("game", game, {"-headless", "-wallpaper"});
        EXPECT_EQ(run.exitCode, 1) << name << "\n" << run.output;
        // The doubled backslash matches the two characters of an escaped newline: the message
        // itself ends in a line break, which the JSON shows as \n.
        EXPECT_NE(Errors("game").find(std::string("\"message\":\"Error :: ") + name + " invalid in a Live Wallpaper\\n\""), std::string::npos)
            << name << "\n" << Errors("game");
    }
}

TEST_F(ProgramsNetwork, WrongUsesAreLoggedAndAnswered)
{
    const std::string port = std::to_string(FreePort(kTcp));
    NetGame game;
    std::string create;
    const Expr b = FilledBuffer("b", 10, 1, &create);
    const Expr s = Global("s"), u = Global("u"), t = Global("t"), a = Global("a");
    // Results of calls that log are stored first and printed afterwards, so the log line stands
    // whole before the result's line, as the expected order below has it. The indices follow the
    // order of creation: server 0, UDP 1, TCP 2 and 3. The WebSocket socket takes 4 and gives it
    // back before the raw connect.
    create += Store("s", Call("network_create_server_raw", {Int(kTcp), PortArgument(), Int(4)})) + Store("u", Call("network_create_socket", {Int(kUdp)})) +
              Store("t", Call("network_create_socket", {Int(kTcp)})) + Store("a", Call("network_create_socket", {Int(kTcp)})) +
              Print("ids", {s, u, t, a}) + Store("r", Call("network_send_packet", {s, b, Int(10)})) + Print("packet on server", {Global("r")}) +
              Store("r", Call("network_send_packet", {u, b, Int(10)})) + Print("packet on udp", {Global("r")}) +
              Store("r", Call("network_send_udp", {t, Str("127.0.0.1"), PortArgument(), b, Int(10)})) + Print("udp on tcp", {Global("r")}) +
              Print("udp", {Call("network_send_udp", {u, Str("127.0.0.1"), PortArgument(), b, Int(10)})}) +
              Do(Call("network_destroy", {Int(5000)})) +
              Print("resolve", {Call("network_resolve", {Str("localhost")}), Call("string_length", {Call("network_resolve", {Str("no-such-host.invalid")})})}) +
              Do(Call("network_send_broadcast", {Int(77), Int(1), b, Int(4)})) + Do(Call("network_send_broadcast", {t, Int(1), b, Int(4)})) +
              // Nobody listens at the second port: the WebSocket connect fails.
              Store("w", Call("network_create_socket", {Int(7)})) +
              Store("r", Call("network_connect", {Global("w"), Str("ws://127.0.0.1"), PortArgument(2)})) + Print("wss", {Global("r")}) +
              Store("r", Call("network_connect", {Global("w"), Str("http://127.0.0.1"), PortArgument(2)})) + Print("http", {Global("r")}) +
              Do(Call("network_destroy", {Global("w")})) +
              Store("r", Call("network_connect_raw", {a, Str("127.0.0.1"), PortArgument()})) + Print("raw connect", {Global("r")});
    game.create = create;
    // The raw server posts its client at accept; destroying the server then
    // frees the client's entry with its own.
    game.network = PrintEvent() + Do(Call("network_destroy", {s})) +
                   Print("reuse", {Call("network_create_socket", {Int(kTcp)}), Call("network_create_socket", {Int(kTcp)})}) + End();
    // PortArgument counts from the end of the command line: PortArgument() is `port`, where the
    // server listens, and PortArgument(2) is the unused port in front of it.
    const ProgramRun run = Run("game", game, {std::to_string(FreePort(kTcp)), port});
    EXPECT_EQ(run.exitCode, 0) << run.output << Errors("game");
    // Socket 5000 lies beyond the 1024 entries, while 77 is in range but unused. A name under
    // .invalid never resolves, so its result is the empty string of length 0. The UDP send returns
    // 10 + 12 = 22.
    EXPECT_TRUE(LinesInOrder(run.output, {"ids 0 1 2 3", "network_send_packet() - can only be used on TCP sockets (not servers)", "packet on server -1",
                                          "network_send_packet() - can only be used on TCP sockets", "packet on udp -1",
                                          "network_send_udp() - can only send UDP on UDP sockets", "udp on tcp -1", "udp 22",
                                          "FreeSocket: Specified socket 5000 invalid", "resolve 127.0.0.1 0",
                                          "network_send_broadcast - invalid socket ID specified (77)",
                                          "network_send_broadcast - can only send broadcast on UDP sockets",
                                          "Socket type is eSocketType_wss, but URL (ws://127.0.0.1) is insecure - upgrading to wss://", "wss -1",
                                          "Unable to parse WebSocket URL 'http://127.0.0.1'", "http -1", "raw connect 0"}))
        << run.output;
    // The accepted client gets index 4, which the destroyed WebSocket socket left free. Destroying
    // server 0 releases 0 and 4 together, and new sockets take the lowest free entries, hence
    // "reuse 0 4".
    EXPECT_TRUE(StartsInOrder(run.output, {"ev 1 0 4 " + port + " ", "reuse 0 4"})) << run.output;
}

// The test's peer: accepts one connection and greets it with `greeting`.
class GreetingPeer {
public:
    // The listener is open and m_port is set before the thread starts, so Port() is valid as soon
    // as the object exists. The thread uses `this`, so the object must stay where it is.
    explicit GreetingPeer(std::string greeting) : m_greeting(std::move(greeting))
    {
        m_listener = ListenOnLoopback(&m_port);
        m_thread = std::thread([this] {
            // Blocks until the one connection arrives or the destructor shuts the listener down;
            // in the second case the result is negative and the thread ends.
            const int client = accept(m_listener, nullptr, nullptr);
            if (client < 0) return;
            send(client, m_greeting.data(), m_greeting.size(), MSG_NOSIGNAL);
            char ignored[64];
            // Reads and drops whatever comes until the other end closes. Keeping the connection
            // open makes the game judge the greeting itself instead of meeting an early close.
            while (recv(client, ignored, sizeof ignored, 0) > 0) {
            }
            close(client);
        });
    }
    ~GreetingPeer()
    {
        // The shutdown wakes a thread still blocked in accept, which close alone would not do on
        // Linux. If a client did connect, the join waits for that client to close, so the game
        // must be over by then.
        shutdown(m_listener, SHUT_RDWR);
        close(m_listener);
        m_thread.join();
    }
    int Port() const { return m_port; }

private:
    std::string m_greeting;
    int m_listener;
    int m_port = 0;
    std::thread m_thread;
};

// The servers live in the same game as the connecting sockets. A connect that waits inside the
// create event can only succeed if the game's own servers are served during the wait.
TEST_F(ProgramsNetwork, WaitingConnectsRunTheHandshake)
{
    const std::string packetPort = std::to_string(FreePort(kTcp)), rawPort = std::to_string(FreePort(kTcp));
    // As long as the real greeting, 17 characters and a zero byte, but with another version
    // number, so the mismatch is found by content and not by a short read.
    GreetingPeer wrong(std::string("QNS-PACKETS-v9999") + '\0');
    NetGame game;
    const Expr c1 = Global("c1"), c2 = Global("c2"), c3 = Global("c3");
    // The timeout is 20000 for the two connects that should get an answer, so a slow machine does
    // not fail them. It drops to 300 for the raw server, which sends no greeting and lets the
    // handshake run out.
    game.create = Store("p", Call("network_create_server", {Int(kTcp), PortArgument(2), Int(4)})) +
                  Store("q", Call("network_create_server_raw", {Int(kTcp), PortArgument(1), Int(4)})) +
                  Store("c3", Call("network_create_socket", {Int(kTcp)})) + Do(Call("network_set_config", {Int(0), Int(20000)})) +
                  Store("r", Call("network_connect", {c3, Str("127.0.0.1"), Int(wrong.Port())})) + Print("wrong greeting", {Global("r")}) +
                  Store("c1", Call("network_create_socket", {Int(kTcp)})) +
                  Store("r", Call("network_connect", {c1, Str("127.0.0.1"), PortArgument(2)})) + Print("packet server", {Global("r")}) +
                  Do(Call("network_set_config", {Int(0), Int(300)})) + Store("c2", Call("network_create_socket", {Int(kTcp)})) +
                  Store("r", Call("network_connect", {c2, Str("127.0.0.1"), PortArgument(1)})) + Print("raw server", {Global("r")});
    game.network = PrintEvent() + IfEquals(Field("type"), 1, End());
    const ProgramRun run = Run("game", game, {packetPort, rawPort});
    EXPECT_EQ(run.exitCode, 0) << run.output << Errors("game");
    // Indices in order of creation: servers 0 and 1, c3 is 2, c1 is 3. The client that the packet
    // server accepts for c1 takes 4, so c2 is 5 in the timeout line below.
    EXPECT_TRUE(LinesInOrder(run.output, {"Socket(2): Handshake step 1 failed (format mismatch).", "wrong greeting -1",
                                          "Socket(3): Handshake step 1 completed.", "Socket(3): Handshake completed.",
                                          "Socket(3): Synchronous connection completed", "packet server 0"}))
        << run.output;
    EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(\nSocket\(5\): Handshake step 1 timed out \(start=\d+, now=\d+\)\.\nraw server -1\n)"))) << run.output;
    // The packet client's server posts it once its login arrived.
    EXPECT_TRUE(StartsInOrder(run.output, {"raw server -1", "ev 1 0 4 " + packetPort + " "})) << run.output;
}

// A login record, a 5-byte and a 3-byte packet in one send.
std::string LoginAndTwoPackets(const std::string& buffer)
{
    const Expr b = Global(buffer);
    // The buffer starts empty and grows with each write. Alignment 1 keeps the records back to
    // back; a larger one would put padding between a text and the next header.
    std::string code = Store(buffer, Call("buffer_create", {Int(0), Int(kGrowBuffer), Int(1)}));
    // Appends a 32-bit word at the write position. The value travels as a real because 0xDEADC0DE
    // (3735929054) does not fit a signed 32-bit integer.
    const auto word = [&](double value) { code += Do(Call("buffer_write", {b, Int(kU32), Real(value)})); };
    // The login record is four words, 16 bytes, and its third word is that same length.
    word(0x514E534C), word(0x4F47494E), word(16), word(0);
    // A packet header is three words: the marker, the header's own length 12 and the payload's
    // length. The text is written without a terminating zero, so the next header follows at once.
    // In all 16 + 17 + 15 = 48 bytes, which is what buffer_tell reports to the sender.
    word(0xDEADC0DE), word(12), word(5);
    code += Do(Call("buffer_write", {b, Int(kText), Str("hello")}));
    word(0xDEADC0DE), word(12), word(3);
    code += Do(Call("buffer_write", {b, Int(kText), Str("abc")}));
    return code;
}

// An oversize packet (4194305 bytes, the server's limit plus one) and then a
// 2-byte packet.
std::string OversizeThenSmall(const std::string& buffer)
{
    const Expr b = Global(buffer);
    const int oversize = 4194305;
    // Room for one header, the oversize payload, and the second packet of 12 + 2 = 14 bytes:
    // 4194331 in all. Only the headers are filled in, as no check looks at the payloads.
    std::string code = Store(buffer, Call("buffer_create", {Int(12 + oversize + 14), Int(kGrowBuffer), Int(1)}));
    // Poking writes at a given offset without moving the write position, so this buffer is sent by
    // buffer_get_size and not by buffer_tell.
    const auto poke = [&](int at, double value) { code += Do(Call("buffer_poke", {b, Int(at), Int(kU32), Real(value)})); };
    poke(0, 0xDEADC0DE), poke(4, 12), poke(8, oversize);
    // The second header begins right behind the oversize payload, at 12 + 4194305 = 4194317. It is
    // only found if the receiver skips exactly the announced length.
    const int next = 12 + oversize;
    poke(next, 0xDEADC0DE), poke(next + 4, 12), poke(next + 8, 2);
    return code;
}

TEST_F(ProgramsNetwork, PacketServerChecksLoginsAndCutsTheStream)
{
    const std::string port = std::to_string(FreePort(kTcp));
    NetGame game;
    const Expr bad = Global("bad"), early = Global("early"), good = Global("good");
    std::string create = Store("p", Call("network_create_server", {Int(kTcp), PortArgument(), Int(8)}));
    const Expr junk = FilledBuffer("junk", 20, 'x', &create);
    create += LoginAndTwoPackets("two") + OversizeThenSmall("big");
    // All three connect raw, which leaves out the client's side of the handshake, so the test
    // decides which login bytes the packet server sees, if any.
    for (const char* name : {"bad", "early", "good"})
        create += Store(name, Call("network_create_socket", {Int(kTcp)})) + Do(Call("network_connect_raw", {Global(name), Str("127.0.0.1"), PortArgument()}));
    // A wrong login record: 16 bytes of junk.
    create += Do(Call("network_send_raw", {bad, junk, Int(16)}));
    game.create = create;
    // The frames between the sends let the server handle each in a poll of its own. `early` leaves
    // without having sent a login. The 20 junk bytes must not cost `good` its connection, because
    // the oversize packet still follows on it.
    game.step = IfEquals(Global("frames"), 3, Do(Call("network_destroy", {early}))) +
                IfEquals(Global("frames"), 5, Do(Call("network_send_raw", {good, Global("two"), Call("buffer_tell", {Global("two")})}))) +
                IfEquals(Global("frames"), 8, Do(Call("network_send_raw", {good, junk, Int(20)}))) +
                IfEquals(Global("frames"), 11, Do(Call("network_send_raw", {good, Global("big"), Call("buffer_get_size", {Global("big")})})));
    // The end is a chain: the 2-byte packet makes the game destroy `good`, its disconnect event
    // (type 2) follows, and that ends the game. If the small packet were lost behind the oversize
    // one, the chain would never start.
    game.network = PrintEvent() + IfEquals(Field("type"), 3, Print("data", {Field("size"), Global("frames")})) +
                   IfEquals(Field("size"), 2, Do(Call("network_destroy", {good}))) + IfEquals(Field("type"), 2, End());
    const ProgramRun run = Run("game", game, {"-networkdebug", port});
    EXPECT_EQ(run.exitCode, 0) << run.output << Errors("game");
    EXPECT_TRUE(LinesInOrder(run.output, {"ERROR: login failed"})) << run.output;
    // "-networkdebug" dumps every delivered message.
    EXPECT_TRUE(LinesInOrder(run.output, {"RCV : 00000000 ::  68 65 6c 6c 6f\t h e l l o", "RCV : 00000000 ::  61 62 63\t a b c"})) << run.output;
    // Only the client that logged in posts, connecting and leaving.
    const auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = run.output.find(text); at != std::string::npos; at = run.output.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("\nev 1 "), 1u) << run.output;
    EXPECT_EQ(count("\nev 2 "), 1u) << run.output;
    // Both packets of one read arrive in the same poll, in order.
    std::smatch first, second;
    ASSERT_TRUE(std::regex_search(run.output, first, std::regex(R"(\ndata 5 (\d+)\n)"))) << run.output;
    ASSERT_TRUE(std::regex_search(run.output, second, std::regex(R"(\ndata 3 (\d+)\n)"))) << run.output;
    // The second number of a "data" line is the frame it was printed in, so equal numbers mean
    // that both packets came out in one frame.
    EXPECT_EQ(first[1], second[1]);
    EXPECT_LT(run.output.find("\ndata 5 "), run.output.find("\ndata 3 "));
    EXPECT_TRUE(std::regex_search(run.output, std::regex(R"(\nWARNING: Discarding malformed data on socket \d+ - are you mixing raw/non-raw network APIs\?\n)")))
        << run.output;
    // The oversize packet is dropped once, however many reads carry it; the
    // next one arrives.
    EXPECT_EQ(count("WARNING: Discarding 4194305 byte message on socket"), 1u) << run.output;
    EXPECT_TRUE(StartsInOrder(run.output, {"WARNING: Discarding 4194305 byte message on socket", "data 2 "})) << run.output;
}

// A plain client of the test: connects and reads what the server sends
// first, up to `size` bytes or the server's close.
std::string FirstBytes(int port, size_t size, int* handle)
{
    *handle = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(port);
    // The handle is already stored for the caller when the connect fails, so the caller closes it
    // in either case.
    if (connect(*handle, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return "no connect";
    // A server that stays silent for 10 s makes recv fail, so the function returns what it has
    // instead of hanging the test.
    const timeval wait{10, 0};
    setsockopt(*handle, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string bytes;
    char chunk[64];
    for (ssize_t n; bytes.size() < size && (n = recv(*handle, chunk, size - bytes.size(), 0)) > 0;) bytes.append(chunk, size_t(n));
    return bytes;
}

TEST_F(ProgramsNetwork, AFullTableRefusesArrivingClientsWithoutCountingThem)
{
    const int port = FreePort(kTcp);
    NetGame game;
    // The server and 1022 sockets leave one entry free.
    game.create = Do(Call("network_create_server", {Int(kTcp), PortArgument(), Int(2)})) +
                  Repeat(Do(Call("network_create_socket", {Int(kTcp)})), 1022) + Ready();
    game.step = UntilDone();
    game.endFrame = 3000;
    std::future<ProgramRun> run = Start("game", game, {std::to_string(port)});
    ASSERT_TRUE(WaitForFile("ready")) << Errors("game");
    const std::string greeting = std::string("QNS-PACKETS-v0001") + '\0';
    int first = -1, refused = -1, later = -1;
    // This connection stays open during the next one. Closed earlier, it could free entry 1023 and
    // the second client would not be refused.
    EXPECT_EQ(FirstBytes(port, 18, &first), greeting);
    // The refusal is 6 bytes followed by a close, so the read stops short of the 18 asked for.
    EXPECT_EQ(FirstBytes(port, 18, &refused), "QN:BYE");
    close(refused);
    close(first);
    // Once the first client's entry is free again a new one is accepted:
    // the refused one was never counted against the maximum of 2.
    std::string answer;
    // The server notices the close only in a later poll, so early attempts may still be refused.
    // Each round closes its previous handle and waits 50 ms, for up to 100 tries.
    for (int attempt = 0; attempt < 100 && answer != greeting; ++attempt) {
        if (later >= 0) close(later);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        answer = FirstBytes(port, 18, &later);
    }
    EXPECT_EQ(answer, greeting);
    close(later);
    // UntilDone() in the step event waits for this file. It has to be written before run.get(),
    // which would otherwise block until the frame limit.
    folder.Write("data/TestGame/done", "1");
    const ProgramRun done = run.get();
    EXPECT_EQ(done.exitCode, 0) << done.output << Errors("game");
    EXPECT_TRUE(StartsInOrder(done.output, {"Client(1023) Connected: ::ffff:127.0.0.1", "Client Refused: ::ffff:127.0.0.1",
                                            "Client(1023) Disconnected: ", "Client(1023) Connected: "}))
        << done.output;
    EXPECT_EQ(done.output.find("frame limit"), std::string::npos) << done.output;
}

}  // namespace programs_network
