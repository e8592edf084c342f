// The display reset on the capture back end: the requests it consumes, the
// size it gives the back buffer in and out of full screen, and the
// display built-ins that feed it.
#include <gtest/gtest.h>

#include "code/Code_Function.h"
#include "code/TestModule.h"
#include "common/BuiltinCall.h"
#include "function/Function_Graphics.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Window.h"
#include "graphics/Graphics_WindowServices.h"
#include "graphics_api/GraphicsFixture.h"
#include "graphics_api/opengl/Graphics_DisplayM.h"
#include "run/Run_Main.h"

namespace {

// Resets work on process-wide state: the shared runner block, the countdown, the pending size and
// the timing settings. The fixture copies the block before each test and puts it back afterwards,
// together with the globals the tests change, so that one test's requests do not reach the next.
class DisplayReset : public CaptureGraphics {
protected:
    void SetUp() override
    {
        TestRun_Reset(true);
        CaptureGraphics::SetUp();
        // Taken after the base fixture is set up, so the copy holds the sizes and flags that
        // fixture left in the block.
        m_savedBlock = *g_SharedRunnerBlock;
        g_DisplayResetCountdown = 0;
    }
    void TearDown() override
    {
        *g_SharedRunnerBlock = m_savedBlock;
        // A saved size of -1 means there is none, the same state a reset leaves after using it.
        Window_SetSavedSize(-1, -1);
        g_DisplayResetCountdown = 0;
        g_TimingMethod = 1;
        g_FrameRateLimited = true;
        Function_Clear();
        // The graphics fixture and the test module are taken down last, in the reverse order of
        // SetUp, because the steps above still work on their state.
        CaptureGraphics::TearDown();
        TestRun_Reset(false);
    }
    SharedRunnerBlock m_savedBlock{};
};

TEST_F(DisplayReset, ASizeRequestIsTakenByTheNextResetAndConsumed)
{
    // One side that is not positive is enough to refuse the request: the height of 10 is fine, yet
    // neither a pending size nor a countdown appears.
    Window_SetSize(0, 10);
    EXPECT_EQ(g_PendingWindowWidth, -1);
    EXPECT_EQ(g_DisplayResetCountdown, 0);
    Window_SetSize(100, 80);
    // A countdown of 1 means that the very next advance runs the reset.
    EXPECT_EQ(g_DisplayResetCountdown, 1);
    EXPECT_TRUE(g_UserSizeRequest);
    GR_D3D_AdvanceDisplayReset();
    EXPECT_EQ(g_BackBufferWidth, 100);
    EXPECT_EQ(g_BackBufferHeight, 80);
    EXPECT_EQ(g_SharedRunnerBlock->clientWidth, 100);
    EXPECT_EQ(g_PendingWindowWidth, -1);
    EXPECT_FALSE(g_UserSizeRequest);
    EXPECT_EQ(g_DisplayResetCountdown, 0);
}

TEST_F(DisplayReset, AGameStartedFullScreenGoesBackToItsStartingSizeOnce)
{
    Window_SetSavedSize(320, 180);
    // fullScreen is what the game asks for and displayFullScreen what the display is in. This
    // pair, 0 and 1, is a display about to leave full screen.
    g_SharedRunnerBlock->fullScreen = 0;
    g_SharedRunnerBlock->displayFullScreen = 1;
    // Called directly, so the reset runs without a countdown and with no pending size that could
    // compete with the saved one.
    GraphicsResetM();
    EXPECT_EQ(g_BackBufferWidth, 320);
    EXPECT_EQ(g_BackBufferHeight, 180);
    EXPECT_EQ(g_SharedRunnerBlock->displayFullScreen, 0);
    int32_t width, height;
    // The saved size is cleared once it has been used, which is why the return happens only once.
    Window_GetSavedSize(&width, &height);
    EXPECT_EQ(width, -1);
    // The next reset has nothing to return to.
    GraphicsResetM();
    EXPECT_EQ(g_BackBufferWidth, 320);
}

TEST_F(DisplayReset, ASizeSetInExclusiveFullScreenWaitsUntilItIsLeft)
{
    // With both flags at 1 full screen is already in force, unlike a game that is just entering
    // it.
    g_SharedRunnerBlock->fullScreen = 1;
    g_SharedRunnerBlock->displayFullScreen = 1;
    const int32_t width = g_BackBufferWidth, height = g_BackBufferHeight;
    Window_SetSize(200, 100);
    // The size is remembered but starts no reset.
    EXPECT_EQ(g_DisplayResetCountdown, 0);
    EXPECT_EQ(g_PendingWindowWidth, 200);
    // Even a reset run for another reason leaves the back buffer alone while full screen lasts.
    GraphicsResetM();
    EXPECT_EQ(g_BackBufferWidth, width);
    EXPECT_EQ(g_BackBufferHeight, height);
}

TEST_F(DisplayReset, AGameThatEntersFullScreenTakesTheMonitorAndComesBackToItsSize)
{
    // The windowed size is noted before the switch, as the way back must end on these same values
    // without a new size request.
    const int32_t width = g_BackBufferWidth, height = g_BackBufferHeight;
    // The request changes only fullScreen and starts the countdown. displayFullScreen follows when
    // the reset has run, as checked below.
    Window_SetFullscreen(true);
    EXPECT_EQ(g_SharedRunnerBlock->fullScreen, 1);
    EXPECT_EQ(g_DisplayResetCountdown, 1);
    GR_D3D_AdvanceDisplayReset();
    int32_t monitorWidth, monitorHeight;
    GR_D3D_GetMonitorSize(&monitorWidth, &monitorHeight);
    EXPECT_EQ(g_BackBufferWidth, monitorWidth);
    EXPECT_EQ(g_BackBufferHeight, monitorHeight);
    EXPECT_EQ(GR_D3D_GetDisplayWidth(), monitorWidth);
    EXPECT_EQ(g_SharedRunnerBlock->displayFullScreen, 1);
    Window_SetFullscreen(false);
    GR_D3D_AdvanceDisplayReset();
    EXPECT_EQ(g_BackBufferWidth, width);
    EXPECT_EQ(g_BackBufferHeight, height);
    EXPECT_EQ(g_SharedRunnerBlock->displayFullScreen, 0);
}

// While a reset is pending a move waits for it, and a centring asks it to
// centre again; the reset forgets both.
TEST_F(DisplayReset, PlacementsDuringAPendingResetAreLeftToIt)
{
    // With no countdown running the move is not stored, so the pending position stays at -1.
    Window_SetPosition(30, 40);
    EXPECT_EQ(g_PendingWindowX, -1);
    // Set by hand, to have a reset pending without a size request or a switch of mode.
    g_DisplayResetCountdown = 1;
    Window_SetPosition(30, 40);
    EXPECT_EQ(g_PendingWindowX, 30);
    EXPECT_EQ(g_PendingWindowY, 40);
    Window_Center();
    EXPECT_TRUE(g_RecentreWindow);
    GR_D3D_AdvanceDisplayReset();
    EXPECT_EQ(g_PendingWindowX, -1);
    EXPECT_FALSE(g_RecentreWindow);
    // Full screen places nothing.
    g_SharedRunnerBlock->fullScreen = 1;
    // The countdown is again 1, so the full-screen flag is the only reason for both placements to
    // be dropped.
    g_DisplayResetCountdown = 1;
    Window_SetPosition(5, 5);
    Window_Center();
    EXPECT_EQ(g_PendingWindowX, -1);
    EXPECT_FALSE(g_RecentreWindow);
}

// Counting down, each frame gives the window the pending size; the last
// step runs the reset.
TEST_F(DisplayReset, ACountdownAppliesThePendingSizeUntilTheResetRuns)
{
    // Written directly because Window_SetSize would also start a countdown of 1, and the test
    // needs a longer one.
    g_PendingWindowWidth = 90;
    g_PendingWindowHeight = 70;
    // Three advances take the countdown through 2 and 1 to 0, and the reset runs on the third.
    g_DisplayResetCountdown = 3;
    GR_D3D_AdvanceDisplayReset();
    EXPECT_EQ(g_DisplayResetCountdown, 2);
    // The steps before the last must leave the pending size in place, since the reset still has to
    // read it.
    EXPECT_EQ(g_PendingWindowWidth, 90);
    GR_D3D_AdvanceDisplayReset();
    GR_D3D_AdvanceDisplayReset();
    EXPECT_EQ(g_DisplayResetCountdown, 0);
    EXPECT_EQ(g_BackBufferWidth, 90);
    EXPECT_EQ(g_PendingWindowWidth, -1);
}

TEST_F(DisplayReset, DisplayBuiltinsKeepOnlyWhatTheyAccept)
{
    Graphics_InitFunctions();
    // Each kept level in the table equals the requested level masked with 6: 8 & 6 is 0, 6 & 6 is
    // 6 and 0x104 & 6 is 4.
    g_SupportedSampleMask = 2 | 4;
    const struct {
        double level;
        int32_t kept;
    } kLevels[] = {{4, 4}, {8, 0}, {6, 6}, {0x104, 4}, {0, 0}};
    for (const auto& c : kLevels) {
        SCOPED_TRACE(c.level);
        Builtin_Call("display_reset", {RealValue(c.level), RealValue(0)});
        EXPECT_EQ(g_MultisampleLevel, c.kept);
        // The countdown is not cleared between rows, so the first row shows it starting and the
        // later ones show that a repeated request leaves it at 1.
        EXPECT_EQ(g_DisplayResetCountdown, 1);
    }
    Builtin_Call("display_set_timing_method", {RealValue(2)});
    EXPECT_EQ(g_TimingMethod, 2);
    EXPECT_FALSE(g_FrameRateLimited);
    // An unknown method is ignored entirely: both the method and the frame limit keep what method
    // 2 gave them.
    Builtin_Call("display_set_timing_method", {RealValue(7)});
    EXPECT_EQ(g_TimingMethod, 2);
    EXPECT_FALSE(g_FrameRateLimited);
    Builtin_Call("display_set_timing_method", {RealValue(0)});
    EXPECT_TRUE(g_FrameRateLimited);
}

// Monitors as the 8-value rows of the enumeration: visible part, then the
// monitor's own rectangle.
TEST(DisplayMonitors, TheLargestOverlapWinsElseTheNearestWhenAllowed)
{
    // The visible parts are left at zero, so the result rests on the last four values of each row:
    // left, top, right, bottom. Monitor 0 covers x 0 to 100 and monitor 1 x 100 to 300.
    const double monitors[16] = {0, 0, 0, 0, 0, 0, 100, 100, 0, 0, 0, 0, 100, 0, 300, 100};
    // The rectangle is given as x, y, width, height. It spans x 90 to 130, with 10 pixels on
    // monitor 0 and 30 on monitor 1.
    EXPECT_EQ(Display_FindMonitorForRect(90, 10, 40, 10, 2, monitors, false), 1);
    EXPECT_EQ(Display_FindMonitorForRect(10, 10, 20, 10, 2, monitors, false), 0);
    // At y 500 the rectangle lies below both monitors, and without the last argument that gives
    // -1.
    EXPECT_EQ(Display_FindMonitorForRect(50, 500, 10, 10, 2, monitors, false), -1);
    EXPECT_EQ(Display_FindMonitorForRect(50, 500, 10, 10, 2, monitors, true), 0);
    // x 400 is past monitor 1's right edge at 300 and further still from monitor 0's at 100, so
    // monitor 1 is the nearest.
    EXPECT_EQ(Display_FindMonitorForRect(400, 500, 10, 10, 2, monitors, true), 1);
}

} // namespace
