// MD5 (RFC 1321) and SHA-1 (RFC 3174) digests for the digest built-ins,
// file and buffer digests and the checked saving of ds_map files.
#pragma once

#include <cstdint>

struct Md5Context {
    uint32_t bitCount[2]; // low, high
    uint32_t state[4];    // A, B, C, D
    uint8_t buffer[64];
    uint8_t digest[16];   // A, B, C, D, each little-endian, after Md5_Final
};

void Md5_Init(Md5Context* context);
void Md5_Update(Md5Context* context, const void* bytes, uint32_t length);
void Md5_Final(Md5Context* context);

// Shaped as RFC 3174's reference code. Once corrupted (an update after the
// final, or a message of 2^64 bits or more) the context stays corrupted.
struct Sha1Context {
    uint32_t hash[5]; // H0 to H4: the digest, big-endian, after Sha1_Final
    uint32_t lengthLow;
    uint32_t lengthHigh;
    int32_t blockIndex;
    uint8_t block[64];
    bool computed;
    bool corrupted;
};

void Sha1_Init(Sha1Context* context);
void Sha1_Update(Sha1Context* context, const void* bytes, uint32_t length);
// 0 for a corrupted context, 1 otherwise; a second call changes nothing.
int Sha1_Final(Sha1Context* context);
