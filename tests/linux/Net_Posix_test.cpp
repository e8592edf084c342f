// The socket layer's address texts, resolution and error lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>

#include "linux/net/Net_Posix.h"

namespace {

// Lays an IPv6 socket address into the engine's raw storage as the system calls use it, with the
// port in network byte order and the length set to match.
NetAddress V6(const char* text, uint32_t scope, int port)
{
    NetAddress address{};
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(uint16_t(port));
    v6.sin6_scope_id = scope;
    inet_pton(AF_INET6, text, &v6.sin6_addr);
    std::memcpy(address.storage, &v6, sizeof v6);
    address.length = sizeof v6;
    return address;
}

struct AddressCase {
    const char* address;
    uint32_t scope;
    const char* text;
    const char* bracketed;
};

TEST(NetPosix, AddressesShowAsTheEngineWritesThem)
{
    // An IPv4 address mapped into IPv6 shows as plain IPv4 on its own but in full within brackets.
    // The scope is added after a percent sign only when it isn't 0.
    const AddressCase cases[] = {
        {"::ffff:127.0.0.1", 0, "127.0.0.1", "[::ffff:127.0.0.1]:4000"},
        {"::1", 0, "::1", "[::1]:4000"},
        {"fe80::1", 5, "fe80::1%5", "[fe80::1%5]:4000"},
        {"2001:db8::7", 0, "2001:db8::7", "[2001:db8::7]:4000"},
    };
    for (const AddressCase& c : cases) {
        const NetAddress address = V6(c.address, c.scope, 4000);
        char text[80];
        EXPECT_TRUE(Net_AddressText(address, text, sizeof text)) << c.address;
        EXPECT_STREQ(text, c.text);
        EXPECT_TRUE(Net_BracketText(address, text, sizeof text)) << c.address;
        EXPECT_STREQ(text, c.bracketed);
        EXPECT_EQ(Net_Port(address), 4000);
    }
    char text[80];
    // A zeroed address has no family to show: the call fails and also empties the buffer, which
    // still held the last case's text.
    EXPECT_FALSE(Net_AddressText(NetAddress{}, text, sizeof text));
    EXPECT_STREQ(text, "");
}

TEST(NetPosix, ResolutionPrefersIPv4AndFailsNegatively)
{
    NetAddress address{};
    char text[80];
    ASSERT_EQ(Net_Resolve("127.0.0.1", &address), 0);
    Net_AddressText(address, text, sizeof text);
    EXPECT_STREQ(text, "127.0.0.1");
    // Success is 0 and failure is below 0; an empty host name is a failure.
    EXPECT_LT(Net_Resolve("", &address), 0);
}

TEST(NetPosix, ErrorCodesHaveTheEngineLines)
{
    // The system's own error numbers go in, and lines with the Winsock names come out.
    EXPECT_STREQ(Net_ErrorLine(EINTR), "Error (WSAEINTR): interrupted system call\n");
    EXPECT_STREQ(Net_ErrorLine(ECONNREFUSED), "Error (WSAECONNREFUSED): Connection refused.\n");
    EXPECT_STREQ(Net_ErrorLine(EAGAIN), "Error (WSAEWOULDBLOCK): operation would block\n");
    // A code without a line gives null, so the result has to be checked before it is printed.
    EXPECT_EQ(Net_ErrorLine(ENOSPC), nullptr);
}

} // namespace
