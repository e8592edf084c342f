// Fuzz target: any bytes as what arrives from the network. The first byte
// picks the reader:
//   0  zbSocket::UnpackQNS. The next byte picks the socket (stream or
//      datagram, packet or raw, a server's client awaiting its login or its
//      upgrade, and a small maximum message size so that oversize packets
//      come up);
//   1  zbSocket::UnpackWebSocketFrames on a server's upgraded client (its
//      next byte picks the maximum message size);
//   2  the upgrade request's head: where it ends and its headers;
//   3  Rely_ReceivePacket, each piece one datagram;
//   4  the wallpaper link's message cutter;
//   5  the send path of a server's upgraded client whose peer never reads
//      (one end of a socket pair): the rest of a piece whose first byte is
//      even arrives as WebSocket frames (pings are answered); after an odd
//      one it is sent, repeated to 16384 times its size (a 64-byte piece
//      sends 1 MiB), so that a few reach the queue's 4 MiB cap.
// Then a byte tells how many bytes each read or datagram carries. Every
// message handed out is read whole, so the sanitizers see any byte outside
// what arrived or the socket's own stores.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "function/Function_WallpaperLink.h"
#include "networking/Network_Http.h"
#include "networking/Network_Reliable.h"
#include "networking/Network_Server.h"
#include "networking/Network_WebSocket.h"

namespace {

void ReadWhole(const uint8_t* message, int64_t length)
{
    if (length < 0) std::abort();
    volatile uint8_t sum = 0;
    for (int64_t i = 0; i < length; ++i) sum = uint8_t(sum + message[i]);
}

zbServer& Owner()
{
    static zbServer owner(false);
    return owner;
}

// Calls read(begin, end) for each piece of `piece` bytes, on a writable
// copy (the frame reader unmasks in place).
template <typename Read> void ForEachPiece(const uint8_t* data, size_t size, size_t piece, Read read)
{
    for (size_t at = 0; at < size; at += piece) {
        std::vector<uint8_t> bytes(data + at, data + std::min(size, at + piece));
        read(bytes.data(), bytes.data() + bytes.size());
    }
}

void Packets(uint8_t shape, const uint8_t* data, size_t size, size_t piece)
{
    zbSocket socket((shape & 1) != 0 ? eSocketType_udp : eSocketType_tcp, 16 + (shape >> 4) * 64);
    socket.m_raw = (shape & 2) != 0;
    if ((shape & 4) != 0) {
        socket.m_owner = &Owner();
        socket.m_state = (shape & 8) != 0 ? kSocketAwaitingUpgrade : kSocketAwaitingLogin;
    }
    ForEachPiece(data, size, piece, [&](uint8_t* from, uint8_t* to) {
        const uint8_t* begin = from;
        const uint8_t* end = to;
        const uint8_t* message = nullptr;
        int32_t length = 0;
        while (socket.UnpackQNS(begin, end, message, length)) {
            ReadWhole(message, length);
            // What the server does with a login record or an upgrade request.
            if (socket.m_owner != nullptr) socket.m_state = kSocketConnected;
        }
    });
}

void Frames(uint8_t shape, const uint8_t* data, size_t size, size_t piece)
{
    zbSocket socket(eSocketType_ws, 16 + shape * 64);
    socket.m_owner = &Owner();
    socket.m_state = kSocketConnected;
    ForEachPiece(data, size, piece, [&](uint8_t* begin, uint8_t* end) {
        uint8_t* message = nullptr;
        int64_t length = 0;
        bool text = false;
        while (socket.UnpackWebSocketFrames(begin, end, message, length, text)) {
            if (length > socket.m_maxMessage) std::abort();
            ReadWhole(message, length);
        }
    });
}

void UpgradeHead(const uint8_t* data, size_t size)
{
    const int64_t head = Http_HeadSize(data, int64_t(size));
    const int64_t length = head > 0 ? head : int64_t(size);
    const char* text = reinterpret_cast<const char*>(data);
    for (const char* name : {"Upgrade", "Connection", "Sec-WebSocket-Key"}) {
        const char* value = nullptr;
        int64_t valueLength = 0;
        if (!Http_FindHeader(text, length, name, &value, &valueLength)) continue;
        if (value < text || value + valueLength > text + length) std::abort();
        ReadWhole(reinterpret_cast<const uint8_t*>(value), valueLength);
        Http_HasToken(value, valueLength, "Upgrade");
        Http_StartsWith(value, valueLength, "websocket");
    }
}

void Datagrams(const uint8_t* data, size_t size, size_t piece)
{
    zbSocket socket(eSocketType_udp, 1 << 16);
    socket.m_reliable = true;
    ForEachPiece(data, size, piece, [&](uint8_t* begin, uint8_t* end) {
        const uint8_t* payload = begin;
        int64_t length = end - begin;
        if (!Rely_ReceivePacket(&socket, &payload, &length)) return;
        if (payload < begin || payload + length > end) std::abort();
        ReadWhole(payload, length);
    });
}

// What the queue may hold: the cap, or one larger message sent alone.
void CheckUnsent(const zbSocket& socket, int64_t largestWrite)
{
    if (socket.m_unsent.length > std::max(socket.UnsentCap(), largestWrite)) std::abort();
    if (socket.m_pongUnsent > socket.m_unsent.length) std::abort();
    if (socket.m_broken && socket.m_unsent.capacity != 0) std::abort();
}

void SendPath(uint8_t shape, const uint8_t* data, size_t size, size_t piece)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, ends) != 0) return;
    zbSocket socket(ends[0], eSocketType_ws, 16 + shape * 64, false);
    socket.m_owner = &Owner();
    socket.m_state = kSocketConnected;
    int64_t largestWrite = 0;
    ForEachPiece(data, size, piece, [&](uint8_t* begin, uint8_t* end) {
        const bool arriving = (*begin++ & 1) == 0;
        if (arriving) {
            uint8_t* message = nullptr;
            int64_t length = 0;
            bool text = false;
            while (socket.UnpackWebSocketFrames(begin, end, message, length, text)) ReadWhole(message, length);
            return CheckUnsent(socket, largestWrite);
        }
        std::vector<uint8_t> block;
        block.reserve(size_t(end - begin) * 16384);
        for (int i = 0; i < 16384; ++i) block.insert(block.end(), begin, end);
        const bool wasBroken = socket.m_broken;
        largestWrite = std::max(largestWrite, int64_t(block.size()));
        const int64_t taken = socket.Write(block.data(), int64_t(block.size()));
        if (taken != int64_t(block.size()) && taken != -1) std::abort();
        if (wasBroken && taken != -1) std::abort();
        CheckUnsent(socket, largestWrite);
    });
    close(ends[1]);
}

void LinkMessages(const uint8_t* data, size_t size)
{
    int64_t at = 0, length = 0;
    for (int cut; (cut = WallpaperLink_CutMessage(data + at, int64_t(size) - at, &length)) == 1; at += length + 4) ReadWhole(data + at + 4, length);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    const uint8_t which = data[0], shape = data[1];
    const size_t piece = size_t(data[2]) + 1;
    data += 3;
    size -= 3;
    switch (which % 6) {
    case 0: Packets(shape, data, size, piece); break;
    case 1: Frames(shape, data, size, piece); break;
    case 2: UpgradeHead(data, size); break;
    case 3: Datagrams(data, size, piece); break;
    case 4: LinkMessages(data, size); break;
    default: SendPath(shape, data, size, piece); break;
    }
    return 0;
}
