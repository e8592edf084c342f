// IBuffer: a binary buffer with one read/write position, typed reads and
// writes with alignment, little-endian, and whole-range operations (files,
// base64, digests, zlib, copies). IBuffer itself is the standard buffer of
// the fixed, growing, wrapping and vertex types; Buffer_Fast handles single
// bytes only.
//
// Invariants: 0 <= used size <= size; the aligned data holds size bytes;
// alignment is a power of two in 1..1024 and never changes, nor does the
// type. The position may lie beyond the size after a seek or a string read
// at the end. The wrap phase is where byte 0 sits in the endless stream a
// wrap buffer repeats, modulo the alignment, so aligned positions stay
// aligned across a wrap. A buffer whose in-use count is above 0 is held by
// engine work and must not be deleted by scripts.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

enum BufferType : int32_t {
    BUFFER_FIXED = 0,
    BUFFER_GROW = 1,
    BUFFER_WRAP = 2,
    BUFFER_FAST = 3,
    BUFFER_VBUFFER = 4,
};

enum BufferDataType : int32_t {
    BUFFER_U8 = 1,
    BUFFER_S8 = 2,
    BUFFER_U16 = 3,
    BUFFER_S16 = 4,
    BUFFER_U32 = 5,
    BUFFER_S32 = 6,
    BUFFER_F16 = 7,
    BUFFER_F32 = 8,
    BUFFER_F64 = 9,
    BUFFER_BOOL = 10,
    BUFFER_STRING = 11,
    BUFFER_U64 = 12,
    BUFFER_TEXT = 13,
};

// Return codes of the typed operations.
inline constexpr int32_t BUFFER_OK = 0;
inline constexpr int32_t BUFFER_BAD_TYPE = -1;
inline constexpr int32_t BUFFER_NO_ROOM = -2;
inline constexpr int32_t BUFFER_UNSUPPORTED = -4;
// Sizes and offsets are 32-bit signed: no buffer grows past this.
inline constexpr int64_t BUFFER_MAX_SIZE = 0x7FFFFFFF;

class IBuffer {
public:
    // The alignment becomes the smallest power of two not below it, at most 1024.
    IBuffer(uint32_t size, int32_t type, uint32_t alignment);
    // Over given memory, not copied; freed with the buffer when owned.
    IBuffer(void* data, int32_t size, int32_t type, uint32_t alignment, bool owns);
    // Size 0, grow, alignment 1, no data: filled by a load or a decode.
    IBuffer();
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // The value is converted by the argument readers (their errors raised).
    virtual int32_t Write(int32_t type, RValue* value);
    virtual int32_t WriteBytes(int32_t type, const void* data, int32_t size);
    // out is a live value: released, then given the value read. Outside the
    // buffer it becomes the real -3 and the answer is -1.
    virtual int32_t Read(int32_t type, RValue* out);
    // Read's answer for an unsigned byte at the position of a byte-aligned
    // buffer that does not wrap and has the byte: out (a real, released
    // already) becomes the byte and true is returned. Any other case is
    // left to Read, with false. Inline, as a script reading a surface's
    // pixels asks once a byte.
    bool ReadByteInPlace(int32_t type, RValue* out)
    {
        if (type != BUFFER_U8 || m_Alignment != 1 || m_Position >= m_Size || (m_Type != BUFFER_FIXED && m_Type != BUFFER_GROW && m_Type != BUFFER_VBUFFER))
            return false;
        out->kind = VALUE_INT32;
        out->payload = 0;
        out->i32 = m_pAlignedData[m_Position++];
        return true;
    }
    // base 0 start, 1 relative, 2 from the end; the new position.
    virtual int32_t Seek(int32_t base, int32_t offset);
    virtual void Peek(int32_t offset, int32_t type, RValue* out);
    virtual void Poke(int32_t offset, int32_t type, RValue* value);
    virtual bool Save(const char* name, int32_t offset, int32_t size);
    virtual bool Load(const char* name, int32_t srcOffset, int32_t size, int32_t destOffset);
    virtual void Base64Encode(RValue* out, int32_t offset, int32_t size);
    virtual bool Base64Decode(const char* text, int32_t destOffset, int32_t size);
    virtual void MD5(RValue* out, int32_t offset, int32_t size);
    virtual void SHA1(RValue* out, int32_t offset, int32_t size);
    virtual void CRC32(RValue* out, int32_t offset, int32_t size);
    virtual void Resize(int32_t newSize);
    virtual void CopyTo(int32_t srcOffset, int32_t size, IBuffer* dest, int32_t destOffset, bool skipIfEmpty);
    virtual void Fill(int32_t offset, int32_t size, int32_t type, RValue* value, int32_t valueLength, bool zeroPad);
    // A new block of the memory manager for the caller, or null.
    virtual uint8_t* Compress(int32_t offset, int32_t size, int32_t* outSize);
    virtual uint8_t* Decompress(int32_t* outSize);
    // Surface pixels, rows top-first without padding. The reads append at
    // the position, whole rows while they fit; the uploads take the whole
    // surface from the offset or change nothing.
    virtual void GetSurface(int32_t surface);
    virtual bool GetSurfaceDepth(int32_t surface);
    virtual void SetSurface(int32_t surface, int32_t offset);
    virtual bool SetSurfaceDepth(int32_t surface, int32_t offset);

    // A null text is written as the one-byte text 0x04.
    int32_t WriteString(const char* text);
    // elementSize x count raw bytes at the position, which moves past them;
    // the bytes written.
    int32_t WriteBlock(const void* data, int32_t elementSize, int32_t count);
    int32_t ReadBlock(void* dest, int32_t elementSize, int32_t count);
    // A copy owned by the caller (memory manager), or null when the read fails.
    char* ReadString();
    int32_t ReadInt32();

    uint8_t* m_pData = nullptr;
    int32_t m_AllocSize = 0;
    uint8_t* m_pAlignedData = nullptr;
    uint32_t m_Size = 0;
    int32_t m_Alignment = 1;
    int32_t m_Type = BUFFER_GROW;
    uint32_t m_Position = 0;
    uint32_t m_UsedSize = 0;
    int32_t m_WrapPhase = 0;
    RValue m_Scratch;
    int32_t m_OwnsData = 1;
    int32_t m_InUse = 0;

protected:
    // As the first form, over a cleared block of size + the rounded
    // alignment that the buffer does not own (it lies in the buffer's own
    // allocation).
    IBuffer(uint32_t size, int32_t type, uint32_t alignment, uint8_t* block);
    void RaiseUsedSize(uint64_t end);
    // In live-wallpaper mode, zeroes the data block before it is given back.
    void ScrubForWallpaper();

private:
    // Aligns the position; false when a non-growing, non-wrapping buffer
    // has no room there.
    bool AlignPosition();
    void WrapPosition();
    // A wrap buffer's block copy: n bytes from the position (reduced into
    // the buffer) in pieces that stop at the end; `move(done, piece)` copies
    // one piece at the position, which then advances and wraps to 0.
    template <typename Move> int32_t WrappedPieces(int64_t n, Move move)
    {
        m_Position %= m_Size;
        for (int64_t done = 0; done < n;) {
            const int64_t piece = n - done < int64_t(m_Size - m_Position) ? n - done : int64_t(m_Size - m_Position);
            move(done, piece);
            done += piece;
            m_Position += uint32_t(piece);
            if (m_Position >= m_Size) m_Position = 0;
        }
        return int32_t(n);
    }
    int32_t WriteImage(const uint8_t* image, uint32_t length);
};

class Buffer_Fast final : public IBuffer {
public:
    Buffer_Fast(uint32_t size, uint32_t alignment) : IBuffer(size, BUFFER_FAST, alignment) {}
    int32_t Write(int32_t type, RValue* value) override;
    int32_t Read(int32_t type, RValue* out) override;
    void Peek(int32_t offset, int32_t type, RValue* out) override;
    void Poke(int32_t offset, int32_t type, RValue* value) override;
};

// A new fixed buffer, as IBuffer(size, BUFFER_FIXED, alignment) makes it,
// whose bytes follow the object in one block: a poll makes one per message.
// The blocks of freed ones are kept for new ones of their size. With bytes,
// its size bytes are a copy of them instead of zeros.
IBuffer* Buffer_NewFixed(uint32_t size, uint32_t alignment, const uint8_t* bytes = nullptr);
// Frees the kept blocks.
void Buffer_FreeKeptBlocks();

// The byte size of a data type; 0 for strings, texts and unknown codes.
int32_t Buffer_DataTypeSize(int32_t type);
uint16_t Half_FromDouble(double value);
float Half_ToFloat(uint16_t half);

// The end offset in dest after the last byte written, or -1.
int32_t Buffer_CopyFromMemory(IBuffer* dest, const void* src, int32_t srcSize, int32_t srcOffset, int32_t size, int32_t destOffset,
                              bool grow, bool destWrap, bool srcWrap);
int32_t Buffer_CopyMemoryWrapped(void* dest, int32_t destSize, const void* src, int32_t srcSize, int32_t srcOffset, int32_t size,
                                 int32_t destOffset, bool destWrap, bool srcWrap);

// Engine code's typed items, through a local value; the answer of Write.
int32_t Buffer_WriteS32(IBuffer* buffer, int32_t value);
int32_t Buffer_WriteU32(IBuffer* buffer, uint32_t value);
int32_t Buffer_WriteF32(IBuffer* buffer, float value);
int32_t Buffer_WriteF64(IBuffer* buffer, double value);
int32_t Buffer_WriteU64(IBuffer* buffer, uint64_t value);
// Reads through the scratch value; outside the buffer they give what the
// scratch then holds (the real -3, converted).
uint32_t Buffer_ReadU32(IBuffer* buffer);
float Buffer_ReadF32(IBuffer* buffer);
double Buffer_ReadF64(IBuffer* buffer);
uint64_t Buffer_ReadU64(IBuffer* buffer);
// Bytes between the position and the used size.
uint32_t Buffer_BytesLeft(const IBuffer* buffer);
