/*
 * Draws small images in palette inks, packs them onto square texture pages and encodes the pages
 * as PNG. Canvas drawing goes through Set, which clips, and a pixel value of 0 means nothing is
 * drawn there, which Outline and Bounds rely on. Atlas::Place copies finished canvases onto its
 * newest page, and Pages encodes the pages in the order that placements number them.
 */
#include "wendrake/Art.h"

#include <png.h>

#include <algorithm>
#include <stdexcept>

namespace wendrakegen {

namespace {

// Dusk tones for the world, warm ones for what the player should notice.
constexpr uint32_t kPalette[16] = {
    0x00000000, 0xFF1A1014, 0xFF3A2424, 0xFF5A4E4A, 0xFF7E706A, 0xFFC8BEB4, 0xFFFFFFFF, 0xFF3C6A3A,
    0xFF5AB25E, 0xFF2A44A8, 0xFF2A7AF0, 0xFF40D0F8, 0xFFE0B070, 0xFF804020, 0xFFA0508C, 0xFF90B4F0,
};

// The same inputs give the same value, so a seed reproduces its picture. The arithmetic is
// unsigned, where overflow wraps by definition.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed)
{
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

} // namespace

// The lowest byte is red and the highest alpha, so 0xFF2A44A8 has red A8, green 44 and blue 2A.
uint32_t Ink_Colour(Ink ink) { return kPalette[ink]; }

Canvas::Canvas(int32_t width, int32_t height) : m_width(width), m_height(height), m_pixels(size_t(width * height), 0) {}

void Canvas::Set(int32_t x, int32_t y, uint32_t colour)
{
    if (x >= 0 && y >= 0 && x < m_width && y < m_height) m_pixels[size_t(y * m_width + x)] = colour;
}

// Copies undrawn pixels too, so the source's whole rectangle replaces what was there.
void Canvas::Blit(const Canvas& from, int32_t x, int32_t y)
{
    for (int32_t row = 0; row < from.m_height; ++row)
        for (int32_t column = 0; column < from.m_width; ++column) Set(x + column, y + row, from.At(column, row));
}

void Canvas::Rect(int32_t x, int32_t y, int32_t w, int32_t h, Ink ink)
{
    for (int32_t row = y; row < y + h; ++row)
        for (int32_t column = x; column < x + w; ++column) Set(column, row, Ink_Colour(ink));
}

// Both ends are included, so a radius of 3 spans 7 pixels. The max keeps a zero radius from
// dividing by zero and leaves a line one pixel thick.
void Canvas::Ellipse(int32_t cx, int32_t cy, int32_t rx, int32_t ry, Ink ink)
{
    for (int32_t dy = -ry; dy <= ry; ++dy)
        for (int32_t dx = -rx; dx <= rx; ++dx)
            if (double(dx * dx) / double(std::max(1, rx * rx)) + double(dy * dy) / double(std::max(1, ry * ry)) <= 1.0)
                Set(cx + dx, cy + dy, Ink_Colour(ink));
}

void Canvas::Bands(const std::vector<Ink>& inks)
{
    for (int32_t row = 0; row < m_height; ++row) {
        // Spreads the rows over the inks by integer division: 8 rows and 3 inks give bands of 3, 3
        // and 2 rows. The list needs at least one ink.
        const size_t band = size_t(row) * inks.size() / size_t(m_height);
        for (int32_t column = 0; column < m_width; ++column) Set(column, row, Ink_Colour(inks[band]));
    }
}

void Canvas::TilingNoise(uint32_t seed, Ink low, Ink high)
{
    // Lattice values on an 8-pixel grid whose last column and row repeat the
    // first, blended bilinearly: the right edge meets the left one.
    constexpr int32_t kCell = 8;
    // A size that is no multiple of 8 stretches the cells: 20 pixels make 2 cells of 10.
    const int32_t cellsX = std::max(1, m_width / kCell), cellsY = std::max(1, m_height / kCell);
    auto lattice = [&](int32_t gx, int32_t gy) { return double(Hash(uint32_t(gx % cellsX), uint32_t(gy % cellsY), seed) & 0xFFFF) / 65535.0; };
    const uint32_t a = Ink_Colour(low), b = Ink_Colour(high);
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x) {
            // The whole part picks the lattice cell and the fraction the blend: in a width of 64,
            // x = 12 gives 1.5, halfway between columns 1 and 2.
            const double fx = double(x) * cellsX / m_width, fy = double(y) * cellsY / m_height;
            const int32_t gx = int32_t(fx), gy = int32_t(fy);
            const double tx = fx - gx, ty = fy - gy;
            const double v = (lattice(gx, gy) * (1 - tx) + lattice(gx + 1, gy) * tx) * (1 - ty) +
                             (lattice(gx, gy + 1) * (1 - tx) + lattice(gx + 1, gy + 1) * tx) * ty;
            uint32_t colour = 0xFF000000;
            for (int shift = 0; shift < 24; shift += 8) {
                const double channel = double((a >> shift) & 0xFF) * (1 - v) + double((b >> shift) & 0xFF) * v;
                // Adding 0.5 rounds to the nearest value; the cast alone would round down.
                colour |= uint32_t(channel + 0.5) << shift;
            }
            Set(x, y, colour);
        }
}

void Canvas::Outline()
{
    // Neighbours are tested in a copy, otherwise fresh outline pixels would count as drawn and the
    // outline would spread. Diagonal neighbours do not count, and a shape touching the canvas edge
    // gets no outline beyond it.
    const std::vector<uint32_t> before = m_pixels;
    auto drawn = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < m_width && y < m_height && before[size_t(y * m_width + x)] != 0;
    };
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x)
            if (!drawn(x, y) && (drawn(x - 1, y) || drawn(x + 1, y) || drawn(x, y - 1) || drawn(x, y + 1))) Set(x, y, Ink_Colour(kOutline));
}

// The edges are inclusive. An empty canvas gives four zeros, the same as a single pixel at 0, 0.
void Canvas::Bounds(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const
{
    *left = m_width, *top = m_height, *right = -1, *bottom = -1;
    for (int32_t y = 0; y < m_height; ++y)
        for (int32_t x = 0; x < m_width; ++x)
            if (At(x, y) != 0) {
                *left = std::min(*left, x), *right = std::max(*right, x);
                *top = std::min(*top, y), *bottom = std::max(*bottom, y);
            }
    if (*right < 0) *left = *top = *right = *bottom = 0;
}

// Fills shelves from left to right, each as high as its tallest image, with a free pixel between
// images. On a 64-pixel page, a 30-pixel image at x = 1 moves the cursor to 32; a second one fits
// there, and a third starts a new shelf.
Placement Atlas::Place(const Canvas& canvas)
{
    // Leaves room for a one-pixel margin on both sides, so an image that passes is sure to fit on
    // a new page.
    if (canvas.Width() + 2 > m_size || canvas.Height() + 2 > m_size) throw std::runtime_error("an image is larger than a texture page");
    if (m_pages.empty()) m_pages.emplace_back(m_size, m_size);
    if (m_x + canvas.Width() + 1 > m_size) m_x = 1, m_y += m_shelf + 1, m_shelf = 0;
    // Checked after the shelf change, which may have moved m_y too far down. Earlier pages are not
    // filled any further.
    if (m_y + canvas.Height() + 1 > m_size) m_pages.emplace_back(m_size, m_size), m_x = 1, m_y = 1, m_shelf = 0;
    m_pages.back().Blit(canvas, m_x, m_y);
    const Placement placed = {int32_t(m_pages.size()) - 1, m_x, m_y};
    m_x += canvas.Width() + 1;
    m_shelf = std::max(m_shelf, canvas.Height());
    return placed;
}

std::vector<std::vector<uint8_t>> Atlas::Pages() const
{
    std::vector<std::vector<uint8_t>> pages;
    for (const Canvas& page : m_pages) pages.push_back(Art_EncodePng(page));
    return pages;
}

std::vector<uint8_t> Art_EncodePng(const Canvas& canvas)
{
    std::vector<uint8_t> rgba;
    rgba.reserve(size_t(canvas.Width() * canvas.Height()) * 4);
    for (int32_t y = 0; y < canvas.Height(); ++y)
        for (int32_t x = 0; x < canvas.Width(); ++x)
            for (int shift = 0; shift < 32; shift += 8) rgba.push_back(uint8_t(canvas.At(x, y) >> shift));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(canvas.Width());
    image.height = png_uint_32(canvas.Height());
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer given, libpng only reports the size needed; the second call does the writing.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr)) throw std::runtime_error("cannot encode a texture page");
    png.resize(size);
    return png;
}

} // namespace wendrakegen
