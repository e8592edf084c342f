/*
 * Computes MD5 and SHA-1 digests incrementally: a context is initialised, fed bytes in pieces of
 * whatever size, then finished. Both algorithms gather input into 64-byte blocks and mix each full
 * block into a small running state, so the way a message is split between updates does not affect
 * the digest. Finishing appends a 0x80 byte, zeros and the message length in bits. MD5 reads and
 * writes its words little-endian, while SHA-1 works big-endian and also tracks whether the context
 * is finished or corrupted.
 */
#include "base/Digest.h"

#include <bit>
#include <cstring>

namespace {

// ---- MD5 ----

const uint32_t kMd5Sine[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};
const int kMd5Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Assembled byte by byte, so neither the host's byte order nor the alignment of p matters: 01 02
// 03 04 gives 0x04030201.
uint32_t LoadLE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

void Md5_Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t x[16];
    for (int k = 0; k < 16; ++k) x[k] = LoadLE32(block + 4 * k);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int step = 0; step < 64; ++step) {
        const int round = step / 16;
        uint32_t f;
        int g;
        // Each round visits the sixteen message words in its own order. Round 1 starts at step 16
        // with (5 * 16 + 1) & 15 = 1, then takes words 6, 11 and 0.
        switch (round) {
        case 0: f = (b & c) | (~b & d); g = step; break;
        case 1: f = (d & b) | (~d & c); g = (5 * step + 1) & 15; break;
        case 2: f = b ^ c ^ d; g = (3 * step + 5) & 15; break;
        default: f = c ^ (b | ~d); g = (7 * step) & 15; break;
        }
        // Taken before the variables shift places, because it needs the old a and the f made from
        // the old b, c and d.
        const uint32_t sum = a + f + kMd5Sine[step] + x[g];
        a = d;
        d = c;
        c = b;
        b = b + std::rotl(sum, kMd5Shift[round][step & 3]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// ---- SHA-1 ----

void Sha1_ProcessBlock(Sha1Context* context)
{
    const uint32_t K[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
    uint32_t W[80];
    for (int t = 0; t < 16; ++t) {
        const uint8_t* p = context->block + 4 * t;
        W[t] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    }
    // The sixteen message words are stretched to eighty, each new word depending on four earlier
    // ones, so this must run in ascending order.
    for (int t = 16; t < 80; ++t) W[t] = std::rotl(W[t - 3] ^ W[t - 8] ^ W[t - 14] ^ W[t - 16], 1);

    uint32_t A = context->hash[0], B = context->hash[1], C = context->hash[2], D = context->hash[3], E = context->hash[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        if (t < 20) f = (B & C) | (~B & D);
        else if (t < 40 || t >= 60) f = B ^ C ^ D;
        else f = (B & C) | (B & D) | (C & D);
        const uint32_t temp = std::rotl(A, 5) + f + E + W[t] + K[t / 20];
        E = D;
        D = C;
        C = std::rotl(B, 30);
        B = A;
        A = temp;
    }
    context->hash[0] += A;
    context->hash[1] += B;
    context->hash[2] += C;
    context->hash[3] += D;
    context->hash[4] += E;
    // The block is used up; the next message byte, or the rest of the padding, starts again at its
    // beginning.
    context->blockIndex = 0;
}

void Sha1_PadMessage(Sha1Context* context)
{
    // With no room for the 8 length bytes, the 0x80 ends this block and the
    // length goes into one more.
    context->block[context->blockIndex++] = 0x80;
    // The index already counts the 0x80. A tail of 55 message bytes gives 56 and fits in one
    // block; a tail of 56 gives 57 and needs a second.
    if (context->blockIndex > 56) {
        while (context->blockIndex < 64) context->block[context->blockIndex++] = 0;
        Sha1_ProcessBlock(context);
    }
    while (context->blockIndex < 56) context->block[context->blockIndex++] = 0;
    for (int k = 0; k < 4; ++k) {
        context->block[56 + k] = uint8_t(context->lengthHigh >> (24 - 8 * k));
        context->block[60 + k] = uint8_t(context->lengthLow >> (24 - 8 * k));
    }
    Sha1_ProcessBlock(context);
}

} // namespace

void Md5_Init(Md5Context* context)
{
    std::memset(context, 0, sizeof(*context));
    context->state[0] = 0x67452301;
    context->state[1] = 0xEFCDAB89;
    context->state[2] = 0x98BADCFE;
    context->state[3] = 0x10325476;
}

void Md5_Update(Md5Context* context, const void* bytes, uint32_t length)
{
    const uint8_t* input = static_cast<const uint8_t*>(bytes);
    // The count is in bits, so dividing by 8 and keeping the low six bits gives the bytes already
    // waiting in the buffer, 0 to 63.
    uint32_t index = (context->bitCount[0] >> 3) & 0x3F;
    const uint32_t bits = length << 3;
    context->bitCount[0] += bits;
    // An unsigned sum smaller than what was added has wrapped, so one is carried into the high
    // word.
    if (context->bitCount[0] < bits) ++context->bitCount[1];
    // These are the top three bits of length that the shift by 3 pushed out of the low word.
    context->bitCount[1] += length >> 29;

    uint32_t done = 0;
    const uint32_t room = 64 - index;
    // Full blocks after the first are hashed straight from the input; the buffer serves just to
    // complete a started block and to hold the tail.
    if (length >= room) {
        std::memcpy(context->buffer + index, input, room);
        Md5_Transform(context->state, context->buffer);
        for (done = room; done + 63 < length; done += 64) Md5_Transform(context->state, input + done);
        index = 0;
    }
    std::memcpy(context->buffer + index, input + done, length - done);
}

void Md5_Final(Md5Context* context)
{
    uint8_t lengthBytes[8];
    // The length is saved before padding, because the padding goes through Md5_Update and raises
    // bitCount too.
    for (int k = 0; k < 8; ++k) lengthBytes[k] = uint8_t(context->bitCount[k / 4] >> (8 * (k & 3)));
    const uint32_t index = (context->bitCount[0] >> 3) & 0x3F;
    // Padding is 1 to 64 bytes and leaves exactly 8 free in the block: index 55 gives 1, index 56
    // gives 64.
    const uint32_t padLength = index < 56 ? 56 - index : 120 - index;
    static const uint8_t kPadding[64] = {0x80};
    Md5_Update(context, kPadding, padLength);
    Md5_Update(context, lengthBytes, 8);
    for (int k = 0; k < 16; ++k) context->digest[k] = uint8_t(context->state[k / 4] >> (8 * (k & 3)));
}

void Sha1_Init(Sha1Context* context)
{
    std::memset(context, 0, sizeof(*context));
    context->hash[0] = 0x67452301;
    context->hash[1] = 0xEFCDAB89;
    context->hash[2] = 0x98BADCFE;
    context->hash[3] = 0x10325476;
    context->hash[4] = 0xC3D2E1F0;
}

void Sha1_Update(Sha1Context* context, const void* bytes, uint32_t length)
{
    // Tested before the state, so an empty update after the final does not corrupt the context.
    if (length == 0) return;
    if (context->computed || context->corrupted) {
        context->corrupted = true;
        return;
    }
    const uint8_t* message = static_cast<const uint8_t*>(bytes);
    for (uint32_t k = 0; k < length && !context->corrupted; ++k) {
        context->block[context->blockIndex++] = message[k];
        context->lengthLow += 8;
        // The low word is a multiple of 8 and reaches exactly 0 when it wraps, which makes zero a
        // reliable sign of a carry.
        if (context->lengthLow == 0 && ++context->lengthHigh == 0) context->corrupted = true;
        if (context->blockIndex == 64) Sha1_ProcessBlock(context);
    }
}

int Sha1_Final(Sha1Context* context)
{
    if (context->corrupted) return 0;
    if (!context->computed) {
        Sha1_PadMessage(context);
        // The message may be sensitive: nothing of it stays in the context.
        std::memset(context->block, 0, sizeof(context->block));
        context->lengthLow = 0;
        context->lengthHigh = 0;
        context->computed = true;
    }
    return 1;
}
