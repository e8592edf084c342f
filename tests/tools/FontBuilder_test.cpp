// The data-file font builder: glyph records of a DejaVu Sans face for the
// game's characters, and the page they are drawn on.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/PngImage.h"
#include "datafile/FontBuilder.h"

namespace font_builder {

constexpr const char* kFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Built {
    datafile::BuiltFont font;
    Image page;
};

Built Build(const datafile::CharacterRanges& characters, int32_t pixels = 16)
{
    Built built;
    std::string error;
    EXPECT_TRUE(datafile::Fonts_Build({kFace, pixels, "fnt_test", characters}, &built.font, &error)) << error;
    EXPECT_TRUE(ReadPngMemory(built.font.page.image.data(), built.font.page.image.size(), &built.page));
    return built;
}

const datafile::GlyphRecord* Find(const datafile::FontRecord& font, uint16_t ch)
{
    for (const datafile::GlyphRecord& g : font.glyphs)
        if (g.ch == ch) return &g;
    return nullptr;
}

uint8_t AlphaAt(const Image& page, int x, int y) { return uint8_t(page.At(x, y) >> 24); }

// The engine finds glyphs by a binary search over the character: the table
// must be ascending, each character once, and hold what the lines use.
TEST(FontBuilder, TheGameCharactersAreAscendingAndCoverRussian)
{
    Built built = Build(datafile::Fonts_GameCharacters());
    const datafile::FontRecord& font = built.font.record;
    ASSERT_FALSE(font.glyphs.empty());
    EXPECT_TRUE(std::adjacent_find(font.glyphs.begin(), font.glyphs.end(),
                                   [](const auto& a, const auto& b) { return a.ch >= b.ch; }) == font.glyphs.end());
    for (uint16_t ch : {u' ', u'A', u'~', u'Ж', u'я', u'Ё', u'ё', u'С', u'«', u'»', u'—', u'…'})
        EXPECT_NE(Find(font, ch), nullptr) << "U+" << std::hex << ch;
    EXPECT_EQ(font.range & 0xFFFF, 32u);
    EXPECT_EQ(font.last, uint32_t(font.glyphs.back().ch));
    EXPECT_GT(font.lineHeight, 16);
    EXPECT_EQ(built.font.entry.sourceWidth, built.page.width);
    EXPECT_EQ(built.font.entry.sourceHeight, built.page.height);
}

// Characters the face lacks get no record rather than its missing-glyph box.
TEST(FontBuilder, CharactersTheFaceLacksGetNoGlyph)
{
    Built built = Build({{'a', 'b'}, {0xE000, 0xE002}});
    ASSERT_EQ(built.font.record.glyphs.size(), 2u);
    EXPECT_EQ(built.font.record.glyphs[1].ch, 'b');
}

// A glyph quad samples one texel around its ink box: inside the box there
// is ink, and no box nor its border reaches into another's.
TEST(FontBuilder, InkBoxesHoldInkAndKeepTheirBordersClear)
{
    Built built = Build(datafile::Fonts_GameCharacters());
    const auto& glyphs = built.font.record.glyphs;
    const Image& page = built.page;
    for (const datafile::GlyphRecord& g : glyphs) {
        if (g.w == 0) continue;
        ASSERT_GE(g.x, 1);
        ASSERT_GE(g.y, 1);
        ASSERT_LE(g.x + g.w + 1, page.width);
        ASSERT_LE(g.y + g.h + 1, page.height);
        int ink = 0;
        for (int y = g.y; y < g.y + g.h; ++y)
            for (int x = g.x; x < g.x + g.w; ++x) ink += AlphaAt(page, x, y) != 0;
        EXPECT_GT(ink, 0) << "U+" << std::hex << g.ch;
        for (const datafile::GlyphRecord& o : glyphs) {
            if (&o == &g || o.w == 0) continue;
            const bool apart = o.x >= g.x + g.w + 2 || g.x >= o.x + o.w + 2 || o.y >= g.y + g.h + 2 || g.y >= o.y + o.h + 2;
            EXPECT_TRUE(apart) << "U+" << std::hex << g.ch << " and U+" << o.ch;
        }
    }
    const datafile::GlyphRecord* zhe = Find(built.font.record, u'Ж');
    ASSERT_NE(zhe, nullptr);
    for (int y = zhe->y - 1; y <= zhe->y + zhe->h; ++y) {
        EXPECT_EQ(AlphaAt(page, zhe->x - 1, y), 0);
        EXPECT_EQ(AlphaAt(page, zhe->x + zhe->w, y), 0);
    }
    // A glyph sits on the baseline: a capital's ink starts below the line top
    // by the ascender less its height, a descender's ink goes below.
    const datafile::GlyphRecord* capital = Find(built.font.record, u'Н');
    const datafile::GlyphRecord* descender = Find(built.font.record, u'р');
    ASSERT_NE(capital, nullptr);
    ASSERT_NE(descender, nullptr);
    EXPECT_EQ(capital->yoffset + capital->h, built.font.record.ascender);
    EXPECT_GT(descender->yoffset + descender->h, built.font.record.ascender);
}

TEST(FontBuilder, AMissingFaceIsReported)
{
    datafile::BuiltFont font;
    std::string error;
    EXPECT_FALSE(datafile::Fonts_Build({"/nonexistent/face.ttf", 16, "fnt", {{'a', 'a'}}}, &font, &error));
    EXPECT_EQ(error, "cannot open the face /nonexistent/face.ttf");
}

} // namespace font_builder
