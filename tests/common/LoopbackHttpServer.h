// A small HTTP/1.1 server on 127.0.0.1 for the HTTP tests: each connection
// gets one answer from the handler and is closed. Only the loopback
// interface is ever bound.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HttpTestRequest {
    std::string method;
    std::string path;
    std::string headers; // the raw header lines
    std::string body;
};

// Writes the whole answer to the connection (it may sleep between writes).
using HttpTestHandler = std::function<void(const HttpTestRequest& request, int socket)>;

// One thread accepts and each connection gets a thread of its own, so handlers may run at the same
// time and must guard whatever they share.
class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(HttpTestHandler handler) : m_handler(std::move(handler))
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free port, so servers running in parallel don't collide;
        // getsockname below reads back which one it was.
        address.sin_port = 0;
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 16);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // Started last, because the loop uses the listener at once and the members declared after
        // the thread must already exist.
        m_acceptor = std::thread([this] { AcceptLoop(); });
    }
    // The shutdown wakes the blocked accept, which then fails and ends the loop. Joining the
    // acceptor first means no thread can still be added while the connections are joined. This
    // waits for running handlers and for clients still sending.
    ~LoopbackHttpServer()
    {
        shutdown(m_listener, SHUT_RDWR);
        close(m_listener);
        m_acceptor.join();
        for (std::thread& connection : m_connections) connection.join();
    }
    // The threads hold this object's address, so it must stay where it was built.
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // The requests served so far, in arrival order.
    std::vector<HttpTestRequest> Requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }

    // With MSG_NOSIGNAL a client that has already hung up makes send fail instead of killing the
    // test with SIGPIPE.
    static void Send(int socket, const std::string& bytes) { send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // A whole response with a Content-Length; `extra` are header lines.
    static std::string Response(const std::string& body, const std::string& extra = "")
    {
        // Each line in `extra` must bring its own line end, as in "X-A: 1\r\n", or it would run
        // into the Connection header.
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra + "Connection: close\r\n\r\n" + body;
    }

private:
    void AcceptLoop()
    {
        for (;;) {
            const int connection = accept(m_listener, nullptr, nullptr);
            if (connection < 0) return;
            m_connections.emplace_back([this, connection] { Serve(connection); });
        }
    }

    void Serve(int connection)
    {
        HttpTestRequest request;
        if (Read(connection, &request)) {
            {
                // Recorded before the handler answers, so a client holding its response already
                // finds the request listed. The lock ends here, so a sleeping handler doesn't hold
                // up the others.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_requests.push_back(request);
            }
            m_handler(request, connection);
        }
        shutdown(connection, SHUT_WR);
        close(connection);
    }

    static bool Read(int connection, HttpTestRequest* request)
    {
        std::string data;
        char chunk[4096];
        size_t end;
        while ((end = data.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = recv(connection, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            data.append(chunk, size_t(n));
        }
        // Keeps the last header's line end, so every line in the scan below is terminated. For
        // "GET /a HTTP/1.1" the path runs from index 4 up to the space at 6.
        const std::string head = data.substr(0, end + 2);
        request->method = head.substr(0, head.find(' '));
        const size_t pathAt = head.find(' ') + 1;
        request->path = head.substr(pathAt, head.find(' ', pathAt) - pathAt);
        request->headers = head.substr(head.find("\r\n") + 2);
        size_t length = 0;
        for (size_t at = 0; at < head.size();) {
            const size_t lineEnd = head.find("\r\n", at);
            const std::string line = head.substr(at, lineEnd - at);
            // 15 is the length of "Content-Length:", matched in any case; strtoul skips the space
            // after it. Without this header the length stays 0 and no more is read.
            if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0) length = std::strtoul(line.c_str() + 15, nullptr, 10);
            at = lineEnd + 2;
        }
        // The body's first bytes may have arrived together with the head.
        request->body = data.substr(end + 4);
        while (request->body.size() < length) {
            const ssize_t n = recv(connection, chunk, sizeof chunk, 0);
            if (n <= 0) return false;
            request->body.append(chunk, size_t(n));
        }
        return true;
    }

    HttpTestHandler m_handler;
    int m_listener = -1;
    int m_port = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_connections; // the acceptor's alone until it ended
    std::mutex m_mutex;
    std::vector<HttpTestRequest> m_requests;
};
