// Little-endian words of a file read whole into a string (a WAV the game
// wrote, a raw stream), for the tests that check its layout.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

inline uint32_t U32At(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

inline uint16_t U16At(const std::string& bytes, size_t at)
{
    uint16_t value = 0;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
}
