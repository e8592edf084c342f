/*
 * Moves the test clock by hand and checks gain fades against it. Set puts a ramp on a shared
 * running list, and AudioGainRamp_UpdateAll brings the listed ramps up to the clock, so each clock
 * step is followed by an update before the gain is read.
 */
#include <gtest/gtest.h>

#include "zbal/AudioGainRamp.h"
#include "zbal/ZbalFixture.h"

namespace {

using zbaltest::ClockNs;
using zbaltest::ZbalTest;

constexpr int64_t kMs = 1000000;

TEST_F(ZbalTest, AFadeRunsLinearlyLandsOnItsTargetAndLeavesTheList)
{
    AudioGainRamp ramp;
    ramp.Init(1.0f);
    const int64_t start = ClockNs();
    ramp.Set(0.0f, 1000);
    EXPECT_EQ(AudioGainRamp_RunningCount(), 1);
    ClockNs() = start + 500 * kMs;
    AudioGainRamp_UpdateAll();
    EXPECT_NEAR(ramp.GetCurrent(), 0.5f, 1e-4f);
    ClockNs() = start + 999 * kMs;
    AudioGainRamp_UpdateAll();
    EXPECT_GT(ramp.GetCurrent(), 0.0f);
    ClockNs() = start + 1000 * kMs;
    AudioGainRamp_UpdateAll();
    EXPECT_EQ(ramp.GetCurrent(), 0.0f) << "exactly the target";
    EXPECT_EQ(AudioGainRamp_RunningCount(), 0);
}

TEST_F(ZbalTest, ARestartedFadeKeepsOneNodeAndStartsWhereTheFirstStood)
{
    AudioGainRamp ramp;
    ramp.Init(0.0f);
    const int64_t start = ClockNs();
    ramp.Set(1.0f, 200);
    ClockNs() = start + 100 * kMs;
    AudioGainRamp_UpdateAll();
    ramp.Set(1.0f, 200);
    EXPECT_EQ(AudioGainRamp_RunningCount(), 1);
    EXPECT_NEAR(ramp.start, 0.5f, 1e-4f);
    ClockNs() = start + 200 * kMs;
    AudioGainRamp_UpdateAll();
    // The second fade covers the remaining 0.5 in a new 200 ms, so 100 ms in it stands at 0.5 +
    // 0.25.
    EXPECT_NEAR(ramp.GetCurrent(), 0.75f, 1e-4f);
    // The ramp is a local and still running, so it leaves the list before it goes out of scope.
    AudioGainRamp_Forget(&ramp);
}

TEST_F(ZbalTest, AZeroOrNegativeDurationSetsAtOnceWithNoNode)
{
    for (int64_t ms : {int64_t(0), int64_t(-5)}) {
        AudioGainRamp ramp;
        ramp.Init(1.0f);
        ramp.Set(0.5f, ms);
        EXPECT_EQ(ramp.GetCurrent(), 0.5f) << ms;
        EXPECT_EQ(AudioGainRamp_RunningCount(), 0) << ms;
    }
}

} // namespace
