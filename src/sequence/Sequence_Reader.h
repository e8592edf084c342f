// The checked cursor the sequence and curve readers walk the data file
// with.
//
// Invariant: no read leaves [base, base + size); the first read that would
// fails the cursor, every later read gives zeros, and the reason stays for
// the load message.
#pragma once

#include <cstdint>
#include <cstring>

class CDataCursor {
public:
    CDataCursor(const uint8_t* base, int64_t size, uint64_t at) : m_base(base), m_size(size > 0 ? uint64_t(size) : 0), m_at(at)
    {
        if (m_at > m_size) Fail("lies outside the data file");
    }

    bool Ok() const { return m_failure == nullptr; }
    const char* Failure() const { return m_failure != nullptr ? m_failure : ""; }
    uint64_t Offset() const { return m_at; }
    const uint8_t* Base() const { return m_base; }
    void Fail(const char* why)
    {
        if (m_failure == nullptr) m_failure = why;
    }

    template <typename T> T Read()
    {
        T value{};
        if (!Has(sizeof(T))) return value;
        std::memcpy(&value, m_base + m_at, sizeof(T));
        m_at += sizeof(T);
        return value;
    }
    int32_t I32() { return Read<int32_t>(); }
    uint32_t U32() { return Read<uint32_t>(); }
    float F32() { return Read<float>(); }
    void Skip(uint64_t bytes)
    {
        if (Has(bytes)) m_at += bytes;
    }
    // A count of records of at least minBytes each that must fit what is
    // left of the file; a negative or oversized count fails the cursor.
    int32_t Count(uint64_t minBytes)
    {
        const int32_t n = I32();
        if (!Ok()) return 0;
        if (n < 0 || uint64_t(n) * minBytes > m_size - m_at) {
            Fail("holds a count that does not fit the data file");
            return 0;
        }
        return n;
    }
    // The text a u32 offset names: null for offset 0; a text that does not
    // end inside the file fails the cursor.
    const char* Text()
    {
        const uint32_t offset = U32();
        if (!Ok() || offset == 0) return nullptr;
        if (offset >= m_size || std::memchr(m_base + offset, 0, size_t(m_size - offset)) == nullptr) {
            Fail("names a text outside the data file");
            return nullptr;
        }
        return reinterpret_cast<const char*>(m_base + offset);
    }
    // Key blocks start at multiples of 4 counted from the file's start.
    void AlignFromBase()
    {
        if (m_at % 4 != 0) Skip(4 - m_at % 4);
    }
    // Writes a value back into the loaded data (the event-keyframe fix).
    void Patch(uint64_t at, float value) const { std::memcpy(const_cast<uint8_t*>(m_base) + at, &value, 4); }

private:
    bool Has(uint64_t bytes)
    {
        if (Ok() && bytes <= m_size - m_at) return true;
        Fail("runs past the end of the data file");
        return false;
    }

    const uint8_t* m_base;
    uint64_t m_size;
    uint64_t m_at;
    const char* m_failure = nullptr;
};
