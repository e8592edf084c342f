// The draw state and the primitive back ends on the capture back end: the
// colour and alpha rules, circle precision, corner ids, and the exact
// vertices, kinds and formats each shape hands to the batch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <deque>
#include <vector>

#include "base/Colour.h"
#include "code/Code_Function.h"
#include "code/TestModule.h"
#include "code/ValueTestKit.h"
#include "common/ScriptErrorCapture.h"
#include "function/Function_GPU.h"
#include "function/Function_Graphics.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/GraphicsFixture.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "path/Path_Class.h"

namespace {

// Draws shapes through the drawing calls and compares the recorded batches with exact positions,
// colours, kinds and counts. The fixture sets the global draw state to known values before a test;
// Batches then flushes, copies out what was recorded and empties the device, so one test can check
// many cases in a row. The copied bytes are read back as Vertex16 or Vertex24, whichever fits the
// batch's format. Tests of the built-ins add a filled function table on top and call handlers by
// name. The draw state is global, so what a test changes has to be set back for the next.
struct XY {
    float x, y;
};

// Starts a test with opaque white, depth 0, corner numbers off, the primitive offset on and the
// default circle precision. Expected positions therefore include the offset unless a test turns it
// off first.
class Shapes : public CaptureGraphics {
protected:
    void SetUp() override
    {
        TestRun_Reset(true);
        CaptureGraphics::SetUp();
        g_DrawAlpha = 255;
        g_DrawColour = 0xFFFFFFFFu;
        g_DrawDepth = 0;
        g_CornerIdEnabled = false;
        Draw_SetPrimitiveOffset(true);
        Draw_InitCircleTables();
    }
    void TearDown() override
    {
        // Several tests switch the offset off and leave it so; this puts it back for whatever runs
        // next.
        Draw_SetPrimitiveOffset(true);
        CaptureGraphics::TearDown();
        TestRun_Reset(false);
    }
    // Flushes and returns the batches recorded since the last call.
    std::vector<CaptureBatch> Batches()
    {
        // Vertices wait in the builder until a flush, so without this the last shape drawn would
        // be missing from the result.
        VertexBuilder_Flush();
        std::vector<CaptureBatch> batches;
        for (int32_t i = 0; i < device->BatchCount(); ++i) {
            // The device frees its copies on clearing; the fixture keeps its own.
            CaptureBatch batch = device->Batch(i);
            // The copies stay for the fixture's whole life, so batches from earlier calls remain
            // readable, and a test may take Batches().at(0) out of the temporary vector and still
            // read its vertices.
            kept.emplace_back(batch.vertices, batch.vertices + batch.bytes);
            batch.vertices = kept.back().data();
            batches.push_back(batch);
        }
        device->ClearEvents();
        return batches;
    }
    std::deque<std::vector<uint8_t>> kept;
    // V has to match the batch's format: Vertex16 for VERTEX_FORMAT_COLOUR, Vertex24 for
    // VERTEX_FORMAT_TEXTURED. The copy takes sizeof(V) bytes per vertex without checking, so a
    // larger V would read past the recorded data.
    template <typename V> static std::vector<V> Vertices(const CaptureBatch& batch)
    {
        std::vector<V> v(size_t(batch.vertexCount));
        std::memcpy(v.data(), batch.vertices, sizeof(V) * v.size());
        return v;
    }
    // Only for textured batches; shapes in the colour format, such as circles and thick lines, go
    // through Vertices<Vertex16> instead.
    static std::vector<XY> Positions24(const CaptureBatch& batch)
    {
        std::vector<XY> out;
        for (const Vertex24& v : Vertices<Vertex24>(batch)) out.push_back({v.x, v.y});
        return out;
    }
};

void ExpectPositions(const std::vector<XY>& actual, const std::vector<XY>& expected)
{
    // A differing size ends this helper before the loop can index past the shorter list, but the
    // calling test goes on.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(actual[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(actual[i].y, expected[i].y) << i;
    }
}

TEST(DrawState, AlphaIsStoredAsATruncatedClampedByte)
{
    // 0.5 x 255 is 127.5, stored as 127. Values outside 0 to 1 clamp to the nearer end, and NAN
    // gives 0. The low 24 bits of the colour must survive the change.
    const struct {
        float alpha;
        int32_t byte;
    } cases[] = {{0.5f, 127}, {2.0f, 255}, {-1.0f, 0}, {1.0f, 255}, {NAN, 0}};
    for (const auto& c : cases) {
        g_DrawColour = 0xFF123456u;
        Draw_SetAlpha(c.alpha);
        EXPECT_EQ(g_DrawAlpha, c.byte) << c.alpha;
        EXPECT_EQ(g_DrawColour, uint32_t(c.byte) << 24 | 0x123456u) << c.alpha;
    }
    Draw_SetAlpha(0.5f);
    // Reading back goes through the stored byte, so 0.5 returns as 127 / 255, about 0.498.
    EXPECT_FLOAT_EQ(Draw_GetAlpha(), 127.0f / 255.0f);
    // A new colour keeps the alpha byte on top.
    Draw_SetColour(0x00FF00);
    EXPECT_EQ(g_DrawColour, 0x7F00FF00u);
    // These plain tests have no fixture to restore the globals, so the alpha is made opaque again
    // by hand.
    Draw_SetAlpha(1.0f);
}

TEST(DrawState, CirclePrecisionIsAMultipleOfFourBetweenFourAndSixtyFour)
{
    // The count is rounded down to a multiple of four and held within 4 to 64: 30 gives 28 and 63
    // gives 60, while 3 and -5 are raised to 4.
    const int32_t cases[][2] = {{3, 4}, {7, 4}, {30, 28}, {63, 60}, {65, 64}, {-5, 4}, {64, 64}, {24, 24}};
    for (const auto& c : cases) {
        Draw_SetCirclePrecision(c[0]);
        EXPECT_EQ(Draw_GetCirclePrecision(), c[1]) << c[0];
        // The last entry closes the outline on the first.
        EXPECT_NEAR(g_CircleCos[c[1]], 1.0f, 1e-6f);
        EXPECT_NEAR(g_CircleSin[c[1]], 0.0f, 1e-5f);
        // With a multiple of four, a quarter of the steps is exactly a quarter turn. For 28 steps
        // that is entry 7, where the sine is 1.
        EXPECT_NEAR(g_CircleSin[c[1] / 4], 1.0f, 1e-6f);
    }
    Draw_InitCircleTables();
    EXPECT_EQ(Draw_GetCirclePrecision(), 24);
}

TEST(DrawState, ColourArithmetic)
{
    // Red sits in the low byte. Colour_MakeRGB does not cut its parts to a byte, so a red of 256
    // spills into green, while Colour_MakeRGB8 keeps the low byte and turns 261 into 5.
    EXPECT_EQ(Colour_MakeRGB(256, 0, 0), 256);
    EXPECT_EQ(Colour_MakeRGB(1, 2, 3), 0x030201);
    EXPECT_EQ(Colour_MakeRGB8(256 + 5, 0, 0), 5u);
    // Halfway between 0 and 255 is 127.5, which comes out as 128 (0x80): merging rounds up here,
    // where storing an alpha truncates.
    EXPECT_EQ(Colour_Merge(0x000000, 0xFFFFFF, 0.5f), 0x808080u);
    // Hue runs on a scale of 255, so a third of the circle is 85: red 0, green 85, blue 170.
    EXPECT_FLOAT_EQ(Colour_ToHSV(0x0000FF).hue, 0.0f);
    EXPECT_FLOAT_EQ(Colour_ToHSV(0x00FF00).hue, 85.0f);
    EXPECT_FLOAT_EQ(Colour_ToHSV(0xFF0000).hue, 170.0f);
    EXPECT_FLOAT_EQ(Colour_ToHSV(0x808080).saturation, 0.0f);
}

TEST(DrawState, CornerColoursCarryTheCornerNumberWhenAsked)
{
    // The corner number takes the place of two colour bits: its low bit goes into bit 0 (lowest of
    // red) and its high bit into bit 16 (lowest of blue). For 0x0000FF, corner 2 clears bit 0 and
    // sets bit 16, giving 0x0100FE. Alpha is clamped and truncated as in Draw_SetAlpha.
    const struct {
        bool ids;
        uint32_t colour;
        float alpha;
        uint32_t expected[4];
    } cases[] = {
        {false, 0xFFFFFF, 1.0f, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        {true, 0xFFFFFF, 1.0f, {0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE, 0xFFFFFFFF}},
        {true, 0x0000FF, 1.0f, {0xFF0000FE, 0xFF0000FF, 0xFF0100FE, 0xFF0100FF}},
        {false, 0x0000FF, 0.5f, {0x7F0000FF, 0x7F0000FF, 0x7F0000FF, 0x7F0000FF}},
        {false, 0x123456, 3.0f, {0xFF123456, 0xFF123456, 0xFF123456, 0xFF123456}},
    };
    for (const auto& c : cases) {
        g_CornerIdEnabled = c.ids;
        uint32_t out[4];
        Draw_GetCornerColours(c.colour, c.alpha, out);
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.expected[i]) << std::hex << c.colour << " corner " << i;
    }
    g_CornerIdEnabled = false;
}

TEST_F(Shapes, AnOutlinedRectangleIsAStripAndItsCornerPoints)
{
    Draw_Rectangle(10, 10, 20, 20, true);
    const std::vector<CaptureBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].kind, PRIMITIVE_LINE_STRIP);
    EXPECT_EQ(batches[0].formatCode, VERTEX_FORMAT_TEXTURED);
    // The strip repeats its first point to close the outline. The far corner 20 arrives as 21.01,
    // as worked out in the next test.
    ExpectPositions(Positions24(batches[0]), {{10, 10}, {21.01f, 10}, {21.01f, 21.01f}, {10, 21.01f}, {10, 10}});
    EXPECT_EQ(batches[1].kind, PRIMITIVE_POINT_LIST);
    ExpectPositions(Positions24(batches[1]), {{10, 10}, {21.01f, 10}, {21.01f, 21.01f}, {10, 21.01f}});
    for (const Vertex24& v : Vertices<Vertex24>(batches[0])) EXPECT_EQ(v.colour, 0xFFFFFFFFu);
}

TEST_F(Shapes, RectangleCornersAreOrderedAfterTheSecondIsOffset)
{
    // With the offset on, the second corner gains 1, then the corners are sorted, then a far edge
    // on a whole number gains 0.01. In the first case 10 becomes 11 and, after sorting, is the
    // near edge, while 20 becomes the far edge at 20.01. In the last case 20.5 ends as 21.5
    // without the hundredth.
    const struct {
        bool offset;
        float x1, y1, x2, y2;
        XY topLeft, bottomRight;
    } cases[] = {
        {true, 20, 20, 10, 10, {11, 11}, {20.01f, 20.01f}},
        {false, 10, 10, 20, 20, {10, 10}, {20, 20}},
        {true, 10.5f, 10, 20.5f, 20, {10.5f, 10}, {21.5f, 21.01f}},
    };
    for (const auto& c : cases) {
        Draw_SetPrimitiveOffset(c.offset);
        Draw_Rectangle(c.x1, c.y1, c.x2, c.y2, false);
        const std::vector<CaptureBatch> batches = Batches();
        ASSERT_EQ(batches.size(), 1u);
        EXPECT_EQ(batches[0].kind, PRIMITIVE_TRIANGLE_LIST);
        const XY tl = c.topLeft, br = c.bottomRight;
        // Two triangles share the diagonal: top left, top right, bottom right, then bottom right,
        // bottom left, top left. Other tests rely on this order when they pick a vertex by index.
        ExpectPositions(Positions24(batches[0]), {tl, {br.x, tl.y}, br, br, {tl.x, br.y}, tl});
    }
}

TEST_F(Shapes, ExplicitColoursTakeTheDrawAlpha)
{
    Draw_SetAlpha(0.5f);
    Draw_RectangleColour(0, 0, 4, 4, 0x0000FF, 0x00FF00, 0xFF0000, 0x123456, false);
    const std::vector<Vertex24> v = Vertices<Vertex24>(Batches().at(0));
    // The four colours go clockwise from the top left, so vertices 2 and 3 share the third and
    // vertices 0 and 5 the first. Alpha 0.5 becomes the top byte 0x7F.
    const uint32_t expected[6] = {0x7F0000FF, 0x7F00FF00, 0x7FFF0000, 0x7FFF0000, 0x7F123456, 0x7F0000FF};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(v[size_t(i)].colour, expected[i]) << i;
}

TEST_F(Shapes, ZeroLengthLinesAndArrowsDrawNothing)
{
    Draw_Line(5, 5, 5, 5);
    Draw_LineWidth(5, 5, 5, 5, 3);
    Draw_Arrow(5, 5, 5, 5, 4);
    EXPECT_TRUE(Batches().empty());
}

TEST_F(Shapes, AThickLineIsTwoTrianglesAcrossItsWidth)
{
    Draw_SetPrimitiveOffset(false);
    Draw_LineWidthColour(0, 0, 10, 0, 4, 0x0000FF, 0x00FF00);
    const CaptureBatch batch = Batches().at(0);
    EXPECT_EQ(batch.kind, PRIMITIVE_TRIANGLE_LIST);
    EXPECT_EQ(batch.formatCode, VERTEX_FORMAT_COLOUR);
    const std::vector<Vertex16> v = Vertices<Vertex16>(batch);
    // A width of 4 puts the edges 2 above and 2 below the line y = 0. The first colour belongs to
    // the two corners at x = 0, the second to those at x = 10.
    const XY expected[6] = {{0, 2}, {10, 2}, {10, -2}, {10, -2}, {0, -2}, {0, 2}};
    const uint32_t colours[6] = {0xFF0000FF, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF0000FF, 0xFF0000FF};
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[size_t(i)].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(v[size_t(i)].y, expected[i].y) << i;
        EXPECT_EQ(v[size_t(i)].colour, colours[i]) << i;
    }
}

TEST_F(Shapes, AnArrowHeadIsNeverLongerThanTheArrow)
{
    Draw_SetPrimitiveOffset(false);
    Draw_Arrow(0, 0, 6, 0, 100);
    const std::vector<CaptureBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].kind, PRIMITIVE_LINE_LIST);
    // The asked size of 100 is cut to the arrow's length of 6, so the head reaches from x = 0 to
    // the tip at x = 6. Its base is 2 to either side, a third of that length.
    ExpectPositions(Positions24(batches[1]), {{0, 2}, {6, 0}, {0, -2}});
}

TEST_F(Shapes, CircleAndRoundRectangleCountsFollowThePrecision)
{
    Draw_SetCirclePrecision(4);
    Draw_Circle(10, 10, 5, false);
    Draw_RoundRect(0, 0, 40, 20, 10, 10, false);
    Draw_Circle(10, 10, 5, true);
    Draw_RoundRect(0, 0, 40, 20, 10, 10, true);
    const std::vector<CaptureBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 4u);
    // With four steps a filled circle is 4 triangles, 12 vertices, and its outline 4 points plus
    // the closing one. The round rectangle has 8 rim points, two for a corner: 8 triangles make 24
    // vertices, and the outline has 9 points.
    const struct {
        int32_t kind;
        uint32_t format;
        int32_t count;
    } expected[] = {
        {PRIMITIVE_TRIANGLE_LIST, VERTEX_FORMAT_COLOUR, 12},
        {PRIMITIVE_TRIANGLE_LIST, VERTEX_FORMAT_TEXTURED, 24},
        {PRIMITIVE_LINE_STRIP, VERTEX_FORMAT_COLOUR, 5},
        {PRIMITIVE_LINE_STRIP, VERTEX_FORMAT_TEXTURED, 9},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(batches[i].kind, expected[i].kind) << i;
        EXPECT_EQ(batches[i].formatCode, expected[i].format) << i;
        EXPECT_EQ(batches[i].vertexCount, expected[i].count) << i;
    }
    // A diamond: (centre, rim i, rim i + 1), the last closing on the first.
    const std::vector<Vertex16> fan = Vertices<Vertex16>(batches[0]);
    // The offset moves the centre from 10 to 11, and radius 5 puts the rim at 16 and 6. The fifth
    // entry repeats the first so that the last triangle can read entry i + 1.
    const XY diamond[5] = {{16, 11}, {11, 16}, {6, 11}, {11, 6}, {16, 11}};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(fan[size_t(3 * i)].x, 11);
        EXPECT_FLOAT_EQ(fan[size_t(3 * i)].y, 11);
        EXPECT_NEAR(fan[size_t(3 * i + 1)].x, diamond[i].x, 1e-5);
        EXPECT_NEAR(fan[size_t(3 * i + 1)].y, diamond[i].y, 1e-5);
        EXPECT_NEAR(fan[size_t(3 * i + 2)].x, diamond[i + 1].x, 1e-5);
        EXPECT_NEAR(fan[size_t(3 * i + 2)].y, diamond[i + 1].y, 1e-5);
    }
    // The circle's rim starts on +x of the offset centre, then turns down.
    const std::vector<Vertex16> rim = Vertices<Vertex16>(batches[2]);
    EXPECT_FLOAT_EQ(rim[0].x, 16);
    EXPECT_FLOAT_EQ(rim[0].y, 11);
    EXPECT_NEAR(rim[1].x, 11, 1e-5);
    EXPECT_NEAR(rim[1].y, 16, 1e-5);
}

TEST_F(Shapes, HealthBarFillsByAmountAndSkipsTheBarAtZero)
{
    Draw_SetPrimitiveOffset(false);
    // The amount is a percentage of the 100 pixel width: 50 ends the bar at x = 50 and 100.5 is
    // held at 100. At 0 or below only the back and its border are left, two shapes instead of
    // four.
    const struct {
        float amount;
        int32_t batches;
        float right;
    } cases[] = {{-5, 2, 0}, {0, 2, 0}, {50, 4, 50}, {100.5f, 4, 100}};
    for (const auto& c : cases) {
        Draw_Healthbar(0, 0, 100, 10, c.amount, 0x202020, 0x0000FF, int32_t(Colour_Merge(0x0000FF, 0x00FF00, 0.5f)), 0x00FF00, 0, true, true);
        const std::vector<CaptureBatch> batches = Batches();
        // Back, its border (a strip and its points), the bar and its border.
        int32_t shapes = 0;
        // Point lists are left out of the count because an outline adds one for its corners beside
        // its strip.
        for (const CaptureBatch& b : batches) shapes += b.kind == PRIMITIVE_POINT_LIST ? 0 : 1;
        EXPECT_EQ(shapes, c.batches) << c.amount;
        if (c.batches == 4) {
            const CaptureBatch* bar = nullptr;
            int32_t filled = 0;
            for (const CaptureBatch& b : batches)
                if (b.kind == PRIMITIVE_TRIANGLE_LIST && ++filled == 2) bar = &b;
            ASSERT_NE(bar, nullptr);
            EXPECT_FLOAT_EQ(Positions24(*bar)[1].x, c.right) << c.amount;
        }
    }
}

TEST_F(Shapes, PrimitivesKeepAtMostOneThousandAndOneVertices)
{
    Draw_PrimitiveBegin(PRIMITIVE_POINT_LIST, -1);
    // The last four of the 1005 calls are dropped without an error, and the count stays at 1001.
    for (int32_t i = 0; i < 1005; ++i) Draw_Vertex(float(i), 0);
    EXPECT_EQ(g_PrimitiveCount, 1001);
    Draw_PrimitiveEnd();
    const std::vector<CaptureBatch> batches = Batches();
    int32_t total = 0;
    // Summing over the batches keeps the check independent of how the points are split up.
    for (const CaptureBatch& b : batches) total += b.vertexCount;
    EXPECT_EQ(total, 1001);
    // No offset on collected vertices.
    EXPECT_FLOAT_EQ(Positions24(batches.at(0))[0].x, 0);
}

TEST_F(Shapes, APrimitiveDrawsOnlyWholePrimitives)
{
    // What matters is having enough vertices for one primitive: 2 for a triangle list or 1 for a
    // line strip draw nothing. Once there are enough, the full count is passed on, so a triangle
    // list of 5 hands over all 5 and not 3. Kind 7 draws nothing, however many vertices it has.
    const struct {
        int32_t kind;
        int32_t vertices;
        int32_t drawn;
    } cases[] = {{PRIMITIVE_TRIANGLE_LIST, 5, 5}, {PRIMITIVE_TRIANGLE_LIST, 2, 0}, {PRIMITIVE_LINE_STRIP, 1, 0},
                 {PRIMITIVE_TRIANGLE_FAN, 3, 3}, {7, 6, 0}};
    for (const auto& c : cases) {
        Draw_PrimitiveBegin(c.kind, -1);
        for (int32_t i = 0; i < c.vertices; ++i) Draw_VertexColour(float(i), float(i % 2), 0x0000FF, 0.5f);
        Draw_PrimitiveEnd();
        const std::vector<CaptureBatch> batches = Batches();
        const int32_t drawn = batches.empty() ? 0 : batches[0].vertexCount;
        EXPECT_EQ(drawn, c.drawn) << c.kind << "/" << c.vertices;
        if (drawn > 0) {
            EXPECT_EQ(Vertices<Vertex24>(batches[0])[0].colour, 0x7F0000FFu);
        }
    }
}

TEST_F(Shapes, APrimitiveTakesOnlyTexturesTheRuntimeKnows)
{
    // -1 stands for no texture and is accepted. The other numbers are neither a page that exists
    // here nor a registered entry, so they raise the script error.
    const struct {
        int64_t texture;
        bool illegal;
    } cases[] = {{-1, false}, {5000, true}, {16384, true}, {int64_t(0x7FFF12345678), true}};
    for (const auto& c : cases) {
        const std::string error = ScriptError_Capture([&] { Draw_PrimitiveBegin(PRIMITIVE_TRIANGLE_LIST, c.texture); });
        TestRun_Reset(true);
        EXPECT_EQ(error.find("Illegal texture supplied.") != std::string::npos, c.illegal) << c.texture << ": " << error;
        // A refused texture must leave no entry and page -1 behind, the same state as drawing
        // without a texture.
        EXPECT_EQ(g_PrimitiveEntry, nullptr);
        EXPECT_EQ(g_PrimitiveTexture, -1);
    }
}

TEST_F(Shapes, AKnownTextureHandleMapsCoordinatesOntoItsPage)
{
    const std::vector<uint32_t> pixels(8 * 4, 0xFFFFFFFFu);
    const int32_t page = TexturePage_CreateFromPixels(8, 4, pixels.data(), int32_t(pixels.size() * 4), SURFACE_RGBA8, 0);
    ASSERT_GE(page, 0);
    TexturePageEntry entry{};
    entry.sourceX = 2;
    entry.sourceY = 1;
    entry.targetWidth = 4;
    entry.targetHeight = 2;
    entry.page = int16_t(page);
    TexturePage_RegisterEntry(&entry);
    // A texture handle is the address of its registered entry, carried as a 64-bit number.
    const int64_t handle = int64_t(reinterpret_cast<uintptr_t>(&entry));
    Draw_PrimitiveBegin(PRIMITIVE_TRIANGLE_LIST, handle);
    EXPECT_EQ(g_PrimitiveEntry, &entry);
    EXPECT_EQ(g_PrimitiveTexture, page);
    Draw_VertexTexture(0, 0, 1, 1);
    // Coordinates are scaled to the entry's size, moved by its place and divided by the page's
    // size: u = (1 x 4 + 2) / 8 = 0.75 and v = (1 x 2 + 1) / 4 = 0.75.
    EXPECT_FLOAT_EQ(g_PrimitiveVertices[0].u, (4.0f + 2.0f) / 8.0f);
    EXPECT_FLOAT_EQ(g_PrimitiveVertices[0].v, (2.0f + 1.0f) / 4.0f);
    // The page index itself is a texture too, and texture arguments name
    // the handle's page.
    Draw_PrimitiveBegin(PRIMITIVE_TRIANGLE_LIST, page);
    EXPECT_EQ(g_PrimitiveTexture, page);
    EXPECT_EQ(g_PrimitiveEntry, nullptr);
    // A registered handle gives its page and small numbers pass through unchanged, while a large
    // number that is no known handle gives -1, as a null argument does.
    const struct {
        int64_t value;
        int32_t index;
    } args[] = {{handle, page}, {page, page}, {-1, -1}, {0, 0}, {int64_t(0x7FFF12345678), -1}};
    for (const auto& a : args) {
        RValue value;
        Value_InitReal(&value, 0);
        value.kind = VALUE_INT64;
        value.i64 = a.value;
        EXPECT_EQ(Resource_IndexFromArg(&value), a.index) << a.value;
    }
    EXPECT_EQ(Resource_IndexFromArg(nullptr), -1);
    // The entry is a local variable, so it has to be forgotten before the test ends, or the
    // registry would keep the address of a dead object.
    TexturePage_ForgetEntry(&entry);
    // A forgotten handle is just a number again.
    EXPECT_NE(ScriptError_Capture([&] { Draw_PrimitiveBegin(PRIMITIVE_TRIANGLE_LIST, handle); }).find("Illegal texture supplied."), std::string::npos);
    TestRun_Reset(true);
}

TEST_F(Shapes, APathDrawsOneStripPointPerFourPixelsOfLength)
{
    // The number of points is the length times 0.25, rounded, so a length of 1 gives none and
    // draws nothing. The closed path has six points spaced at sixths of its full length, 20 / 6
    // pixels apart, going out to 110 and back.
    const struct {
        float length;
        bool closed;
        bool absolute;
        XY at;
        std::vector<XY> points;
    } cases[] = {
        // From (20, 10): 10 x 0.25 = 2.5 rounds to the even 2, so t = 0
        // and 0.5, moved so that the start lies at (100, 50).
        {10, false, false, {100, 50}, {{100, 50}, {105, 50}}},
        // Absolute (as draw_path asks it, at 0, 0): the path's own place.
        {10, false, true, {0, 0}, {{20, 10}, {25, 10}}},
        {1, false, false, {100, 50}, {}},
        // Closed, the way back counts: length 20, 5 points and the closing one.
        {10, true, false, {100, 50}, {{100, 50}, {100 + 20.0f / 6, 50}, {100 + 40.0f / 6, 50}, {110, 50}, {100 + 40.0f / 6, 50}, {100 + 20.0f / 6, 50}}},
    };
    for (const auto& c : cases) {
        CPath path;
        path.SetClosed(c.closed);
        path.AddPoint(20, 10, 100);
        path.AddPoint(20 + c.length, 10, 100);
        path.Draw(c.at.x, c.at.y, c.absolute);
        const std::vector<CaptureBatch> batches = Batches();
        if (c.points.empty()) {
            EXPECT_TRUE(batches.empty()) << c.length;
            continue;
        }
        ASSERT_EQ(batches.size(), 1u);
        EXPECT_EQ(batches[0].kind, PRIMITIVE_LINE_STRIP);
        std::vector<XY> got;
        for (const Vertex16& v : Vertices<Vertex16>(batches[0])) got.push_back({v.x, v.y});
        ExpectPositions(got, c.points);
    }
}

// The built-ins' own argument rules, called through the registered table.
class ShapeBuiltins : public Shapes {
protected:
    void SetUp() override
    {
        Shapes::SetUp();
        // The table is emptied before registering, so the names found are those
        // Graphics_InitFunctions adds; TearDown empties it again.
        Function_Clear();
        Graphics_InitFunctions();
    }
    void TearDown() override
    {
        Function_Clear();
        Shapes::TearDown();
    }
    // Calls the handler directly with null for both instance arguments and drops the result. The
    // name has to be registered, since the index found is used unchecked. The arguments are taken
    // by value because the handler gets a pointer to them that is not const.
    static void Run(const char* name, std::vector<RValue> args)
    {
        RValue result = kit::Real(0);
        g_BuiltinFunctions[Function_Find(name)].handler(result, nullptr, nullptr, int32_t(args.size()), args.data());
    }
};

TEST_F(ShapeBuiltins, OutlinesReadAsNumbersAreOnAboveZero)
{
    const struct {
        const char* name;
        double outline;
        int32_t kind;
    } cases[] = {
        {"draw_roundrect_ext", 0.5, PRIMITIVE_LINE_STRIP}, {"draw_roundrect_ext", -1, PRIMITIVE_TRIANGLE_LIST},
        {"draw_roundrect_ext", 0, PRIMITIVE_TRIANGLE_LIST}, {"draw_triangle", 1, PRIMITIVE_LINE_STRIP},
        {"draw_triangle", 0, PRIMITIVE_TRIANGLE_LIST},
    };
    for (const auto& c : cases) {
        // One argument list serves both functions, as each reads its outline from the seventh
        // place. For the triangle the first six are three corners: (0, 0), (100, 50) and (20, 20).
        Run(c.name, {kit::Real(0), kit::Real(0), kit::Real(100), kit::Real(50), kit::Real(20), kit::Real(20), kit::Real(c.outline)});
        const std::vector<CaptureBatch> batches = Batches();
        ASSERT_EQ(batches.size(), 1u) << c.name;
        EXPECT_EQ(batches[0].kind, c.kind) << c.name << " " << c.outline;
    }
}

TEST_F(ShapeBuiltins, ClearExtClearsOnlyThePartsGiven)
{
    // The arguments are colour, alpha, depth and stencil, and the flags add up as 1 for colour, 2
    // for depth and 4 for stencil. An undefined or left-out argument skips its part, but a stencil
    // of 0 still counts as given, so the full call has flags 7. With no arguments no clear is
    // recorded.
    const struct {
        std::vector<RValue> args;
        int32_t clears;
        uint32_t flags;
    } cases[] = {
        {{kit::Undefined(), kit::Undefined(), kit::Real(1)}, 1, 2},
        {{kit::Real(0xFF), kit::Real(1)}, 1, 1},
        {{kit::Real(0xFF), kit::Real(1), kit::Real(1), kit::Real(0)}, 1, 7},
        {{}, 0, 0},
    };
    for (const auto& c : cases) {
        Run("draw_clear_ext", c.args);
        VertexBuilder_Flush();
        int32_t clears = 0;
        for (int32_t i = 0; i < device->EventCount(); ++i) {
            if (!device->Event(i).isClear) continue;
            ++clears;
            EXPECT_EQ(device->Event(i).clear.flags, c.flags) << c.args.size();
        }
        EXPECT_EQ(clears, c.clears) << c.args.size();
        device->ClearEvents();
    }
}

TEST_F(ShapeBuiltins, AHealthBarsMiddleColourIsTheMergeOfItsEnds)
{
    Draw_SetPrimitiveOffset(false);
    // The built-in takes only the two end colours, unlike Draw_Healthbar, which is handed the
    // middle one. At amount 50 the bar has exactly that middle colour: half of 0x0000FF and half
    // of 0x00FF00 is 0x008080. Back and border are off, leaving one batch.
    Run("draw_healthbar", {kit::Real(0), kit::Real(0), kit::Real(100), kit::Real(10), kit::Real(50), kit::Real(0), kit::Real(0x0000FF),
                           kit::Real(0x00FF00), kit::Real(0), kit::Real(0), kit::Real(0)});
    const std::vector<CaptureBatch> batches = Batches();
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(Vertices<Vertex24>(batches[0])[0].colour, 0xFF008080u);
}

TEST_F(Shapes, ClearsFlushFirstAndClearOnlyWhatIsAsked)
{
    Draw_Point(1, 1, 0);
    Draw_ClearDepth(0.5f);
    Draw_ClearExt(false, 0, false, 0, false, 0);
    Draw_Clear(0xFF0000FF);
    VertexBuilder_Flush();
    // Four calls leave three events: the point, flushed ahead of the depth clear so that the order
    // of drawing holds, then the two clears. The Draw_ClearExt with every part off records
    // nothing.
    ASSERT_EQ(device->EventCount(), 3);
    EXPECT_FALSE(device->Event(0).isClear);
    EXPECT_TRUE(device->Event(1).isClear);
    EXPECT_EQ(device->Event(1).clear.flags, 2u);
    EXPECT_EQ(device->Event(2).clear.flags, 7u);
    // The colour is handed on as red, green, blue from the low byte up, so 0xFF0000FF clears to
    // full red and no blue.
    EXPECT_FLOAT_EQ(device->Event(2).clear.colour[0], 1.0f);
    EXPECT_FLOAT_EQ(device->Event(2).clear.colour[2], 0.0f);
}

} // namespace
