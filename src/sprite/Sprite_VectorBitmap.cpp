// The textures of vector records: gradient ramps made from their stops and
// the bitmaps embedded in kind-1 libraries. Decoded pixels are RGBA8 words
// (red in the low byte); no decoder here reads past the bytes it is given
// or writes past width x height pixels.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/Graphics_Texture.h"
#include "platform/MemoryManager.h"
#include "sprite/Image_Load.h"
#include "sprite/Sprite_Vector.h"

namespace {

constexpr int32_t kRgba8 = 6;
constexpr int32_t kRadialSize = 64;
// Pages past this many bytes are refused: sizes come from files.
constexpr int64_t kMaxPixelBytes = int64_t(1) << 30;

uint32_t Channel(uint32_t word, int32_t k) { return (word >> (8 * k)) & 0xFF; }

int32_t PageOfPixels(int32_t width, int32_t height, const uint32_t* pixels)
{
    return TexturePage_CreateFromPixels(width, height, pixels, width * height * 4, kRgba8, 0);
}

bool SizeFits(int32_t width, int32_t height) { return width > 0 && height > 0 && int64_t(width) * height * 4 <= kMaxPixelBytes; }

uint32_t* AllocPixels(int32_t width, int32_t height) { return static_cast<uint32_t*>(MEM_ALLOC(size_t(width) * size_t(height) * 4)); }

// The alpha plane inflates into at most one byte a pixel: a plane that
// claims more stops there.
void InflateAlpha(uint32_t* pixels, int32_t count, const uint8_t* alpha, int32_t alphaSize)
{
    auto* plane = static_cast<uint8_t*>(MEM_ALLOC(size_t(count)));
    z_stream z{};
    if (inflateInit(&z) == Z_OK) {
        z.next_in = const_cast<uint8_t*>(alpha);
        z.avail_in = uInt(std::max(alphaSize, 0));
        z.next_out = plane;
        z.avail_out = uInt(count);
        inflate(&z, Z_FINISH);
        inflateEnd(&z);
    }
    for (int32_t i = 0; i < count; ++i) pixels[i] = (pixels[i] & 0x00FFFFFFu) | uint32_t(plane[i]) << 24;
    MemoryManager_Free(plane);
}

// JPEG (with the shared tables put before it for kind 0), PNG or GIF.
uint32_t* DecodeEncoded(int32_t kind, const uint8_t* data, int32_t size, const uint8_t* tables, int32_t tableSize, int32_t* width,
                        int32_t* height)
{
    if (kind != 0 || tableSize <= 0) return reinterpret_cast<uint32_t*>(Image_Decode(data, size, width, height));
    auto* joined = static_cast<uint8_t*>(MEM_ALLOC(size_t(tableSize) + size_t(size)));
    std::memcpy(joined, tables, size_t(tableSize));
    std::memcpy(joined + tableSize, data, size_t(size));
    auto* pixels = reinterpret_cast<uint32_t*>(Image_Decode(joined, tableSize + size, width, height));
    MemoryManager_Free(joined);
    return pixels;
}

// One index byte a pixel, rows padded to 4 bytes; null when the rows or
// an index lie outside what was given.
uint32_t* DecodePalette(int32_t width, int32_t height, const uint8_t* data, int32_t size, const uint8_t* palette, int32_t paletteSize)
{
    const int64_t rowBytes = (int64_t(width) + 3) & ~int64_t(3);
    if (!SizeFits(width, height) || rowBytes * height > size || palette == nullptr) return nullptr;
    uint32_t* pixels = AllocPixels(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int64_t at = int64_t(data[rowBytes * y + x]) * 4;
            if (at + 4 > paletteSize) {
                MemoryManager_Free(pixels);
                return nullptr;
            }
            const uint8_t* p = palette + at;
            pixels[y * width + x] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
    return pixels;
}

uint32_t* DecodeWords(int32_t width, int32_t height, const uint8_t* data, int32_t size)
{
    if (!SizeFits(width, height) || int64_t(width) * height * 4 > size) return nullptr;
    uint32_t* pixels = AllocPixels(width, height);
    for (int64_t i = 0; i < int64_t(width) * height; ++i) {
        const uint8_t* b = data + 4 * i;
        pixels[i] = uint32_t(b[3]) << 24 | uint32_t(b[0]) << 16 | uint32_t(b[1]) << 8 | b[2];
    }
    return pixels;
}

} // namespace

uint32_t Gradient_ColourAt(const VectorFill* gradient, int32_t ratio)
{
    const int32_t r = std::clamp(ratio, 0, 255);
    const int32_t n = gradient->stopCount;
    if (n == 0) return 0;
    const VectorGradientStop* stops = gradient->stops;
    if (r < stops[0].ratio) return stops[0].colour;
    int32_t i = 1;
    while (i < n && stops[i].ratio < r) ++i;
    if (i == n) return stops[n - 1].colour;
    // Ratios come from files: taken wide, and held to the blend's range
    // when the stops are out of order.
    const int64_t d = stops[i - 1].ratio, c = stops[i].ratio;
    const uint32_t e = c == d ? 0 : uint32_t(std::clamp<int64_t>(((r - d) * 256) / (c - d), 0, 256));
    uint32_t out = 0;
    for (int32_t k = 0; k < 4; ++k) {
        const uint32_t v = ((e * Channel(stops[i].colour, k)) >> 8) + (((256 - e) * Channel(stops[i - 1].colour, k)) >> 8);
        out |= (v & 0xFF) << (8 * k);
    }
    return out;
}

int32_t Gradient_CreateTexture(const VectorFill* gradient)
{
    if (gradient->gradientKind == 0) {
        uint32_t ramp[256];
        for (int32_t i = 0; i < 256; ++i) ramp[i] = Gradient_ColourAt(gradient, i);
        return PageOfPixels(256, 1, ramp);
    }
    if (gradient->gradientKind != 1) return -1;
    uint32_t* pixels = AllocPixels(kRadialSize, kRadialSize);
    for (int32_t r = 0; r < kRadialSize; ++r) {
        for (int32_t c = 0; c < kRadialSize; ++c) {
            const float distance = std::sqrt(float((c - 31) * (c - 31) + (r - 31) * (r - 31)));
            pixels[r * kRadialSize + c] = Gradient_ColourAt(gradient, int32_t(distance / 31.0f * 255.0f));
        }
    }
    const int32_t page = PageOfPixels(kRadialSize, kRadialSize, pixels);
    MemoryManager_Free(pixels);
    return page;
}

void SWFBitmap_Decode(SWFItem* item, int32_t bitmapKind, int32_t width, int32_t height, const uint8_t* data, int32_t dataSize,
                      const uint8_t* alpha, int32_t alphaSize, const uint8_t* palette, int32_t paletteSize, const uint8_t* tables,
                      int32_t tableSize)
{
    item->texturePage = -1;
    uint32_t* pixels = nullptr;
    bool decoded = false; // pixels from the image decoders, freed as theirs
    switch (bitmapKind) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
        pixels = DecodeEncoded(bitmapKind, data, dataSize, tables, tableSize, &width, &height);
        decoded = true;
        if (pixels != nullptr && bitmapKind == 2) InflateAlpha(pixels, width * height, alpha, alphaSize);
        break;
    case 5:
    case 8: pixels = DecodePalette(width, height, data, dataSize, palette, paletteSize); break;
    case 6:
    case 7:
    case 9: pixels = DecodeWords(width, height, data, dataSize); break;
    default: break;
    }
    if (pixels == nullptr) return;
    item->texturePage = PageOfPixels(width, height, pixels);
    item->width = width;
    item->height = height;
    if (decoded) Image_Free(reinterpret_cast<uint8_t*>(pixels));
    else MemoryManager_Free(pixels);
}

void Vector_MatrixFromFile(GRMatrix* out, const float m[9])
{
    *out = GRMatrix{};
    out->m[0] = m[0];  // m00
    out->m[4] = m[1];  // m10
    out->m[12] = m[2]; // m30
    out->m[1] = m[3];  // m01
    out->m[5] = m[4];  // m11
    out->m[13] = m[5]; // m31
    out->m[10] = 1;
    out->m[15] = 1;
}
