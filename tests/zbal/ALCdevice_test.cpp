#include <gtest/gtest.h>

#include <cmath>

#include "zbal/ALCdevice.h"
#include "zbal/Mixer.h"
#include "zbal/ZbalFixture.h"

namespace {

using zbaltest::ZbalTest;

// With the clock in the test's hands the null device's periods come out on
// its timetable: one per 33.333 ms, several at once after a stall, the
// origin moving by the whole microseconds of a period each time.
TEST_F(ZbalTest, TheNullDeviceMixesOnePeriodPerPeriodOfTimeAndCatchesUpAfterAStall)
{
    ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
    ALCdevice_null device;
    SetupSpeakerPanning(&device);
    const int64_t t0 = 10000000000;
    device.BeginRendering(t0);
    struct Step {
        int64_t at;
        int32_t periods;
        int64_t origin;
    };
    const Step steps[] = {
        {t0 + 33333000, 0, t0},                   // 1599.98 frames: not yet
        {t0 + 33334000, 1, t0 + 33333000},        // the first period
        {t0 + 50000000, 0, t0 + 33333000},
        {t0 + 133340000, 3, t0 + 4 * 33333000},   // 100 ms stall: three at once
    };
    for (const Step& step : steps) {
        EXPECT_EQ(device.RenderDue(step.at), step.periods) << step.at - t0;
        EXPECT_EQ(device.PeriodOrigin(), step.origin) << step.at - t0;
    }
    EXPECT_EQ(g_LastMixEnd - g_LastMixTime, 33333333) << "1600 frames at 48000 Hz";
}

struct PanCase {
    int32_t format;
    int32_t row;
    int32_t label;
    float gain;
};

TEST(SpeakerPanning, RowsPanBetweenTheNearestSpeakersByTheLayout)
{
    const PanCase cases[] = {
        {0x1103, 0, kFrontLeft, 0.70710677f},   {0x1103, 0, kFrontRight, 0.70710677f}, {0x1103, 128, kFrontRight, 1.0f},
        {0x1103, 128, kFrontLeft, 0.0f},        {0x1103, 384, kFrontLeft, 1.0f},      {0x1204, 0, kFrontLeft, 0.70710677f},
        {0x1204, 0, kFrontRight, 0.70710677f},  {0x1101, 200, kFrontCenter, 1.0f},    {0x1101, 0, kFrontLeft, 0.0f},
        {0x120B, 0, kFrontCenter, 1.0f},        {0x120B, 0, kFrontLeft, 0.0f},
    };
    for (const PanCase& c : cases) {
        zbaltest::ALCdevice_offline device(c.format);
        SetupSpeakerPanning(&device);
        EXPECT_FLOAT_EQ(device.panning[c.row][c.label], c.gain) << std::hex << c.format << std::dec << " row " << c.row << " label " << c.label;
    }
}

TEST(SpeakerPanning, FivePointOneNeverPansTheLowFrequencyChannelAndLabelsItsChannels)
{
    zbaltest::ALCdevice_offline device(0x120C);
    SetupSpeakerPanning(&device);
    EXPECT_EQ(device.numSpeakers, 6);
    for (int32_t row = 0; row < kPanningSteps; ++row) ASSERT_EQ(device.panning[row][kLowFrequency], 0.0f) << row;
    const int32_t expected[] = {kFrontLeft, kFrontRight, kFrontCenter, kLowFrequency, kBackLeft, kBackRight};
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(device.channelLabels[i], expected[i]) << i;
    // Every row shares its power between two neighbours: cos² + sin² = 1.
    for (int32_t row = 0; row < kPanningSteps; row += 37) {
        float power = 0.0f;
        for (float gain : device.panning[row]) power += gain * gain;
        EXPECT_NEAR(power, 1.0f, 1e-5f) << row;
    }
}

TEST(SpeakerPanning, AnUnknownFormatLeavesTheTableSilent)
{
    zbaltest::ALCdevice_offline device(0x4242);
    SetupSpeakerPanning(&device);
    EXPECT_EQ(device.numSpeakers, 2);
    for (int32_t row = 0; row < kPanningSteps; ++row)
        for (float gain : device.panning[row]) ASSERT_EQ(gain, 0.0f);
}

// Catch-up belongs to the devices of a run whose default device changed;
// the first device of a run has nothing to catch up.
TEST(DeviceChange, IsTakenOnceAndOnlyLaterDevicesCatchUp)
{
    g_DeviceUpToDate = 1;
    g_NoDeviceChangeYet = 1;
    zbaltest::ALCdevice_offline first;
    EXPECT_FALSE(first.catchUpPending);
    EXPECT_FALSE(TakeDeviceChange());
    NotifyDeviceChanged();
    EXPECT_TRUE(TakeDeviceChange());
    EXPECT_FALSE(TakeDeviceChange()) << "re-armed";
    zbaltest::ALCdevice_offline second;
    EXPECT_TRUE(second.catchUpPending);
    EXPECT_FALSE(first.catchUpPending);
    // No period was ever mixed: waiting from time 0 would move every sound
    // by the machine's uptime, so nothing is caught up.
    g_LastMixEnd = 0;
    CatchUpAfterDeviceChange(&second, 1024);
    EXPECT_FALSE(second.catchUpPending);
    g_NoDeviceChangeYet = 1;
}

TEST_F(ZbalTest, DeviceQueriesAnswerTheirParametersAndLogTheRest)
{
    zbaltest::ALCdevice_offline device;
    EXPECT_STREQ(zbalcGetString(&device, 0x1005), "ZBOpenAL Device");
    EXPECT_EQ(zbalcGetString(nullptr, 0x1005), nullptr);
    EXPECT_EQ(zbalcGetString(&device, 0x310), nullptr);
    EXPECT_EQ(zbalcGetString(&device, 0x999), nullptr);
    int32_t captured = -1;
    zbalcGetIntegerv(&device, 0x312, 1, &captured);
    EXPECT_EQ(captured, 0);
    zbalcGetIntegerv(&device, 0x313, 1, &captured);
    const auto& lines = zbaltest::LogLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::make_pair(1, std::string("ZBOpenAl zbalcGetString currently does not support getting the name of a device\n")));
    EXPECT_EQ(lines[1], std::make_pair(1, std::string("ZBOpenAl zbalcGetIntegerv currently does not support parameter 2457\n")));
    EXPECT_EQ(lines[2], std::make_pair(1, std::string("ZBOpenAl zbalcGetIntegerv currently does not support parameter 787\n")));
}

} // namespace
