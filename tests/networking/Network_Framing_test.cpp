// How zbSocket::UnpackQNS cuts the bytes of successive reads (or
// datagrams) into messages: each case hands its reads in order and expects
// the messages that come out, with the warnings the socket logs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ConsoleCapture.h"
#include "networking/Network_Server.h"

namespace {

// The four bytes of the value, lowest first: 12 becomes 0c 00 00 00.
std::string Word(uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[size_t(i)] = char(value >> (8 * i));
    return bytes;
}

// A whole packet: the magic, the header's size of 12, the payload's size, then the payload. "one"
// gives 15 bytes.
std::string Packet(const std::string& payload) { return Word(kPacketMagic) + Word(12) + Word(uint32_t(payload.size())) + payload; }
// A header alone, whose length need not match what follows. It is signed so that a case can claim
// -1, sent as ff ff ff ff.
std::string Header(int32_t length) { return Word(kPacketMagic) + Word(12) + Word(uint32_t(length)); }

enum class Shape { Stream, Raw, Datagram, AwaitingLogin };

struct FramingCase {
    const char* title;
    Shape shape;
    // Limits the payload without its header: at 64, a payload of 65 bytes is discarded.
    int32_t maxMessage;
    // Each string is one read, or one datagram for Shape::Datagram.
    std::vector<std::string> reads;
    std::vector<std::string> messages;
    const char* warning; // a line logged once, or null for none
};

// The messages of each read, in order, as "read index:message".
std::vector<std::string> Cut(zbSocket& socket, const std::vector<std::string>& reads)
{
    // The read index in front shows when a message came out, so one delivered too early or too
    // late fails as well.
    std::vector<std::string> out;
    for (size_t r = 0; r < reads.size(); ++r) {
        const uint8_t* begin = reinterpret_cast<const uint8_t*>(reads[r].data());
        const uint8_t* end = begin + reads[r].size();
        const uint8_t* message = nullptr;
        int32_t length = 0;
        // One read may hold several messages, so the call repeats on the same begin and end until
        // it has no more to give. An incomplete rest waits in the socket for the next read.
        while (socket.UnpackQNS(begin, end, message, length)) {
            out.push_back(std::to_string(r) + ":" + std::string(reinterpret_cast<const char*>(message), size_t(length)));
            // Plays the server's part after a login record. The state must change before the next
            // call, so that bytes behind the login in the same read are cut as packets.
            if (socket.m_owner != nullptr) socket.m_state = kSocketConnected;
        }
    }
    return out;
}

// Counts the occurrences instead of just finding one, since a warning repeated for later reads of
// the same message must fail.
size_t Count(const std::string& text, const std::string& line)
{
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

TEST(NetworkFraming, ReadsAreCutIntoTheMessagesThatWereSent)
{
    const std::string hundred(100, 'h');
    // 112 bytes, cut at 5 and 55: the first piece ends inside the header, the second 43 bytes into
    // the payload.
    const std::string split = Packet(hundred);
    // Here the third word counts the header too: 12 + 4 = 16. A value of 4 is therefore less than
    // the header itself and malformed.
    const std::string debugger = Word(kDebuggerMagic) + Word(44) + Word(16) + "dbg!";
    // Four words, 16 bytes. The case cuts them after 10, inside the third word.
    const std::string login = Word(kLoginSignature1) + Word(kLoginSignature2) + Word(16) + Word(0);
    // One byte over the limit of 64, 77 bytes with the header. Cuts at 20 and 50 fall in the
    // payload; the cut at 6 leaves the header itself incomplete. The datagram case sends 40 bytes,
    // so 37 are missing, and the next datagram must not be taken for them.
    const std::string oversize = Header(65) + std::string(65, 'o');
    const FramingCase cases[] = {
        {"a packet in three pieces arrives once, after the last",
         Shape::Stream, 1024, {split.substr(0, 5), split.substr(5, 50), split.substr(55)}, {"2:" + hundred}, nullptr},
        {"two packets in one read arrive in order", Shape::Stream, 1024, {Packet("one") + Packet("two")}, {"0:one", "0:two"}, nullptr},
        {"a header split after its magic", Shape::Stream, 1024, {Packet("abc").substr(0, 4), Packet("abc").substr(4) + Packet("d")},
         {"1:abc", "1:d"}, nullptr},
        {"an empty packet", Shape::Stream, 1024, {Packet("")}, {"0:"}, nullptr},
        {"an oversize packet is dropped once across its reads, the next arrives",
         Shape::Stream, 64, {oversize.substr(0, 20), oversize.substr(20, 30), oversize.substr(50) + Packet("next")}, {"2:next"},
         "WARNING: Discarding 65 byte message on socket 0 - use network_set_config() to increase message size limit\n"},
        {"an oversize header completed from the pending store", Shape::Stream, 64, {oversize.substr(0, 6), oversize.substr(6) + Packet("n")},
         {"1:n"}, "WARNING: Discarding 65 byte message on socket 0 - use network_set_config() to increase message size limit\n"},
        {"raw bytes at a packet socket are dropped with the read", Shape::Stream, 1024, {"this is not a packet", Packet("ok")}, {"1:ok"},
         "WARNING: Discarding malformed data on socket 0 - are you mixing raw/non-raw network APIs?\n"},
        {"a negative length is malformed", Shape::Stream, 1024, {Header(-1) + "xxxx"}, {},
         "WARNING: Discarding malformed data on socket 0 - are you mixing raw/non-raw network APIs?\n"},
        {"a debugger packet passes whole", Shape::Stream, 1024, {debugger.substr(0, 13), debugger.substr(13)}, {"1:" + debugger}, nullptr},
        {"a debugger packet shorter than its header is malformed", Shape::Stream, 1024, {Word(kDebuggerMagic) + Word(44) + Word(4)}, {},
         "WARNING: Discarding malformed data on socket 0 - are you mixing raw/non-raw network APIs?\n"},
        {"a raw socket hands every read on as it is", Shape::Raw, 1024, {Packet("x"), "plain"}, {"0:" + Packet("x"), "1:plain"}, nullptr},
        {"a datagram without the header arrives whole", Shape::Datagram, 1024, {"hello"}, {"0:hello"}, nullptr},
        {"a framed datagram arrives as its payload", Shape::Datagram, 1024, {Packet("payload")}, {"0:payload"}, nullptr},
        {"an incomplete oversize packet in a datagram carries nothing over", Shape::Datagram, 64, {oversize.substr(0, 40), "after"},
         {"1:after"}, "WARNING: Discarding 65 byte message on socket 0 - use network_set_config() to increase message size limit\n"},
        {"a login record in two reads, then a packet", Shape::AwaitingLogin, 1024, {login.substr(0, 10), login.substr(10) + Packet("p")},
         {"1:" + login, "1:p"}, nullptr},
    };
    // Declared outside the loop so that it outlives the socket that points to it.
    zbServer owner(false);
    for (const FramingCase& c : cases) {
        // A new socket for each case, so no pending bytes or half-skipped message pass from one
        // case to the next.
        zbSocket socket(c.shape == Shape::Datagram ? eSocketType_udp : eSocketType_tcp, c.maxMessage);
        socket.m_raw = c.shape == Shape::Raw;
        if (c.shape == Shape::AwaitingLogin) {
            socket.m_owner = &owner;
            socket.m_state = kSocketAwaitingLogin;
        }
        // Starts after the socket is set up and ends with the case, so the count below covers this
        // case's output alone.
        ConsoleCapture capture;
        EXPECT_EQ(Cut(socket, c.reads), c.messages) << c.title;
        if (c.warning != nullptr) {
            EXPECT_EQ(Count(capture.Debug(), c.warning), 1u) << c.title << "\n" << capture.Debug();
        } else {
            EXPECT_EQ(capture.Debug(), "") << c.title;
        }
        // One incomplete unit at most waits, so the store stays within the
        // maximum message size and its header.
        EXPECT_LE(socket.m_pending.capacity, int64_t(c.maxMessage) + 12) << c.title;
    }
}

} // namespace
