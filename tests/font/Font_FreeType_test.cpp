// TrueType fonts on the capture back end with DejaVu Sans from the fonts
// folder: finding the file, its kerning, the glyph cache's slots and their
// reuse within a frame, a cache too small for a glyph, SDF switches and
// the effect parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "code/Code_Prototypes.h"
#include "code/ObjectBase.h"
#include "code/ObjectKinds.h"
#include "common/ConsoleCapture.h"
#include "common/FontChunk.h"
#include "font/Font_Main.h"
#include "graphics_api/GraphicsFixture.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "run/Run_Main.h"

namespace {

// Font_Add is given bare file names in these tests, so the folder has to come from here, through
// Font_SetSystemFolder in SetUp.
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// Builds the font table on top of the capture device and takes both down in reverse order.
// TearDown also puts back the two settings that outlive a test, the fonts folder and the cache
// page size.
class TrueTypeFonts : public CaptureGraphics {
protected:
    void SetUp() override
    {
        CaptureGraphics::SetUp();
        Font_Init();
        Font_SetSystemFolder(kDejaVu);
    }
    void TearDown() override
    {
        // Fonts go first, while the capture graphics their glyph caches draw through are still up.
        Font_FreeAll();
        Font_SetSystemFolder(kDefaultFontsFolder);
        // Two tests shrink this global to 64 or 8. Restoring it here rather than in the tests also
        // covers one that an ASSERT ends early.
        g_FontTexturePageSize = 1024;
        CaptureGraphics::TearDown();
    }
    // Draws the characters as one line and flushes; answers the batches.
    int32_t DrawAndCountBatches(CFontQN* font, const std::u32string& text)
    {
        // Clearing first limits the count to this call. The flush afterwards is needed because
        // quads still waiting in the vertex builder would not show up as a batch.
        device->ClearEvents();
        font->DrawLine(0, 0, reinterpret_cast<const uint32_t*>(text.c_str()), 0xFFFFFF, 1);
        VertexBuilder_Flush();
        return device->BatchCount();
    }
};

TEST_F(TrueTypeFonts, FilesAreFoundWithOrWithoutTheirExtension)
{
    ConsoleCapture console;
    EXPECT_EQ(Font_Add("NoSuchFace.ttf", 12, false, false, 32, 127), -1);
    EXPECT_NE(console.Debug().find("FreeType :: unable to find font file NoSuchFace.ttf\n"), std::string::npos) << console.Debug();
    // The failed add must not use up a slot, which is why the next font is expected at 0.
    EXPECT_EQ(Font_Count(), 0);
    const int32_t slot = Font_Add("DejaVuSans", 12, false, false, 32, 127);
    ASSERT_EQ(slot, 0);
    CFontQN* font = Font_Get(slot);
    EXPECT_TRUE(font->IsFreeType());
    EXPECT_STREQ(font->GetName(), "DejaVuSans");
    // The last character is the face's greatest below 65536.
    EXPECT_GT(font->GetLast(), 255);
    EXPECT_EQ(font->GetFirst(), 32);
    EXPECT_EQ(font->m_texelInset, 0.0f);
    // Glyphs are not cached until drawn.
    EXPECT_EQ(font->FindGlyph('H', false)->x, -1);
    // Adding the same face again makes a second font in slot 1; it does not return the one already
    // loaded.
    EXPECT_EQ(Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127), 1);
}

TEST_F(TrueTypeFonts, TheKernTableMovesPairsOfTheFirstToLastRange)
{
    // DejaVu Sans kerns "A" before "V" and "T" before "o" inwards.
    CFontQN* font = Font_Get(Font_Add("DejaVuSans.ttf", 24, false, false, 32, 127));
    ASSERT_NE(font, nullptr);
    // Kerning is stored with the right-hand glyph of a pair and looked up by the character before
    // it, so 'V' is asked about 'A'. A negative amount pulls 'V' to the left.
    EXPECT_LT(font->FindGlyph('V', false)->KerningAfter('A'), 0);
    EXPECT_LT(font->GetAdvanceKerned('A', 'V'), font->GetAdvance('V'));
    EXPECT_EQ(font->FindGlyph('V', false)->KerningAfter('x'), 0);
    const uint32_t av[] = {'A', 'V', 0};
    // 'A' starts the line and has its plain advance; only 'V' takes the kerned one.
    EXPECT_EQ(font->GetStringWidth(av, 0), font->GetAdvance('A') + font->GetAdvanceKerned('A', 'V'));
}

TEST_F(TrueTypeFonts, ReusingASlotDrawnThisFrameFlushesTheBatchFirst)
{
    // Has to be set before Font_Add, so that the font gets a page too small for the 26 letters
    // drawn below.
    g_FontTexturePageSize = 64;
    CFontQN* font = Font_Get(Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127));
    ASSERT_NE(font, nullptr);
    std::u32string glyphs;
    for (char32_t c = 'A'; c <= 'Z'; ++c) glyphs += c;
    // Drawn once, the cells fit the tallest and widest; an emptied grid of
    // that size then fills in drawing order.
    g_FrameNumber = 100;
    DrawAndCountBatches(font, glyphs);
    FontGlyphCache_Reset(&font->m_cache);
    // Read only after the first drawing and the reset, since the cell size settled there decides
    // how many slots fit.
    const int32_t slots = font->m_cache.slotCount;
    ASSERT_GT(slots, 1);
    // With 26 slots or more, substr would stop at 'Z' and no slot would have to be reused. With 10
    // slots, for example, the text is A to K and K takes the slot of A.
    ASSERT_LT(size_t(slots), glyphs.size());
    const std::u32string oneTooMany = glyphs.substr(0, size_t(slots) + 1);
    g_FrameNumber = 101;
    // The last glyph takes the first one's slot, whose quad is in the batch.
    EXPECT_EQ(DrawAndCountBatches(font, oneTooMany), 2);
    // 'A' lost its slot to the last glyph, so it reads as uncached again.
    EXPECT_EQ(font->FindGlyph(oneTooMany[0], false)->x, -1);
    g_FrameNumber = 102;
    // In a later frame the same reuse needs no flush.
    EXPECT_EQ(DrawAndCountBatches(font, oneTooMany.substr(0, 1)), 1);
    // TearDown does not touch the frame number, so it goes back to 0 here.
    g_FrameNumber = 0;
}

TEST_F(TrueTypeFonts, ACacheTooSmallLeavesTheGlyphUncachedWithTheMessage)
{
    g_FontTexturePageSize = 8;
    CFontQN* font = Font_Get(Font_Add("DejaVuSans.ttf", 24, false, false, 32, 127));
    ASSERT_NE(font, nullptr);
    ConsoleCapture console;
    const FontGlyph* g = font->FindGlyph('W', true);
    EXPECT_EQ(g->x, -1);
    EXPECT_EQ(g->y, -1);
    // rfind with position 0 can match only at the very start, so this is a prefix test. The bounds
    // that follow depend on the face and are left open.
    EXPECT_EQ(console.Debug().rfind("ERROR: Font cache too small for font glyph - cache size is 8x8, glyph bounds are 0,0 to ", 0), 0u)
        << console.Debug();
}

TEST_F(TrueTypeFonts, SDFSwitchesOnlyForTrueTypeFonts)
{
    CFontQN* font = Font_Get(Font_Add("DejaVuSans.ttf", 12, false, false, 32, 127));
    ASSERT_NE(font, nullptr);
    // Cached first, so that the -1 after the switch shows a rebuilt cache and not a glyph that was
    // never stored.
    font->FindGlyph('H', true);
    font->EnableSDF(true);
    EXPECT_TRUE(font->IsSDFEnabled());
    EXPECT_EQ(font->FindGlyph('H', false)->x, -1); // the cache was rebuilt
    font->SetSDFSpread(12);
    EXPECT_EQ(font->GetSDFSpread(), 12);
    FontChunkLoader loader;
    datafile::FontRecord data;
    data.glyphs = {Glyph('A', 2, 2, 3)};
    ASSERT_TRUE(loader.Load({data}));
    // After the chunk load, slot 0 holds the data font, so the TrueType pointer above is not used
    // any more.
    CFontQN* dataFont = Font_Get(0);
    // Taken before the calls, so the test needs no fixed default: setting 20 must leave whatever
    // was there.
    const int32_t spread = dataFont->GetSDFSpread();
    dataFont->EnableSDF(true);
    dataFont->SetSDFSpread(20);
    EXPECT_FALSE(dataFont->IsSDFEnabled());
    EXPECT_EQ(dataFont->GetSDFSpread(), spread);
}

// The caller owns the struct in the returned value and must release it with Value_Free.
RValue NewStruct()
{
    RValue v;
    Value_InitUnset(&v);
    Value_NewStruct(&v);
    Struct_MakePlain(&v);
    return v;
}

TEST(FontEffects, MembersAreClampedAndBothColourSpellingsRead)
{
    CFontQN font;
    RValue params = NewStruct();
    params.obj->SetMemberReal("coreAlpha", 3, VALUE_FLAGS_ALL);
    params.obj->SetMemberReal("glowEnd", -5, VALUE_FLAGS_ALL);
    params.obj->SetMemberReal("thickness", 40, VALUE_FLAGS_ALL);
    // NAN compares false with every number, so the limit it ends at depends on how the clamp is
    // written. The expectation below pins the upper one.
    params.obj->SetMemberReal("outlineDistance", NAN, VALUE_FLAGS_ALL);
    params.obj->SetMemberReal("dropShadowOffsetX", -100, VALUE_FLAGS_ALL);
    params.obj->SetMemberReal("glowColor", 0x123456, VALUE_FLAGS_ALL);
    params.obj->SetMemberBool("outlineEnable", true, VALUE_FLAGS_ALL);
    font.SetEffects(params.obj);
    EXPECT_EQ(font.m_effects.coreAlpha, 1.0f);
    EXPECT_EQ(font.m_effects.glowEnd, 0.0f);
    EXPECT_EQ(font.m_effects.thickness, 32.0f);
    EXPECT_EQ(font.m_effects.outlineDistance, 64.0f); // not a number: the upper limit
    EXPECT_EQ(font.m_effects.dropShadowOffsetX, -100.0f);
    EXPECT_EQ(font.m_effects.glowColour, 0x123456u);
    EXPECT_EQ(font.m_effects.outlineEnable, 1);
    EXPECT_EQ(font.m_effects.dropShadowColour, 0xFF000000u); // untouched default
    Value_Free(&params);
    // A null struct changes nothing: glowColour still reads 0x123456 in the GetEffects result
    // below, not a default.
    font.SetEffects(nullptr);
    EXPECT_EQ(font.m_effects.coreAlpha, 1.0f);

    RValue out;
    Value_InitUnset(&out);
    font.GetEffects(&out);
    ASSERT_EQ(Value_Kind(&out), VALUE_OBJECT);
    const char* const booleans[] = {"glowEnable", "outlineEnable", "dropShadowEnable"};
    const char* const reals[] = {"thickness", "coreColour", "coreAlpha", "glowStart", "glowEnd", "glowColour", "glowAlpha",
                                 "outlineDistance", "outlineColour", "outlineAlpha", "dropShadowSoftness", "dropShadowOffsetX",
                                 "dropShadowOffsetY", "dropShadowColour", "dropShadowAlpha"};
    // The 99 stands for a missing member, so the failure names it and Value_Kind is not called on
    // a member that is not there.
    for (const char* name : booleans) EXPECT_EQ(out.obj->HasMember(name) ? Value_Kind(out.obj->FindMember(name)) : 99u, VALUE_BOOL) << name;
    for (const char* name : reals) EXPECT_EQ(out.obj->HasMember(name) ? Value_Kind(out.obj->FindMember(name)) : 99u, VALUE_REAL) << name;
    EXPECT_EQ(out.obj->FindMember("glowColour")->real, double(0x123456));
    // Both spellings are read, but only "glowColour" is written back.
    EXPECT_FALSE(out.obj->HasMember("glowColor"));
    Value_Free(&out);
}

} // namespace
