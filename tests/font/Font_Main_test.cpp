// The font table and the font class on FONT chunks written by
// tools/datafile: both record layouts, range words, line heights, the
// fallback glyph, kerned widths, sprite fonts and the table's slots.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "common/FontChunk.h"
#include "datafile/Sprites.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/GraphicsFixture.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "font/Font_Main.h"
#include "sprite/Sprite_Main.h"

namespace {

// The heights are 10, 21 and 15 and the advances 5, 4 and 6, with 'B' moved 3 further after 'A'.
// The tests below compute their expected line heights and widths from these numbers, so a change
// here changes them too.
datafile::FontRecord ThreeGlyphs()
{
    datafile::FontRecord f;
    f.entry = 0;
    f.glyphs = {Glyph('A', 3, 10, 5), Glyph('B', 2, 21, 4, {{'A', 3}}), Glyph('C', 2, 15, 6)};
    return f;
}

TEST(FontChunk, BothLayoutsReadTheirSizeGlyphsAndAscender)
{
    struct Case {
        uint8_t version;
        float size;
        float expectedSize;
        int32_t expectedAscenderOffset;
        bool expectedSDF;
    };
    // Below 17 the size is an integer, there is no ascender and no spread.
    const Case cases[] = {{17, 14.5f, 14.5f, 3, true}, {17, -14.0f, 14.0f, 3, true}, {16, 14.0f, 14.0f, 0, false}};
    // Every record asks for ascender 3 and spread 4, so the differing expectations come from the
    // version alone. The -14 case shows that the sign of a stored size is dropped.
    for (const Case& c : cases) {
        datafile::FontRecord f = ThreeGlyphs();
        f.size = c.size;
        f.ascenderOffset = 3;
        f.sdfSpread = 4;
        FontChunkLoader loader;
        ASSERT_TRUE(loader.Load({f}, c.version));
        const CFontQN* font = Font_Get(0);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetSize(), c.expectedSize) << int(c.version);
        EXPECT_EQ(font->m_glyphCount, 3) << int(c.version);
        EXPECT_EQ(font->m_ascenderOffset, c.expectedAscenderOffset) << int(c.version);
        EXPECT_EQ(font->IsSDFEnabled(), c.expectedSDF) << int(c.version);
        EXPECT_EQ(font->m_textureWidth, 16);
    }
}

TEST(FontChunk, RangeWordsAndLineHeights)
{
    struct Case {
        uint32_t range;
        int32_t lineHeight;
        // The low 16 bits of the range word are the first character, the next byte the charset and
        // the top byte the antialiasing. 0x03010020 gives 32, 1 and 2: a top byte of 3 reads as 2,
        // while 0 stays 0.
        int32_t first, charset, antiAlias, expectedLineHeight;
    };
    // A line height of 0 takes the tallest glyph (10, 21, 15).
    const Case cases[] = {{0x03010020, 0, 32, 1, 2, 21}, {0x00000020, 30, 32, 0, 0, 30}, {0x00000041, 0, 65, 0, 0, 21}};
    for (const Case& c : cases) {
        datafile::FontRecord f = ThreeGlyphs();
        f.range = c.range;
        // A height other than 0 is kept as it is: 30 stays 30 although the tallest glyph has 21.
        f.lineHeight = c.lineHeight;
        FontChunkLoader loader;
        ASSERT_TRUE(loader.Load({f}));
        const CFontQN* font = Font_Get(0);
        EXPECT_EQ(font->GetFirst(), c.first) << std::hex << c.range;
        EXPECT_EQ(font->m_charset, c.charset) << std::hex << c.range;
        EXPECT_EQ(font->m_antiAlias, c.antiAlias) << std::hex << c.range;
        EXPECT_EQ(font->GetLineHeight(), c.expectedLineHeight) << std::hex << c.range;
    }
}

TEST(FontChunk, EmptySlotsAndNames)
{
    datafile::FontRecord f = ThreeGlyphs();
    f.name = "fnt_Main";
    f.family = "Family Name";
    FontChunkLoader loader;
    // The nullopt becomes an empty slot 0, which keeps its index. Font_Count and Font_LoadedCount
    // include it, Font_CountExisting does not.
    ASSERT_TRUE(loader.Load({std::nullopt, f}));
    EXPECT_EQ(Font_Count(), 2);
    EXPECT_EQ(Font_CountExisting(), 1);
    EXPECT_EQ(Font_LoadedCount(), 2);
    EXPECT_FALSE(Font_Exists(0));
    EXPECT_STREQ(Font_GetName(0), "<undefined>");
    EXPECT_STREQ(Font_GetName(5), "<undefined>");
    EXPECT_STREQ(Font_GetName(1), "fnt_Main");
    // The table answers with the font's resource name, the font object with its family name.
    EXPECT_STREQ(Font_Get(1)->GetName(), "Family Name");
    EXPECT_EQ(Font_FindByName("fnt_Main"), 1);
    EXPECT_EQ(Font_FindByName("fnt_main"), -1);
    // The placeholder that Font_GetName gives for an empty slot must not work as a name, or the
    // search would find slot 0.
    EXPECT_EQ(Font_FindByName("<undefined>"), -1);
}

TEST(FontChunk, OffsetsOutsideTheFileFailTheLoad)
{
    // Where in the record an offset is bent to point past the file.
    const struct {
        const char* what;
        // Byte position, counted from the start of the font record, of the offset to overwrite.
        uint32_t field;
    } cases[] = {{"the first glyph", 60}, {"the glyph image", 28}};
    for (const auto& c : cases) {
        FontChunkLoader loader;
        // The file loads correctly before it is changed, so the later failure can only come from
        // the one bent offset.
        ASSERT_TRUE(loader.Load({ThreeGlyphs()}));
        std::vector<uint8_t>& bytes = loader.Bytes();
        // Chunks start at byte 8, after the outer header. Each has a 4-byte tag and a 4-byte
        // length before its body, hence the steps of 8 plus the length. The search has no end
        // check and relies on the loader having written a FONT chunk.
        size_t font = 8;
        while (std::memcmp(bytes.data() + font, "FONT", 4) != 0) font += 8 + datafile::ReadU32(bytes, font + 4);
        // The body at font + 8 opens with the font count, so the first record's offset is at font
        // + 12. It counts from the start of the file, not of the chunk.
        const uint32_t record = datafile::ReadU32(bytes, font + 12);
        // This still lies inside the file, four bytes before its end. A check of the start alone
        // would let it pass; the load has to test that what is stored there fits as well.
        const uint32_t outside = uint32_t(bytes.size()) - 4;
        std::memcpy(bytes.data() + record + c.field, &outside, 4);
        // Calling Font_LoadChunk directly bypasses the loader's version argument, so the global is
        // set by hand and cleared again after the call.
        g_FormatVersion = 17;
        EXPECT_FALSE(Font_LoadChunk(bytes.data() + font + 8, datafile::ReadU32(bytes, font + 4), bytes.data(), int64_t(bytes.size())))
            << c.what;
        g_FormatVersion = 0;
    }
}

TEST(FontGlyphs, MissingCharactersFallBackToTheBoxGlyphOnce)
{
    datafile::FontRecord withBox = ThreeGlyphs();
    // 9647 is U+25AF, an upright rectangle. Only the first font gets it, so the second shows what
    // happens without a fallback.
    withBox.glyphs.push_back(Glyph(9647, 4, 4, 7));
    FontChunkLoader loader;
    ASSERT_TRUE(loader.Load({withBox, ThreeGlyphs()}));
    CFontQN* boxed = Font_Get(0);
    CFontQN* plain = Font_Get(1);
    ASSERT_NE(boxed->FindGlyph('Z', false), nullptr);
    EXPECT_EQ(boxed->FindGlyph('Z', false)->ch, 9647);
    EXPECT_EQ(boxed->FindGlyph(0x10041, false)->ch, 9647); // beyond 16 bits never matches 'A'
    EXPECT_EQ(boxed->FindGlyph('B', false)->ch, 'B');
    EXPECT_EQ(plain->FindGlyph('Z', false), nullptr);
    // Asking for the box itself in a font that lacks it gives null too; the fallback does not
    // start another search.
    EXPECT_EQ(plain->FindGlyph(9647, false), nullptr);
    EXPECT_EQ(boxed->GetAdvance('Z'), 7);
    // With neither the glyph nor a box there is nothing to measure, and the advance is 0.
    EXPECT_EQ(plain->GetAdvance('Z'), 0);
}

TEST(FontGlyphs, WidthsAddKerningAndSpacingWithTruncation)
{
    struct Case {
        float scaleX;
        const uint32_t* text;
        float spacing;
        // Truncated after scaling, character by character. For "AB" at 1.5, A is 7.5 and becomes
        // 7, B is (4 + 3) * 1.5 = 10.5 and becomes 10, and with the spacing of 2 that makes 19.
        int32_t width;
        // The same sum without truncation: 7.5 + 2 + 10.5 = 20.
        float span;
    };
    static const uint32_t kAB[] = {'A', 'B', 0};
    static const uint32_t kA[] = {'A', 0};
    // The kerning belongs to 'B' after 'A', so this order gets none: 4 + 5 = 9.
    static const uint32_t kBA[] = {'B', 'A', 0};
    static const uint32_t kEmpty[] = {0};
    // A 5, B 4 with 3 more after A; the spacing goes between characters.
    const Case cases[] = {
        {1.0f, kAB, 2, 5 + 2 + 7, 14.0f},     {1.0f, kA, 2, 5, 5.0f},         {1.0f, kBA, 0, 9, 9.0f},
        {1.5f, kAB, 2, 7 + 2 + 10, 20.0f},    {1.0f, kEmpty, 2, 0, 0.0f},
    };
    for (const Case& c : cases) {
        datafile::FontRecord f = ThreeGlyphs();
        f.scaleX = c.scaleX;
        FontChunkLoader loader;
        ASSERT_TRUE(loader.Load({f}));
        CFontQN* font = Font_Get(0);
        EXPECT_EQ(font->GetStringWidth(c.text, c.spacing), c.width) << c.scaleX << " " << c.text[0];
        // The limit of 10 is above the length of these texts, so the closing zero ends the span.
        EXPECT_FLOAT_EQ(font->GetSpanWidth(c.text, 10, c.spacing), c.span) << c.scaleX << " " << c.text[0];
    }
}

// Found by fuzzing the load path: a glyph record in the data file may start
// at any byte, and its kerning pairs were read as if two-byte aligned (the
// sanitized build stops at such a read).
TEST(FontGlyphs, TheKerningPairsOfARecordAtAnOddByte)
{
    // 'B' kerned 3 after 'A' and -2 after 'C', as the file stores the pairs.
    alignas(4) uint8_t bytes[1 + sizeof(FontGlyph) + 8] = {};
    // The array is aligned to 4, so starting one byte in makes the address odd on every run.
    auto* glyph = reinterpret_cast<FontGlyph*>(bytes + 1);
    *glyph = FontGlyph{'B', 0, 0, 4, 9, 4, 0, 0, 2};
    // A pair is two little-endian 16-bit words, the preceding character and the signed amount. The
    // bytes FE FF are 0xFFFE, which is -2.
    const uint8_t pairs[8] = {'A', 0, 3, 0, 'C', 0, 0xFE, 0xFF};
    // KerningAfter reads the pairs from directly behind the glyph record, so they must follow it
    // without a gap.
    std::memcpy(bytes + 1 + sizeof(FontGlyph), pairs, sizeof pairs);
    const struct {
        // 'B' and 0 are in neither pair, so their amount is 0.
        int32_t preceding, amount;
    } cases[] = {{'A', 3}, {'C', -2}, {'B', 0}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(glyph->KerningAfter(c.preceding), c.amount) << c.preceding;
}

// Sprite 0: three frames 3, 5 and 4 wide (targets at x = 1), 9 high; the
// bytes hold the file the sprite reads in place.
void LoadGlyphSprite(std::vector<uint8_t>& bytes)
{
    datafile::DataFile file;
    std::vector<datafile::PageEntryRecord> frames(3);
    const int16_t widths[3] = {3, 5, 4};
    for (int i = 0; i < 3; ++i) {
        // One trimmed column at the left of each frame; the glyph offsets of -1 expected below
        // come from it.
        frames[size_t(i)].targetX = 1;
        frames[size_t(i)].targetWidth = frames[size_t(i)].sourceWidth = widths[i];
        frames[size_t(i)].targetHeight = frames[size_t(i)].sourceHeight = 9;
    }
    // The page entries are added first because the sprite record refers to them by the labels
    // returned here.
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, frames);
    datafile::SpriteRecord sprite;
    sprite.name = "spr_glyphs";
    // Wider than the widest frame (5), so a fixed-width font, which advances by 8, can be told
    // from a proportional one.
    sprite.width = 8;
    sprite.height = 9;
    sprite.frames = {0, 1, 2};
    datafile::Sprites_AddChunk(file, {sprite}, entries);
    // Stored in the caller's vector before loading, since the sprite keeps pointing into these
    // bytes.
    bytes = file.Build();
    for (size_t at = 8; at + 8 <= bytes.size(); at += 8 + datafile::ReadU32(bytes, at + 4)) {
        if (std::memcmp(bytes.data() + at, "SPRT", 4) == 0) {
            ASSERT_TRUE(Sprite_LoadChunk(bytes.data() + at + 8, datafile::ReadU32(bytes, at + 4), bytes.data(), int64_t(bytes.size())));
        }
    }
    // Also catches a file in which the loop found no SPRT chunk and so loaded nothing.
    ASSERT_TRUE(Sprite_Exists(0));
}

// Sprite fonts that are only measured and looked up, so no graphics device is set up. The fonts
// are freed before the sprite table they refer to is reset.
class SpriteFonts : public testing::Test {
protected:
    void SetUp() override { LoadGlyphSprite(m_bytes); }
    void TearDown() override
    {
        Font_FreeAll();
        Sprite_Init();
    }
    // Must not be resized or reassigned while the sprite is loaded, because the sprite reads it in
    // place.
    std::vector<uint8_t> m_bytes;
};

// Sprite fonts draw each glyph as its sprite frame; spaces only advance.
class SpriteFontDrawing : public CaptureGraphics {
protected:
    void SetUp() override
    {
        CaptureGraphics::SetUp();
        LoadGlyphSprite(m_bytes);
        // The file brings no texture page, so an empty render target serves as one; the frames
        // need a page to be drawn from.
        const int32_t page = TexturePage_CreateRenderTarget(16, 16, false, false, SURFACE_RGBA8);
        const CSprite* sprite = Sprite_Get(0);
        // The entries lie in m_bytes, which is not const itself, so writing through the cast is
        // allowed.
        for (int32_t i = 0; i < sprite->m_frameEntryCount; ++i) const_cast<TexturePageEntry*>(sprite->m_frameEntries[i])->page = int16_t(page);
    }
    void TearDown() override
    {
        Font_FreeAll();
        Sprite_Init();
        CaptureGraphics::TearDown();
    }
    std::vector<uint8_t> m_bytes;
};

TEST_F(SpriteFontDrawing, GlyphsAreTheirFramesAtThePen)
{
    CFontQN* font = Font_Get(Font_AddSpriteExt(0, "CAB", true, 1));
    ASSERT_NE(font, nullptr);
    const uint32_t text[] = {'A', ' ', 'B', 0};
    font->DrawLine(10, 20, text, 0xFFFFFF, 1);
    VertexBuilder_Flush();
    // The quads' left edges, whichever batches they went into.
    std::vector<float> left;
    // The count of batches is not fixed here, so quads are collected from whichever ones exist.
    for (int32_t b = 0; b < device->BatchCount(); ++b) {
        // A quad is six vertices of 24 bytes, with x at byte 12. Stepping by six reads the first
        // vertex of each quad, which is at its left edge.
        for (int32_t v = 0; v < device->Batch(b).vertexCount; v += 6) {
            float x;
            std::memcpy(&x, device->Batch(b).vertices + v * 24 + 12, 4);
            left.push_back(x);
        }
    }
    // A (frame 1, 6 wide with the separation) at the pen; the space adds the
    // widest shift (6); B's frame starts 12 further on. Offsets undo the
    // frames' trimmed left edge.
    ASSERT_EQ(left.size(), 2u);
    // The pen at 10, the offset of -1 and the trimmed column of 1 add up to 10 again.
    EXPECT_FLOAT_EQ(left[0], 10);
    // A advances 6 and the space another 6, so 10 + 12 = 22.
    EXPECT_FLOAT_EQ(left[1], 22);
}

TEST_F(SpriteFonts, AStringWithoutASpaceGetsOneAsWideAsTheWidestGlyph)
{
    const int32_t slot = Font_AddSpriteExt(0, "CAB", true, 1);
    ASSERT_EQ(slot, 0);
    EXPECT_STREQ(Font_GetName(0), "__newfont0");
    CFontQN* font = Font_Get(0);
    // Three frames and the space that was added because "CAB" has none.
    EXPECT_EQ(font->m_glyphCount, 4);
    // Frame j takes the j-th character; proportional shifts are width + 1.
    struct Expected {
        uint32_t ch;
        int16_t frame, shift, offset;
    };
    // With a separation of 1 the shifts are 3 + 1, 5 + 1 and 4 + 1. The added space takes the
    // widest, 6, and has no trimmed edge to undo, so its offset is 0.
    const Expected expected[] = {{'C', 0, 4, -1}, {'A', 1, 6, -1}, {'B', 2, 5, -1}, {' ', 3, 6, 0}};
    for (const Expected& e : expected) {
        const FontGlyph* g = font->FindGlyph(e.ch, false);
        ASSERT_NE(g, nullptr) << char(e.ch);
        // In a sprite font w holds the frame number, not a width.
        EXPECT_EQ(g->w, e.frame) << char(e.ch);
        EXPECT_EQ(g->shift, e.shift) << char(e.ch);
        EXPECT_EQ(g->offset, e.offset) << char(e.ch);
        EXPECT_EQ(g->h, 9) << char(e.ch);
    }
    // The added space counts for the range: its code 32 is below 'A'.
    EXPECT_EQ(font->GetFirst(), ' ');
    EXPECT_EQ(font->GetLineHeight(), 9);
}

TEST_F(SpriteFonts, ConsecutiveCharactersAndFixedWidths)
{
    ASSERT_EQ(Font_AddSprite(0, 0x20AC, false, 0), 0);
    CFontQN* font = Font_Get(0);
    // Three frames from U+20AC, all the sprite's width, and the space.
    EXPECT_EQ(font->m_glyphCount, 4);
    // U+20AE is the third character from U+20AC, so it stands for frame 2.
    ASSERT_NE(font->FindGlyph(0x20AE, false), nullptr);
    EXPECT_EQ(font->FindGlyph(0x20AE, false)->w, 2);
    // 8 is the sprite's width; the frame itself is only 4 wide.
    EXPECT_EQ(font->FindGlyph(0x20AE, false)->shift, 8);
    EXPECT_EQ(font->FindGlyph(' ', false)->shift, 8);
    // Sprite 7 does not exist. The add fails and takes no slot, so the count stays at 1.
    EXPECT_EQ(Font_AddSpriteExt(7, "A", true, 0), -1);
    EXPECT_EQ(Font_Count(), 1);
}

TEST_F(SpriteFonts, AFullTableGrowsAndAFailedAddGivesItsSlotBack)
{
    FontChunkLoader loader;
    // Three fonts fill the loaded table, so the next add finds no free slot and has to grow it.
    ASSERT_TRUE(loader.Load({ThreeGlyphs(), ThreeGlyphs(), ThreeGlyphs()}));
    EXPECT_EQ(Font_AddSpriteExt(0, "AB", true, 0), 3);
    EXPECT_STREQ(Font_GetName(3), "__newfont3");
    EXPECT_EQ(Font_Add("no-such-font.ttf", 12, false, false, 32, 127), -1);
    EXPECT_EQ(Font_Count(), 4);
    // Getting 4 and not 5 shows that the failed Font_Add gave its slot back.
    EXPECT_EQ(Font_AddSpriteExt(0, "C", true, 0), 4);
    EXPECT_EQ(Font_Count(), 5);
}

TEST_F(SpriteFonts, ReplacingAndDeletingNeverBringsBackADestroyedFont)
{
    FontChunkLoader loader;
    ASSERT_TRUE(loader.Load({ThreeGlyphs(), ThreeGlyphs()}));
    // Only slots 0 and 1 exist, so there is no font 2 to replace; the next call fails because
    // sprite 9 is missing.
    EXPECT_FALSE(Font_ReplaceSpriteExt(2, 0, "A", true, 0));
    EXPECT_FALSE(Font_ReplaceSpriteExt(0, 9, "A", true, 0));
    // -1 marks a font without a sprite, so the failed replacement left the data font as it was.
    EXPECT_EQ(Font_Get(0)->m_sprite, -1);
    ASSERT_TRUE(Font_ReplaceSpriteExt(0, 0, "A", true, 0));
    EXPECT_EQ(Font_Get(0)->m_sprite, 0);
    // The data font was destroyed by the replacement, so a restore must keep the sprite font and
    // not return to the old one.
    Font_Restore(0);
    EXPECT_EQ(Font_Get(0)->m_sprite, 0);
    ASSERT_TRUE(Font_Delete(1));
    EXPECT_FALSE(Font_Delete(1));
    // The same rule after a delete: the slot stays empty, and its name is the placeholder again.
    Font_Restore(1);
    EXPECT_FALSE(Font_Exists(1));
    EXPECT_STREQ(Font_GetName(1), "<undefined>");
}

} // namespace
