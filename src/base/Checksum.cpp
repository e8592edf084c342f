/*
 * Computes a table-driven CRC-32 and MurmurHash3 over buffers and strings. Both CRC entry points
 * make sure the shared table is built before they run Crc32_Update, which reads it unchecked; the
 * Murmur functions keep no state.
 */
#include "base/Checksum.h"

#include <bit>
#include <cstring>

namespace {

uint32_t g_CrcTable[256];
bool g_CrcTableBuilt = false;

uint32_t Crc32_Update(uint32_t crc, const uint8_t* bytes, size_t count)
{
    // From 0xFFFFFFFF a single byte 0xFF picks entry 0, which is 0, and leaves 0x00FFFFFF.
    for (size_t k = 0; k < count; ++k) crc = (crc >> 8) ^ g_CrcTable[(crc ^ bytes[k]) & 0xFF];
    return crc;
}

} // namespace

void CRC32_InitTable()
{
    if (g_CrcTableBuilt) return;
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t v = n;
        // One step per bit, lowest first: 128 shifts down to 1 in seven steps, and the eighth
        // turns it into 0xEDB88320.
        for (int bit = 0; bit < 8; ++bit) v = (v & 1) ? (v >> 1) ^ 0xEDB88320u : v >> 1;
        g_CrcTable[n] = v;
    }
    g_CrcTableBuilt = true;
}

uint32_t CRC32_Buffer(const void* data, int32_t length)
{
    // Equals the start value, and keeps a negative length from becoming a huge size_t.
    if (length <= 0) return 0xFFFFFFFFu;
    CRC32_InitTable();
    return Crc32_Update(0xFFFFFFFFu, static_cast<const uint8_t*>(data), size_t(length));
}

uint32_t CRC32_String(const char* text)
{
    if (text == nullptr) return 0xFFFFFFFFu;
    CRC32_InitTable();
    return Crc32_Update(0xFFFFFFFFu, reinterpret_cast<const uint8_t*>(text), std::strlen(text));
}

uint32_t Support_MurmurHash3(const void* data, int32_t size, uint32_t seed)
{
    const uint32_t c1 = 0xCC9E2D51u;
    const uint32_t c2 = 0x1B873593u;
    const size_t length = size > 0 ? size_t(size) : 0;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const size_t blocks = length / 4;
    uint32_t h = seed;

    for (size_t b = 0; b < blocks; ++b) {
        uint32_t k;
        std::memcpy(&k, bytes + 4 * b, 4); // little-endian host
        k *= c1;
        k = std::rotl(k, 15);
        k *= c2;
        h ^= k;
        h = std::rotl(h, 13);
        h = h * 5 + 0xE6546B64u;
    }

    const uint8_t* tail = bytes + 4 * blocks;
    uint32_t k = 0;
    // The cases fall through to gather the one to three bytes left over; 7 bytes make one block
    // and a tail of 3.
    switch (length & 3) {
    case 3: k ^= uint32_t(tail[2]) << 16; [[fallthrough]];
    case 2: k ^= uint32_t(tail[1]) << 8; [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = std::rotl(k, 15);
        k *= c2;
        h ^= k;
    }

    // Trailing zero bytes leave k unchanged, so the length is what separates the byte 61 from 61
    // 00.
    h ^= uint32_t(length);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

uint32_t Support_MurmurHash3String(const char* text) { return Support_MurmurHash3(text, int32_t(std::strlen(text)), 0); }

bool Support_StrEqual(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
