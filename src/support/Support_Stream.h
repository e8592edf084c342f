// CStream: a growable little-endian byte buffer with one read/write
// position; the byte form of data-structure texts and of values, its hex
// text, and zlib decompression.
//
// Invariants: the buffer holds capacity bytes (none when capacity is 0);
// the position may lie anywhere after a Seek, but reads and writes touch
// only bytes inside the buffer. An external stream borrows its buffer: it
// never frees, grows or reallocates it.
//
// Formats, nothing between fields: int32 4 bytes, int64 8 bytes, double its
// 8 IEEE-754 bytes, string an int32 byte count then the bytes (no
// terminator). Hex text: two upper-case digits per byte, high nibble first.
//
// Memory comes from the memory manager. One thread at a time.
#pragma once

#include <cstdint>

class CStream {
public:
    explicit CStream(int initialCapacity);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    void WriteInt32(int32_t value);
    void WriteInt64(int64_t value);
    void WriteDouble(double value);
    // A null text writes the count 0.
    void WriteString(const char* text);
    // Returns n, or 0 when nothing was written (n <= 0, null bytes, or the
    // stream could not grow).
    int AppendBytes(const void* bytes, int n);

    // At or past the end: 0, and the position stays. Near the end only the
    // bytes left are taken, as the low bytes of the value.
    int32_t ReadInt32();
    int64_t ReadInt64();
    double ReadDouble();
    // A count of 0 gives null; otherwise a new zero-terminated text from the
    // memory manager holding the bytes that are there.
    void ReadString(char** out);
    int ReadBytes(void* destination, int n);

    // origin 0: from the start, 1: from the position, 2: from the end.
    int64_t Seek(int64_t offset, int origin);
    int64_t GetSize() const { return m_capacity; }

    // The bytes before the position as hex text (new block); null when the
    // position is 0 or less.
    void ToHex(char** out) const;
    // Replaces the contents with the leading pairs of hex digits of text.
    void FromHex(const char* text);

private:
    friend CStream* ZDecompressStream(CStream* source);
    friend int ZInflate(CStream* input, CStream* output);

    bool Grow(int64_t needed);
    bool MakeRoom(int64_t n);
    void WriteRaw(const void* bytes, int64_t n);
    int64_t ReadRaw(void* destination, int64_t n);
    int64_t Remaining() const;

    bool m_external = false;
    int64_t m_capacity = 0;
    int64_t m_position = 0;
    uint8_t* m_buffer = nullptr;
};

// Reads an int32 compressed length L at the source position (0 means the
// whole source, count word included) and inflates that many bytes into a
// new stream positioned at 0. Null on any inflate error.
CStream* ZDecompressStream(CStream* source);
// Inflates input's bytes from its position to its end onto output: 0 on
// success, a negative zlib code on failure.
int ZInflate(CStream* input, CStream* output);
