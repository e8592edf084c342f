// Glyphs of a TrueType face rasterised by FreeType into white RGBA pages
// whose alpha is the glyph's coverage: the built-in font's generator and
// the data-file font builder draw their pages with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace fontraster {

// One glyph's coverage, rows top first, and where it sits against the pen.
struct GlyphBitmap {
    int32_t width = 0, rows = 0;
    int32_t left = 0;    // ink's left edge right of the pen
    int32_t top = 0;     // ink's top edge above the baseline
    int32_t advance = 0; // whole pixels the pen moves on
    std::vector<uint8_t> coverage;
};

// A page of white pixels, transparent until glyphs are drawn into it.
struct RgbaPage {
    RgbaPage(int32_t w, int32_t h);
    // Copies the coverage into the alpha of the pixels from (x, y), leaving
    // out whatever falls outside the clip rectangle.
    void Draw(const GlyphBitmap& glyph, int32_t x, int32_t y, int32_t clipLeft, int32_t clipTop, int32_t clipRight, int32_t clipBottom);
    // The page as a PNG; empty when libpng fails.
    std::vector<uint8_t> EncodePng() const;

    int32_t width, height;
    std::vector<uint8_t> rgba;
};

class Face {
public:
    Face() = default;
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    // False, with the reason, when FreeType cannot open the face at that size.
    bool Open(const std::string& path, int32_t pixelSize, std::string* error);
    // Pixels from the line's top to the baseline, and from line to line.
    int32_t Ascender() const;
    int32_t LineHeight() const;
    std::string Family() const;
    // Whether the face has a glyph of its own for the character.
    bool Has(uint32_t ch) const;
    // The character's glyph, the face's missing-glyph box when it has none;
    // false when FreeType cannot render it.
    bool Render(uint32_t ch, GlyphBitmap* out) const;

private:
    FT_LibraryRec_* m_library = nullptr;
    FT_FaceRec_* m_face = nullptr;
};

} // namespace fontraster
