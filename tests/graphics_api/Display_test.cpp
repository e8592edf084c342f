// Render states, the display and present, pacing with an injected clock and
// the visible area, on the capture back end.
#include <cmath>
#include <vector>

#include "common/ConsoleCapture.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/GraphicsFixture.h"
#include "graphics_api/opengl/Graphics_DisplayM.h"
#include "graphics_api/opengl/StateManagerM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "run/Run_Globals.h"
#include "run/Run_Main.h"

namespace {

using RenderStates = CaptureGraphics;

// Setting a state and putting it back must cancel out: the dirty mark goes, and neither a flush
// nor a draw may rebuild device state. It relies on cull mode 0 being in force once the pending
// state has been applied.
TEST_F(RenderStates, ASetAndResetBeforeAFlushReachesNoDevice)
{
    VertexBuilder_Flush();
    StateManager_Apply(true); // what graphics start left pending
    // Counted only after the pending state is applied, so the calls that makes are not charged to
    // the two sets below.
    const int before = device->m_stateCalls;
    g_RenderStateManager.SetRenderState(RS_CULLMODE, 1);
    g_RenderStateManager.SetRenderState(RS_CULLMODE, 0);
    EXPECT_EQ(g_RenderStateManager.DirtySummary(), 0u);
    VertexBuilder_Flush();
    GR_D3D_DrawBatch(4, 0, 0, VERTEX_FORMAT_COLOUR, 0, -1);
    EXPECT_EQ(device->m_stateCalls, before) << "nothing was rebuilt";
}

// The stack holds 31 states. A push beyond that logs one line, stores nothing and leaves the depth
// at 31, which is why 31 pops empty it again.
TEST_F(RenderStates, TheThirtySecondPushRunsOutOfSpace)
{
    ConsoleCapture console;
    for (int i = 0; i < 31; ++i) g_RenderStateManager.PushState();
    EXPECT_EQ(console.Debug().find("GPU state stack has run out of space"), std::string::npos);
    g_RenderStateManager.PushState();
    EXPECT_EQ(console.Debug(), "GPU state stack has run out of space\n");
    EXPECT_EQ(g_RenderStateManager.StackDepth(), 31);
    for (int i = 0; i < 31; ++i) g_RenderStateManager.PopState(false);
    console.Clear();
    // Peeking at an empty stack must give 0 and log, not read an entry; the console was cleared so
    // that the exact comparison sees this message alone.
    EXPECT_EQ(g_RenderStateManager.PeekPrevState(RS_SRCBLEND), 0);
    EXPECT_EQ(console.Debug(), "RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
}

// Sets engine values through the render state manager, applies them and reads the result back from
// the capture device's blend and rasterizer state.
TEST_F(RenderStates, TranslationsReachTheDeviceState)
{
    const struct {
        const char* title;
        int state;
        int value;
        // A pointer to member lets one loop check a different blend field in each row.
        int32_t DeviceBlendState::*field;
        int32_t want;
    } blends[] = {
        {"source blend 12 gives zero", RS_SRCBLEND, 12, &DeviceBlendState::srcColour, DEVICE_BLEND_ZERO},
        {"colour factor 3 in an alpha slot is source alpha", RS_SRCBLENDALPHA, 3, &DeviceBlendState::srcAlpha, DEVICE_BLEND_SRC_ALPHA},
        {"colour factor 10 in an alpha slot is inverse destination alpha", RS_DESTBLENDALPHA, 10, &DeviceBlendState::dstAlpha,
         DEVICE_BLEND_INV_DEST_ALPHA},
        {"blend equation 1 subtracts the source", RS_BLENDOP, 1, &DeviceBlendState::opColour, DEVICE_OP_REV_SUBTRACT},
    };
    for (const auto& c : blends) {
        // Back to the defaults for each row, so that a factor set by one row cannot influence the
        // next.
        g_RenderStateManager.SetDefaults();
        g_RenderStateManager.SetRenderState(c.state, c.value);
        VertexBuilder_Flush();
        StateManager_Apply(true);
        EXPECT_EQ(device->m_blend.*c.field, c.want) << c.title;
    }
    const struct {
        int cull;
        int32_t want;
    } culls[] = {{0, DEVICE_CULL_NONE}, {1, DEVICE_CULL_FRONT}, {2, DEVICE_CULL_BACK}, {3, DEVICE_CULL_NONE}};
    // Modes 0 and 3 both mean no culling. Mode 3 comes straight after 2, so a value that was
    // ignored would leave back-face culling in place and fail the row.
    for (const auto& c : culls) {
        g_RenderStateManager.SetRenderState(RS_CULLMODE, c.cull);
        VertexBuilder_Flush();
        StateManager_Apply(true);
        EXPECT_EQ(device->m_rasterizer.cull, c.want) << "cull mode " << c.cull;
    }
    EXPECT_EQ(StateManager_ConvertFilter(0, 1, 2), DEVICE_FILTER_ANISOTROPIC);
    EXPECT_EQ(StateManager_ConvertFilter(0, 0, 0), 0);
    // The scale is one over the length of the fog range: 0 to 4 gives 1 / 4 = 0.25. A range of no
    // length would divide by zero, and must give 1 instead.
    EXPECT_EQ(StateManager_FogScale(5.0f, 5.0f), 1.0f);
    EXPECT_EQ(StateManager_FogScale(0.0f, 4.0f), 0.25f);
}

using Display = CaptureGraphics;

TEST_F(Display, TheBackBufferStartsOpaqueBlackAndAVSyncChangeRecreates)
{
    ConsoleCapture console;
    // Dropping earlier events makes event 0 the first thing the new swap chain does.
    device->ClearEvents();
    GR_D3D_SetVSync(true);
    CreateSwapChain(nullptr, 64, 48, 0);
    EXPECT_NE(console.Debug().find("VSync setting changed (was: 0, want: 1) - need to recreate swap chain\n"), std::string::npos)
        << console.Debug();
    EXPECT_EQ(device->m_swapInterval, 1);
    ASSERT_GE(device->EventCount(), 1);
    const CaptureEvent& clear = device->Event(0);
    ASSERT_TRUE(clear.isClear);
    EXPECT_EQ(clear.clear.target, 0u) << "the back buffer";
    EXPECT_EQ(clear.clear.colour[0], 0.0f);
    EXPECT_EQ(clear.clear.colour[3], 1.0f);
    console.Clear();
    CreateSwapChain(nullptr, 80, 60, 0);
    EXPECT_EQ(console.Debug().find("need to recreate"), std::string::npos) << "a size change only resizes";
    // The expected message says "was: 0", so the setting has to be off again for a later run of
    // this check.
    GR_D3D_SetVSync(false);
}

TEST_F(Display, TheWindowIsShownAtTheFirstPresent)
{
    const struct {
        uint32_t flags;
        int shows;
    } cases[] = {{0, 10}, {SCREEN_FLAG_SHOW_ONCE, 1}};
    // Two presents a row: with the show-once flag the total must stay 1, so the second present may
    // not show the window again. The pending flag is set anew because each row needs a first
    // present of its own.
    for (const auto& c : cases) {
        g_ScreenFlags = c.flags;
        g_FirstFrameShowPending = true;
        device->m_shows = 0;
        g_TimingMethod = 0;
        Flip();
        Flip();
        EXPECT_EQ(device->m_shows, c.shows) << "flags " << c.flags;
    }
    g_TimingMethod = 1;
    g_ScreenFlags = 0;
}

// The fake time, in microseconds. It moves only when a test sets it, a sleep reaches its target or
// the idle work spends some, so waits can be checked exactly.
int64_t s_now = 0;
int64_t Now() { return s_now; }
// A target already past leaves the time alone; the clock never runs backwards.
void SleepUntil(int64_t target) { s_now = std::max(s_now, target); }
std::vector<int64_t> s_idleBudgets;
// The idle work takes a quarter of what it is given.
int64_t Idle(int64_t budget)
{
    s_idleBudgets.push_back(budget);
    s_now += budget / 4;
    // Returns what is left of the budget: of 1,000,000 it spends 250,000 and hands back 750,000.
    // The remainder of the division stays in the part handed back.
    return budget - budget / 4;
}
const PresentClock kFakeClock = {&Now, &SleepUntil, &Idle};

class Pacing : public CaptureGraphics {
protected:
    void SetUp() override
    {
        CaptureGraphics::SetUp();
        GR_D3D_SetPresentClock(&kFakeClock);
        // Pacing is reset after the clock is swapped, so no time taken from the previous clock is
        // compared with the fake one.
        GR_D3D_ResetPacing();
        s_now = 1'000'000;
        g_FrameRateLimited = true;
    }
    void TearDown() override
    {
        GR_D3D_SetPresentClock(nullptr);
        Timing_SetFPS(&g_GameTiming, 60.0);
        CaptureGraphics::TearDown();
    }
};

TEST_F(Pacing, SpeedsNearTheCompositionRateSnapToIt)
{
    // Unsnapped, 59.5 frames a second would take 1,000,000 / 59.5 = 16,806 microseconds; it must
    // run at 16,666 like 60. 58 is too far off and keeps its own 17,241.
    const struct {
        double speed;
        int64_t period;
    } cases[] = {{59.5, 16666}, {60.0, 16666}, {58.0, 17241}};
    for (const auto& c : cases) {
        GR_D3D_ResetPacing();
        Timing_SetFPS(&g_GameTiming, c.speed);
        GR_D3D_PaceFrame();
        // The first paced frame only sets the starting point; the 60 after it are measured. Their
        // average is checked, so single frames may differ as the adjustment is carried along.
        int64_t last = GR_D3D_LastPaceTime();
        int64_t total = 0;
        for (int i = 0; i < 60; ++i) {
            GR_D3D_PaceFrame();
            total += GR_D3D_LastPaceTime() - last;
            last = GR_D3D_LastPaceTime();
            EXPECT_LE(std::llabs(GR_D3D_CarriedAdjustment()), 16666) << "within a refresh period";
        }
        EXPECT_NEAR(double(total) / 60.0, double(c.period), 1.0) << "speed " << c.speed;
    }
}

TEST_F(Pacing, SpeedsSoSlowThatAFrameOutlastsTheClockWaitTheLongestFrame)
{
    // 2^40 microseconds, a little under 13 days, is the cap on one frame's length.
    constexpr int64_t longest = int64_t(1) << 40;
    // 1e-300 is 0 as a float speed, so its frame time is infinite.
    for (const double speed : {1e-30, 1e-300}) {
        GR_D3D_ResetPacing();
        Timing_SetFPS(&g_GameTiming, speed);
        // The row before left the clock near 2^41, beyond the first target, so it has to be wound
        // back.
        s_now = 1'000'000;
        GR_D3D_PaceFrame();
        // After a reset the first target is counted as if the previous frame had been at -1, hence
        // one short of the longest frame.
        EXPECT_EQ(s_now, longest - 1) << "the first frame waits from no previous time, speed " << speed;
        const int64_t start = s_now;
        GR_D3D_PaceFrame();
        EXPECT_EQ(s_now, start + longest) << "speed " << speed;
    }
}

// Vertical-blank pacing waits what is left to its target after the blanks,
// but never more than a second, however slow the game; the idle work has
// the wait first.
TEST_F(Pacing, TheVerticalBlankWaitLastsAtMostASecondAndTheIdleWorkHasItFirst)
{
    // Speed 2 waits its full half second and speed 1 just meets the limit; 0.01 would need 100
    // seconds and is cut to one.
    const struct {
        double speed;
        int64_t waited;
    } rows[] = {{2.0, 500'000}, {1.0, 1'000'000}, {0.01, 1'000'000}, {1e-30, 1'000'000}};
    g_TimingMethod = 3;
    for (const auto& row : rows) {
        GR_D3D_ResetPacing();
        g_VBlankTimingFailed = false;
        Timing_SetFPS(&g_GameTiming, row.speed);
        s_now = 1'000'000;
        s_idleBudgets.clear();
        GR_D3D_PaceFrame();
        // The idle work and the sleep share the wait: at speed 2 idling takes 125,000 and the
        // sleep the other 375,000.
        EXPECT_EQ(s_now - 1'000'000, row.waited) << "speed " << row.speed;
        // One entry holding the full wait shows that the idle work was called once, before any
        // sleeping.
        EXPECT_EQ(s_idleBudgets, std::vector<int64_t>{row.waited}) << "speed " << row.speed;
    }
    g_TimingMethod = 1;
    g_VBlankTimingFailed = false;
}

TEST_F(Pacing, ALateVSyncFrameDropsTheIntervalAndLogsSparingly)
{
    ConsoleCapture console;
    g_Sync = true;
    g_TimingMethod = 1;
    g_VBlankTimingFailed = false;
    const std::string line = "Sync overridden g_SyncInterval 0 overflow 1 g_AllowSoftVSync 1 g_Sync 1\n";
    int overrides = 0;
    // One frame beyond the 4097th, so the run also covers a frame after the second logged line.
    for (int i = 0; i < 4097 + 1; ++i) {
        s_now += 1'000'000; // every frame is late
        Flip();
        EXPECT_EQ(device->m_swapInterval, 0);
        ++overrides;
        if (overrides <= 2) {
            EXPECT_EQ(console.Debug(), line) << "only the first override is logged, frame " << overrides;
        }
    }
    size_t count = 0;
    for (size_t at = console.Debug().find(line); at != std::string::npos; at = console.Debug().find(line, at + 1)) ++count;
    EXPECT_EQ(count, 2u) << "the first and the 4097th";
    g_Sync = false;
}

// Turning 200 x 100 by 90 degrees about its centre (100, 50) swaps the half sizes to 50 and 100,
// giving 50 to 150 across and -50 to 150 down. Near zero the view stays unturned and grows by
// 0.999 on each side.
TEST(VisibleArea, RotatedViewsAreBoundedAndTinyAnglesArePadded)
{
    const struct {
        float angle;
        GRVisibleArea want;
    } cases[] = {
        {90.0f, {50, -50, 150, 150}},
        {0.0005f, {-0.999f, -0.999f, 200.999f, 100.999f}},
        {0.0f, {-0.999f, -0.999f, 200.999f, 100.999f}},
    };
    for (const auto& c : cases) {
        GR_SetVisibleArea(0, 0, 200, 100, c.angle);
        EXPECT_NEAR(g_VisibleArea.left, c.want.left, 1e-3) << c.angle;
        EXPECT_NEAR(g_VisibleArea.top, c.want.top, 1e-3) << c.angle;
        EXPECT_NEAR(g_VisibleArea.right, c.want.right, 1e-3) << c.angle;
        EXPECT_NEAR(g_VisibleArea.bottom, c.want.bottom, 1e-3) << c.angle;
    }
}

} // namespace
