// The room-start screen sizing on the capture back end: the span of the
// views' ports or the room's size, within the window's client area, and
// nothing when that is the window's own size.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Views.h"
#include "graphics/Graphics_Window.h"
#include "graphics_api/GraphicsFixture.h"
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

} // namespace
