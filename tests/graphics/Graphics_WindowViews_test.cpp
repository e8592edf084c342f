// The letterbox around a surface that keeps its aspect ratio, and window
// points mapped into the room through the view-port table.
#include <gtest/gtest.h>

#include <array>

#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_WindowViews.h"
#include "room/Room_Main.h"

namespace {

// Replaces the shared mapping inputs as a whole, so no value from an earlier case carries over.
// The window size fills the first two pairs, and both trailing scales stay at 1.
void UseClient(int32_t width, int32_t height, int32_t surfaceWidth, int32_t surfaceHeight, bool keepAspect)
{
    Window_MappingInputs() = {width, height, width, height, surfaceWidth, surfaceHeight, true, keepAspect, 1.0f, 1.0f};
}

TEST(Letterbox, ASurfaceKeepingItsAspectIsCentredInTheWindow)
{
    // The rectangle is left, top, right, bottom, not a size. For 1000 x 600 the smaller ratio
    // wins: 600 / 480 = 1.25 makes the surface 800 x 600, and the spare 200 splits into 100 on
    // each side. Without the kept aspect the surface fills the window.
    const struct {
        int32_t width, height;
        bool keepAspect;
        std::array<int32_t, 2> offsets;
        std::array<int32_t, 4> rect;
    } cases[] = {
        {1000, 600, true, {100, 0}, {100, 0, 900, 600}},
        {800, 800, true, {0, 100}, {0, 100, 800, 700}},
        {1000, 600, false, {0, 0}, {0, 0, 1000, 600}},
        {640, 480, true, {0, 0}, {0, 0, 640, 480}},
    };
    for (const auto& c : cases) {
        UseClient(c.width, c.height, 640, 480, c.keepAspect);
        std::array<int32_t, 2> offsets;
        std::array<int32_t, 4> rect;
        Window_GetLetterboxOffsets(&offsets[0], &offsets[1]);
        Window_GetLetterboxRect(&rect[0], &rect[1], &rect[2], &rect[3]);
        EXPECT_EQ(offsets, c.offsets) << c.width << "x" << c.height;
        EXPECT_EQ(rect, c.rect) << c.width << "x" << c.height;
    }
}

class WindowViews : public testing::Test {
protected:
    void SetUp() override
    {
        // The room is a member of the fixture, so the global pointer has to be put back before the
        // fixture goes away.
        saved = g_RunRoom;
        g_RunRoom = &room;
        room.m_width = 320;
        room.m_height = 240;
        // The port table outlives each test; a port left in it could catch points meant for no
        // view.
        for (int32_t n = 0; n < kViewPortCount; ++n) ViewPort_Clear(n);
        // Window and surface have the same size, so no offset or scale enters the expected
        // numbers.
        UseClient(640, 480, 640, 480, false);
    }
    void TearDown() override
    {
        for (int32_t n = 0; n < kViewPortCount; ++n) ViewPort_Clear(n);
        g_RunRoom = saved;
    }
    // The room area starts at (0, 0) and is as large as the port, so a mapped point is just the
    // window point minus the port's corner.
    void ShowView(int32_t n, float x, float y, float width, float height)
    {
        room.m_views[n].visible = true;
        room.m_views[n].surfaceId = -1;
        ViewPort_Set(n, x, y, width, height, 0, 0, int32_t(width), int32_t(height), 0, -1, -1);
    }
    std::array<int32_t, 2> Map(int32_t x, int32_t y)
    {
        // No expected position is negative, so -99 shows that the call wrote nothing.
        std::array<int32_t, 2> out = {-99, -99};
        Window_ToRoomPosition(x, y, false, &out[0], &out[1]);
        return out;
    }
    CRoom room;
    CRoom* saved = nullptr;
};

TEST_F(WindowViews, WithoutViewsThePointIsScaledToTheRoom) { EXPECT_EQ(Map(320, 240), (std::array<int32_t, 2>{160, 120})); }

TEST_F(WindowViews, APointInOverlappingViewsMapsThroughTheHigherOneAndInNoneThroughTheLowest)
{
    ShowView(0, 0, 0, 400, 300);
    ShowView(1, 200, 100, 400, 300);
    // View 1's corner is (200, 100), which gives (50, 50); view 0 would give (250, 150).
    EXPECT_EQ(Map(250, 150), (std::array<int32_t, 2>{50, 50})) << "inside both: view 1";
    EXPECT_EQ(Window_ViewIndexAt(250, 150), 1);
    EXPECT_EQ(Map(100, 50), (std::array<int32_t, 2>{100, 50})) << "inside view 0 only";
    // The fallback does not clamp: x 620 lies beyond view 0's right edge at 400 and is kept,
    // although the index lookup reports -1.
    EXPECT_EQ(Map(620, 460), (std::array<int32_t, 2>{620, 460})) << "inside neither: view 0";
    EXPECT_EQ(Window_ViewIndexAt(620, 460), -1);
}

TEST_F(WindowViews, AViewDrawnToASurfaceOrHiddenIsNoWindowView)
{
    ShowView(1, 200, 100, 400, 300);
    room.m_views[1].surfaceId = 3;
    // This is the scaling used without views; through view 1 the point would be (120, 140).
    EXPECT_EQ(Map(320, 240), (std::array<int32_t, 2>{160, 120}));
    // Restored first, so that being hidden is the only reason left to skip the view.
    room.m_views[1].surfaceId = -1;
    room.m_views[1].visible = false;
    EXPECT_EQ(Window_ViewIndexAt(320, 240), -1);
}

TEST_F(WindowViews, AMinimisedWindowLeavesTheOutputsUnchanged)
{
    ShowView(0, 0, 0, 400, 300);
    UseClient(0, 0, 640, 480, true);
    EXPECT_EQ(Map(10, 10), (std::array<int32_t, 2>{-99, -99}));
    // Hiding the view moves the call to the whole-room scaling, which must also cope with a
    // zero-sized window.
    room.m_views[0].visible = false;
    EXPECT_EQ(Map(10, 10), (std::array<int32_t, 2>{-99, -99})) << "and without views";
}

} // namespace

namespace {

// A 2D camera over (100, 50, 200 x 100) drawn into the port (10, 20, 400 x
// 200): room points land scaled by 2 from the port's corner.
TEST(RoomToWindow, APointGoesThroughTheViewsCameraOntoItsPortElseIsRounded)
{
    CCamera* camera = g_CameraManager.CreateCamera();
    camera->m_viewX = 100;
    camera->m_viewY = 50;
    camera->m_viewWidth = 200;
    camera->m_viewHeight = 100;
    camera->Build2D(200, 100);
    ViewPort_Set(0, 10, 20, 400, 200, 100, 50, 200, 100, 0, -1, camera->m_id);
    // For (150, 75) in view 0: (150 - 100) * 400 / 200 + 10 = 110 and (75 - 50) * 200 / 100 + 20 =
    // 70.
    const struct {
        int32_t view;
        float x, y;
        std::array<int32_t, 2> expected;
    } cases[] = {
        {0, 100, 50, {10, 20}},
        {0, 150, 75, {110, 70}},
        {1, 150.6f, 75.4f, {151, 75}}, // view 1 is not in use
        {40, 2.5f, 3.5f, {2, 4}},      // nearest, ties to even
    };
    for (const auto& c : cases) {
        std::array<int32_t, 2> out;
        View_RoomToWindow(c.view, c.x, c.y, &out[0], &out[1]);
        EXPECT_EQ(out, c.expected) << c.view << ": " << c.x << ", " << c.y;
    }
    // The port holds the camera's id, so it is cleared before that camera is destroyed.
    ViewPort_Clear(0);
    g_CameraManager.DestroyCamera(camera->m_id);
}

} // namespace
