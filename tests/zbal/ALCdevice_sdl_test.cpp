// The system device under SDL's dummy driver (the tests' SDL_AUDIODRIVER),
// which opens 48000 Hz float stereo, plays nothing and opens one output at
// a time; and on staged streams for what SDL cannot stage.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "zbal/ALCdevice_sdl.h"
#include "zbal/AudioStreamDoubles.h"
#include "zbal/ALsource.h"
#include "zbal/AudioContext.h"
#include "zbal/Mixer.h"
#include "zbal/ZbalFixture.h"

namespace {

// Devices are counted as they are made: a reopened device may take the
// freed one's address.
int32_t& SdlDevicesMade()
{
    static int32_t made = 0;
    return made;
}

ALCdevice_struct* MakeSdlDevice()
{
    ++SdlDevicesMade();
    return new ALCdevice_sdl;
}

class SystemDevice : public zbaltest::ZbalTest {
protected:
    void SetUp() override
    {
        ZbalTest::SetUp();
        // SDL's device plays in real time: so does the layer's clock here.
        ZBAL_NowNs = &ZBAL_SystemNowNs;
        g_OutputDeviceFactory = &MakeSdlDevice;
        SdlDevicesMade() = 0;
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

// The next device's staged stream: what it obtains, whether it opens, takes
// the first period, is lost from the start; and the streams made so far.
struct StagedOutput {
    static AudioStreamLayout& Layout()
    {
        static AudioStreamLayout layout{48000, 2, 1024};
        return layout;
    }
    static bool& Opens()
    {
        static bool opens = true;
        return opens;
    }
    static bool& Queues()
    {
        static bool queues = true;
        return queues;
    }
    static bool& Lost()
    {
        static bool lost = false;
        return lost;
    }
    static std::vector<zbaltest::StagedOutputStream*>& Made()
    {
        static std::vector<zbaltest::StagedOutputStream*> made;
        return made;
    }
    static ALCdevice_struct* Make()
    {
        auto stream = std::make_unique<zbaltest::StagedOutputStream>(Layout(), Opens());
        stream->refuseQueue = !Queues();
        stream->lost = Lost();
        Made().push_back(stream.get());
        return new ALCdevice_sdl(std::move(stream));
    }
};

class StagedDevice : public zbaltest::ZbalTest {
protected:
    void SetUp() override
    {
        ZbalTest::SetUp();
        StagedOutput::Layout() = {48000, 2, 1024};
        StagedOutput::Opens() = StagedOutput::Queues() = true;
        StagedOutput::Lost() = false;
        StagedOutput::Made().clear();
        zbaltest::StagedOutputStream::MostOpen() = 0;
        g_DeviceUpToDate = 1;
        g_NoDeviceChangeYet = 1;
    }
    void TearDown() override
    {
        ZbalTest::TearDown();
        g_DeviceUpToDate = 1;
        g_NoDeviceChangeYet = 1;
    }
};

// The device takes the endpoint's rate and channels as they come: the format
// by the float column and the panning of its layout; a stream that will not
// open, or refuses its first period of silence, gives the null device.
TEST_F(StagedDevice, TheObtainedSpecGivesTheFormatAndPanningOrTheNullDevice)
{
    struct Case {
        const char* what;
        AudioStreamLayout layout;
        bool opens;
        bool queues;
        int32_t format;
        uint32_t rate;
        int32_t speakers;
        int32_t aheadLabel; // the speaker straight ahead pans to, and its gain
        float aheadGain;
    };
    const Case cases[] = {
        {"stereo", {48000, 2, 1024}, true, true, 0x10011, 48000, 2, kFrontLeft, 0.70710677f},
        {"5.1", {44100, 6, 512}, true, true, 0x120C, 44100, 6, kFrontCenter, 1.0f},
        {"no device", {48000, 2, 1024}, false, true, 0x1103, 48000, 2, kFrontLeft, 0.70710677f},
        {"silence refused", {48000, 2, 1024}, true, false, 0x1103, 48000, 2, kFrontLeft, 0.70710677f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zbaltest::LogLines().clear();
        StagedOutput::Layout() = c.layout;
        StagedOutput::Opens() = c.opens;
        StagedOutput::Queues() = c.queues;
        g_OutputDeviceFactory = &StagedOutput::Make;
        ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
        ALCdevice_struct* device = AudioContext::GetCurrent()->GetDevice();
        EXPECT_EQ(device->format, c.format);
        EXPECT_EQ(device->sampleRate, c.rate);
        EXPECT_EQ(device->numSpeakers, c.speakers);
        EXPECT_FLOAT_EQ(device->panning[0][c.aheadLabel], c.aheadGain);
        const bool fellBack = !c.opens || !c.queues;
        EXPECT_EQ(dynamic_cast<ALCdevice_null*>(device) != nullptr, fellBack);
        if (fellBack) {
            const std::vector<std::pair<int32_t, std::string>> lines = {
                {3, "Warning: Could not initialize audio output device. Falling back to dummy device.\n"}, {3, "Note: No audio will be heard.\n"}};
            EXPECT_EQ(zbaltest::LogLines(), lines);
        } else {
            EXPECT_TRUE(zbaltest::LogLines().empty());
            EXPECT_EQ(device->channelLabels[3], c.speakers == 6 ? kLowFrequency : 0) << "5.1 channel order";
            // The stream starts on one period of silence.
            const std::vector<size_t> calls = StagedOutput::Made().back()->Calls();
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls[0], size_t(c.layout.frames) * size_t(c.layout.channels) * sizeof(float));
            const std::vector<float> received = StagedOutput::Made().back()->Received();
            EXPECT_TRUE(std::all_of(received.begin(), received.begin() + ptrdiff_t(calls[0] / sizeof(float)), [](float v) { return v == 0.0f; }));
        }
        ZBAL_Quit();
    }
    EXPECT_EQ(zbaltest::StagedOutputStream::MostOpen(), 1);
}

// Each turn tops the queue up to two SDL periods and no further, catches up
// first when a device change is pending, mixes the frames it queues and
// then advances the sources by as many: each period goes on where the last
// left the sound, and after a catch-up where the time without a device
// left it.
TEST_F(StagedDevice, ARenderTurnMixesWhatTheQueueHasRoomForThenAdvancesAsFar)
{
    // The layer on a device of its own; the turns are the test's.
    ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
    auto stream = std::make_unique<zbaltest::StagedOutputStream>(AudioStreamLayout{48000, 2, 1024});
    zbaltest::StagedOutputStream* staged = stream.get();
    ALCdevice_sdl device(std::move(stream));
    device.Open("null");
    ASSERT_EQ(zbalGetError(), AL_NO_ERROR);
    SetupSpeakerPanning(&device);
    EXPECT_EQ(staged->QueuedFrames(), 1024) << "the period of silence";

    std::vector<float> ramp(9600);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) * 1e-4f;
    const uint32_t source = ZBAL_VoiceSources()[0];
    uint32_t buffer = 0;
    zbalGenBuffers(1, &buffer);
    zbalBufferData(buffer, AL_FORMAT_MONO_FLOAT32, ramp.data(), uint32_t(ramp.size() * sizeof(float)), 48000);
    zbalSourcei(source, AL_BUFFER, int32_t(buffer));
    zbalSourcePlay(source);

    struct Turn {
        int32_t queued;
        bool catchUp; // the last mix ended 100 ms (4800 frames) ago
        int32_t frames;
        uint32_t positionAfter;
    };
    const Turn turns[] = {{1024, false, 1024, 1024}, {2048, false, 0, 1024}, {300, false, 1748, 2772}, {0, true, 2048, 2772 + 4800}};
    constexpr float kUnplaced = 0.70710677f;
    for (const Turn& turn : turns) {
        SCOPED_TRACE(testing::Message() << "queued " << turn.queued);
        staged->SetQueuedFrames(turn.queued);
        if (turn.catchUp) {
            device.catchUpPending = true;
            g_LastMixEnd = zbaltest::ClockNs() - 100000000;
            g_ElapsedCarry = 0.0;
        }
        const uint32_t from = AL_FindSource(AudioContext::GetCurrent(), source)->playPosition;
        const size_t before = staged->Received().size();
        ASSERT_EQ(device.RenderOnce(), turn.frames);
        const uint32_t at = AL_FindSource(AudioContext::GetCurrent(), source)->playPosition;
        ASSERT_EQ(at, turn.positionAfter);
        const std::vector<float> received = staged->Received();
        ASSERT_EQ(received.size(), before + size_t(turn.frames) * 2);
        if (turn.frames == 0) continue;
        // The mixed frames are those the advance then passes over.
        const uint32_t first = at - uint32_t(turn.frames);
        EXPECT_GE(first, from);
        EXPECT_NEAR(received[before], ramp[first] * kUnplaced, 1e-6);
        EXPECT_NEAR(received[before + 1], ramp[first] * kUnplaced, 1e-6) << "both sides";
        EXPECT_NEAR(received.back(), ramp[at - 1] * kUnplaced, 1e-6);
    }
    EXPECT_FALSE(device.catchUpPending);

    staged->refuseQueue = true;
    staged->SetQueuedFrames(0);
    zbaltest::LogLines().clear();
    EXPECT_EQ(device.RenderOnce(), -1);
    EXPECT_EQ(zbaltest::LogLines(), (std::vector<std::pair<int32_t, std::string>>{{2, "Error: Failed to release buffer to audio render client\n"}}));
}

// The render thread finds its device stopped: the next tick opens the
// default again, once, after closing the lost one.
TEST_F(StagedDevice, ALostDeviceReopensOnceAtTheNextTick)
{
    StagedOutput::Lost() = true;
    g_OutputDeviceFactory = &StagedOutput::Make;
    ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
    ASSERT_TRUE(zbaltest::WaitFor([] { return g_DeviceUpToDate.load() == 0; })) << "the render thread reports the loss";
    StagedOutput::Lost() = false;
    ZBAL_Tick();
    EXPECT_EQ(StagedOutput::Made().size(), 2u) << "reopened";
    EXPECT_NE(dynamic_cast<ALCdevice_sdl*>(AudioContext::GetCurrent()->GetDevice()), nullptr);
    ZBAL_Tick();
    EXPECT_EQ(StagedOutput::Made().size(), 2u) << "once";
    EXPECT_EQ(zbaltest::StagedOutputStream::MostOpen(), 1) << "one device open at a time";
    EXPECT_EQ(g_NoDeviceChangeYet.load(), 0) << "later devices catch up";
    EXPECT_TRUE(zbaltest::LogLines().empty());
}

TEST_F(SystemDevice, ARemovedOrANewDeviceReopensOnceAtTheNextTick)
{
    ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
    auto* first = dynamic_cast<ALCdevice_sdl*>(AudioContext::GetCurrent()->GetDevice());
    ASSERT_NE(first, nullptr);
    AudioDevice_OnSystemEvent(0, false, false);
    AudioDevice_OnSystemEvent(first->StreamId(), true, true);
    AudioDevice_OnSystemEvent(first->StreamId() + 1, false, true);
    ZBAL_Tick();
    EXPECT_EQ(SdlDevicesMade(), 1) << "a known device, a capture device and another device's loss change nothing";

    AudioDevice_OnSystemEvent(first->StreamId(), false, true);
    ZBAL_Tick();
    EXPECT_EQ(SdlDevicesMade(), 2);
    ASSERT_NE(dynamic_cast<ALCdevice_sdl*>(AudioContext::GetCurrent()->GetDevice()), nullptr);
    // The new device's render thread may already have taken its catch-up;
    // what must hold is that the change is remembered for every later device.
    EXPECT_EQ(g_NoDeviceChangeYet.load(), 0);
    EXPECT_TRUE(zbaltest::ALCdevice_offline(ALCdevice_sdl_FormatOf(2)).catchUpPending) << "a device made after the change";
    ZBAL_Tick();
    EXPECT_EQ(SdlDevicesMade(), 2) << "one reopen";
    EXPECT_TRUE(zbaltest::LogLines().empty()) << "the old device was closed: the driver opens one output at a time";
    AudioDevice_OnSystemEvent(100, false, false);
    EXPECT_TRUE(TakeDeviceChange()) << "a device beyond the known ones";
    g_NoDeviceChangeYet = 1;
}

} // namespace
