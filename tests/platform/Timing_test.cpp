/*
 * Exercises the microsecond clock, the sleep call and the two hooks that stand in for them, a
 * clock source and a sleep sink. The hooks outlive a test, so one that installs a hook passes
 * nullptr before it ends; otherwise later tests would run on the fake clock or report into a local
 * that is gone.
 */
#include <gtest/gtest.h>

#include "common/FakeClock.h"
#include "platform/Timing.h"

namespace {

TEST(Timing, ClockNeverGoesBackwards)
{
    int64_t last = Timing_GetTime();
    for (int i = 0; i < 1000; ++i) {
        const int64_t now = Timing_GetTime();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(Timing, SleepWaitsAtLeastTheTimeAsked)
{
    const int64_t before = Timing_GetTime();
    Timing_Sleep(2000);
    EXPECT_GE(Timing_GetTime() - before, 2000);
}

TEST(Timing, NegativeSleepReturnsAtOnce)
{
    const int64_t before = Timing_GetTime();
    Timing_Sleep(-5);
    // The bound of one second leaves room for a busy machine, yet fails if -5 were taken as a huge
    // unsigned wait.
    EXPECT_LT(Timing_GetTime() - before, 1'000'000);
}

TEST(Timing, ReplacedSourceDrivesTheClock)
{
    Timing_SetClockSource(&FakeClock);
    g_FakeNow = 123456;
    EXPECT_EQ(Timing_GetTime(), 123456);
    g_FakeNow = 7;
    EXPECT_EQ(Timing_GetTime(), 7);
    Timing_SetClockSource(nullptr);
    // With -1 in the fake, a clock that still read it would fail the check below.
    g_FakeNow = -1;
    EXPECT_GE(Timing_GetTime(), 0) << "the real clock is back";
}

// randomise seeds from the clock plus its start counter: under a replaced
// source the sum must be the source's value alone, or a replay's seed
// would carry the real start of the process.
TEST(Timing, ReplacedSourceHasNoRealStartCounter)
{
    Timing_GetTime();
    EXPECT_GT(Timing_GetStartCounter(), 0) << "the real clock started somewhere on the monotonic counter";
    Timing_SetClockSource(&FakeClock);
    EXPECT_EQ(Timing_GetStartCounter(), 0);
    Timing_SetClockSource(nullptr);
    EXPECT_GT(Timing_GetStartCounter(), 0);
}

} // namespace

namespace {

TEST(Timing, PreciseSleepEndsOnTime)
{
    const int64_t before = Timing_GetTime();
    Timing_Sleep(3000, true, 1);
    const int64_t slept = Timing_GetTime() - before;
    EXPECT_GE(slept, 3000);
}

TEST(Timing, SleepsLongerThanThreeSecondsAreCut)
{
    int64_t asked = 0;
    // A static needs no capture, so the lambda can reach the local through it.
    static int64_t* record = &asked;
    Timing_SetSleepSink([](int64_t microseconds, bool) { *record = microseconds; });
    Timing_Sleep(5'000'000);
    EXPECT_EQ(asked, 3'000'000);
    Timing_Sleep(5'000'000, true, 10);
    EXPECT_EQ(asked, 3'000'000);
    Timing_SetSleepSink(nullptr);
}

} // namespace
