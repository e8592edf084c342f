// The test's own debugger: `quarnel` run as a child with the link on, and a
// client that logs in on loopback, sends debugger packets and reads replies.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "runner/GameFixture.h"

namespace debugger_client {

using namespace std::chrono_literals;

// `quarnel` as a child whose output the test reads while it runs.
class GameProcess {
public:
    GameProcess(const TempFolder& folder, const std::string& token, const std::vector<std::string>& arguments) : m_pidFile(folder.File("game.pid"))
    {
        // The shell's process becomes timeout's, which passes the signals it
        // is sent on to the game; in the foreground it passes each once, not
        // again to its process group, where the game would take the second
        // as the one that ends it at once.
        std::string command = "cd '" + folder.Path() + "' && echo $$ > game.pid && exec env QUARNEL_DEBUGGER_TOKEN='" + token + "' XDG_DATA_HOME='" +
                              folder.Path() + "' timeout --foreground -k 5 60 '" QUARNEL_EXECUTABLE "'";
        for (const std::string& argument : arguments) command += " '" + argument + "'";
        m_pipe = popen((command + " 2>&1").c_str(), "r");
        m_reader = std::thread([this] { Read(); });
    }
    ~GameProcess() { Finish(); }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // True once the output holds the text (within 20 s).
    bool WaitFor(const std::string& text)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, 20s, [&] { return m_output.find(text) != std::string::npos || m_ended; }) &&
               m_output.find(text) != std::string::npos;
    }
    int Port()
    {
        const std::string marker = "Debugger listening on 127.0.0.1:";
        if (!WaitFor(marker)) return -1;
        std::lock_guard<std::mutex> lock(m_mutex);
        return std::atoi(m_output.c_str() + m_output.find(marker) + marker.size());
    }
    std::string Output()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_output;
    }
    void Signal(int signal) const
    {
        std::ifstream in(m_pidFile);
        if (int pid = 0; in >> pid && pid > 0) kill(pid, signal);
    }
    int Finish()
    {
        if (m_reader.joinable()) m_reader.join();
        if (m_pipe != nullptr) {
            const int status = pclose(m_pipe);
            m_pipe = nullptr;
            m_exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return m_exit;
    }

private:
    void Read()
    {
        char buffer[4096];
        for (ssize_t n; (n = read(fileno(m_pipe), buffer, sizeof buffer)) > 0;) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_output.append(buffer, size_t(n));
            m_changed.notify_all();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_changed.notify_all();
    }
    std::string m_pidFile;
    FILE* m_pipe = nullptr;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_output;
    bool m_ended = false;
    int m_exit = -1;
};

// The debugger side: the socket layer's login, then debugger packets.
class DebuggerClient {
public:
    explicit DebuggerClient(int port)
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~DebuggerClient() { Close(); }
    DebuggerClient(const DebuggerClient&) = delete;
    DebuggerClient& operator=(const DebuggerClient&) = delete;

    // The socket layer's greeting came.
    bool Greeted()
    {
        const std::vector<uint8_t> greeting = Receive(18);
        return greeting.size() == 18 && std::memcmp(greeting.data(), "QNS-PACKETS-v0001", 18) == 0;
    }
    bool LogIn()
    {
        if (!Greeted()) return false;
        SendWords({0x514E534C, 0x4F47494E, 16, 0});
        return Receive(12).size() == 12;
    }
    void SendToken(const std::string& token)
    {
        std::vector<uint32_t> words = {uint32_t(token.size() + 1)};
        std::vector<uint8_t> text(token.begin(), token.end());
        text.push_back(0);
        SendPacket(0, words, text);
    }
    static std::vector<uint8_t> Packet(uint32_t command, const std::vector<uint32_t>& payload = {}, const std::vector<uint8_t>& tail = {})
    {
        std::vector<uint32_t> words = {0xBE11C0DE, 44, uint32_t(16 + 4 * payload.size() + tail.size()), command};
        words.insert(words.end(), payload.begin(), payload.end());
        std::vector<uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    }
    void SendPacket(uint32_t command, const std::vector<uint32_t>& payload = {}, const std::vector<uint8_t>& tail = {})
    {
        SendBytes(Packet(command, payload, tail));
    }
    // Packets in one write: the game reads them in one poll.
    void SendTogether(const std::vector<std::vector<uint8_t>>& packets)
    {
        std::vector<uint8_t> bytes;
        for (const std::vector<uint8_t>& packet : packets) bytes.insert(bytes.end(), packet.begin(), packet.end());
        SendBytes(bytes);
    }
    // One reply: the 12-byte header and its body; empty when none came.
    std::vector<uint8_t> Reply()
    {
        std::vector<uint8_t> header = Receive(12);
        if (header.size() != 12) return {};
        uint32_t total = 0;
        std::memcpy(&total, header.data() + 4, 4);
        const std::vector<uint8_t> body = Receive(total - 12);
        header.insert(header.end(), body.begin(), body.end());
        return header;
    }
    // The peer closed the connection (within 10 s).
    bool Dropped()
    {
        pollfd ready{m_socket, POLLIN, 0};
        if (poll(&ready, 1, 10000) <= 0) return false;
        char byte;
        // The server closes a debugger client at once (a reset, or an orderly end).
        return recv(m_socket, &byte, 1, 0) <= 0;
    }
    // Sends the bytes; false when the connection refused them.
    bool TrySend(const std::vector<uint8_t>& bytes) { return send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }
    // n bytes, or empty when the connection ended or 10 s passed first.
    std::vector<uint8_t> Receive(size_t n)
    {
        std::vector<uint8_t> bytes(n);
        for (size_t got = 0; got < n;) {
            pollfd ready{m_socket, POLLIN, 0};
            if (poll(&ready, 1, 10000) <= 0) return {};
            const ssize_t read = recv(m_socket, bytes.data() + got, n - got, 0);
            if (read <= 0) return {};
            got += size_t(read);
        }
        return bytes;
    }
    void Close()
    {
        if (m_socket >= 0) close(m_socket);
        m_socket = -1;
    }
    bool Connected() const { return m_connected; }

private:
    void SendWords(const std::vector<uint32_t>& words)
    {
        std::vector<uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        SendBytes(bytes);
    }
    void SendBytes(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(TrySend(bytes)); }
    int m_socket = -1;
    bool m_connected = false;
};

inline uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes.data() + at, 4);
    return word;
}

// Reads a reply in order: words, u64s and texts.
class ReplyReader {
public:
    ReplyReader(std::vector<uint8_t> bytes, size_t at) : m_bytes(std::move(bytes)), m_at(at) {}
    uint32_t Word()
    {
        const uint32_t word = m_at + 4 <= m_bytes.size() ? WordAt(m_bytes, m_at) : 0;
        m_at += 4;
        return word;
    }
    uint64_t Long()
    {
        const uint64_t low = Word();
        return low | uint64_t(Word()) << 32;
    }
    int32_t S32() { return int32_t(Word()); }
    float F32()
    {
        const uint32_t bits = Word();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    double F64()
    {
        const uint64_t bits = Long();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // Raw bytes (a buffer page, texture pixels); empty past the end.
    std::vector<uint8_t> Block(size_t n)
    {
        if (m_at + n > m_bytes.size()) {
            m_at = m_bytes.size() + 1;
            return {};
        }
        std::vector<uint8_t> block(m_bytes.begin() + long(m_at), m_bytes.begin() + long(m_at + n));
        m_at += n;
        return block;
    }
    std::string Text()
    {
        const uint32_t n = Word();
        if (n == 0 || m_at + n > m_bytes.size()) return "<bad text>";
        std::string text(reinterpret_cast<const char*>(m_bytes.data() + m_at), n - 1);
        m_at += n;
        return text;
    }
    bool AtEnd() const { return m_at == m_bytes.size(); }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_at;
};

} // namespace debugger_client
