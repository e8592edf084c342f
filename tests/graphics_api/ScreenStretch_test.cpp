// The application surface's stretch into a screen texture larger than the
// window's drawable, or texel for texel into one of the drawable's size:
// kept back while nothing uses the screen, and made before any use with the
// pixels it would have made at once.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <cstring>
#include <functional>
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
#include "graphics_api/opengl/DeferredScreenM.h"
#include "graphics_api/opengl/Graphics_DisplayM.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/TexturesM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "graphics_api/OffscreenGraphics.h"
#include "linux/window/PlatformWindow.h"
#include "platform/MemoryManager.h"

namespace {

constexpr int32_t kWindow = 32;

void Triangle(float size, uint32_t colour)
{
    auto* v = static_cast<Vertex16*>(VertexBuilder_AllocVertices(4, nullptr, VERTEX_FORMAT_COLOUR, 3));
    v[0] = {0, 0, 0, colour};
    v[1] = {size, 0, 0, colour};
    v[2] = {0, size, 0, colour};
}

std::vector<uint8_t> Texels(GRTexture* texture)
{
    uint8_t* p = GR_Texture_ReadRect(texture, 0, 0, texture->width, texture->height);
    EXPECT_NE(p, nullptr);
    std::vector<uint8_t> texels;
    if (p != nullptr) texels.assign(p, p + size_t(texture->width) * size_t(texture->height) * 4);
    MEM_FREE(p);
    return texels;
}

// A window whose drawable is kWindow square, its screen texture `screen`
// square (the window asked for that size keeps its drawable on this driver)
// and the surface `side` square.
class ScreenStretch : public testing::Test {
protected:
    void Open(int32_t screen, int32_t side = kWindow / 2)
    {
        blockWindow.emplace(kWindow, kWindow, screen, screen);
        window = blockWindow->Get();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(GR_D3D_Init(window, screen, screen, 0));
        // The display placed the window around the screen; a window manager
        // that sizes it back (the game not resizable) leaves the two apart.
        PlatformWindow_SetClientSize(kWindow, kWindow);
        GR_D3D_BeginFrame();
        surface = Surface_Create(side, side, -1, SURFACE_RGBA8);
        Paint(0xFF2040E0u);
    }
    void TearDown() override
    {
        if (window == nullptr) return;
        Surface_Free(surface, true);
        GR_D3D_Shutdown();
        blockWindow.reset();
    }
    // The surface cleared to one colour with a triangle of another over it.
    void Paint(uint32_t colour)
    {
        Surface_SetTarget(0, surface, -1);
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
        Triangle(float(kWindow / 2), colour);
        Surface_ResetTarget();
    }
    // The stretch as a room's end of drawing asks for it, smoothed.
    void Stretch()
    {
        const float side = float(g_ScreenTexture->width);
        GR_D3D_SetViewport(0, 0, g_ScreenTexture->width, g_ScreenTexture->height);
        GR_SetView2D(0, 0, side, side, 0);
        g_RenderStateManager.SetBlendMode(0);
        g_RenderStateManager.SetInterpolation(true);
        Render_DrawApplicationSurface(surface, 0, 0, g_ScreenTexture->width, g_ScreenTexture->height, false, true);
    }
    // The stretch made as ever: with the screen set as a target by name, it
    // is not the display's own target and nothing waits.
    void StretchAtOnce()
    {
        GR_RenderTarget_Push();
        GR_RenderTarget_Set(0, g_ScreenTexture, nullptr);
        Stretch();
        EXPECT_FALSE(DeferredScreen_Waiting());
        GR_RenderTarget_Pop();
    }
    // States left as a GUI pass might leave them.
    static void ChangeStates()
    {
        const float side = float(g_ScreenTexture->width);
        g_RenderStateManager.SetInterpolation(false);
        g_RenderStateManager.SetBlendMode(1);
        GR_SetView2D(0, 0, side / 2, side / 2, 0);
        GR_D3D_SetViewport(0, 0, g_ScreenTexture->width / 2, g_ScreenTexture->height / 2);
    }
    void ExpectEachUseFindsTheStretchAsItWouldHaveBeenMadeAtOnce();
    std::optional<BlockWindow> blockWindow;
    PlatformWindow* window = nullptr;
    int32_t surface = -1;
};

// Each use of the screen after the stretch; whether it builds the screen
// itself (else the read after it does).
struct Use {
    const char* name;
    bool builds;
    std::function<void(int32_t surface)> use;
};

const Use kUses[] = {
    {"a draw into the screen", true, [](int32_t) { Triangle(float(kWindow), 0x80FFFFFFu); }},
    {"a read-back", true, [](int32_t) { MEM_FREE(GR_Texture_ReadRect(g_ScreenTexture, 0, 0, 1, 1)); }},
    {"a sample of the screen", true,
     [](int32_t) {
         GR_Texture_SetStage(1, g_ScreenTexture);
         GR_Texture_SetStage(1, nullptr);
     }},
    {"a clear of part of it", true, [](int32_t) { GR_D3D_Clear(0xFF00FF00u, 1.0f, 0, 1); }},
    {"a depth read", true, [](int32_t) { MEM_FREE(GR_Texture_ReadDepth(g_ScreenTexture)); }},
    {"a write of texels", true,
     [](int32_t) {
         const uint32_t texel = 0xFF123456u;
         GR_Texture_WriteRect(&texel, g_ScreenTexture, 3, 3, 1, 1);
     }},
    {"the surface drawn over afterwards", false,
     [](int32_t surface) {
         Surface_SetTarget(0, surface, -1);
         GR_D3D_Clear(0xFFFFFFFFu, 1.0f, 0, 7);
         Triangle(4, 0xFF00FF00u);
         Surface_ResetTarget();
     }},
};

// Kept back, the stretch must be made under the states it was asked with,
// from the surface as it was then.
void ScreenStretch::ExpectEachUseFindsTheStretchAsItWouldHaveBeenMadeAtOnce()
{
    uint32_t colour = 0xFF2040E0u;
    for (const Use& c : kUses) {
        // Each case paints its own surface: a copy left from another differs.
        colour += 0x00080808u;
        Paint(colour);
        StretchAtOnce();
        ChangeStates();
        c.use(surface);
        const std::vector<uint8_t> atOnce = Texels(g_ScreenTexture);
        Paint(colour);
        Stretch();
        ChangeStates();
        c.use(surface);
        EXPECT_EQ(DeferredScreen_Waiting(), !c.builds) << c.name;
        EXPECT_EQ(Texels(g_ScreenTexture), atOnce) << c.name;
        EXPECT_FALSE(DeferredScreen_Waiting()) << c.name;
    }
}

TEST_F(ScreenStretch, EachUseOfTheScreenFindsTheStretchAsItWouldHaveBeenMadeAtOnce)
{
    Open(2 * kWindow);
    ExpectEachUseFindsTheStretchAsItWouldHaveBeenMadeAtOnce();
}

// On a screen of the drawable's size a surface of its size lands texel for
// texel: the stretch waits there too.
TEST_F(ScreenStretch, EachUseOfAScreenOfTheDrawablesSizeFindsTheTexelForTexelStretchAsItWouldHaveBeenMadeAtOnce)
{
    Open(kWindow, kWindow);
    ExpectEachUseFindsTheStretchAsItWouldHaveBeenMadeAtOnce();
}

// A frame whose end uses nothing of the screen leaves the stretch waiting
// (the window shows the surface); a clear of all its colour drops it
// unmade.
TEST_F(ScreenStretch, AFrameThatNeverUsesTheScreenNeverBuildsItAndAWholeClearDropsIt)
{
    Open(2 * kWindow);
    Stretch();
    Surface_SetTarget(0, surface, -1);
    Triangle(4, 0xFF00FF00u);
    Surface_ResetTarget();
    GR_D3D_EndFrame(true);
    GR_D3D_BeginFrame();
    EXPECT_TRUE(DeferredScreen_Waiting());
    GR_D3D_SetViewport(0, 0, g_ScreenTexture->width, g_ScreenTexture->height);
    const int32_t batches = g_VertexBatchCount;
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 1);
    EXPECT_FALSE(DeferredScreen_Waiting());
    EXPECT_EQ(g_VertexBatchCount, batches) << "the stretch is dropped, not made under the clear";
    const std::vector<uint8_t> cleared = Texels(g_ScreenTexture);
    for (size_t i = 0; i < cleared.size(); i += 4)
        ASSERT_EQ(std::vector<uint8_t>(cleared.begin() + ptrdiff_t(i), cleared.begin() + ptrdiff_t(i + 4)), (std::vector<uint8_t>{0, 0, 0, 255}))
            << "texel " << i / 4;
}

// A screen of the drawable's own size is the window's pixel for pixel: the
// stretch is made at once, as ever.
TEST_F(ScreenStretch, AScreenOfTheDrawablesSizeNeverWaits)
{
    Open(kWindow);
    Stretch();
    EXPECT_FALSE(DeferredScreen_Waiting());
}

// On a screen of the drawable's size, a stretch that does not take the
// surface's texels as they are is made at once: only the screen would show
// what it makes.
TEST_F(ScreenStretch, OnAScreenOfTheDrawablesSizeAStretchThatMovesOrMixesTexelsIsMadeAtOnce)
{
    const struct {
        const char* name;
        int32_t x;
        bool resetStates;
        float worldX; // the world moved right by this
        int32_t writeMask;
    } kCases[] = {
        {"moved right by a pixel", 1, true, 0.0f, 15},
        {"moved right by a tenth of a pixel", 0, true, 0.1f, 15},
        {"its alpha not written", 0, true, 0.0f, 7},
        {"drawn under the states as they stand", 0, false, 0.0f, 15},
    };
    Open(kWindow, kWindow);
    for (const auto& c : kCases) {
        GR_D3D_SetViewport(0, 0, kWindow, kWindow);
        GR_SetView2D(0, 0, float(kWindow), float(kWindow), 0);
        GRMatrix world;
        Matrix_BuildTranslation(&world, c.worldX, 0.0f);
        GR_Matrix_Set(MATRIX_WORLD, world.m);
        g_RenderStateManager.SetRenderState(RS_COLORWRITEENABLE, c.writeMask);
        Render_DrawApplicationSurface(surface, c.x, 0, kWindow, kWindow, false, c.resetStates);
        EXPECT_FALSE(DeferredScreen_Waiting()) << c.name;
        g_RenderStateManager.SetRenderState(RS_COLORWRITEENABLE, 15);
    }
}

// A multisampled screen reaches the window by a draw of its own: a copy of
// the surface would not show as it does, so the stretch into it is made at
// once.
TEST_F(ScreenStretch, AMultisampledScreenOfTheDrawablesSizeTakesTheStretchAtOnce)
{
    Open(kWindow, kWindow);
    ASSERT_GE(g_pGraphicsDevice->MaxSamples(), 4);
    g_MultisampleLevel = 4;
    GR_Texture_Delete(g_ScreenTexture);
    GR_Texture_CreateScreen();
    g_MultisampleLevel = 0;
    ASSERT_EQ(g_ScreenTexture->sampleCount, 4);
    Stretch();
    EXPECT_FALSE(DeferredScreen_Waiting());
}

// The window after a frame whose texel-for-texel stretch still waits shows
// the pixels it shows after the stretch made at once: the surface's own,
// top row at the window's top (the window counts its rows from the bottom).
// The surface's texels are noise, so that a stretch filtering between
// neighbours would show.
TEST_F(ScreenStretch, TheWindowShowsAWaitingTexelForTexelStretchAsTheScreenMadeAtOnce)
{
    Open(kWindow, kWindow);
    std::vector<uint32_t> noise(size_t(kWindow) * kWindow);
    uint32_t state = 12345u;
    for (uint32_t& texel : noise) texel = state = state * 1664525u + 1013904223u;
    GR_Texture_WriteRect(noise.data(), TexturePage_GetTexture(Surface_GetTexturePage(surface)), 0, 0, kWindow, kWindow);
    const auto frameOnWindow = [] {
        GR_D3D_EndFrame(true);
        std::vector<uint32_t> window(size_t(kWindow) * kWindow);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadPixels(0, 0, kWindow, kWindow, GL_RGBA, GL_UNSIGNED_BYTE, window.data());
        GR_D3D_BeginFrame();
        return window;
    };
    StretchAtOnce();
    const std::vector<uint32_t> atOnce = frameOnWindow();
    Stretch();
    ASSERT_TRUE(DeferredScreen_Waiting());
    EXPECT_EQ(frameOnWindow(), atOnce);
    EXPECT_TRUE(DeferredScreen_Waiting()) << "the frame's end never built the screen";
    for (int32_t y = 0; y < kWindow; ++y)
        for (int32_t x = 0; x < kWindow; ++x)
            ASSERT_EQ(atOnce[size_t((kWindow - 1 - y) * kWindow + x)], noise[size_t(y * kWindow + x)]) << "at " << x << ", " << y;
}

// Each frame the surface is drawn over, a draw made into the screen, and
// the surface's pixels taken: read back, or through the held copy by the
// screen or the window; then the surface is drawn into another. That pass
// sampling the surface is still held by the driver when the next frame
// draws over it, and whoever takes the pixels must see that frame's draw:
// a software driver waits only for the queued work it counts as writing
// the texture. Both passes are drawn in layers, so that each is seldom done
// by the time a reader that does not wait for it starts, and the frames are
// many. The held copy is made anew each frame: while a queued pass samples
// it, its copying waits for everything.
TEST_F(ScreenStretch, WhoeverTakesTheSurfacesPixelsSeesTheDrawsMadeIntoItWhileAPassSamplingItIsHeld)
{
    Open(kWindow, kWindow);
    const int32_t sampling = Surface_Create(kWindow, kWindow, -1, SURFACE_RGBA8);
    const auto bottomLeft = [](GRTexture* texture) {
        uint32_t texel = 0;
        uint8_t* p = GR_Texture_ReadRect(texture, 0, kWindow - 1, 1, 1);
        if (p != nullptr) std::memcpy(&texel, p, sizeof texel);
        MEM_FREE(p);
        return texel;
    };
    const struct {
        const char* name;
        std::function<uint32_t()> take;
    } kReaders[] = {
        {"a read-back", [&] { return bottomLeft(TexturePage_GetTexture(Surface_GetTexturePage(surface))); }},
        {"the screen made from the held copy",
         [&] {
             Stretch();
             EXPECT_TRUE(DeferredScreen_Waiting());
             const uint32_t texel = bottomLeft(g_ScreenTexture);
             DeferredScreen_Release();
             return texel;
         }},
        {"the window shown from the held copy",
         [&] {
             Stretch();
             EXPECT_TRUE(DeferredScreen_Waiting());
             GR_D3D_EndFrame(true);
             uint32_t pixel = 0;
             glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
             glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
             DeferredScreen_Release();
             GR_D3D_BeginFrame();
             return pixel;
         }},
    };
    constexpr int32_t kLayers = 256;
    for (const auto& reader : kReaders) {
        for (uint32_t frame = 1; frame <= 32; ++frame) {
            const uint32_t colour = 0xFF000000u | frame << 16 | frame;
            Surface_SetTarget(0, surface, -1);
            for (int32_t layer = 1; layer <= kLayers; ++layer) Triangle(float(2 * kWindow), layer == kLayers ? colour : 0xFF808080u);
            Surface_ResetTarget();
            Triangle(float(kWindow), 0xFF00FF00u);
            EXPECT_EQ(reader.take(), colour) << reader.name << ", frame " << frame;
            Surface_SetTarget(0, sampling, -1);
            for (int32_t layer = 1; layer <= kLayers; ++layer)
                GR_TexturePage_DrawExt(Surface_GetTexturePage(surface), 0, 0, 0, 0, 1, 1, 0, 0xFFFFFF, 1.0f);
            Surface_ResetTarget();
        }
    }
    Surface_Free(sampling, true);
}

} // namespace
