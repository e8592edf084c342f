// The engine's plain in-memory image: width x height 32-bit words, row-major
// from the top row, alpha in bits 24-31 (0 transparent) and the colour
// channels in the byte order of the image the bitmap came from.
//
// Invariant: a bitmap is valid exactly when it holds pixels, and it stays
// valid or empty for its whole life; m_byteSize and m_pixels are one pair
// (GetBits hands out its address) and always agree with width x height.
#pragma once

#include <cstdint>

#include "platform/MemoryManager.h"

class IBitmap;
class TBitmap;

struct Bitmap32Bits {
    uint32_t byteSize;
    uint32_t* pixels;
};

class CBitmap32 {
public:
    static void* operator new(size_t size) { return MemoryManager_Alloc(size, __FILE__, __LINE__, true); }
    static void operator delete(void* p) { MemoryManager_Free(p, false); }

    // Filled with colour 0xBBGGRR turned into the pixel order 0xAARRGGBB.
    CBitmap32(int32_t width, int32_t height, uint32_t colour);
    CBitmap32(IBitmap* source, bool removeBackground, bool smoothEdges, bool keepAlpha);
    CBitmap32(const CBitmap32& other);
    CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height);
    CBitmap32& operator=(const CBitmap32&) = delete;
    virtual ~CBitmap32();

    bool IsValid() const { return m_valid; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    Bitmap32Bits* GetBits() { return &m_bits; }
    const uint32_t* Pixels() const { return m_bits.pixels; }
    // left, top, right, bottom of the opaque pixels; all 0 when none.
    void GetOpaqueBounds(float* rect) const;
    TBitmap* ToTBitmap() const;
    void ApplyAlphaFrom(const CBitmap32& other);
    void Resize(int32_t width, int32_t height);

private:
    void Allocate(int32_t width, int32_t height);
    void RemoveBackground();
    void SmoothEdges();

    bool m_valid = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    Bitmap32Bits m_bits = {0, nullptr};
};
