// Fonts 0 to 3 rasterised from DejaVu Sans with FreeType for the 720 x 405
// GUI: ASCII, Cyrillic U+0400 to U+045F and the punctuation the texts use,
// each glyph a cell of the line's height on one sheet per font.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <filesystem>

#include "wendrake/Generator.h"

namespace wendrakegen {

namespace {

struct FontRow {
    const char* name;
    int32_t pixels;
};
// 0 dialogue, banner text and hints; 1 prompts, titles and smoke text;
// 2 the pause menu; 3 the start menu's labels.
constexpr FontRow kFonts[] = {{"fnt_dialogue", 14}, {"fnt_title", 18}, {"fnt_pause", 20}, {"fnt_menu", 16}};
constexpr uint16_t kPunctuation[] = {0x00AB, 0x00BB, 0x2013, 0x2014, 0x2026, 0x2116, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022};
constexpr int32_t kSheetWidth = 512;

std::vector<uint16_t> Characters()
{
    std::vector<uint16_t> chars;
    for (uint16_t c = 32; c < 127; ++c) chars.push_back(c);
    for (uint16_t c = 0x400; c <= 0x45F; ++c) chars.push_back(c);
    chars.insert(chars.end(), std::begin(kPunctuation), std::end(kPunctuation));
    std::sort(chars.begin(), chars.end());
    return chars;
}

class Face {
public:
    explicit Face(const std::string& path)
    {
        if (!std::filesystem::exists(path))
            throw GenerateError("font file " + path + " is missing: install the package fonts-dejavu-core (bash scripts/deps.sh)");
        if (FT_Init_FreeType(&m_library) != 0) throw GenerateError("FreeType does not start");
        if (FT_New_Face(m_library, path.c_str(), 0, &m_face) != 0) throw GenerateError("font file " + path + " is not a font FreeType reads");
    }
    ~Face()
    {
        if (m_face != nullptr) FT_Done_Face(m_face);
        if (m_library != nullptr) FT_Done_FreeType(m_library);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    FT_Face Get() const { return m_face; }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

datafile::FontRecord Rasterise(FT_Face face, const FontRow& row, Images& images)
{
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(row.pixels));
    const int32_t ascender = int32_t(face->size->metrics.ascender >> 6);
    const int32_t lineHeight = int32_t((face->size->metrics.ascender - face->size->metrics.descender) >> 6) + 1;
    const std::vector<uint16_t> chars = Characters();
    const int32_t perRow = kSheetWidth / (row.pixels + 2);
    Canvas sheet(kSheetWidth, (int32_t(chars.size()) / perRow + 1) * (lineHeight + 1));
    datafile::FontRecord font;
    font.name = row.name;
    font.family = "DejaVu Sans";
    font.size = float(row.pixels);
    font.range = 32u | (2u << 24); // anti-aliased
    font.last = chars.back();
    font.ascender = ascender;
    font.lineHeight = lineHeight;
    int32_t x = 0, y = 0;
    for (uint16_t ch : chars) {
        if (FT_Load_Char(face, ch, FT_LOAD_RENDER) != 0) throw GenerateError("font " + std::string(row.name) + " has no glyph " + std::to_string(ch));
        const FT_GlyphSlot slot = face->glyph;
        const int32_t w = std::max<int32_t>(1, int32_t(slot->bitmap.width));
        if (x + w + 1 > kSheetWidth) x = 0, y += lineHeight + 1;
        for (int32_t r = 0; r < int32_t(slot->bitmap.rows); ++r)
            for (int32_t c = 0; c < int32_t(slot->bitmap.width); ++c) {
                const uint8_t alpha = slot->bitmap.buffer[r * slot->bitmap.pitch + c];
                if (alpha != 0) sheet.Set(x + c, y + ascender - slot->bitmap_top + r, uint32_t(alpha) << 24 | 0xFFFFFF);
            }
        font.glyphs.push_back({ch, int16_t(x), int16_t(y), int16_t(w), int16_t(lineHeight), int16_t(slot->advance.x >> 6),
                               int16_t(slot->bitmap_left), 0, {}});
        x += w + 1;
    }
    font.entry = images.Add(sheet);
    return font;
}

} // namespace

std::vector<std::optional<datafile::FontRecord>> Fonts_Draw(Images& images, const std::string& fontFile)
{
    const Face face(fontFile);
    std::vector<std::optional<datafile::FontRecord>> fonts;
    for (const FontRow& row : kFonts) fonts.push_back(Rasterise(face.Get(), row, images));
    return fonts;
}

} // namespace wendrakegen
