// The object model of sequences: class names, track ids, defaults, change
// stamps, links and what a sequence destroys with the collector off; and
// the keyframe stores' insertion and crossed-keyframe search.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/GC.h"
#include "common/ScriptErrorCapture.h"
#include "common/SequenceFixture.h"
#include "sequence/Sequence_Main.h"

namespace {

using ::testing::HasSubstr;

TEST(SequenceObjects, EachTrackKindShowsItsClassAndPrototypeName)
{
    const struct {
        int32_t type;
        const char* className;
        // Prototype names do not follow one pattern: the colour kind's has no "Track" in it. Kinds
        // without a class of their own, such as graphic and group, share "SequenceTrack".
        const char* prototypeName;
    } kCases[] = {
        {TRACK_COLOUR, "SequenceColourTrack", "SequenceColourPrototype"},
        {TRACK_REAL, "SequenceRealTrack", "SequenceRealTrackPrototype"},
        {TRACK_AUDIO_EFFECT, "SequenceAudioEffectTrack", "SequenceAudioEffectTrackPrototype"},
        {TRACK_CLIP_MASK, "SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype"},
        {TRACK_GRAPHIC, "SequenceTrack", "SequenceTrackPrototype"},
        {TRACK_GROUP, "SequenceTrack", "SequenceTrackPrototype"},
    };
    for (const auto& c : kCases) {
        CSequenceBaseTrack* track = SequenceTrack_Create(c.type);
        ASSERT_NE(track, nullptr) << c.type;
        EXPECT_EQ(track->m_kind, OBJECT_KIND_SEQUENCE_TRACK);
        EXPECT_STREQ(track->m_class, c.className) << c.type;
        ASSERT_NE(track->m_prototype, nullptr);
        EXPECT_STREQ(track->m_prototype->m_class, c.prototypeName) << c.type;
        // Checks both directions: clip mask and group must have no store, and the other kinds in
        // the table must have one.
        EXPECT_EQ(track->GetKeyframeStore() == nullptr, c.type == TRACK_CLIP_MASK || c.type == TRACK_GROUP) << c.type;
    }
    // Numbers that stand for no track kind that can be made give null instead of a plain track.
    for (int32_t type : {0, 12, 15, 16, 20}) EXPECT_EQ(SequenceTrack_Create(type), nullptr) << type;
}

TEST(SequenceObjects, TrackIdsRunFromZeroAndAreFoundUntilTheTrackGoes)
{
    // Starts the id counter and the id map afresh, so the ids begin at 0 whatever tracks earlier
    // tests have made.
    Sequence_InitTrackIds();
    const bool collector = g_GCEnabled;
    // The tracks are deleted by hand below, so the collector is kept off meanwhile and its old
    // setting put back at the end.
    g_GCEnabled = false;
    std::vector<CSequenceBaseTrack*> tracks;
    for (int32_t type : {TRACK_GRAPHIC, TRACK_TEXT, TRACK_GROUP}) tracks.push_back(SequenceTrack_Create(type));
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(tracks[i]->m_trackId, i);
        const TrackIdMap::Element* found = g_TrackIdMap->Find(i);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->value, tracks[i]);
    }
    // Deletes the middle track: its id leaves the map and the later track keeps id 2, so ids are
    // not moved up to fill the gap.
    delete tracks[1];
    EXPECT_EQ(g_TrackIdMap->Find(1), nullptr);
    EXPECT_NE(g_TrackIdMap->Find(2), nullptr);
    delete tracks[0];
    delete tracks[2];
    g_GCEnabled = collector;
}

TEST(SequenceObjects, ANewSequenceHasTheDefaults)
{
    CSequence sequence;
    EXPECT_EQ(sequence.m_kind, OBJECT_KIND_SEQUENCE);
    EXPECT_STREQ(sequence.m_class, "Sequence");
    EXPECT_EQ(sequence.m_playbackSpeed, 30.0f);
    EXPECT_EQ(sequence.m_playbackSpeedType, SEQUENCE_SPEED_PER_SECOND);
    EXPECT_EQ(sequence.m_volume, 1.0f);
    EXPECT_EQ(sequence.m_loopMode, SEQUENCE_PLAY_ONCE);
    // The event members exist from the start and hold the real -1, so a lookup finds a value and
    // not null even when no method was set.
    for (const char* member : kSequenceEventMembers) {
        RValue* value = sequence.FindMember(member);
        ASSERT_NE(value, nullptr) << member;
        EXPECT_EQ(Value_Kind(value), VALUE_REAL) << member;
        EXPECT_EQ(value->real, -1.0) << member;
    }
    EXPECT_EQ(sequence.m_messageEventKeyframes->m_kind, OBJECT_KIND_KEYFRAME_STORE);
}

TEST(SequenceObjects, AChangeCountsAfterTheStampItHadAndNotAfterItsNewOne)
{
    CCurveKeyBase* key = new CRealTrackKey;
    // Callers keep the stamp they last saw and ask later. Only a change stamped after it counts,
    // so asking again with the new stamp gives false.
    const int32_t before = key->m_changeStamp;
    EXPECT_FALSE(key->HasChangedSince(before)) << "a stamp equal to the change is no change";
    key->MarkChanged();
    EXPECT_TRUE(key->HasChangedSince(before));
    EXPECT_FALSE(key->HasChangedSince(key->m_changeStamp));
}

TEST(SequenceObjects, ALinkedTrackPlaysTheKeysAtTheEndOfItsChain)
{
    CSequenceBaseTrack* first = SequenceTrack_Create(TRACK_GRAPHIC);
    CSequenceBaseTrack* second = SequenceTrack_Create(TRACK_GRAPHIC);
    CSequenceBaseTrack* third = SequenceTrack_Create(TRACK_GRAPHIC);
    first->AddTag(new TagLink(second->m_trackId));
    second->AddTag(new TagLink(third->m_trackId));
    // The effective store follows links to the end of the chain, from first over second to third,
    // while GetLinkedTrack goes a single step.
    EXPECT_EQ(GetEffectiveKeyframeStore(first), third->GetKeyframeStore());
    EXPECT_EQ(GetLinkedTrack(first), second);

    // A link to an id no track has yet plays the track's own keys until a
    // track with that id is made.
    CSequenceBaseTrack* waiting = SequenceTrack_Create(TRACK_GRAPHIC);
    // g_NextTrackId is the id that the next track made will get, so for now the link leads
    // nowhere.
    waiting->AddTag(new TagLink(g_NextTrackId));
    EXPECT_EQ(GetEffectiveKeyframeStore(waiting), waiting->GetKeyframeStore());
    CSequenceBaseTrack* late = SequenceTrack_Create(TRACK_GRAPHIC);
    // The same link gives a different store once the track exists: the id is looked up when the
    // store is asked for, not when the tag is added.
    EXPECT_EQ(GetEffectiveKeyframeStore(waiting), late->GetKeyframeStore());
}

// Following a, b, c and a again would never end. From any point on the ring the result is the
// track's own store, as if it had no link, and a track linked to itself is the shortest such ring.
TEST(SequenceObjects, ACycleOfLinksCountsAsUnlinked)
{
    CSequenceBaseTrack* a = SequenceTrack_Create(TRACK_TEXT);
    CSequenceBaseTrack* b = SequenceTrack_Create(TRACK_TEXT);
    CSequenceBaseTrack* c = SequenceTrack_Create(TRACK_TEXT);
    a->AddTag(new TagLink(b->m_trackId));
    b->AddTag(new TagLink(c->m_trackId));
    c->AddTag(new TagLink(a->m_trackId));
    CSequenceBaseTrack* self = SequenceTrack_Create(TRACK_TEXT);
    self->AddTag(new TagLink(self->m_trackId));
    EXPECT_EQ(GetEffectiveKeyframeStore(a), a->GetKeyframeStore());
    EXPECT_EQ(GetEffectiveKeyframeStore(b), b->GetKeyframeStore());
    EXPECT_EQ(GetEffectiveKeyframeStore(self), self->GetKeyframeStore());
}

TEST(SequenceObjects, WithTheCollectorOffASequenceDestroysItsStoresNotItsTracks)
{
    const bool collector = g_GCEnabled;
    // Without the collector the sequence has to destroy what it owns itself, and the objects it
    // leaves alive must be deleted by the test.
    g_GCEnabled = false;
    auto* sequence = new CSequence;
    KeyframeChannelMap* channels = KeyframeChannelMap_Create();
    auto* key = new CMessageEventKey;
    channels->Insert(0, key);
    ASSERT_TRUE(sequence->m_messageEventKeyframes->AddKeyframe(2, 0, false, false, channels));
    CSequenceBaseTrack* track = Sequence_AddTrack(sequence, TRACK_GRAPHIC);
    // The registry slots are noted before the delete, since the stores and the keyframe cannot be
    // asked for them afterwards. Whether an object still exists is then read from its slot.
    const int32_t stores[] = {sequence->m_messageEventKeyframes->m_slot, sequence->m_momentKeyframes->m_slot};
    const int32_t keyframe = sequence->m_messageEventKeyframes->At(0)->m_slot;
    const int32_t trackSlot = track->m_slot;
    delete sequence;
    for (int32_t slot : stores) EXPECT_FALSE(Registry_IsTaken(g_ObjectRegistry, slot));
    EXPECT_FALSE(Registry_IsTaken(g_ObjectRegistry, keyframe));
    EXPECT_EQ(g_ObjectRegistry.slots[trackSlot], track) << "the track lives on";
    EXPECT_EQ(g_ObjectRegistry.slots[key->m_slot], key) << "keys are never destroyed by their keyframe";
    // The sequence left both the track and the key alive, so they are released here, before the
    // collector's old setting returns.
    delete track;
    delete key;
    g_GCEnabled = collector;
}

// ---- stores -------------------------------------------------------------------------

std::vector<float> Frames(const IKeyframeStore& store)
{
    std::vector<float> frames;
    for (int32_t i = 0; i < store.GetKeyframeCount(); ++i) frames.push_back(store.At(i)->m_frame);
    return frames;
}

TEST(KeyframeStores, KeyframesGoInFrameOrderAndAFrameTakesOneKeyframe)
{
    CKeyFrameStore<CGraphicTrackKey> store;
    for (float frame : {5.0f, 1.0f, 3.0f}) EXPECT_TRUE(store.AddKeyframe(frame, 1, false, false, KeyframeChannelMap_Create()));
    EXPECT_EQ(Frames(store), (std::vector<float>{1, 3, 5}));
    // Three keyframes sit in a capacity of 4, so capacity and count are not the same and loops
    // must use the count.
    EXPECT_EQ(store.m_keyframeCapacity, 4);
    const int32_t stamp = store.m_changeStamp;
    // Kept in a variable because a refused channel map stays with the caller, who deletes it
    // below. After a successful call the map belongs to the keyframe and must not be deleted here.
    KeyframeChannelMap* refused = KeyframeChannelMap_Create();
    // Frame 3 is taken. The different length makes no difference, as the frame alone decides.
    EXPECT_FALSE(store.AddKeyframe(3, 2, false, false, refused));
    EXPECT_FALSE(store.HasChangedSince(stamp)) << "a refused keyframe changes nothing";
    delete refused;
    EXPECT_TRUE(store.AddKeyframe(4, 0, false, false, KeyframeChannelMap_Create()));
    EXPECT_TRUE(store.HasChangedSince(stamp));
    EXPECT_EQ(Frames(store), (std::vector<float>{1, 3, 4, 5}));
}

TEST(KeyframeStores, AKeyframeChangedBelowTheStoreChangesTheStore)
{
    CKeyFrameStore<CGraphicTrackKey> store;
    KeyframeChannelMap* channels = KeyframeChannelMap_Create();
    auto* key = new CGraphicTrackKey;
    channels->Insert(0, key);
    store.AddKeyframe(0, 1, false, false, channels);
    // Taken after the keyframe was added, so adding it does not count and only the key's own
    // change can make the check true.
    const int32_t stamp = store.m_changeStamp;
    key->MarkChanged();
    EXPECT_TRUE(store.HasChangedSince(stamp));
}

// A store's own "keyframes" member reads as its list, or one keyframe by
// index; it takes a whole list, in frame order and of its key class, but
// no single entry.
TEST(KeyframeStores, TheStoresOwnKeyframesMemberReadsTheListAndTakesWholeListsOnly)
{
    CKeyFrameStore<CGraphicTrackKey> store;
    for (float frame : {0.0f, 5.0f}) store.AddKeyframe(frame, 1, false, false, KeyframeChannelMap_Create());
    RValue* member = store.FindMember("keyframes");
    ASSERT_NE(member, nullptr);
    CInstance* self = AsInstance(&store);
    RValue read;
    Value_InitUnset(&read);
    // ARRAY_INDEX_NONE asks for the whole list. With an index, as below, the same member gives a
    // single keyframe.
    Value_Load(&read, member, self, ARRAY_INDEX_NONE);
    ASSERT_EQ(Value_Kind(&read), VALUE_ARRAY);
    ASSERT_EQ(read.arr->length, 2);
    EXPECT_EQ(read.arr->items[1].obj, store.At(1));
    Value_Load(&read, member, self, 0);
    EXPECT_EQ(read.obj, store.At(0));
    Value_Free(&read);

    auto* late = new ::Keyframe<CGraphicTrackKey>;
    late->m_frame = 9;
    auto* early = new ::Keyframe<CGraphicTrackKey>;
    early->m_frame = 2;
    ::Keyframe<CRealTrackKey> otherClass;
    // The first list mixes a graphic keyframe with one of another key class. It is refused as a
    // whole, and the valid keyframe at its head must not slip into the store.
    RValue list;
    Array_MakeEmptyValue(&list, nullptr);
    const CKeyframe* entries[] = {late, &otherClass};
    for (int32_t e = 0; e < 2; ++e) {
        RValue entry;
        Value_InitObject(&entry, const_cast<CKeyframe*>(entries[e]));
        Array_StoreElement(&list, &entry, nullptr, e);
    }
    // Stores through the member and returns the error text. It also clears the quit flag, so the
    // next store in the test starts without it.
    const auto raised = [&](const RValue* value, int32_t index) {
        const std::string report = ScriptError_Capture([&] { Value_Store(member, value, self, index); });
        g_ErrorQuitting = false;
        return report;
    };
    EXPECT_THAT(raised(&list, ARRAY_INDEX_NONE), HasSubstr("Invalid value found in keyframe array passed to keyframes property"));
    EXPECT_EQ(Frames(store), (std::vector<float>{0, 5})) << "a refused list changes nothing";
    RValue one;
    Value_InitObject(&one, late);
    EXPECT_THAT(raised(&one, 0), HasSubstr("Can't currently set an individual element of the keyframes property"));
    EXPECT_EQ(Frames(store), (std::vector<float>{0, 5}));
    // Puts a good keyframe where the one of the wrong class was, so the list holds the frames 9
    // and 2, in this order.
    RValue entry;
    Value_InitObject(&entry, early);
    Array_StoreElement(&list, &entry, nullptr, 1);
    Value_InitObject(&entry, late);
    Array_StoreElement(&list, &entry, nullptr, 0);
    Value_Store(member, &list, self, ARRAY_INDEX_NONE);
    // The accepted list replaces the old frames 0 and 5 entirely and is held in frame order, 2
    // before 9, although it was given the other way round.
    EXPECT_EQ(Frames(store), (std::vector<float>{2, 9}));
    Value_Free(&list);
}

struct Crossing {
    const char* title;
    int32_t mode;
    std::vector<std::pair<float, float>> keyframes; // frame, length
    // The sequence length, then the head before and after the step and its direction after it.
    float length, from, to, direction;
    bool includeEnds, wrapped;
    // A step can give two runs of keyframes, one before and one after a wrap or bounce. A run goes
    // from its first to its last index in play order, and -1 stands for no run.
    int32_t first[2], last[2];
};

TEST(KeyframeStores, TheKeyframesAHeadCrossesDependOnTheModeAndTheEnds)
{
    // The start of a step belongs to it and its end does not: with events at 0 and 10, the step 0
    // to 10 takes 0 and the step 10 to 12 takes 10, so neither is missed or taken twice. End
    // inclusion adds an event lying on the sequence's own end, such as 10 in a length of 10, but
    // not in a length of 12. Backward, 10 to 0 with end inclusion gives the run 1 to 0, high to
    // low.
    const Crossing kCases[] = {
        {"a keyframe still covering the start is crossed", 0, {{5, 10}}, 20, 8, 9, 1, false, false, {0, -1}, {0, -1}},
        {"one that ended before it is not", 0, {{5, 2}}, 20, 8, 9, 1, false, false, {-1, -1}, {-1, -1}},
        {"one ending on the start, forwards", 0, {{5, 3}}, 20, 8, 9, 1, false, false, {0, -1}, {0, -1}},
        {"the same, backwards without end inclusion", 0, {{5, 3}}, 20, 9, 8, -1, false, false, {-1, -1}, {-1, -1}},
        {"events at 0 and 10, 0 to 10", 0, {{0, 0}, {10, 0}}, 12, 0, 10, 1, false, false, {0, -1}, {0, -1}},
        {"events at 0 and 10, 10 to 12", 0, {{0, 0}, {10, 0}}, 12, 10, 12, 1, false, false, {1, -1}, {1, -1}},
        {"ending on the length with end inclusion", 0, {{0, 0}, {10, 0}}, 10, 9, 10, 1, true, false, {1, -1}, {1, -1}},
        {"ending short of the length", 0, {{0, 0}, {10, 0}}, 12, 9, 10, 1, true, false, {-1, -1}, {-1, -1}},
        {"backwards 10 to 0", 0, {{0, 0}, {10, 0}}, 12, 10, 0, -1, false, false, {1, -1}, {1, -1}},
        {"backwards 10 to 0 with end inclusion", 0, {{0, 0}, {10, 0}}, 12, 10, 0, -1, true, false, {1, -1}, {0, -1}},
        {"a loop wrapped at the end", 1, {{1, 0}, {19, 0}}, 20, 18, 2, 1, false, true, {1, 0}, {1, 0}},
        {"a bounce shorter than a step", 2, {{19, 0}, {19.7f, 0}}, 20, 19.5f, 19.5f, -1, false, false, {1, 1}, {1, 1}},
        {"an unknown mode", 3, {{1, 5}}, 20, 0, 5, 1, false, false, {-1, -1}, {-1, -1}},
    };
    // In the wrapped loop, 18 to 2 in a length of 20 gives two runs: the event at 19, index 1,
    // then the one at 1, index 0. The bounce starts and ends at 19.5, so the event at 19.7 is met
    // on the way out and on the way back and stands in both runs, while the one at 19 is not
    // reached.
    for (const Crossing& c : kCases) {
        SCOPED_TRACE(c.title);
        CKeyFrameStore<CGraphicTrackKey> store;
        for (const auto& [frame, length] : c.keyframes) store.AddKeyframe(frame, length, false, false, KeyframeChannelMap_Create());
        // Left without values, since the search has to write all four entries, including -1 for a
        // run it did not find.
        int32_t first[2], last[2];
        const bool found = store.FindCrossedKeyframes(c.mode, 1, c.length, c.from, c.to, c.direction, first, last, c.includeEnds, c.wrapped);
        // The result is true exactly when at least one of the runs holds something.
        EXPECT_EQ(found, c.first[0] != -1 || c.first[1] != -1);
        for (int32_t run = 0; run < 2; ++run) {
            EXPECT_EQ(first[run], c.first[run]) << "run " << run;
            EXPECT_EQ(last[run], c.last[run]) << "run " << run;
        }
    }
}

TEST(KeyframeStores, AnEmptyStoreCrossesNothingInAnyMode)
{
    CKeyFrameStore<CGraphicTrackKey> store;
    for (int32_t mode : {0, 1, 2}) {
        // Filled with 7 so that the check sees the search write -1 itself instead of leaving old
        // values behind.
        int32_t first[2] = {7, 7}, last[2] = {7, 7};
        EXPECT_FALSE(store.FindCrossedKeyframes(mode, 1, 10, 2, 5, 1, first, last, true, true)) << mode;
        EXPECT_EQ(std::vector<int32_t>({first[0], first[1], last[0], last[1]}), std::vector<int32_t>(4, -1)) << mode;
    }
}

TEST(KeyframeStores, TheKeyframeAtAPositionStretchesAndTheEndBelongsToTheLast)
{
    CKeyFrameStore<CGraphicTrackKey> store;
    store.AddKeyframe(0, 5, false, false, KeyframeChannelMap_Create());
    store.AddKeyframe(10, 1, true, false, KeyframeChannelMap_Create());
    store.AddKeyframe(20, 10, false, false, KeyframeChannelMap_Create());
    // The first keyframe covers 0 up to but not including 5. The second has length 1 but stretches
    // from 10 to the next at 20, so it holds 15 and 19.9. The third ends at 30, which counts as
    // its own only if the sequence ends there too: with a length of 30 it is found, with 40 it is
    // not. Before the first keyframe nothing is found.
    const struct {
        float position, length;
        int32_t index;
    } kCases[] = {{0, 30, 0}, {4.9f, 30, 0}, {5, 30, -1}, {15, 30, 1}, {19.9f, 30, 1}, {30, 30, 2}, {30, 40, -1}, {-1, 30, -1}};
    for (const auto& c : kCases) EXPECT_EQ(KeyframeStore_FindKeyframeAt(&store, c.position, c.length), c.index) << c.position;
}

} // namespace
