/*
 * Mixes sounds one period at a time and checks the samples, the state of the sources and the ends
 * that are reported. Play uploads samples and starts a voice, Mix pulls a period from the device,
 * and Record looks at the layer's own record of the source in between. Ends noted while mixing
 * reach PopEnded only after a tick. The kernels, the effects and AudioBuffer are also tested by
 * direct calls, without a running layer. Many expected values are compared exactly, so the order
 * of the float operations behind them matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "zbal/ALsource.h"
#include "zbal/AudioContext.h"
#include "zbal/AudioEmitter.h"
#include "zbal/AudioMixer.h"
#include "zbal/Mixer.h"
#include "zbal/SoundEndQueue.h"
#include "zbal/ZbalFixture.h"

namespace {

using zbaltest::ClockNs;
using zbaltest::LogLines;

// The layer on a float stereo 48000 Hz device whose periods the test mixes.
class MixPass : public zbaltest::ZbalTest {
protected:
    void SetUp() override
    {
        ZbalTest::SetUp();
        ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
        context = AudioContext::GetCurrent();
        device = context->GetDevice();
        // Zero means that there was no last mix, so sounds begin at the first frame of a period.
        // Any other value would shift a start by the time passed since then.
        g_LastMixTime = 0;
    }
    // A source on voice `voice` playing a mono float buffer of `samples`,
    // heard alike on both sides at its gain.
    uint32_t Play(std::vector<float> given, int32_t voice = 0, uint32_t rate = 48000)
    {
        // Buffers reference their samples: the test keeps them.
        const std::vector<float>& samples = kept.emplace_back(std::move(given));
        const uint32_t source = ZBAL_VoiceSources()[voice];
        uint32_t buffer = 0;
        zbalGenBuffers(1, &buffer);
        // The size is given in bytes, so the sample count is multiplied by four.
        zbalBufferData(buffer, AL_FORMAT_MONO_FLOAT32, samples.data(), uint32_t(samples.size() * sizeof(float)), rate);
        zbalSourcei(source, AL_BUFFER, int32_t(buffer));
        // Without spatial placement the samples reach both sides at the plain gain, so tests can
        // compare the left channel with the samples they gave.
        zbalSourcei(source, AL_NON_SPATIAL, 1);
        zbalSourcePlay(source);
        return source;
    }
    // One period: the left channel of what it mixed.
    std::vector<float> Mix(int32_t frames = 1600) { return zbaltest::MixLeft(device, frames); }
    ALsource* Record(uint32_t id) { return AL_FindSource(context, id); }

    AudioContext* context = nullptr;
    ALCdevice_struct* device = nullptr;
    // Growing a deque at its end leaves the earlier elements in place, so the sample pointers held
    // by the buffers stay good until the fixture goes.
    std::deque<std::vector<float>> kept;
};

TEST(MixKernels, TheStepAndTheSampleDecodingFollowTheFixedPointRules)
{
    ALsource source;
    source.appliedPitchFactor = 1.0f;
    ALbuffer buffer;
    buffer.frequency = 44100;
    zbaltest::ALCdevice_offline device;
    // A step is the distance in source frames per output frame with 14 bits of fraction: 44100 /
    // 48000 * 16384 is 15052.8, cut to 15052. Equal rates give 16384, exactly one frame.
    EXPECT_EQ(Mixer_Step(&source, &buffer, &device), 15052);
    buffer.frequency = 48000;
    EXPECT_EQ(Mixer_Step(&source, &buffer, &device), 16384);

    // Eight-bit samples are unsigned around 128: 0x80 is silence, 0xFF is 127/128 or 0.9921875,
    // and 0x00 is -1.
    const uint8_t bytes[] = {0x80, 0xFF, 0x00};
    buffer.data = bytes;
    buffer.length = 3;
    buffer.loopEnd = 3;
    float out[3] = {};
    ASSERT_EQ(Mixer_Kernel(1, 1)(out, 3, &buffer, &source, &device), 3);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.9921875f);
    EXPECT_EQ(out[2], -1.0f);
    // Layouts without a kernel give null, and the caller has to check for it; the mix pass logs
    // such a buffer, as a later test shows.
    EXPECT_EQ(Mixer_Kernel(4, 2), nullptr);
    EXPECT_EQ(Mixer_Kernel(2, 8), nullptr);
}

// 44100 Hz onto 48000: every frame is the two taps weighted by the
// fraction, as the fixed-point rule gives it, to the bit.
TEST(MixKernels, ResamplingInterpolatesBetweenTheTwoTapsOfEachStep)
{
    std::vector<int16_t> samples(4000);
    // The subtraction wraps in size_t and the narrowing to 16 bits brings it back: i = 0 gives
    // -32768 and i = 1 gives -24849. Neighbours lie far apart, so a wrong tap or weight shows.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t((i * 7919) % 65536 - 32768);
    ALbuffer buffer;
    buffer.data = samples.data();
    // Length and loop end count frames and not bytes: 4000 for 8000 bytes of samples.
    buffer.length = buffer.loopEnd = uint32_t(samples.size());
    buffer.frequency = 44100;
    ALsource source;
    source.appliedPitchFactor = 1.0f;
    source.playPosition = 3;
    source.fraction = 100;
    zbaltest::ALCdevice_offline device;
    std::vector<float> out(1600);
    ASSERT_EQ(Mixer_Kernel(1, 2)(out.data(), 1600, &buffer, &source, &device), 1600);
    // The source's frame and fraction joined into one 14-bit fixed-point number, 49252 at the
    // start. The last of the 1600 outputs reads frames 1472 and 1473, so the end of the buffer
    // plays no part.
    uint32_t position = 3 * 16384 + 100;
    for (size_t i = 0; i < out.size(); ++i, position += 15052) {
        const uint32_t frame = position >> 14;
        const float weight = float(position & 0x3FFF) * (1.0f / 16384.0f);
        // Each tap is scaled to a float first and weighted after. Another order could round
        // differently in the last bit, and the comparison below is exact.
        const float expected = float(samples[frame]) * 0.000030517578f * (1.0f - weight) + float(samples[frame + 1]) * 0.000030517578f * weight;
        ASSERT_EQ(out[i], expected) << i;
    }
}

TEST_F(MixPass, SixteenBitDevicesGetTheMixScaledAndClamped)
{
    zbaltest::ALCdevice_offline sixteen(AL_FORMAT_STEREO16);
    // The test makes this device itself, so its panning is set up here before anything is mixed
    // onto it.
    SetupSpeakerPanning(&sixteen);
    const uint32_t source = Play({1.0f, -1.0f, 0.5f, 2.0f});
    (void)source;
    // Filled with 99 so that a sample the mixer leaves unwritten shows up.
    std::vector<int16_t> out(8, 99);
    MixDeviceBuffer(&sixteen, out.data(), 4);
    // Scaled by 32768 and held to the 16-bit range: 1.0 would be 32768 and becomes 32767, -1.0
    // just fits, 0.5 is 16384, and 2.0 is clamped. Each value appears twice, for left and right.
    const int16_t expected[] = {32767, 32767, -32768, -32768, 16384, 16384, 32767, 32767};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[size_t(i)], expected[i]) << i;
}

TEST_F(MixPass, AOneShotPlaysItsFramesThenSilenceAndItsEndIsReported)
{
    const uint32_t source = Play(std::vector<float>(100, 0.5f));
    // The end queue learns of starts separately from the source. The voice must be the one Play
    // used, 0 here, for the end to find this id and asset.
    g_SoundEndQueue->NoteStarted(0, 400001, 7);
    const std::vector<float> left = Mix();
    EXPECT_EQ(left[0], 0.5f);
    EXPECT_EQ(left[99], 0.5f);
    EXPECT_EQ(left[100], 0.0f);
    EXPECT_EQ(left[1599], 0.0f);
    int32_t state = 0;
    zbalGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, int32_t(AL_STOPPED));
    // A sound that has run out is set back to its first frame and does not stay at frame 100.
    EXPECT_EQ(Record(source)->playPosition, 0u);
    SoundEndRecord record{};
    EXPECT_EQ(g_SoundEndQueue->PopEnded(&record), ZBAL_NOTHING_PENDING) << "reported at the tick";
    ZBAL_Tick();
    ASSERT_EQ(g_SoundEndQueue->PopEnded(&record), ZBAL_OK);
    EXPECT_EQ(record.instanceId, 400001);
    EXPECT_EQ(record.assetId, 7);
    EXPECT_FALSE(record.wasStopped);
}

// A source started 5 ms after the last mix begins 240 frames into the next
// period; without a last mix there is no offset.
TEST_F(MixPass, ALateStartBeginsInsideThePeriod)
{
    const int64_t start = ClockNs();
    g_LastMixTime = start;
    ClockNs() = start + 5000000;
    ZBAL_Tick();
    const uint32_t source = Play(std::vector<float>(48000, 0.25f));
    const std::vector<float> left = Mix();
    EXPECT_EQ(left[239], 0.0f);
    EXPECT_EQ(left[240], 0.25f);
    // Of the period's 1600 frames 240 pass before the start, which leaves 1360. The play position
    // moves on by those alone, so no part of the sound is skipped.
    EXPECT_EQ(Record(source)->framesInFirstBlock, 1360);
    EXPECT_EQ(Record(source)->playPosition, 1360u);

    g_LastMixTime = 0;
    const uint32_t other = Play(std::vector<float>(48000, 0.25f), 1);
    // Both sounds play at 0.25; with the first still running the sum would hide where the second
    // one starts.
    zbalSourceStop(source);
    const std::vector<float> whole = Mix();
    EXPECT_EQ(whole[0], 0.25f);
    EXPECT_EQ(Record(other)->framesInFirstBlock, 0);
}

TEST_F(MixPass, AGainChangeRampsLinearlyOverThePeriod)
{
    const uint32_t source = Play(std::vector<float>(48000, 0.25f));
    // This period brings the source to its full gain, so the next one has a settled value to ramp
    // down from.
    Mix();
    zbalSourcef(source, AL_GAIN, 0.0f);
    const std::vector<float> left = Mix();
    EXPECT_FLOAT_EQ(left[0], 0.25f);
    // Halfway through the gain is 1 - 800/1600, so 0.25 becomes 0.125. The last frame still has
    // 1/1600 of the gain left; zero is reached with the next period.
    EXPECT_NEAR(left[800], 0.125f, 1e-4f);
    EXPECT_NEAR(left[1599], 0.25f / 1600.0f, 1e-5f);
    EXPECT_EQ(Mix()[0], 0.0f) << "the new gain holds";
}

TEST_F(MixPass, AFadeStopRampsToSilenceThenStopsAndEndsOnce)
{
    const uint32_t source = Play(std::vector<float>(48000, 0.25f));
    g_SoundEndQueue->NoteStarted(0, 400002, 3);
    Mix();
    bool atOnce = true;
    zbalSourceFadeStop(source, &atOnce);
    // Noted before the period that finishes the fade, so the end is reported as a stop and not as
    // a sound that ran out.
    g_SoundEndQueue->NoteStopped(0);
    const std::vector<float> left = Mix();
    EXPECT_GT(left[0], 0.2f);
    // One period is enough for the whole fade, and the source is stopped at its end although most
    // of its 48000 frames were never played.
    EXPECT_LT(left[1599], 0.001f);
    int32_t state = 0;
    zbalGetSourcei(source, AL_SOURCE_STATE, &state);
    EXPECT_EQ(state, int32_t(AL_STOPPED));
    ZBAL_Tick();
    SoundEndRecord record{};
    ASSERT_EQ(g_SoundEndQueue->PopEnded(&record), ZBAL_OK);
    EXPECT_TRUE(record.wasStopped);
    EXPECT_EQ(g_SoundEndQueue->PopEnded(&record), ZBAL_NOTHING_PENDING) << "the mixer's stop adds no second end";
}

// Frames 0..99 of a buffer whose samples are their frame numbers, looping
// between 10 and 50: the kernel wraps at 50, and the advance lands where the
// kernel would go on.
TEST_F(MixPass, ALoopEndInsideThePeriodWrapsToTheSameFrameInKernelAndAdvance)
{
    std::vector<float> ramp(100);
    // Divided by a power of two, each frame number is held exactly by a float, so a sample names
    // the frame it came from.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / 128.0f;
    const uint32_t source = Play(ramp);
    zbalSourcei(source, AL_LOOPING, 1);
    ALbuffer* buffer = Record(source)->currentBuffer;
    // The loop points are set directly in the buffer's record, after the upload and before the
    // first mix.
    buffer->loopStart = 10;
    buffer->loopEnd = 50;
    const std::vector<float> left = Mix(100);
    EXPECT_EQ(left[49], 49.0f / 128.0f);
    EXPECT_EQ(left[50], 10.0f / 128.0f);
    // Each pass round the loop is 40 frames. Output 99 would be frame 99 and is really 99 - 2 * 40
    // = 19, so the next period has to go on at 20, which the position below confirms.
    EXPECT_EQ(left[99], 19.0f / 128.0f);
    EXPECT_EQ(Record(source)->playPosition, 20u);
}

TEST_F(MixPass, ABufferNoKernelReadsIsLoggedEachPeriodAndStillAdvances)
{
    const uint32_t source = Play(std::vector<float>(48000, 0.25f));
    // Changes the format under a source that is already playing. The logged text shows it read as
    // four channels of two bytes, a pair for which Mixer_Kernel gives null.
    Record(source)->currentBuffer->format = 0x1205;
    Mix();
    Mix();
    int32_t found = 0;
    for (const auto& line : LogLines()) found += line == std::make_pair(2, std::string("no mixing function for 4 source channels 2 source bytes\n"));
    EXPECT_EQ(found, 2);
    // The source's position moves on without a kernel, so a sound that cannot be heard still runs
    // through its buffer.
    EXPECT_GT(Record(source)->playPosition, 0u);
}

// Works on the end queue alone and mixes nothing, so it starts the layer itself and needs none of
// the helpers of MixPass.
class SoundEndOrder : public zbaltest::ZbalTest {};

TEST_F(SoundEndOrder, ThreeSoundsOnOneVoiceBeforeATickEndInStartOrder)
{
    ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
    SoundEndQueue& queue = *g_SoundEndQueue;
    std::vector<int32_t> ended;
    for (int32_t i = 0; i < 3; ++i) {
        queue.NoteStarted(5, 400010 + i, i);
        ended.push_back(int32_t(ZBAL_VoiceSources()[5]));
    }
    // A fourth end for only three starts; the queue has to drop it and not make up a record.
    ended.push_back(int32_t(ZBAL_VoiceSources()[5]));
    queue.NoteVoicesEnded(ended);
    // The queue takes the entries and leaves the caller's list empty, ready to be filled again.
    EXPECT_TRUE(ended.empty());
    // The stop comes after the three ends were noted, so none of the records may be marked as
    // stopped.
    queue.NoteStopped(5);
    queue.Drain();
    SoundEndRecord record{};
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(queue.PopEnded(&record), ZBAL_OK);
        EXPECT_EQ(record.instanceId, 400010 + i);
        EXPECT_FALSE(record.wasStopped);
    }
    EXPECT_EQ(queue.PopEnded(&record), ZBAL_NOTHING_PENDING) << "no end beyond the starts";
    queue.NoteStarted(6, 400020, 9);
    // Ends every sound still started without waiting for its voice, and reports it as stopped.
    queue.FlushAll();
    ASSERT_EQ(queue.PopEnded(&record), ZBAL_OK);
    EXPECT_TRUE(record.wasStopped);
}

// Counts the blocks it is handed.
class CountingEffect : public AudioEffect {
public:
    // Leaves the samples alone, so every change of level in the bus test comes from the gain in
    // the next slot.
    void Process(float*, int32_t, int32_t) override { ++blocks; }
    void SetParameter(int32_t, double) override {}
    int blocks = 0;
};

TEST_F(MixPass, BusesRunTheirChainOnlyWithEmittersAndABypassedBusPassesItsVoices)
{
    const int32_t busId = g_AudioMixer->CreateBus();
    MixerBus* bus = g_AudioMixer->FindBus(busId);
    auto counter = std::make_shared<CountingEffect>();
    // The first value is the bypass switch, here off, and the second the gain.
    const double half[] = {0.0, 0.5};
    bus->SetSlot(0, counter);
    bus->SetSlot(1, AudioEffect_Create(2, half, Audio_GetOutputFormat()));
    const uint32_t source = Play(std::vector<float>(48000, 0.25f));
    zbalSourcePointer(source, AL_SOURCE_BUS, bus);
    BufferNewData(Record(source));
    // Without an emitter the chain does not run; the bus adds what it holds.
    EXPECT_EQ(Mix()[10], 0.25f);
    EXPECT_EQ(counter->blocks, 0);
    AudioEmitter emitter;
    g_AudioMixer->MoveEmitter(&emitter, bus);
    zbalSourcePointer(source, AL_SOURCE_BUS, bus);
    // The chain now runs: 0.25 times the gain of 0.5, and the counter in the slot before it has
    // seen one block.
    EXPECT_EQ(Mix()[10], 0.125f);
    EXPECT_EQ(counter->blocks, 1);
    bus->SetBypass(true);
    zbalSourcePointer(source, AL_SOURCE_BUS, bus);
    EXPECT_EQ(Mix()[10], 0.25f) << "unprocessed and ungained";
    // Still 1: while the bus is bypassed its effects are not called at all.
    EXPECT_EQ(counter->blocks, 1);
    // Its emitters go to the main bus with it.
    g_AudioMixer->DestroyBus(bus);
    EXPECT_EQ(emitter.bus, &g_AudioMixer->MainBus());
    EXPECT_EQ(g_AudioMixer->MainBus().Emitters().size(), 1u);
}

TEST(Effects, BypassFollowsTheSignOfParameterZeroForEveryKind)
{
    const double values[] = {0.0, 1000.0, 1.0, 1.0};
    for (int32_t kind : {2, 3, 4, 7, 8, 9, 10}) {
        std::shared_ptr<AudioEffect> effect = AudioEffect_Create(kind, values, {48000, 2});
        ASSERT_NE(effect, nullptr) << kind;
        effect->SetParameter(0, 0.3);
        // Any value above zero bypasses, not just 1. NaN is not above zero, so it leaves the
        // effect running.
        EXPECT_TRUE(effect->IsBypassed()) << kind;
        effect->SetParameter(0, -5);
        EXPECT_FALSE(effect->IsBypassed()) << kind;
        effect->SetParameter(0, NAN);
        EXPECT_FALSE(effect->IsBypassed()) << kind;
    }
    // An unknown kind gives null, so callers must check before they use the effect.
    EXPECT_EQ(AudioEffect_Create(12, values, {48000, 2}), nullptr);
}

TEST(Effects, FilterFrequenciesStayBetweenTenHertzAndJustUnderHalfTheRate)
{
    struct Case {
        int32_t kind;
        int32_t rate;
        double asked;
        double kept;
    };
    // The upper limit is 0.45 of the rate: 19845 at 44100 Hz and 21600 at 48000 Hz. Five hertz is
    // raised to 10, and NaN ends up at 10 too, so it cannot get into the coefficients.
    const Case cases[] = {{3, 44100, 30000, 19845}, {3, 44100, 5, 10}, {4, 48000, 30000, 21600}, {4, 48000, NAN, 10}};
    for (const Case& c : cases) {
        const double values[] = {0.0, c.asked, 1.0};
        // The cast is not checked at run time, so the cases may only name kinds that are built as
        // a BiquadEffect.
        auto effect = std::static_pointer_cast<BiquadEffect>(AudioEffect_Create(c.kind, values, {c.rate, 2}));
        EXPECT_DOUBLE_EQ(effect->Frequency(), c.kept) << c.kind << " " << c.asked;
        // The limits have to hold on both ways in, at creation and when the parameter is set
        // later.
        effect->SetParameter(1, c.asked);
        EXPECT_DOUBLE_EQ(effect->Frequency(), c.kept);
    }
}

TEST(Effects, AGainOfTwoDoublesFromTheFirstFrameAndAUnityPeakPassesTheSignal)
{
    const double gainValues[] = {0.0, 2.0};
    std::shared_ptr<AudioEffect> gain = AudioEffect_Create(2, gainValues, {});
    float block[6] = {0.1f, -0.2f, 0.3f, 0.25f, 0.5f, -0.5f};
    // Three channels of two frames. All six samples double, with no ramp up to the gain, and -0.5
    // becomes -1.0.
    gain->Process(block, 3, 2);
    EXPECT_FLOAT_EQ(block[0], 0.2f);
    EXPECT_FLOAT_EQ(block[5], -1.0f);

    const double peakValues[] = {0.0, 1000.0, 2.0, 1.0};
    auto peak = std::static_pointer_cast<BiquadEffect>(AudioEffect_Create(7, peakValues, {48000, 2}));
    const BiquadCoefficients c = peak->Coefficients();
    EXPECT_DOUBLE_EQ(c.b0, 1.0);
    // With b0 at 1 and the other b terms equal to the a terms, the filter's two halves cancel and
    // the output is the input.
    EXPECT_DOUBLE_EQ(c.b1, c.a1);
    EXPECT_DOUBLE_EQ(c.b2, c.a2);
}

// A low-pass filter keeps its state running while bypassed, so it leaves
// the block unchanged but picks up where the input led.
TEST(Effects, ABypassedFilterPassesItsInputAndAnEqWithoutBandsDoesToo)
{
    const double values[] = {1.0, 500.0, 1.0};
    std::shared_ptr<AudioEffect> lowPass = AudioEffect_Create(4, values, {48000, 1});
    std::vector<float> block(64, 1.0f);
    // Sixty-four frames of a constant 1.0 pass unchanged while the filter's inner state follows
    // them.
    lowPass->Process(block.data(), 1, 64);
    for (float sample : block) ASSERT_EQ(sample, 1.0f);
    lowPass->SetParameter(0, 0);
    std::vector<float> next(4, 1.0f);
    lowPass->Process(next.data(), 1, 4);
    // A low-pass filter this far below half the rate lets little of a first sample through when
    // its state is empty, so more than 0.05 shows that the state was kept.
    EXPECT_GT(next[0], 0.05f) << "no start from silence";

    const double eqValues[] = {0.0};
    auto eq = std::static_pointer_cast<EQEffect>(AudioEffect_Create(10, eqValues, {48000, 2}));
    {
        std::shared_ptr<AudioEffect> band = AudioEffect_Create(4, values, {48000, 2});
        // The eq does not keep its band alive. The pointer in this block is the owner, and once
        // the block ends the eq has to pass over the empty place.
        eq->SetBand(0, band);
    }
    std::vector<float> stereo = {0.5f, -0.5f, 0.25f, 0.75f};
    eq->Process(stereo.data(), 2, 2);
    EXPECT_EQ(stereo, (std::vector<float>{0.5f, -0.5f, 0.25f, 0.75f})) << "its band was freed";
}

TEST(AudioBuffers, ResizeClearsAndKeepsAtLeastOneSample)
{
    AudioBuffer buffer;
    buffer.Resize(0, 0);
    // Sizes of zero are raised to one channel and one frame, so there is always a sample to read.
    EXPECT_EQ(buffer.Channels(), 1);
    EXPECT_EQ(buffer.Frames(), 1);
    EXPECT_EQ(buffer.Get(0, 0), 0.0f);
    buffer.Resize(2, 4);
    buffer.Set(1, 3, 0.5f);
    EXPECT_EQ(buffer.Get(1, 3), 0.5f);
    // Frames run from 0 to 3 here; a read past them gives silence and not whatever lies behind the
    // block.
    EXPECT_EQ(buffer.Get(1, 4), 0.0f) << "past the frames";
    buffer.Resize(2, 2);
    EXPECT_EQ(buffer.Get(1, 1), 0.0f);
}

} // namespace
