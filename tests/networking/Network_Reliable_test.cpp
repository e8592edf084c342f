// Reliable UDP's bounds on a clock the test turns: acknowledgements count
// only from the datagram's destination, a datagram is given up after 20
// resends, and the peers remembered stay few.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/Checksum.h"
#include "common/ConsoleCapture.h"
#include "networking/Network_Reliable.h"
#include "networking/Network_Table.h"
#include "networking/Network_Wire.h"
#include "platform/Timing.h"

namespace {

int64_t s_now = 0;
int64_t TestClock() { return s_now; }

// A UDP socket of the test on 127.0.0.1 that collects what arrives.
class Listener {
public:
    Listener()
    {
        m_handle = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(m_handle, reinterpret_cast<sockaddr*>(&address), length);
        getsockname(m_handle, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~Listener() { close(m_handle); }
    int Port() const { return m_port; }
    // The sequence numbers of the data datagrams waiting now (the
    // acknowledgements of acknowledgements left out).
    std::vector<uint32_t> Sequences()
    {
        std::vector<uint32_t> out;
        uint8_t bytes[2048];
        pollfd entry{m_handle, POLLIN, 0};
        while (poll(&entry, 1, 100) > 0) {
            if (recv(m_handle, bytes, sizeof bytes, 0) >= 12 && bytes[4] == 1) out.push_back(Wire_Word(bytes + 8));
        }
        return out;
    }

private:
    int m_handle;
    int m_port = 0;
};

class ReliableUdp : public testing::Test {
protected:
    void SetUp() override
    {
        Timing_SetClockSource(&TestClock);
        s_now = 1000000;
        Rely_Reset();
        m_id = Network_AllocSocketSlot();
        m_socket = new zbSocket(eSocketType_udp, kSocketMaxMessage);
        m_socket->m_id = uint32_t(m_id);
        m_socket->m_reliable = true;
        m_socket->Create();
        g_SocketTable[m_id].socket = m_socket;
    }
    void TearDown() override
    {
        Network_DestroySocket(m_id);
        Rely_Reset();
        Timing_SetClockSource(nullptr);
    }
    // An acknowledgement datagram for the numbers, as if from host:port.
    void Acknowledge(const char* host, int32_t port, uint32_t ownSequence, const std::vector<uint32_t>& numbers)
    {
        std::vector<uint8_t> datagram(12 + 4 * numbers.size(), 0);
        datagram[4] = 2;
        Wire_PutWord(datagram.data() + 8, ownSequence);
        for (size_t i = 0; i < numbers.size(); ++i) Wire_PutWord(datagram.data() + 12 + 4 * i, numbers[i]);
        Wire_PutWord(datagram.data(), CRC32_Buffer(datagram.data() + 4, int32_t(datagram.size() - 4)));
        std::snprintf(m_socket->m_host, sizeof m_socket->m_host, "%s", host);
        m_socket->m_port = port;
        const uint8_t* data = datagram.data();
        int64_t length = int64_t(datagram.size());
        EXPECT_FALSE(Rely_ReceivePacket(m_socket, &data, &length));
    }
    int32_t m_id = -1;
    zbSocket* m_socket = nullptr;
};

TEST_F(ReliableUdp, OnlyTheDestinationsAcknowledgementClearsADatagram)
{
    Listener peer;
    Rely_SendPacket(m_socket, "127.0.0.1", peer.Port(), "a", 1);
    Rely_SendPacket(m_socket, "localhost", peer.Port(), "b", 1);
    const std::vector<uint32_t> sent = peer.Sequences();
    ASSERT_EQ(sent.size(), 2u);
    // Another host, and the right host at another port, acknowledge the
    // first; the destination acknowledges the second (its name resolved).
    Acknowledge("10.0.0.9", peer.Port(), 900, {sent[0]});
    Acknowledge("127.0.0.1", peer.Port() + 1, 901, {sent[0]});
    Acknowledge("127.0.0.1", peer.Port(), 902, {sent[1]});
    s_now += 3100000;
    Rely_Update();
    Rely_Update();
    EXPECT_EQ(peer.Sequences(), (std::vector<uint32_t>{sent[0]}));
}

TEST_F(ReliableUdp, ADatagramIsGivenUpAfterTwentyResends)
{
    ConsoleCapture console;
    Listener peer;
    Rely_SendPacket(m_socket, "127.0.0.1", peer.Port(), "a", 1);
    ASSERT_EQ(peer.Sequences().size(), 1u);
    size_t resent = 0;
    for (int round = 0; round < 25; ++round) {
        s_now += 3100000;
        Rely_Update();
        resent += peer.Sequences().size();
    }
    EXPECT_EQ(resent, 20u);
    EXPECT_NE(console.Debug().find("after 20 resends, giving up"), std::string::npos) << console.Debug();
}

// A reliable data datagram of the sequence as if from host:port; whether
// it is delivered.
bool Receive(zbSocket* socket, const std::string& host, int32_t port, uint32_t sequence)
{
    std::vector<uint8_t> datagram(13, 0);
    datagram[4] = 1;
    Wire_PutWord(datagram.data() + 8, sequence);
    datagram[12] = 'x';
    Wire_PutWord(datagram.data(), CRC32_Buffer(datagram.data() + 4, 9));
    std::snprintf(socket->m_host, sizeof socket->m_host, "%s", host.c_str());
    socket->m_port = port;
    const uint8_t* data = datagram.data();
    int64_t length = 13;
    return Rely_ReceivePacket(socket, &data, &length);
}

TEST_F(ReliableUdp, PeersAreFewAndForgottenWhenSilent)
{
    // A duplicate from a remembered peer is dropped.
    ASSERT_TRUE(Receive(m_socket, "10.0.0.1", 5000, 7));
    EXPECT_FALSE(Receive(m_socket, "10.0.0.1", 5000, 7));
    // 256 more senders push the first one out.
    for (int i = 0; i < 256; ++i) {
        s_now += 1;
        ASSERT_TRUE(Receive(m_socket, "10.0.1." + std::to_string(i % 250), 6000 + i, 1));
    }
    EXPECT_TRUE(Receive(m_socket, "10.0.0.1", 5000, 7));
    // A peer silent for more than 60 s is forgotten when another comes.
    ASSERT_TRUE(Receive(m_socket, "10.0.0.2", 5000, 3));
    s_now += 61000000;
    ASSERT_TRUE(Receive(m_socket, "10.0.0.3", 5000, 1));
    EXPECT_TRUE(Receive(m_socket, "10.0.0.2", 5000, 3));
}

} // namespace
