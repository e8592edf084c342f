/*
 * Keeps pixel images in single memory blocks, header first and rows after it. A bitmap gets its
 * block from the first Lock, from a copy of another bitmap or by taking one over in Attach, and
 * frees it itself. BitmapLoader keeps a master block and hands out bitmaps that each own a copy.
 * Changes of size, format or contents end in Changed, which keeps the stride in step.
 */
#include "platform/TBitmap.h"

#include <cstring>
#include <cstdio>
#include <string>

#include "platform/Console.h"
#include "platform/MemoryManager.h"

namespace {

constexpr int32_t kPixelOffsetAt = 8;
constexpr int32_t kInfoHeaderAt = 12;

// Copies bytes rather than casting the pointer, so the address needs no alignment; the value is
// stored in the machine's own byte order.
void PutU32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }
uint32_t GetU32(const uint8_t* at)
{
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// Bytes of one row of width pixels of the format.
int32_t StrideOf(int32_t format, int32_t width)
{
    // Rows are not padded to a multiple of four bytes: 3 pixels of format 6 take 9 bytes.
    switch (format) {
    case 1: return width / 8;
    case 2: return width / 2;
    case 3: return width;
    case 4:
    case 5: return 2 * width;
    case 6: return 3 * width;
    default: return 4 * width;
    }
}

int32_t FormatOfBitCount(uint32_t bits)
{
    switch (bits) {
    case 1: return 1;
    case 4: return 2;
    case 8: return 3;
    case 15: return 4;
    case 16: return 5;
    case 24: return 6;
    default: return 7;
    }
}

int32_t BitCountOf(int32_t format)
{
    static const int32_t kBits[8] = {32, 1, 4, 8, 15, 16, 24, 32};
    return format >= 1 && format <= 7 ? kBits[format] : 32;
}

// The 52-byte header: the row offset and the info header.
void FillHeader(uint8_t* block, int32_t width, int32_t height, int32_t bitCount)
{
    std::memset(block, 0, BITMAP_HEADER_BYTES);
    PutU32(block + kPixelOffsetAt, BITMAP_HEADER_BYTES);
    uint8_t* info = block + kInfoHeaderAt;
    PutU32(info, 40);
    PutU32(info + 4, uint32_t(width));
    PutU32(info + 8, uint32_t(height));
    info[12] = 1; // planes
    // One byte is enough, as the count is at most 32; the memset left the upper byte zero.
    info[14] = uint8_t(bitCount);
}

} // namespace

TBitmap::~TBitmap() { MEM_FREE(m_block); }

void TBitmap::Changed()
{
    ++m_changes;
    m_stride = StrideOf(m_format, m_width);
}

void TBitmap::SetWidth(int32_t width)
{
    m_width = width;
    Changed();
}

void TBitmap::SetHeight(int32_t height)
{
    m_height = height;
    Changed();
}

void TBitmap::SetFormat(int32_t format)
{
    m_format = format;
    Changed();
}

uint8_t* TBitmap::Lock(int32_t row, uint8_t** rowPointer, int32_t* stride)
{
    // The block is made on first use and zeroed, so new pixels read as 0. A 10 by 4 bitmap of
    // format 7 has stride 40 and size 4 * 40 + 52 = 212; row 2 then starts at byte 52 + 80 = 132.
    if (m_block == nullptr) {
        m_size = m_stride * m_height + BITMAP_HEADER_BYTES;
        m_block = static_cast<uint8_t*>(MEM_ALLOC(size_t(m_size)));
        std::memset(m_block, 0, size_t(m_size));
        FillHeader(m_block, m_width, m_height, BitCountOf(m_format));
        m_header = m_block + kInfoHeaderAt;
        m_firstRow = m_block + BITMAP_HEADER_BYTES;
    }
    if (rowPointer != nullptr) *rowPointer = m_firstRow + size_t(row) * size_t(m_stride);
    if (stride != nullptr) *stride = m_stride;
    return m_firstRow;
}

void TBitmap::CopyFrom(IBitmap* source)
{
    MEM_FREE(m_block);
    m_block = m_header = m_firstRow = nullptr;
    m_width = source->GetWidth();
    m_height = source->GetHeight();
    // The cast is unchecked, so the source must really be a TBitmap.
    const auto* other = static_cast<TBitmap*>(source);
    if (other->m_block != nullptr) {
        m_size = other->m_size;
        m_block = static_cast<uint8_t*>(MEM_ALLOC(size_t(m_size)));
        std::memcpy(m_block, other->m_block, size_t(m_size));
        // The pointers are worked out anew from this block, since the source's point into its own
        // memory.
        m_header = m_block + kInfoHeaderAt;
        m_firstRow = m_block + GetU32(m_block + kPixelOffsetAt);
        m_format = FormatOfBitCount(m_header[14] | m_header[15] << 8);
    }
    Changed();
}

// Size and format survive, so a later Lock makes a fresh zeroed block of the same shape.
void TBitmap::Free()
{
    MEM_FREE(m_block);
    m_block = m_header = m_firstRow = nullptr;
    m_size = 0;
    Changed();
}

// Takes ownership: the block must come from the memory manager and already carry a filled header,
// as the size and row offset are read from it.
void TBitmap::Attach(uint8_t* block, int32_t size)
{
    MEM_FREE(m_block);
    m_block = block;
    m_size = size;
    m_header = block + kInfoHeaderAt;
    m_firstRow = block + GetU32(block + kPixelOffsetAt);
    m_width = int32_t(GetU32(m_header + 4));
    m_height = int32_t(GetU32(m_header + 8));
    m_format = 7;
    Changed();
}

BitmapLoader::BitmapLoader(const uint32_t* pixels, int32_t width, int32_t height)
    : m_size(width * height * 4 + BITMAP_HEADER_BYTES), m_count(1)
{
    m_block = static_cast<uint8_t*>(MEM_ALLOC(size_t(m_size)));
    FillHeader(m_block, width, height, 32);
    std::memcpy(m_block + BITMAP_HEADER_BYTES, pixels, size_t(width) * size_t(height) * 4);
}

BitmapLoader::~BitmapLoader() { MEM_FREE(m_block); }

IBitmap* BitmapLoader::CreateBitmap(int32_t index)
{
    if (index < 0 || index >= m_count) return nullptr;
    // Each bitmap needs its own copy because Attach takes the block over and frees it later, while
    // m_block stays with the loader.
    auto* copy = static_cast<uint8_t*>(MEM_ALLOC(size_t(m_size)));
    std::memcpy(copy, m_block, size_t(m_size));
    auto* bitmap = new TBitmap();
    bitmap->Attach(copy, m_size);
    return bitmap;
}
