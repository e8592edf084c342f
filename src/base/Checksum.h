// Checksums and string hashes shared by the whole engine.
//
// The engine's CRC-32 is the reflected CRC of polynomial 0xEDB88320 WITHOUT
// the final inversion: it is the bitwise complement of the zlib/PNG/ZIP CRC.
// ds_map keys, saved files and network checks depend on that form, so it
// must never be "fixed".
#pragma once

#include <cstdint>

// Builds the 256-entry table once; later calls do nothing.
void CRC32_InitTable();
// A length of 0 or less gives 0xFFFFFFFF. Builds the table when needed.
uint32_t CRC32_Buffer(const void* data, int32_t length);
// Over the bytes before the terminator; null and "" give 0xFFFFFFFF.
uint32_t CRC32_String(const char* text);

// MurmurHash3 x86 32-bit of `size` bytes with the seed.
uint32_t Support_MurmurHash3(const void* data, int32_t size, uint32_t seed);
// The same of the text's bytes, seed 0: the name maps' hash.
uint32_t Support_MurmurHash3String(const char* text);
bool Support_StrEqual(const char* a, const char* b);
