// Placeholder art: RGBA canvases drawn in one palette of 16 colours, every
// shape outlined in the palette's darkest ink so frames read against any
// background, packed onto texture pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wendrakegen {

// Palette entries (0xAABBGGRR words).
enum Ink : uint8_t {
    kClear, kOutline, kNight, kStone, kSlate, kMist, kWhite, kMoss, kLeaf, kRust, kEmber, kGold, kSky, kDeep, kViolet, kSkin
};
uint32_t Ink_Colour(Ink ink);

class Canvas {
public:
    Canvas(int32_t width, int32_t height);
    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    uint32_t At(int32_t x, int32_t y) const { return m_pixels[size_t(y * m_width + x)]; }

    // Outside the canvas does nothing.
    void Set(int32_t x, int32_t y, uint32_t colour);
    void Blit(const Canvas& from, int32_t x, int32_t y);
    void Rect(int32_t x, int32_t y, int32_t w, int32_t h, Ink ink);
    void Ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, Ink ink);
    // Horizontal bands of the inks from top to bottom, each an equal share.
    void Bands(const std::vector<Ink>& inks);
    // Seeded value noise that wraps at the edges, so the image tiles.
    void TilingNoise(uint32_t seed, Ink low, Ink high);
    // Every clear pixel beside a drawn one turns outline ink.
    void Outline();
    // The box of the drawn pixels (the collision mask's bounds).
    void Bounds(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const;

private:
    int32_t m_width, m_height;
    std::vector<uint32_t> m_pixels;
};

// Places canvases on square pages by shelves, a one-pixel gap around each
// so filtering never reads a neighbour.
struct Placement {
    int32_t page, x, y;
};
class Atlas {
public:
    explicit Atlas(int32_t pageSize) : m_size(pageSize) {}
    Placement Place(const Canvas& canvas);
    // Each page as PNG bytes.
    std::vector<std::vector<uint8_t>> Pages() const;
    int32_t PageSize() const { return m_size; }

private:
    int32_t m_size;
    int32_t m_x = 1, m_y = 1, m_shelf = 0;
    std::vector<Canvas> m_pages;
};

std::vector<uint8_t> Art_EncodePng(const Canvas& canvas);

} // namespace wendrakegen
