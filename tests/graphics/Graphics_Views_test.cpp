// The room-start screen sizing on the capture back end: the span of the
// views' ports or the room's size, within the window's client area, and
// nothing when that is the window's own size.
#include <gtest/gtest.h>

#include <vector>

#include "extension/Extension_GuiSize.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Views.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Graphics_WindowViews.h"
#include "graphics_api/GraphicsFixture.h"
#include "graphics_api/opengl/TexturesM.h"
#include "room/Room_Main.h"
#include "run/Run_Main.h"

namespace {

struct Port {
    int32_t x, y, width, height;
};

class RoomSizing : public CaptureGraphics {
protected:
    void TearDown() override
    {
        g_RunRoom = nullptr;
        CaptureGraphics::TearDown();
    }
};

TEST_F(RoomSizing, TheScreenTakesThePortsSpanOrTheRoomSize)
{
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    Window_GetCurrentSize(&windowWidth, &windowHeight);
    const struct {
        const char* name;
        int32_t roomWidth, roomHeight;
        std::vector<Port> ports; // empty: views disabled
        int32_t width, height;
    } kCases[] = {
        {"no views", 32, 24, {}, 32, 24},
        {"two views", 32, 24, {{0, 0, 100, 50}, {100, 10, 60, 80}}, 160, 90},
        {"ports under eight pixels", 32, 24, {{0, 0, 2, 3}}, 8, 8},
        {"beyond the client area", 5000, 24, {}, g_SharedRunnerBlock->clientWidth, 24},
        // The window's own size changes nothing: the screen keeps 50 x 50.
        {"the window's size", windowWidth, windowHeight, {}, 50, 50},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CRoom room;
        room.m_width = c.roomWidth;
        room.m_height = c.roomHeight;
        room.m_viewsEnabled = !c.ports.empty();
        for (size_t k = 0; k < c.ports.size(); ++k) {
            CView& view = room.m_views[k];
            view.visible = true;
            view.xport = c.ports[k].x;
            view.yport = c.ports[k].y;
            view.wport = c.ports[k].width;
            view.hport = c.ports[k].height;
        }
        // A disabled view does not count.
        room.m_views[7].wport = 4000;
        g_RunRoom = &room;
        GR_SetScreenSize(50, 50);
        ApplicationSurface_ResizeForRoom();
        int32_t width = 0;
        int32_t height = 0;
        GR_GetScreenSize(&width, &height);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        g_RunRoom = nullptr;
    }
}


// A rectangle within the math epsilon of a cached one takes the cached
// state, so the camera's x shows whether the cache answered.
class CameraCache : public CaptureGraphics {
protected:
    void SetUp() override
    {
        CaptureGraphics::SetUp();
        camera = g_CameraManager.CreateCamera();
    }
    void TearDown() override
    {
        g_CameraManager.DestroyCamera(camera->m_id);
        g_FrameNumber = 0;
        CaptureGraphics::TearDown();
    }
    // Distinct rectangles that fill every entry at this frame.
    void Fill(int64_t frame, int32_t count, float width)
    {
        g_FrameNumber = frame;
        for (int32_t i = 0; i < count; ++i) Render_SetCameraRect(float(i), 100, width, 48, 0, camera);
    }
    bool Cached()
    {
        Render_SetCameraRect(kNear, 0, 64, 48, 0, camera);
        return camera->m_viewX == 0.0f;
    }
    static constexpr float kNear = 0.000001f;
    CCamera* camera = nullptr;
};

TEST_F(CameraCache, ANearRectangleReusesTheEntryUntilItIsTheLeastRecentlyUsed)
{
    Fill(1000, CAMERA_CACHE_SIZE, 10);
    g_FrameNumber = 1001;
    Render_SetCameraRect(0, 0, 64, 48, 0, camera);
    EXPECT_TRUE(Cached());
    EXPECT_EQ(camera->m_viewWidth, 64.0f);
    // Used again at a later frame, it outlives the entries of the fill.
    Fill(1002, CAMERA_CACHE_SIZE - 1, 20);
    EXPECT_TRUE(Cached());
    // Now every entry was last used at frame 1002 and it holds the first
    // one: the first new rectangle of a later frame takes its place.
    Fill(1003, 1, 30);
    EXPECT_FALSE(Cached());
}

// The GUI matrices without an application surface: the GUI size, else the
// back buffer's, over the letterboxed area; maximised, the window's centre
// moved by the offsets at the GUI scale. The view matrix puts GUI (0, 0) at
// the window point given (after the half-window shift of the projection),
// the inverse brings that point back, and the range is what the window shows.
TEST(GuiMatrices, TheGuiOriginLandsOnTheLetterboxCornerAndTheInverseBringsItBack)
{
    const struct {
        const char* name;
        int32_t windowWidth, windowHeight;
        int32_t surfaceWidth, surfaceHeight; // kept aspect when set
        GuiSizeSettings gui;
        float originX, originY;
        int32_t range[4];
    } kCases[] = {
        {"the back buffer's size", 200, 100, 0, 0, {}, 0, 0, {0, 0, 200, 100}},
        {"a GUI size", 200, 100, 0, 0, {100, 50}, 0, 0, {0, 0, 100, 50}},
        {"maximised at a scale", 200, 100, 0, 0, {-1, -1, true, 2, 2}, 0, 0, {0, 0, 100, 50}},
        {"maximised with offsets", 200, 100, 0, 0, {-1, -1, true, 1, 1, 10, 5}, 10, 5, {-10, -5, 190, 95}},
        {"letterboxed", 200, 200, 200, 100, {}, 0, 50, {0, -100, 200, 300}},
        // A zero scale collapses the GUI; mapping back divides by 1.
        {"maximised at scale 0", 200, 100, 0, 0, {-1, -1, true, 0, 0}, 0, 0, {0, 0, 200, 100}},
    };
    const int32_t savedWidth = g_BackBufferWidth;
    const int32_t savedHeight = g_BackBufferHeight;
    const WindowMappingInputs savedInputs = Window_MappingInputs();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        g_BackBufferWidth = c.windowWidth;
        g_BackBufferHeight = c.windowHeight;
        WindowMappingInputs& inputs = Window_MappingInputs();
        inputs.backBufferWidth = c.windowWidth;
        inputs.backBufferHeight = c.windowHeight;
        inputs.surfaceEnabled = inputs.keepAspect = c.surfaceWidth > 0;
        inputs.surfaceWidth = c.surfaceWidth;
        inputs.surfaceHeight = c.surfaceHeight;
        g_GuiSize = c.gui;
        GRMatrix view, inverse;
        int32_t range[4];
        Render_GetGuiVisibleRange(range, &view, &inverse);
        EXPECT_EQ(std::vector<int32_t>(range, range + 4), std::vector<int32_t>(c.range, c.range + 4));
        const float windowX = view.m[12] + float(c.windowWidth) * 0.5f;
        const float windowY = view.m[13] + float(c.windowHeight) * 0.5f;
        EXPECT_FLOAT_EQ(windowX, c.originX);
        EXPECT_FLOAT_EQ(windowY, c.originY);
        EXPECT_FLOAT_EQ(windowX * inverse.m[0] + inverse.m[12], 0.0f);
        EXPECT_FLOAT_EQ(windowY * inverse.m[5] + inverse.m[13], 0.0f);
    }
    g_GuiSize = GuiSizeSettings{};
    Window_MappingInputs() = savedInputs;
    g_BackBufferWidth = savedWidth;
    g_BackBufferHeight = savedHeight;
}

// The application surface onto the window with its aspect ratio kept:
// centred across the side the window has to spare, and upright (the top of
// the quad samples the top of the surface).
using SurfaceCopy = CaptureGraphics;

TEST_F(SurfaceCopy, AKeptAspectCentresTheSurfaceAcrossTheSpareSide)
{
    struct Vertex24 {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    const struct {
        const char* name;
        int32_t windowWidth, windowHeight;
        float left, top, right, bottom;
    } kCases[] = {
        {"a window too tall", 1000, 1000, 0, 218.75f, 1000, 781.25f},
        {"a window too wide", 1000, 400, 144.4444f, 0, 855.5556f, 400},
        {"the surface's own shape", 1280, 720, 0, 0, 1280, 720},
    };
    const int32_t surface = Surface_Create(640, 360, -1, SURFACE_RGBA8);
    ASSERT_GE(surface, 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TakeDrawnVertices<Vertex24>();
        Render_DrawApplicationSurface(surface, 0, 0, c.windowWidth, c.windowHeight, true, true);
        const std::vector<Vertex24> quad = TakeDrawnVertices<Vertex24>();
        ASSERT_EQ(quad.size(), 6u);
        EXPECT_NEAR(quad[0].x, c.left, 1e-3);
        EXPECT_NEAR(quad[0].y, c.top, 1e-3);
        EXPECT_NEAR(quad[2].x, c.right, 1e-3);
        EXPECT_NEAR(quad[2].y, c.bottom, 1e-3);
        EXPECT_LT(quad[0].v, quad[2].v);
    }
    Surface_Free(surface, true);
}

} // namespace
