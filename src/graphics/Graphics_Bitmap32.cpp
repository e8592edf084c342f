/*
 * Builds and edits images held as a private block of 32-bit pixels. The constructors either leave
 * the object empty on input they refuse or call Allocate and fill the block, so callers test
 * IsValid afterwards. Background removal belongs to loading: RemoveBackground clears alpha by
 * colour key, and SmoothEdges then thins the alpha around the transparent pixels. The other
 * methods read the pixels, lower their alpha or replace the block with a scaled one.
 */
#include "graphics/Graphics_Bitmap32.h"

#include <algorithm>
#include <cstring>

#include "platform/TBitmap.h"

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;
constexpr uint32_t kColourMask = 0x00FFFFFFu;
constexpr uint32_t kSmoothStep = 0x20000000u;

bool Opaque(uint32_t pixel) { return (pixel & kAlphaMask) != 0; }

} // namespace

// Overwrites the pixel pointer without freeing what it held, so it is for a bitmap with no pixels
// yet or, as in Resize, for a caller that kept the old pointer. Filling the pixels is the caller's
// part.
void CBitmap32::Allocate(int32_t width, int32_t height)
{
    m_width = width;
    m_height = height;
    m_bits.byteSize = uint32_t(width) * uint32_t(height) * 4u;
    m_bits.pixels = static_cast<uint32_t*>(MemoryManager_Alloc(m_bits.byteSize, __FILE__, __LINE__, true));
    m_valid = true;
}

CBitmap32::CBitmap32(int32_t width, int32_t height, uint32_t colour)
{
    // A width or height below 1 becomes 1, so this constructor never asks for an empty block.
    Allocate(std::max(width, 1), std::max(height, 1));
    // Red and blue change places: 0x112233 becomes 0xFF332211.
    const uint32_t pixel = kAlphaMask | (colour & 0xFFu) << 16 | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
    std::fill_n(m_bits.pixels, size_t(m_width) * size_t(m_height), pixel);
}

CBitmap32::CBitmap32(IBitmap* source, bool removeBackground, bool smoothEdges, bool keepAlpha)
{
    if (source == nullptr) return;
    const int32_t format = source->GetFormat();
    // Formats below 24 bits would need the platform bitmap's conversion,
    // which nothing supplies yet: they give an empty bitmap.
    if (format != 7 && (keepAlpha || format != 6)) return;
    IBitmap* from = source;
    Allocate(from->GetWidth(), from->GetHeight());
    uint8_t* row = nullptr;
    int32_t stride = 0;
    from->Lock(0, &row, &stride);
    const int32_t bytesPerPixel = from->GetFormat() == 6 ? 3 : 4;
    // The source advances by its own stride, which may be longer than a row's pixels; the copy is
    // packed.
    for (int32_t y = 0; y < m_height; ++y, row += stride) {
        uint32_t* out = m_bits.pixels + size_t(y) * size_t(m_width);
        if (keepAlpha) {
            std::memcpy(out, row, size_t(m_width) * 4);
            continue;
        }
        for (int32_t x = 0; x < m_width; ++x) {
            const uint8_t* p = row + x * bytesPerPixel;
            // Hex bytes 10 20 30 become 0xFF302010. The fourth byte of a 32-bit source is ignored,
            // so the pixel starts fully opaque.
            out[x] = kAlphaMask | uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
        }
    }
    from->Unlock();
    if (!removeBackground) return;
    RemoveBackground();
    if (smoothEdges) SmoothEdges();
}

void CBitmap32::RemoveBackground()
{
    uint32_t* px = m_bits.pixels;
    // The key is the colour of the bottom-left pixel, alpha ignored. All matches must lose their
    // alpha before the second pass starts, or a key pixel not yet reached would pass as an opaque
    // neighbour and lend its colour.
    const uint32_t key = px[size_t(m_height - 1) * size_t(m_width)] & kColourMask;
    const size_t count = size_t(m_width) * size_t(m_height);
    for (size_t i = 0; i < count; ++i)
        if ((px[i] & kColourMask) == key) px[i] &= kColourMask;
    // Transparent pixels take a neighbour's colour so that filtering at the
    // edges does not bleed the key colour in.
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            uint32_t& pixel = px[size_t(y) * size_t(m_width) + size_t(x)];
            if (Opaque(pixel)) continue;
            const int32_t near[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : near) {
                if (n[0] < 0 || n[1] < 0 || n[0] >= m_width || n[1] >= m_height) continue;
                const uint32_t neighbour = px[size_t(n[1]) * size_t(m_width) + size_t(n[0])];
                if (!Opaque(neighbour)) continue;
                // Alpha stays 0, so a recoloured pixel never becomes a source itself and colour
                // spreads one pixel only. The first opaque one of left, right, up and down wins;
                // with none, the key colour stays.
                pixel = neighbour & kColourMask;
                break;
            }
        }
    }
}

void CBitmap32::SmoothEdges()
{
    uint32_t* px = m_bits.pixels;
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            if (Opaque(px[size_t(y) * size_t(m_width) + size_t(x)])) continue;
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, m_height - 1); ++ny) {
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, m_width - 1); ++nx) {
                    uint32_t& p = px[size_t(ny) * size_t(m_width) + size_t(nx)];
                    // Each transparent pixel takes 0x20 of alpha from those around it, so 0xFF
                    // beside three of them ends at 0x9F. The test keeps the subtraction from
                    // borrowing: after seven steps 0x1F is left and an eighth changes nothing, so
                    // a pixel that began at 0xFF cannot turn transparent during the scan and widen
                    // the gap.
                    if ((p & kAlphaMask) >= kSmoothStep) p -= kSmoothStep;
                }
            }
        }
    }
}

CBitmap32::CBitmap32(const CBitmap32& other)
{
    if (!other.m_valid) return;
    Allocate(other.m_width, other.m_height);
    std::memcpy(m_bits.pixels, other.m_bits.pixels, m_bits.byteSize);
}

CBitmap32::CBitmap32(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // A rectangle reaching past the right or bottom edge is refused, not clipped: from a 64-wide
    // source, x 60 with width 8 gives an empty bitmap.
    if (!source.m_valid || x + width > source.m_width || y + height > source.m_height) return;
    Allocate(width, height);
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(m_bits.pixels + size_t(row) * size_t(width), source.m_bits.pixels + size_t(y + row) * size_t(source.m_width) + size_t(x),
                    size_t(width) * 4);
}

CBitmap32::~CBitmap32() { MemoryManager_Free(m_bits.pixels); }

void CBitmap32::GetOpaqueBounds(float* rect) const
{
    // Each bound starts at the opposite edge, so the first opaque pixel sets all four. Bounds
    // include the last pixel: opaque columns 2 to 5 give left 2 and right 5.
    int32_t left = m_width - 1, top = m_height - 1, right = 0, bottom = 0;
    for (int32_t y = 0; m_valid && y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            if (!Opaque(m_bits.pixels[size_t(y) * size_t(m_width) + size_t(x)])) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (!m_valid || m_width == 0 || m_height == 0 || left > right) left = top = right = bottom = 0;
    rect[0] = float(left);
    rect[1] = float(top);
    rect[2] = float(right);
    rect[3] = float(bottom);
}

TBitmap* CBitmap32::ToTBitmap() const
{
    if (!m_valid) return nullptr;
    auto* bitmap = new TBitmap;
    bitmap->SetFormat(7);
    bitmap->SetWidth(m_width);
    bitmap->SetHeight(m_height);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    bitmap->Lock(0, &row, &stride);
    for (int32_t y = 0; y < m_height; ++y, row += stride) {
        for (int32_t x = 0; x < m_width; ++x) {
            const uint32_t p = m_bits.pixels[size_t(y) * size_t(m_width) + size_t(x)];
            // Low byte first, the order the loading constructor reads, whatever the machine's own
            // byte order. The caller owns the returned bitmap.
            for (int32_t b = 0; b < 4; ++b) row[x * 4 + b] = uint8_t(p >> (8 * b));
        }
    }
    bitmap->Unlock();
    return bitmap;
}

void CBitmap32::ApplyAlphaFrom(const CBitmap32& other)
{
    const int32_t width = std::min(m_width, other.m_width);
    const int32_t height = std::min(m_height, other.m_height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t& p = m_bits.pixels[size_t(y) * size_t(m_width) + size_t(x)];
            const uint32_t o = other.m_bits.pixels[size_t(y) * size_t(other.m_width) + size_t(x)];
            const uint32_t brightness = ((o & 0xFFu) + ((o >> 8) & 0xFFu) + ((o >> 16) & 0xFFu)) / 3;
            // Alpha can only fall: channels 30, 60 and 90 average 60, which turns alpha 255 into
            // 60 but leaves 40 alone.
            p = (p & kColourMask) | std::min(p >> 24, brightness) << 24;
        }
    }
}

void CBitmap32::Resize(int32_t width, int32_t height)
{
    if (!m_valid || (width == m_width && height == m_height)) return;
    // Allocate replaces pointer and size, so the old ones are kept for the copy and the old block
    // is freed last.
    uint32_t* old = m_bits.pixels;
    const int32_t oldWidth = m_width;
    const int32_t oldHeight = m_height;
    Allocate(width, height);
    for (int32_t y = 0; y < height; ++y) {
        // Nearest pixel, rounded down: going from 2 wide to 3, columns 0, 1 and 2 read 0, 0 and 1.
        // The product is 64-bit so that large sizes do not overflow it.
        const int32_t sy = int32_t(int64_t(y) * oldHeight / height);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t sx = int32_t(int64_t(x) * oldWidth / width);
            if (sx < oldWidth && sy < oldHeight) m_bits.pixels[size_t(y) * size_t(width) + size_t(x)] = old[size_t(sy) * size_t(oldWidth) + size_t(sx)];
        }
    }
    MemoryManager_Free(old);
}
