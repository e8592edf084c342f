// Parameter tracks: the points their channels bake from constant and curve
// keys, the step and linear lookups, colour channels and their packing, and
// the audio-effect lookup with its parameter defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "common/ConsoleCapture.h"
#include "common/SequenceFixture.h"
#include "platform/MemoryManager.h"
#include "sequence/AnimCurve.h"
#include "sequence/Sequence_Tracks.h"
#include "sound/Audio_EffectStruct.h"

namespace sequence_parameters_test {

using Points = std::vector<std::pair<float, float>>;

// Flattens a channel's baked points into time and value pairs, so that a case can compare the
// whole channel with a literal list in one ==. It reads what is already baked, so call it after an
// evaluation of that channel.
Points BakedPointsOf(const CSequenceParameterTrack* track, int32_t channel)
{
    Points points;
    for (int32_t i = 0; i < track->BakedPointCount(channel); ++i) points.emplace_back(track->BakedPoints(channel)[i].time, track->BakedPoints(channel)[i].value);
    return points;
}

// A one-channel curve in the curve table, linear through the points: its
// slot.
int32_t TableCurve(const Points& points)
{
    // The points and the channel live on the heap because the curve table outlasts this call. The
    // vector that gathers the point pointers is local and its array is gone on return.
    auto* channel = new CAnimCurveChannel;
    std::vector<CCurvePoint*> made;
    for (const auto& [x, y] : points) {
        auto* point = new CCurvePoint;
        point->m_posx = x;
        point->m_value = y;
        made.push_back(point);
    }
    channel->SetPoints(made.data(), int32_t(made.size()));
    auto* curve = new CAnimCurve;
    // m_channels is an array of channel pointers. Room is made for one, which must agree with the
    // m_channelCount of 1 set below.
    curve->m_channels = static_cast<CAnimCurveChannel**>(MEM_ALLOC(sizeof(CAnimCurveChannel*)));
    curve->m_channels[0] = channel;
    curve->m_channelCount = 1;
    g_AnimCurveManager.AddCurve(curve);
    // Read after AddCurve, since the slot is the curve's place in the table it has just joined.
    // Cases put this number in KeyPlan::curve.
    return curve->m_index;
}

// A key as the cases give it: a constant (value for real and audio-effect
// tracks, colour for colour tracks) or a curve slot.
struct KeyPlan {
    // The cases fill this struct by position, so the order of the fields matters: {10, 20, false,
    // 0, 0, rising} is frame 10, length 20, not stretched, value 0, colour 0 and the curve slot. A
    // new field belongs at the end.
    float frame, length;
    bool stretch = false;
    float value = 0;
    uint32_t colour = 0;
    // -1 means no curve, so the key plays its constant.
    int32_t curve = -1;
    int32_t channel = 0;
};

// Builds one key of class K for each plan and files it in the track's keyframe store. K has to be
// the key class that suits the track's type; MakeTrack makes that choice.
template <typename K> void AddKeys(CSequenceBaseTrack* track, const std::vector<KeyPlan>& keys)
{
    for (const KeyPlan& plan : keys) {
        auto* key = new K;
        key->m_channel = plan.channel;
        key->m_curve = plan.curve;
        // The test is made at compile time because a colour key has m_colour where the others have
        // m_value. The branch not taken is dropped for that K, so a key class needs just its own
        // field.
        if constexpr (__is_same(K, CColorTrackKey)) key->m_colour = plan.colour;
        else key->m_value = plan.value;
        IKeyframeStore* store = track->GetKeyframeStore();
        // The keyframe found may hold the frame without starting on it, hence the comparison of
        // m_frame below. A negative result means none was found and must be ruled out before At is
        // called.
        const int32_t at = KeyframeStore_FindKeyframeHolding(store, plan.frame);
        // Keys of one frame share a keyframe, filed by channel.
        if (at >= 0 && store->At(at)->m_frame == plan.frame) {
            // The key joins the keyframe made by an earlier plan, so this plan's length and
            // stretch are not used. The first plan of a frame sets them for all its channels.
            store->At(at)->m_channels->Insert(plan.channel, key);
            continue;
        }
        KeyframeChannelMap* channels = KeyframeChannelMap_Create();
        channels->Insert(plan.channel, key);
        store->AddKeyframe(plan.frame, plan.length, plan.stretch, false, channels);
    }
}

// Makes a track of the given type with its keys; a type other than colour or audio effect gets
// real keys. Interpolation 0 steps from point to point and 1 blends linearly. The caller deletes
// the track.
CSequenceParameterTrack* MakeTrack(int32_t type, const std::vector<KeyPlan>& keys, int32_t interpolation = 0)
{
    // The cast is unchecked, so the type must be one whose track class derives from
    // CSequenceParameterTrack.
    auto* track = static_cast<CSequenceParameterTrack*>(SequenceTrack_Create(type));
    track->m_interpolation = interpolation;
    if (type == TRACK_COLOUR) AddKeys<CColorTrackKey>(track, keys);
    else if (type == TRACK_AUDIO_EFFECT) AddKeys<CAudioEffectTrackKey>(track, keys);
    else AddKeys<CRealTrackKey>(track, keys);
    return track;
}

class ParameterTracks : public testing::Test {
protected:
    // The curve table is global. Emptying it after each test keeps the curves of one test from
    // taking slots in the next.
    void TearDown() override { g_AnimCurveManager.Clear(); }
};

// Each case lists every point that a channel should bake. Stretched real keys hold right up to the
// next keyframe, so frame 30 carries two points, 3 and then 7, which makes a jump. Colour keys
// stop one frame earlier, at 30 - 1 = 29 or 10 - 1 = 9. With nothing after it, a stretched key in
// a length of 60 holds to 61.
TEST_F(ParameterTracks, ConstantAndCurveKeysBakeTheirPointsAndHolds)
{
    // Runs from 0 to 1 over its own 0 to 1 span. On a keyframe at 10 with length 20 it therefore
    // bakes (10, 0) and (30, 1).
    const int32_t rising = TableCurve({{0, 0}, {1, 1}});
    const struct {
        const char* title;
        int32_t type;
        std::vector<KeyPlan> keys;
        float length;
        int32_t channel;
        Points want;
    } kCases[] = {
        {"a constant key holds over its length", TRACK_REAL, {{0, 10, false, 5}, {20, 0, false, 8}}, 60, 0, {{0, 5}, {10, 5}, {20, 8}}},
        {"a length of 1 adds no hold point", TRACK_REAL, {{0, 1, false, 5}}, 60, 0, {{0, 5}}},
        {"a stretched key holds up to the next keyframe", TRACK_REAL, {{4, 0, true, 3}, {30, 0, false, 7}}, 60, 0, {{4, 3}, {30, 3}, {30, 7}}},
        {"a stretched colour key holds to a frame before the next",
         TRACK_COLOUR,
         {{4, 0, true, 0, 0xFF000000}, {30, 0, false, 0, 0}},
         60,
         0,
         {{4, 1}, {29, 1}, {30, 0}}},
        {"a colour key holds to a frame before its end", TRACK_COLOUR, {{0, 10, false, 0, 0xFF000000}}, 60, 0, {{0, 1}, {9, 1}}},
        {"the last stretched key holds to one past the end", TRACK_REAL, {{50, 0, true, 2}}, 60, 0, {{50, 2}, {61, 2}}},
        {"a curve key spreads its curve over the keyframe", TRACK_REAL, {{10, 20, false, 0, 0, rising}}, 60, 0, {{10, 0}, {30, 1}}},
        {"a colour curve key is scaled to a byte", TRACK_COLOUR, {{10, 20, false, 0, 0, rising}}, 60, 2, {{10, 0}, {30, 1.0f / 255.0f}}},
        {"a stretched curve key spans up to the next keyframe",
         TRACK_REAL,
         {{0, 3, true, 0, 0, rising}, {8, 0, false, 4}},
         60,
         0,
         {{0, 0}, {8, 1}, {8, 4}}},
        {"a key of another channel plays only with a curve",
         TRACK_REAL,
         {{0, 0, false, 6, 0, -1, 1}, {10, 10, false, 0, 0, rising, 1}},
         60,
         0,
         {{10, 0}, {20, 1}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.title);
        CSequenceParameterTrack* track = MakeTrack(c.type, c.keys);
        float value;
        // The call is made for its baking. Position 0 lies before the first point in several
        // cases, yet the whole channel is baked, and the value returned is not looked at.
        ASSERT_TRUE(track->EvaluateBakedChannel(c.channel, 0, c.length, &value));
        // The floats are compared exactly, so the scaled colour curve has to bake the very float
        // that 1.0f / 255.0f gives.
        EXPECT_EQ(BakedPointsOf(track, c.channel), c.want);
        delete track;
    }
}

TEST_F(ParameterTracks, ALookupStepsOrBlendsBetweenPointsAndHoldsOutside)
{
    // These keys bake the points (0, 5), (10, 5) and (20, 8). At 15 a step lookup still gives 5,
    // while a linear one gives 5 + 3 * 0.5 = 6.5. A NaN position compares false with every time
    // and is expected to end on the last point's 8.
    const std::vector<KeyPlan> keys = {{0, 10, false, 5}, {20, 0, false, 8}};
    const struct {
        int32_t interpolation;
        float position, want;
    } kCases[] = {
        {0, 15, 5},
        {0, 25, 8},
        {0, -3, 5},
        {0, 10, 5},
        {1, 15, 6.5f},
        {1, 10, 5},
        {1, 20, 8},
        {1, std::numeric_limits<float>::quiet_NaN(), 8},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "interpolation " << c.interpolation << " at " << c.position);
        CSequenceParameterTrack* track = MakeTrack(TRACK_REAL, keys, c.interpolation);
        float value = -1;
        EXPECT_TRUE(track->EvaluateChannel(0, c.position, 60, &value));
        EXPECT_FLOAT_EQ(value, c.want);
        delete track;
    }
}

// Three tracks fail for different reasons: no keys, a disable tag, and a key whose curve slot is
// empty.
TEST_F(ParameterTracks, ATrackWithoutValuesAnswersNothing)
{
    CSequenceParameterTrack* empty = MakeTrack(TRACK_REAL, {});
    CSequenceParameterTrack* disabled = MakeTrack(TRACK_REAL, {{0, 0, false, 5}});
    disabled->AddTag(new TrackTag(TAG_DISABLE));
    // No curve is added in this test, so slot 7 names none.
    const int32_t missing = 7;
    CSequenceParameterTrack* lost = MakeTrack(TRACK_REAL, {{0, 10, false, 0, 0, missing}});
    // Opened before the lookups, so that it catches what they print.
    ConsoleCapture console;
    for (CSequenceParameterTrack* track : {empty, disabled, lost}) {
        // A value that none of the tracks could produce, which shows that a failed lookup leaves
        // the output alone.
        float value = 42;
        EXPECT_FALSE(track->EvaluateChannel(0, 5, 60, &value));
        EXPECT_EQ(value, 42) << "the caller's value is kept";
    }
    // The exact text also shows that the message comes once, from the lost curve, and that the
    // empty and disabled tracks print nothing.
    EXPECT_EQ(console.Debug(), "Could not find anim curve.\n");
    float value = 0;
    EXPECT_FALSE(disabled->EvaluateBakedChannel(0, 5, 60, nullptr)) << "nowhere to write";
    // The same call as above with somewhere to write succeeds. EvaluateChannel refuses a disabled
    // track, but EvaluateBakedChannel does not look at the tag.
    EXPECT_TRUE(disabled->EvaluateBakedChannel(0, 5, 60, &value)) << "the disabled tag is the caller's test";
    for (CSequenceParameterTrack* track : {empty, disabled, lost}) delete track;
}

TEST_F(ParameterTracks, AChangedKeyIsRebakedAndAHigherChannelBakesTheOnesBelow)
{
    CSequenceParameterTrack* track = MakeTrack(TRACK_REAL, {{0, 10, false, 5}});
    float value = 0;
    EXPECT_FALSE(track->EvaluateChannel(3, 5, 60, &value)) << "no key of channel 3 has a curve";
    // Asking for channel 3 bakes channels 0 to 3, which makes 4, even though the lookup itself
    // finds no value.
    EXPECT_EQ(track->m_bakedChannelCount, 4);
    ASSERT_TRUE(track->EvaluateChannel(0, 5, 60, &value));
    EXPECT_EQ(value, 5);
    auto* key = static_cast<CRealTrackKey*>(track->GetKeyframeStore()->At(0)->FirstKey());
    // Writing the field directly changes no stamp, so the next lookup still answers from the
    // points baked with 5.
    key->m_value = 9;
    ASSERT_TRUE(track->EvaluateChannel(0, 5, 60, &value));
    EXPECT_EQ(value, 5) << "unchanged stamps keep the baked points";
    // A real key's own stamp is not folded in (only the curves it names
    // are); its keyframe's is.
    track->GetKeyframeStore()->At(0)->MarkChanged();
    ASSERT_TRUE(track->EvaluateChannel(0, 5, 60, &value));
    EXPECT_EQ(value, 9);
    delete track;
}

TEST_F(ParameterTracks, ColourChannelsSplitTheWordAndPackItBack)
{
    CSequenceParameterTrack* track = MakeTrack(TRACK_COLOUR, {{0, 10, false, 0, 0x80FF0000}});
    // Channel 0 is the top byte, 0x80 = 128, and channel 3 is the byte below it, 0xFF, giving 1.
    // The two zero bytes at the bottom are channels 1 and 2.
    const float want[4] = {128 / 255.0f, 0, 0, 1.0f};
    for (int32_t channel = 0; channel < 4; ++channel) {
        float value = -1;
        ASSERT_TRUE(track->EvaluateBakedChannel(channel, 5, 60, &value));
        EXPECT_EQ(value, want[channel]) << "channel " << channel;
    }
    uint32_t colour = 0;
    ASSERT_TRUE(track->EvaluateColour(5, 60, &colour));
    EXPECT_EQ(colour, 0x80FF0000u);
    delete track;
    // A round trip through floats could lose one in a byte by rounding, so all 256 values are
    // tried.
    for (uint32_t b = 0; b < 256; ++b) {
        // Each of the four bytes takes every value from 0 to 255 once as b runs, so each position
        // is tested in full. For b = 1 the word is 0x01FE015B.
        const uint32_t word = b << 24 | (255 - b) << 16 | b << 8 | (b ^ 0x5A);
        CSequenceParameterTrack* each = MakeTrack(TRACK_COLOUR, {{0, 10, false, 0, word}});
        ASSERT_TRUE(each->EvaluateColour(5, 60, &colour));
        EXPECT_EQ(colour, word) << "byte " << b;
        delete each;
    }
}

// Curve values are divided by 255 on baking, so 382.5 becomes 1.5 and -51 becomes -0.2. Both pack
// as 255, the negative one too, rather than being clamped to 0. 127.5 becomes 0.5, and 0.5 * 255 =
// 127.5 is cut down to 127, which is 0x7F.
TEST_F(ParameterTracks, ColourValuesOutsideZeroToOnePackAs255)
{
    const struct {
        float curveValue; // a byte's worth of the channel
        uint32_t want;
    } kCases[] = {{382.5f, 0xFFFFFFFF}, {-51, 0xFFFFFFFF}, {127.5f, 0x7F7F7F7F}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.curveValue);
        // Both ends have the same value, so the position does not matter. The curve has one
        // channel, and it serves all four colour channels.
        const int32_t flat = TableCurve({{0, c.curveValue}, {1, c.curveValue}});
        CSequenceParameterTrack* track = MakeTrack(TRACK_COLOUR, {{0, 10, false, 0, 0, flat}});
        uint32_t colour = 0;
        ASSERT_TRUE(track->EvaluateColour(5, 60, &colour));
        EXPECT_EQ(colour, c.want);
        delete track;
    }
}

// Before the first of several points the lookup blends from the default as if it stood at time 0:
// at 2.5 towards 30 at frame 10 that is 20 + 10 * 0.25 = 22.5, floored to 22. With a first point
// at frame 0 the two share a time, and the default is given.
TEST_F(ParameterTracks, AnAudioEffectChannelBlendsFromItsDefaultAndNeverBlendsBypass)
{
    // Bitcrusher rows: 0 bypass (default 0), 1 gain (default 1), 2 factor
    // (whole numbers, default 20), 3 resolution, 4 mix.
    const struct {
        const char* title;
        int32_t interpolation, channel;
        std::vector<KeyPlan> keys;
        float position;
        bool found;
        // When nothing is found this is the -7 that the value starts with, so the case also checks
        // that the output is untouched.
        float want;
    } kCases[] = {
        {"bypass holds the point before", 1, 0, {{10, 0, false, 1, 0, -1, 0}, {20, 0, false, 0, 0, -1, 0}}, 15, true, 1},
        {"bypass before the first point is its default", 1, 0, {{10, 0, false, 1, 0, -1, 0}}, 5, true, 0},
        {"a real parameter blends", 1, 1, {{10, 0, false, 0.5f, 0, -1, 1}, {20, 0, false, 1, 0, -1, 1}}, 12.5f, true, 0.625f},
        {"a whole-number parameter is floored", 1, 2, {{10, 0, false, 30, 0, -1, 2}, {20, 0, false, 35, 0, -1, 2}}, 15, true, 32},
        {"before the first point it blends from the default",
         1,
         2,
         {{10, 0, false, 30, 0, -1, 2}, {20, 0, false, 35, 0, -1, 2}},
         2.5f,
         true,
         22},
        {"a single point is never blended from", 1, 2, {{10, 0, false, 30, 0, -1, 2}}, 2.5f, true, 20},
        {"stepping, before the first point is the default", 0, 2, {{10, 0, false, 30, 0, -1, 2}}, 5, true, 20},
        {"past the last point holds it", 1, 2, {{10, 0, false, 30, 0, -1, 2}}, 50, true, 30},
        {"two points at one time give the first", 1, 1, {{0, 0, false, 0.5f, 0, -1, 1}, {10, 0, false, 0.8f, 0, -1, 1}}, -1, true, 1},
        {"a channel past the parameters has no value", 1, 9, {{10, 0, false, 30, 0, -1, 9}}, 15, false, -7},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.title);
        auto* track = static_cast<CSequenceAudioEffectTrack*>(MakeTrack(TRACK_AUDIO_EFFECT, c.keys, c.interpolation));
        // The sub-type and the effect are set before the lookup, because the parameter rows with
        // their defaults and whole-number rule depend on them.
        track->m_subType = PARAM_AUDIO_EFFECT_FIRST;
        track->m_effect = new AudioEffectStruct(AUDIO_EFFECT_BITCRUSHER);
        float value = -7;
        EXPECT_EQ(track->EvaluateChannel(c.channel, c.position, 60, &value), c.found);
        EXPECT_FLOAT_EQ(value, c.want);
        delete track;
    }
}

TEST_F(ParameterTracks, AnAudioEffectTrackWithoutItsEffectHasNoValue)
{
    CSequenceParameterTrack* track = MakeTrack(TRACK_AUDIO_EFFECT, {{10, 0, false, 3, 0, -1, 1}});
    track->m_subType = PARAM_AUDIO_EFFECT_FIRST;
    float value = -7;
    EXPECT_FALSE(track->EvaluateChannel(0, 15, 60, &value));
    // m_effect is still unset here. Position 15 is past the single point at frame 10, so the bus
    // lookup holds that point's 3.
    track->m_subType = PARAM_AUDIO_EFFECT_BUS;
    EXPECT_TRUE(track->EvaluateChannel(1, 15, 60, &value)) << "the bus's rows need no effect";
    EXPECT_EQ(value, 3);
    delete track;
}

// The integral is the area under the channel between two times. Stepping from 5 to 15 adds 5 * 1
// and 5 * 3, giving 20; the line from 5 to 10 adds (5 + 10) / 2 * 5 = 37.5. A total of -20 comes
// out as 0, and so does a span whose end lies before its start.
TEST_F(ParameterTracks, AChannelIntegratesStepOrLinearAndNeverBelowZero)
{
    const struct {
        const char* title;
        int32_t interpolation;
        std::vector<KeyPlan> keys;
        float from, to, want;
    } kCases[] = {
        {"one point times the width", 0, {{0, 0, false, 2}}, 3, 8, 10},
        {"an empty span gives 0", 0, {{0, 0, false, 2}}, 8, 3, 0},
        {"steps add their areas", 0, {{0, 0, false, 1}, {10, 0, false, 3}}, 5, 15, 5 * 1 + 5 * 3},
        {"before the first point its value applies", 0, {{10, 0, false, 2}, {20, 0, false, 2}}, 0, 10, 20},
        {"a line adds its trapezium", 1, {{0, 0, false, 0}, {10, 0, false, 10}}, 0, 10, 50},
        {"a line from inside a piece", 1, {{0, 0, false, 0}, {10, 0, false, 10}}, 5, 10, 37.5f},
        {"a negative total gives 0", 0, {{0, 0, false, -4}, {10, 0, false, -4}}, 0, 5, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.title);
        CSequenceParameterTrack* track = MakeTrack(TRACK_REAL, c.keys, c.interpolation);
        float value = -1;
        // This lookup bakes the points that the integral then runs over. Its own result is
        // overwritten by the next call.
        ASSERT_TRUE(track->EvaluateChannel(0, 0, 60, &value));
        ASSERT_TRUE(track->IntegrateChannel(0, c.from, c.to, &value));
        EXPECT_FLOAT_EQ(value, c.want);
        delete track;
    }
}

} // namespace
