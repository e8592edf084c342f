// IBuffer: a binary buffer with one read/write position, typed reads and
// writes with alignment, little-endian.
//
// Least form until the buffer subsystem lands: fixed and growing buffers and
// the data types that values and instance records are stored with (u32,
// s32, f32, f64, string, u64). Other types answer -1.
//
// Invariants: 0 <= used size <= size; the aligned data holds size bytes
// and a byte beyond the used size was never written (it reads as 0);
// the position may lie beyond the size after a string read at the end.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

enum BufferType : int32_t {
    BUFFER_FIXED = 0,
    BUFFER_GROW = 1,
};

enum BufferDataType : int32_t {
    BUFFER_U32 = 5,
    BUFFER_S32 = 6,
    BUFFER_F32 = 8,
    BUFFER_F64 = 9,
    BUFFER_STRING = 11,
    BUFFER_U64 = 12,
};

// Return codes of the typed operations.
inline constexpr int32_t BUFFER_OK = 0;
inline constexpr int32_t BUFFER_BAD_TYPE = -1;
inline constexpr int32_t BUFFER_NO_ROOM = -2;

class IBuffer {
public:
    // The alignment becomes the smallest power of two not below it, at most 1024.
    IBuffer(uint32_t size, int32_t type, uint32_t alignment);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // The value is converted by the argument readers (their errors raised).
    virtual int32_t Write(int32_t type, RValue* value);
    // out is a live value: released, then given the value read (int32 for
    // s32, int64 for u32 and u64, real for f32 and f64, string). Outside the
    // buffer it becomes the real -3 and the answer is -1.
    virtual int32_t Read(int32_t type, RValue* out);
    // base 0 start, 1 relative, 2 from the end; the new position.
    virtual int32_t Seek(int32_t base, int32_t offset);
    void Resize(int32_t newSize);

    // A null text is written as the one-byte text 0x04.
    int32_t WriteString(const char* text);
    // elementSize x count raw bytes at the position, which moves past them.
    int32_t WriteBlock(const void* data, int32_t elementSize, int32_t count);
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

private:
    // Aligns the position; false when a non-growing buffer has no room there.
    bool AlignPosition();
    int32_t WriteImage(const void* image, uint32_t length);
};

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
