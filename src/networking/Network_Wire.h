// The wire's words: little-endian 32-bit values, the packet and debugger
// headers, and the handshake records. The greeting and the signature words
// only show that both ends speak the packet format; they are protocol
// identifiers, never a credential.
#pragma once

#include <cstdint>

inline uint32_t Wire_Word(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

inline void Wire_PutWord(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(value >> (8 * i));
}

inline constexpr uint32_t kPacketMagic = 0xDEADC0DE, kDebuggerMagic = 0xBE11C0DE;
inline constexpr int32_t kPacketHeader = 12, kDebuggerHeaderWord = 44;

inline constexpr char kHandshakeGreeting[18] = "QNS-PACKETS-v0001";
inline constexpr uint32_t kLoginSignature1 = 0x514E534C, kLoginSignature2 = 0x4F47494E;
inline constexpr uint32_t kReplySignature1 = 0x514E5352, kReplySignature2 = 0x45504C59;
inline constexpr int32_t kLoginSize = 16, kReplySize = 12;
