#include "networking/Network_Reliable.h"

#include <cstring>
#include <list>

#include "base/Checksum.h"
#include "networking/Network_Socket.h"
#include "networking/Network_Table.h"
#include "networking/Network_Wire.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"

namespace {

enum : uint8_t { kPlain = 0, kData = 1, kAcks = 2 };
constexpr int32_t kHeader = 12;
constexpr int32_t kRing = 255;
constexpr int32_t kMaxResends = 20;
constexpr size_t kMaxPeers = 256;
constexpr double kAckAfter = 1.0, kResendAfter = 3.0, kForgetAfter = 60.0;

struct RelyPending {
    uint32_t sequence;
    uint8_t* datagram;
    int32_t size;
    char host[64];    // as the script gave it
    char address[64]; // its numeric text, as a reply's sender reads
    int32_t port;
    int32_t socketId;
    int64_t sentAt;
    int32_t resends;
};

struct RelyPeer {
    char address[64];
    int32_t port;
    int32_t socketId;
    uint32_t ring[kRing];
    uint8_t acknowledged;
    uint8_t written;
    int64_t ackedAt;
    int64_t seenAt;
};

uint32_t s_sequence = 1;
std::list<RelyPending> s_pending;
std::list<RelyPeer> s_peers;

double SecondsSince(int64_t then) { return double(Timing_GetTime() - then) / 1000000.0; }

// A datagram of the type with its payload, CRC filled in.
uint8_t* MakeDatagram(uint8_t type, uint32_t sequence, const void* payload, int32_t length)
{
    uint8_t* datagram = static_cast<uint8_t*>(MEM_ALLOC(size_t(length) + kHeader));
    std::memset(datagram, 0, kHeader);
    datagram[4] = type;
    Wire_PutWord(datagram + 8, sequence);
    if (length > 0) std::memcpy(datagram + kHeader, payload, size_t(length));
    Wire_PutWord(datagram, CRC32_Buffer(datagram + 4, length + kHeader - 4));
    return datagram;
}

int32_t SendRaw(int32_t socketId, const char* host, int32_t port, const uint8_t* datagram, int32_t size)
{
    if (!Network_IsLive(socketId)) return -1;
    zbSocket* socket = Network_EntrySocket(socketId);
    if (socket == nullptr || Socket_IsStreamKind(socket->m_type)) return -1;
    return socket->SendDatagram(host, port, datagram, size, false);
}

void AddPending(int32_t socketId, const char* host, int32_t port, uint8_t* datagram, int32_t size, uint32_t sequence)
{
    RelyPending record{sequence, datagram, size, {}, {}, port, socketId, Timing_GetTime(), 0};
    std::snprintf(record.host, sizeof record.host, "%s", host);
    if (!Socket_ResolveToText(host, record.address, sizeof record.address)) std::snprintf(record.address, sizeof record.address, "%s", host);
    s_pending.push_back(record);
}

void FreeRecord(std::list<RelyPending>::iterator record)
{
    MEM_FREE(record->datagram);
    s_pending.erase(record);
}

void RemoveAcknowledged(const zbSocket& from, uint32_t sequence)
{
    for (auto record = s_pending.begin(); record != s_pending.end(); ++record) {
        if (record->sequence != sequence) continue;
        const bool fromDestination = record->socketId == int32_t(from.m_id) && record->port == from.m_port && std::strcmp(record->address, from.m_host) == 0;
        if (fromDestination) FreeRecord(record);
        return;
    }
}

void ForgetIdlePeers()
{
    s_peers.remove_if([](const RelyPeer& peer) { return SecondsSince(peer.seenAt) > kForgetAfter; });
}

RelyPeer* FindPeer(const zbSocket& socket)
{
    for (RelyPeer& peer : s_peers) {
        if (peer.socketId == int32_t(socket.m_id) && peer.port == socket.m_port && std::strcmp(peer.address, socket.m_host) == 0) return &peer;
    }
    return nullptr;
}

void AddPeer(const zbSocket& socket, uint32_t sequence)
{
    ForgetIdlePeers();
    // The longest silent peer makes room: a flood of senders cannot grow
    // the list without bound.
    if (s_peers.size() >= kMaxPeers) {
        auto oldest = s_peers.begin();
        for (auto peer = s_peers.begin(); peer != s_peers.end(); ++peer) {
            if (peer->seenAt < oldest->seenAt) oldest = peer;
        }
        s_peers.erase(oldest);
    }
    RelyPeer& peer = s_peers.emplace_back();
    std::memset(&peer, 0, sizeof peer);
    std::snprintf(peer.address, sizeof peer.address, "%s", socket.m_host);
    peer.port = socket.m_port;
    peer.socketId = int32_t(socket.m_id);
    peer.ackedAt = peer.seenAt = Timing_GetTime();
    peer.ring[0] = sequence;
    peer.written = 1;
}

// True when the sequence is new from this sender (and records it).
bool CheckReceived(const zbSocket& socket, uint32_t sequence)
{
    RelyPeer* peer = FindPeer(socket);
    if (peer == nullptr) {
        AddPeer(socket, sequence);
        return true;
    }
    peer->seenAt = Timing_GetTime();
    for (uint32_t seen : peer->ring) {
        if (seen == sequence) {
            g_DebugConsole.Output("Already received packet %d from %s:%d\n", int32_t(sequence), socket.m_host, socket.m_port);
            return false;
        }
    }
    peer->ring[peer->written] = sequence;
    peer->written = uint8_t((peer->written + 1) % kRing);
    return true;
}

void SendAcks(RelyPeer& peer)
{
    const int32_t count = (peer.written - peer.acknowledged + kRing) % kRing;
    if (count == 0) return;
    uint8_t numbers[kRing * 4];
    for (int32_t i = 0; i < count; ++i) Wire_PutWord(numbers + 4 * i, peer.ring[(peer.acknowledged + i) % kRing]);
    const uint32_t sequence = s_sequence++;
    uint8_t* datagram = MakeDatagram(kAcks, sequence, numbers, 4 * count);
    SendRaw(peer.socketId, peer.address, peer.port, datagram, 4 * count + kHeader);
    AddPending(peer.socketId, peer.address, peer.port, datagram, 4 * count + kHeader, sequence);
    peer.acknowledged = peer.written;
    peer.ackedAt = Timing_GetTime();
}

void ResendOldest()
{
    while (!s_pending.empty() && SecondsSince(s_pending.front().sentAt) > kResendAfter) {
        auto record = s_pending.begin();
        if (record->resends >= kMaxResends) {
            g_DebugConsole.Output("RELY: no acknowledgement for packet %d to %s:%d after %d resends, giving up\n", int32_t(record->sequence), record->host,
                                  record->port, kMaxResends);
            FreeRecord(record);
            continue;
        }
        if (SendRaw(record->socketId, record->host, record->port, record->datagram, record->size) < 0) {
            FreeRecord(record);
            continue;
        }
        ++record->resends;
        record->sentAt = Timing_GetTime();
        s_pending.splice(s_pending.end(), s_pending, record);
        return;
    }
}

} // namespace

int32_t Rely_SendPacket(zbSocket* socket, const char* host, int32_t port, const void* data, int32_t length)
{
    const uint32_t sequence = s_sequence++;
    uint8_t* datagram = MakeDatagram(kData, sequence, data, length);
    const int32_t sent = SendRaw(int32_t(socket->m_id), host, port, datagram, length + kHeader);
    AddPending(int32_t(socket->m_id), host, port, datagram, length + kHeader, sequence);
    if (sent < 0) return sent;
    return sent > kHeader ? sent - kHeader : -4;
}

bool Rely_ReceivePacket(zbSocket* socket, const uint8_t** data, int64_t* length)
{
    const uint8_t* datagram = *data;
    const int64_t size = *length;
    if (size < 8 || (datagram[4] != kPlain && size < kHeader)) return false;
    if (Wire_Word(datagram) != CRC32_Buffer(datagram + 4, int32_t(size - 4))) {
        g_DebugConsole.Output("RELY: crc on incoming packet from %s:%d does not match, discarding!\n", socket->m_host, socket->m_port);
        return false;
    }
    const uint8_t type = datagram[4];
    if (type == kPlain) {
        *data = datagram + 8;
        *length = size - 8;
        return true;
    }
    if (type != kData && type != kAcks) {
        g_DebugConsole.Output("RELY: malformed packet from %s:%d (unknown type).  discarding!\n", socket->m_host, socket->m_port);
        return false;
    }
    if (!CheckReceived(*socket, Wire_Word(datagram + 8))) return false;
    if (type == kData) {
        *data = datagram + kHeader;
        *length = size - kHeader;
        return true;
    }
    for (int64_t at = kHeader; at + 4 <= size; at += 4) RemoveAcknowledged(*socket, Wire_Word(datagram + at));
    return false;
}

void Rely_Update()
{
    for (RelyPeer& peer : s_peers) {
        if (SecondsSince(peer.ackedAt) > kAckAfter) SendAcks(peer);
    }
    ResendOldest();
}

void Rely_Reset()
{
    for (RelyPending& record : s_pending) MEM_FREE(record.datagram);
    s_pending.clear();
    s_peers.clear();
}
