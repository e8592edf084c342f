// Surfaces and their target stack on the capture back end: ids, the stack's
// limits and balance, clearing on first use, resizing and freeing while
// stacked, and what a reset puts back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "code/TestModule.h"
#include "common/ScriptErrorCapture.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Surface.h"
#include "graphics_api/GraphicsFixture.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/TexturesM.h"

namespace {

using testing::HasSubstr;

constexpr const char* kUnbalanced = "Unbalanced surface stack. you are trying to pop a surface that has not been set.";
constexpr const char* kStackFull = "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
// Differs from kStackFull just in its lower-case first letter. HasSubstr respects case, so a match
// also tells which of the two stacks reported the overflow.
constexpr const char* kDeviceStackFull = "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
constexpr const char* kInUse = "Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface stack.";

// The error the code raises; the error state is cleared again, so that
// the next one is reported too.
std::string RaisedBy(const std::function<void()>& code)
{
    const std::string error = ScriptError_Capture(code);
    TestRun_Reset(true);
    return error;
}

class Surfaces : public CaptureGraphics {
protected:
    void SetUp() override
    {
        TestRun_Reset(true);
        CaptureGraphics::SetUp();
    }
    int32_t Create(int32_t width = 16, int32_t height = 8) { return Surface_Create(width, height, -1, SURFACE_RGBA8); }
    // Pops whatever is still stacked. TearDown relies on it, so a test that stops at a failed
    // assertion leaves no target set when the device goes away.
    void ResetAll()
    {
        while (Surface_StackDepth() > 0) Surface_ResetTarget();
    }
    void TearDown() override
    {
        ResetAll();
        CaptureGraphics::TearDown();
        TestRun_Reset(false);
    }
    // Walks the events the capture device has recorded and counts the clears; other events are
    // skipped.
    int32_t ClearCount() const
    {
        int32_t clears = 0;
        for (int32_t i = 0; i < device->EventCount(); ++i) clears += device->Event(i).isClear ? 1 : 0;
        return clears;
    }
};

TEST_F(Surfaces, IdsCountOnAndAFreedIdIsNotHandedOutAgain)
{
    const int32_t first = Create();
    EXPECT_EQ(Create(), first + 1);
    EXPECT_EQ(Create(), first + 2);
    Surface_Free(first + 1, false);
    EXPECT_FALSE(Surface_Exists(first + 1));
    EXPECT_EQ(Create(), first + 3);
    // A freed id answers -1 as its width instead of the size of some newer surface.
    EXPECT_EQ(Surface_GetWidth(first + 1), -1);
}

TEST_F(Surfaces, TheSameSurfaceSetTwiceNeedsTwoResets)
{
    const int32_t s = Create();
    ASSERT_TRUE(Surface_SetTarget(0, s, -1));
    ASSERT_TRUE(Surface_SetTarget(0, s, -1));
    // The second set changes nothing on the device.
    EXPECT_EQ(GR_RenderTarget_Depth(), 1);
    // Two stacks are in play: the surface stack counts both sets, while the device stack holds one
    // entry because the target did not change.
    EXPECT_EQ(Surface_StackDepth(), 2);
    EXPECT_EQ(Surface_GetTargetDepth(), s);
    EXPECT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Surface_GetTarget(), s);
    EXPECT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(Surface_GetTarget(), -1);
    EXPECT_EQ(Surface_GetTargetDepth(), -1);
    EXPECT_EQ(GR_RenderTarget_Depth(), 0);
    EXPECT_THAT(RaisedBy([] { Surface_ResetTarget(); }), HasSubstr(kUnbalanced));
}

TEST_F(Surfaces, TheStacksLimitsAreReportedAndLeaveNoEntryBehind)
{
    // Repeating one surface grows the surface stack alone, so its own limit, SURFACE_STACK_SIZE,
    // is met. New surfaces also push a device set each time, and the device stack runs out first,
    // after RENDER_TARGET_SETS - 1 sets.
    const struct {
        const char* name;
        bool distinct; // a new surface each time: every set pushes a device set
        int32_t accepted;
        const char* message;
    } kCases[] = {
        {"one surface", false, SURFACE_STACK_SIZE, kStackFull},
        {"distinct surfaces", true, RENDER_TARGET_SETS - 1, kDeviceStackFull},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const int32_t shared = Create();
        for (int32_t i = 0; i < c.accepted; ++i) ASSERT_TRUE(Surface_SetTarget(0, c.distinct ? Create() : shared, -1)) << i;
        const int32_t next = c.distinct ? Create() : shared;
        EXPECT_THAT(RaisedBy([&] { Surface_SetTarget(0, next, -1); }), HasSubstr(c.message));
        // The refused set must not count on either stack. The accepted number of resets then
        // empties both, and one more reset raises the unbalanced error, which it would not do if a
        // stray entry were left.
        EXPECT_EQ(Surface_StackDepth(), c.accepted);
        for (int32_t i = 0; i < c.accepted; ++i) EXPECT_TRUE(Surface_ResetTarget());
        EXPECT_EQ(GR_RenderTarget_Depth(), 0);
        EXPECT_THAT(RaisedBy([] { Surface_ResetTarget(); }), HasSubstr(kUnbalanced));
    }
}

TEST_F(Surfaces, ASurfaceIsClearedOnItsFirstUseOnly)
{
    const int32_t s = Create();
    ASSERT_TRUE(Surface_SetTarget(0, s, -1));
    ASSERT_EQ(ClearCount(), 1);
    // The clear is the last event recorded by the set, so the newest event is the one to read.
    const CaptureClear& clear = device->Event(device->EventCount() - 1).clear;
    EXPECT_EQ(clear.colour[0] + clear.colour[1] + clear.colour[2] + clear.colour[3], 0.0f);
    Surface_ResetTarget();
    ASSERT_TRUE(Surface_SetTarget(0, s, -1));
    // Still one clear: binding the surface again must keep what was drawn into it.
    EXPECT_EQ(ClearCount(), 1);
}

TEST_F(Surfaces, ABoundOrStackedSurfaceKeepsItsSizeWhenAResizeIsRefused)
{
    // The two surfaces cover both ways of being in use: after the sets below, saved lies under the
    // top of the stack and bound is the current target.
    const int32_t saved = Create(16, 8);
    const int32_t bound = Create(4, 4);
    ASSERT_TRUE(Surface_SetTarget(0, saved, -1));
    ASSERT_TRUE(Surface_SetTarget(0, bound, -1));
    for (int32_t id : {saved, bound}) {
        // Starts as true so that the check below proves the call really returned false.
        bool resized = true;
        EXPECT_THAT(RaisedBy([&] { resized = Surface_Resize(id, 32, 32); }), HasSubstr(kInUse));
        EXPECT_FALSE(resized);
    }
    EXPECT_EQ(Surface_GetWidth(saved), 16);
    EXPECT_EQ(Surface_GetHeight(bound), 4);
    ResetAll();
    // Off the stack the same surface can be resized, and it keeps its id and format while getting
    // a texture page for the new size.
    ASSERT_TRUE(Surface_Resize(saved, 32, 24));
    EXPECT_TRUE(Surface_Exists(saved));
    EXPECT_EQ(Surface_GetWidth(saved), 32);
    EXPECT_EQ(Surface_GetHeight(saved), 24);
    EXPECT_EQ(Surface_GetFormat(saved), SURFACE_RGBA8);
    EXPECT_NE(Surface_GetTexturePage(saved), -1);
}

TEST_F(Surfaces, TheApplicationSurfaceSurvivesAnUnforcedFree)
{
    const int32_t id = Create(4, 4);
    // From here on the id counts as the application surface, which an unforced free leaves alone;
    // the second argument of Surface_Free overrides that.
    g_ApplicationSurface = id;
    ASSERT_TRUE(Surface_Resize(id, 20, 10));
    Surface_Free(id, false);
    EXPECT_TRUE(Surface_Exists(id));
    EXPECT_EQ(Surface_GetWidth(id), 20);
    Surface_Free(id, true);
    EXPECT_FALSE(Surface_Exists(id));
    // The global outlives the test, so it is put back; otherwise a later surface with this id
    // would be spared by an unforced free.
    g_ApplicationSurface = APPLICATION_SURFACE_NONE;
}

TEST_F(Surfaces, WithDepthDisabledNewSurfacesHaveNoDepthPage)
{
    const int32_t withDepth = Create();
    // The flag matters when a surface is created. It is switched back before the checks, and the
    // surface made earlier still has its depth page.
    g_SurfaceDepthEnabled = false;
    const int32_t without = Create();
    g_SurfaceDepthEnabled = true;
    EXPECT_TRUE(Surface_HasDepth(withDepth));
    EXPECT_FALSE(Surface_HasDepth(without));
    EXPECT_EQ(Surface_GetDepthTexturePage(without), -1);
}

TEST_F(Surfaces, AResetRestoresTheViewportAndTheCameraOfTheSet)
{
    CCamera* camera = g_CameraManager.CreateCamera();
    camera->m_viewX = 10;
    camera->m_viewY = 20;
    camera->m_viewWidth = 64;
    camera->m_viewHeight = 48;
    // The centre of the view rectangle: 10 + 64 / 2 = 42 and 20 + 48 / 2 = 44.
    camera->Build2D(42, 44);
    g_CameraManager.SetActive(camera->m_id);
    // Four different numbers, none of them a size of the surface, so the values read after the
    // reset can only come from the saved viewport.
    GR_Viewport_Set(1, 2, 30, 40);
    const int32_t s = Create(16, 8);
    ASSERT_TRUE(Surface_SetTarget(0, s, -1));
    int32_t viewport[4];
    GR_D3D_GetViewport(viewport);
    EXPECT_EQ(viewport[2], 16);
    // Setting a target makes another camera active for the surface; the reset has to bring this
    // one back.
    EXPECT_NE(g_CameraManager.GetActive(), camera);
    ASSERT_TRUE(Surface_ResetTarget());
    GR_D3D_GetViewport(viewport);
    EXPECT_EQ(viewport[0], 1);
    EXPECT_EQ(viewport[3], 40);
    EXPECT_EQ(g_CameraManager.GetActive(), camera);
    // The active camera is forgotten before it is destroyed, so the manager is not left with an
    // active camera that is gone.
    g_CameraManager.ForgetActive();
    g_CameraManager.DestroyCamera(camera->m_id);
}

TEST_F(Surfaces, ACameraDestroyedWhileStackedGivesWayToTheSavedRectangle)
{
    CCamera* camera = g_CameraManager.CreateCamera();
    // Kept separately because the camera is destroyed before the last lookup by id.
    const int32_t id = camera->m_id;
    camera->m_viewX = 5;
    camera->m_viewY = 6;
    camera->m_viewWidth = 50;
    camera->m_viewHeight = 40;
    camera->Build2D(30, 26);
    g_CameraManager.SetActive(id);
    ASSERT_TRUE(Surface_SetTarget(0, Create(), -1));
    // With its camera gone, the reset has just the rectangle saved at the set to go by: 5, 6, 50 x
    // 40, the values written to the camera above.
    g_CameraManager.DestroyCamera(id);
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(g_CameraManager.GetCamera(id), nullptr);
    EXPECT_EQ(g_ViewRect.x, 5.0f);
    EXPECT_EQ(g_ViewRect.y, 6.0f);
    EXPECT_EQ(g_ViewRect.w, 50.0f);
    EXPECT_EQ(g_ViewRect.h, 40.0f);
    g_CameraManager.ForgetActive();
}

TEST_F(Surfaces, WithoutAnActiveCameraAtTheSetTheResetLeavesNoneActive)
{
    g_CameraManager.ForgetActive();
    // Gives the view a rectangle without a camera of the script's making, so that the reset has 64
    // x 48 to restore.
    GR_SetView2D(0, 0, 64, 48, 0);
    ASSERT_TRUE(Surface_SetTarget(0, Create(), -1));
    // The set itself brought in a camera; the reset must take it away again and not leave it
    // active for the screen.
    ASSERT_NE(g_CameraManager.GetActive(), nullptr);
    ASSERT_TRUE(Surface_ResetTarget());
    EXPECT_EQ(g_CameraManager.GetActive(), nullptr);
    EXPECT_EQ(g_ViewRect.w, 64.0f);
    EXPECT_EQ(g_ViewRect.h, 48.0f);
}

} // namespace
