// The debugger link end to end: `quarnel` runs a bytecode game with
// "-debugger 0" and the token in QUARNEL_DEBUGGER_TOKEN; the test's own small
// debugger client reads the port from the game's output, logs in on
// loopback, gives the token and drives the game.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/AssembledCode.h"
#include "common/ProcessFigures.h"
#include "debug/DebuggerClient.h"
#include "debug/DebugBreakState.h"
#include "debug/DebugWatchCode.h"
#include "runner/ChildProcess.h"
#include "runner/GameFixture.h"
#include "runner/RestartGame.h"
#include "runner/ScriptPrint.h"

namespace debug_programs {

using namespace debugger_client;

int s_label = 0;

// The body runs when the global counter equals n.
std::string AtFrame(int n, const std::string& body)
{
    const std::string skip = "l" + std::to_string(++s_label);
    return Global("frames").code + "push.i " + std::to_string(n) + "\nset.i.v {cmp=eq}\nbf " + skip + "\n" + body + skip + ": ";
}

// Two rooms with the counting object: the third frame prints an event line
// and goes to the second room, the tenth prints "frame ten", the endFrame-th ends.
void WriteGame(const std::string& path, int endFrame, const std::string& atFrame20 = "")
{
    const std::string step = "push.g.v $frames$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $frames$ {imm=-5 noindex}\n" +
                             AtFrame(3, Show(Str("tick")) + Do(Call("room_goto", {Int(1)}))) + AtFrame(10, Print("frame ten", {})) + AtFrame(20, atFrame20) +
                             AtFrame(endFrame, Print("the end", {}) + Do(Call("game_end", {}))) + "exit.i\n";
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0, 1};
    AddMinimalGame(file, general);
    WriteAssembledCode(file, {Store("frames", Int(0)) + "exit.i\n", step}, {{"qnl_Object_obj_Create_0", 0, 0, 0, 0}, {"qnl_Object_obj_Step_0", 1, 0, 0, 0}}, 1);
    datafile::ObjectRecord object;
    object.name = "obj";
    object.persistent = true;
    object.events = {{0, 0, 0}, {3, 0, 1}};
    datafile::ObjectRecord idle;
    idle.name = "idle";
    datafile::Objects_AddChunk(file, {object, idle}, 17);
    datafile::RoomRecord first, second;
    first.name = "first";
    second.name = "second";
    datafile::RoomInstance placed;
    placed.objectIndex = 0;
    first.instances = {placed};
    datafile::Rooms_AddChunk(file, {first, second});
    file.WriteTo(path);
}

// The event lines of a status reply: {kind, text} in order.
std::vector<std::pair<int, std::string>> EventLines(const std::vector<uint8_t>& reply)
{
    size_t at = 12 + 4 + 4;
    at += 4 + 4 * WordAt(reply, at);
    at += 4 + 4 + 8;
    uint16_t count = 0;
    std::memcpy(&count, reply.data() + at, 2);
    at += 2;
    std::vector<std::pair<int, std::string>> lines;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t kind = 0;
        std::memcpy(&kind, reply.data() + at, 2);
        const uint32_t n = WordAt(reply, at + 2);
        lines.emplace_back(kind, std::string(reinterpret_cast<const char*>(reply.data() + at + 6), n - 1));
        at += 6 + n;
    }
    return lines;
}

class DebugPrograms : public ::testing::Test {
protected:
    void SetUp() override { WriteGame(folder.Path() + "/game.qnl", 200); }
    // A client logged in to the game's link, the token given, and (unless
    // asked not to) an empty code update sent: no breakpoints yet, which is
    // what lets a waiting start-up go on. Null when the link never listened
    // or the login failed.
    static std::unique_ptr<DebuggerClient> Attach(GameProcess& game, const std::string& token, bool sendCodeUpdate = true)
    {
        const int port = game.Port();
        if (port <= 0) return nullptr;
        auto client = std::make_unique<DebuggerClient>(port);
        if (!client->Connected() || !client->LogIn()) return nullptr;
        client->SendToken(token);
        if (sendCodeUpdate) client->SendPacket(9, {0});
        return client;
    }
    TempFolder folder;
};

TEST_F(DebugPrograms, ADebuggerHoldsTheStartPausesResumesAndLeaves)
{
    GameProcess game(folder, "tok-1234", {"-game", "game.qnl", "-noaudio", "-debugger", "0", "-debuggerwait"});
    const std::unique_ptr<DebuggerClient> attached = Attach(game, "tok-1234");
    ASSERT_NE(attached, nullptr) << game.Output();
    DebuggerClient& client = *attached;
    ASSERT_TRUE(game.WaitFor("...Waiting for debugger to connect...\n")) << game.Output();

    // Held at the start: paused, and no frame has run the step.
    client.SendPacket(1, {0x5EED, 0});
    const std::vector<uint8_t> held = client.Reply();
    ASSERT_GE(held.size(), 20u);
    EXPECT_EQ(std::vector<uint8_t>(held.begin(), held.begin() + 4), (std::vector<uint8_t>{0xDE, 0xC0, 0x11, 0xBE}));
    EXPECT_EQ(WordAt(held, 4), uint32_t(held.size()));
    EXPECT_EQ(WordAt(held, 8), 1u);
    EXPECT_EQ(WordAt(held, 12), 1u);
    EXPECT_EQ(WordAt(held, 16), 0x5EEDu);
    EXPECT_EQ(game.Output().find("frame ten"), std::string::npos);

    client.SendPacket(4);
    ASSERT_TRUE(game.WaitFor("frame ten")) << game.Output();
    client.SendPacket(3);
    client.SendPacket(1, {0, 0});
    const std::vector<uint8_t> paused = client.Reply();
    ASSERT_GE(paused.size(), 20u);
    EXPECT_EQ(WordAt(paused, 12), 1u);
    // Frames ran while the game was running, at most 128 kept.
    EXPECT_GT(WordAt(paused, 20), 0u);
    EXPECT_LE(WordAt(paused, 20), 128u);
    const auto lines = EventLines(paused);
    const std::pair<int, std::string> tick{1, "tick"}, room{2, "Room switch from first to second"};
    EXPECT_NE(std::find(lines.begin(), lines.end(), tick), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), room), lines.end());
    // Sent once: the next status has none of them.
    client.SendPacket(1, {0, 0});
    EXPECT_TRUE(EventLines(client.Reply()).empty());

    client.SendPacket(20);
    ASSERT_TRUE(game.WaitFor("Got Debugger quit command\n")) << game.Output();
    EXPECT_EQ(game.Output().find("Killing debug server\n"), std::string::npos);
    client.SendPacket(4);
    client.Close();
    EXPECT_EQ(game.Finish(), 0) << game.Output();
    const std::string output = game.Output();
    EXPECT_NE(output.find("...Waiting for debugger to connect...\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Debugger disconnected\n"), std::string::npos) << output;
    EXPECT_NE(output.find("Killing debug server\n"), std::string::npos) << output;
    EXPECT_NE(output.find("the end"), std::string::npos) << output;
}

// The start-up holds before the script files' bodies (the prepare steps
// after them log their names) until the debugger's code update arrives;
// then the main loop's hold follows.
TEST_F(DebugPrograms, AWaitingStartUpHoldsUntilTheCodeUpdate)
{
    GameProcess game(folder, "tok", {"-game", "game.qnl", "-noaudio", "-debugger", "0", "-debuggerwait"});
    const std::unique_ptr<DebuggerClient> attached = Attach(game, "tok", false);
    ASSERT_NE(attached, nullptr) << game.Output();
    DebuggerClient& client = *attached;
    ASSERT_TRUE(game.WaitFor("Debugger connected\n")) << game.Output();
    client.SendPacket(1, {0, 0});
    ASSERT_GE(client.Reply().size(), 20u) << game.Output();
    std::this_thread::sleep_for(300ms);
    EXPECT_NE(game.Output().find("Waiting for debugger to connect...\n"), std::string::npos) << game.Output();
    EXPECT_EQ(game.Output().find("TimeLine_Prepare()"), std::string::npos) << game.Output();

    client.SendPacket(9, {0});
    ASSERT_TRUE(game.WaitFor("...Waiting for debugger to connect...\n")) << game.Output();
    client.SendPacket(1, {0, 0});
    const std::vector<uint8_t> held = client.Reply();
    ASSERT_GE(held.size(), 20u);
    EXPECT_EQ(WordAt(held, 12), 1u);
    EXPECT_EQ(game.Output().find("frame ten"), std::string::npos);
    client.Close();
    EXPECT_EQ(game.Finish(), 0) << game.Output();
    EXPECT_NE(game.Output().find("the end"), std::string::npos) << game.Output();
}

// The objects section: per object its header, then 15 event types of
// {number, code index, code identity, code name} lists.
struct ObjectEntry {
    std::string name;
    std::vector<std::vector<std::string>> events; // per type, the code names
    std::vector<std::vector<uint64_t>> identities; // per type, the code identities
};

std::vector<ObjectEntry> ReadObjects(ReplyReader& reply)
{
    std::vector<ObjectEntry> objects(reply.Word());
    for (ObjectEntry& object : objects) {
        for (int i = 0; i < 6; ++i) reply.Word();
        object.name = reply.Text();
        object.events.resize(15);
        object.identities.resize(15);
        for (size_t type = 0; type < 15; ++type) {
            object.events[type].resize(reply.Word());
            for (std::string& name : object.events[type]) {
                reply.Word(), reply.Word();
                object.identities[type].push_back(reply.Long());
                EXPECT_NE(object.identities[type].back(), 0u); // bytecode has an identity
                name = reply.Text();
            }
        }
    }
    return objects;
}

TEST_F(DebugPrograms, TheDescriptionListsTheGamesCodeObjectsRoomsAndVariables)
{
    GameProcess game(folder, "tok", {"-game", "game.qnl", "-noaudio", "-debugger", "0", "-debuggerwait"});
    const std::unique_ptr<DebuggerClient> attached = Attach(game, "tok");
    ASSERT_NE(attached, nullptr) << game.Output();
    DebuggerClient& client = *attached;
    client.SendPacket(2);
    const std::vector<uint8_t> description = client.Reply();
    ASSERT_GT(description.size(), 12u) << game.Output();
    EXPECT_EQ(WordAt(description, 4), uint32_t(description.size()));
    EXPECT_EQ(WordAt(description, 8), 2u);
    ReplyReader reply(description, 12);
    EXPECT_EQ(reply.Word(), 0x5645525Fu);
    EXPECT_EQ(reply.Word(), 22u);
    EXPECT_EQ(reply.Word(), 0u);
    ASSERT_EQ(reply.Word(), 0x434F4445u);
    const uint32_t codeCount = reply.Word();
    std::vector<std::string> codeNames;
    for (uint32_t i = 0; i < codeCount; ++i) reply.Word(), codeNames.push_back(reply.Text());
    std::sort(codeNames.begin(), codeNames.end());
    EXPECT_EQ(codeNames, (std::vector<std::string>{"qnl_Object_obj_Create_0", "qnl_Object_obj_Step_0"}));
    ASSERT_EQ(reply.Word(), 0x4F424A5Fu);
    const std::vector<ObjectEntry> objects = ReadObjects(reply);
    // The game's two, beside the engine's own internal object.
    const auto named = [&](const std::string& name) {
        return std::find_if(objects.begin(), objects.end(), [&](const ObjectEntry& object) { return object.name == name; });
    };
    ASSERT_NE(named("obj"), objects.end());
    EXPECT_EQ(named("obj")->events[0], (std::vector<std::string>{"qnl_Object_obj_Create_0"}));
    EXPECT_EQ(named("obj")->events[3], (std::vector<std::string>{"qnl_Object_obj_Step_0"}));
    ASSERT_NE(named("idle"), objects.end());
    for (const std::vector<std::string>& type : named("idle")->events) EXPECT_TRUE(type.empty());
    ASSERT_EQ(reply.Word(), 0x53435254u);
    EXPECT_EQ(reply.Word(), 0u); // no scripts
    ASSERT_EQ(reply.Word(), 0x46554E43u);
    const uint32_t builtins = reply.Word();
    EXPECT_GT(builtins, 100u);
    bool gameEndListed = false;
    for (uint32_t i = 0; i < builtins; ++i) gameEndListed |= reply.Text() == "game_end";
    EXPECT_TRUE(gameEndListed);
    const uint32_t variables = reply.Word();
    bool framesListed = false;
    for (uint32_t i = 0; i < variables; ++i) {
        const uint32_t id = reply.Word();
        EXPECT_GE(id, 100000u);
        framesListed |= reply.Text() == "frames";
    }
    EXPECT_TRUE(framesListed);
    ASSERT_EQ(reply.Word(), 0x43434F44u);
    ASSERT_EQ(reply.Word(), 2u);
    for (const char* room : {"first", "second"}) {
        EXPECT_EQ(reply.Text(), room);
        EXPECT_EQ(reply.Word(), 0xFFFFFFFFu); // no creation code
        EXPECT_EQ(reply.Word(), 0u);          // no instance with creation code
    }
    EXPECT_EQ(reply.Word(), 0x55494343u);
    EXPECT_EQ(reply.Word(), 0u);
    EXPECT_EQ(reply.Word(), 0x544D4C4Eu);
    EXPECT_EQ(reply.Word(), 0u);
    EXPECT_TRUE(reply.AtEnd());

    // Without a ".zbdebug" file the debug information is the 12-byte packet.
    client.SendPacket(21);
    const std::vector<uint8_t> information = client.Reply();
    ASSERT_EQ(information.size(), 12u);
    EXPECT_EQ(WordAt(information, 4), 12u);
    EXPECT_EQ(WordAt(information, 8), 0u);
    client.SendPacket(4);
    client.Close();
    EXPECT_EQ(game.Finish(), 0) << game.Output();
    EXPECT_NE(game.Output().find("Debug_SendZBDebug: packet size 12\n"), std::string::npos);
}

TEST_F(DebugPrograms, ARuntimeErrorWhileConnectedHoldsTheGameForTheDebugger)
{
    WriteGame(folder.Path() + "/game.qnl", 200, Show(Global("never_set")));
    GameProcess game(folder, "tok", {"-game", "game.qnl", "-noaudio", "-debugger", "0"});
    const std::unique_ptr<DebuggerClient> attached = Attach(game, "tok");
    ASSERT_NE(attached, nullptr) << game.Output();
    DebuggerClient& client = *attached;
    // The game stops at the error by itself: ask until the status says so.
    bool paused = false;
    for (int i = 0; i < 200 && !paused; ++i) {
        client.SendPacket(1, {0, 0});
        const std::vector<uint8_t> status = client.Reply();
        ASSERT_GE(status.size(), 16u) << game.Output();
        paused = WordAt(status, 12) == 1;
        if (!paused) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(paused) << game.Output();
    EXPECT_NE(game.Output().find("frame ten"), std::string::npos);
    // Held before the error is reported; once resumed the error takes its course.
    EXPECT_EQ(game.Output().find("ERROR!!!"), std::string::npos);
    client.SendPacket(4);
    EXPECT_TRUE(game.WaitFor("ERROR!!! :: ")) << game.Output();
    client.Close();
    game.Finish();
    EXPECT_NE(game.Output().find("global variable name 'never_set'"), std::string::npos) << game.Output();
}

TEST_F(DebugPrograms, ADisconnectResumesThePausedGame)
{
    GameProcess game(folder, "tok", {"-game", "game.qnl", "-noaudio", "-debugger", "0", "-debuggerwait"});
    ASSERT_NE(Attach(game, "tok"), nullptr) << game.Output();
    // The client went with the temporary: the game, held until now, runs.
    EXPECT_EQ(game.Finish(), 0) << game.Output();
    const std::string output = game.Output();
    const size_t connected = output.find("Debugger connected\n");
    ASSERT_NE(connected, std::string::npos) << output;
    EXPECT_NE(output.find("Debugger disconnected\n", connected), std::string::npos) << output;
    EXPECT_NE(output.find("the end"), std::string::npos) << output;
}

// The debugger's restart command takes the game's own restart path: the
// smallest game, which never restarts itself, starts again and runs on
// through the collections after it to its game_end, with the collector's
// verifier around every cycle.
TEST_F(DebugPrograms, TheRestartCommandRestartsTheSmallestGameWhichRunsToItsEnd)
{
    WriteSmallestGame(folder.File("smallest.win"), CountFromFirstStart() + Show(Str("game started")) + "exit.i\n", CountRestartEndStep("", 200));
    setenv("QUARNEL_GC_VERIFY", "1", 1);
    GameProcess game(folder, "tok", {"-game", "smallest.win", "-noaudio", "-debugger", "0", "-debuggerwait"});
    unsetenv("QUARNEL_GC_VERIFY");
    const std::unique_ptr<DebuggerClient> attached = Attach(game, "tok");
    ASSERT_NE(attached, nullptr) << game.Output();
    ASSERT_TRUE(game.WaitFor("Entering main loop.")) << game.Output();
    attached->SendPacket(14);
    EXPECT_EQ(game.Finish(), 0) << game.Output();
    EXPECT_EQ(LinesStartingWith(game.Output(), {"game started"}).size(), 2u) << game.Output();
}

TEST_F(DebugPrograms, AWrongTokenDropsTheClientAndTheGameRunsOn)
{
    GameProcess game(folder, "right", {"-game", "game.qnl", "-noaudio", "-debugger", "0"});
    const std::unique_ptr<DebuggerClient> client = Attach(game, "wrong");
    ASSERT_NE(client, nullptr) << game.Output();
    EXPECT_TRUE(client->Dropped());
    EXPECT_EQ(game.Finish(), 0) << game.Output();
    const std::string output = game.Output();
    EXPECT_NE(output.find("Debugger client dropped: no valid token\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Debugger connected\n"), std::string::npos) << output;
    EXPECT_NE(output.find("the end"), std::string::npos) << output;
}

TEST_F(DebugPrograms, WithoutATokenTheLinkDoesNotStart)
{
    GameProcess game(folder, "", {"-game", "game.qnl", "-noaudio", "-debugger", "0", "-debuggerwait"});
    EXPECT_EQ(game.Finish(), 0) << game.Output();
    const std::string output = game.Output();
    EXPECT_NE(output.find("Debugger link not started: QUARNEL_DEBUGGER_TOKEN holds no token\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("Debugger listening"), std::string::npos) << output;
    EXPECT_NE(output.find("the end"), std::string::npos) << output;
}

// SIGTERM and SIGINT end the game through its usual shutdown while the
// start-up waits for a debugger that never comes.
TEST_F(DebugPrograms, AQuitSignalEndsTheWaitForADebugger)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        GameProcess game(folder, "tok", {"-game", "game.qnl", "-noaudio", "-debugger", "0", "-debuggerwait"});
        ASSERT_TRUE(game.WaitFor("Waiting for debugger to connect...\n")) << game.Output();
        game.Signal(signal);
        EXPECT_EQ(game.Finish(), 0) << "signal " << signal << "\n" << game.Output();
        // The shutdown ran to the runner's last line, and the game not to its last frame.
        EXPECT_NE(game.Output().find("Unsetting previous scheduler resolution"), std::string::npos) << game.Output();
        EXPECT_EQ(game.Output().find("the end"), std::string::npos) << game.Output();
    }
}

// ---- peers that do not play the debugger's part ----------------------------------

std::vector<uint8_t> Words(const std::vector<uint32_t>& words)
{
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

TEST_F(DebugPrograms, FailedLoginsCloseTheirConnectionsAtOnce)
{
    WriteGame(folder.Path() + "/game.qnl", 1500);
    GameProcess game(folder, "tok", {"-game", "game.qnl", "-noaudio", "-debugger", "0"});
    const int port = game.Port();
    ASSERT_GT(port, 0) << game.Output();
    const int pid = process_figures::FindProcess(QUARNEL_EXECUTABLE, folder.Path());
    ASSERT_GT(pid, 0);
    // Sixteen bytes that are no login record, one connection after another.
    const auto failLogIn = [&](int i) {
        DebuggerClient bad(port);
        ASSERT_TRUE(bad.Greeted()) << i << "\n" << game.Output();
        ASSERT_TRUE(bad.TrySend(Words({1, 2, 3, 4})));
        ASSERT_TRUE(bad.Dropped()) << i << "\n" << game.Output();
    };
    // The count is taken once the game runs its frames and has met a failed
    // login: what it opens while starting (and a sanitizer beside it) is not
    // the logins'.
    ASSERT_NO_FATAL_FAILURE(failLogIn(0));
    ASSERT_TRUE(game.WaitFor("frame ten")) << game.Output();
    std::this_thread::sleep_for(200ms);
    const int before = process_figures::OpenDescriptors(pid);
    for (int i = 1; i < 300; ++i) ASSERT_NO_FATAL_FAILURE(failLogIn(i));
    int after = -1;
    for (int i = 0; i < 100 && after != before; ++i) {
        std::this_thread::sleep_for(20ms);
        after = process_figures::OpenDescriptors(pid);
    }
    EXPECT_EQ(after, before);
    // The link still takes its debugger.
    const std::unique_ptr<DebuggerClient> client = Attach(game, "tok");
    ASSERT_NE(client, nullptr) << game.Output();
    EXPECT_TRUE(game.WaitFor("Debugger connected\n")) << game.Output();
    client->Close();
    EXPECT_EQ(game.Finish(), 0) << game.Output();
    EXPECT_NE(game.Output().find("ERROR: login failed\n"), std::string::npos) << game.Output();
}

TEST_F(DebugPrograms, AConnectionThatHoldsTheLinkWithoutItsTokenIsClosed)
{
    struct Case {
        const char* name;
        bool logIn;
        std::vector<uint8_t> sent;
        // Closed by the 5-second deadline, or at once.
        bool byDeadline;
        const char* logged;
    };
    const Case cases[] = {
        {"silent after the greeting", false, {}, true, "Debugger client dropped: no token within 5 s\n"},
        {"silent after the login record", true, {}, true, "Debugger client dropped: no token within 5 s\n"},
        {"a packet longer than the token's", true, Words({0xBE11C0DE, 44, 0x7FFFFFFF, 0}), false,
         "Debugger client dropped: a 2147483647 byte packet before its token\n"},
    };
    WriteGame(folder.Path() + "/game.qnl", 1800);
    GameProcess game(folder, "tok", {"-game", "game.qnl", "-noaudio", "-debugger", "0"});
    const int port = game.Port();
    ASSERT_GT(port, 0) << game.Output();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case's debugger may still hold the place for a moment.
        std::unique_ptr<DebuggerClient> held;
        for (int attempt = 0; attempt < 50 && held == nullptr; ++attempt) {
            held = std::make_unique<DebuggerClient>(port);
            if (!(c.logIn ? held->LogIn() : held->Greeted())) held.reset();
            if (held == nullptr) std::this_thread::sleep_for(100ms);
        }
        ASSERT_NE(held, nullptr) << game.Output();
        DebuggerClient& holder = *held;
        const auto start = std::chrono::steady_clock::now();
        if (!c.sent.empty()) {
            ASSERT_TRUE(holder.TrySend(c.sent));
        }
        // While it holds the link's one place, another is turned away.
        if (c.byDeadline) {
            DebuggerClient other(port);
            const std::vector<uint8_t> answer = other.Receive(6);
            EXPECT_EQ(std::string(answer.begin(), answer.end()), "QN:BYE");
        }
        ASSERT_TRUE(holder.Dropped()) << game.Output();
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(waited >= 4s, c.byDeadline) << std::chrono::duration_cast<std::chrono::milliseconds>(waited).count() << " ms";
        EXPECT_TRUE(game.WaitFor(c.logged)) << game.Output();
        // The place is free again: the debugger logs in.
        const std::unique_ptr<DebuggerClient> client = Attach(game, "tok");
        ASSERT_NE(client, nullptr) << game.Output();
        client->SendPacket(1, {0, 0});
        EXPECT_GT(client->Reply().size(), 16u) << game.Output();
    }
    EXPECT_EQ(game.Finish(), 0) << game.Output();
}

TEST_F(DebugPrograms, ADebuggerThatNeverReadsIsDroppedAndThePausedGameRunsOn)
{
    GameProcess game(folder, "tok", {"-game", "game.qnl", "-noaudio", "-debugger", "0"});
    const std::unique_ptr<DebuggerClient> attached = Attach(game, "tok");
    ASSERT_NE(attached, nullptr) << game.Output();
    DebuggerClient& client = *attached;
    client.SendPacket(3);
    client.SendPacket(2);
    const size_t replySize = client.Reply().size();
    ASSERT_GT(replySize, 12u) << game.Output();
    // Game-data requests, never read, for four times the replies' cap.
    const std::vector<uint8_t> request = DebuggerClient::Packet(2);
    std::vector<uint8_t> batch;
    for (int i = 0; i < 256; ++i) batch.insert(batch.end(), request.begin(), request.end());
    const size_t batches = (size_t(64) << 20) / (256 * replySize) + 1;
    size_t sent = 0;
    while (sent < batches && client.TrySend(batch)) ++sent;
    EXPECT_TRUE(game.WaitFor("more than the 16777216 allowed - connection dropped\n")) << game.Output();
    EXPECT_TRUE(game.WaitFor("Debugger disconnected\n")) << game.Output();
    client.Close();
    EXPECT_EQ(game.Finish(), 0) << game.Output();
    EXPECT_NE(game.Output().find("the end"), std::string::npos) << game.Output();
}


// ---- breakpoints, steps and watches -------------------------------------------------

// Code by source lines: each line's bytecode, and where its first
// instruction and its text begin.
struct LinedCode {
    std::string bytecode;
    std::string source;
    std::vector<uint32_t> offsets;   // per line, in the code
    std::vector<uint32_t> positions; // per line, in the source text
};

LinedCode Lined(const std::vector<std::pair<std::string, std::string>>& lines)
{
    LinedCode code;
    uint32_t offset = 0;
    for (const auto& [text, bytecode] : lines) {
        code.offsets.push_back(offset);
        code.positions.push_back(uint32_t(code.source.size()));
        // Each line's labels are its own, so it assembles alone to its size.
        qnlasm::Names names;
        names.bindAtLoad = true;
        offset += uint32_t(qnlasm::Assemble(bytecode, names).code.size());
        code.bytecode += bytecode;
        code.source += text + "\n";
    }
    return code;
}

// The ".zbdebug" file: per code index its source text and its table of
// {code offset, source position}, one entry per line.
void WriteLineTables(const std::string& path, const std::vector<LinedCode>& codes)
{
    datafile::DataFile debug;
    std::vector<datafile::Label> records, texts;
    for (size_t i = 0; i < codes.size(); ++i) records.push_back(debug.NewLabel()), texts.push_back(debug.NewLabel());
    datafile::Chunk& map = debug.Add("DBGI").U32(uint32_t(codes.size()));
    for (size_t i = 0; i < codes.size(); ++i) map.U32(uint32_t(i));
    map.U32(uint32_t(codes.size()));
    for (const datafile::Label& record : records) map.Offset(record);
    datafile::Chunk& sources = debug.Add("SCPT").U32(uint32_t(codes.size()));
    for (const datafile::Label& text : texts) sources.Offset(text);
    datafile::Chunk& tables = debug.Add("DREC");
    for (size_t i = 0; i < codes.size(); ++i) {
        tables.Mark(records[i]).U32(uint32_t(codes[i].offsets.size() * 2));
        for (size_t line = 0; line < codes[i].offsets.size(); ++line) tables.U32(codes[i].offsets[line]).U32(codes[i].positions[line]);
    }
    datafile::Chunk& textChunk = debug.Add("TEXT");
    for (size_t i = 0; i < codes.size(); ++i) textChunk.Mark(texts[i]).Bytes(codes[i].source.c_str(), codes[i].source.size() + 1).Align(4);
    debug.WriteTo(path);
}

// The script bump adds one to the global total; the step counts frames,
// keeps frames * 10 in a local, calls bump, prints the local and ends the
// game at frame 60.
const LinedCode kBump = Lined({{"total += 1;", "push.g.v $total$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $total$ {imm=-5 noindex}\n"},
                               {"return 0;", "push.i 0\nconv.i.v\nret.v\n"}});
const LinedCode kStep = Lined({
    {"frames += 1;", "push.g.v $frames$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $frames$ {imm=-5 noindex}\n"},
    {"var here = frames * 10;", "push.g.v $frames$ {imm=-5}\npush.i 10\nmul.i.v\npop.v.v $here$ {imm=-7 noindex}\n"},
    {"bump();", Do(Call("qnl_Script_bump", {}))},
    {"print(\"here\", here);", Print("here", {Expr{"push.l.v $here$ {imm=-7}\n"}})},
    {"if (frames == 60) game_end();", "push.g.v $frames$ {imm=-5}\npush.i 60\nset.i.v {cmp=eq}\nbf go_on\n" + Do(Call("game_end", {})) + "go_on: exit.i\n"},
});
constexpr size_t kBumpLine = 2;
const LinedCode kCreate = Lined({{"frames = 0; total = 0;", Store("frames", Int(0)) + Store("total", Int(0)) + "exit.i\n"}});

// The object obj with its create and step code, alone in the only room.
void AddObjectInRoom(datafile::DataFile& file, int32_t createCode, int32_t stepCode)
{
    datafile::ObjectRecord object;
    object.name = "obj";
    object.events = {{0, 0, createCode}, {3, 0, stepCode}};
    datafile::Objects_AddChunk(file, {object}, 17);
    datafile::RoomRecord room;
    room.name = "only";
    datafile::RoomInstance placed;
    placed.objectIndex = 0;
    room.instances = {placed};
    datafile::Rooms_AddChunk(file, {room});
}

void WriteSteppingGame(const std::string& folder)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    datafile::WriteScriptChunk(file, {"qnl_Script_bump"});
    WriteAssembledCode(file, {kBump.bytecode, kCreate.bytecode, kStep.bytecode},
                       {{"qnl_Script_bump", 0, 0, 0, 0}, {"qnl_Object_obj_Create_0", 1, 0, 0, 0}, {"qnl_Object_obj_Step_0", 2, 1, 0, 0}}, 1);
    AddObjectInRoom(file, 1, 2);
    file.WriteTo(folder + "/game.qnl");
    WriteLineTables(folder + "/game.zbdebug", {kBump, kCreate, kStep});
}

// A breakpoint block of a code update: kind 1 sets, kind 0 clears.
void AppendBlock(std::vector<uint8_t>& out, uint64_t target, uint32_t kind, const std::vector<uint8_t>& condition = {})
{
    const uint32_t words[] = {uint32_t(target), uint32_t(target >> 32), kind, uint32_t(condition.size())};
    const auto* bytes = reinterpret_cast<const uint8_t*>(words);
    out.insert(out.end(), bytes, bytes + sizeof words);
    out.insert(out.end(), condition.begin(), condition.end());
}

std::vector<uint8_t> CodeWords(const std::string& text)
{
    qnlasm::Names names;
    return qnlasm::Assemble(text, names).code;
}

// A watch of a variable by name: its bytecode's first instruction pushes it.
DebugWatchCodeBytes VariableWatch(const std::string& name, const std::string& push)
{
    DebugWatchCodeBytes watch;
    watch.name = name;
    watch.code = CodeWords(push + "ret.v\n");
    watch.variables = {{name, {{0, 0}}}};
    return watch;
}

// From the description: the identity of an object's only code of an event
// type (0 when missing).
uint64_t EventCodeIdentity(DebuggerClient& client, const std::string& name, size_t type)
{
    client.SendPacket(2);
    const std::vector<uint8_t> description = client.Reply();
    ReplyReader reply(description, 12 + 12);
    if (reply.Word() != 0x434F4445u) return 0;
    for (uint32_t n = reply.Word(), i = 0; i < n; ++i) reply.Word(), reply.Text();
    if (reply.Word() != 0x4F424A5Fu) return 0;
    for (const ObjectEntry& object : ReadObjects(reply))
        if (object.name == name && object.identities[type].size() == 1) return object.identities[type][0];
    return 0;
}

uint64_t StepCodeIdentity(DebuggerClient& client) { return EventCodeIdentity(client, "obj", 3); }

class DebugStepping : public DebugPrograms {
protected:
    void SetUp() override { WriteSteppingGame(folder.Path()); }

    // Asks the status until the game is paused (within 10 s).
    static bool WaitPaused(DebuggerClient& client)
    {
        for (int i = 0; i < 200; ++i) {
            client.SendPacket(1, {0, 0});
            const std::vector<uint8_t> status = client.Reply();
            if (status.size() >= 16 && WordAt(status, 12) == 1) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    // A client attached to the game, and the identity of obj's step code
    // (0 when the game was not reached).
    static uint64_t AttachForStep(GameProcess& game, std::unique_ptr<DebuggerClient>& client)
    {
        client = Attach(game, "tok");
        return client != nullptr ? StepCodeIdentity(*client) : 0;
    }
    // A client that paused the spinning game inside its loop; null when the
    // game was not reached there.
    static std::unique_ptr<DebuggerClient> PausedInTheSpin(GameProcess& game)
    {
        std::unique_ptr<DebuggerClient> client = Attach(game, "tok");
        if (client == nullptr || !game.WaitFor("spinning\n")) return nullptr;
        client->SendPacket(3);
        return WaitPaused(*client) ? std::move(client) : nullptr;
    }
    // The break state with every part (command 11), past the paused word,
    // the heap figure and its long.
    static BreakState AskBreakState(DebuggerClient& client)
    {
        client.SendPacket(11, {kEveryPart});
        const std::vector<uint8_t> reply = client.Reply();
        EXPECT_GE(reply.size(), 16u);
        if (reply.size() < 16) return {};
        EXPECT_EQ(WordAt(reply, 12), 1u); // paused
        ReplyReader read(reply, 16);
        read.Word();
        read.Long();
        return ReadBreakState(read);
    }
    // Command 10 for the watches, their ids counting from 0.
    static std::vector<uint8_t> WatchPacket(const std::vector<DebugWatchCodeBytes>& watches)
    {
        std::vector<uint8_t> payload;
        const uint32_t count = uint32_t(watches.size());
        payload.insert(payload.end(), reinterpret_cast<const uint8_t*>(&count), reinterpret_cast<const uint8_t*>(&count) + 4);
        for (uint32_t id = 0; id < count; ++id) {
            payload.insert(payload.end(), reinterpret_cast<const uint8_t*>(&id), reinterpret_cast<const uint8_t*>(&id) + 4);
            watches[id].AppendTo(payload);
        }
        return DebuggerClient::Packet(10, {}, payload);
    }
    // The watches' values: a number, or the text of a string.
    static std::vector<std::string> Watch(DebuggerClient& client, const std::vector<DebugWatchCodeBytes>& watches)
    {
        client.SendTogether({WatchPacket(watches)});
        return WatchReply(client);
    }
    static std::vector<std::string> WatchReply(DebuggerClient& client)
    {
        const std::vector<uint8_t> reply = client.Reply();
        std::vector<std::string> values;
        ReplyReader read(reply, 12);
        if (reply.size() < 16 || WordAt(reply, 8) != 10) return values;
        for (uint32_t n = read.Word(), i = 0; i < n; ++i) {
            read.Word();
            const uint32_t kind = read.Word() & 0xFFFFFF;
            if (kind == 1) {
                values.push_back(read.Text());
            } else if (kind == 0 || kind == 13) {
                const uint64_t bits = read.Long();
                double real = 0;
                std::memcpy(&real, &bits, 8);
                values.push_back(std::to_string(int(real)));
            } else {
                values.push_back("kind " + std::to_string(kind));
            }
        }
        return values;
    }
};

TEST_F(DebugStepping, ABreakpointStopsTheGameStepsGoOverAndIntoAndARestartKeepsIt)
{
    GameProcess game(folder, "tok", {"-game", "game.qnl", "-noaudio", "-debugger", "0", "-debuggerwait"});
    const std::unique_ptr<DebuggerClient> attached = Attach(game, "tok");
    ASSERT_NE(attached, nullptr) << game.Output();
    DebuggerClient& client = *attached;
    const uint64_t step = StepCodeIdentity(client);
    ASSERT_NE(step, 0u) << game.Output();
    const uint64_t bumpLine = step + kStep.offsets[kBumpLine];

    const DebugWatchCodeBytes frames = VariableWatch("frames", "push.g.v $frames$ {imm=-5}\n");
    const DebugWatchCodeBytes total = VariableWatch("total", "push.g.v $total$ {imm=-5}\n");
    const DebugWatchCodeBytes here = VariableWatch("here", "push.l.v $here$ {imm=-7}\n");
    const DebugWatchCodeBytes unknown = VariableWatch("nobody_has_this", "push.g.v $nobody_has_this$ {imm=-5}\n");

    // A conditional breakpoint on the line that calls bump: it holds in frame 5.
    DebugWatchCodeBytes condition;
    condition.code = CodeWords("push.g.v $frames$ {imm=-5}\npush.i 5\nset.i.v {cmp=eq}\nconv.b.v\nret.v\n");
    condition.variables = {{"frames", {{0, 0}}}};
    std::vector<uint8_t> update = {1, 0, 0, 0};
    AppendBlock(update, bumpLine, 1, condition.Bytes());
    client.SendPacket(9, {}, update);
    client.SendPacket(4);
    ASSERT_TRUE(WaitPaused(client)) << game.Output();
    EXPECT_EQ(Watch(client, {frames, total, here, unknown}), (std::vector<std::string>{"5", "4", "50", "Unable to evaluate"}));
    // The break state: the step's code runs, its local holds 50, no call is below it.
    const BreakState atBreakpoint = AskBreakState(client);
    EXPECT_EQ(atBreakpoint.code, step);
    ASSERT_EQ(atBreakpoint.locals.size(), 1u);
    EXPECT_EQ(atBreakpoint.locals[0].number, 50);
    EXPECT_TRUE(atBreakpoint.stack.frames.empty());
    EXPECT_NE(game.Output().find("here 40\n"), std::string::npos) << game.Output();
    EXPECT_EQ(game.Output().find("here 50\n"), std::string::npos) << game.Output();

    // Step over: bump has run, the caller's next line has not.
    client.SendPacket(6, {1});
    ASSERT_TRUE(WaitPaused(client)) << game.Output();
    EXPECT_EQ(Watch(client, {frames, total, here}), (std::vector<std::string>{"5", "5", "50"}));
    EXPECT_EQ(game.Output().find("here 50\n"), std::string::npos) << game.Output();

    // The condition gives 0 in the frames after: they run on. An
    // unconditional breakpoint takes its place, and step into stops at
    // bump's first line before it adds.
    std::vector<uint8_t> replace = {2, 0, 0, 0};
    AppendBlock(replace, bumpLine, 0);
    AppendBlock(replace, bumpLine, 1);
    client.SendPacket(9, {}, replace);
    client.SendPacket(4);
    ASSERT_TRUE(WaitPaused(client)) << game.Output();
    EXPECT_EQ(Watch(client, {frames, total}), (std::vector<std::string>{"6", "5"}));
    EXPECT_NE(game.Output().find("here 50\n"), std::string::npos) << game.Output();
    // A watch handled in the same poll as the step leaves the step in force.
    client.SendTogether({DebuggerClient::Packet(6, {0}), WatchPacket({frames})});
    EXPECT_EQ(WatchReply(client), (std::vector<std::string>{"6"}));
    ASSERT_TRUE(WaitPaused(client)) << game.Output();
    EXPECT_EQ(Watch(client, {frames, total}), (std::vector<std::string>{"6", "5"}));
    // Inside bump: the call stack holds the step's frame that called it.
    const BreakState inBump = AskBreakState(client);
    EXPECT_NE(inBump.code, step);
    ASSERT_EQ(inBump.stack.frames.size(), 1u);
    EXPECT_EQ(inBump.stack.frames[0].code, step);
    client.SendPacket(6, {1});
    ASSERT_TRUE(WaitPaused(client)) << game.Output();
    EXPECT_EQ(Watch(client, {total}), (std::vector<std::string>{"6"}));

    // A restart keeps the breakpoint: the restarted game stops at it in its first frame.
    client.SendPacket(14);
    ASSERT_TRUE(WaitPaused(client)) << game.Output();
    EXPECT_EQ(Watch(client, {frames, total}), (std::vector<std::string>{"1", "0"}));

    // Cleared, the game runs to its end.
    std::vector<uint8_t> clear = {1, 0, 0, 0};
    AppendBlock(clear, bumpLine, 0);
    client.SendPacket(9, {}, clear);
    client.SendPacket(4);
    EXPECT_TRUE(game.WaitFor("here 600\n")) << game.Output();
    client.Close();
    EXPECT_EQ(game.Finish(), 0) << game.Output();
}


// A step that ends on a line holding a breakpoint stops there once: the
// instruction under the break word runs when the game goes on.
TEST_F(DebugStepping, AStepOntoABreakpointStopsOnce)
{
    GameProcess game(folder, "tok", {"-game", "game.qnl", "-noaudio", "-debugger", "0", "-debuggerwait"});
    std::unique_ptr<DebuggerClient> attached;
    const uint64_t step = AttachForStep(game, attached);
    ASSERT_NE(step, 0u) << game.Output();
    DebuggerClient& client = *attached;
    const DebugWatchCodeBytes frames = VariableWatch("frames", "push.g.v $frames$ {imm=-5}\n");
    const DebugWatchCodeBytes total = VariableWatch("total", "push.g.v $total$ {imm=-5}\n");
    std::vector<uint8_t> update = {2, 0, 0, 0};
    AppendBlock(update, step + kStep.offsets[kBumpLine - 1], 1);
    AppendBlock(update, step + kStep.offsets[kBumpLine], 1);
    client.SendPacket(9, {}, update);
    client.SendPacket(4);
    ASSERT_TRUE(WaitPaused(client)) << game.Output();
    EXPECT_EQ(Watch(client, {frames, total}), (std::vector<std::string>{"1", "0"}));
    // Step over to the next line, the one that calls bump.
    client.SendPacket(6, {1});
    ASSERT_TRUE(WaitPaused(client)) << game.Output();
    EXPECT_EQ(Watch(client, {frames, total}), (std::vector<std::string>{"1", "0"}));
    // Going on runs bump and stops at the first breakpoint of the next frame.
    client.SendPacket(4);
    ASSERT_TRUE(WaitPaused(client)) << game.Output();
    EXPECT_EQ(Watch(client, {frames, total}), (std::vector<std::string>{"2", "1"}));
    client.Close();
    EXPECT_EQ(game.Finish(), 0) << game.Output();
}

// obj's step counts frames and runs its parent's step, which adds one to
// the total; the game ends at frame 60. The call of the parent's step is
// its line's first instruction.
const LinedCode kParentStep = Lined({{"total += 1;", "push.g.v $total$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $total$ {imm=-5 noindex}\n"},
                                     {"exit;", "exit.i\n"}});
const LinedCode kStepInheriting = Lined({
    {"frames += 1;", "push.g.v $frames$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $frames$ {imm=-5 noindex}\n"},
    {"event_inherited();", Do(Call("event_inherited", {}))},
    {"if (frames == 60) game_end();", "push.g.v $frames$ {imm=-5}\npush.i 60\nset.i.v {cmp=eq}\nbf go_on\n" + Do(Call("game_end", {})) + "go_on: exit.i\n"},
});

void WriteInheritingGame(const std::string& folder)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    WriteAssembledCode(file, {kCreate.bytecode, kStepInheriting.bytecode, kParentStep.bytecode},
                       {{"qnl_Object_obj_Create_0", 0, 0, 0, 0}, {"qnl_Object_obj_Step_0", 1, 0, 0, 0}, {"qnl_Object_base_Step_0", 2, 0, 0, 0}}, 1);
    datafile::ObjectRecord base, object;
    base.name = "base";
    base.events = {{3, 0, 2}};
    object.name = "obj";
    object.parent = 0;
    object.events = {{0, 0, 0}, {3, 0, 1}};
    datafile::Objects_AddChunk(file, {base, object}, 17);
    datafile::RoomRecord room;
    room.name = "only";
    room.instances = {PlacedInstance(1, 100001, 0)};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(folder + "/inherit.qnl");
    WriteLineTables(folder + "/inherit.zbdebug", {kCreate, kStepInheriting, kParentStep});
}

// A step that ends before a call whose code holds a breakpoint: going on,
// the game stops at that breakpoint inside the call.
TEST_F(DebugStepping, AStepEndedBeforeACallStillStopsAtABreakpointTheCallReaches)
{
    WriteInheritingGame(folder.Path());
    GameProcess game(folder, "tok", {"-game", "inherit.qnl", "-noaudio", "-debugger", "0", "-debuggerwait"});
    std::unique_ptr<DebuggerClient> attached;
    const uint64_t step = AttachForStep(game, attached);
    ASSERT_NE(step, 0u) << game.Output();
    DebuggerClient& client = *attached;
    const uint64_t parent = EventCodeIdentity(client, "base", 3);
    ASSERT_NE(parent, 0u) << game.Output();
    const DebugWatchCodeBytes frames = VariableWatch("frames", "push.g.v $frames$ {imm=-5}\n");
    const DebugWatchCodeBytes total = VariableWatch("total", "push.g.v $total$ {imm=-5}\n");
    std::vector<uint8_t> update = {2, 0, 0, 0};
    AppendBlock(update, step + kStepInheriting.offsets[0], 1);
    AppendBlock(update, parent + kParentStep.offsets[0], 1);
    client.SendPacket(9, {}, update);
    client.SendPacket(4);
    ASSERT_TRUE(WaitPaused(client)) << game.Output();
    EXPECT_EQ(Watch(client, {frames, total}), (std::vector<std::string>{"0", "0"}));
    client.SendPacket(6, {1});
    ASSERT_TRUE(WaitPaused(client)) << game.Output();
    EXPECT_EQ(Watch(client, {frames, total}), (std::vector<std::string>{"1", "0"}));
    client.SendPacket(4);
    ASSERT_TRUE(WaitPaused(client)) << game.Output();
    EXPECT_EQ(Watch(client, {frames, total}), (std::vector<std::string>{"1", "0"}));
    EXPECT_EQ(AskBreakState(client).code, parent);
    client.Close();
    EXPECT_EQ(game.Finish(), 0) << game.Output();
}

TEST_F(DebugStepping, AConditionThatRaisesAnErrorStopsTheGame)
{
    GameProcess game(folder, "tok", {"-game", "game.qnl", "-noaudio", "-debugger", "0", "-debuggerwait"});
    const std::unique_ptr<DebuggerClient> attached = Attach(game, "tok");
    ASSERT_NE(attached, nullptr) << game.Output();
    DebuggerClient& client = *attached;
    const uint64_t step = StepCodeIdentity(client);
    ASSERT_NE(step, 0u) << game.Output();
    DebugWatchCodeBytes dividing;
    dividing.code = CodeWords("push.i 7\npush.i 0\ndiv.i.i\nconv.i.v\nret.v\n");
    std::vector<uint8_t> update = {1, 0, 0, 0};
    AppendBlock(update, step + kStep.offsets[kBumpLine], 1, dividing.Bytes());
    client.SendPacket(9, {}, update);
    client.SendPacket(4);
    ASSERT_TRUE(WaitPaused(client)) << game.Output();
    EXPECT_EQ(Watch(client, {VariableWatch("frames", "push.g.v $frames$ {imm=-5}\n")}), (std::vector<std::string>{"1"}));
    // The error stayed the condition's: nothing was reported.
    EXPECT_EQ(game.Output().find("Divide by zero"), std::string::npos) << game.Output();
    client.Close();
    EXPECT_EQ(game.Finish(), 0) << game.Output();
    EXPECT_NE(game.Output().find("here 600\n"), std::string::npos) << game.Output();
}

// A 64 x 32 window over a room of the same size: boxes (16 x 16) with the
// ids 100001 at x 0 and 100002 at x 32, and a controller that ends the game
// at frame 120 of play.
void WritePickingGame(const std::string& path)
{
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 32);
    AddBlockSprite(file, 0xFF0000FFu);
    WriteAssembledCode(file, {Store("n", Int(0)) + "exit.i\n", ShotsThenEndStep({}, 120)},
                       {{"qnl_Object_ctl_Create_0", 0, 0, 0, 0}, {"qnl_Object_ctl_Step_0", 1, 0, 0, 0}}, 1);
    datafile::ObjectRecord box, controller;
    box.name = "box";
    box.sprite = 0;
    controller.name = "ctl";
    controller.events = {{0, 0, 0}, {3, 0, 1}};
    datafile::Objects_AddChunk(file, {box, controller}, 17);
    datafile::RoomRecord room;
    room.width = 64;
    room.height = 32;
    room.instances = {PlacedInstance(0, 100001, 0, 0, 4, 4), PlacedInstance(0, 100002, 32, 0, 4, 4), PlacedInstance(1, 100003, 0)};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

// What a command run on the display printed.
std::string OnDisplay(const child_process::VirtualDisplay& display, const std::string& command)
{
    std::string output;
    FILE* pipe = popen(("DISPLAY=" + display.Name() + " " + command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    pclose(pipe);
    return output;
}

// While the debugger holds the game, a press of the left button in its
// window picks the first instance under the pointer (-1 for none), which
// the picked-instance command answers.
TEST_F(DebugStepping, APressInThePausedWindowPicksTheInstanceUnderThePointer)
{
    const child_process::VirtualDisplay display;
    ASSERT_FALSE(display.Name().empty());
    WritePickingGame(folder.Path() + "/pick.qnl");
    const std::string video = std::getenv("SDL_VIDEODRIVER") != nullptr ? std::getenv("SDL_VIDEODRIVER") : "";
    setenv("DISPLAY", display.Name().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    GameProcess game(folder, "tok", {"-game", "pick.qnl", "-noaudio", "-debugger", "0"});
    if (!video.empty()) setenv("SDL_VIDEODRIVER", video.c_str(), 1);
    const std::unique_ptr<DebuggerClient> attached = Attach(game, "tok");
    ASSERT_NE(attached, nullptr) << game.Output();
    DebuggerClient& client = *attached;
    client.SendPacket(3);
    ASSERT_TRUE(WaitPaused(client)) << game.Output();
    std::string window;
    for (int i = 0; i < 100 && window.empty(); ++i, std::this_thread::sleep_for(50ms))
        window = OnDisplay(display, "xdotool search --class quarnel | head -n 1");
    ASSERT_FALSE(window.empty()) << game.Output();
    window.pop_back();
    const auto picked = [&] {
        client.SendPacket(15);
        const std::vector<uint8_t> reply = client.Reply();
        return reply.size() >= 16 ? int32_t(WordAt(reply, 12)) : -2;
    };
    const struct {
        int x, y;
        int32_t instance;
    } presses[] = {{40, 8, 100002}, {8, 12, 100001}, {56, 24, -1}, {33, 15, 100002}};
    for (const auto& press : presses) {
        OnDisplay(display, "xdotool mousemove --window " + window + " " + std::to_string(press.x) + " " + std::to_string(press.y) +
                               " mousedown 1 sleep 0.3 mouseup 1 sleep 0.1");
        int32_t answer = picked();
        for (int i = 0; i < 40 && answer != press.instance; ++i, std::this_thread::sleep_for(50ms)) answer = picked();
        EXPECT_EQ(answer, press.instance) << press.x << "," << press.y;
    }
    client.Close();
    EXPECT_EQ(game.Finish(), 0) << game.Output();
}

// In its second frame the step spins for two seconds, counting in the global spin.
void WriteSpinningGame(const std::string& path)
{
    const std::string step =
        "push.g.v $frames$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $frames$ {imm=-5 noindex}\n"
        "push.g.v $frames$ {imm=-5}\npush.i 2\nset.i.v {cmp=eq}\nbf after\n" + Print("spinning", {}) +
        "call.i get_timer {imm=0}\npop.v.v $start$ {imm=-5 noindex}\n"
        "spin: push.g.v $spin$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $spin$ {imm=-5 noindex}\n"
        "call.i get_timer {imm=0}\npush.g.v $start$ {imm=-5}\nsub.v.v\npush.i 2000000\nset.i.v {cmp=lt}\nbt spin\n" + Print("spun", {}) +
        "after: push.g.v $frames$ {imm=-5}\npush.i 3\nset.i.v {cmp=eq}\nbf go_on\n" + Do(Call("game_end", {})) + "go_on: exit.i\n";
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    WriteAssembledCode(file, {Store("frames", Int(0)) + Store("spin", Int(0)) + "exit.i\n", step},
                       {{"qnl_Object_obj_Create_0", 0, 0, 0, 0}, {"qnl_Object_obj_Step_0", 1, 0, 0, 0}}, 1);
    AddObjectInRoom(file, 0, 1);
    file.WriteTo(path);
}

TEST_F(DebugStepping, LongRunningCodeIsServedAndPausedWhereItRuns)
{
    WriteSpinningGame(folder.Path() + "/spin.qnl");
    GameProcess game(folder, "tok", {"-game", "spin.qnl", "-noaudio", "-debugger", "0"});
    const std::unique_ptr<DebuggerClient> paused = PausedInTheSpin(game);
    ASSERT_NE(paused, nullptr) << game.Output();
    DebuggerClient& client = *paused;
    // Stopped inside the loop: spin holds still, and the loop has not ended.
    const DebugWatchCodeBytes spin = VariableWatch("spin", "push.g.v $spin$ {imm=-5}\n");
    const std::vector<std::string> first = Watch(client, {spin});
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Watch(client, {spin}), first);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_GT(std::stoll(first[0]), 0) << game.Output();
    EXPECT_EQ(game.Output().find("spun\n"), std::string::npos) << game.Output();
    client.SendPacket(4);
    EXPECT_TRUE(game.WaitFor("spun\n")) << game.Output();
    client.Close();
    EXPECT_EQ(game.Finish(), 0) << game.Output();
}

// A quit signal ends the game through its usual shutdown while the
// debugger holds it paused inside its code.
TEST_F(DebugStepping, AQuitSignalEndsTheGamePausedInItsCode)
{
    WriteSpinningGame(folder.Path() + "/spin.qnl");
    GameProcess game(folder, "tok", {"-game", "spin.qnl", "-noaudio", "-debugger", "0"});
    const std::unique_ptr<DebuggerClient> paused = PausedInTheSpin(game);
    ASSERT_NE(paused, nullptr) << game.Output();
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Finish(), 0) << game.Output();
    EXPECT_NE(game.Output().find("Unsetting previous scheduler resolution"), std::string::npos) << game.Output();
}

} // namespace debug_programs
