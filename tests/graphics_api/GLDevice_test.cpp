// The OpenGL back end on the offscreen driver: fixture images that settle
// the winding, blend and read-back conventions.
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <bit>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_TextureDraw.h"
#include "graphics/Graphics_Views.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/OffscreenGraphics.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/PassTimes.h"
#include "graphics_api/opengl/TexturesM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "linux/window/PlatformWindow.h"
#include "platform/MemoryManager.h"

namespace {

class GLDevice : public OffscreenGraphics {
protected:
    // A triangle over the upper-left half, clockwise on screen (y down).
    void ClockwiseTriangle(uint32_t colour)
    {
        auto* v = static_cast<Vertex16*>(VertexBuilder_AllocVertices(4, nullptr, VERTEX_FORMAT_COLOUR, 3));
        v[0] = {0, 0, 0, colour};
        v[1] = {float(kSize), 0, 0, colour};
        v[2] = {0, float(kSize), 0, colour};
    }
    // The texel at (4, 4) of a surface, red in the low byte.
    static uint32_t SurfaceTexel(int32_t surface)
    {
        uint8_t* texels = GR_Texture_ReadRect(TexturePage_GetTexture(Surface_GetTexturePage(surface)), 4, 4, 1, 1);
        uint32_t texel = 0;
        if (texels != nullptr) std::memcpy(&texel, texels, 4);
        MEM_FREE(texels);
        return texel;
    }
};

TEST_F(GLDevice, CullModeOneRemovesAClockwiseTriangleAndTwoKeepsIt)
{
    const struct {
        int cull;
        uint32_t atTopLeft;
    } cases[] = {{0, 0xFF0000FFu}, {1, 0xFF000000u}, {2, 0xFF0000FFu}};
    for (const auto& c : cases) {
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
        g_RenderStateManager.SetRenderState(RS_CULLMODE, c.cull);
        ClockwiseTriangle(0xFF0000FFu);
        EXPECT_EQ(Pixel(4, 4), c.atTopLeft) << "cull mode " << c.cull;
        EXPECT_EQ(Pixel(28, 28), 0xFF000000u) << "the lower-right half is never covered";
    }
}

// Every pixel of the screen texture, rows from the top.
std::vector<uint8_t> ScreenImage(int32_t width, int32_t height)
{
    VertexBuilder_Flush();
    uint8_t* p = GR_Screen_ReadRect(0, 0, &width, &height, nullptr);
    EXPECT_NE(p, nullptr);
    std::vector<uint8_t> image;
    if (p != nullptr) image.assign(p, p + size_t(width) * size_t(height) * 4);
    MEM_FREE(p);
    return image;
}

// Three overlapping half-transparent quads turned by different angles, each
// corner its own colour, as the six vertices of two triangles in an order.
std::vector<Vertex16> QuadList(const int (&order)[6], int quads)
{
    std::vector<Vertex16> list;
    for (int q = 0; q < quads; ++q) {
        const float cx = 10.0f + 6.0f * float(q);
        const float cy = 12.0f + 4.0f * float(q);
        const float c = 9.0f * std::cos(0.4f + float(q));
        const float s = 9.0f * std::sin(0.4f + float(q));
        const Vertex16 corners[4] = {{cx - c + s, cy - s - c, 0, 0x800000FFu},
                                     {cx + c + s, cy + s - c, 0, 0x8000FF00u},
                                     {cx + c - s, cy + s + c, 0, 0x80FF0000u},
                                     {cx - c - s, cy - s + c, 0, 0x80FFFFFFu}};
        for (int k : order) list.push_back(corners[k]);
    }
    return list;
}

void DrawList(const std::vector<Vertex16>& list, int verticesPerBatch)
{
    for (size_t first = 0; first < list.size(); first += size_t(verticesPerBatch)) {
        const size_t n = std::min(list.size() - first, size_t(verticesPerBatch));
        auto* v = static_cast<Vertex16*>(VertexBuilder_AllocVertices(4, nullptr, VERTEX_FORMAT_COLOUR, int32_t(n)));
        std::copy_n(list.begin() + std::ptrdiff_t(first), n, v);
        VertexBuilder_Flush();
    }
}

TEST_F(GLDevice, ShadersWithoutFogAndAlphaTestDrawTheSamePixelsAsThoseWith)
{
    // An alpha test at 0 drops only fragments of alpha 0, which blending by
    // source alpha leaves without effect, and the texture has none: both
    // shaders must give the same pixels for tinted, turned, blended quads.
    struct Vertex24 {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    uint32_t texels[16 * 16];
    for (uint32_t i = 0; i < 256; ++i) texels[i] = (i * 37u % 255u + 1u) << 24 | (i * 11u % 256u) << 16 | (255u - i) << 8 | i;
    GRTexture* page = TexturePage_GetTexture(TexturePage_CreateFromPixels(16, 16, texels, sizeof(texels), 6, 0));
    ASSERT_NE(page, nullptr);
    auto draw = [&]() {
        GR_D3D_Clear(0xFF405060u, 1.0f, 0, 7);
        for (int q = 0; q < 6; ++q) {
            const float cx = 6.0f + 4.0f * float(q);
            const float cy = 8.0f + 3.0f * float(q);
            const float c = 11.0f * std::cos(0.3f + 0.7f * float(q));
            const float s = 11.0f * std::sin(0.3f + 0.7f * float(q));
            const uint32_t tint = 0x90FFC080u - uint32_t(q) * 0x10203010u;
            const Vertex24 a{0, 0, tint, cx - c + s, cy - s - c, 0};
            const Vertex24 b{1, 0, tint, cx + c + s, cy + s - c, 0};
            const Vertex24 d{1, 1, tint, cx + c - s, cy + s + c, 0};
            const Vertex24 e{0, 1, tint, cx - c - s, cy - s + c, 0};
            auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVertices(4, page, VERTEX_FORMAT_TEXTURED, 6));
            v[0] = a, v[1] = b, v[2] = d, v[3] = d, v[4] = e, v[5] = a;
        }
        return ScreenImage(kSize, kSize);
    };
    GR_D3D_Clear(0xFF405060u, 1.0f, 0, 7);
    const std::vector<uint8_t> cleared = ScreenImage(kSize, kSize);
    g_RenderStateManager.SetRenderState(RS_ALPHAREF, 0);
    g_RenderStateManager.SetRenderState(RS_ALPHATESTENABLE, 1);
    const std::vector<uint8_t> withTest = draw();
    EXPECT_NE(withTest, cleared) << "the quads cover pixels";
    g_RenderStateManager.SetRenderState(RS_ALPHATESTENABLE, 0);
    EXPECT_EQ(draw(), withTest);
}

TEST_F(GLDevice, TriangleListsDrawTheSamePixelsWholeAsOneTriangleABatch)
{
    // Lists of quads go to the device in another form than other lists;
    // each must give exactly the pixels of its triangles drawn one by one.
    static constexpr int kEngineOrder[6] = {0, 1, 2, 2, 3, 0};
    static constexpr int kSharedEdgeOrder[6] = {0, 1, 3, 1, 2, 3};
    static constexpr int kNotAQuad[6] = {0, 1, 2, 1, 3, 0};
    std::vector<Vertex16> mixed = QuadList(kEngineOrder, 1);
    for (const Vertex16& v : QuadList(kSharedEdgeOrder, 2)) mixed.push_back(v);
    std::vector<Vertex16> withLoneTriangle = QuadList(kEngineOrder, 2);
    withLoneTriangle.insert(withLoneTriangle.end(), mixed.end() - 3, mixed.end());
    const struct {
        const char* title;
        std::vector<Vertex16> list;
    } cases[] = {
        {"quads in the engine's order", QuadList(kEngineOrder, 3)},
        {"quads whose second triangle starts on the first's edge", QuadList(kSharedEdgeOrder, 3)},
        {"the two orders in one list", mixed},
        {"triangles that share no edge", QuadList(kNotAQuad, 3)},
        {"quads and a lone triangle", withLoneTriangle},
    };
    const uint32_t background = 0xFF203040u;
    GR_D3D_Clear(background, 1.0f, 0, 7);
    const std::vector<uint8_t> empty = ScreenImage(kSize, kSize);
    for (const auto& c : cases) {
        GR_D3D_Clear(background, 1.0f, 0, 7);
        DrawList(c.list, 3);
        const std::vector<uint8_t> oneByOne = ScreenImage(kSize, kSize);
        GR_D3D_Clear(background, 1.0f, 0, 7);
        DrawList(c.list, int(c.list.size()));
        EXPECT_NE(oneByOne, empty) << c.title << ": the triangles cover pixels";
        EXPECT_EQ(ScreenImage(kSize, kSize), oneByOne) << c.title;
    }
}

TEST_F(GLDevice, BlendFactorsTranslateAsTheEngineNumbersThem)
{
    const struct {
        const char* title;
        int src, dst, srcAlpha, dstAlpha;
        uint32_t colour;
        uint32_t want;
    } cases[] = {
        {"source blend 12 is zero: the destination stays", 12, 2, 12, 2, 0xFF0000FFu, 0xFF00FF00u},
        {"colour factor 3 in the alpha slot is source alpha", 2, 1, 3, 1, 0x800000FFu, 0x400000FFu},
        {"the defaults mix by source alpha", 5, 6, 5, 6, 0xFF0000FFu, 0xFF0000FFu},
    };
    for (const auto& c : cases) {
        GR_D3D_Clear(0xFF00FF00u, 1.0f, 0, 7);
        g_RenderStateManager.SetRenderState(RS_SRCBLEND, c.src);
        g_RenderStateManager.SetRenderState(RS_DESTBLEND, c.dst);
        g_RenderStateManager.SetRenderState(RS_SRCBLENDALPHA, c.srcAlpha);
        g_RenderStateManager.SetRenderState(RS_DESTBLENDALPHA, c.dstAlpha);
        ClockwiseTriangle(c.colour);
        const uint32_t got = Pixel(4, 4);
        EXPECT_EQ(got >> 24, c.want >> 24) << c.title;
        EXPECT_EQ(got & 0xFFFFFFu, c.want & 0xFFFFFFu) << c.title;
    }
}

// Tinted, textured quads turned by different angles, some crossing the edges
// of the size x size target, drawn over a clear; the image read back. Each
// quad has one tint, or two corners tinted apart from the others.
std::vector<uint8_t> TurnedTexturedQuads(GRTexture* page, int32_t size, bool oneTint)
{
    struct Vertex24 {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    GR_D3D_Clear(0xFF405060u, 1.0f, 0, 7);
    for (int q = 0; q < 8; ++q) {
        const float cx = -2.0f + 5.0f * float(q);
        const float cy = 3.0f + 3.5f * float(q);
        const float c = 10.0f * std::cos(0.2f + 0.9f * float(q));
        const float s = 10.0f * std::sin(0.2f + 0.9f * float(q));
        const uint32_t tint = 0xA0FFE0C0u - uint32_t(q) * 0x08182810u;
        const Vertex24 a{0, 0, tint, cx - c + s, cy - s - c, 0};
        const Vertex24 b{1, 0, oneTint ? tint : tint ^ 0x00300000u, cx + c + s, cy + s - c, 0};
        const Vertex24 d{1, 1, tint, cx + c - s, cy + s + c, 0};
        const Vertex24 e{0, 1, oneTint ? tint : tint ^ 0x00003000u, cx - c - s, cy - s + c, 0};
        auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVertices(4, page, VERTEX_FORMAT_TEXTURED, 6));
        v[0] = a, v[1] = b, v[2] = d, v[3] = d, v[4] = e, v[5] = a;
    }
    return ScreenImage(size, size);
}

TEST_F(GLDevice, TwoDimensionalDrawsGiveThePixelsOfPerspectiveCorrectOnes)
{
    // The 2D projection keeps w = 1 and draws with straight interpolation;
    // the same projection scaled by 2 puts every vertex at the same place
    // with w = 2, which draws perspective-correct: the pixels must agree.
    uint32_t texels[16 * 16];
    for (uint32_t i = 0; i < 256; ++i) texels[i] = (i * 29u % 255u + 1u) << 24 | (i * 13u % 256u) << 16 | (255u - i) << 8 | (i * 7u % 256u);
    GRTexture* page = TexturePage_GetTexture(TexturePage_CreateFromPixels(16, 16, texels, sizeof(texels), 6, 0));
    ASSERT_NE(page, nullptr);
    float world[16], view[16], projection[16];
    GR_Matrix_Get(MATRIX_WORLD, world);
    GR_Matrix_Get(MATRIX_VIEW, view);
    GR_Matrix_Get(MATRIX_PROJECTION, projection);
    ASSERT_EQ(projection[15], 1.0f) << "the fixture's view is the 2D one";
    float doubled[16];
    for (int i = 0; i < 16; ++i) doubled[i] = 2.0f * projection[i];
    GR_D3D_Clear(0xFF405060u, 1.0f, 0, 7);
    const std::vector<uint8_t> cleared = ScreenImage(kSize, kSize);
    const struct {
        const char* title;
        bool oneTint;
    } cases[] = {{"corners tinted apart", false}, {"one tint a quad", true}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> straight = TurnedTexturedQuads(page, kSize, c.oneTint);
        EXPECT_NE(straight, cleared) << c.title << ": the quads cover pixels";
        GR_Matrix_SetWorldViewProjection(world, view, doubled);
        EXPECT_EQ(TurnedTexturedQuads(page, kSize, c.oneTint), straight) << c.title;
        GR_Matrix_SetWorldViewProjection(world, view, projection);
        EXPECT_EQ(TurnedTexturedQuads(page, kSize, c.oneTint), straight) << c.title << ", back on the 2D projection";
    }
}

// The corners of quads over the target as TurnedTexturedQuads turns them,
// every third reaching reach pixels past the target's right edge.
std::vector<std::array<Vertex24, 4>> TurnedCorners(bool oneTint, float reach)
{
    std::vector<std::array<Vertex24, 4>> quads;
    for (int q = 0; q < 9; ++q) {
        const float cx = -2.0f + 5.0f * float(q);
        const float cy = 3.0f + 3.5f * float(q);
        const float c = 10.0f * std::cos(0.2f + 0.9f * float(q));
        const float s = 10.0f * std::sin(0.2f + 0.9f * float(q));
        const float far = q % 3 == 2 ? reach : 0.0f;
        const uint32_t tint = 0xA0FFE0C0u - uint32_t(q) * 0x08182810u;
        quads.push_back({Vertex24{0, 0, tint, cx - c + s, cy - s - c, 0}, Vertex24{1, 0, oneTint ? tint : tint ^ 0x00300000u, cx + c + s + far, cy + s - c, 0},
                         Vertex24{1, 1, tint, cx + c - s, cy + s + c, 0}, Vertex24{0, 1, oneTint ? tint : tint ^ 0x00003000u, cx - c - s, cy - s + c, 0}});
    }
    return quads;
}

TEST_F(GLDevice, QuadsGivenByTheirCornersDrawThePixelsOfTheirTriangles)
{
    // Quads given by their corners go up as those four vertices; a list of
    // their key in the same batch turns them back into triangles first.
    // Either way the pixels are those of the triangles 0 1 2 and 2 3 0 of
    // each quad drawn one at a time.
    uint32_t texels[16 * 16];
    for (uint32_t i = 0; i < 256; ++i) texels[i] = (i * 31u % 255u + 1u) << 24 | (i * 17u % 256u) << 16 | (255u - i) << 8 | (i * 5u % 256u);
    GRTexture* page = TexturePage_GetTexture(TexturePage_CreateFromPixels(16, 16, texels, sizeof(texels), 6, 0));
    ASSERT_NE(page, nullptr);
    const struct {
        const char* title;
        bool oneTint;
        float reach;
        bool loneTriangle;
    } cases[] = {
        {"one tint a quad", true, 0, false},
        {"corners tinted apart", false, 0, false},
        {"some reaching far past the guard band", true, 1.0e5f, false},
        {"a lone triangle among them", false, 0, true},
    };
    GR_D3D_Clear(0xFF405060u, 1.0f, 0, 7);
    const std::vector<uint8_t> cleared = ScreenImage(kSize, kSize);
    for (const auto& c : cases) {
        const std::vector<std::array<Vertex24, 4>> quads = TurnedCorners(c.oneTint, c.reach);
        const auto lone = [&](size_t q, bool alone) {
            if (!c.loneTriangle || q != 4) return;
            auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVertices(4, page, VERTEX_FORMAT_TEXTURED, 3));
            v[0] = quads[0][0], v[1] = quads[8][2], v[2] = quads[4][3];
            if (alone) VertexBuilder_Flush();
        };
        GR_D3D_Clear(0xFF405060u, 1.0f, 0, 7);
        for (size_t q = 0; q < quads.size(); ++q) {
            for (const std::array<size_t, 3>& triangle : {std::array<size_t, 3>{0, 1, 2}, std::array<size_t, 3>{2, 3, 0}}) {
                auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVertices(4, page, VERTEX_FORMAT_TEXTURED, 3));
                for (size_t k : triangle) *v++ = quads[q][k];
                VertexBuilder_Flush();
            }
            lone(q, true);
        }
        const std::vector<uint8_t> oneByOne = ScreenImage(kSize, kSize);
        EXPECT_NE(oneByOne, cleared) << c.title << ": the quads cover pixels";
        GR_D3D_Clear(0xFF405060u, 1.0f, 0, 7);
        for (size_t q = 0; q < quads.size(); ++q) {
            VertexBuilder_AddQuad(page, quads[q].data());
            lone(q, false);
        }
        EXPECT_EQ(ScreenImage(kSize, kSize), oneByOne) << c.title;
    }
}

TEST_F(GLDevice, AProjectionThatVariesWInterpolatesPerspectiveCorrect)
{
    // A quad over the whole target, its left edge at w = 1.5 and its right
    // at w = 3.5 (w = z + 1), red from 0 on the left to 255 on the right.
    // At pixel column 16 (s = 16.5 / 32 across the screen) perspective-correct
    // red is 255 (s / 3.5) / ((1 - s) / 1.5 + s / 3.5) = 79.9; straight
    // across the screen it would be 131.5.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Row vectors: x' = x, y' = y, z' = z / 2, w' = z + 1.
    const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1, 0, 0, 0, 1};
    GR_Matrix_SetWorldViewProjection(identity, identity, projection);
    g_RenderStateManager.SetRenderState(RS_BLENDENABLE, 0);
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
    const Vertex16 left0{-1.5f, -1.5f, 0.5f, 0xFF000000u};
    const Vertex16 right0{3.5f, -3.5f, 2.5f, 0xFF0000FFu};
    const Vertex16 right1{3.5f, 3.5f, 2.5f, 0xFF0000FFu};
    const Vertex16 left1{-1.5f, 1.5f, 0.5f, 0xFF000000u};
    auto* v = static_cast<Vertex16*>(VertexBuilder_AllocVertices(4, nullptr, VERTEX_FORMAT_COLOUR, 6));
    v[0] = left0, v[1] = right0, v[2] = right1, v[3] = right1, v[4] = left1, v[5] = left0;
    const uint32_t red = Pixel(16, 16) & 0xFFu;
    EXPECT_GE(red, 76u);
    EXPECT_LE(red, 84u);
}

TEST_F(GLDevice, ATriangleReachingFarOutOfTheViewportDrawsJustItsPartInside)
{
    // A viewport inside the screen and a scissor over all of it: a triangle
    // whose corners lie hundreds of viewports away covers exactly the pixels
    // of the viewport whose centres lie on its side of its long edge,
    // world x + y = 41, and none outside the viewport. An even viewport
    // draws through the software driver's guard band, an odd one without.
    const uint32_t background = 0xFF000000u, colour = 0xFF0000FFu;
    const struct {
        int32_t at, side;
    } cases[] = {{8, 16}, {8, 15}, {3, 26}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "viewport of " << c.side << " at " << c.at);
        GR_Viewport_Set(0, 0, kSize, kSize);
        GR_D3D_Clear(background, 1.0f, 0, 7);
        GR_Viewport_Set(c.at, c.at, c.side, c.side);
        GR_D3D_SetScissor(0, 0, kSize, kSize);
        auto* v = static_cast<Vertex16*>(VertexBuilder_AllocVertices(4, nullptr, VERTEX_FORMAT_COLOUR, 3));
        v[0] = {-9000, -9000, 0, colour};
        v[1] = {9041, -9000, 0, colour};
        v[2] = {-9000, 9041, 0, colour};
        const std::vector<uint8_t> image = ScreenImage(kSize, kSize);
        // The world's 32 units over the viewport's pixels.
        const double scale = c.side / double(kSize), edge = 2 * c.at + 41 * scale;
        int covered = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const bool inside = x >= c.at && y >= c.at && x < c.at + c.side && y < c.at + c.side && x + y + 1 < edge;
                uint32_t got = 0;
                std::memcpy(&got, &image[(size_t(y) * kSize + size_t(x)) * 4], 4);
                covered += inside ? 1 : 0;
                ASSERT_EQ(got, inside ? colour : background) << "pixel " << x << ", " << y;
            }
        }
        EXPECT_GT(covered, 0);
    }
}

// Each draw of one frame sees the alpha test and fog switches set before it,
// in every order they can be turned on and off in.
TEST_F(GLDevice, AlphaTestAndFogApplyToTheDrawsMadeWhileTheyAreOn)
{
    constexpr uint32_t kClear = 0xFF00FF00u;
    constexpr uint32_t kRed = 0xFF0000FFu;
    constexpr uint32_t kFaintRed = 0x400000FFu;
    constexpr uint32_t kFogBlue = 0xFFFF0000u;
    // Fog from far behind the view to just past it: whatever is drawn is
    // wholly fogged.
    g_RenderStateManager.SetRenderState(RS_FOGCOLOR, 0xFF0000);
    g_RenderStateManager.SetRenderState(RS_FOGSTART, std::bit_cast<int32_t>(-1000.0f));
    g_RenderStateManager.SetRenderState(RS_FOGEND, std::bit_cast<int32_t>(-999.0f));
    g_RenderStateManager.SetRenderState(RS_ALPHAREF, 0x80);
    const struct {
        const char* title;
        bool alphaTest, fog;
        uint32_t colour, want;
    } cases[] = {
        {"neither", false, false, kRed, kRed},
        {"the alpha test drops a faint pixel", true, false, kFaintRed, kClear},
        {"and keeps an opaque one", true, false, kRed, kRed},
        {"fog", false, true, kRed, kFogBlue},
        {"both", true, true, kRed, kFogBlue},
        {"both, faint", true, true, kFaintRed, kClear},
        {"neither again", false, false, kRed, kRed},
    };
    for (const auto& c : cases) {
        GR_D3D_Clear(kClear, 1.0f, 0, 7);
        g_RenderStateManager.SetRenderState(RS_ALPHATESTENABLE, c.alphaTest ? 1 : 0);
        g_RenderStateManager.SetRenderState(RS_FOGENABLE, c.fog ? 1 : 0);
        g_RenderStateManager.SetRenderState(RS_BLENDENABLE, 0);
        ClockwiseTriangle(c.colour);
        EXPECT_EQ(Pixel(4, 4), c.want) << c.title;
    }
}

// The device makes a clear only when something needs the planes it
// clears; whatever follows finds the pixels as if it had been made at once.
TEST_F(GLDevice, AClearLandsUnderWhateverFollowsIt)
{
    constexpr uint32_t kRed = 0xFF0000FFu;
    constexpr uint32_t kGreen = 0xFF00FF00u;
    constexpr uint32_t kBlue = 0xFFFF0000u;
    enum Next { kRead, kDrawOverPart, kWritePixels, kOtherTarget, kFinish };
    const struct {
        const char* name;
        Next next;
        int x, y;
        uint32_t expected;
    } kCases[] = {
        {"read at once", kRead, 20, 20, kRed},
        {"a draw over part of it", kDrawOverPart, 4, 4, kGreen},
        {"  and the part it leaves", kDrawOverPart, 28, 28, kRed},
        {"pixels written into the target", kWritePixels, 1, 1, kBlue},
        {"  and those around them", kWritePixels, 20, 20, kRed},
        {"another target cleared and drawn between", kOtherTarget, 20, 20, kRed},
        {"waiting for the driver", kFinish, 20, 20, kRed},
    };
    const int32_t other = Surface_Create(kSize, kSize, -1, SURFACE_RGBA8);
    ASSERT_GE(other, 0);
    const uint32_t blue[4] = {kBlue, kBlue, kBlue, kBlue};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GR_D3D_Clear(0, 1.0f, 0, 7);
        ASSERT_EQ(Pixel(20, 20), 0u);
        GR_D3D_Clear(kRed, 1.0f, 0, 7);
        switch (c.next) {
        case kRead: break;
        case kDrawOverPart: ClockwiseTriangle(kGreen); break;
        case kWritePixels: GR_Texture_WriteRect(blue, g_ScreenTexture, 0, 0, 2, 2); break;
        case kOtherTarget:
            Surface_SetTarget(0, other, -1);
            GR_D3D_Clear(kGreen, 1.0f, 0, 7);
            ClockwiseTriangle(kBlue);
            Surface_ResetTarget();
            break;
        case kFinish: g_pGraphicsDevice->Finish(); break;
        }
        EXPECT_EQ(Pixel(c.x, c.y), c.expected);
    }
    Surface_Free(other, true);
}

// A depth clear holds for the first draw that tests depth, however late and
// whatever other target was drawn meanwhile; a later clear replaces it.
TEST_F(GLDevice, ADepthClearHoldsForTheFirstDrawThatTestsDepth)
{
    const struct {
        const char* name;
        std::vector<float> depths; // cleared in turn
        bool otherTargetBetween;
        bool drawn;
    } kCases[] = {
        {"nearest depth", {0.0f}, false, false},
        {"farthest depth", {1.0f}, false, true},
        {"nearest, another target between", {0.0f}, true, false},
        {"nearest, then farthest", {0.0f, 1.0f}, false, true},
        {"farthest, then nearest", {1.0f, 0.0f}, true, false},
    };
    const int32_t other = Surface_Create(kSize, kSize, -1, SURFACE_RGBA8);
    ASSERT_GE(other, 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        for (float depth : c.depths) GR_D3D_Clear(0xFF000000u, depth, 0, 7);
        ClockwiseTriangle(0xFF0000FFu); // drawn without the depth test
        if (c.otherTargetBetween) {
            Surface_SetTarget(0, other, -1);
            GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
            ClockwiseTriangle(0xFF0000FFu);
            Surface_ResetTarget();
        }
        g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 1);
        ClockwiseTriangle(0xFF00FF00u);
        VertexBuilder_Flush();
        g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 0);
        EXPECT_EQ(Pixel(4, 4), c.drawn ? 0xFF00FF00u : 0xFF0000FFu);
    }
    Surface_Free(other, true);
}

// A surface's depth texture keeps its clear until something needs the
// depth: the texture itself is left as it was (read here past the device,
// from the bound framebuffer), and whatever reads, writes, samples or tests
// the depth later, on this target or after another, finds the clear made.
TEST_F(GLDevice, ADepthTexturesClearWaitsUntilItsDepthIsNeeded)
{
    enum Next { kNothing, kRead, kOtherTargetThenRead, kClearAgain, kWrite, kDepthTest, kSample };
    const struct {
        const char* name;
        Next next;
        float cleared;
        float expected; // the depth at (4, 4) then
    } kCases[] = {
        {"nothing needs it", kNothing, 0.25f, 1.0f},
        {"read", kRead, 0.25f, 0.25f},
        {"read after another target", kOtherTargetThenRead, 0.25f, 0.25f},
        {"replaced by a later clear", kClearAgain, 0.25f, 0.75f},
        {"written over whole, then a draw tests it", kWrite, 0.25f, 0.5f},
        {"a draw tests it after another target", kDepthTest, 0.0f, 0.0f},
        {"sampled", kSample, 0.25f, 0.25f},
    };
    const int32_t surface = Surface_Create(kSize, kSize, -1, SURFACE_RGBA8);
    const int32_t other = Surface_Create(kSize, kSize, -1, SURFACE_RGBA8);
    ASSERT_GE(surface, 0);
    ASSERT_GE(other, 0);
    GRTexture* depth = TexturePage_GetTexture(Surface_GetDepthTexturePage(surface));
    ASSERT_NE(depth, nullptr);
    auto readDepth = [&] {
        float* values = GR_Texture_ReadDepth(depth);
        const float value = values != nullptr ? values[4 * kSize + 4] : -1.0f;
        MEM_FREE(values);
        return value;
    };
    const std::vector<float> halves(size_t(kSize * kSize), 0.5f);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Surface_SetTarget(0, surface, -1);
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
        ASSERT_FLOAT_EQ(readDepth(), 1.0f);
        GR_D3D_Clear(0xFF000000u, c.cleared, 0, 7);
        float raw = -1.0f;
        glReadPixels(4, 4, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &raw);
        EXPECT_FLOAT_EQ(raw, 1.0f) << "the clear was made before anything needed it";
        switch (c.next) {
        case kNothing: EXPECT_FLOAT_EQ(raw, c.expected); break;
        case kRead: EXPECT_NEAR(readDepth(), c.expected, 1e-6); break;
        case kOtherTargetThenRead:
            Surface_ResetTarget();
            EXPECT_NEAR(readDepth(), c.expected, 1e-6);
            Surface_SetTarget(0, surface, -1);
            break;
        case kClearAgain:
            GR_D3D_Clear(0xFF000000u, 0.75f, 0, 7);
            EXPECT_NEAR(readDepth(), c.expected, 1e-6);
            break;
        case kWrite:
        case kDepthTest:
            if (c.next == kWrite) {
                ASSERT_TRUE(GR_Texture_WriteDepth(halves.data(), depth));
            } else {
                Surface_SetTarget(0, other, -1);
                ClockwiseTriangle(0xFF0000FFu);
                Surface_ResetTarget();
            }
            g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 1);
            g_RenderStateManager.SetRenderState(RS_ZWRITEENABLE, 0);
            ClockwiseTriangle(0xFF00FF00u);
            VertexBuilder_Flush();
            g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 0);
            // Nothing lies nearer than the nearest depth.
            if (c.next == kDepthTest) {
                EXPECT_EQ(SurfaceTexel(surface), 0xFF000000u);
            }
            EXPECT_NEAR(readDepth(), c.expected, 1e-6);
            break;
        case kSample: {
            Surface_ResetTarget();
            Surface_SetTarget(0, other, -1);
            GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
            GR_TexturePage_DrawSimple(Surface_GetDepthTexturePage(surface), 0, 0);
            VertexBuilder_Flush();
            EXPECT_NEAR(double(SurfaceTexel(other) & 0xFFu) / 255.0, c.expected, 1.0 / 255.0);
            Surface_ResetTarget();
            Surface_SetTarget(0, surface, -1);
            break;
        }
        }
        Surface_ResetTarget();
    }
    Surface_Free(surface, true);
    Surface_Free(other, true);
}

// The application surface drawn over the whole screen covers the screen's
// clear; drawn over less of it, or writing fewer channels, it leaves the
// clear's pixels where it does not write.
TEST_F(GLDevice, TheApplicationSurfaceCoversTheScreensClearOnlyWhereItWrites)
{
    constexpr uint32_t kCleared = 0xFF0000FFu;
    constexpr uint32_t kSurface = 0x80FF0000u;
    const struct {
        const char* name;
        int32_t writeMask, scissorWidth, x;
        uint32_t expected;
    } kCases[] = {
        {"whole", 15, kSize, 28, kSurface},
        {"colour without alpha", 7, kSize, 28, 0xFFFF0000u},
        {"left half scissored", 15, kSize / 2, 28, kCleared},
        {"  inside the scissor", 15, kSize / 2, 4, kSurface},
    };
    const int32_t surface = Surface_Create(kSize, kSize, -1, SURFACE_RGBA8);
    ASSERT_GE(surface, 0);
    Surface_SetTarget(0, surface, -1);
    GR_D3D_Clear(kSurface, 1.0f, 0, 7);
    Surface_ResetTarget();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        GR_D3D_Clear(0, 1.0f, 0, 7);
        ASSERT_EQ(Pixel(c.x, 4), 0u);
        GR_D3D_Clear(kCleared, 1.0f, 0, 7);
        g_RenderStateManager.SetRenderState(RS_COLORWRITEENABLE, c.writeMask);
        GR_D3D_SetScissor(0, 0, c.scissorWidth, kSize);
        Render_DrawApplicationSurface(surface, 0, 0, kSize, kSize, false, true);
        g_RenderStateManager.SetRenderState(RS_COLORWRITEENABLE, 15);
        GR_D3D_SetScissor(0, 0, kSize, kSize);
        EXPECT_EQ(Pixel(c.x, 4), c.expected);
    }
    Surface_Free(surface, true);
}

// Cells 0 and 1 drawn by batch in one frame, cell 2 in the next, which
// starts a ring buffer of the first again; each cell shows its colour.
template <typename DrawCell> void ExpectCellsOfTwoFramesKeepTheirColours(const DrawCell& batch, const uint32_t (&colours)[3])
{
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
    VertexBuilder_BeginFrame();
    batch(0, colours[0]);
    batch(1, colours[1]);
    const int rings = VertexBuilder_RingCount();
    VertexBuilder_BeginFrame();
    batch(2, colours[2]);
    EXPECT_EQ(VertexBuilder_RingCount(), rings) << "the third batch starts a ring of the last frame again";
    for (int cell = 0; cell < 3; ++cell) EXPECT_EQ(Screen_Pixel(cell * 8 + 3, 3), colours[cell]) << "cell " << cell;
}

// The next frame's batches start the vertex ring again while the last
// frame's draws may still be queued: every batch keeps its own vertices.
TEST_F(GLDevice, BatchesThatStartTheRingAgainLeaveTheQueuedOnesTheirVertices)
{
    constexpr int kQuads = 0x3FFC / 6; // two such batches fill most of a ring
    const uint32_t kColours[] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    const auto batch = [](int cell, uint32_t colour) {
        auto* v = static_cast<Vertex16*>(VertexBuilder_AllocVertices(4, nullptr, VERTEX_FORMAT_COLOUR, kQuads * 6));
        const float x0 = float(cell * 8), x1 = x0 + 6;
        for (int q = 0; q < kQuads; ++q, v += 6) {
            const Vertex16 tl{x0, 0, 0, colour}, tr{x1, 0, 0, colour}, br{x1, 6, 0, colour}, bl{x0, 6, 0, colour};
            v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
        }
        VertexBuilder_Flush();
    };
    ExpectCellsOfTwoFramesKeepTheirColours(batch, kColours);
}

// The same for quads given by their corners, which go up as four vertices
// a quad though each counts as six in the ring.
TEST_F(GLDevice, QuadsByCornersThatStartTheRingAgainLeaveTheQueuedOnesTheirVertices)
{
    constexpr int kQuads = 0x3FFC / 6;
    const uint32_t kColours[] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    GRTexture* white = TexturePage_GetTexture(TexturePage_CreateFromPixels(1, 1, "\xff\xff\xff\xff", 4, 6, 0));
    ASSERT_NE(white, nullptr);
    const auto batch = [&](int cell, uint32_t colour) {
        const float x0 = float(cell * 8), x1 = x0 + 6;
        const Vertex24 corners[4] = {{0, 0, colour, x0, 0, 0}, {1, 0, colour, x1, 0, 0}, {1, 1, colour, x1, 6, 0}, {0, 1, colour, x0, 6, 0}};
        for (int q = 0; q < kQuads; ++q) VertexBuilder_AddQuad(white, corners);
        VertexBuilder_Flush();
    };
    ExpectCellsOfTwoFramesKeepTheirColours(batch, kColours);
}

// A software driver is handed a frame's quads a part at a time while the
// frame is built: however many parts a frame takes, each cell shows the
// quad drawn last over it, so no quad is dropped, moved or drawn out of
// order at a part's edge.
TEST_F(GLDevice, QuadsHandedOverInPartsLandInTheOrderTheyCame)
{
    constexpr int kCells = 16, kCellsAcross = 4, kCell = kSize / kCellsAcross;
    GRTexture* white = TexturePage_GetTexture(TexturePage_CreateFromPixels(1, 1, "\xff\xff\xff\xff", 4, 6, 0));
    ASSERT_NE(white, nullptr);
    const auto colourOf = [](int q) { return 0xFF000000u | ((uint32_t(q) * 2654435761u) & 0xFFFFFFu); };
    for (const int quads : {1, 1500, 4500, 9001}) {
        SCOPED_TRACE(quads);
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
        VertexBuilder_BeginFrame();
        for (int q = 0; q < quads; ++q) {
            const float x0 = float(q % kCells % kCellsAcross * kCell), y0 = float(q % kCells / kCellsAcross * kCell);
            const float x1 = x0 + kCell, y1 = y0 + kCell;
            const uint32_t c = colourOf(q);
            const Vertex24 corners[4] = {{0, 0, c, x0, y0, 0}, {1, 0, c, x1, y0, 0}, {1, 1, c, x1, y1, 0}, {0, 1, c, x0, y1, 0}};
            VertexBuilder_AddQuad(white, corners);
        }
        VertexBuilder_Flush();
        for (int cell = 0; cell < kCells; ++cell) {
            const int last = quads - 1 - (quads - 1 - cell) % kCells;
            const uint32_t expected = cell < quads ? colourOf(last) : 0xFF000000u;
            EXPECT_EQ(Pixel(cell % kCellsAcross * kCell + kCell / 2, cell / kCellsAcross * kCell + kCell / 2), expected) << "cell " << cell;
        }
    }
}

// The pixels of the current target, 0xAABBGGRR, rows from the top: the
// screen, or the surface given.
std::vector<uint32_t> TargetPixels(int32_t surface, int32_t width, int32_t height)
{
    VertexBuilder_Flush();
    uint8_t* p = surface < 0 ? GR_Screen_ReadRect(0, 0, &width, &height, nullptr)
                             : GR_Texture_ReadRect(TexturePage_GetTexture(Surface_GetTexturePage(surface)), 0, 0, width, height);
    EXPECT_NE(p, nullptr);
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    if (p != nullptr) std::memcpy(pixels.data(), p, pixels.size() * 4);
    MEM_FREE(p);
    return pixels;
}

// A point lights the pixel it lies in, one on a pixel's corner the pixel
// right of and below that corner, on the screen and on surfaces with the
// guard band (even sizes) and without it (odd ones). Only points move:
// triangles with edges through pixel centres drawn after a point cover
// what they cover drawn alone.
TEST_F(GLDevice, APointLightsThePixelItLiesIn)
{
    const struct {
        const char* name;
        int32_t width, height;
    } kTargets[] = {{"screen", kSize, kSize}, {"even surface", 40, 22}, {"odd surface", 21, 13}};
    const struct {
        float x, y;
        int32_t column, row;
    } kPoints[] = {{3, 5, 3, 5}, {3.5f, 5.5f, 3, 5}, {3.9f, 5.9f, 3, 5}, {0, 0, 0, 0}, {12, 9, 12, 9}, {20, 12, 20, 12}};
    constexpr uint32_t kWhite = 0xFFFFFFFFu, kBlack = 0xFF000000u;
    auto point = [](float x, float y) {
        auto* v = static_cast<Vertex16*>(VertexBuilder_AllocVertices(PRIMITIVE_POINT_LIST, nullptr, VERTEX_FORMAT_COLOUR, 1));
        v[0] = {x, y, 0, kWhite};
        VertexBuilder_Flush();
    };
    auto quad = [] {
        auto* v = static_cast<Vertex16*>(VertexBuilder_AllocVertices(PRIMITIVE_TRIANGLE_LIST, nullptr, VERTEX_FORMAT_COLOUR, 6));
        const Vertex16 tl{4.5f, 4.5f, 0, kWhite}, tr{9.5f, 4.5f, 0, kWhite}, br{9.5f, 8.5f, 0, kWhite}, bl{4.5f, 8.5f, 0, kWhite};
        v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
    };
    for (const auto& target : kTargets) {
        SCOPED_TRACE(target.name);
        const bool screen = target.width == kSize;
        const int32_t surface = screen ? -1 : Surface_Create(target.width, target.height, -1, SURFACE_RGBA8);
        if (!screen) {
            ASSERT_TRUE(Surface_SetTarget(0, surface, -1));
        }
        for (const auto& p : kPoints) {
            if (p.column >= target.width || p.row >= target.height) continue;
            GR_D3D_Clear(kBlack, 1.0f, 0, 7);
            point(p.x, p.y);
            const std::vector<uint32_t> pixels = TargetPixels(surface, target.width, target.height);
            int32_t lit = 0;
            for (uint32_t pixel : pixels) lit += pixel == kWhite;
            EXPECT_EQ(lit, 1) << p.x << ", " << p.y;
            EXPECT_EQ(pixels[size_t(p.row * target.width + p.column)], kWhite) << p.x << ", " << p.y;
        }
        GR_D3D_Clear(kBlack, 1.0f, 0, 7);
        quad();
        const std::vector<uint32_t> alone = TargetPixels(surface, target.width, target.height);
        GR_D3D_Clear(kBlack, 1.0f, 0, 7);
        point(0, 0);
        quad();
        std::vector<uint32_t> afterPoint = TargetPixels(surface, target.width, target.height);
        afterPoint[0] = kBlack;
        EXPECT_EQ(afterPoint, alone);
        if (!screen) {
            Surface_ResetTarget();
            Surface_Free(surface, true);
        }
    }
}

int s_overlayFrames = 0;

void WhiteOverlay()
{
    ++s_overlayFrames;
    ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImGui::GetIO().DisplaySize, IM_COL32(255, 255, 255, 255));
}

// The dialogs' overlay is drawn on the window at the present: the game's
// screen keeps its pixels and the engine's drawing goes on as before.
TEST_F(GLDevice, TheOverlayDrawsAtThePresentAndLeavesTheScreenAndStateAsTheyWere)
{
    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 7);
    GraphicsDevice_SetOverlay(WhiteOverlay);
    g_pGraphicsDevice->Present();
    g_pGraphicsDevice->Present();
    GraphicsDevice_SetOverlay(nullptr);
    g_pGraphicsDevice->Present();
    EXPECT_EQ(s_overlayFrames, 2);
    EXPECT_EQ(Pixel(4, 4), 0xFF0000FFu);
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
    ClockwiseTriangle(0xFF00FF00u);
    EXPECT_EQ(Pixel(4, 4), 0xFF00FF00u);
    EXPECT_EQ(Pixel(28, 28), 0xFF000000u);
}

// The frame's end brings the screen texture onto the window pixel for pixel,
// its top row at the window's top (the window counts its rows from the
// bottom), with the screen's clear still waiting under a draw.
TEST_F(GLDevice, TheFramesEndShowsTheScreenOnTheWindowPixelForPixel)
{
    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 7);
    ClockwiseTriangle(0xFF00FF00u);
    std::vector<uint32_t> screen(kSize * kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) screen[size_t(y * kSize + x)] = Pixel(x, y);
    GR_D3D_EndFrame(true);
    std::vector<uint32_t> window(kSize * kSize);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, window.data());
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            ASSERT_EQ(window[size_t((kSize - 1 - y) * kSize + x)], screen[size_t(y * kSize + x)]) << "at " << x << ", " << y;
    EXPECT_EQ(screen[size_t(2 * kSize + 2)], 0xFF00FF00u) << "the triangle's corner at the top left";
    EXPECT_EQ(screen[size_t((kSize - 2) * kSize + kSize - 2)], 0xFF0000FFu);
    GR_D3D_BeginFrame();
}

// A screen that holds one clear colour reaches the window as a clear of its
// own; whatever wrote the screen after its clear (a draw, texels sent up)
// reaches the window as the copy would bring it, and so does a screen
// texture made new, whose texels the driver gives as zeros.
TEST_F(GLDevice, TheWindowShowsWhatTheScreenHoldsAfterItsLastClear)
{
    const auto sendTexels = [] {
        const std::vector<uint32_t> red(16, 0xFF0000FFu);
        g_pGraphicsDevice->UpdateTexture(g_ScreenTexture->device->texture, 0, 0, 0, 4, 4, red.data(), 16);
    };
    const auto remakeScreen = [] {
        GR_Texture_RecreateScreen();
        GR_RenderTarget_SetScreen();
    };
    struct Case {
        const char* what;
        bool draw;
        void (*after)();
        int32_t x, y;
        uint32_t expected;
    };
    const Case cases[] = {
        {"a clear alone", false, nullptr, kSize - 2, kSize - 2, 0xFFFF0000u},
        {"a draw after the clear", true, nullptr, 2, 2, 0xFF00FF00u},
        {"texels sent after the clear", false, sendTexels, 1, 1, 0xFF0000FFu},
        {"a screen made new", false, remakeScreen, 3, 3, 0x00000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GR_D3D_Clear(0xFFFF0000u, 1.0f, 0, 7);
        if (c.draw) ClockwiseTriangle(0xFF00FF00u);
        VertexBuilder_Flush();
        if (c.after != nullptr) c.after();
        std::vector<uint32_t> screen(kSize * kSize);
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) screen[size_t(y * kSize + x)] = Pixel(x, y);
        EXPECT_EQ(screen[size_t(c.y * kSize + c.x)], c.expected);
        GR_D3D_EndFrame(true);
        std::vector<uint32_t> window(kSize * kSize);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, window.data());
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                ASSERT_EQ(window[size_t((kSize - 1 - y) * kSize + x)], screen[size_t(y * kSize + x)]) << "at " << x << ", " << y;
        GR_D3D_BeginFrame();
    }
}

// The pass log of the frames asked for: each pass named by its target and
// the target's size, with the draws made into it and its times, in the
// order the frame made them; frames outside the range print nothing.
TEST_F(GLDevice, ThePassLogListsEachPassOfTheFramesAskedFor)
{
    char* text = nullptr;
    size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    ASSERT_NE(out, nullptr);
    const int32_t surface = Surface_Create(8, 4, -1, SURFACE_RGBA8);
    PassTimes_Start(out, 2, 2);
    for (int frame = 1; frame <= 3; ++frame) {
        GR_D3D_BeginFrame();
        Surface_SetTarget(0, surface, -1);
        ClockwiseTriangle(0xFF0000FFu);
        Surface_ResetTarget();
        ClockwiseTriangle(0xFF00FF00u);
        GR_D3D_EndFrame(true);
    }
    PassTimes_Stop();
    Surface_Free(surface, true);
    std::fclose(out);
    std::istringstream lines(std::string(text, length));
    std::free(text);
    std::vector<std::pair<std::string, int>> passes;
    std::vector<std::string> frames;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("frame ", 0) == 0) {
            frames.push_back(line);
            continue;
        }
        const size_t draws = line.find(" draws ");
        ASSERT_NE(draws, std::string::npos) << line;
        passes.emplace_back(line.substr(2, line.find_last_not_of(' ', draws) - 1), std::atoi(line.c_str() + draws + 7));
        double wall = -1, waited = -1;
        ASSERT_EQ(std::sscanf(line.c_str() + line.find("wall"), "wall %lf ms waited %lf ms", &wall, &waited), 2) << line;
        EXPECT_GE(wall, waited) << line;
        EXPECT_GE(waited, 0.0) << line;
    }
    EXPECT_EQ(frames, std::vector<std::string>{"frame 2"});
    const std::vector<std::pair<std::string, int>> expected = {
        {"after the present", 0}, {"texture 32x32", 0}, {"texture 8x4", 1}, {"texture 32x32", 1},
        {"window", 0},            {"window copy", 0},   {"texture 32x32", 0}, {"swap", 0}};
    EXPECT_EQ(passes, expected);
}

} // namespace
