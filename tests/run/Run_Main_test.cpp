/*
 * Checks how long the frame loop waits after its body, without real time passing. The body and the
 * sleep both advance one fake clock, so waits come out as exact microseconds. SetUp installs the
 * clock, the sleep sink, the body and the starting speed, and TearDown resets the globals that the
 * tests alter. The timer tests at the end use records of their own.
 */
#include <gtest/gtest.h>

#include <vector>

#include "common/FakeClock.h"
#include "option/Option_Main.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"
#include "run/Run_Globals.h"
#include "run/Run_Main.h"

namespace {

// The frame body takes time by advancing the test's clock, and the sleep
// records what it was asked and advances the clock by that much.
std::vector<int64_t> s_sleeps;
int64_t s_bodyTime = 0;

void FakeSleep(int64_t microseconds, bool)
{
    s_sleeps.push_back(microseconds);
    // Without this the next frame would begin as if the wait had taken no time, and its pacing
    // would be wrong.
    g_FakeNow += microseconds;
}
void TimedBody() { g_FakeNow += s_bodyTime; }

class FramePacing : public testing::Test {
protected:
    void SetUp() override
    {
        g_FakeNow = 1'000'000;
        s_sleeps.clear();
        Timing_SetClockSource(&FakeClock);
        Timing_SetSleepSink(&FakeSleep);
        RunFrameHooks hooks{};
        hooks.frameBody = &TimedBody;
        Run_SetFrameHooks(hooks);
        g_Running = true;
        g_GameTiming.enabled.store(true);
        Timing_SetFPS(&g_GameTiming, 60.0);
        Run_ResetFrameCounters();
    }
    void TearDown() override
    {
        Run_SetFrameHooks({});
        Timing_SetClockSource(nullptr);
        Timing_SetSleepSink(nullptr);
        Timing_SetFPS(&g_GameTiming, 0.0);
        g_Running = false;
        g_TimingMethod = 1;
        g_VBlankTimingUnavailable = true;
        g_VSyncOn = false;
        g_DisplayRefreshRate = 60.0f;
        g_SyncInterval = 0;
    }
    // Runs frames with the body taking that long; answers the last wait.
    int64_t WaitAfterBody(int64_t bodyTime, int frames = 3)
    {
        // Several frames run so that the pacing settles, and the list is emptied before each one,
        // so the answer belongs to the last frame. It is 0 when that frame did not sleep.
        s_bodyTime = bodyTime;
        for (int i = 0; i < frames; ++i) {
            s_sleeps.clear();
            Run_Frame();
        }
        return s_sleeps.empty() ? 0 : s_sleeps.back();
    }
};

TEST_F(FramePacing, AFourMillisecondBodyAtSixtyFramesWaitsTheRestOfTheFrame)
{
    // A frame lasts 1,000,000 / 60 = 16,666 us in whole microseconds; less 4,000 for the body,
    // 12,666 remain.
    EXPECT_EQ(WaitAfterBody(4000), 12666);
}

TEST_F(FramePacing, ABodySlowerThanAFrameDoesNotWait)
{
    EXPECT_EQ(WaitAfterBody(20000), 0);
}

TEST_F(FramePacing, AGameSpeedBelowOneStillGivesAFiniteWait)
{
    // As a whole number this speed would be 0 and give no finite frame length. The target is held
    // at 1, so a frame lasts one second and the wait is 996,000 us.
    Timing_SetFPS(&g_GameTiming, 0.5);
    const int64_t wait = WaitAfterBody(4000);
    EXPECT_EQ(g_FrameTargetFPS, 1);
    EXPECT_EQ(wait, 1'000'000 - 4000);
}

TEST_F(FramePacing, TimingMethodTwoRunsFramesBackToBack)
{
    g_TimingMethod = 2;
    EXPECT_EQ(WaitAfterBody(4000), 0);
    // A sleep of 0 us would also satisfy the line above; this shows that none was requested.
    EXPECT_TRUE(s_sleeps.empty());
}

struct VBlankRow {
    float refreshRate;
    double fps;
    int32_t syncInterval;
    bool softwareWait;
};

TEST_F(FramePacing, VerticalBlanksTakeOverShortWaits)
{
    // Blanks per frame are refresh rate over game speed: 120 / 60 = 2 and 60 / 60 = 1 can be
    // waited out by the display. 144 / 24 = 6 falls back to an interval of 1 plus a sleep.
    const VBlankRow rows[] = {
        {120.0f, 60.0, 2, false},
        {60.0f, 60.0, 1, false},
        {144.0f, 24.0, 1, true}, // six blanks are too many: the loop sleeps
    };
    for (const VBlankRow& row : rows) {
        g_TimingMethod = 1;
        g_VBlankTimingUnavailable = false;
        g_VSyncOn = true;
        g_DisplayRefreshRate = row.refreshRate;
        Timing_SetFPS(&g_GameTiming, row.fps);
        const int64_t wait = WaitAfterBody(4000);
        EXPECT_EQ(g_SyncInterval, row.syncInterval) << row.refreshRate;
        EXPECT_EQ(wait > 0, row.softwareWait) << row.refreshRate;
    }
}

TEST_F(FramePacing, FramesBodiesRunOnlyWhileTheGameRuns)
{
    int before = 0;
    RunFrameHooks hooks{};
    static int* counter = &before;
    hooks.frameBody = [] { ++*counter; };
    Run_SetFrameHooks(hooks);
    Run_Frame();
    g_Running = false;
    // A stopped game still gets its target rate back, while the body count stays at 1.
    EXPECT_EQ(Run_Frame(), 60);
    EXPECT_EQ(before, 1);
}

// The memory manager counts every frame, also those after the game stopped
// running (they still do their timing part).
TEST_F(FramePacing, EveryFrameIsCountedByTheMemoryManager)
{
    // The counter is process-wide and earlier tests have moved it, so the difference is compared.
    const uint64_t before = MemoryManager_GetCounters().frames;
    Run_Frame();
    Run_Frame();
    g_Running = false;
    Run_Frame();
    EXPECT_EQ(MemoryManager_GetCounters().frames - before, 3u);
}

TEST(GameTimer, RateLimitedSpeedAdvancesGameTimeByExactSteps)
{
    GameTimingRecord timer{true, 0, 0, false, 0.0, 0};
    Timing_SetFPS(&timer, 50.0);
    for (int i = 0; i < 5; ++i) Timing_Advance(&timer);
    // One step at 50 frames a second is 1,000,000 / 50 = 20,000 us, added without consulting a
    // clock.
    EXPECT_EQ(timer.accumulator.load(), 5 * 20000);
    EXPECT_EQ(Timing_GetFPS(&timer), 50.0);
}

TEST(GameTimer, WithoutARateOrADeltaTheSpeedReadsThirty)
{
    // With the fixed rate off, the speed comes from the last delta: 1,000,000 / 20,000 = 50. A
    // delta of 0 cannot be divided by, hence the fallback of 30.
    GameTimingRecord timer{false, 0, 0, false, 0.0, 0};
    EXPECT_EQ(Timing_GetFPS(&timer), 30.0);
    timer.lastDelta.store(20000);
    EXPECT_EQ(Timing_GetFPS(&timer), 50.0);
}

TEST(GameTimer, PausedFramesAddNothing)
{
    GameTimingRecord timer{true, 0, 0, false, 0.0, 0};
    Timing_SetFPS(&timer, 50.0);
    timer.paused.store(true);
    Timing_Advance(&timer);
    EXPECT_EQ(timer.accumulator.load(), 0);
}

} // namespace
