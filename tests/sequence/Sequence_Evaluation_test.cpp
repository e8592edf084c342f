// Track evaluation: the values the parameter sub-tracks write into a
// track's node, how a node combines them with its parent's, the keyframe
// lookups, and the audio effects the tracks put into their bus.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/ScriptErrorCapture.h"
#include "common/SequenceFixture.h"
#include "graphics/Graphics_Matrix.h"
#include "sequence/Sequence_Instance.h"
#include "sequence/Sequence_Tracks.h"
#include "sound/AudioStructFixture.h"
#include "sprite/Sprite_Main.h"

namespace sequence_evaluation_test {

// A parameter sub-track whose one keyframe (frame 0, length 60) holds a
// constant key on each of the channels given.
CSequenceBaseTrack* RealSub(CSequenceBaseTrack* parent, int32_t id, std::vector<float> channels, bool exclusive = false)
{
    CSequenceBaseTrack* track = Sequence_AddSubTrack(parent, TRACK_REAL);
    track->m_subType = id;
    track->m_exclusive = exclusive;
    KeyframeChannelMap* map = KeyframeChannelMap_Create();
    // The position in the list is the channel number: {3, 4} puts 3 on channel 0 and 4 on channel
    // 1.
    for (size_t i = 0; i < channels.size(); ++i) {
        auto* key = new CRealTrackKey;
        key->m_channel = int32_t(i);
        key->m_value = channels[i];
        map->Insert(int32_t(i), key);
    }
    track->GetKeyframeStore()->AddKeyframe(0, 60, false, false, map);
    return track;
}

// The colour counterpart of RealSub: a single key holds the whole packed colour, with alpha in the
// top byte, for 60 frames from frame 0.
CSequenceBaseTrack* ColourSub(CSequenceBaseTrack* parent, int32_t id, uint32_t colour)
{
    CSequenceBaseTrack* track = Sequence_AddSubTrack(parent, TRACK_COLOUR);
    track->m_subType = id;
    Sequence_AddKey<CColorTrackKey>(track, 0, 60)->m_colour = colour;
    return track;
}

// One step's evaluation of the sequence's tracks at the head.
void EvaluateTracks(CSequence* sequence, CSequenceInstance* instance, float head, bool force = false)
{
    GRMatrix identity;
    Matrix_Identity(&identity);
    // The root is passed by address because evaluation fills it in. Calling this again with the
    // same instance works on the nodes of the earlier call, which the tests of repeated steps
    // depend on.
    Sequence_EvaluateNode(&g_SequenceManager, nullptr, sequence, instance, &instance->m_evalRoot, instance, identity.m, nullptr,
                          sequence->m_firstTrack, head, head, 1, force);
}

// The sequence and the instance are members, so a test starts with new ones. Tests that loop over
// cases build their own pair per case, so that values from one case cannot leak into the next.
class TrackEvaluation : public testing::Test {
protected:
    void SetUp() override { m_sequence.m_length = 60; }
    CSequenceBaseTrack* Track(int32_t type) { return Sequence_AddTrack(&m_sequence, type); }
    void Evaluate(float head, bool force = false) { EvaluateTracks(&m_sequence, &m_instance, head, force); }
    // The node of the n-th playable top-level track, or of its first child.
    TrackEvalValues& Values(int32_t n = 0, bool child = false)
    {
        // There is no null check on the way, so evaluation must have run and n must be below the
        // number of playable tracks.
        TrackEvalNode* node = m_instance.m_evalRoot;
        for (int32_t i = 0; i < n; ++i) node = node->m_next;
        return child ? node->m_firstChild->m_values : node->m_values;
    }

    CSequence m_sequence;
    CSequenceInstance m_instance;
};

TEST_F(TrackEvaluation, SubTracksWriteTheirParametersIntoTheNode)
{
    CSequenceBaseTrack* graphic = Track(TRACK_GRAPHIC);
    RealSub(graphic, PARAM_POSITION, {3, 4});
    RealSub(graphic, PARAM_ROTATION, {45})->AddTag(new TrackTag(TAG_DISABLE));
    RealSub(graphic, PARAM_GAIN, {0.5f});
    ColourSub(graphic, PARAM_PITCH, 0xFF000000); // a colour track for a real-only id
    // This id belongs to no parameter. It must be passed over without a write, and the exact mask
    // checked below shows that it sets no bit.
    RealSub(graphic, -3, {9});
    Evaluate(5);
    const TrackEvalValues& v = Values();
    EXPECT_EQ(v.posx, 3);
    EXPECT_EQ(v.posy, 4);
    EXPECT_EQ(v.rotation, 0) << "a disabled track writes nothing";
    EXPECT_EQ(v.gain, 0.5f);
    EXPECT_EQ(v.pitch, 1) << "a track of the wrong type is ignored";
    // The mask has to match exactly: the disabled rotation, the mistyped pitch and the unknown id
    // leave no bit behind, although they have sub-tracks.
    EXPECT_EQ(v.setMask, ParamBit(PARAM_POSITION) | ParamBit(PARAM_GAIN));
    // Elements 12 and 13 hold the translation, so the position has reached the matrix as well as
    // the plain values.
    EXPECT_EQ(v.matrix[12], 3);
    EXPECT_EQ(v.matrix[13], 4);
    EXPECT_EQ(v.lastEvalHead, 5);
}

TEST_F(TrackEvaluation, OfTwoTracksOfOneParameterTheLaterWinsUnlessItIsExclusive)
{
    // The cases come down to the second track's flag: an exclusive track does not write over a
    // parameter that is already set, a plain one does. The first track's flag makes no difference,
    // as it finds the parameter unset either way.
    const struct {
        const char* title;
        bool firstExclusive, secondExclusive;
        float want;
    } kCases[] = {
        {"the later of two plain tracks wins", false, false, 3},
        {"an exclusive track after a plain one gives way", false, true, 2},
        {"a plain track after an exclusive one wins", true, false, 3},
        {"the first of two exclusive tracks holds", true, true, 2},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.title);
        CSequence sequence;
        sequence.m_length = 60;
        CSequenceBaseTrack* graphic = Sequence_AddTrack(&sequence, TRACK_GRAPHIC);
        RealSub(graphic, PARAM_SCALE, {2, 2}, c.firstExclusive);
        RealSub(graphic, PARAM_SCALE, {3, 3}, c.secondExclusive);
        CSequenceInstance instance;
        EvaluateTracks(&sequence, &instance, 0);
        EXPECT_EQ(instance.m_evalRoot->m_values.scalex, c.want);
        EXPECT_EQ(instance.m_evalRoot->m_values.scaley, c.want);
    }
}

TEST_F(TrackEvaluation, AChildCombinesTheColourGainAndImageValuesItInherits)
{
    CSequenceBaseTrack* parent = Track(TRACK_GRAPHIC);
    ColourSub(parent, PARAM_BLEND_MULTIPLY, 0x80808080);
    ColourSub(parent, PARAM_BLEND_ADD, 0x10101010);
    RealSub(parent, PARAM_GAIN, {0.5f});
    RealSub(parent, PARAM_IMAGE_INDEX, {2});
    CSequenceBaseTrack* withOwn = Sequence_AddSubTrack(parent, TRACK_GRAPHIC);
    ColourSub(withOwn, PARAM_BLEND_MULTIPLY, 0x80808080);
    ColourSub(withOwn, PARAM_BLEND_ADD, 0x20202020);
    RealSub(withOwn, PARAM_GAIN, {0.5f});
    RealSub(withOwn, PARAM_IMAGE_INDEX, {3});
    Sequence_AddSubTrack(parent, TRACK_GRAPHIC);
    Evaluate(5);
    // A byte of 0x80 is 128, so a channel becomes 128 / 255, about 0.502. The child with the same
    // multiply colour as its parent ends up at the product, about 0.252.
    const float half = 128 / 255.0f;
    const TrackEvalValues& own = Values(0, true);
    // The second graphic child is the next node after the first. The parameter sub-tracks added
    // before them write into their parent's node and get none of their own.
    const TrackEvalValues& plain = m_instance.m_evalRoot->m_firstChild->m_next->m_values;
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(own.colormultiply[i], half * half) << "multiplied, channel " << i;
        EXPECT_EQ(own.coloradd[i], 0x20 / 255.0f + 0x10 / 255.0f) << "added, channel " << i;
        EXPECT_EQ(plain.colormultiply[i], half) << "copied, channel " << i;
    }
    // Gains multiply, 0.5 * 0.5 = 0.25, while image indices add up, 3 + 2 = 5.
    EXPECT_EQ(own.gain, 0.25f);
    EXPECT_EQ(own.imageindex, 5);
    EXPECT_EQ(plain.gain, 0.5f);
    EXPECT_EQ(plain.imageindex, 2);
    // A child without parameters of its own also takes over the mask, so inherited values count as
    // set for it too.
    EXPECT_EQ(plain.setMask, Values().setMask);
}

TEST_F(TrackEvaluation, ParametersAreEvaluatedOnlyWhenTheHeadMovesOrItIsForced)
{
    CSequenceBaseTrack* graphic = Track(TRACK_GRAPHIC);
    CSequenceBaseTrack* position = RealSub(graphic, PARAM_POSITION, {3, 4});
    Evaluate(5);
    CKeyframe* keyframe = position->GetKeyframeStore()->At(0);
    static_cast<CRealTrackKey*>(keyframe->m_channels->Find(0)->value)->m_value = 7;
    // The keyframe is marked, so the new value is ready to be picked up. What holds it back in the
    // next step is the unchanged head, and passing force overrides that.
    keyframe->MarkChanged();
    Evaluate(5);
    EXPECT_EQ(Values().posx, 3) << "the head stood still";
    Evaluate(5, true);
    EXPECT_EQ(Values().posx, 7);
    EXPECT_EQ(Values().matrix[12], 7);
}

TEST_F(TrackEvaluation, TextParametersWriteOnlyTheirOwnValue)
{
    CSequenceBaseTrack* text = Track(TRACK_TEXT);
    RealSub(text, PARAM_PARAGRAPH_SPACING, {7});
    ColourSub(text, PARAM_TEXT_OUTLINE_COLOUR, 0x80112233);
    Evaluate(5);
    const TrackEvalValues& v = Values();
    EXPECT_EQ(v.kind.text.paragraphSpacing, 7);
    // The neighbouring text values keep their defaults, which shows that a parameter writes its
    // own field and no other.
    EXPECT_EQ(v.kind.text.lineSpacing, 0);
    EXPECT_EQ(v.textEffects->thickness, 0);
    EXPECT_EQ(v.textEffects->outlineColour, 0x80112233u);
    // The outline alpha is taken from the top byte of the colour: 0x80 gives 128 / 255.
    EXPECT_EQ(v.textEffects->outlineAlpha, 128 / 255.0f);
}

TEST_F(TrackEvaluation, ImageSpeedCountsTheFramesRunInTheKeyframeAtTheHead)
{
    CSequenceBaseTrack* graphic = Track(TRACK_GRAPHIC);
    Sequence_AddKey<CGraphicTrackKey>(graphic, 4, 20);
    RealSub(graphic, PARAM_IMAGE_SPEED, {2});
    Evaluate(10);
    EXPECT_EQ(Values().imagespeed, 2);
    // The keyframe starts at frame 4, so at head 10 it has run for 6 frames. At a speed of 2 that
    // makes an image index of 12.
    EXPECT_EQ(Values().speedImageIndex, 12);
    EXPECT_NE(Values().stateFlags & EVAL_IMAGE_SPEED, 0);
    // The keyframe covers 20 frames from 4 and has ended before 30. The index must fall back to -1
    // and not keep the 12 of the earlier step.
    Evaluate(30);
    EXPECT_EQ(Values().speedImageIndex, -1) << "no keyframe at the head";
}

TEST_F(TrackEvaluation, AGraphicTrackTakesItsSpriteAndTheSpritesOriginOnce)
{
    const int32_t index = Sprite_CreateNew("spr_origin", false);
    CSprite* sprite = Sprite_Get(index);
    sprite->m_xorigin = 2;
    sprite->m_yorigin = 3;
    CSequenceBaseTrack* graphic = Track(TRACK_GRAPHIC);
    Sequence_AddKey<CGraphicTrackKey>(graphic, 0, 10)->m_spriteIndex = index;
    // This index is meant to name no sprite, so the second keyframe tests the fallback to -1 and
    // an origin of 0.
    Sequence_AddKey<CGraphicTrackKey>(graphic, 10, 10)->m_spriteIndex = index + 100;
    // The second pass evaluates at the same head. If the sprite's origin were added again, it
    // would read 4 and 6.
    for (int32_t step = 0; step < 2; ++step) {
        Evaluate(5);
        EXPECT_EQ(Values().kind.graphic.spriteIndex, index);
        EXPECT_EQ(Values().xorigin, 2) << "step " << step;
        EXPECT_EQ(Values().yorigin, 3) << "step " << step;
        // No position is set, so the translation is just the origin taken off: -2 and -3.
        EXPECT_EQ(Values().matrix[12], -2);
        EXPECT_EQ(Values().matrix[13], -3);
    }
    Evaluate(15);
    EXPECT_EQ(Values().kind.graphic.spriteIndex, -1) << "no such sprite";
    EXPECT_EQ(Values().xorigin, 0);
    Evaluate(30);
    EXPECT_EQ(Values().kind.graphic.spriteIndex, -1) << "no keyframe at the head";
    // The sprite sits in a global table, not in the fixture, so the test takes it out itself.
    Sprite_Withdraw(index);
}

TEST_F(TrackEvaluation, ATextKeysOriginCodePlacesTheOriginOnItsFrame)
{
    // The expected origins follow a grid of three columns and three rows over the 20 by 10 frame.
    // The column is code % 3 and the row code / 3, in steps of half the frame. Code 5 gives column
    // 2 and row 1, so (20, 5); code 4 gives the centre, (10, 5).
    const struct {
        int32_t origin;
        float x, y;
    } kCases[] = {{0, 0, 0}, {4, 10, 5}, {8, 20, 10}, {5, 20, 5}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.origin);
        CSequence sequence;
        sequence.m_length = 60;
        CSequenceBaseTrack* text = Sequence_AddTrack(&sequence, TRACK_TEXT);
        auto* key = Sequence_AddKey<CTextTrackKey>(text, 0, 60);
        key->m_origin = c.origin;
        key->m_wrap = true;
        RealSub(text, PARAM_FRAME_SIZE, {20, 10});
        CSequenceInstance instance;
        EvaluateTracks(&sequence, &instance, 5);
        EXPECT_EQ(instance.m_evalRoot->m_values.xorigin, c.x);
        EXPECT_EQ(instance.m_evalRoot->m_values.yorigin, c.y);
        // A second step at the same head must leave the origin as it is; adding it again would
        // turn 10 into 20.
        EvaluateTracks(&sequence, &instance, 5);
        EXPECT_EQ(instance.m_evalRoot->m_values.xorigin, c.x) << "counted once";
    }
}

TEST_F(TrackEvaluation, TextEffectsTurnOnWhenTheirParametersLeaveTheirNeutralValues)
{
    // A parameter counts by its value, not by its presence: a thickness or outline distance of 0
    // leaves the effects off. A thickness turns on just the general flag, while glow, outline and
    // shadow set their own flag with it. One channel off 0 is enough, as the shadow offset {0, 1}
    // shows.
    const struct {
        const char* title;
        int32_t id;
        std::vector<float> channels;
        bool enabled, glow, outline, shadow;
    } kCases[] = {
        {"a thickness", PARAM_TEXT_THICKNESS, {2}, true, false, false, false},
        {"a thickness of 0", PARAM_TEXT_THICKNESS, {0}, false, false, false, false},
        {"a glow end", PARAM_TEXT_GLOW_END, {8}, true, true, false, false},
        {"an outline", PARAM_TEXT_OUTLINE_DIST, {3}, true, false, true, false},
        {"an outline at 0", PARAM_TEXT_OUTLINE_DIST, {0}, false, false, false, false},
        {"a shadow offset", PARAM_TEXT_SHADOW_OFFSET, {0, 1}, true, false, false, true},
        {"a paragraph spacing is no effect", PARAM_PARAGRAPH_SPACING, {4}, false, false, false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.title);
        CSequence sequence;
        sequence.m_length = 60;
        CSequenceBaseTrack* text = Sequence_AddTrack(&sequence, TRACK_TEXT);
        Sequence_AddKey<CTextTrackKey>(text, 0, 60);
        RealSub(text, c.id, c.channels);
        CSequenceInstance instance;
        EvaluateTracks(&sequence, &instance, 5);
        const TextEffectValues& effects = *instance.m_evalRoot->m_values.textEffects;
        EXPECT_EQ(effects.effectsEnabled, c.enabled);
        EXPECT_EQ(effects.glowEnabled, c.glow);
        EXPECT_EQ(effects.outlineEnabled, c.outline);
        EXPECT_EQ(effects.dropShadowEnabled, c.shadow);
    }
}

TEST(SequenceImageIndex, ASpriteFramesTrackBlendsTheImageIndexBetweenKeys)
{
    CSequence sequence;
    CSequenceBaseTrack* frames = Sequence_AddTrack(&sequence, TRACK_SPRITE_FRAMES);
    Sequence_AddKey<CSpriteFramesTrackKey>(frames, 0, 10)->m_imageIndex = 2;
    Sequence_AddKey<CSpriteFramesTrackKey>(frames, 10, 4)->m_imageIndex = 6;
    // The empty map gives a keyframe that covers frames 20 to 25 without a key, to test both the
    // keyframe before it and a position inside it.
    frames->GetKeyframeStore()->AddKeyframe(20, 5, false, false, KeyframeChannelMap_Create());
    Sequence_AddKey<CSpriteFramesTrackKey>(frames, 25, 5)->m_imageIndex = 9;
    Sequence_AddKey<CSpriteFramesTrackKey>(frames, 40, 0, true)->m_imageIndex = 3;
    // Between two keys the blend runs over the distance between the keyframes' starts, not over
    // the length. Position 27 is 2 frames into the 15 from 25 to 40, so 9 + (3 - 9) * 2 / 15 =
    // 8.2. At 12 there is no next key to blend towards, so the index rises by one over the 4
    // frames: 6 + 2 / 4 = 6.5. At 42.5 the length of 0 counts as 1, which gives 3 + 2.5 = 5.5.
    const struct {
        float position, want;
    } kCases[] = {
        {5, 4},      // halfway between 2 and 6
        {12, 6.5f},  // the next keyframe has no key: one index over the length
        {22, 9},     // a keyframe without a key: the next one's
        {27, 8.2f},  // towards the next key, 3
        {32, -1},    // nothing holds the position
        {42.5f, 5.5f}, // the last, stretched, with length 0 counts one frame
    };
    for (const auto& c : kCases) EXPECT_FLOAT_EQ(frames->ImageIndexAt(c.position), c.want) << c.position;
    EXPECT_EQ(Sequence_AddTrack(&sequence, TRACK_GRAPHIC)->ImageIndexAt(5), -1) << "not a sprite-frames track";
}

class AudioEffectEvaluation : public audiostructs::AudioStructTest {};

TEST_F(AudioEffectEvaluation, EffectTracksFillTheBusFromTheTopSlotAndANinthIsAnError)
{
    CSequence sequence;
    sequence.m_length = 60;
    auto* audio = static_cast<CSequenceAudioTrack*>(Sequence_AddTrack(&sequence, TRACK_AUDIO));
    std::vector<CSequenceAudioEffectTrack*> effects;
    // One track more than the bus can hold, so the first eight fill it and the ninth raises the
    // error.
    for (int32_t i = 0; i < 9; ++i) {
        auto* effect = static_cast<CSequenceAudioEffectTrack*>(Sequence_AddSubTrack(audio, TRACK_AUDIO_EFFECT));
        effect->m_subType = PARAM_AUDIO_EFFECT_FIRST + 3; // gain
        auto* key = Sequence_AddKey<CAudioEffectTrackKey>(effect, 0, 60);
        key->m_channel = 1;
        key->m_value = 0.25f;
        effects.push_back(effect);
    }
    CSequenceInstance instance;
    // The error is captured as text, and the test can go on to look at the bus. The eight effects
    // placed before the error must still be there.
    const std::string error = ScriptError_Capture([&] { EvaluateTracks(&sequence, &instance, 0); });
    EXPECT_NE(error.find("Failed to push effect to bus. Audio tracks cannot hold more than 8 audio effect tracks\n"), std::string::npos) << error;
    auto* bus = static_cast<AudioBusStruct*>(audio->m_bus);
    ASSERT_NE(bus, nullptr);
    for (int32_t i = 0; i < 8; ++i) {
        // Slots are filled downwards: track 0 goes into slot 7 and track 7 into slot 0.
        EXPECT_EQ(bus->GetEffect(7 - i), effects[size_t(i)]->m_effect) << "track " << i;
        EXPECT_EQ(static_cast<AudioEffectStruct*>(effects[size_t(i)]->m_effect)->GetKind(), AUDIO_EFFECT_GAIN);
    }
}

} // namespace
