/*
 * Turns a font face into one glyph atlas: FreeType renders each character, the coverage goes into
 * the alpha of a white RGBA grid, and libpng encodes the grid in memory. The character list sets
 * the order of both the cells and the glyph table, so entry j of the table describes cell j. The
 * atlas is complete only when the rasteriser answers true, as its glyphs and sizes are filled
 * before the PNG is encoded.
 */
#include "wendrakeprobe/ProbeFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>

namespace wendrakeprobe {

namespace {

// Ink starts 2 pixels into a 20-pixel cell and is cut at 17, which leaves one clear column before
// the next cell.
constexpr int32_t kColumns = 16, kCellWidth = 20, kInkLeft = 2;

std::vector<uint32_t> Characters()
{
    // Pushed in ascending order, which the glyph table promises: 0x401 comes before 0x410 and
    // 0x451 after 0x44F. That makes 95 + 1 + 64 + 1 = 161 characters.
    std::vector<uint32_t> chars;
    for (uint32_t c = 32; c < 127; ++c) chars.push_back(c);
    chars.push_back(0x401); // Ё
    for (uint32_t c = 0x410; c < 0x450; ++c) chars.push_back(c);
    chars.push_back(0x451); // ё
    return chars;
}

} // namespace

std::vector<uint8_t> ProbePng_Encode(const std::vector<uint8_t>& rgba, int32_t width, int32_t height)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer this call only reports the size needed; the second one writes, and the vector
    // is then cut to the bytes used.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> png(size);
    if (!png_image_write_to_memory(&image, png.data(), &size, 0, rgba.data(), 0, nullptr)) return {};
    png.resize(size);
    return png;
}

bool ProbeFont_Rasterise(const char* facePath, int32_t pixelSize, FontAtlas* atlas)
{
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0) return false;
    // Releasing the library also releases a face that opened but refused the size.
    if (FT_New_Face(library, facePath, 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) != 0) {
        FT_Done_FreeType(library);
        return false;
    }
    const std::vector<uint32_t> chars = Characters();
    // The third added below the baseline holds descenders: size 12 gives cells 16 high with the
    // baseline at 12.
    const int32_t cellHeight = pixelSize + pixelSize / 3, baseline = pixelSize;
    atlas->lineHeight = cellHeight;
    atlas->width = kColumns * kCellWidth;
    atlas->height = int32_t((chars.size() + kColumns - 1) / kColumns) * cellHeight;
    std::vector<uint8_t> rgba(size_t(atlas->width) * size_t(atlas->height) * 4, 0);
    // Clear pixels are white too, so blending with a neighbour changes alpha and not colour.
    for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
    atlas->glyphs.clear();
    for (size_t j = 0; j < chars.size(); ++j) {
        const int32_t cellX = int32_t(j % kColumns) * kCellWidth, cellY = int32_t(j / kColumns) * cellHeight;
        datafile::GlyphRecord glyph;
        glyph.ch = uint16_t(chars[j]);
        glyph.x = int16_t(cellX + kInkLeft);
        glyph.y = int16_t(cellY);
        glyph.h = int16_t(cellHeight);
        // A character that fails to load still gets its table entry, with an empty cell.
        if (FT_Load_Char(face, FT_ULong(chars[j]), FT_LOAD_RENDER) == 0) {
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            const int32_t inkWidth = std::min<int32_t>(int32_t(bitmap.width), kCellWidth - kInkLeft - 1);
            glyph.w = int16_t(inkWidth);
            glyph.offset = int16_t(face->glyph->bitmap_left);
            // The advance is in 64ths of a pixel: 704 becomes 11.
            glyph.shift = int16_t(face->glyph->advance.x >> 6);
            for (int32_t r = 0; r < int32_t(bitmap.rows); ++r) {
                // Rows outside the cell are dropped, or a tall glyph would mark the cell above or
                // below.
                const int32_t y = cellY + baseline - face->glyph->bitmap_top + r;
                if (y < cellY || y >= cellY + cellHeight) continue;
                for (int32_t c = 0; c < inkWidth; ++c)
                    rgba[(size_t(y) * size_t(atlas->width) + size_t(glyph.x + c)) * 4 + 3] = bitmap.buffer[r * bitmap.pitch + c];
            }
        }
        atlas->glyphs.push_back(glyph);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    atlas->png = ProbePng_Encode(rgba, atlas->width, atlas->height);
    return !atlas->png.empty();
}

} // namespace wendrakeprobe
