// Offsets into the loaded game data file, checked before they are followed.
//
// Invariant: a reader that takes every offset, count and text of the file
// through a span never reads outside the data block, whatever the file
// holds; a bound that fails is a load error of that reader, never a read.
#pragma once

#include <cstdint>
#include <cstring>

// The data file's little-endian words, read at any alignment.
inline uint32_t ReadU32(const uint8_t* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}
inline int32_t ReadI32(const uint8_t* at) { return int32_t(ReadU32(at)); }

class CDataSpan {
public:
    CDataSpan(const uint8_t* file, int64_t size) : m_file(file), m_size(size > 0 ? uint64_t(size) : 0) {}

    // Offset 0 means "none" in the file, so it never holds anything.
    bool Holds(uint32_t offset, uint64_t bytes) const { return offset != 0 && uint64_t(offset) + bytes <= m_size; }
    const uint8_t* At(uint32_t offset) const { return m_file + offset; }
    // The u32 at an offset that Holds 4 bytes.
    uint32_t U32(uint32_t offset) const { return ReadU32(m_file + offset); }
    // A list of u32 count then count entries of `entryBytes`; false when the
    // entries do not fit the file.
    bool List(uint32_t offset, uint32_t entryBytes, uint32_t* count, const uint8_t** entries) const
    {
        if (!Holds(offset, 4)) return false;
        *count = U32(offset);
        if (!Holds(offset, 4 + uint64_t(*count) * entryBytes)) return false;
        *entries = m_file + offset + 4;
        return true;
    }
    // The zero-terminated text at an offset (null for offset 0); false when
    // the text does not end inside the file.
    bool Text(uint32_t offset, const char** text) const
    {
        *text = nullptr;
        if (offset == 0) return true;
        if (uint64_t(offset) >= m_size || std::memchr(m_file + offset, 0, size_t(m_size - offset)) == nullptr) return false;
        *text = reinterpret_cast<const char*>(m_file + offset);
        return true;
    }

private:
    const uint8_t* m_file;
    uint64_t m_size;
};
