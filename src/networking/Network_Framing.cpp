// The packet format: a 12-byte little-endian header {0xDEADC0DE, 12,
// payload length} before each message, so that a stream can be cut back
// into the messages that were sent; the debugger's packets {0xBE11C0DE, 44,
// total size} pass whole.
#include <algorithm>
#include <cstring>

#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "networking/Network_Reliable.h"
#include "networking/Network_Server.h"
#include "networking/Network_Table.h"
#include "networking/Network_WebSocket.h"
#include "networking/Network_WebSocketClient.h"
#include "option/Option_Main.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

// Wraps outgoing messages in headers and cuts incoming bytes back into messages, for stream,
// datagram and WebSocket sockets. Receiving fills m_receive and calls UnpackQNS, which drops what
// m_skip says is left of an oversized unit, completes a unit begun in m_pending, then lets CutUnit
// take the next one. Messages go to DeliverMessage or, on a server, to ProcessClientData. A
// message points into the receive buffer or into m_pending, so it must be used before the next
// read or unpack call.
void WriteHeader(uint8_t* p, int32_t length)
{
    Wire_PutWord(p, kPacketMagic);
    Wire_PutWord(p + 4, uint32_t(kPacketHeader));
    Wire_PutWord(p + 8, uint32_t(length));
}

// What the header at p says of its unit.
struct Unit {
    enum Kind { Malformed, Packet, Debugger } kind;
    int64_t total;   // the whole unit, header included
    int64_t offset;  // where the message starts
    int64_t limited; // the number compared with the maximum message size
};

// Needs 12 readable bytes at p. A size word of 100 in an ordinary header gives total 112 and
// offset 12, so the header is cut off; in a debugger header it gives total 100 and offset 0, so
// the header stays in the message.
Unit ReadHeader(const uint8_t* p)
{
    const uint32_t magic = Wire_Word(p), second = Wire_Word(p + 4);
    const int32_t size = int32_t(Wire_Word(p + 8));
    // Read as signed, a size word of 0x80000000 or more is negative and is rejected. The sum is
    // made in 64 bits, so the largest size plus 12 cannot overflow.
    if (magic == kPacketMagic && second == uint32_t(kPacketHeader) && size >= 0) return {Unit::Packet, int64_t(size) + kPacketHeader, kPacketHeader, size};
    // A debugger packet's size counts its own header, so it is at least 12.
    if (magic == kDebuggerMagic && second == uint32_t(kDebuggerHeaderWord) && size >= kPacketHeader) return {Unit::Debugger, size, 0, size};
    return {Unit::Malformed, 0, 0, 0};
}

bool IsStream(const zbSocket& socket) { return Socket_IsStreamKind(socket.m_type); }

} // namespace

void Console_HexDump(const uint8_t* data, int32_t length)
{
    for (int32_t line = 0; line < length; line += 16) {
        // A full line needs 12 characters of prefix, 48 of hex, a tab and 32 of text, 93 in all,
        // plus the terminator.
        char text[160];
        int used = std::snprintf(text, sizeof text, "%08x :: ", unsigned(line));
        const int32_t count = std::min(16, length - line);
        for (int32_t i = 0; i < count; ++i) used += std::snprintf(text + used, sizeof text - size_t(used), " %02x", data[line + i]);
        used += std::snprintf(text + used, sizeof text - size_t(used), "\t");
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t c = data[line + i];
            const bool shown = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            used += std::snprintf(text + used, sizeof text - size_t(used), " %c", shown ? char(c) : '.');
        }
        g_DebugConsole.Output("%s\n", text);
    }
}

// The block only grows, and it may move, so pointers into m_send must be taken after this call.
void zbSocket::GrowSend(int64_t size)
{
    if (size <= m_sendSize) return;
    m_send = static_cast<uint8_t*>(MEM_REALLOC(m_send, size_t(size)));
    m_sendSize = int32_t(size);
}

// Header and payload leave in a single Write, whose result therefore covers the 12 header bytes
// too. A length of 0 sends a bare header and does not touch data.
int64_t zbSocket::SendPacket(const void* data, int32_t length)
{
    if (g_Options.networkDebug) {
        g_DebugConsole.Output("WRI : ");
        Console_HexDump(static_cast<const uint8_t*>(data), length);
    }
    const int64_t total = int64_t(length) + kPacketHeader;
    GrowSend(total);
    WriteHeader(m_send, length);
    if (length > 0) std::memcpy(m_send + kPacketHeader, data, size_t(length));
    return Write(m_send, total);
}

int32_t zbSocket::SendDatagram(const char* host, int32_t port, const void* data, int32_t length, bool framed)
{
    const int64_t total = int64_t(length) + (framed ? kPacketHeader : 0);
    GrowSend(total);
    uint8_t* at = m_send;
    if (framed) {
        WriteHeader(m_send, length);
        at += kPacketHeader;
    }
    if (length > 0) std::memcpy(at, data, size_t(length));
    const int32_t result = SendTo(host, port, m_send, total);
    // Success reports the header as well: 112 for a framed message of 100. SendWebSocket reports
    // the bare length, 100.
    return result < 0 ? result : int32_t(total);
}

int32_t zbSocket::SendWebSocket(const void* data, int32_t length, bool framed, bool text)
{
    if (m_owner == nullptr && m_client == nullptr) return -1;
    PendingBytes framedCopy;
    const void* message = data;
    int64_t size = length;
    if (framed) {
        framedCopy.Reserve(int64_t(length) + kPacketHeader);
        WriteHeader(framedCopy.data, length);
        if (length > 0) std::memcpy(framedCopy.data + kPacketHeader, data, size_t(length));
        message = framedCopy.data;
        size += kPacketHeader;
    }
    bool sent = false;
    if (m_owner != nullptr) {
        // On entry frame is the room in m_send, and a failed encode leaves the size it needs
        // there. The buffer then grows to that size and the second attempt fits.
        int64_t frame = m_sendSize;
        if (!WebSocket_EncodeFrame(m_send, &frame, message, size, false, text)) {
            GrowSend(frame);
            WebSocket_EncodeFrame(m_send, &frame, message, size, false, text);
        }
        sent = Write(m_send, frame) == frame;
    } else {
        sent = m_client->Send(message, int32_t(size), text, UnsentCap());
    }
    return sent ? length : -1;
}

void zbSocket::ReceiveDatagrams()
{
    // Read until the kernel has nothing more: an empty datagram reads as 0
    // waiting bytes, so the count alone would leave the ones behind it.
    for (;;) {
        const int32_t waiting = BytesAvailable();
        // A datagram read into too small a buffer loses its tail, so the room is made before the
        // read. Growing by 32768 or more keeps this rare.
        if (waiting > m_receiveSize) AllocReceiveBuffer(std::max(waiting, m_receiveSize + 32768));
        char host[64];
        int32_t port = 0;
        const int64_t count = ReceiveFrom(m_receive, m_receiveSize, host, &port);
        if (count < 0) return;
        if (count == 0) continue;
        // Stored before the reliable layer and the delivery run, because neither is handed the
        // sender's address.
        std::memcpy(m_host, host, sizeof m_host);
        m_port = port;
        const uint8_t* begin = m_receive;
        int64_t kept = count;
        // On true, begin and kept describe the part to unpack; on false there is nothing to
        // deliver from this datagram.
        if (m_reliable && !Rely_ReceivePacket(this, &begin, &kept)) continue;
        const uint8_t* end = begin + kept;
        const uint8_t* message = nullptr;
        int32_t length = 0;
        if (UnpackQNS(begin, end, message, length)) {
            DeliverMessage(length, message, 0);
        } else {
            g_DebugConsole.Output("Got a UDP packet, but UnpackQNS() didn't like it, dropping!\n");
        }
    }
}

// Collects waiting bytes from the start of m_receive, overwriting the previous read, and returns
// their number. No buffer, or nothing waiting, gives 0.
int64_t zbSocket::ReadWaiting()
{
    const int64_t atStart = BytesAvailable();
    if (atStart <= 0 || m_receive == nullptr) return 0;
    int64_t total = 0;
    for (int64_t waiting = atStart; waiting > 0; waiting = BytesAvailable()) {
        if (total + waiting > m_receiveSize) {
            // The spare 16384 bytes save a reallocation when a little more arrives during the
            // loop.
            const int64_t size = total + waiting + 16384;
            m_receive = static_cast<uint8_t*>(MEM_REALLOC(m_receive, size_t(size)));
            m_receiveSize = int32_t(size);
        }
        const int64_t count = Read(m_receive + total, std::min(waiting, m_receiveSize - total));
        if (count <= 0) break;
        total += count;
        // A read that returns the whole amount waiting at the start ends the loop; later arrivals
        // are left for the next call. After a shorter read it asks again.
        if (count == atStart) break;
    }
    return total;
}

// False means nothing was read. A server is given true once bytes were consumed, even if the
// client was dropped while they were handled. server is null when messages go straight to script
// events.
bool zbSocket::ReceiveStream(zbServer* server)
{
    if (m_client != nullptr) return ReceiveClientMessages(server);
    const int64_t count = ReadWaiting();
    if (count <= 0) return false;
    if (m_owner != nullptr && m_type == eSocketType_ws) {
        // A dropped client is gone already: true keeps the server from
        // freeing it again.
        if (m_state == kSocketAwaitingUpgrade) {
            ReceiveUpgrade(server, m_receive, count);
        } else {
            ReceiveFrames(server, m_receive, m_receive + count);
        }
        return true;
    }
    // UnpackQNS moves begin past what it consumed and keeps an incomplete stream tail in
    // m_pending, so the next read may overwrite m_receive.
    const uint8_t* begin = m_receive;
    const uint8_t* end = m_receive + count;
    const uint8_t* message = nullptr;
    int32_t length = 0;
    // A client whose connection ended on the way (a reply past the cap) reads no further.
    while (!m_broken && UnpackQNS(begin, end, message, length)) {
        // After a false from ProcessClientData no member may be touched, not even m_broken in the
        // loop condition, hence the immediate return.
        if (server == nullptr) {
            DeliverMessage(length, message, 0);
        } else if (!server->ProcessClientData(this, message, length, 0)) {
            // The server dropped this client (a failed login): it is gone.
            return true;
        }
    }
    return true;
}

bool zbSocket::ReceiveClientMessages(zbServer* server)
{
    const uint8_t* data = nullptr;
    int32_t length = 0;
    bool text = false;
    bool any = false;
    while (m_client->Receive(&data, &length, &text)) {
        any = true;
        const uint8_t* begin = data;
        const uint8_t* end = data + length;
        const uint8_t* message = nullptr;
        int32_t size = 0;
        // Called once for each WebSocket message, as with datagrams, and not in a loop as for
        // streams.
        if (!UnpackQNS(begin, end, message, size)) {
            g_DebugConsole.Output("Got a WebSocket message, but UnpackQNS() didn't like it, dropping!\n");
        } else if (server == nullptr) {
            // The type tells text (2) from binary (1); the datagram and stream paths pass 0.
            DeliverMessage(size, message, text ? 2 : 1);
        } else if (!server->ProcessClientData(this, message, size, text ? 2 : 1)) {
            return true;
        }
    }
    return any;
}

void zbSocket::LogMalformed()
{
    g_DebugConsole.Output("WARNING: Discarding malformed data on socket %d - are you mixing raw/non-raw network APIs?\n", m_id);
}

// Completes the unit the pending store began with bytes from the front of the
// new ones, taking no more than that unit needs, so the store never holds
// more than one unit. True with the message when the unit is whole.
bool zbSocket::CompletePending(const uint8_t*& begin, const uint8_t* end, const uint8_t*& message, int32_t& length)
{
    // A login record has a fixed size and no packet header, so its length alone completes it.
    // Other units need their 12 header bytes before the size is known.
    const bool login = m_owner != nullptr && m_state == kSocketAwaitingLogin;
    const int64_t first = login ? kLoginSize : kPacketHeader;
    TakeInto(begin, end, first);
    if (m_pending.length < first) return false;
    Unit unit{Unit::Packet, kLoginSize, 0, 0};
    if (!login) {
        unit = ReadHeader(m_pending.data);
        if (unit.kind == Unit::Malformed) {
            LogMalformed();
            m_pending.length = 0;
            // Without a valid header there is no telling where the next unit starts, so the
            // remaining bytes go too.
            begin = end;
            return false;
        }
        if (PassesLoginBound(unit.total)) {
            m_pending.length = 0;
            begin = end;
            return false;
        }
        if (unit.limited > m_maxMessage) {
            LogOversize(unit.limited);
            // Bytes already stored count as dropped: with 12 held of a 5012-byte unit, 5000 remain
            // to skip. begin stays where it is, and UnpackQNS skips from there.
            m_skip = unit.total - m_pending.length;
            m_pending.length = 0;
            return false;
        }
        // With 5 bytes stored and a payload of 100, the first call took 7 to reach 12; this one
        // aims at 112 and takes up to 100 more.
        TakeInto(begin, end, unit.total);
        if (m_pending.length < unit.total) return false;
    }
    message = m_pending.data + unit.offset;
    length = int32_t(unit.total - unit.offset);
    // Resets only the count. message still points at the stored bytes, which last until the store
    // is next written.
    m_pending.length = 0;
    return true;
}

void zbSocket::TakeInto(const uint8_t*& begin, const uint8_t* end, int64_t target)
{
    // Takes nothing if the store already holds target bytes, and never more than the input has.
    const int64_t take = std::min<int64_t>(std::max<int64_t>(target - m_pending.length, 0), end - begin);
    m_pending.Append(begin, take);
    begin += take;
}

void zbSocket::LogOversize(int64_t size)
{
    g_DebugConsole.Output("WARNING: Discarding %d byte message on socket %d - use network_set_config() to increase message size limit\n", int32_t(size),
                          m_id);
}

bool zbSocket::PassesLoginBound(int64_t total)
{
    // A maximum of 0 switches the bound off.
    if (m_loginPacketMax == 0 || total <= m_loginPacketMax) return false;
    // Before its token a debugger client has nothing to say that is longer:
    // waiting for the bytes it announces would hold the link for it.
    g_DebugConsole.Output("Debugger client dropped: a %lld byte packet before its token\n", (long long)total);
    // Stops the unpack loop in ReceiveStream; both callers also discard the rest of the input.
    m_broken = true;
    return true;
}

// A skip can span several reads: with 5000 to drop and 2048 here, all 2048 go and 2952 remain for
// later.
void zbSocket::DropSkipped(const uint8_t*& begin, const uint8_t* end)
{
    const int64_t dropped = std::min<int64_t>(m_skip, end - begin);
    begin += dropped;
    m_skip -= dropped;
}

bool zbSocket::UnpackQNS(const uint8_t*& begin, const uint8_t*& end, const uint8_t*& message, int32_t& length)
{
    DropSkipped(begin, end);
    if (m_pending.length > 0) {
        if (CompletePending(begin, end, message, length)) return true;
        // Still incomplete, or all of it dropped: nothing more here.
        if (m_pending.length > 0 || begin == end) return false;
        // Reached when the pending unit proved oversized and input is left. m_skip was set just
        // now, so the rest of that unit must go before CutUnit looks for a header.
        DropSkipped(begin, end);
    }
    return CutUnit(begin, end, message, length);
}

// Called with the pending store empty. begin ends up past whatever was handed out, stored or
// dropped.
bool zbSocket::CutUnit(const uint8_t*& begin, const uint8_t* end, const uint8_t*& message, int32_t& length)
{
    const bool stream = IsStream(*this);
    // An upgrade request carries no packet header, so the bytes pass on as they came.
    if (m_owner != nullptr && m_state == kSocketAwaitingUpgrade) {
        if (begin == end) return false;
        message = begin;
        length = int32_t(end - begin);
        begin = end;
        return true;
    }
    if (m_owner != nullptr && m_state == kSocketAwaitingLogin) {
        if (end - begin < kLoginSize) {
            m_pending.Store(begin, end - begin);
            begin = end;
            return false;
        }
        message = begin;
        length = kLoginSize;
        begin += kLoginSize;
        return true;
    }
    // Tested after the login state, so a server's client on a raw socket that awaits login still
    // has its record cut to size first.
    if (stream && m_raw) {
        if (begin == end) return false;
        message = begin;
        length = int32_t(end - begin);
        begin = end;
        return true;
    }
    while (end - begin >= kPacketHeader) {
        const Unit unit = ReadHeader(begin);
        if (unit.kind == Unit::Malformed) {
            // A datagram without a valid header is still delivered whole below, whereas a stream
            // has lost its place and is discarded.
            if (!stream) break;
            LogMalformed();
            begin = end;
            return false;
        }
        const int64_t here = end - begin;
        if (PassesLoginBound(unit.total)) {
            begin = end;
            return false;
        }
        if (unit.limited > m_maxMessage) {
            LogOversize(unit.limited);
            // An oversized unit that is all here is stepped over and the one behind it is tried.
            if (unit.total <= here) {
                begin += unit.total;
                continue;
            }
            // With 2000 bytes here of a 5012-byte unit, the next 3012 are skipped as they arrive.
            // A datagram has no continuation, so nothing is noted for it.
            if (stream) m_skip = unit.total - here;
            begin = end;
            return false;
        }
        if (unit.total > here) break;
        message = begin + unit.offset;
        length = int32_t(unit.total - unit.offset);
        begin += unit.total;
        return true;
    }
    // A partial header or unit waits in the store for CompletePending to finish it with later
    // bytes.
    if (stream) {
        m_pending.Store(begin, end - begin);
        begin = end;
        return false;
    }
    // What is left of a datagram is one message as it stands; an empty rest yields none.
    if (begin == end) return false;
    message = begin;
    length = int32_t(end - begin);
    begin = end;
    return true;
}

// A null message stands for the start of m_receive. The bytes go into a new buffer because their
// source is reused by later reads, while the event refers to the buffer by its id.
void zbSocket::DeliverMessage(int32_t length, const uint8_t* message, int32_t messageType)
{
    const uint8_t* bytes = message != nullptr ? message : m_receive;
    if (g_Options.networkDebug) {
        g_DebugConsole.Output("RCV : ");
        Console_HexDump(bytes, length);
    }
    const int32_t buffer = Buffer_CreateFixedCopy(bytes, length, 1);
    // If no buffer could be made, no event is posted, so no handler sees an invalid id.
    if (Buffer_Get(buffer) == nullptr) return;
    Network_PostDataEvent(int32_t(m_id), buffer, length, messageType);
}
