// A WebSocket client of our own over a TCP (or TLS, for wss) stream: it
// sends the HTTP/1.1 upgrade with a random key, checks the server's accept
// value, masks every frame with a random key and reassembles the frames it
// receives. One worker thread per client does the connecting, reading and
// writing; the main thread asks for the state, queues messages and takes
// whole received ones, under the client's three locks (state, then receive
// or send, never two at once).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

struct NetStream;
struct WebSocketUrl;

enum class WebSocketConnect { Pending, Connected, Failed };

class WebSocketClient {
public:
    WebSocketClient(uint32_t id, const WebSocketUrl* url, const char* protocol);
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    WebSocketConnect PollConnect();
    // Waits at most ms milliseconds (no limit when negative).
    WebSocketConnect WaitConnect(int32_t ms);
    // Queues the message; false when not connected or closed. A message
    // that would make the queue pass `cap` bytes (a server that stopped
    // reading) closes the connection instead.
    bool Send(const void* data, int32_t length, bool text, int64_t cap);
    // One whole message; the bytes stay valid until the next call.
    bool Receive(const uint8_t** data, int32_t* length, bool* text);
    bool IsClosed();

private:
    struct Message {
        std::vector<uint8_t> bytes;
        bool text = false;
    };

    void Run();
    bool Upgrade(std::vector<uint8_t>* early);
    bool ReadHead(std::vector<uint8_t>* bytes, int64_t* headSize);
    void LogRefusedBody(std::vector<uint8_t>& bytes, int64_t headSize);
    void Talk(std::vector<uint8_t> bytes);
    bool FlushSends();
    // False (nothing queued) when the message would pass the cap.
    bool Enqueue(const uint8_t* bytes, int32_t length, bool text, int64_t cap);
    // Takes the frames at the front of bytes; false when the connection ends.
    bool TakeFrames(std::vector<uint8_t>& bytes);
    bool TakeFrame(uint8_t opcode, bool fin, uint8_t* payload, int64_t length);
    bool WriteFrame(uint8_t opcode, const uint8_t* data, int64_t length);
    void SetState(bool connected);
    void MarkClosed();

    uint32_t m_id;
    WebSocketUrl* m_url;
    char* m_protocol;

    std::mutex m_stateLock;
    std::condition_variable m_stateChanged;
    bool m_connected = false;
    bool m_failed = false;

    std::recursive_mutex m_receiveLock;
    std::deque<Message> m_received;
    Message m_handedOut;
    bool m_closed = false;

    std::recursive_mutex m_sendLock;
    std::deque<Message> m_sendQueue;
    int64_t m_sendQueueBytes = 0;

    // Worker-only: the message being reassembled from continuation frames.
    Message m_partial;
    bool m_partialDiscarded = false;

    std::atomic<bool> m_stop{false};
    NetStream* m_stream = nullptr;
    std::thread m_worker;
};
