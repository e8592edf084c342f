// The system device under SDL's dummy driver (the tests' SDL_AUDIODRIVER),
// which opens 48000 Hz float stereo and plays nothing.
#include <gtest/gtest.h>

#include <vector>

#include "zbal/ALCdevice_sdl.h"
#include "zbal/ALsource.h"
#include "zbal/AudioContext.h"
#include "zbal/Mixer.h"
#include "zbal/ZbalFixture.h"

namespace {

ALCdevice_struct* MakeSdlDevice() { return new ALCdevice_sdl; }

class SystemDevice : public zbaltest::ZbalTest {
protected:
    void SetUp() override
    {
        ZbalTest::SetUp();
        // SDL's device plays in real time: so does the layer's clock here.
        ZBAL_NowNs = &ZBAL_SystemNowNs;
        g_OutputDeviceFactory = &MakeSdlDevice;
        g_DeviceUpToDate = 1;
        g_NoDeviceChangeYet = 1;
    }
};

TEST_F(SystemDevice, OpensTheEndpointsOwnFormatInFloatWithoutFallingBack)
{
    ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
    EXPECT_TRUE(zbaltest::LogLines().empty());
    auto* device = dynamic_cast<ALCdevice_sdl*>(AudioContext::GetCurrent()->GetDevice());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->format, 0x10011);
    EXPECT_EQ(device->sampleRate, 48000u);
    EXPECT_EQ(device->numSpeakers, 2);
    EXPECT_FLOAT_EQ(device->panning[128][kFrontRight], 1.0f);
}

// SDL interleaves 4, 6, 7 and 8 channels in the orders the channel labels
// give, so the mix goes out unreordered.
TEST(SystemDeviceLayouts, EachChannelCountHasItsFloatFormatAndSdlsChannelOrder)
{
    struct Case {
        int32_t channels;
        int32_t format;
        std::vector<int32_t> order;
    };
    const Case cases[] = {
        {1, 0x10010, {kFrontCenter}},
        {2, 0x10011, {kFrontLeft, kFrontRight}},
        {4, 0x1206, {kFrontLeft, kFrontRight, kBackLeft, kBackRight}},
        {6, 0x120C, {kFrontLeft, kFrontRight, kFrontCenter, kLowFrequency, kBackLeft, kBackRight}},
        {7, 0x120F, {kFrontLeft, kFrontRight, kFrontCenter, kLowFrequency, kBackCenter, kSideLeft, kSideRight}},
        {8, 0x1212, {kFrontLeft, kFrontRight, kFrontCenter, kLowFrequency, kBackLeft, kBackRight, kSideLeft, kSideRight}},
    };
    for (const Case& c : cases) {
        zbaltest::ALCdevice_offline device(ALCdevice_sdl_FormatOf(c.channels));
        EXPECT_EQ(device.format, c.format) << c.channels;
        SetupSpeakerPanning(&device);
        EXPECT_EQ(device.numSpeakers, c.channels);
        for (size_t i = 0; i < c.order.size(); ++i) EXPECT_EQ(device.channelLabels[i], c.order[i]) << c.channels << " channel " << i;
    }
}

// The stream starts on a period of silence and is kept two periods deep:
// a turn mixes only what fits.
TEST_F(SystemDevice, ARenderTurnFillsTheQueueToTwoPeriodsAndNoFurther)
{
    // The layer on a device of its own: SDL's dummy driver opens one at a time.
    g_OutputDeviceFactory = &zbaltest::MakeOfflineDevice;
    ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
    ALCdevice_sdl device;
    device.Open("null");
    ASSERT_EQ(zbalGetError(), AL_NO_ERROR);
    SetupSpeakerPanning(&device);
    const int32_t period = device.Spec().frames;
    EXPECT_EQ(device.QueuedFrames(), period);
    EXPECT_EQ(device.RenderOnce(), period);
    EXPECT_EQ(g_LastMixEnd - g_LastMixTime, int64_t(period) * 1000000000 / 48000) << "mixed what it queued";
    EXPECT_EQ(device.QueuedFrames(), 2 * period);
    EXPECT_EQ(device.RenderOnce(), 0);
    EXPECT_EQ(device.QueuedFrames(), 2 * period);
}

TEST_F(SystemDevice, ALostDeviceOrANewOneReopensOnceAtTheNextTick)
{
    ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
    auto* first = dynamic_cast<ALCdevice_sdl*>(AudioContext::GetCurrent()->GetDevice());
    ASSERT_NE(first, nullptr);
    AudioDevice_OnSystemEvent(0, false, false);
    AudioDevice_OnSystemEvent(first->StreamId(), true, true);
    AudioDevice_OnSystemEvent(first->StreamId() + 1, false, true);
    ZBAL_Tick();
    EXPECT_EQ(AudioContext::GetCurrent()->GetDevice(), first) << "a known device, a capture device and another device's loss change nothing";

    AudioDevice_OnSystemEvent(first->StreamId(), false, true);
    ZBAL_Tick();
    auto* second = dynamic_cast<ALCdevice_sdl*>(AudioContext::GetCurrent()->GetDevice());
    ASSERT_NE(second, nullptr);
    // The new device's render thread may already have taken its catch-up;
    // what must hold is that the change is remembered for every later device.
    EXPECT_EQ(g_NoDeviceChangeYet.load(), 0);
    EXPECT_TRUE(zbaltest::ALCdevice_offline(ALCdevice_sdl_FormatOf(2)).catchUpPending) << "a device made after the change";
    ZBAL_Tick();
    EXPECT_EQ(AudioContext::GetCurrent()->GetDevice(), second) << "one reopen";
    AudioDevice_OnSystemEvent(100, false, false);
    EXPECT_TRUE(TakeDeviceChange()) << "a device beyond the known ones";
    g_NoDeviceChangeYet = 1;
}

// The frames that passed while no device played are played through, so a
// sound goes on where it would have been.
TEST_F(SystemDevice, ACatchUpAdvancesPlayingSourcesByTheTimeWithoutADevice)
{
    g_OutputDeviceFactory = &zbaltest::MakeOfflineDevice;
    ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
    std::vector<float> samples(48000, 0.1f);
    const uint32_t source = ZBAL_VoiceSources()[0];
    uint32_t buffer = 0;
    zbalGenBuffers(1, &buffer);
    zbalBufferData(buffer, AL_FORMAT_MONO_FLOAT32, samples.data(), uint32_t(samples.size() * sizeof(float)), 48000);
    zbalSourcei(source, AL_BUFFER, int32_t(buffer));
    zbalSourcePlay(source);
    ALCdevice_struct* device = AudioContext::GetCurrent()->GetDevice();
    std::vector<float> out(2048);
    MixDeviceBuffer(device, out.data(), 1024);
    AdvanceSources(device, 1024);
    g_LastMixEnd = ZBAL_NowNs() - 100000000;
    g_ElapsedCarry = 0.0;
    device->catchUpPending = true;
    CatchUpAfterDeviceChange(device, 1024);
    EXPECT_EQ(AL_FindSource(AudioContext::GetCurrent(), source)->playPosition, 1024u + 4800u - 1024u);
    EXPECT_FALSE(device->catchUpPending);
}

} // namespace
