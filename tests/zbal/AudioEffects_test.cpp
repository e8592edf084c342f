/*
 * Runs each audio effect over a small block of samples made by hand and compares the result with
 * values worked out in advance. An effect is built from an array of doubles, most also from a rate
 * and channel count, and Process then rewrites interleaved samples in place. Effects carry state
 * between calls, so a case that needs a clean start builds a new one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "zbal/AudioEffect_Dynamics.h"
#include "zbal/AudioEffect_Time.h"

namespace {

// Samples are interleaved, so the first `channels` entries are frame 0 and each channel gets one
// full-scale sample there. There must be at least one frame, or the loop writes past the block.
std::vector<float> Impulse(size_t frames, int32_t channels)
{
    std::vector<float> block(frames * size_t(channels), 0.0f);
    for (int32_t c = 0; c < channels; ++c) block[size_t(c)] = 1.0f;
    return block;
}

TEST(DelayEffects, AnImpulseComesBackOnceAfterTheTimeAndAFrame)
{
    const double values[] = {0.0, 0.5, 0.0, 1.0};
    // Half a second at 48000 Hz is 24000 frames, and the echo lands one frame later, at 24001. The
    // last value is the mix: at 1 the impulse itself is gone from frame 0.
    DelayEffect delay(values, {48000, 1});
    std::vector<float> block = Impulse(30000, 1);
    delay.Process(block.data(), 1, int32_t(block.size()));
    std::vector<size_t> heard;
    for (size_t i = 0; i < block.size(); ++i)
        if (block[i] != 0.0f) heard.push_back(i);
    EXPECT_EQ(heard, std::vector<size_t>{24001});
    EXPECT_EQ(block[24001], 1.0f);

    const double dry[] = {0.0, 0.2, 0.5, 0.0};
    DelayEffect passing(dry, {48000, 2});
    std::vector<float> stereo = {0.25f, -0.5f, 0.75f, 0.125f};
    passing.Process(stereo.data(), 2, 2);
    EXPECT_EQ(stereo, (std::vector<float>{0.25f, -0.5f, 0.75f, 0.125f})) << "mix 0 is the input";
}

TEST(ReverbEffects, CombsFollowTheRateAndRoomAndDampMapToTheirRanges)
{
    struct Case {
        int32_t rate;
        size_t even;
        size_t odd;
    };
    // Lengths scale from the 44100 Hz row and round to the nearest frame: 1116 * 48000 / 44100 is
    // 1214.7, so 1215, and 1116 * 96000 / 44100 is 2429.4, so 2429.
    const Case cases[] = {{44100, 1116, 1139}, {48000, 1215, 1240}, {96000, 2429, 2479}};
    const double values[] = {0.0, 0.0, 1.0, 0.5};
    for (const Case& c : cases) {
        Reverb1Effect reverb(values, {c.rate, 2});
        EXPECT_EQ(reverb.CombLength(0), c.even) << c.rate;
        EXPECT_EQ(reverb.CombLength(1), c.odd) << c.rate;
        EXPECT_FLOAT_EQ(reverb.CombFeedback(0), 0.7f);
    }
    Reverb1Effect reverb(values, {48000, 2});
    reverb.SetParameter(1, 1.0);
    EXPECT_FLOAT_EQ(reverb.CombFeedback(1), 0.98f);
    // A stereo reverb moved to a 5.1 device keeps its two channels and adds four.
    reverb.OnDeviceFormat({48000, 6});
    EXPECT_EQ(reverb.Channels(), 6);
    EXPECT_FLOAT_EQ(reverb.CombFeedback(0), 0.98f) << "same rate: kept";
    // Channel 5 was added by the new format and, being odd, takes the odd length.
    EXPECT_EQ(reverb.CombLength(5), 1240u);
    // It rings on after the impulse, and passes the input through when bypassed.
    std::vector<float> block = Impulse(4800, 6);
    reverb.Process(block.data(), 6, 4800);
    float tail = 0.0f;
    // Frame 2000 lies past the longest comb, 1240 frames, so what is heard here has been through
    // the combs.
    for (size_t i = 6 * 2000; i < block.size(); ++i) tail = std::max(tail, std::fabs(block[i]));
    EXPECT_GT(tail, 0.0f);
    // Parameter 0 is the bypass. The combs still ring at this point, and none of that may reach
    // the output.
    reverb.SetParameter(0, 1.0);
    std::vector<float> dry(6, 0.5f);
    reverb.Process(dry.data(), 6, 1);
    EXPECT_EQ(dry, std::vector<float>(6, 0.5f));
}

// A full-scale level at input gain 2 is 6.02 dB over a threshold of 1;
// ratio 4 keeps a quarter of that: with the envelope settled, 4.5 dB less.
TEST(CompressorEffects, ALevelOverTheThresholdSettlesToItsRatio)
{
    const double values[] = {0.0, 2.0, 1.0, 4.0, 0.001, 0.01, 1.0};
    CompressorEffect compressor(values, {48000, 2});
    // One second of constant level gives the envelope time to settle before it is read.
    std::vector<float> full(2 * 48000, 1.0f);
    for (size_t i = 1; i < full.size(); i += 2) full[i] = -1.0f;
    compressor.Process(full.data(), 2, 48000);
    EXPECT_NEAR(compressor.Envelope(), 6.0206, 1e-3);
    // The last sample is on the right, where the input is -1 and -2 after the gain. Dividing by -2
    // leaves the reduction alone: 6.0206 * (1 - 1/4) = 4.515 dB.
    EXPECT_NEAR(20.0 * std::log10(double(full.back()) / -2.0), -4.515, 0.01);
    EXPECT_FLOAT_EQ(full[full.size() - 2], -full.back()) << "one envelope for both channels";

    const double unity[] = {0.0, 2.0, 1.0, 1.0, 0.001, 0.01, 1.0};
    CompressorEffect none(unity, {48000, 1});
    std::vector<float> block(4800, 1.0f);
    none.Process(block.data(), 1, 4800);
    EXPECT_FLOAT_EQ(block.back(), 2.0f) << "ratio 1 never reduces";
}

TEST(BitcrusherEffects, TwoBitsQuantisePositivesToWholeStepsAndNegativesToHalves)
{
    const double values[] = {0.0, 1.0, 1.0, 2.0, 1.0};
    BitcrusherEffect crusher(values);
    // Two bits leave one step above zero and two below. So 0.7 rounds to 1, while -0.3 doubles to
    // -0.6, rounds to -1 and comes back as -0.5.
    std::vector<float> block = {0.3f, 0.7f, 1.0f, -0.2f, -0.3f, -0.8f, 0.0f};
    crusher.Process(block.data(), 1, int32_t(block.size()));
    EXPECT_EQ(block, (std::vector<float>{0.0f, 1.0f, 1.0f, 0.0f, -0.5f, -1.0f, 0.0f}));

    // The third value is the hold length and the fourth the bits: frames 0 to 3 repeat 0.1 and
    // frame 4 samples afresh.
    const double held[] = {0.0, 1.0, 4.0, 16.0, 1.0};
    BitcrusherEffect holding(held);
    std::vector<float> ramp = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    holding.Process(ramp.data(), 1, 5);
    EXPECT_NEAR(ramp[3], 0.1f, 1e-4f) << "each sampled value held for four frames";
    EXPECT_NEAR(ramp[4], 0.5f, 1e-4f);
}

// Intensity 1, a square at 5 Hz: the first half of every 0.2 s is silent.
TEST(TremoloEffects, ASquareAtFullIntensitySilencesHalfOfEachPeriod)
{
    const double values[] = {0.0, 5.0, 1.0, 0.0, 3.0};
    TremoloEffect tremolo(values, {48000, 1});
    std::vector<float> block(19200, 1.0f);
    tremolo.Process(block.data(), 1, int32_t(block.size()));
    const size_t period = 9600;
    // A period is 48000 / 5 = 9600 frames and flips at 4800. The points stand 100 frames or so off
    // the edges, so the exact flip frame is left open.
    for (size_t at : {size_t(10), size_t(4700), period + 10, period + 4700}) EXPECT_EQ(block[at], 0.0f) << at;
    for (size_t at : {size_t(4900), size_t(9500), period + 4900}) EXPECT_EQ(block[at], 1.0f) << at;

    const double off[] = {0.0, 5.0, 0.0, 0.0, 3.0};
    TremoloEffect still(off, {48000, 2});
    std::vector<float> stereo(200, 0.5f);
    still.Process(stereo.data(), 2, 100);
    EXPECT_EQ(stereo, std::vector<float>(200, 0.5f)) << "intensity 0 passes the signal";
}

} // namespace
