// Text on the capture back end: line splitting and wrapping, the vertical
// alignment of the draw forms (read from the glyph quads), text items with
// justification, paragraphs and cut words, and when the SDF shadow pass runs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/ConsoleCapture.h"
#include "common/FontChunk.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/GraphicsFixture.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "datafile/SdfShaders.h"
#include "datafile/Shaders.h"
#include "graphics/RenderStateManager.h"
#include "shader/Shader_Main.h"
#include "shader/Shader_Native.h"
#include "shaderblob/ShaderBlob.h"

namespace {

// 'a' 10 wide, the space 5, 'W' 150; every glyph 4 x 21 on the page.
datafile::FontRecord TextFont()
{
    datafile::FontRecord f;
    f.entry = 0;
    f.glyphs = {Glyph(' ', 0, 21, 5), Glyph('W', 4, 21, 150), Glyph('a', 4, 21, 10), Glyph('b', 4, 21, 10)};
    return f;
}

// Narrows each code point to one byte up to the terminating 0. That gives right text for ASCII
// alone, which is all these tests use.
std::string Utf8(const uint32_t* text)
{
    std::string s;
    for (; *text != 0; ++text) s += char(*text);
    return s;
}

class TextLayout : public CaptureGraphics {
protected:
    void SetUp() override
    {
        // The device comes first, as the glyph page made below lives on it. Only then is the text
        // state reset and font 0 selected.
        CaptureGraphics::SetUp();
        ASSERT_TRUE(loader.Load({TextFont()}));
        // The glyph image is a page of its own.
        loader.Entry()->page = int16_t(TexturePage_CreateRenderTarget(16, 8, false, false, SURFACE_RGBA8));
        GR_Text_Reset();
        GR_Text_SetFont(0);
    }
    void TearDown() override
    {
        // The text state is shut down while the device it draws with still exists.
        GR_Text_Shutdown();
        CaptureGraphics::TearDown();
    }
    // Returns the lines as plain strings so that a test can compare them with a list; a width of
    // -1 means no wrapping. The texts are copied out before the list is cleared.
    std::vector<std::string> Split(const std::string& text, int32_t width)
    {
        TStringList lines;
        GR_Text_SplitLines(text.c_str(), width, &lines);
        std::vector<std::string> out;
        for (const TStringLine* line = lines.first; line != nullptr; line = line->next) out.push_back(Utf8(line->text));
        TStringList_Clear(&lines);
        return out;
    }
    // Every vertex drawn since the last clear, whichever batch it went into.
    std::vector<uint8_t> AllVertices()
    {
        // Vertices still waiting in the builder are not in a batch yet, so they are flushed before
        // the batches are read. A vertex takes 24 bytes: u, v, colour, x, y and z, 4 bytes each.
        VertexBuilder_Flush();
        std::vector<uint8_t> all;
        for (int32_t b = 0; b < device->BatchCount(); ++b)
            all.insert(all.end(), device->Batch(b).vertices, device->Batch(b).vertices + device->Batch(b).vertexCount * 24);
        return all;
    }
    // The top of the first glyph quad drawn since the last clear.
    float FirstQuadTop()
    {
        VertexBuilder_Flush();
        // A value no drawn quad can have stands for "nothing drawn"; the test with width 0
        // compares against it.
        if (device->BatchCount() == 0) return -1e9f;
        float y;
        std::memcpy(&y, device->Batch(0).vertices + 16, 4); // u, v, colour, x, then y
        return y;
    }
    FontChunkLoader loader;
};

TEST_F(TextLayout, LineBreaksPairAndNeverEndInAnEmptyLine)
{
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // A carriage return next to a line feed, in either order, is one break, while two equal ones
    // are two. A break at the end adds no line, but one at the start leaves an empty first line.
    const Case cases[] = {
        {"a\r\nb", {"a", "b"}},          {"a\n\rb", {"a", "b"}},          {"a\n\nb", {"a", "", "b"}},
        {"a\n", {"a"}},                  {"", {}},                        {"\na", {"", "a"}},
        {"a\r\n\nb", {"a", "", "b"}},    {"a\r\n\r\nb", {"a", "", "b"}},
    };
    for (const Case& c : cases) {
        // Unwrapped and wrapped splitting are both run. A width of 1000 is more than any row
        // needs, so wrapping must not change the result.
        EXPECT_EQ(Split(c.text, -1), c.lines) << "unwrapped: " << c.text;
        EXPECT_EQ(Split(c.text, 1000), c.lines) << "wrapped: " << c.text;
    }
}

TEST_F(TextLayout, WrappingBreaksAtSpacesAndKeepsAnOverlongWordWhole)
{
    // "aaaa" takes 40, and with the space and the next word the line would pass 60, so it breaks
    // at the space. The second word alone is wider than 60 and still stays in one piece.
    EXPECT_EQ(Split("aaaa aaaaaaa", 60), (std::vector<std::string>{"aaaa", "aaaaaaa"}));
    EXPECT_EQ(Split("aa aaaaaaaaaaaaaaa aa", 100), (std::vector<std::string>{"aa", "aaaaaaaaaaaaaaa", "aa"}));
    // The words need 20 + 3 x 5 + 20 = 55 of 30. The whole run of spaces at the break disappears:
    // it neither ends the first line nor starts the second.
    EXPECT_EQ(Split("aa   bb", 30), (std::vector<std::string>{"aa", "bb"}));
}

TEST_F(TextLayout, AWidthTooSmallForOneCharacterWarnsAndDrawsNothing)
{
    ConsoleCapture console;
    EXPECT_TRUE(Split("ab", 0).empty());
    EXPECT_EQ(console.Output(), "string \"ab\" with width 0 - unable to fit\ncallstack - \n");
    // The width argument is 0 here as well, so the draw form finds no line to draw and no batch
    // appears.
    GR_Text_Draw(10, 10, "ab", -1, 0);
    EXPECT_EQ(FirstQuadTop(), -1e9f);
}

TEST_F(TextLayout, MiddleAlignmentOfThreeLinesMovesEachFormItsOwnWay)
{
    GR_Text_SetVAlign(1);
    // Line height 21, separation 25: 10 + 25 up; the colour form (25 x 3) / 2.
    GR_Text_Draw(0, 100, "a\na\na", 25, -1);
    // The 10 is half the line height of 21, rounded down, and the 25 is half of the two
    // separations between three lines.
    EXPECT_FLOAT_EQ(FirstQuadTop(), 100 - 35 - 1 - 0.5f);
    // FirstQuadTop reads batch 0, so the earlier draw must be cleared away before the next one is
    // measured.
    device->ClearEvents();
    GR_Text_DrawColour(0, 100, "a\na\na", 25, -1, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 1);
    // 75 / 2 is cut to 37, so the colour form places the same text differently from the plain
    // form. It also lacks the extra half pixel.
    EXPECT_FLOAT_EQ(FirstQuadTop(), 100 - 37 - 1);
    device->ClearEvents();
    GR_Text_SetVAlign(2);
    GR_Text_Draw(0, 100, "a\na\na", 25, -1);
    // Bottom alignment lifts the text by its full height: one line of 21 and two separations of
    // 25, which is 71.
    EXPECT_FLOAT_EQ(FirstQuadTop(), 100 - (21 + 50) - 1 - 0.5f);
    GR_Text_SetVAlign(7);
    // An alignment outside the known range is stored as 0, not kept as 7.
    EXPECT_EQ(GR_Text_GetVAlign(), 0);
}

TEST_F(TextLayout, TurnedTextRunsAlongItsRotatedBaseline)
{
    struct Case {
        int32_t halign;
        float expected[4][2]; // top-left, top-right, bottom-right, bottom-left
    };
    // At 90 degrees the baseline runs up the screen and "down" is to the
    // right; the quad is the glyph widened by one pixel and the inset.
    // Right alignment starts the line its width (10) further down.
    const Case cases[] = {
        {0, {{98.5f, 100.5f}, {98.5f, 94.5f}, {122.5f, 95.5f}, {122.5f, 101.5f}}},
        {2, {{98.5f, 110.5f}, {98.5f, 104.5f}, {122.5f, 105.5f}, {122.5f, 111.5f}}},
    };
    for (const Case& c : cases) {
        // Leaves the second row with its own six vertices; without it AllVertices would return
        // both draws.
        device->ClearEvents();
        GR_Text_SetHAlign(c.halign);
        GR_Text_DrawTransformed(100, 100, "a", -1, -1, 1, 1, 90);
        const std::vector<uint8_t> vertices = AllVertices();
        // One glyph is two triangles, hence six vertices of 24 bytes. Vertices 3 and 5 repeat
        // corners that are already covered.
        ASSERT_EQ(vertices.size(), 6u * 24);
        // Vertices 0, 1, 2 and 4 are the corners in order.
        const int32_t vertexOfCorner[4] = {0, 1, 2, 4};
        for (int32_t corner = 0; corner < 4; ++corner) {
            float xy[2];
            // Byte 12 is where x starts, after u, v and the colour; the 8 bytes are x and y.
            std::memcpy(xy, vertices.data() + vertexOfCorner[corner] * 24 + 12, 8);
            EXPECT_NEAR(xy[0], c.expected[corner][0], 1e-4) << c.halign << " corner " << corner;
            EXPECT_NEAR(xy[1], c.expected[corner][1], 1e-4) << c.halign << " corner " << corner;
        }
    }
}

TEST_F(TextLayout, GradientsRunAcrossTheWholeLine)
{
    // "ab" is 20 wide: a spans 0..10 of it, b 10..20; top edges go from c1
    // to c2, bottom edges from c4 to c3.
    GR_Text_DrawColour(0, 0, "ab", -1, -1, 0x0000FF, 0xFF0000, 0x00FF00, 0x00FF00, 0.5f);
    const std::vector<uint8_t> vertices = AllVertices();
    ASSERT_EQ(vertices.size(), 12u * 24);
    // The two roundings differ: alpha 0.5 x 255 = 127.5 is cut to 0x7F, while the colour channels
    // at the same 127.5 come out as 0x80.
    const uint32_t half = 0x7F000000u; // alpha 0.5 as a byte
    const uint32_t midway = half | 0x800080u; // red and blue merged half way, ties to even
    // Vertices 0 to 5 belong to "a" and 6 to 11 to "b". The right edge of "a" and the left edge of
    // "b" both lie at 10 of 20, so vertices 1 and 6 must share the midway colour. The bottom
    // colours are equal, so those corners stay green.
    const struct {
        int32_t vertex;
        uint32_t colour;
    } expected[] = {{0, half | 0x0000FF}, {1, midway}, {2, half | 0x00FF00}, {4, half | 0x00FF00},
                    {6, midway},          {7, half | 0xFF0000}};
    for (const auto& e : expected) {
        uint32_t colour;
        std::memcpy(&colour, vertices.data() + e.vertex * 24 + 8, 4);
        EXPECT_EQ(colour, e.colour) << "vertex " << e.vertex;
    }
}

TEST_F(TextLayout, MeasuresFollowTheLinesAndTheSeparation)
{
    // The width is that of the widest line, 3 x 10. The height is two lines of 21, because a
    // separation of -1 falls back to the line height.
    EXPECT_EQ(GR_Text_Width("ab\naaa", -1, -1), 30);
    EXPECT_EQ(GR_Text_Height("ab\naaa", -1, -1), 42);
    // A separation too large to add up stops at the largest height.
    EXPECT_EQ(GR_Text_Height("ab\naaa\na", 2147483647, -1), 2147483647);
    // One line has no separation after it, so even the largest value does not show; the height is
    // the line's 21.
    EXPECT_EQ(GR_Text_Height("ab", 2147483647, -1), 21);
    EXPECT_EQ(GR_Text_Height("", -1, -1), 0);
    EXPECT_EQ(GR_Text_Width(nullptr, -1, -1), 0);
}

// A copy of what the tests look at in a laid-out line, so that the line list can be cleared before
// the checks.
struct ItemLine {
    std::string text;
    float x, y, gap;
    bool paragraphEnd;
};

// Runs the item layout with a fixed frame height of 200 and copies the result. The total size
// comes back through width and height, which must point to real floats.
std::vector<ItemLine> Layout(const std::string& text, float frameWidth, int32_t alignment, bool wrap, int32_t breakMode,
                             const TextItemSpacing& spacing, float* width, float* height)
{
    TStringList lines;
    GR_Text_LayoutItem(text.c_str(), &lines, frameWidth, 200, alignment, wrap, breakMode, spacing, width, height);
    std::vector<ItemLine> out;
    for (const TStringLine* l = lines.first; l != nullptr; l = l->next) out.push_back({Utf8(l->text), l->xOffset, l->yOffset, l->wordGap, l->paragraphEnd != 0});
    TStringList_Clear(&lines);
    return out;
}

TEST_F(TextLayout, JustifiedItemsSpreadOnlyInnerLinesOfSeveralWords)
{
    float width = 0, height = 0;
    // Frame 50: "aa aa" (45) fits and "aaaa" does not join it.
    const std::vector<ItemLine> lines = Layout("aa aa aaaa\naa aa", 50, 3, true, 0, {0, 0, 0}, &width, &height);
    ASSERT_EQ(lines.size(), 3u);
    // "aa aa" leaves 50 - 45 = 5, and its single gap takes all of it. "aaaa" has no gap to widen,
    // and the last line has one but ends a paragraph, so both keep 0.
    const struct {
        const char* text;
        bool paragraphEnd;
        float gap;
    } expected[] = {{"aa aa", false, 5}, {"aaaa", true, 0}, {"aa aa", true, 0}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[i].text, expected[i].text) << i;
        EXPECT_EQ(lines[i].paragraphEnd, expected[i].paragraphEnd) << i;
        EXPECT_FLOAT_EQ(lines[i].gap, expected[i].gap) << i;
    }
    // Right alignment moves each line by what the frame leaves.
    const std::vector<ItemLine> right = Layout("aa aa aaaa", 50, 2, true, 0, {0, 0, 0}, &width, &height);
    ASSERT_EQ(right.size(), 2u);
    // 50 - 45 = 5 for the first line and 50 - 40 = 10 for the second.
    EXPECT_FLOAT_EQ(right[0].x, 5);
    EXPECT_FLOAT_EQ(right[1].x, 10);
}

TEST_F(TextLayout, ParagraphSpacingOnlyWhereLinesWrap)
{
    float width = 0, height = 0;
    const std::vector<ItemLine> flat = Layout("ab\naaa", 1000, 0, false, 0, {0, 3, 100}, &width, &height);
    ASSERT_EQ(flat.size(), 2u);
    // The 3 is added between lines: 21 + 3 = 24 for the second line and 2 x 21 + 3 = 45 in all.
    // The 100 is ignored here, and without wrapping the first line is not marked as a paragraph
    // end.
    EXPECT_FLOAT_EQ(flat[1].y, 24);
    EXPECT_FALSE(flat[0].paragraphEnd);
    EXPECT_TRUE(flat[1].paragraphEnd);
    EXPECT_FLOAT_EQ(width, 30);
    EXPECT_FLOAT_EQ(height, 45);
    const std::vector<ItemLine> wrapped = Layout("ab\naaa", 1000, 0, true, 0, {0, 3, 100}, &width, &height);
    ASSERT_EQ(wrapped.size(), 2u);
    // Wrapping turns the break into a paragraph end, so the 100 now counts: 24 + 100 = 124, and 45
    // + 100 = 145 for the height.
    EXPECT_FLOAT_EQ(wrapped[1].y, 124);
    EXPECT_FLOAT_EQ(height, 145);
}

TEST_F(TextLayout, BreakModeOneCutsAWordIntoPiecesThatFit)
{
    float width = 0, height = 0;
    // Two letters take 20 of the 25 and a third would make 30, so the word of five is cut into 2,
    // 2 and 1.
    const std::vector<ItemLine> cut = Layout("aa aaaaa", 25, 0, true, 1, {0, 0, 0}, &width, &height);
    ASSERT_EQ(cut.size(), 4u);
    EXPECT_EQ(cut[0].text, "aa");
    EXPECT_EQ(cut[1].text, "aa");
    EXPECT_EQ(cut[2].text, "aa");
    EXPECT_EQ(cut[3].text, "a");
    // A character wider than the frame still makes a piece of its own.
    const std::vector<ItemLine> wide = Layout("WW", 100, 0, true, 1, {0, 0, 0}, &width, &height);
    // "W" is 150 wide in a frame of 100. Taking at least one character for a piece is what lets
    // the cutting move on.
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide[0].text, "W");
    EXPECT_EQ(wide[1].text, "W");
    // Break mode 0 does not cut words, so the same text stays one line that is wider than its
    // frame.
    const std::vector<ItemLine> whole = Layout("WW", 100, 0, true, 0, {0, 0, 0}, &width, &height);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].text, "WW");
}

TEST_F(TextLayout, AScriptShaderTurnsTheShadowPassOff)
{
    CFontQN* font = Font_Get(0);
    font->m_sdf = true;
    font->m_effectsEnabled = true;
    // The pass needs all of this together: an SDF font, effects switched on and the drop shadow
    // enabled. A pending shader then overrules it.
    font->m_effects.dropShadowEnable = 1;
    EXPECT_TRUE(Font_NeedsShadowPass(font, nullptr));
    Shader script{};
    Shader_SetPending(&script);
    EXPECT_FALSE(Font_NeedsShadowPass(font, nullptr));
    // The pending shader is a local of this test, so the global pointer must be cleared before it
    // goes out of scope.
    g_pRequestedShader = nullptr;
    font->m_effects.dropShadowEnable = 0;
    EXPECT_FALSE(Font_NeedsShadowPass(font, nullptr));
}

// The three SDF shaders from a SHDR chunk whose pixel blobs declare the
// uniforms the engine sets, each a float vector in one constant buffer.
class SdfPasses : public TextLayout {
protected:
    void SetUp() override
    {
        TextLayout::SetUp();
        // One row for each shader, matched by position with the texts from SdfShaders_Texts, and
        // each entry gives the number of float columns.
        const std::vector<std::vector<std::pair<const char*, int32_t>>> uniforms = {
            {{"qn_SDF_Dist_UV", 2}},
            {{"qn_SDF_Dist_UV", 2}, {"qn_SDF_DrawGlow", 1}, {"qn_SDF_Glow_MinMax", 2}, {"qn_SDF_Glow_Col", 4}, {"qn_SDF_DrawOutline", 1},
             {"qn_SDF_Outline_Thresh", 1}, {"qn_SDF_Outline_Col", 4}, {"qn_SDF_Core_Thresh", 1}, {"qn_SDF_Core_Col", 4}},
            {{"qn_SDF_Blur_MinMax", 2}, {"qn_SDF_Blur_Col", 4}},
        };
        std::vector<datafile::ShaderRecord> records;
        const std::vector<datafile::SdfShaderText> texts = datafile::SdfShaders_Texts();
        shaderblob::Tables vertex;
        vertex.buffers = {{"VertexConstants", 0, 320}};
        // Five 4 x 4 float matrices: 5 x 64 = 320 bytes, the size given for the buffer.
        vertex.variables = {{"qn_Matrices", 0, 0, 320, 5, 4, 4, 5}};
        vertex.signature = {{"POSITION", 0}, {"COLOR", 0}, {"TEXCOORD", 0}};
        // Every table holds a row: the blob reader trips the sanitizer on empty ones.
        vertex.resources = {{"qn_BaseTexture", 0}};
        for (size_t mode = 0; mode < 3; ++mode) {
            shaderblob::Tables pixel;
            // A uniform takes a 16-byte slot whatever its width, so the nine of the second shader
            // need 144 bytes. The offset in the loop advances by the same 16.
            pixel.buffers = {{"PixelConstants", 0, int32_t(uniforms[mode].size()) * 16}};
            int32_t at = 0;
            for (const auto& [name, columns] : uniforms[mode]) {
                pixel.variables.push_back({name, 0, at, columns * 4, 3, columns, 1, 0});
                at += 16;
            }
            pixel.resources = {{"qn_BaseTexture", 0}};
            pixel.signature = {{"TEXCOORD", 0}};
            records.push_back({false, texts[mode].name, 1, shaderblob::Blob_Build(vertex, "#version 330 core\n"),
                               shaderblob::Blob_Build(pixel, "#version 330 core\n"), {}});
        }
        datafile::DataFile file;
        datafile::Shaders_AddChunk(file, records);
        // The built file is a member, so the bytes passed to Shader_Load stay in place for the
        // whole test and not just during SetUp.
        m_shaders = file.Build();
        // Walks the chunks after the 8-byte file header. A chunk is a 4-byte tag, a 4-byte length
        // and the body, so the next one starts 8 + length further on. The condition makes sure
        // that a full tag and length can be read.
        for (size_t at = 8; at + 8 <= m_shaders.size(); at += 8 + datafile::ReadU32(m_shaders, at + 4)) {
            if (std::memcmp(m_shaders.data() + at, "SHDR", 4) == 0) {
                ASSERT_TRUE(Shader_Load(m_shaders.data() + at + 8, datafile::ReadU32(m_shaders, at + 4), m_shaders.data(),
                                        int64_t(m_shaders.size())));
            }
        }
        // Runs after the loading loop, when the three SDF shaders exist.
        Font_InitSDFShaders();
        font = Font_Get(0);
        font->m_sdf = true;
        font->m_sdfSpread = 8;
        font->m_effectsEnabled = true;
        font->m_effects.outlineEnable = 1;
        font->m_effects.dropShadowSoftness = 4;
        // Both states start at 0, so a pass that turns them to 1, and the return to 0 at its end,
        // can be seen.
        g_RenderStateManager.SetSamplerState(0, 0, 0);
        g_RenderStateManager.SetSamplerState(0, 1, 0);
    }
    void TearDown() override
    {
        // Ends a pass that a test left open. The shader pointers are cleared before
        // Shader_FreeAll, so they do not outlive the shaders, and the base class shuts down the
        // font and the device last.
        Font_EndSDF();
        g_pAppliedShader = g_pRequestedShader = nullptr;
        Shader_FreeAll();
        TextLayout::TearDown();
    }
    // Reads back the values stored for the applied shader. An applied shader must exist, which the
    // callers assert first. An unknown uniform gives an empty vector, so the comparison fails
    // instead of reading out of bounds.
    std::vector<float> Uniform(const char* name, int32_t count)
    {
        const NativeShader* pair = NativeShader_Get(g_pAppliedShader->nativeIndex);
        const int32_t at = Shader_GetUniformLocation(g_pAppliedShader, name);
        if (pair == nullptr || at < 0) return {};
        std::vector<float> out(static_cast<size_t>(count));
        std::memcpy(out.data(), pair->uniforms[at].data, size_t(count) * 4);
        return out;
    }
    CFontQN* font = nullptr;
    std::vector<uint8_t> m_shaders;
};

TEST_F(SdfPasses, EachPassSetsItsShaderThresholdsAndLinearFiltering)
{
    // Spread 8 on the 16 x 8 page: threshold(d) = 1 - (d / 16 + 0.5).
    Font_BeginSDF(font, false, nullptr);
    ASSERT_NE(g_pAppliedShader, nullptr);
    EXPECT_STREQ(g_pAppliedShader->name, "__zb_sdf_effect_shader");
    EXPECT_EQ(Uniform("qn_SDF_Dist_UV", 2), (std::vector<float>{16 * 0.4f / 8, 8 * 0.4f / 8}));
    EXPECT_EQ(Uniform("qn_SDF_DrawOutline", 1), (std::vector<float>{1}));
    // With twice the spread as the divisor, distance 1 gives 1 - (1 / 16 + 0.5) = 0.4375, and the
    // core at distance 0 gives 0.5.
    EXPECT_EQ(Uniform("qn_SDF_Outline_Thresh", 1), (std::vector<float>{0.4375f}));
    EXPECT_EQ(Uniform("qn_SDF_Core_Thresh", 1), (std::vector<float>{0.5f}));
    // Distance 32 would give 1 - (2 + 0.5) = -1.5, which the lower limit raises to 0.001.
    EXPECT_EQ(Uniform("qn_SDF_Glow_MinMax", 2), (std::vector<float>{0.001f, 0.5f})); // glow end 32 is clamped
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(0, 0), 1);
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(0, 1), 1);
    Font_EndSDF();
    EXPECT_EQ(g_pAppliedShader, nullptr);
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(0, 0), 0);
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(0, 1), 0);

    // The shadow pass blurs by half the softness; its upper edge is not clamped.
    font->m_effects.dropShadowEnable = 1;
    Font_BeginSDF(font, true, nullptr);
    ASSERT_NE(g_pAppliedShader, nullptr);
    EXPECT_STREQ(g_pAppliedShader->name, "__zb_sdf_blur_shader");
    // Softness 4 blurs 2 to either side: 1 - (2 / 16 + 0.5) = 0.375 and 1 - (-2 / 16 + 0.5) =
    // 0.625.
    EXPECT_EQ(Uniform("qn_SDF_Blur_MinMax", 2), (std::vector<float>{0.375f, 0.625f}));
    EXPECT_EQ(Uniform("qn_SDF_Blur_Col", 4), (std::vector<float>{0, 0, 0, 1}));
    Font_EndSDF();

    // Without effects the plain shader is chosen, even though outline and shadow are still enabled
    // in the font. This pass is left open for TearDown to end.
    font->m_effectsEnabled = false;
    Font_BeginSDF(font, false, nullptr);
    ASSERT_NE(g_pAppliedShader, nullptr);
    EXPECT_STREQ(g_pAppliedShader->name, "__zb_sdf_shader");
}

TEST_F(SdfPasses, AScriptShaderDrawsTheTextItself)
{
    Shader script{};
    Shader_SetPending(&script);
    Font_BeginSDF(font, false, nullptr);
    // The pass leaves the script's request in place and does not touch the sampler states, so the
    // script's shader draws with the filtering it was given.
    EXPECT_EQ(g_pRequestedShader, &script);
    EXPECT_EQ(g_RenderStateManager.GetSamplerState(0, 0), 0);
    // The shader is a local, so the request is dropped before it goes away.
    g_pRequestedShader = nullptr;
}

} // namespace
