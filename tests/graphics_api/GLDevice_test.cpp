// The OpenGL back end on the offscreen driver: fixture images that settle
// the winding, blend and read-back conventions.
#include <gtest/gtest.h>
#include <imgui.h>

#include <bit>

#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/OffscreenGraphics.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "linux/window/PlatformWindow.h"
#include "platform/MemoryManager.h"

namespace {

struct Vertex16 {
    float x, y, z;
    uint32_t colour;
};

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

} // namespace

namespace {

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

} // namespace
