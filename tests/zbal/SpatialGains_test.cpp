/*
 * Fixes the numbers that ComputeSpatialGains must give for a source, a listener and a speaker
 * layout, along with the listener's path into the context. The gain tests build a Scene, change
 * fields of its source and read the gains and pitch factor of a fresh result. Distance, panning,
 * cone and Doppler are tested mostly apart, with the other effects switched off. The last test
 * runs on the started library instead, where a gain reaches the context at once but a position
 * waits for ZBAL_Tick.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "zbal/ALsource.h"
#include "zbal/AudioContext.h"
#include "zbal/AudioListener.h"
#include "zbal/SpatialGains.h"
#include "zbal/ZbalFixture.h"

namespace {

// Both devices go through SetupSpeakerPanning in the constructor, because Gains takes its device
// as const and so needs the panning ready beforehand.
struct Scene {
    Scene()
    {
        context.listenerAt[2] = 1.0f;  // the facing the layer's start gives
        SetupSpeakerPanning(&stereo);
        SetupSpeakerPanning(&surround);
    }
    SourceMixParams Gains(const ALCdevice_struct& device, float gain = 1.0f) const
    {
        SourceMixParams out;
        ComputeSpatialGains(source, context, device, gain, true, &out);
        return out;
    }
    ALsource source;
    AudioContext context;
    zbaltest::ALCdevice_offline stereo{0x10011};
    zbaltest::ALCdevice_offline surround{0x120C};
};

// A sound with no place (listener-relative at the origin) is spread evenly.
TEST(SpatialGains, AnUnpositionedSourceSpreadsEvenlyOverTheSpeakers)
{
    Scene scene;
    scene.source.sourceRelative = true;
    const SourceMixParams out = scene.Gains(scene.stereo, 0.5f);
    // Equal power over two speakers: each gets 0.5 / √2 ≈ 0.354, and the squares add up to 0.5²
    // again.
    EXPECT_FLOAT_EQ(out.gains[0], 0.5f / std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(out.gains[1], 0.5f / std::sqrt(2.0f));
    EXPECT_FLOAT_EQ(out.pitchFactor, 1.0f);
}

TEST(SpatialGains, InverseClampedFallsOffAsOneOverTheDistanceBeyondTheReference)
{
    Scene scene;
    // With nonSpatial set, the distance still counts but panning doesn't, so gains[0] is the bare
    // distance gain without a factor of 1/√2.
    scene.source.nonSpatial = true;
    struct Case {
        float distance;
        float rolloff;
        float gain;
    };
    // The gain is 1 / (1 + rolloff × (distance - 1)): at 5 with rolloff 0.5 that is 1 / (1 + 0.5 ×
    // 4) = 1/3. A distance of 0.5 is raised to the reference of 1 first, so it can't amplify.
    const Case cases[] = {{0.5f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}, {5.0f, 1.0f, 0.2f}, {5.0f, 0.5f, 1.0f / 3.0f}};
    for (const Case& c : cases) {
        scene.source.position[2] = c.distance;
        scene.source.rolloffFactor = c.rolloff;
        EXPECT_FLOAT_EQ(scene.Gains(scene.stereo).gains[0], c.gain) << c.distance << " " << c.rolloff;
    }
}

TEST(SpatialGains, DistanceModelsAttenuateByTheirOwnRules)
{
    Scene scene;
    scene.source.nonSpatial = true;
    scene.source.position[2] = 4.0f;
    scene.source.maxDistance = 8.0f;
    struct Case {
        uint32_t model;
        float gain;
    };
    // At distance 4, with reference 1 and maximum 8, linear gives 1 - 3/7 ≈ 0.571. The scaled
    // models multiply their 0.25 by √((8 - 4) / (8 - 1)) ≈ 0.756, and model 0 doesn't attenuate.
    const Case cases[] = {
        {AL_INVERSE_DISTANCE, 0.25f},          {AL_LINEAR_DISTANCE, 1.0f - 3.0f / 7.0f}, {AL_LINEAR_DISTANCE_CLAMPED, 1.0f - 3.0f / 7.0f},
        {AL_EXPONENT_DISTANCE, 0.25f},         {AL_EXPONENT_DISTANCE_CLAMPED, 0.25f},    {AL_INVERSE_DISTANCE_SCALED, float(std::pow(4.0 / 7.0, 0.5)) * 0.25f},
        {AL_EXPONENT_DISTANCE_SCALED, float(std::pow(4.0 / 7.0, 0.5)) * 0.25f}, {0, 1.0f},
    };
    for (const Case& c : cases) {
        scene.source.distanceModel = c.model;
        EXPECT_NEAR(scene.Gains(scene.stereo).gains[0], c.gain, 1e-6f) << std::hex << c.model;
    }
    // The scale factor is √(0/7) = 0 here, where the inverse law alone would still leave 1/8.
    scene.source.distanceModel = AL_INVERSE_DISTANCE_SCALED;
    scene.source.position[2] = 8.0f;
    EXPECT_EQ(scene.Gains(scene.stereo).gains[0], 0.0f) << "silent at the max distance";
}

// With the start facing, +x from the listener is its left (step 384): the
// right axis is at × up = -x.
TEST(SpatialGains, AFarSourceFollowsThePanningRowOfItsDirection)
{
    Scene scene;
    scene.source.position[0] = 10.0f;
    // Without attenuation the 10 units of distance cost nothing, and the gains are the panning row
    // itself.
    scene.source.distanceModel = 0;
    SourceMixParams out = scene.Gains(scene.stereo);
    EXPECT_FLOAT_EQ(out.gains[0], 1.0f);
    EXPECT_FLOAT_EQ(out.gains[1], 0.0f);
    scene.source.position[0] = 0.0f;
    scene.source.position[2] = 10.0f;
    out = scene.Gains(scene.stereo);
    EXPECT_FLOAT_EQ(out.gains[0], 0.70710677f) << "ahead";
    EXPECT_FLOAT_EQ(out.gains[1], 0.70710677f);
    // On 5.1 the low-frequency channel takes the whole gain, unpanned.
    out = scene.Gains(scene.surround, 0.5f);
    EXPECT_FLOAT_EQ(out.gains[3], 0.5f);
    EXPECT_FLOAT_EQ(out.gains[2], 0.5f) << "front centre, straight ahead";
}

TEST(SpatialGains, TheConeAndTheDopplerFactorFollowDirectionAndSpeed)
{
    Scene scene;
    scene.source.distanceModel = 0;
    scene.source.nonSpatial = true;
    scene.source.position[2] = 10.0f;   // ahead, 10 m
    scene.source.direction[2] = 1.0f;   // facing away
    scene.source.coneInnerAngle = 90.0f;
    scene.source.coneOuterAngle = 170.0f;
    scene.source.coneOuterGain = 0.25f;
    // The listener is 180 degrees off the source's facing, beyond the outer cone, so the outer
    // gain applies in full.
    EXPECT_FLOAT_EQ(scene.Gains(scene.stereo).gains[0], 0.25f);
    scene.source.nonSpatial = false;
    scene.source.direction[2] = 0.0f;
    // Coming nearer at a third of the speed of sound raises the pitch by 1.5.
    scene.source.velocity[2] = -343.3f / 3.0f;
    // 343.3 / (343.3 - 343.3 / 3) = 1 / (1 - 1/3) = 1.5.
    EXPECT_NEAR(scene.Gains(scene.stereo).pitchFactor, 1.5f, 1e-5f);
    // Unlimited, the same ratio would turn negative at this speed and divide by zero at exactly
    // 343.3.
    scene.source.velocity[2] = -1e9f;
    const float limited = scene.Gains(scene.stereo).pitchFactor;
    EXPECT_TRUE(std::isfinite(limited) && limited > 0.0f) << "the speed is held under the speed of sound";
}

using Listener = zbaltest::ZbalTest;

TEST_F(Listener, ANegativeListenerGainKeepsTheContextsAndIsLogged)
{
    ASSERT_EQ(ZBAL_Init(), ZBAL_OK);
    AudioListener* listener = ZBAL_GetListener();
    listener->SetGain(0.5f);
    EXPECT_EQ(AudioContext::GetCurrent()->listenerGain, 0.5f);
    listener->SetGain(-1.0f);
    EXPECT_EQ(AudioContext::GetCurrent()->listenerGain, 0.5f);
    // GetGain reports what was last set, which after a refused value differs from the gain in the
    // context.
    EXPECT_EQ(listener->GetGain(), -1.0f) << "kept in the listener";
    ASSERT_EQ(zbaltest::LogLines().size(), 1u);
    EXPECT_NE(zbaltest::LogLines()[0].second.find("After: Setting listener gain"), std::string::npos);
    EXPECT_NE(zbaltest::LogLines()[0].second.find("(Invalid value)"), std::string::npos);
    // A place set between ticks reaches the context at the next tick.
    listener->SetPosition(3, 4, 5);
    EXPECT_EQ(AudioContext::GetCurrent()->listenerPosition[0], 0.0f);
    ZBAL_Tick();
    EXPECT_EQ(AudioContext::GetCurrent()->listenerPosition[0], 3.0f);
}

} // namespace
