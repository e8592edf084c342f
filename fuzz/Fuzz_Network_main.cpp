// Fuzz target: any bytes as what arrives on a socket, cut into messages by
// zbSocket::UnpackQNS. The first byte picks the socket (stream or datagram,
// packet or raw, a server's client awaiting its login or its upgrade, and a
// small maximum message size so that oversize packets come up); the second
// how many bytes each read or datagram carries. Every message handed out
// is read whole, so the sanitizers see any byte outside what arrived or the
// socket's own stores.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "networking/Network_Server.h"

namespace {

void ReadWhole(const uint8_t* message, int32_t length)
{
    if (length < 0) std::abort();
    volatile uint8_t sum = 0;
    for (int32_t i = 0; i < length; ++i) sum = uint8_t(sum + message[i]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    const uint8_t shape = data[0];
    const size_t piece = size_t(data[1]) + 1;
    data += 2;
    size -= 2;
    static zbServer owner(false);
    zbSocket socket((shape & 1) != 0 ? eSocketType_udp : eSocketType_tcp, 16 + (shape >> 4) * 64);
    socket.m_raw = (shape & 2) != 0;
    if ((shape & 4) != 0) {
        socket.m_owner = &owner;
        socket.m_state = (shape & 8) != 0 ? kSocketAwaitingUpgrade : kSocketAwaitingLogin;
    }
    for (size_t at = 0; at < size; at += piece) {
        const uint8_t* begin = data + at;
        const uint8_t* end = data + std::min(size, at + piece);
        const uint8_t* message = nullptr;
        int32_t length = 0;
        while (socket.UnpackQNS(begin, end, message, length)) {
            ReadWhole(message, length);
            // What the server does with a login record or an upgrade request.
            if (socket.m_owner != nullptr) socket.m_state = kSocketConnected;
        }
    }
    return 0;
}
