/*
 * Stores typed values in a block of bytes and reads them back at a moving position, for fixed,
 * growing and wrapping buffers. A write aligns the position, turns the value into raw bytes and
 * copies them in; a read aligns, checks the range and decodes into a script value. Peek and Poke
 * do the same at a given offset and leave the position alone. Allocation, growth and the used-size
 * mark are shared by these paths. Small fixed buffers take a shorter route, with object and bytes
 * in one block that may be reused after the buffer is deleted.
 */
#include "buffer/IBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Conversions.h"
#include "platform/BlockList.h"
#include "platform/MemoryManager.h"
#include "platform/SpinLock.h"

namespace {

constexpr uint32_t kMaxAlignment = 1024;
constexpr uint64_t kMaxSize = uint64_t(BUFFER_MAX_SIZE);

// Gives the next power of two, from 1 up to kMaxAlignment: 0 becomes 1, 5 becomes 8 and 5000
// becomes 1024. The masks in AlignedIn and AlignPosition only work with powers of two.
uint32_t RoundAlignment(uint32_t requested)
{
    uint32_t alignment = 1;
    while (alignment < requested && alignment < kMaxAlignment) alignment <<= 1;
    return alignment;
}

// Relies on the data type constants being contiguous from BUFFER_U8 to BUFFER_TEXT.
bool IsDataType(int32_t type) { return type >= BUFFER_U8 && type <= BUFFER_TEXT; }
bool IsStringType(int32_t type) { return type == BUFFER_STRING || type == BUFFER_TEXT; }

// Little-endian on the machines we build for: the image is the bytes in memory.
template <typename T> void Store(uint8_t* image, T value) { std::memcpy(image, &value, sizeof(T)); }
// Goes through memcpy because the bytes may lie at any address, where reading through a cast
// pointer could be misaligned.
template <typename T> T Load(const uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// The bytes a value is stored as; strings point at their text.
struct ValueImage {
    uint8_t bytes[8];
    // Points into this same object unless MakeImage redirects it to a string's text. A copied
    // ValueImage would still point at the original's bytes, and a string image is good only while
    // its value keeps the text alive.
    const uint8_t* data = bytes;
    uint32_t length = 0;
};

// Fills the image with the stored form of the value, and returns false for an unknown type or a
// string value without text. Nothing is written to a buffer here, so a failure leaves the contents
// untouched.
bool MakeImage(int32_t type, RValue* value, ValueImage* image)
{
    image->length = uint32_t(Buffer_DataTypeSize(type));
    uint8_t* out = image->bytes;
    switch (type) {
    case BUFFER_U8:
    // Signed and unsigned bytes share a case because the low eight bits are the same: 200 is
    // stored as 0xC8, which reads back as 200 or as -56 depending on the type asked for.
    case BUFFER_S8: out[0] = uint8_t(Arg_GetInt32(value, 0)); break;
    case BUFFER_U16: Store(out, uint16_t(Arg_GetUInt32(value, 0))); break;
    case BUFFER_S16: Store(out, uint16_t(Arg_GetInt32(value, 0))); break;
    case BUFFER_U32: Store(out, Arg_GetUInt32(value, 0)); break;
    case BUFFER_S32: Store(out, Arg_GetInt32(value, 0)); break;
    case BUFFER_F16: Store(out, Half_FromDouble(Arg_GetReal(value, 0))); break;
    case BUFFER_F32: Store(out, Arg_GetFloat(value, 0)); break;
    case BUFFER_F64: Store(out, Arg_GetReal(value, 0)); break;
    case BUFFER_BOOL: out[0] = Arg_GetBool(value, 0) ? 1 : 0; break;
    case BUFFER_U64: Store(out, uint64_t(Value_ToInt64(value))); break;
    case BUFFER_STRING:
    case BUFFER_TEXT: {
        const char* text = Arg_GetString(value, 0);
        if (text == nullptr) return false;
        image->data = reinterpret_cast<const uint8_t*>(text);
        // BUFFER_STRING includes the terminating zero and BUFFER_TEXT does not: "abc" takes 4
        // bytes as the first and 3 as the second.
        image->length = uint32_t(std::strlen(text)) + (type == BUFFER_STRING ? 1 : 0);
        break;
    }
    default: return false;
    }
    return true;
}

void SetInt32(RValue* out, int32_t value)
{
    out->kind = VALUE_INT32;
    // The 32-bit value fills only half of the payload, so the whole is cleared first to leave no
    // old bits in the other half.
    out->payload = 0;
    out->i32 = value;
}

void SetInt64(RValue* out, int64_t value)
{
    out->kind = VALUE_INT64;
    out->i64 = value;
}

// out is a real 0 on entry.
void Decode(int32_t type, const uint8_t* bytes, RValue* out)
{
    switch (type) {
    case BUFFER_U8: SetInt32(out, bytes[0]); break;
    case BUFFER_S8: SetInt32(out, int8_t(bytes[0])); break;
    case BUFFER_U16: SetInt32(out, Load<uint16_t>(bytes)); break;
    case BUFFER_S16: SetInt32(out, Load<int16_t>(bytes)); break;
    // Unsigned 32-bit values need the 64-bit kind: 0xFFFFFFFF must come out as 4294967295, and an
    // int32 would make it -1.
    case BUFFER_U32: SetInt64(out, Load<uint32_t>(bytes)); break;
    case BUFFER_S32: SetInt32(out, Load<int32_t>(bytes)); break;
    case BUFFER_F16: out->real = double(Half_ToFloat(Load<uint16_t>(bytes))); break;
    case BUFFER_F32: out->real = double(Load<float>(bytes)); break;
    case BUFFER_F64: out->real = Load<double>(bytes); break;
    case BUFFER_BOOL: SetInt32(out, bytes[0] != 0 ? 1 : 0); break;
    // The bits are kept as they are, so stored values of 2^63 and above show as negative numbers.
    case BUFFER_U64: SetInt64(out, int64_t(Load<uint64_t>(bytes))); break;
    default: break;
    }
}

// The bytes from `start` to the first zero or `end`, as a new string in out.
uint32_t DecodeString(const uint8_t* start, uint32_t available, RValue* out)
{
    const void* zero = std::memchr(start, 0, available);
    const uint32_t length = zero != nullptr ? uint32_t(static_cast<const uint8_t*>(zero) - start) : available;
    char* text = static_cast<char*>(MEM_ALLOC(uint64_t(length) + 1));
    std::memcpy(text, start, length);
    text[length] = '\0';
    Value_Free(out);
    Value_InitStringCopy(out, text);
    MemoryManager_Free(text);
    return length;
}

// Rounds the address up, by at most alignment - 1 bytes: with alignment 16, 0x1008 becomes 0x1010
// and 0x1010 stays. Blocks are allocated with alignment extra bytes so that the full size still
// fits after this shift.
uint8_t* AlignedIn(uint8_t* block, int32_t alignment)
{
    const uintptr_t mask = uintptr_t(alignment) - 1;
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + mask) & ~mask);
}

} // namespace

// Strings and unknown types give 0. Read takes that as a bad type once it has dealt with strings,
// and MakeImage replaces it with the text's length.
int32_t Buffer_DataTypeSize(int32_t type)
{
    switch (type) {
    case BUFFER_U8:
    case BUFFER_S8:
    case BUFFER_BOOL: return 1;
    case BUFFER_U16:
    case BUFFER_S16:
    case BUFFER_F16: return 2;
    case BUFFER_U32:
    case BUFFER_S32:
    case BUFFER_F32: return 4;
    case BUFFER_F64:
    case BUFFER_U64: return 8;
    default: return 0;
    }
}

// Narrows to float first, then rebuilds sign, exponent and mantissa for the 16-bit layout. 1.0 has
// float exponent 127, which becomes 15 with a zero mantissa, giving 0x3C00.
uint16_t Half_FromDouble(double value)
{
    const float single = float(value);
    uint32_t bits;
    std::memcpy(&bits, &single, 4);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000);
    const float magnitude = std::fabs(single);
    if (std::isnan(single)) return uint16_t(sign | 0x7E00);
    // The largest finite half is 65504 and the next step would be 65536, so from the midpoint
    // 65520 upwards the result is infinity.
    if (magnitude >= 65520.0f) return uint16_t(sign | 0x7C00);
    // 2^-24 is the smallest subnormal half; anything below it becomes a zero that keeps its sign.
    if (magnitude < 0x1p-24f) return sign;
    // Subnormal halves are truncated, not rounded.
    if (magnitude < 0x1p-14f) return uint16_t(sign | uint16_t(magnitude * 0x1p24f));
    const int32_t exponent = int32_t((bits >> 23) & 0xFF) - 127 + 15;
    const uint32_t mantissa = bits & 0x7FFFFF;
    // The top 10 of the 23 mantissa bits are kept; the 13 dropped bits decide the rounding below,
    // where 0x1000 is exactly half a step.
    uint32_t half = (uint32_t(exponent) << 10) | (mantissa >> 13);
    // Ties away from zero; a carry out of the mantissa raises the exponent.
    if ((mantissa & 0x1FFF) >= 0x1000) ++half;
    return uint16_t(sign | half);
}

float Half_ToFloat(uint16_t half)
{
    const float sign = (half & 0x8000) != 0 ? -1.0f : 1.0f;
    const int32_t exponent = (half >> 10) & 0x1F;
    const int32_t mantissa = half & 0x3FF;
    if (exponent == 0) return sign * std::ldexp(float(mantissa), -24);
    if (exponent == 31) return mantissa == 0 ? sign * INFINITY : NAN;
    // Normal numbers get back their implicit leading bit 0x400. The exponent loses the bias of 15
    // and another 10 because the mantissa is taken as an integer: 0x3C00 gives 1024 x 2^-10 = 1.
    return sign * std::ldexp(float(mantissa | 0x400), exponent - 25);
}

// Allocates the block and passes it to the constructor below. The alignment is rounded here as
// well because the argument is evaluated before any member is set. An oversized request passes a
// null block, and the fields describing the data then keep their defaults.
IBuffer::IBuffer(uint32_t size, int32_t type, uint32_t alignment)
    : IBuffer(size, type, alignment,
              size > kMaxSize ? nullptr
                              : static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(size) + uint64_t(RoundAlignment(alignment)), __FILE__,
                                                                          __LINE__, true)))
{
    m_OwnsData = 1;
}

// Lays the buffer out in a block of at least size plus the rounded alignment bytes. The block
// stays the caller's unless the caller sets m_OwnsData afterwards, as the allocating constructor
// does.
IBuffer::IBuffer(uint32_t size, int32_t type, uint32_t alignment, uint8_t* block)
    : m_Alignment(int32_t(RoundAlignment(alignment))), m_Type(type), m_OwnsData(0)
{
    Value_InitUnset(&m_Scratch);
    m_Scratch.kind = VALUE_UNDEFINED;
    if (block == nullptr) return;
    m_pData = block;
    m_AllocSize = int32_t(size + uint32_t(m_Alignment));
    m_pAlignedData = AlignedIn(m_pData, m_Alignment);
    m_Size = size;
}

namespace {

// The blocks of freed fixed buffers, kept for new ones of the same size: a
// server's messages often share one, and the heap's round trip for each
// cost more than copying the message. One size at a time, the newest (the
// blocks of another go when one of the new size comes), at most
// kMaxKeptBytes in all; Buffer_FreeAll frees them.
class KeptBlocks {
public:
    constexpr KeptBlocks() = default;

    // Hands out a kept block only on an exact match of the total block size, header and alignment
    // included, so the header and layout of the new buffer always fit.
    void* Take(uint64_t bytes)
    {
        std::lock_guard guard(m_lock);
        return bytes == m_bytes ? m_blocks.Pop() : nullptr;
    }
    // Returns false when the block was not taken, and the caller must then free it. With blocks of
    // 1 MB four are kept and a fifth is refused. A block too large to keep still changes the size
    // and drops the blocks of the previous one.
    bool Keep(void* block, uint64_t bytes)
    {
        void* stale = nullptr;
        bool kept = false;
        {
            std::lock_guard guard(m_lock);
            if (bytes != m_bytes) {
                stale = m_blocks.TakeAll();
                m_bytes = bytes;
            }
            if (uint64_t(m_blocks.Count() + 1) * bytes <= kMaxKeptBytes) {
                m_blocks.Push(block);
                kept = true;
            }
        }
        // Freed after the lock is released, so other threads do not spin while the heap works.
        FreeChain(stale);
        return kept;
    }
    void FreeAll()
    {
        void* chain;
        {
            std::lock_guard guard(m_lock);
            chain = m_blocks.TakeAll();
        }
        FreeChain(chain);
    }

private:
    static constexpr uint64_t kMaxKeptBytes = 4u << 20;

    // The link to the next block lies in the chain itself, so it is read before the block is
    // freed; exchange evaluates it first.
    static void FreeChain(void* block)
    {
        while (block != nullptr) MemoryManager_Free(std::exchange(block, BlockList::Next(block)));
    }

    SpinLock m_lock;
    BlockList m_blocks;
    uint64_t m_bytes = 0;
};

// Initialised at compile time, so buffers created or deleted during static initialisation find it
// ready.
constinit KeptBlocks s_keptBlocks;

// In front of a fixed buffer's object: its block's size (16 bytes, so the
// object keeps the block's alignment).
constexpr uint64_t kBlockHeader = 16;

// A fixed buffer whose bytes follow the object in the same block: one
// allocation and one free where a separate block would cost two each.
class FixedBuffer final : public IBuffer {
public:
    // The data starts right behind the object. Only the address is formed here, before the base is
    // constructed, and the base constructor then aligns it.
    FixedBuffer(uint32_t size, uint32_t alignment) : IBuffer(size, BUFFER_FIXED, alignment, reinterpret_cast<uint8_t*>(this + 1)) {}
    // The base destructor returns early while the data is not owned, so the scrub has to happen
    // here.
    ~FixedBuffer() override { ScrubForWallpaper(); }

    static uint64_t BlockBytes(uint32_t size, uint32_t alignment)
    {
        return kBlockHeader + sizeof(FixedBuffer) + uint64_t(size) + RoundAlignment(alignment);
    }
    // The block is the memory manager's; kept for the next buffer of its
    // size, or freed whole.
    static void operator delete(void* p)
    {
        // The object is already destroyed at this point, so the size comes from the header in
        // front of it, which neither the destructor nor the scrub touches.
        auto* block = static_cast<unsigned char*>(p) - kBlockHeader;
        uint64_t bytes;
        std::memcpy(&bytes, block, sizeof bytes);
        if (!s_keptBlocks.Keep(block, bytes)) MemoryManager_Free(block);
    }
};

// A block for a buffer of that size: a kept one (its bytes as the last
// buffer left them), else a new, cleared one; null when the heap has none.
void* BlockFor(uint64_t bytes, bool& kept)
{
    void* block = s_keptBlocks.Take(bytes);
    kept = block != nullptr;
    // Unreported: where the block cannot be had, the usual form reports
    // the failure of its data block as it always has.
    return kept ? block : MemoryManager_AllocRaw(bytes, __FILE__, __LINE__, true);
}

void ClearSpan(uint8_t* from, uint8_t* to)
{
    if (to > from) std::memset(from, 0, size_t(to - from));
}

} // namespace

// Makes a fixed buffer of the given size, filled from bytes, or zeroed when bytes is null. If the
// single block cannot be had or the size is over the limit, a plain IBuffer with a separate data
// block is returned, possibly one without data.
IBuffer* Buffer_NewFixed(uint32_t size, uint32_t alignment, const uint8_t* bytes)
{
    const uint64_t blockBytes = FixedBuffer::BlockBytes(size, alignment);
    bool kept = false;
    auto* block = static_cast<uint8_t*>(size > kMaxSize ? nullptr : BlockFor(blockBytes, kept));
    if (block == nullptr) {
        auto* buffer = new IBuffer(size, BUFFER_FIXED, alignment);
        if (bytes != nullptr && size > 0 && buffer->m_pAlignedData != nullptr) std::memcpy(buffer->m_pAlignedData, bytes, size);
        return buffer;
    }
    // The header's size and the object's constructors write every field, so
    // only the bytes of a kept block are cleared.
    std::memcpy(block, &blockBytes, sizeof blockBytes);
    auto* buffer = ::new (block + kBlockHeader) FixedBuffer(size, alignment);
    uint8_t* data = buffer->m_pAlignedData;
    const uint32_t copied = bytes != nullptr ? size : 0;
    if (copied > 0) std::memcpy(data, bytes, copied);
    // A kept block is cleared where the copy does not write: a message's
    // buffer is all copy but for its alignment's slack.
    if (kept) {
        // Two gaps remain around the copied bytes: the alignment slack before the data, and
        // everything from the end of the copy to the end of the block. Without a source, the
        // second covers the whole data area.
        ClearSpan(buffer->m_pData, data);
        ClearSpan(data + copied, block + blockBytes);
    }
    return buffer;
}

void Buffer_FreeKeptBlocks() { s_keptBlocks.FreeAll(); }

// Wraps memory the caller already has, without copying or shifting it, so the data starts exactly
// at the given pointer whatever the alignment. With owns set the destructor frees it through the
// memory manager; otherwise it must outlive the buffer. A negative size counts as 0.
IBuffer::IBuffer(void* data, int32_t size, int32_t type, uint32_t alignment, bool owns)
    : m_pData(static_cast<uint8_t*>(data)), m_AllocSize(std::max(size, 0)), m_pAlignedData(static_cast<uint8_t*>(data)),
      m_Size(uint32_t(std::max(size, 0))), m_Alignment(int32_t(RoundAlignment(alignment))), m_Type(type), m_OwnsData(owns ? 1 : 0)
{
    Value_InitUnset(&m_Scratch);
    m_Scratch.kind = VALUE_UNDEFINED;
}

IBuffer::IBuffer()
{
    Value_InitUnset(&m_Scratch);
    m_Scratch.kind = VALUE_UNDEFINED;
}

IBuffer::~IBuffer()
{
    Value_Free(&m_Scratch);
    if (m_OwnsData == 0) return;
    ScrubForWallpaper();
    MemoryManager_Free(m_pData);
}

// A live wallpaper shares the machine with whatever the user runs next:
// its buffers leave nothing behind in memory it gives back.
void IBuffer::ScrubForWallpaper()
{
    if (g_WallpaperMode && m_pData != nullptr && m_AllocSize > 0) std::memset(m_pData, 0, size_t(m_AllocSize));
}

// Keeps the highest end of written data, never beyond m_Size. The cap also lowers the mark after a
// shrink: used 80 in a buffer cut to 40 becomes 40.
void IBuffer::RaiseUsedSize(uint64_t end) { m_UsedSize = uint32_t(std::min<uint64_t>(std::max<uint64_t>(m_UsedSize, end), m_Size)); }

// Brings the position back inside the buffer and records in m_WrapPhase how far the passes so far
// have shifted the alignment. With size 10 and alignment 4, one wrap leaves phase 2. m_Size must
// not be 0, or the loop would not end.
void IBuffer::WrapPosition()
{
    while (m_Position >= m_Size) {
        m_Position -= m_Size;
        m_WrapPhase = int32_t((uint32_t(m_WrapPhase) + m_Size) % uint32_t(m_Alignment));
    }
}

// Returns false if no value can start at the aligned position. A growing buffer passes even beyond
// its end, since the write enlarges it. The position has moved in every case, also when the caller
// then fails.
bool IBuffer::AlignPosition()
{
    const uint64_t a = uint64_t(m_Alignment);
    // Aligns the distance travelled through the stream, not the offset in the buffer. With size
    // 10, alignment 4 and phase 2, position 0 stands for stream offset 10, which rounds up to 12,
    // so the position becomes 2. The sum is 64-bit so that it cannot overflow near the top of the
    // range.
    const uint64_t p = ((uint64_t(m_Position) + uint64_t(m_WrapPhase) + a - 1) & ~(a - 1)) - uint64_t(m_WrapPhase);
    m_Position = uint32_t(std::min<uint64_t>(p, 0xFFFFFFFFu));
    if (m_Position < m_Size || m_Type == BUFFER_GROW) return true;
    if (m_Type != BUFFER_WRAP || m_Size == 0) return false;
    WrapPosition();
    return true;
}

// Moves the data to a new block, keeping as much as fits. A negative size or a failed allocation
// changes nothing and is not reported, so callers that need the room compare m_Size afterwards.
void IBuffer::Resize(int32_t newSize)
{
    if (newSize < 0) return;
    uint8_t* block = static_cast<uint8_t*>(MemoryManager_Alloc(uint64_t(newSize) + uint64_t(m_Alignment), __FILE__, __LINE__, true));
    if (block == nullptr) return;
    uint8_t* aligned = AlignedIn(block, m_Alignment);
    if (m_pAlignedData != nullptr) std::memcpy(aligned, m_pAlignedData, std::min<uint32_t>(uint32_t(newSize), m_Size));
    // Memory that was not owned, such as a FixedBuffer's inline bytes, is left alone. From here on
    // the buffer owns its new block and the destructor frees it.
    if (m_OwnsData != 0) MemoryManager_Free(m_pData);
    m_OwnsData = 1;
    m_pData = block;
    m_pAlignedData = aligned;
    m_AllocSize = newSize + m_Alignment;
    m_Size = uint32_t(newSize);
    if (m_Position >= m_Size) {
        m_Position = 0;
        m_WrapPhase = 0;
    }
    // Also brings the used size down to the new size after a shrink.
    RaiseUsedSize(m_Position);
}

// Writes all of the image or, on any error, none of it, at a position that is already aligned.
int32_t IBuffer::WriteImage(const uint8_t* image, uint32_t length)
{
    const uint64_t needed = uint64_t(m_Position) + length;
    if (needed > m_Size && m_Type != BUFFER_WRAP) {
        if (m_Type != BUFFER_GROW) return BUFFER_NO_ROOM;
        if (needed > kMaxSize) return BUFFER_BAD_TYPE;
        // Doubles until the data fits, so a run of small writes reallocates rarely: size 10 with 8
        // bytes at position 10 grows to 20. An empty buffer starts from 4, since doubling 0 gets
        // nowhere.
        uint64_t size = m_Size == 0 ? 4 : m_Size;
        while (size < needed) size *= 2;
        Resize(int32_t(std::min(size, kMaxSize)));
        if (m_Size < needed) return BUFFER_NO_ROOM;
    }
    if (m_Type != BUFFER_WRAP) {
        std::memcpy(m_pAlignedData + m_Position, image, length);
        m_Position += length;
        RaiseUsedSize(m_Position);
        return BUFFER_OK;
    }
    if (m_Size == 0) return BUFFER_NO_ROOM;
    for (uint32_t i = 0; i < length; ++i) {
        m_pAlignedData[m_Position++] = image[i];
        // Raised before the wrap, so a write that reaches the end marks the whole buffer as used;
        // after the wrap the position would be back at 0.
        RaiseUsedSize(m_Position);
        if (m_Position >= m_Size) WrapPosition();
    }
    return BUFFER_OK;
}

int32_t IBuffer::Write(int32_t type, RValue* value)
{
    if (!AlignPosition()) return BUFFER_NO_ROOM;
    ValueImage image;
    if (!MakeImage(type, value, &image)) return BUFFER_BAD_TYPE;
    return WriteImage(image.data, image.length);
}

// Copies raw bytes at the position without aligning it. It does not wrap either: a wrapping buffer
// refuses data that runs past its end.
int32_t IBuffer::WriteBytes(int32_t type, const void* data, int32_t size)
{
    if (type != BUFFER_U8) return BUFFER_UNSUPPORTED;
    if (size <= 0) return BUFFER_OK;
    const uint64_t end = uint64_t(m_Position) + uint64_t(size);
    if (end > m_Size) {
        if (m_Type != BUFFER_GROW || end > kMaxSize) return BUFFER_NO_ROOM;
        Resize(int32_t(std::min(std::max<uint64_t>(uint64_t(m_Size) * 2, end), kMaxSize)));
        if (end > m_Size) return BUFFER_NO_ROOM;
    }
    std::memcpy(m_pAlignedData + m_Position, data, size_t(size));
    m_Position = uint32_t(end);
    RaiseUsedSize(end);
    return BUFFER_OK;
}

// On a read past the end, out holds -3 and the result is an error; for an unknown type out stays
// 0. The result of AlignPosition is not needed, because the range check that follows covers the
// same case.
int32_t IBuffer::Read(int32_t type, RValue* out)
{
    Value_Free(out);
    Value_InitReal(out, 0);
    // A byte-aligned stream that does not wrap is aligned wherever it stands.
    if (m_Alignment != 1 || m_Type == BUFFER_WRAP) AlignPosition();
    if (m_Position >= m_Size) {
        out->real = -3;
        return BUFFER_BAD_TYPE;
    }
    if (IsStringType(type)) {
        m_Position += DecodeString(m_pAlignedData + m_Position, m_Size - m_Position, out) + 1;
        return BUFFER_OK;
    }
    const uint32_t size = uint32_t(Buffer_DataTypeSize(type));
    if (size == 0) return BUFFER_BAD_TYPE;
    // A value may lie across the end of a wrapping buffer, so its bytes are gathered one at a
    // time. Eight bytes hold the largest numeric type.
    if (m_Type == BUFFER_WRAP) {
        uint8_t bytes[8];
        for (uint32_t i = 0; i < size; ++i) {
            bytes[i] = m_pAlignedData[m_Position++];
            if (m_Position >= m_Size) WrapPosition();
        }
        Decode(type, bytes, out);
        return BUFFER_OK;
    }
    if (uint64_t(m_Position) + size > m_Size) {
        out->real = -3;
        return BUFFER_BAD_TYPE;
    }
    // Read where it lies: a copy of a size known only here would be a library call a value.
    Decode(type, m_pAlignedData + m_Position, out);
    m_Position += size;
    return BUFFER_OK;
}

// Reads without moving or aligning the position. An offset out of range leaves out as it was,
// unlike Read, which resets it first.
void IBuffer::Peek(int32_t offset, int32_t type, RValue* out)
{
    if (offset < 0 || m_Size == 0) return;
    uint32_t at = uint32_t(offset);
    if (m_Type == BUFFER_WRAP) at %= m_Size;
    if (IsStringType(type)) {
        if (at < m_Size) DecodeString(m_pAlignedData + at, m_Size - at, out);
        return;
    }
    const uint32_t size = uint32_t(Buffer_DataTypeSize(type));
    if (m_Type != BUFFER_WRAP && uint64_t(at) + size > m_Size) return;
    uint8_t bytes[8];
    for (uint32_t i = 0; i < size; ++i) bytes[i] = m_pAlignedData[(at + i) % m_Size];
    Value_Free(out);
    Value_InitReal(out, 0);
    Decode(type, bytes, out);
}

// Writes all of the value or nothing, and never grows the buffer, not even a growing one.
void IBuffer::Poke(int32_t offset, int32_t type, RValue* value)
{
    if (offset < 0 || !IsDataType(type) || m_Size == 0) return;
    ValueImage image;
    if (!MakeImage(type, value, &image)) return;
    uint32_t at = uint32_t(offset);
    if (m_Type == BUFFER_WRAP) {
        at %= m_Size;
        for (uint32_t i = 0; i < image.length; ++i) m_pAlignedData[(at + i) % m_Size] = image.data[i];
    } else {
        if (uint64_t(at) + image.length > m_Size) return;
        std::memcpy(m_pAlignedData + at, image.data, image.length);
    }
    // For a value that wrapped, the cap in RaiseUsedSize applies: 4 bytes at offset 6 of an 8-byte
    // buffer go to 6, 7, 0 and 1, and the used size becomes 8.
    RaiseUsedSize(uint64_t(at) + image.length);
}

// Base 0 counts from the start, 1 from the current position and 2 backwards from the end, so
// offset 10 with base 2 in a 100-byte buffer gives 90. Absolute seeks restart the alignment at
// phase 0, while a relative one carries the phase along.
int32_t IBuffer::Seek(int32_t base, int32_t offset)
{
    switch (base) {
    case 0:
        m_Position = uint32_t(std::max(offset, 0));
        m_WrapPhase = 0;
        break;
    case 1: {
        int64_t position = int64_t(m_Position) + offset;
        if (m_Type == BUFFER_WRAP && m_Size > 0) {
            const int64_t a = m_Alignment;
            const int64_t step = int64_t(m_Size) % a;
            while (position < 0) {
                position += m_Size;
                // Undoes one step of WrapPosition. Phase and step are both below a, so adding a
                // first keeps the sum positive. With size 10 and alignment 4, going from position
                // 1 by -3 gives position 8 and phase 2.
                m_WrapPhase = int32_t((a + m_WrapPhase - step) % a);
            }
            m_Position = uint32_t(position);
            WrapPosition();
        } else {
            m_Position = uint32_t(std::clamp<int64_t>(position, 0, 0xFFFFFFFF));
        }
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

// Returns the number of bytes written, which may be fewer than asked for: 8 bytes at position 12
// of a fixed 16-byte buffer write 4. The position is not aligned, and a growing buffer is enlarged
// to exactly the end of the data.
int32_t IBuffer::WriteBlock(const void* data, int32_t elementSize, int32_t count)
{
    const int64_t n = int64_t(elementSize) * count;
    if (n <= 0) {
        RaiseUsedSize(m_Position);
        return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (m_Type == BUFFER_WRAP) {
        if (m_Size == 0) return 0;
        return WrappedPieces(n, [&](int64_t done, int64_t piece) {
            std::memcpy(m_pAlignedData + m_Position, bytes + done, size_t(piece));
            RaiseUsedSize(m_Position + uint64_t(piece));
        });
    }
    int64_t length = n;
    const uint64_t end = uint64_t(m_Position) + uint64_t(n);
    if (m_Type == BUFFER_GROW && end > m_Size) {
        if (end > kMaxSize) return 0;
        Resize(int32_t(end));
    }
    if (m_Position >= m_Size) return 0;
    // Also limits the copy when the resize above could not get its memory.
    length = std::min<int64_t>(length, m_Size - m_Position);
    std::memcpy(m_pAlignedData + m_Position, bytes, size_t(length));
    m_Position += uint32_t(length);
    RaiseUsedSize(m_Position);
    return int32_t(length);
}

// Returns the number of bytes read, cut off at the end of the buffer unless it wraps. The limit is
// m_Size, not the used size, so bytes never written can be returned too.
int32_t IBuffer::ReadBlock(void* dest, int32_t elementSize, int32_t count)
{
    const int64_t n = int64_t(elementSize) * count;
    if (n <= 0 || m_Size == 0) return 0;
    auto* bytes = static_cast<uint8_t*>(dest);
    if (m_Type == BUFFER_WRAP)
        return WrappedPieces(n, [&](int64_t done, int64_t piece) { std::memcpy(bytes + done, m_pAlignedData + m_Position, size_t(piece)); });
    if (m_Position >= m_Size) return 0;
    const int64_t length = std::min<int64_t>(n, m_Size - m_Position);
    std::memcpy(bytes, m_pAlignedData + m_Position, size_t(length));
    m_Position += uint32_t(length);
    return int32_t(length);
}

int32_t IBuffer::WriteString(const char* text)
{
    // A null text is stored as the single character 4. The scratch value has to live until Write
    // is done, because the image points at its text.
    Value_SetStringCopy(&m_Scratch, text != nullptr ? text : "\x04");
    const int32_t result = Write(BUFFER_STRING, &m_Scratch);
    Value_Free(&m_Scratch);
    m_Scratch.kind = VALUE_UNDEFINED;
    return result;
}

// Returns a new copy from the memory manager that the caller must free, or null if the read
// failed.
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

// The fast form handles single unsigned bytes only, with no alignment, growth or wrapping.
int32_t Buffer_Fast::Write(int32_t type, RValue* value)
{
    if (type != BUFFER_U8) return BUFFER_UNSUPPORTED;
    if (m_Position >= m_Size) return BUFFER_NO_ROOM;
    if (m_Position >= m_UsedSize) m_UsedSize = m_Position + 1;
    m_pAlignedData[m_Position++] = uint8_t(Arg_GetInt32(value, 0));
    return BUFFER_OK;
}

int32_t Buffer_Fast::Read(int32_t type, RValue* out)
{
    Value_Free(out);
    Value_InitReal(out, 0);
    if (type != BUFFER_U8) return BUFFER_UNSUPPORTED;
    if (m_Position >= m_Size) return BUFFER_NO_ROOM;
    // Gives the byte as a real, where IBuffer::Read gives an int32. Past the end out stays 0
    // instead of -3.
    out->real = m_pAlignedData[m_Position++];
    return BUFFER_OK;
}

void Buffer_Fast::Peek(int32_t offset, int32_t type, RValue* out)
{
    Value_Free(out);
    Value_InitReal(out, 0);
    if (type == BUFFER_U8 && offset >= 0 && uint32_t(offset) < m_Size) out->real = m_pAlignedData[offset];
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, RValue* value)
{
    if (type != BUFFER_U8 || offset < 0 || uint32_t(offset) >= m_Size) return;
    m_UsedSize = std::max(m_UsedSize, uint32_t(offset) + 1);
    m_pAlignedData[offset] = uint8_t(Arg_GetInt32(value, 0));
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

// The result points at the buffer's scratch value, so the next read overwrites it. The result code
// is dropped: when IBuffer::Read runs past the end, the -3 it leaves is what the caller converts.
const RValue* ReadItem(IBuffer* buffer, int32_t type)
{
    buffer->Read(type, &buffer->m_Scratch);
    return &buffer->m_Scratch;
}

} // namespace

// The cast to unsigned keeps a negative value from spreading into the upper half of the payload:
// -1 is passed as 0x00000000FFFFFFFF, the same form SetInt32 builds.
int32_t Buffer_WriteS32(IBuffer* buffer, int32_t value) { return WriteItem(buffer, BUFFER_S32, VALUE_INT32, uint32_t(value)); }
// Passed as a 64-bit integer so that values above 0x7FFFFFFF do not turn negative.
int32_t Buffer_WriteU32(IBuffer* buffer, uint32_t value) { return WriteItem(buffer, BUFFER_U32, VALUE_INT64, value); }
int32_t Buffer_WriteU64(IBuffer* buffer, uint64_t value) { return WriteItem(buffer, BUFFER_U64, VALUE_INT64, value); }

int32_t Buffer_WriteF64(IBuffer* buffer, double value) { return WriteReal(buffer, BUFFER_F64, value); }
int32_t Buffer_WriteF32(IBuffer* buffer, float value) { return WriteReal(buffer, BUFFER_F32, double(value)); }

uint32_t Buffer_ReadU32(IBuffer* buffer) { return Arg_GetUInt32(ReadItem(buffer, BUFFER_U32), 0); }
float Buffer_ReadF32(IBuffer* buffer) { return Arg_GetFloat(ReadItem(buffer, BUFFER_F32), 0); }
double Buffer_ReadF64(IBuffer* buffer) { return Arg_GetReal(ReadItem(buffer, BUFFER_F64), 0); }
uint64_t Buffer_ReadU64(IBuffer* buffer) { return uint64_t(Value_ToInt64(ReadItem(buffer, BUFFER_U64))); }

// Counts up to the used size, not the capacity, and gives 0 when the position stands beyond the
// written data.
uint32_t Buffer_BytesLeft(const IBuffer* buffer)
{
    return buffer->m_UsedSize > buffer->m_Position ? buffer->m_UsedSize - buffer->m_Position : 0;
}

int32_t IBuffer::ReadInt32() { return Arg_GetInt32(ReadItem(this, BUFFER_S32), 0); }
