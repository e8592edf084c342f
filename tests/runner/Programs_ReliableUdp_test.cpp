// Reliable UDP end to end: two `quarnel` games with reliable sockets talk
// through a relay of the test, which damages the first datagram and
// repeats the resent one.
#include <poll.h>

#include <atomic>
#include <mutex>
#include <regex>

#include "runner/NetGames.h"

namespace programs_network {

namespace {

// A UDP relay on 127.0.0.1: datagrams from the sender go to the receiver's
// port, the receiver's answers back to the sender.
class Relay {
public:
    explicit Relay(int receiverPort) : m_receiverPort(receiverPort)
    {
        m_handle = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        bind(m_handle, reinterpret_cast<sockaddr*>(&address), length);
        getsockname(m_handle, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~Relay()
    {
        m_stop = true;
        m_thread.join();
        close(m_handle);
    }
    int Port() const { return m_port; }
    // The sizes of the sender's datagrams and when they came.
    std::vector<std::pair<size_t, std::chrono::steady_clock::time_point>> FromSender()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_fromSender;
    }

private:
    void Run()
    {
        sockaddr_in sender{};
        while (!m_stop) {
            pollfd entry{m_handle, POLLIN, 0};
            if (poll(&entry, 1, 50) <= 0) continue;
            char bytes[2048];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(m_handle, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0) continue;
            if (ntohs(from.sin_port) == m_receiverPort) {
                sendto(m_handle, bytes, size_t(n), 0, reinterpret_cast<sockaddr*>(&sender), sizeof sender);
                continue;
            }
            sender = from;
            size_t count = 0;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_fromSender.push_back({size_t(n), std::chrono::steady_clock::now()});
                count = m_fromSender.size();
            }
            // The first arrives damaged; the second (its resend) twice.
            if (count == 1) bytes[40] ^= 0x5A;
            sockaddr_in receiver = Loopback(m_receiverPort);
            for (size_t copies = count == 2 ? 2 : 1; copies > 0; --copies)
                sendto(m_handle, bytes, size_t(n), 0, reinterpret_cast<sockaddr*>(&receiver), sizeof receiver);
        }
    }
    int m_receiverPort;
    int m_handle;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<std::pair<size_t, std::chrono::steady_clock::time_point>> m_fromSender;
    std::thread m_thread;
};

constexpr int kReliableOn = 2;

} // namespace

TEST_F(ProgramsNetwork, ReliableDatagramsSurviveDamageAndRepeats)
{
    const int receiverPort = FreePort(kUdp);
    Relay relay(receiverPort);
    NetGame receiver;
    receiver.create = Store("u", Call("network_create_socket_ext", {Int(kUdp), PortArgument()})) +
                      Do(Call("network_set_config", {Int(kReliableOn), Global("u")})) + Ready();
    receiver.network = IfEquals(Field("type"), 3, Print("data", {Field("size"), Call("buffer_peek", {Field("buffer"), Int(99), Int(1)})}));
    receiver.step = UntilDone();
    receiver.endFrame = 3000;
    std::future<ProgramRun> receiverRun = Start("receiver", receiver, {std::to_string(receiverPort)});
    ASSERT_TRUE(WaitForFile("ready")) << Errors("receiver");

    NetGame sender;
    std::string create;
    const Expr hundred = FilledBuffer("hundred", 100, 42, &create);
    create += Store("v", Call("network_create_socket", {Int(kUdp)})) + Do(Call("network_set_config", {Int(kReliableOn), Global("v")})) +
              Store("n", Call("network_send_udp", {Global("v"), Str("127.0.0.1"), PortArgument(), hundred, Int(100)})) + Print("sent", {Global("n")});
    sender.create = create;
    sender.step = UntilDone();
    sender.endFrame = 3000;
    std::future<ProgramRun> senderRun = Start("sender", sender, {std::to_string(relay.Port())});
    // The resend comes 3 s after the first; acknowledgements follow.
    for (int i = 0; i < 200 && relay.FromSender().size() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    folder.Write("data/TestGame/done", "1");
    const ProgramRun receiverDone = receiverRun.get();
    const ProgramRun senderDone = senderRun.get();
    const auto fromSender = relay.FromSender();

    EXPECT_EQ(senderDone.exitCode, 0) << senderDone.output << Errors("sender");
    EXPECT_TRUE(LinesInOrder(senderDone.output, {"sent 100"})) << senderDone.output;
    ASSERT_GE(fromSender.size(), 2u);
    // 12 bytes of header on the wire; the resend is the same datagram.
    EXPECT_EQ(fromSender[0].first, 112u);
    EXPECT_EQ(fromSender[1].first, 112u);
    EXPECT_GE(fromSender[1].second - fromSender[0].second, std::chrono::milliseconds(2900));
    EXPECT_EQ(receiverDone.exitCode, 0) << receiverDone.output << Errors("receiver");
    const std::string relayText = "127.0.0.1:" + std::to_string(relay.Port());
    // Both copies of the resend arrive in one poll, before its event runs.
    const std::string damaged = "RELY: crc on incoming packet from " + relayText + " does not match, discarding!";
    EXPECT_TRUE(LinesInOrder(receiverDone.output, {damaged, "data 100 42"})) << receiverDone.output;
    EXPECT_TRUE(LinesInOrder(receiverDone.output, {damaged, "Already received packet 1 from " + relayText})) << receiverDone.output;
    size_t delivered = 0;
    for (const std::string& line : Lines(receiverDone.output)) delivered += line.rfind("data ", 0) == 0;
    EXPECT_EQ(delivered, 1u) << receiverDone.output;
    // Once acknowledged, the sender sends the data no more: whatever follows
    // is acknowledgements (12 bytes and 4 a number).
    for (size_t i = 2; i < fromSender.size(); ++i) EXPECT_NE(fromSender[i].first, 112u) << i;
}

} // namespace programs_network
