/*
 * Checks effect structs against the processors the layer runs for them. A struct keeps a value per
 * row of its kind and clamps each write. Instantiate makes a processor from the current values,
 * and later writes go on to the processors whose ids the struct still holds. Releasing an id frees
 * its processor, and so does collecting the struct, though on the collector's thread the freeing
 * waits for the next tick. An EQ also owns a struct for each band, and these have processors of
 * their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "sound/AudioStructFixture.h"
#include "zbal/AudioEffect.h"

namespace audio_effect_struct_test {

using audiostructs::AudioStructTest;

// A NaN compares false with every bound, yet the tables expect it to end at the lower bound of its
// row.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(AudioStructTest, EachKindIsItsOwnClassWithItsDefaults)
{
    struct Case {
        int32_t kind;
        const char* className;
        const char* prototypeName;
        int32_t index;
        double value; // the default of that row, as kept
    };
    // Each kind is checked on one row besides the bypass, except the EQ, where the row is the
    // bypass itself. Some defaults are floats widened to double: 0.2f is about 0.200000003, so an
    // exact comparison with 0.2 would fail.
    const Case cases[] = {
        {AUDIO_EFFECT_BITCRUSHER, "BitcrusherEffect", "BitcrusherEffectPrototype", 3, 8},
        {AUDIO_EFFECT_DELAY, "DelayEffect", "DelayEffectPrototype", 1, double(0.2f)},
        {AUDIO_EFFECT_GAIN, "GainEffect", "GainEffectPrototype", 1, 0.5},
        {AUDIO_EFFECT_HPF2, "HPF2Effect", "HPF2EffectPrototype", 1, 1500},
        {AUDIO_EFFECT_LPF2, "LPF2Effect", "LPF2EffectPrototype", 1, 500},
        {AUDIO_EFFECT_REVERB1, "Reverb1Effect", "Reverb1EffectPrototype", 3, double(0.35f)},
        {AUDIO_EFFECT_TREMOLO, "TremoloEffect", "TremoloEffectPrototype", 1, 5},
        {AUDIO_EFFECT_PEAKEQ, "PeakEQEffect", "PeakEQEffectPrototype", 3, double(0.01f)},
        {AUDIO_EFFECT_HISHELF, "HiShelfEffect", "HiShelfEffectPrototype", 1, 5000},
        {AUDIO_EFFECT_LOSHELF, "LoShelfEffect", "LoShelfEffectPrototype", 1, 500},
        {AUDIO_EFFECT_EQ, "EQEffect", "EQEffectPrototype", 0, 0},
        {AUDIO_EFFECT_COMPRESSOR, "CompressorEffect", "CompressorEffectPrototype", 6, 1},
    };
    for (const Case& c : cases) {
        AudioEffectStruct* effect = AudioEffectStruct_Create(c.kind, nullptr);
        ASSERT_NE(effect, nullptr) << c.className;
        EXPECT_EQ(effect->m_kind, OBJECT_KIND_AUDIO_EFFECT);
        EXPECT_EQ(effect->GetKind(), c.kind);
        EXPECT_STREQ(effect->m_class, c.className);
        ASSERT_NE(effect->m_prototype, nullptr);
        EXPECT_STREQ(effect->m_prototype->m_class, c.prototypeName);
        EXPECT_EQ(effect->GetValue(0), 0.0) << c.className << " is not bypassed";
        EXPECT_EQ(effect->GetValue(c.index), c.value) << c.className;
    }
    // A kind outside the list gives null, so a caller that takes the kind from elsewhere has to
    // test the result.
    EXPECT_EQ(AudioEffectStruct_Create(AUDIO_EFFECT_KIND_COUNT, nullptr), nullptr);
    EXPECT_EQ(AudioEffectStruct_Create(-1, nullptr), nullptr);
}

// The sequences' path: values are clamped by their row, integer rows
// floored, and nothing goes through single precision.
TEST_F(AudioStructTest, AWriteIsClampedByItsRowAndIntegerRowsAreFloored)
{
    struct Case {
        const char* title;
        int32_t kind;
        int32_t index;
        double written;
        double kept;
    };
    // The upper bound of a cutoff follows the device rate: 0.45 * 48000 = 21600, so 30000 is cut
    // to that. Integer rows are floored, not rounded: 7.9 is kept as 7 and a bypass of 0.5 as 0. A
    // gain of 1e300 stays as written, and only the infinite one is brought down to kLargestGain.
    const Case cases[] = {
        {"a cutoff above 0.45 of 48 kHz", AUDIO_EFFECT_LPF2, 1, 30000, 21600},
        {"a cutoff below 10 Hz", AUDIO_EFFECT_LPF2, 1, 5, 10},
        {"a NaN frequency", AUDIO_EFFECT_PEAKEQ, 1, kNaN, 10},
        {"a q above the row", AUDIO_EFFECT_HPF2, 2, 1000, 100},
        {"a resolution between two steps", AUDIO_EFFECT_BITCRUSHER, 3, 7.9, 7},
        {"a factor above the row", AUDIO_EFFECT_BITCRUSHER, 2, 200, 100},
        {"a shape between two waveforms", AUDIO_EFFECT_TREMOLO, 4, 3.7, 3},
        {"a bypass of one half (an integer row)", AUDIO_EFFECT_DELAY, 0, 0.5, 0},
        {"a NaN threshold", AUDIO_EFFECT_COMPRESSOR, 2, kNaN, 0.001},
        {"a ratio below 1", AUDIO_EFFECT_COMPRESSOR, 3, -5, 1},
        {"a gain of 0 on a shelf", AUDIO_EFFECT_HISHELF, 3, 0, 0.000001},
        {"a huge gain, kept in double", AUDIO_EFFECT_GAIN, 1, 1e300, 1e300},
        {"an infinite gain", AUDIO_EFFECT_GAIN, 1, HUGE_VAL, kLargestGain},
        {"a tenth, kept in double", AUDIO_EFFECT_DELAY, 1, 0.1, 0.1},
    };
    for (const Case& c : cases) {
        // A new struct for each case, so no value is carried over from the one before.
        AudioEffectStruct* effect = AudioEffectStruct_Create(c.kind, nullptr);
        effect->SetParameter(c.index, c.written);
        EXPECT_EQ(effect->GetValue(c.index), c.kept) << c.title;
    }
}

TEST_F(AudioStructTest, AFilterFrequencyIsBoundedByTheOutputRateNotItsRow)
{
    struct Case {
        uint32_t rate;
        int32_t kind;
        double written;
        double kept;
    };
    // The bounds are 0.45 * 44100 = 19845 and 0.45 * 96000 = 43200. At 96 kHz a write of 30000 is
    // therefore kept, though 48 kHz would cut it to 21600.
    const Case cases[] = {
        {44100, AUDIO_EFFECT_LPF2, 30000, 19845},
        {96000, AUDIO_EFFECT_HPF2, 30000, 30000},
        {96000, AUDIO_EFFECT_LOSHELF, 50000, 43200},
    };
    for (const Case& c : cases) {
        // The restart comes before the struct is made, so both its creation and the write see the
        // new rate. TearDown puts the rate back to 48000 for the next test.
        RestartAt(c.rate);
        AudioEffectStruct* effect = AudioEffectStruct_Create(c.kind, nullptr);
        effect->SetParameter(1, c.written);
        EXPECT_EQ(effect->GetValue(1), c.kept) << c.rate;
    }
}

TEST_F(AudioStructTest, WithoutAnOutputDeviceTheBoundAssumes48kHz)
{
    // Structs can still be made and written while the layer is down; TearDown then quits once
    // more.
    Audio_Quit();
    AudioEffectStruct* effect = AudioEffectStruct_Create(AUDIO_EFFECT_LPF2, nullptr);
    effect->SetParameter(1, 30000);
    EXPECT_EQ(effect->GetValue(1), 21600);
}

TEST_F(AudioStructTest, InitialValuesComeFromTheMembersOfTheRowsNames)
{
    // One struct serves two kinds: the filter takes cutoff and q, the delay takes mix, and members
    // that match no row of a kind are passed over.
    ZBObjectBase* initial = Keep("initial", PlainStruct());
    initial->SetMemberReal("cutoff", 800, VALUE_FLAGS_ALL);
    initial->SetMemberString("q", "2.5", VALUE_FLAGS_ALL);
    initial->SetMemberReal("mix", 0.1, VALUE_FLAGS_ALL);
    AudioEffectStruct* filter = AudioEffectStruct_Create(AUDIO_EFFECT_HPF2, initial);
    EXPECT_EQ(filter->GetValue(1), 800);
    EXPECT_EQ(filter->GetValue(2), 2.5) << "a string member is converted";
    AudioEffectStruct* delay = AudioEffectStruct_Create(AUDIO_EFFECT_DELAY, initial);
    // This differs from SetParameter, which keeps a double as written: an initial 0.1 becomes
    // 0.1f, about 0.1000000015.
    EXPECT_EQ(delay->GetValue(3), double(0.1f)) << "initial values are kept in single precision";
    EXPECT_EQ(delay->GetValue(1), double(0.2f)) << "a row the struct does not name keeps its default";
}

TEST_F(AudioStructTest, EveryProcessorMadeFromAStructFollowsItsWrites)
{
    AudioEffectStruct* gain = Keep("gain", AudioEffectStruct_Create(AUDIO_EFFECT_GAIN, nullptr));
    gain->SetParameter(1, 0.25);
    const int32_t first = gain->Instantiate();
    const int32_t second = gain->Instantiate();
    // -1 stands for no processor, so it is ruled out before the ids are looked up.
    ASSERT_NE(first, -1);
    ASSERT_NE(second, -1);
    EXPECT_NE(first, second);
    // The shared pointer from the look-up is gone at the end of the line. The raw pointer stays
    // usable only because the mixer holds the processor until its id is released, so firstGain
    // must not be used after that.
    auto* firstGain = dynamic_cast<GainEffect*>(Processor(first).get());
    auto* secondGain = dynamic_cast<GainEffect*>(Processor(second).get());
    ASSERT_NE(firstGain, nullptr);
    ASSERT_NE(secondGain, nullptr);
    EXPECT_EQ(firstGain->Target(), 0.25) << "made from the current values";

    gain->SetParameter(1, 2.0);
    // Row 0 is the bypass, and the processors take it over as their bypass state, apart from the
    // gain.
    gain->SetParameter(0, 1.0);
    EXPECT_EQ(firstGain->Target(), 2.0);
    EXPECT_EQ(secondGain->Target(), 2.0);
    EXPECT_TRUE(firstGain->IsBypassed());
    EXPECT_TRUE(secondGain->IsBypassed());

    gain->ReleaseInstance(first);
    EXPECT_EQ(Processor(first), nullptr);
    // A second release of the same id and the release of an id never handed out must both leave
    // the other processor alone.
    gain->ReleaseInstance(first);
    gain->ReleaseInstance(12345);
    EXPECT_EQ(gain->GetProcessorIds(), std::vector<int32_t>{second}) << "ids it does not hold are ignored";
}

// One expected value: the kind the band must have, and what its row at index must hold. A band may
// be listed several times, once for each row checked.
struct BandValue {
    const char* band;
    int32_t kind;
    int32_t index;
    double value;
};

// Checks each entry against the band it names. Bands that no entry names are not looked at.
void ExpectBands(const EQEffectStruct* eq, const std::vector<BandValue>& expected)
{
    // The place of a name in this array is the number given to GetBand, so the order must match
    // that of the EQ's bands.
    const char* const names[] = {"locut", "loshelf", "eq1", "eq2", "eq3", "eq4", "hishelf", "hicut"};
    for (const BandValue& e : expected) {
        int32_t band = 0;
        while (std::string(names[band]) != e.band) ++band;
        const AudioEffectStruct* effect = eq->GetBand(band);
        ASSERT_NE(effect, nullptr) << e.band;
        EXPECT_EQ(effect->GetKind(), e.kind) << e.band;
        // The tolerance absorbs last-digit differences in the results of pow, and is still tight
        // enough to tell 0.01f from 0.01, which are about 2e-10 apart.
        EXPECT_NEAR(effect->GetValue(e.index), e.value, 1e-12) << e.band << " row " << e.index;
    }
}

TEST_F(AudioStructTest, AnEQWithoutInitialValuesGetsItsShapedBands)
{
    // The cast is unchecked and relies on the kind: AUDIO_EFFECT_EQ is what yields an
    // EQEffectStruct.
    auto* eq = static_cast<EQEffectStruct*>(AudioEffectStruct_Create(AUDIO_EFFECT_EQ, nullptr));
    // The shaped gains are decibels turned into factors: 12 dB is 10^(12/20), about 3.98, -24 dB
    // about 0.063 and 18 dB about 7.94. The two cut filters sit at the ends of the allowed range,
    // 10 and 0.45 * 48000 = 21600.
    ExpectBands(eq, {
                        {"locut", AUDIO_EFFECT_HPF2, 1, 10},
                        {"locut", AUDIO_EFFECT_HPF2, 2, 1},
                        {"loshelf", AUDIO_EFFECT_LOSHELF, 1, 200},
                        {"loshelf", AUDIO_EFFECT_LOSHELF, 3, std::pow(10.0, 12.0 / 20.0)},
                        {"eq1", AUDIO_EFFECT_PEAKEQ, 1, 500},
                        {"eq1", AUDIO_EFFECT_PEAKEQ, 3, std::pow(10.0, -24.0 / 20.0)},
                        {"eq2", AUDIO_EFFECT_PEAKEQ, 1, 1000},
                        {"eq3", AUDIO_EFFECT_PEAKEQ, 1, 2000},
                        {"eq4", AUDIO_EFFECT_PEAKEQ, 1, 3000},
                        {"eq4", AUDIO_EFFECT_PEAKEQ, 3, 1},
                        {"hishelf", AUDIO_EFFECT_HISHELF, 1, 5000},
                        {"hishelf", AUDIO_EFFECT_HISHELF, 3, std::pow(10.0, 18.0 / 20.0)},
                        {"hicut", AUDIO_EFFECT_LPF2, 1, 21600},
                        {"hicut", AUDIO_EFFECT_LPF2, 2, 1},
                    });
}

TEST_F(AudioStructTest, AnEQWithInitialValuesTakesOnlyTheBandsItDescribesAsStructs)
{
    ZBObjectBase* initial = Keep("initial", PlainStruct());
    ZBObjectBase* described = PlainStruct();
    described->SetMemberReal("freq", 800, VALUE_FLAGS_ALL);
    // initial holds the description from here on, so keeping initial alive is enough for both.
    initial->SetMemberObject("eq1", described, VALUE_FLAGS_ALL);
    initial->SetMemberReal("eq2", 5, VALUE_FLAGS_ALL);
    initial->SetMemberReal("bypass", 1, VALUE_FLAGS_ALL);
    auto* eq = static_cast<EQEffectStruct*>(AudioEffectStruct_Create(AUDIO_EFFECT_EQ, initial));
    EXPECT_EQ(eq->GetValue(0), 1.0);
    // Passing any initial struct turns the shaping off. The low shelf is at gain 1 instead of
    // 3.98, and eq1 takes its freq of 800 from the description but its gain from the plain row
    // default, 0.01f. The bypass of 1 applies to the EQ's own row and is not handed down: eq1
    // stays at 0.
    ExpectBands(eq, {
                        {"eq1", AUDIO_EFFECT_PEAKEQ, 1, 800},
                        {"eq1", AUDIO_EFFECT_PEAKEQ, 2, 1},
                        {"eq1", AUDIO_EFFECT_PEAKEQ, 3, double(0.01f)},
                        {"eq2", AUDIO_EFFECT_PEAKEQ, 1, 1000}, // a number is no description
                        {"loshelf", AUDIO_EFFECT_LOSHELF, 3, 1},
                        {"eq1", AUDIO_EFFECT_PEAKEQ, 0, 0},
                        {"hishelf", AUDIO_EFFECT_HISHELF, 3, 1},
                    });
}

// The EQ's processor is bound to one new processor of each band; leaving
// a slot frees the EQ's own only, the bands keep theirs.
TEST_F(AudioStructTest, AnEQPlacedMakesAProcessorPerBandThatItsBandsOwn)
{
    auto* eq = Keep("eq", static_cast<EQEffectStruct*>(AudioEffectStruct_Create(AUDIO_EFFECT_EQ, nullptr)));
    const int32_t id = eq->Instantiate();
    ASSERT_NE(id, -1);
    EXPECT_NE(dynamic_cast<EQEffect*>(Processor(id).get()), nullptr);
    std::vector<int32_t> bandIds;
    for (int32_t band = 0; band < EQEffectStruct::kBandCount; ++band) {
        // This is the first processor of the EQ, so each band must hold exactly one id. They are
        // collected in band order, which makes bandIds[7] the high cut.
        ASSERT_EQ(eq->GetBand(band)->GetProcessorIds().size(), 1u);
        bandIds.push_back(eq->GetBand(band)->GetProcessorIds()[0]);
    }
    auto* hicut = dynamic_cast<BiquadEffect*>(Processor(bandIds[7]).get());
    ASSERT_NE(hicut, nullptr);
    // 8000 lies under the bound of 21600, so it reaches the processor unchanged.
    eq->GetBand(7)->SetParameter(1, 8000);
    EXPECT_EQ(hicut->Frequency(), 8000) << "a band's writes reach the processor it made";

    eq->ReleaseInstance(id);
    EXPECT_EQ(Processor(id), nullptr);
    for (int32_t bandId : bandIds) EXPECT_NE(Processor(bandId), nullptr);
}

TEST_F(AudioStructTest, AnEQKeepsItsBandsAliveAndTheyGoWithIt)
{
    auto* eq = Keep("eq", static_cast<EQEffectStruct*>(AudioEffectStruct_Create(AUDIO_EFFECT_EQ, nullptr)));
    CWeakRef* whole = Watch(eq);
    std::vector<CWeakRef*> bands;
    // Nothing but the EQ holds the bands, so they are watched one by one to show that it marks
    // each of them.
    for (int32_t band = 0; band < EQEffectStruct::kBandCount; ++band) bands.push_back(Watch(eq->GetBand(band)));
    GC_Collect();
    for (CWeakRef* band : bands) EXPECT_TRUE(IsAlive(band));
    Drop("eq");
    // One collection has to take the EQ and its bands together; none may be left for a later one.
    GC_Collect();
    EXPECT_FALSE(IsAlive(whole));
    for (CWeakRef* band : bands) EXPECT_FALSE(IsAlive(band));
}

TEST_F(AudioStructTest, ADestroyedStructFreesItsProcessors)
{
    AudioEffectStruct* delay = Keep("delay", AudioEffectStruct_Create(AUDIO_EFFECT_DELAY, nullptr));
    // The ids are kept in locals because the struct that lists them is gone by the time they are
    // looked up.
    const int32_t first = delay->Instantiate();
    const int32_t second = delay->Instantiate();
    Drop("delay");
    GC_Collect();
    EXPECT_EQ(Processor(first), nullptr);
    EXPECT_EQ(Processor(second), nullptr);
}

// The collector's thread must not call the layer: what it frees there is
// freed in the layer at the next tick.
TEST_F(AudioStructTest, AStructFreedOnTheCollectorsThreadFreesItsProcessorsAtTheNextTick)
{
    GC_StartThread();
    // Left without a holder, so that the collection on the other thread finds it unreachable.
    AudioEffectStruct* reverb = AudioEffectStruct_Create(AUDIO_EFFECT_REVERB1, nullptr);
    const int32_t id = reverb->Instantiate();
    CWeakRef* watch = Watch(reverb);
    GC_RunCollection(-1);
    GC_WaitForThread();
    ASSERT_FALSE(IsAlive(watch));
    // Looking a processor up in the mixer does not set off the delayed freeing, so this check
    // leaves the work for the tick.
    EXPECT_NE(Processor(id), nullptr) << "not freed on the collector's thread";
    Audio_Tick();
    EXPECT_EQ(Processor(id), nullptr);
}

} // namespace audio_effect_struct_test
