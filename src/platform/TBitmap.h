// Bitmaps (the PNG writer of their pixels is io/LoadSave.h's).
//
// A TBitmap's block is a 52-byte header followed by the pixel rows: bytes
// 8..11 hold the offset of the rows (52), bytes 12..51 a bitmap info header
// (size 40, width, height, planes 1, bit count, no compression). Invariant:
// the stride always follows the format and width, and the change counter
// (-1 when new) counts every change of size, format or contents.
#pragma once

#include <cstdint>

#include "platform/MemoryManager.h"

inline constexpr int32_t BITMAP_HEADER_BYTES = 52;

class IBitmap {
public:
    virtual ~IBitmap() = default;
    static void* operator new(size_t size) { return MemoryManager_Alloc(size, __FILE__, __LINE__, true); }
    static void operator delete(void* p) { MemoryManager_Free(p, false); }
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() = 0;
    virtual void SetFormat(int32_t format) = 0;
    virtual int32_t GetFormat() = 0;
    // The pointer to a row and the stride; answers the first row.
    virtual uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) = 0;
    virtual void Unlock() = 0;
    virtual void CopyFrom(IBitmap* source) = 0;
    virtual void Free() = 0;
    virtual uint8_t* GetHeaderBlock() = 0;
    virtual void Attach(uint8_t* block, int32_t size) = 0;
};

// Formats: 1 one bit a pixel, 2 four, 3 eight, 4 fifteen, 5 sixteen, 6
// twenty-four, 7 thirty-two (the default).
class TBitmap final : public IBitmap {
public:
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;
    void SetWidth(int32_t width) override;
    int32_t GetWidth() override { return m_width; }
    void SetHeight(int32_t height) override;
    int32_t GetHeight() override { return m_height; }
    void SetFormat(int32_t format) override;
    int32_t GetFormat() override { return m_format; }
    uint8_t* Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) override;
    void Unlock() override {}
    void CopyFrom(IBitmap* source) override;
    void Free() override;
    uint8_t* GetHeaderBlock() override { return m_header; }
    void Attach(uint8_t* block, int32_t size) override;

    int32_t Stride() const { return m_stride; }
    int32_t Changes() const { return m_changes; }
    uint8_t* Block() const { return m_block; }

private:
    void Changed();

    uint8_t* m_block = nullptr;
    uint8_t* m_header = nullptr;
    uint8_t* m_firstRow = nullptr;
    int32_t m_size = 0;
    int32_t m_format = 7;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
    int32_t m_changes = -1;
};

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    static void* operator new(size_t size) { return MemoryManager_Alloc(size, __FILE__, __LINE__, true); }
    static void operator delete(void* p) { MemoryManager_Free(p, false); }
    virtual bool Query() = 0;
    virtual int32_t GetCount() = 0;
    virtual IBitmap* CreateBitmap(int32_t index) = 0;
};

// One 32-bit image.
class BitmapLoader final : public IBitmapLoader {
public:
    BitmapLoader(const uint32_t* pixels, int32_t width, int32_t height);
    ~BitmapLoader() override;
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;
    bool Query() override { return false; }
    int32_t GetCount() override { return m_count; }
    // A new bitmap holding a copy of the image; null for an index not
    // below the count.
    IBitmap* CreateBitmap(int32_t index) override;

private:
    uint8_t* m_block;
    int32_t m_size;
    int32_t m_count;
};

