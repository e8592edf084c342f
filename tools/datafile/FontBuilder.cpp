/*
 * Renders the requested characters of a face and packs them on a single page, yielding a font
 * record, a page entry covering the whole page and the page as PNG. Fonts_Build renders the glyphs
 * first, because Pack needs their ink sizes to place them and to find the page height. Only then
 * can the page be created, the bitmaps drawn and the glyph records, now holding their positions,
 * copied out.
 */
#include "datafile/FontBuilder.h"

#include <algorithm>

#include "fontraster/FontRaster.h"

namespace datafile {

namespace {

constexpr int32_t kPageWidth = 512;
// Clear texels between two ink boxes, and around the page's edge.
constexpr int32_t kGap = 2;
// Anti-aliased glyphs: the range word's top byte is the mode plus one.
constexpr uint32_t kAntiAliased = 2u << 24;

struct Placed {
    GlyphRecord record;
    fontraster::GlyphBitmap bitmap;
};

// Rows of glyphs left to right, a row as tall as its tallest ink box;
// returns the page height they need.
int32_t Pack(std::vector<Placed>& glyphs)
{
    // x and y are the top left corner of the next ink box. A box 100 wide still fits at x = 410,
    // as 410 + 100 + 2 is exactly 512; at 411 it starts a new row.
    int32_t x = kGap, y = kGap, rowHeight = 0;
    for (Placed& g : glyphs) {
        // A glyph without ink, such as a space, takes no room and keeps position 0, 0; its advance
        // still reaches the font record.
        if (g.bitmap.width == 0 || g.bitmap.rows == 0) continue;
        if (x + g.bitmap.width + kGap > kPageWidth) {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        g.record.x = int16_t(x);
        g.record.y = int16_t(y);
        x += g.bitmap.width + kGap;
        rowHeight = std::max(rowHeight, g.bitmap.rows);
    }
    // y moves on only when a row wraps, so the height of the last row is added here. Without any
    // ink the page is 4 texels high.
    return y + rowHeight + kGap;
}

} // namespace

CharacterRanges Fonts_GameCharacters()
{
    // En and em dashes, curly quotes, the low quote, the ellipsis, guillemets, the numero sign.
    return {{32, 126}, {0x0400, 0x045F}, {0x00AB, 0x00AB}, {0x00BB, 0x00BB}, {0x2013, 0x2014},
            {0x2018, 0x2019}, {0x201C, 0x201E}, {0x2026, 0x2026}, {0x2116, 0x2116}};
}

bool Fonts_Build(const FontBuildRequest& request, BuiltFont* out, std::string* error)
{
    fontraster::Face face;
    if (!face.Open(request.facePath, request.pixelSize, error)) return false;
    std::vector<uint32_t> characters;
    for (const auto& [first, last] : request.characters)
        for (uint32_t ch = first; ch <= last; ++ch) characters.push_back(ch);
    // Ranges may overlap, so duplicates are removed. The ascending order also makes the first and
    // last glyph supply the character bounds of the record.
    std::sort(characters.begin(), characters.end());
    characters.erase(std::unique(characters.begin(), characters.end()), characters.end());

    std::vector<Placed> glyphs;
    for (uint32_t ch : characters) {
        Placed g;
        // A glyph record holds its character in 16 bits, so anything above 0xFFFF is left out.
        if (ch > 0xFFFF || !face.Has(ch) || !face.Render(ch, &g.bitmap)) continue;
        g.record.ch = uint16_t(ch);
        g.record.w = int16_t(g.bitmap.width);
        g.record.h = int16_t(g.bitmap.rows);
        g.record.shift = int16_t(g.bitmap.advance);
        g.record.offset = int16_t(g.bitmap.left);
        // Counted downwards from the ascender: with an ascender of 14 and a bitmap top of 10, the
        // ink starts 4 texels below it.
        g.record.yoffset = int16_t(face.Ascender() - g.bitmap.top);
        glyphs.push_back(std::move(g));
    }
    fontraster::RgbaPage page(kPageWidth, Pack(glyphs));
    for (const Placed& g : glyphs) page.Draw(g.bitmap, g.record.x, g.record.y, 0, 0, page.width, page.height);

    FontRecord& record = out->record;
    record = FontRecord{};
    record.name = request.name;
    record.family = face.Family();
    record.size = float(request.pixelSize);
    // The first character fills the low bits under the mode byte: with a space as the first glyph
    // the word is 0x02000020.
    record.range = (glyphs.empty() ? 0 : glyphs.front().record.ch) | kAntiAliased;
    record.last = glyphs.empty() ? 0 : glyphs.back().record.ch;
    record.ascender = face.Ascender();
    record.lineHeight = face.LineHeight();
    for (const Placed& g : glyphs) record.glyphs.push_back(g.record);

    out->entry = PageEntryRecord{};
    out->entry.sourceWidth = out->entry.targetWidth = out->entry.boundingWidth = int16_t(page.width);
    out->entry.sourceHeight = out->entry.targetHeight = out->entry.boundingHeight = int16_t(page.height);
    out->page = TexturePageRecord{};
    out->page.image = page.EncodePng();
    out->page.width = page.width;
    out->page.height = page.height;
    // An empty image signals a failed encoding. The rest of `out` is already filled by then, so
    // callers must go by the return value.
    if (out->page.image.empty()) *error = "libpng cannot encode the glyph page";
    return !out->page.image.empty();
}

} // namespace datafile
