#include "buffer/IBuffer.h"

#include <algorithm>
#include <cstring>

#include "code/Code_Args.h"
#include "code/Code_Conversions.h"
#include "platform/MemoryManager.h"

namespace {

constexpr uint32_t kMaxAlignment = 1024;
constexpr uint32_t kMaxSize = 0x7FFFFFFF;

uint32_t RoundAlignment(uint32_t requested)
{
    uint32_t alignment = 1;
    while (alignment < requested && alignment < kMaxAlignment) alignment <<= 1;
    return alignment;
}

uint32_t ByteSize(int32_t type)
{
    switch (type) {
    case BUFFER_U32:
    case BUFFER_S32:
    case BUFFER_F32: return 4;
    case BUFFER_F64:
    case BUFFER_U64: return 8;
    default: return 0;
    }
}

// Little-endian on the machines we build for: the image is the bytes in memory.
template <typename T> void Store(uint8_t* image, T value) { std::memcpy(image, &value, sizeof(T)); }
template <typename T> T Load(const uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

} // namespace

IBuffer::IBuffer(uint32_t size, int32_t type, uint32_t alignment) : m_Alignment(int32_t(RoundAlignment(alignment))), m_Type(type)
{
    Value_InitUnset(&m_Scratch);
    m_Scratch.kind = VALUE_UNDEFINED;
    if (size > kMaxSize) return;
    m_pData = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(size) + uint64_t(m_Alignment), __FILE__, __LINE__, true));
    if (m_pData == nullptr) return;
    m_AllocSize = int32_t(size + uint32_t(m_Alignment));
    const uintptr_t mask = uintptr_t(m_Alignment) - 1;
    m_pAlignedData = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(m_pData) + mask) & ~mask);
    m_Size = size;
}

IBuffer::~IBuffer()
{
    Value_Free(&m_Scratch);
    MemoryManager_Free(m_pData);
}

bool IBuffer::AlignPosition()
{
    const uint32_t a = uint32_t(m_Alignment);
    m_Position = ((m_Position + uint32_t(m_WrapPhase) + a - 1) & ~(a - 1)) - uint32_t(m_WrapPhase);
    return m_Position < m_Size || m_Type == BUFFER_GROW;
}

void IBuffer::Resize(int32_t newSize)
{
    if (newSize < 0) return;
    uint8_t* block = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(newSize) + uint64_t(m_Alignment), __FILE__, __LINE__, true));
    if (block == nullptr) return;
    const uintptr_t mask = uintptr_t(m_Alignment) - 1;
    uint8_t* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + mask) & ~mask);
    if (m_pAlignedData != nullptr) std::memcpy(aligned, m_pAlignedData, std::min<uint32_t>(uint32_t(newSize), m_Size));
    MemoryManager_Free(m_pData);
    m_pData = block;
    m_pAlignedData = aligned;
    m_AllocSize = newSize + m_Alignment;
    m_Size = uint32_t(newSize);
    if (m_Position >= m_Size) {
        m_Position = 0;
        m_WrapPhase = 0;
    }
    m_UsedSize = std::min(std::max(m_UsedSize, m_Position), m_Size);
}

int32_t IBuffer::WriteImage(const void* image, uint32_t length)
{
    if (uint64_t(m_Position) + length > m_Size) {
        if (m_Type != BUFFER_GROW) return BUFFER_NO_ROOM;
        const uint64_t needed = uint64_t(m_Position) + length;
        if (needed > kMaxSize) return BUFFER_BAD_TYPE;
        uint64_t size = m_Size == 0 ? 4 : m_Size;
        while (size < needed) size *= 2;
        Resize(int32_t(std::min<uint64_t>(size, kMaxSize)));
        if (m_Size < needed) return BUFFER_NO_ROOM;
    }
    std::memcpy(m_pAlignedData + m_Position, image, length);
    m_Position += length;
    m_UsedSize = std::min(std::max(m_UsedSize, m_Position), m_Size);
    return BUFFER_OK;
}

int32_t IBuffer::WriteBlock(const void* data, int32_t elementSize, int32_t count)
{
    if (elementSize <= 0 || count <= 0) return BUFFER_OK;
    return WriteImage(data, uint32_t(int64_t(elementSize) * count));
}

int32_t IBuffer::Write(int32_t type, RValue* value)
{
    if (!AlignPosition()) return BUFFER_NO_ROOM;
    uint8_t image[8];
    switch (type) {
    case BUFFER_U32: Store(image, Arg_GetUInt32(value, 0)); break;
    case BUFFER_S32: Store(image, Arg_GetInt32(value, 0)); break;
    case BUFFER_F32: Store(image, Arg_GetFloat(value, 0)); break;
    case BUFFER_F64: Store(image, Arg_GetReal(value, 0)); break;
    case BUFFER_U64: Store(image, uint64_t(Value_ToInt64(value))); break;
    case BUFFER_STRING: {
        const char* text = Arg_GetString(value, 0);
        if (text == nullptr) return BUFFER_BAD_TYPE;
        return WriteImage(text, uint32_t(std::strlen(text)) + 1);
    }
    default: return BUFFER_BAD_TYPE;
    }
    return WriteImage(image, ByteSize(type));
}

int32_t IBuffer::Read(int32_t type, RValue* out)
{
    Value_Free(out);
    Value_InitReal(out, 0);
    AlignPosition();
    if (m_Position >= m_Size) {
        out->real = -3;
        return BUFFER_BAD_TYPE;
    }
    if (type == BUFFER_STRING) {
        const uint8_t* start = m_pAlignedData + m_Position;
        const void* zero = std::memchr(start, 0, m_Size - m_Position);
        const uint32_t length = zero != nullptr ? uint32_t(static_cast<const uint8_t*>(zero) - start) : m_Size - m_Position;
        char* text = static_cast<char*>(MEM_ALLOC(uint64_t(length) + 1));
        std::memcpy(text, start, length);
        Value_InitStringCopy(out, text);
        MemoryManager_Free(text);
        m_Position += length + 1;
        return BUFFER_OK;
    }
    const uint32_t size = ByteSize(type);
    if (size == 0) return BUFFER_BAD_TYPE;
    if (uint64_t(m_Position) + size > m_Size) {
        out->real = -3;
        return BUFFER_BAD_TYPE;
    }
    const uint8_t* bytes = m_pAlignedData + m_Position;
    m_Position += size;
    switch (type) {
    case BUFFER_U32:
        out->kind = VALUE_INT64;
        out->i64 = int64_t(Load<uint32_t>(bytes));
        break;
    case BUFFER_S32:
        out->kind = VALUE_INT32;
        out->payload = 0;
        out->i32 = Load<int32_t>(bytes);
        break;
    case BUFFER_F32: out->real = double(Load<float>(bytes)); break;
    case BUFFER_F64: out->real = Load<double>(bytes); break;
    case BUFFER_U64:
        out->kind = VALUE_INT64;
        out->i64 = int64_t(Load<uint64_t>(bytes));
        break;
    default: break;
    }
    return BUFFER_OK;
}

int32_t IBuffer::Seek(int32_t base, int32_t offset)
{
    switch (base) {
    case 0:
        m_Position = uint32_t(std::max(offset, 0));
        m_WrapPhase = 0;
        break;
    case 1: {
        const int64_t position = int64_t(m_Position) + offset;
        m_Position = uint32_t(std::max<int64_t>(position, 0));
        break;
    }
    case 2:
        m_Position = m_Size - std::min(uint32_t(std::max(offset, 0)), m_Size);
        m_WrapPhase = 0;
        break;
    default: break;
    }
    return int32_t(m_Position);
}

int32_t IBuffer::WriteString(const char* text)
{
    Value_SetStringCopy(&m_Scratch, text != nullptr ? text : "\x04");
    const int32_t result = Write(BUFFER_STRING, &m_Scratch);
    Value_Free(&m_Scratch);
    m_Scratch.kind = VALUE_UNDEFINED;
    return result;
}

char* IBuffer::ReadString()
{
    char* copy = nullptr;
    if (Read(BUFFER_STRING, &m_Scratch) == BUFFER_OK) {
        const char* text = Value_GetStringText(&m_Scratch);
        const size_t length = std::strlen(text);
        copy = static_cast<char*>(MEM_ALLOC(length + 1));
        std::memcpy(copy, text, length + 1);
    }
    Value_Free(&m_Scratch);
    m_Scratch.kind = VALUE_UNDEFINED;
    return copy;
}


namespace {

int32_t WriteItem(IBuffer* buffer, int32_t type, uint32_t kind, uint64_t payload)
{
    RValue item;
    item.payload = payload;
    item.flags = 0;
    item.kind = kind;
    return buffer->Write(type, &item);
}

int32_t WriteReal(IBuffer* buffer, int32_t type, double value)
{
    RValue item;
    Value_InitReal(&item, value);
    return buffer->Write(type, &item);
}

const RValue* ReadItem(IBuffer* buffer, int32_t type)
{
    buffer->Read(type, &buffer->m_Scratch);
    return &buffer->m_Scratch;
}

} // namespace

int32_t Buffer_WriteS32(IBuffer* buffer, int32_t value) { return WriteItem(buffer, BUFFER_S32, VALUE_INT32, uint32_t(value)); }
int32_t Buffer_WriteU32(IBuffer* buffer, uint32_t value) { return WriteItem(buffer, BUFFER_U32, VALUE_INT64, value); }
int32_t Buffer_WriteU64(IBuffer* buffer, uint64_t value) { return WriteItem(buffer, BUFFER_U64, VALUE_INT64, value); }

int32_t Buffer_WriteF64(IBuffer* buffer, double value) { return WriteReal(buffer, BUFFER_F64, value); }
int32_t Buffer_WriteF32(IBuffer* buffer, float value) { return WriteReal(buffer, BUFFER_F32, double(value)); }

uint32_t Buffer_ReadU32(IBuffer* buffer) { return Arg_GetUInt32(ReadItem(buffer, BUFFER_U32), 0); }
float Buffer_ReadF32(IBuffer* buffer) { return Arg_GetFloat(ReadItem(buffer, BUFFER_F32), 0); }
double Buffer_ReadF64(IBuffer* buffer) { return Arg_GetReal(ReadItem(buffer, BUFFER_F64), 0); }
uint64_t Buffer_ReadU64(IBuffer* buffer) { return uint64_t(Value_ToInt64(ReadItem(buffer, BUFFER_U64))); }

uint32_t Buffer_BytesLeft(const IBuffer* buffer)
{
    return buffer->m_UsedSize > buffer->m_Position ? buffer->m_UsedSize - buffer->m_Position : 0;
}

int32_t IBuffer::ReadInt32() { return Arg_GetInt32(ReadItem(this, BUFFER_S32), 0); }
