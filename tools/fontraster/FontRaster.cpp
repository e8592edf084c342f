/*
 * Rasterizes characters of a font face with FreeType and collects their coverage on an RGBA page
 * that libpng encodes. Face::Open must succeed before the other Face methods, which read the
 * loaded face without a check. Render fills a GlyphBitmap that owns its pixels, and RgbaPage::Draw
 * copies them into the page's alpha.
 */
#include "fontraster/FontRaster.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>

namespace fontraster {

RgbaPage::RgbaPage(int32_t w, int32_t h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0)
{
    // White under zero alpha: Draw writes only alpha, so the glyph colour comes from here.
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
}

void RgbaPage::Draw(const GlyphBitmap& glyph, int32_t x, int32_t y, int32_t clipLeft, int32_t clipTop, int32_t clipRight, int32_t clipBottom)
{
    // Limiting the clip box to the page keeps the index below inside rgba.
    clipLeft = std::max(clipLeft, 0);
    clipTop = std::max(clipTop, 0);
    clipRight = std::min(clipRight, width);
    clipBottom = std::min(clipBottom, height);
    for (int32_t r = 0; r < glyph.rows; ++r) {
        const int32_t py = y + r;
        if (py < clipTop || py >= clipBottom) continue;
        for (int32_t c = 0; c < glyph.width; ++c) {
            const int32_t px = x + c;
            if (px < clipLeft || px >= clipRight) continue;
            // Replaces the old alpha, even with zero coverage. On a page 256 wide, pixel (3, 2)
            // has its alpha at (2 * 256 + 3) * 4 + 3 = 2063.
            rgba[(size_t(py) * size_t(width) + size_t(px)) * 4 + 3] = glyph.coverage[size_t(r) * size_t(glyph.width) + size_t(c)];
        }
    }
}

std::vector<uint8_t> RgbaPage::EncodePng() const
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer, libpng only reports the size needed; the second call writes. A failure there
    // gives an empty vector.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    png.resize(size);
    return png;
}

Face::~Face()
{
    // The face goes first, since FT_Done_FreeType also destroys the library's faces.
    if (m_face != nullptr) FT_Done_Face(m_face);
    if (m_library != nullptr) FT_Done_FreeType(m_library);
}

bool Face::Open(const std::string& path, int32_t pixelSize, std::string* error)
{
    if (FT_Init_FreeType(&m_library) != 0) {
        m_library = nullptr;
        *error = "FreeType does not start";
        return false;
    }
    if (FT_New_Face(m_library, path.c_str(), 0, &m_face) != 0) {
        // Null keeps the destructor from releasing a face that never opened.
        m_face = nullptr;
        *error = "cannot open the face " + path;
        return false;
    }
    if (FT_Set_Pixel_Sizes(m_face, 0, FT_UInt(pixelSize)) != 0) {
        *error = "the face " + path + " has no size " + std::to_string(pixelSize);
        return false;
    }
    return true;
}

// The size metrics are 26.6 fixed point, already rounded to whole pixels.
int32_t Face::Ascender() const { return int32_t(m_face->size->metrics.ascender >> 6); }
int32_t Face::LineHeight() const { return int32_t(m_face->size->metrics.height >> 6); }

std::string Face::Family() const { return m_face->family_name != nullptr ? m_face->family_name : ""; }

// Index 0 is the missing glyph.
bool Face::Has(uint32_t ch) const { return FT_Get_Char_Index(m_face, FT_ULong(ch)) != 0; }

bool Face::Render(uint32_t ch, GlyphBitmap* out) const
{
    // A character the face lacks still renders, as the missing glyph; Has tells them apart.
    if (FT_Load_Char(m_face, FT_ULong(ch), FT_LOAD_RENDER) != 0) return false;
    const FT_GlyphSlot slot = m_face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    out->width = int32_t(bitmap.width);
    out->rows = int32_t(bitmap.rows);
    out->left = slot->bitmap_left;
    out->top = slot->bitmap_top;
    // Rounds 26.6 to the nearest pixel: 616 (9.625) gives 648 >> 6 = 10.
    out->advance = int32_t((slot->advance.x + 32) >> 6);
    out->coverage.assign(size_t(out->width) * size_t(out->rows), 0);
    // Copied by row because pitch may exceed the width, and the next load reuses the slot.
    for (int32_t r = 0; r < out->rows; ++r)
        std::copy_n(bitmap.buffer + r * bitmap.pitch, out->width, out->coverage.begin() + r * out->width);
    return true;
}

} // namespace fontraster
