// The debugger link's packets, handled in this process through a socket that
// records what the link sends back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "buffer/Buffer_Table.h"
#include "common/ConsoleCapture.h"
#include "debug/Debug_Link.h"
#include "debug/Debug_Main.h"
#include "networking/Network_Server.h"
#include "platform/RunState.h"

namespace debug_link_test {

// Each Write becomes one entry, so the number of entries is the number of replies sent. Returning
// the full length tells the link that nothing is left to send.
class RecordingSocket final : public DbgSocket {
public:
    int32_t Write(const void* data, int32_t length) override
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        // The bytes are copied, since the sender's memory need not last beyond the call.
        replies.emplace_back(bytes, bytes + length);
        return length;
    }
    std::vector<std::vector<uint8_t>> replies;
};

// A debugger packet: the header, then the payload words and texts.
class Packet {
public:
    // The third word is the packet's size. It stays 0 here, because the payload is still to come,
    // and Bytes fills it in.
    explicit Packet(uint32_t command) { Words({0xBE11C0DE, 44, 0, command}); }
    Packet& Words(std::initializer_list<uint32_t> words)
    {
        for (uint32_t word : words) Bytes(&word, 4);
        return *this;
    }
    Packet& Text(const std::string& text)
    {
        Words({uint32_t(text.size() + 1)});
        Bytes(text.c_str(), text.size() + 1);
        return *this;
    }
    // The size word may claim more than the bytes: the link trusts only the length.
    std::vector<uint8_t> Bytes() const
    {
        // The size is written into a copy, so a packet can be sent again or extended after this
        // call.
        std::vector<uint8_t> bytes = m_bytes;
        const uint32_t size = uint32_t(bytes.size());
        // Byte 8 is the third header word. A packet without payload gets 16.
        std::memcpy(bytes.data() + 8, &size, 4);
        return bytes;
    }

private:
    void Bytes(const void* data, size_t n)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + n);
    }
    std::vector<uint8_t> m_bytes;
};

// Copies the bytes because a word can sit at an unaligned offset. It does not check the range, so
// the tests first assert the size of a reply.
uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + at, 4);
    return word;
}

class DebugLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The link's state is global, so each test starts from a fresh one with a known token and
        // nobody connected.
        g_DebugLink = DebugLinkState{};
        g_DebugLink.token = "sesame";
        g_DebugEventListEnabled = true;
    }
    void TearDown() override
    {
        // Waiting event lines outlive a test, and others expect an exact count of them.
        Debug_ClearEvents();
        g_DebugEventListEnabled = false;
        // These two flags live outside the link state, so resetting that state would not clear
        // them.
        g_DebuggerPaused = g_DebuggerNoFrameWait = false;
        g_DebugLink = DebugLinkState{};
    }
    // Hands one whole packet to the link. The result tells whether the connection is kept.
    bool Send(const Packet& packet)
    {
        const std::vector<uint8_t> bytes = packet.Bytes();
        return ProcessDebugPacket(&socket, bytes.data(), int32_t(bytes.size()));
    }
    // A failed assertion here ends only this helper; the calling test goes on.
    void LogIn() { ASSERT_TRUE(Send(Packet(0).Text("sesame"))); }
    RecordingSocket socket;
};

TEST_F(DebugLink, OnlyTheTokenOpensTheLink)
{
    struct Case {
        const char* name;
        Packet first;
        bool kept;
    };
    // The text has to match in full, so one character more or less is refused. The last cases test
    // the packet's form: no length at all, 200 bytes claimed with none present, and four letters
    // without a closing zero.
    const Case cases[] = {
        {"the token", Packet(0).Text("sesame"), true},
        {"a longer text", Packet(0).Text("sesame!"), false},
        {"a prefix", Packet(0).Text("sesam"), false},
        {"empty", Packet(0).Text(""), false},
        {"another command first", Packet(1).Words({0, 0}), false},
        {"no text", Packet(0), false},
        {"a length past the packet", Packet(0).Words({200}), false},
        {"no terminating zero", Packet(0).Words({4, 0x61616161}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes each case the first packet of a new connection; otherwise the accepted first case
        // would let the others in.
        g_DebugLink.tokenGiven = g_DebugLink.connected = false;
        // A new capture for each case keeps the first case's connection message out of the later
        // searches.
        ConsoleCapture console;
        EXPECT_EQ(Send(c.first), c.kept);
        EXPECT_EQ(Debug_IsConnected(), c.kept);
        EXPECT_EQ(console.Debug().find("Debugger connected\n") != std::string::npos, c.kept) << console.Debug();
        // Neither an accepted nor a refused token is answered.
        EXPECT_TRUE(socket.replies.empty());
    }
}

TEST_F(DebugLink, RepliesCarryTheHeaderAndBatchesAnswerKnownCommandsOnly)
{
    LogIn();
    g_DebugLink.pickedInstance = 100007;
    ConsoleCapture console;
    Send(Packet(15));
    Send(Packet(19).Words({2, 15, 99}));
    ASSERT_EQ(socket.replies.size(), 2u);
    // Taken after both packets are sent, since another reply could move the stored vectors and
    // leave this reference dangling.
    const std::vector<uint8_t>& alone = socket.replies[0];
    // A reply's header is 12 bytes, one word shorter than a request's: marker, size and command.
    // The picked id makes it 16.
    ASSERT_EQ(alone.size(), 16u);
    EXPECT_EQ(std::vector<uint8_t>(alone.begin(), alone.begin() + 4), (std::vector<uint8_t>{0xDE, 0xC0, 0x11, 0xBE}));
    EXPECT_EQ(WordAt(alone, 4), 16u);
    EXPECT_EQ(WordAt(alone, 8), 15u);
    EXPECT_EQ(WordAt(alone, 12), 100007u);
    // n, then 15 with the picked id alone, then 99 echoed with nothing after it.
    const std::vector<uint8_t>& batch = socket.replies[1];
    // Four words follow the header: the count 2, then 15 with its answer, then 99. That makes 28
    // bytes.
    ASSERT_EQ(batch.size(), 12u + 4 * 4);
    EXPECT_EQ(WordAt(batch, 4), uint32_t(batch.size()));
    EXPECT_EQ(WordAt(batch, 8), 19u);
    EXPECT_EQ(WordAt(batch, 12), 2u);
    EXPECT_EQ(WordAt(batch, 16), 15u);
    EXPECT_EQ(WordAt(batch, 20), 100007u);
    EXPECT_EQ(WordAt(batch, 24), 99u);
    EXPECT_NE(console.Debug().find("Debug_ReadCommand: unknown command 99\n"), std::string::npos) << console.Debug();
}

TEST_F(DebugLink, ABatchCountIsBoundByThePacket)
{
    LogIn();
    // A count the 4 bytes after it cannot hold is refused: no sub-command is read.
    Send(Packet(19).Words({0x7FFFFFFF, 15}));
    // The packet still gets a reply, with a count of 0.
    ASSERT_EQ(socket.replies.size(), 1u);
    EXPECT_EQ(socket.replies[0].size(), 16u);
    EXPECT_EQ(WordAt(socket.replies[0], 12), 0u);
}

TEST_F(DebugLink, UnknownCommandsAreLoggedAndIgnored)
{
    LogIn();
    // 0 is the token's command, and once the link is open it is as unknown as the rest.
    for (uint32_t command : {5u, 23u, 0u, 0xFFFFFFFFu}) {
        ConsoleCapture console;
        EXPECT_TRUE(Send(Packet(command)));
        // The number is logged as signed, so 0xFFFFFFFF appears as -1.
        EXPECT_NE(console.Debug().find("ProcessDebugPacket called with unknown command " + std::to_string(int32_t(command)) + "\n"),
                  std::string::npos)
            << console.Debug();
    }
    EXPECT_TRUE(socket.replies.empty());
}

TEST_F(DebugLink, PauseResumeAndQuitChangeTheLinkState)
{
    LogIn();
    Send(Packet(3));
    EXPECT_TRUE(g_DebuggerPaused);
    Send(Packet(4));
    EXPECT_FALSE(g_DebuggerPaused);
    // A restart from a paused game: the restart code, its event line, running again.
    Send(Packet(3));
    Send(Packet(14));
    EXPECT_EQ(g_NewRoom, kNewRoomRestart);
    // The fixture does not reset this global, so the test takes back the restart it asked for.
    g_NewRoom = kNewRoomNone;
    EXPECT_FALSE(g_DebuggerPaused);
    int32_t kind = 0;
    ASSERT_EQ(Debug_GetEventCount(), 1);
    EXPECT_STREQ(Debug_GetEvent(0, &kind), "Game restarted");
    EXPECT_EQ(kind, 2);
    ConsoleCapture console;
    Send(Packet(20));
    // Quitting shows here as a flag in the link's state.
    EXPECT_TRUE(g_DebugLink.quit);
    EXPECT_NE(console.Debug().find("Got Debugger quit command\n"), std::string::npos);
}

// Status: paused, the token word, the samples, frames, memory, the event
// lines, the output, then the profiler block.
struct StatusReply {
    // Keeps a reference and not a copy, so the stored reply must stay in place while it is read.
    explicit StatusReply(const std::vector<uint8_t>& bytes) : bytes(bytes) {}
    uint32_t Word()
    {
        const uint32_t word = WordAt(bytes, at);
        at += 4;
        return word;
    }
    // The event count and kinds take 2 bytes each, so the words after them may not be aligned.
    uint16_t Half()
    {
        uint16_t half = 0;
        std::memcpy(&half, bytes.data() + at, 2);
        at += 2;
        return half;
    }
    std::string Text()
    {
        const uint32_t n = Word();
        // The length includes the closing zero: the string takes n - 1 characters, while the
        // position moves by n. A length of 0 must not occur here.
        std::string text(reinterpret_cast<const char*>(bytes.data() + at), n - 1);
        at += n;
        return text;
    }
    const std::vector<uint8_t>& bytes;
    // Reading starts behind the 12-byte reply header.
    size_t at = 12;
};

TEST_F(DebugLink, StatusSendsEventLinesOnceAndTheFlagsSwitchTheFrameWait)
{
    LogIn();
    Debug_AddEvent(2, "Room switch from %s to %s", "r0", "r1");
    Debug_AddEvent(1, "hello");
    // The first word comes back in the reply, so the debugger can tell which request was answered.
    // The second holds the flags.
    Send(Packet(1).Words({0xCAFE, 2}));
    Send(Packet(1).Words({7, 0}));
    ASSERT_EQ(socket.replies.size(), 2u);
    StatusReply first(socket.replies[0]);
    EXPECT_EQ(first.Word(), 0u);       // running
    EXPECT_EQ(first.Word(), 0xCAFEu);  // the token word
    EXPECT_EQ(first.Word(), 0u);       // no frame-rate samples here
    first.Word();                      // frames in the last second
    first.Word();                      // unaccounted heap bytes
    first.Word(), first.Word();        // engine's free bytes (u64)
    ASSERT_EQ(first.Half(), 2u);
    EXPECT_EQ(first.Half(), 2u);
    EXPECT_EQ(first.Text(), "Room switch from r0 to r1");
    EXPECT_EQ(first.Half(), 1u);
    EXPECT_EQ(first.Text(), "hello");
    StatusReply second(socket.replies[1]);
    // Seven words lie before the event count: paused, token, sample count, frames, heap and two
    // for the free bytes. This holds because no samples are sent; each one would add a word.
    for (int i = 0; i < 7; ++i) second.Word();
    EXPECT_EQ(second.Half(), 0u);
    // Flags 2 then 0: the first switched the wait off, the second on again.
    EXPECT_FALSE(g_DebuggerNoFrameWait);
    Send(Packet(1).Words({7, 2}));
    EXPECT_TRUE(g_DebuggerNoFrameWait);
    // Ending the connection also restores the frame wait, so a game left by its debugger does not
    // keep running without it.
    Debug_SetConnected(false);
    EXPECT_FALSE(g_DebuggerNoFrameWait);
}

TEST_F(DebugLink, WaitingEventLinesStopAt4096UntilTheNextStatus)
{
    LogIn();
    for (int i = 0; i < 5000; ++i) Debug_AddEvent(1, "line %d", i);
    ASSERT_EQ(Debug_GetEventCount(), 4096);
    int32_t kind = 0;
    EXPECT_STREQ(Debug_GetEvent(4095, &kind), "line 4095");
    // Sending the status empties the list, which makes room for new lines.
    Send(Packet(1).Words({0, 0}));
    EXPECT_EQ(Debug_GetEventCount(), 0);
    Debug_AddEvent(2, "after");
    ASSERT_EQ(Debug_GetEventCount(), 1);
    EXPECT_STREQ(Debug_GetEvent(0, &kind), "after");
    EXPECT_EQ(kind, 2);
}

TEST_F(DebugLink, EventTextsAreCutAt511Characters)
{
    const std::string longText(600, 'x');
    Debug_AddEvent(1, "%s", longText.c_str());
    ASSERT_EQ(Debug_GetEventCount(), 1);
    // The event stores 511 of the 600 characters. The kind may be left out by passing null.
    EXPECT_EQ(std::strlen(Debug_GetEvent(0, nullptr)), 511u);
}

TEST_F(DebugLink, OutputIsCapturedWhileConnectedUpTo32766Bytes)
{
    // Nobody has given the token yet, so this text must not appear in the output taken later.
    Debug_AppendOutput("before the token\n");
    LogIn();
    const std::string chunk(10000, 'a');
    // These 30000 bytes leave room for 2766 more, which the next two calls approach from either
    // side.
    for (int i = 0; i < 3; ++i) Debug_AppendOutput(chunk.c_str());
    Debug_AppendOutput(std::string(2767, 'b').c_str()); // past 32766: dropped whole
    Debug_AppendOutput(std::string(2766, 'c').c_str()); // exactly 32766
    const std::string output = Debug_TakeOutput();
    EXPECT_EQ(output.find("before the token"), std::string::npos);
    EXPECT_EQ(output.size(), 32766u);
    EXPECT_EQ(output.find('b'), std::string::npos);
    // Taking the output also empties it, so nothing is sent twice.
    EXPECT_EQ(Debug_TakeOutput(), "");
}

// Buffer pages: 1024 bytes a page, a page past the end reads the last one.
TEST_F(DebugLink, BufferPagesAreCutTo1024BytesAndHeldInsideTheBuffer)
{
    LogIn();
    const int32_t small = Buffer_Create(1500, 1, 1);
    const int32_t large = Buffer_Create(2500, 1, 1);
    const int32_t empty = Buffer_Create(0, 1, 1);
    struct Case {
        int32_t buffer;
        uint32_t page;
        uint32_t offset;
        uint32_t length;
    };
    // 1500 bytes make page 0 with 1024 and page 1 with 476, so asking for page 3 gives page 1
    // again. With 2500 bytes the last page starts at 2048 and holds 452. An empty buffer gives
    // offset 0 and length 0.
    const Case cases[] = {{small, 0, 0, 1024}, {small, 1, 1024, 476}, {small, 3, 1024, 476}, {large, 7, 2048, 452}, {empty, 2, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.buffer) + " page " + std::to_string(c.page));
        socket.replies.clear();
        Send(Packet(16).Words({1, uint32_t(c.buffer), c.page}));
        ASSERT_EQ(socket.replies.size(), 1u);
        const std::vector<uint8_t>& reply = socket.replies[0];
        // Behind the header come the count, the buffer's id, six words about it and then the
        // page's bytes. Offset and length are the last two of the six words, at 36 and 40.
        ASSERT_EQ(reply.size(), 12u + 4 + 4 + 6 * 4 + c.length);
        EXPECT_EQ(WordAt(reply, 16), uint32_t(c.buffer));
        EXPECT_EQ(WordAt(reply, 36), c.offset);
        EXPECT_EQ(WordAt(reply, 40), c.length);
    }
    socket.replies.clear();
    // Two buffers that do not exist, 9999 and -1. Each takes only 8 bytes, its id and the absent
    // word, so the second absent word stands at 28.
    Send(Packet(16).Words({2, 9999, 0, 0xFFFFFFFF, 0}));
    ASSERT_EQ(socket.replies.size(), 1u);
    EXPECT_EQ(socket.replies[0].size(), 12u + 4 + 2 * 8);
    EXPECT_EQ(WordAt(socket.replies[0], 20), 0xFFFFFFFFu);
    EXPECT_EQ(WordAt(socket.replies[0], 28), 0xFFFFFFFFu);
    // The buffer table is global and the fixture does not clear it.
    for (int32_t index : {small, large, empty}) Buffer_Free(index);
}

} // namespace debug_link_test
