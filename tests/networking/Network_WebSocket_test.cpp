// The WebSocket pieces below the sockets: URLs, the frame encoder's three
// length forms, and a server client's reassembly of continuation frames
// within the maximum message size.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/ConsoleCapture.h"
#include "networking/Network_Server.h"
#include "networking/Network_WebSocket.h"

namespace {

struct UrlCase {
    const char* text;
    bool secureByDefault;
    bool secure;
    bool ipv6;
    // Without a port in the text it is 80, or 443 when secure.
    int32_t port;
    // An IPv6 host is expected without its brackets.
    const char* host;
    // Keeps the query, and is "/" when the text has no path.
    const char* path;
};

TEST(WebSocketUrl, SchemesHostsPortsAndPaths)
{
    const UrlCase cases[] = {
        {"example.org", false, false, false, 80, "example.org", "/"},
        {"example.org", true, true, false, 443, "example.org", "/"},
        {"ws://example.org/chat?room=1", true, false, false, 80, "example.org", "/chat?room=1"},
        {"wss://example.org:8443", false, true, false, 8443, "example.org", "/"},
        {"ws://[::1]:9000/x", false, false, true, 9000, "::1", "/x"},
        {"[fe80::1]", true, true, true, 443, "fe80::1", "/"},
        {"ws://h:0", false, false, false, 0, "h", "/"},
        {"ws://h:65535/", false, false, false, 65535, "h", "/"},
    };
    for (const UrlCase& c : cases) {
        WebSocketUrl* url = WebSocketUrl_Parse(c.text, c.secureByDefault);
        // Stops the test on null, as the lines below read through the pointer.
        ASSERT_NE(url, nullptr) << c.text;
        EXPECT_EQ(url->secure, c.secure) << c.text;
        EXPECT_EQ(url->ipv6, c.ipv6) << c.text;
        EXPECT_EQ(url->port, c.port) << c.text;
        EXPECT_STREQ(url->host, c.host) << c.text;
        EXPECT_STREQ(url->path, c.path) << c.text;
        WebSocketUrl_Free(url);
    }
    // Among these are a scheme in capitals, a missing host, an empty port, 65536 as the first port
    // past the range, a port too large for 32 bits, and text straight after the closing bracket.
    for (const char* bad : {"http://h", "WS://h", "ws://", "ws://:80", "ws://h:", "ws://h:x", "ws://h:65536", "ws://h:99999999999",
                            "ws://[::1]x", "ws://[]/"}) {
        try {
            // A bad URL must throw. If one is parsed after all, its result is freed and the
            // failure recorded.
            WebSocketUrl_Free(WebSocketUrl_Parse(bad, false));
            ADD_FAILURE() << bad << " was taken";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "Invalid WebSocket URL '" + std::string(bad) + "'");
        }
    }
}

TEST(WebSocketFrame, LengthFormsAndMasks)
{
    struct LengthCase {
        int64_t length;
        int64_t header;
        uint8_t second; // byte 1 without the mask bit
    };
    // The lengths sit on both sides of each change of form: up to 125 the length fits in byte 1,
    // from 126 two more bytes hold it (header 4), from 65536 eight more (header 10).
    for (const LengthCase& c : {LengthCase{0, 2, 0}, LengthCase{125, 2, 125}, LengthCase{126, 4, 126}, LengthCase{300, 4, 126},
                                LengthCase{65535, 4, 126}, LengthCase{65536, 10, 127}, LengthCase{70000, 10, 127}}) {
        const std::string payload(size_t(c.length), 'p');
        int64_t size = 0;
        // With no target the call returns false but still sets size to the bytes needed, which
        // then sizes the frame.
        EXPECT_FALSE(WebSocket_EncodeFrame(nullptr, &size, payload.data(), c.length, false, true)) << c.length;
        ASSERT_EQ(size, c.header + c.length) << c.length;
        std::vector<uint8_t> frame(static_cast<size_t>(size));
        ASSERT_TRUE(WebSocket_EncodeFrame(frame.data(), &size, payload.data(), c.length, false, true));
        // 0x80 marks the final frame and 1 means text. The masked frames below pass false as the
        // last argument and get 2, binary.
        EXPECT_EQ(frame[0], 0x81);
        EXPECT_EQ(frame[1], c.second) << c.length;
        WebSocketFrame read;
        ASSERT_TRUE(WebSocket_ReadFrameHeader(frame.data(), size, &read));
        EXPECT_EQ(read.length, uint64_t(c.length));
        EXPECT_EQ(read.headerSize, c.header);
        // One byte short of the header must be refused, even though the buffer behind it holds the
        // rest.
        EXPECT_FALSE(WebSocket_ReadFrameHeader(frame.data(), c.header - 1, &read)) << c.length;
    }
    // Masked frames carry a key of their own each time; unmasking gives the
    // payload back.
    const std::string payload = "masked payload";
    // Ample room: 2 bytes of header, 4 of key and 14 of payload make 20.
    std::vector<uint8_t> first(64), second(64);
    int64_t size = 64;
    ASSERT_TRUE(WebSocket_EncodeFrame(first.data(), &size, payload.data(), int64_t(payload.size()), true, false));
    // Set again because size is also an output and may no longer hold the room available.
    size = 64;
    ASSERT_TRUE(WebSocket_EncodeFrame(second.data(), &size, payload.data(), int64_t(payload.size()), true, false));
    EXPECT_EQ(first[0], 0x82);
    EXPECT_EQ(first[1], 0x80 | payload.size());
    // With a payload this short the key is in bytes 2 to 5.
    EXPECT_NE(std::vector<uint8_t>(first.begin() + 2, first.begin() + 6), std::vector<uint8_t>(second.begin() + 2, second.begin() + 6));
    WebSocketFrame read;
    // The size comes from the second frame, but both carry the same payload in the same form and
    // so are equally long.
    ASSERT_TRUE(WebSocket_ReadFrameHeader(first.data(), size, &read));
    WebSocket_Unmask(first.data() + read.headerSize, int64_t(read.length), read.key);
    EXPECT_EQ(std::string(first.begin() + read.headerSize, first.begin() + read.headerSize + int64_t(read.length)), payload);
}

// An unmasked frame with its length in one byte, so the payload must stay below 126 bytes. In
// first, 0x01 opens a text message that goes on, 0x00 continues it and 0x80 ends it.
std::string Frame(int first, const std::string& payload)
{
    std::string frame(1, char(first));
    frame += char(payload.size());
    return frame + payload;
}

// The messages a server client cuts from the reads.
std::vector<std::string> Messages(zbSocket& socket, const std::vector<std::string>& reads)
{
    std::vector<std::string> out;
    // Taken by value because the socket gets writable bytes; the caller's reads stay as they were.
    for (std::string read : reads) {
        uint8_t* begin = reinterpret_cast<uint8_t*>(read.data());
        uint8_t* end = begin + read.size();
        uint8_t* message = nullptr;
        int64_t length = 0;
        bool text = false;
        while (socket.UnpackWebSocketFrames(begin, end, message, length, text)) out.push_back(std::string(reinterpret_cast<char*>(message), size_t(length)));
    }
    return out;
}

// A connected server client of a WebSocket server, messages of at most 10
// bytes.
class WebSocketFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        socket.m_owner = &owner;
        socket.m_state = kSocketConnected;
    }
    ConsoleCapture console;
    // Declared before the socket, so it is destroyed after the socket that points to it.
    zbServer owner{false};
    zbSocket socket{eSocketType_ws, 10};
};

TEST_F(WebSocketFrames, ContinuationsStayWithinTheMaximumMessageSize)
{
    // 6 + 6 bytes pass the maximum of 10: the whole message goes, its last
    // frame too; the next message arrives.
    const std::vector<std::string> reads = {Frame(0x01, "abcdef"), Frame(0x00, "ghijkl") + Frame(0x80, "mn"), Frame(0x01, "12") + Frame(0x80, "34")};
    // "12" and "34" come out as one message of 4 bytes, which also shows that the dropped bytes no
    // longer count towards the limit.
    EXPECT_EQ(Messages(socket, reads), (std::vector<std::string>{"1234"}));
    // 12 is the sum at the frame that passed the limit; the later "mn" is not in it.
    EXPECT_NE(console.Debug().find("WARNING: Discarding 12 byte message on socket 0"), std::string::npos) << console.Debug();
}

// A 64-bit length the protocol forbids (its top bit set) never wraps the
// skip: the rest of the stream goes, across reads, and nothing is delivered.
TEST_F(WebSocketFrames, ALengthWithItsTopBitSetSkipsTheRestOfTheStream)
{
    // 0x7f in the second byte selects the ten-byte header, and the eight length bytes start with
    // 0xff, whose top bit is set.
    const std::string header = std::string("\x82\x7f\xff\x5f\x80\x20\x01\x89\x8d\x31", 10);
    // The second read is a well-formed frame that would come out as "next" if the skip ended with
    // the first read.
    const std::vector<std::string> reads = {header + "abc", Frame(0x82, "next"), std::string(100, 'x')};
    EXPECT_TRUE(Messages(socket, reads).empty());
    // The number reported is the largest a signed 64-bit integer holds, not the length that was
    // sent.
    EXPECT_NE(console.Debug().find("WARNING: Discarding 9223372036854775807 byte message on socket 0"), std::string::npos) << console.Debug();
}

} // namespace
