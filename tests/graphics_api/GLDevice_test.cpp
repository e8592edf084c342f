// The OpenGL back end on the offscreen driver: fixture images that settle
// the winding, blend and read-back conventions.
#include <gtest/gtest.h>
#include <imgui.h>

#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "linux/window/PlatformWindow.h"
#include "platform/MemoryManager.h"

namespace {

constexpr int kSize = 32;

struct Vertex16 {
    float x, y, z;
    uint32_t colour;
};

class GLDevice : public testing::Test {
protected:
    void SetUp() override
    {
        window = PlatformWindow_Create(0, 0, kSize, kSize, false, false);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(GR_D3D_Init(window, kSize, kSize, 0));
        GR_D3D_BeginFrame();
    }
    void TearDown() override
    {
        GR_D3D_Shutdown();
        PlatformWindow_Destroy(window);
    }
    // The pixel (x, y) of the screen texture, 0xAABBGGRR.
    uint32_t Pixel(int x, int y)
    {
        VertexBuilder_Flush();
        int32_t width = 1;
        int32_t height = 1;
        uint8_t* p = GR_Screen_ReadRect(x, y, &width, &height, nullptr);
        EXPECT_NE(p, nullptr);
        const uint32_t rgba = p != nullptr ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24 : 0;
        MEM_FREE(p);
        return rgba;
    }
    // A triangle over the upper-left half, clockwise on screen (y down).
    void ClockwiseTriangle(uint32_t colour)
    {
        auto* v = static_cast<Vertex16*>(VertexBuilder_AllocVertices(4, nullptr, VERTEX_FORMAT_COLOUR, 3));
        v[0] = {0, 0, 0, colour};
        v[1] = {float(kSize), 0, 0, colour};
        v[2] = {0, float(kSize), 0, colour};
    }
    PlatformWindow* window = nullptr;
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

} // namespace

namespace {

int s_overlayFrames = 0;

void WhiteOverlay()
{
    ++s_overlayFrames;
    ImGui::GetForegroundDrawList()->AddRectFilled(ImVec2(0, 0), ImVec2(kSize, kSize), IM_COL32(255, 255, 255, 255));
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
