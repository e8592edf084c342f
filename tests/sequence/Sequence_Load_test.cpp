// The SEQN reader on chunks written by tools/datafile: slots, track order,
// key blocks of every kind, tags, own and embedded curves, event functions
// and moments; and the load failures of damaged records.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "common/ScriptErrorCapture.h"
#include "datafile/Sequences.h"
#include "sequence/AnimCurve.h"
#include "sequence/Sequence_Instance.h"
#include "sequence/Sequence_Load.h"

namespace {

using datafile::KeyframeRecord;
using datafile::SequenceAsset;
using datafile::SequenceTrackAsset;
using datafile::Text;
using datafile::Word;

// A test describes a data file with datafile records. Load turns them into bytes and runs the
// chunk readers, and the test then looks at what landed in the global managers. The bytes are
// kept, so a test can damage them and read them again.
class SequenceLoad : public testing::Test {
protected:
    void TearDown() override
    {
        // Both managers and the error flag are global, so what one test loads or raises must not
        // reach the next.
        g_SequenceManager.Clear();
        g_AnimCurveManager.Clear();
        g_ErrorQuitting = false;
    }
    // Builds the file and hands its ACRV and SEQN chunks to their readers;
    // false when a reader refused its chunk.
    bool Load(const std::vector<std::optional<SequenceAsset>>& sequences, const std::vector<std::optional<datafile::CurveRecord>>& curves = {})
    {
        datafile::DataFile file;
        // Curves go in ahead of the sequences, so that the curve table is filled when tracks with
        // curves of their own are read. Without curves the file gets no ACRV chunk.
        if (!curves.empty()) datafile::Curves_AddChunk(file, curves);
        datafile::Sequences_AddChunk(file, sequences);
        m_bytes = file.Build();
        return ReadChunks();
    }
    // Reads the chunks straight from m_bytes without building the file again, so changes made to
    // the bytes by a test take effect.
    bool ReadChunks()
    {
        bool ok = true;
        // The first chunk starts after the file's own 8-byte head. A chunk is a 4-byte name, a
        // 4-byte length and then its data; the loop condition keeps the name and length inside the
        // buffer.
        for (size_t at = 8; at + 8 <= m_bytes.size();) {
            const uint32_t length = datafile::ReadU32(m_bytes, at + 4);
            const uint8_t* data = m_bytes.data() + at + 8;
            // The reader's call stands to the left of "&& ok", here and below, so a chunk is still
            // read after an earlier one was refused, while the failure is kept.
            if (std::memcmp(m_bytes.data() + at, "SEQN", 4) == 0)
                ok = Sequence_LoadChunk(data, length, m_bytes.data(), int64_t(m_bytes.size())) && ok;
            if (std::memcmp(m_bytes.data() + at, "ACRV", 4) == 0)
                ok = AnimCurve_LoadChunk(data, length, m_bytes.data(), int64_t(m_bytes.size())) && ok;
            at += 8 + length;
        }
        return ok;
    }
    // Filled by Load. The damage tests overwrite counts in it and then call ReadChunks.
    std::vector<uint8_t> m_bytes;
};

SequenceTrackAsset Track(const char* model, const char* name)
{
    SequenceTrackAsset track;
    track.model = model;
    track.name = name;
    return track;
}

// The key a keyframe files under a channel; null for none.
const CTrackKeyBase* KeyOf(const CKeyframe* keyframe, int32_t channel)
{
    const KeyframeChannelMap::Element* found = keyframe->m_channels->Find(channel);
    return found != nullptr ? found->value : nullptr;
}

// Builds a keyframe with a single channel, number 0, with both flags off and no curve of its own.
// The order of the words is the order in which the reader of that track kind takes them.
KeyframeRecord Keyframe(float frame, float length, std::vector<datafile::KeyWord> words)
{
    return {frame, length, false, false, {{0, std::move(words), std::nullopt}}};
}

// The empty slot in the middle keeps its number: B is found at 2, not moved down to 1, and the
// count is 3 although only two sequences exist.
TEST_F(SequenceLoad, SlotsFollowTheOffsetsAndEmptyOnesStayEmpty)
{
    SequenceAsset a, b;
    a.name = "A";
    b.name = "B";
    // B's fields are given values that differ from one another, so a field read from the wrong
    // place shows up.
    b.playbackMode = SEQUENCE_PLAY_PINGPONG;
    b.playbackSpeed = 12;
    b.playbackSpeedType = 1;
    b.length = 48;
    b.originX = -3;
    b.originY = 7;
    b.volume = 0.5f;
    ASSERT_TRUE(Load({a, std::nullopt, b}));
    EXPECT_EQ(g_SequenceManager.m_sequenceCount, 3);
    EXPECT_EQ(g_SequenceManager.GetSequence(1), nullptr);
    const CSequence* second = g_SequenceManager.GetSequence(2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_index, 2);
    EXPECT_TRUE(second->m_isAsset);
    EXPECT_STREQ(second->m_name, "B");
    EXPECT_EQ(second->m_loopMode, SEQUENCE_PLAY_PINGPONG);
    EXPECT_EQ(second->m_playbackSpeed, 12.0f);
    EXPECT_EQ(second->m_playbackSpeedType, 1);
    EXPECT_EQ(second->m_length, 48.0f);
    EXPECT_EQ(second->m_xorigin, -3.0f);
    EXPECT_EQ(second->m_yorigin, 7.0f);
    EXPECT_EQ(second->m_volume, 0.5f);
    EXPECT_STREQ(Sequence_GetName(0), "A");
}

// Follows the m_next links from the given track, so it works for the tracks of a sequence and for
// the sub-tracks of a group.
std::vector<std::string> Names(const CSequenceBaseTrack* first)
{
    std::vector<std::string> names;
    for (; first != nullptr; first = first->m_next) names.push_back(first->m_name);
    return names;
}

TEST_F(SequenceLoad, TracksAndSubTracksEndInTheReverseOfTheStoredOrder)
{
    SequenceAsset sequence;
    SequenceTrackAsset group = Track("QNGroupTrack", "X");
    // A group track has no keyframe store, so its record is written without a key block.
    group.keyBlock = false;
    group.subTracks = {Track("QNTextTrack", "x1"), Track("QNTextTrack", "x2"), Track("QNTextTrack", "x3")};
    sequence.tracks = {group, Track("QNGraphicTrack", "Y"), Track("QNInstanceTrack", "Z")};
    ASSERT_TRUE(Load({sequence}));
    const CSequence* read = g_SequenceManager.GetSequence(0);
    // Stored as X, Y, Z and linked as Z, Y, X: the last track stored becomes the first. The same
    // holds one level down, where x1, x2, x3 become x3, x2, x1. The parent of a top track is the
    // sequence, that of a sub-track its group.
    EXPECT_EQ(Names(read->m_firstTrack), (std::vector<std::string>{"Z", "Y", "X"}));
    EXPECT_STREQ(read->m_lastTrack->m_name, "X");
    EXPECT_EQ(read->m_firstTrack->m_parent, read);
    const CSequenceBaseTrack* x = read->m_lastTrack;
    EXPECT_EQ(x->m_type, TRACK_GROUP);
    EXPECT_EQ(Names(x->m_firstSubTrack), (std::vector<std::string>{"x3", "x2", "x1"}));
    EXPECT_STREQ(x->m_lastSubTrack->m_name, "x1");
    EXPECT_EQ(x->m_firstSubTrack->m_parent, x);
}

TEST_F(SequenceLoad, EachKindReadsItsKeyChannels)
{
    SequenceAsset sequence;
    SequenceTrackAsset graphic = Track("QNGraphicTrack", "graphic");
    graphic.keyframes = {Keyframe(0, 5, {Word(4)}), Keyframe(5, 5, {Word(6)})};
    SequenceTrackAsset audio = Track("QNAudioTrack", "audio");
    audio.keyframes = {Keyframe(0, 1, {Word(3), Word(2), Word(1)})};
    SequenceTrackAsset text = Track("QNTextTrack", "text");
    // The words are text, wrap, alignment, font, wrap mode and origin, in this order. The second
    // keyframe has no text, which must read as null, and a wrap word of 2, which is not true.
    text.keyframes = {Keyframe(0, 1, {Text("hello"), Word(1), Word(0x0201), Word(5), Word(2), Word(4)}),
                      Keyframe(1, 1, {Text(std::nullopt), Word(2), Word(0), Word(-1), Word(0), Word(0)})};
    SequenceTrackAsset flag = Track("QNBoolTrack", "bool");
    // 0x100 has a lowest byte of 0 and reads as false although the word is not zero; 0x101 has a
    // lowest byte of 1 and reads as true.
    flag.keyframes = {Keyframe(0, 1, {Word(0x100)}), Keyframe(1, 1, {Word(0x101)})};
    SequenceTrackAsset string = Track("QNStringTrack", "string");
    string.keyframes = {Keyframe(0, 1, {Text("words")})};
    SequenceTrackAsset colour = Track("QNColourTrack", "colour");
    colour.interpolation = 1;
    datafile::CurveRecord own{"", {{"c", 0, 16, {{0, 1}, {1, 2}}}}};
    // The second word says that the key carries its own curve, and the curve's record follows the
    // words. The third word is a curve index, unused here as -1; the next channel has no curve of
    // its own and names curve 3 instead.
    datafile::KeyChannelRecord embedded{0, {Word(int32_t(0xFF00FF00u)), Word(1), Word(-1)}, own};
    // A second channel stands behind the embedded curve on purpose. If the reader took the wrong
    // size for the curve, this channel's colour 7 and curve 3 would come out wrong.
    colour.keyframes = {{0, 1, false, false, {embedded, {1, {Word(7), Word(0), Word(3)}, std::nullopt}}}};
    sequence.tracks = {graphic, audio, text, flag, string, colour};
    ASSERT_TRUE(Load({sequence}));
    const CSequence* read = g_SequenceManager.GetSequence(0);
    // First track read last: colour, string, bool, text, audio, graphic.
    const CSequenceBaseTrack* t = read->m_firstTrack;
    // GetKeyframeStore is not a const method, so the const is cast away for the lookup. Nothing is
    // changed through it.
    auto store = [](const CSequenceBaseTrack* track) { return const_cast<CSequenceBaseTrack*>(track)->GetKeyframeStore(); };
    // From here t walks the chain in the reverse of the stored order. The casts below are
    // unchecked and rely on that order, so a track added to the list above needs its block at the
    // matching place here.
    ASSERT_EQ(t->m_type, TRACK_COLOUR);
    EXPECT_EQ(static_cast<const CSequenceParameterTrack*>(t)->m_interpolation, 1);
    const CKeyframe* colourFrame = store(t)->At(0);
    const auto* withCurve = static_cast<const CColorTrackKey*>(KeyOf(colourFrame, 0));
    EXPECT_EQ(withCurve->m_colour, 0xFF00FF00u);
    EXPECT_TRUE(withCurve->m_curveEmbedded);
    ASSERT_NE(withCurve->m_embeddedCurve, nullptr);
    EXPECT_EQ(withCurve->m_embeddedCurve->m_index, -1) << "a key's own curve is in no table";
    EXPECT_EQ(withCurve->m_embeddedCurve->m_channels[0]->m_pointCount, 2);
    const auto* afterCurve = static_cast<const CColorTrackKey*>(KeyOf(colourFrame, 1));
    ASSERT_NE(afterCurve, nullptr) << "the channel after the curve is read from its end";
    EXPECT_EQ(afterCurve->m_colour, 7u);
    EXPECT_EQ(afterCurve->m_curve, 3);
    t = t->m_next;
    EXPECT_STREQ(static_cast<const CStringTrackKey*>(store(t)->At(0)->FirstKey())->m_value, "words");
    t = t->m_next;
    EXPECT_FALSE(static_cast<const CBoolTrackKey*>(store(t)->At(0)->FirstKey())->m_value) << "only the lowest byte counts";
    EXPECT_TRUE(static_cast<const CBoolTrackKey*>(store(t)->At(1)->FirstKey())->m_value);
    t = t->m_next;
    // The stored words are 1, 0x0201, 5, 2 and 4, and each must arrive in its own field.
    const auto* hello = static_cast<const CTextTrackKey*>(store(t)->At(0)->FirstKey());
    EXPECT_STREQ(hello->m_text, "hello");
    EXPECT_TRUE(hello->m_wrap);
    EXPECT_EQ(hello->m_alignment, 0x0201);
    EXPECT_EQ(hello->m_fontIndex, 5);
    EXPECT_EQ(hello->m_wrapMode, 2);
    EXPECT_EQ(hello->m_origin, 4);
    const auto* none = static_cast<const CTextTrackKey*>(store(t)->At(1)->FirstKey());
    EXPECT_EQ(none->m_text, nullptr);
    EXPECT_FALSE(none->m_wrap) << "wrap is true only for the word 1";
    t = t->m_next;
    const auto* sound = static_cast<const CAudioTrackKey*>(store(t)->At(0)->FirstKey());
    // Compares the three fields at once. Sound, emitter and playback mode are stored as 3, 2, 1,
    // so a swapped pair would be seen.
    EXPECT_EQ(std::vector<int32_t>({sound->m_soundIndex, sound->m_emitterIndex, sound->m_playbackMode}), std::vector<int32_t>({3, 2, 1}));
    t = t->m_next;
    ASSERT_EQ(store(t)->GetKeyframeCount(), 2);
    EXPECT_EQ(static_cast<const CGraphicTrackKey*>(store(t)->At(1)->FirstKey())->m_spriteIndex, 6);
}

TEST_F(SequenceLoad, AKeyBlockStartsAtTheNextMultipleOfFourAndUnknownTagsTakeOneWord)
{
    // The record starts 2 bytes past a multiple of 4, and so does the end
    // of its track's head.
    SequenceAsset sequence;
    // Moves the record off the 4-byte grid, so the reader must pad from the real position in the
    // file to find the key block.
    sequence.misalignBy = 2;
    SequenceTrackAsset track = Track("QNGraphicTrack", "padded");
    // Type 5 is not a known tag and stands first, so both known tags are read correctly only if it
    // is skipped by exactly its one word. The link also takes a word of its own, 99, the id of the
    // track it points to.
    track.tags = {{5}, {TAG_INVISIBLE}, {TAG_LINK, 99}};
    track.keyframes = {Keyframe(3, 2, {Word(8)})};
    sequence.tracks = {track};
    ASSERT_TRUE(Load({sequence}));
    CSequenceBaseTrack* read = g_SequenceManager.GetSequence(0)->m_firstTrack;
    ASSERT_NE(read->m_tags, nullptr);
    EXPECT_EQ(read->m_tags->Used(), 2) << "the unknown type adds no tag";
    EXPECT_TRUE(read->HasTag(TAG_INVISIBLE));
    EXPECT_TRUE(read->HasTag(TAG_LINK));
    ASSERT_EQ(read->GetKeyframeStore()->GetKeyframeCount(), 1);
    const CKeyframe* keyframe = read->GetKeyframeStore()->At(0);
    // Frame 3, length 2 and sprite 8 come out whole only if the padding before the key block was
    // skipped. Starting 2 bytes early would mix the halves of neighbouring words.
    EXPECT_EQ(keyframe->m_frame, 3.0f);
    EXPECT_EQ(keyframe->m_length, 2.0f);
    EXPECT_EQ(static_cast<const CGraphicTrackKey*>(keyframe->FirstKey())->m_spriteIndex, 8);
}

TEST_F(SequenceLoad, ATracksOwnCurvesEnterTheCurveTable)
{
    SequenceAsset sequence;
    SequenceTrackAsset track = Track("QNRealTrack", "real");
    track.interpolation = 0;
    datafile::CurveRecord curve{"", {{"c", 0, 16, {{0, 0}, {1, 10}}}}};
    // Of the three entries only the one with the model "QNAnimCurve" makes a curve. The entry
    // without a model and the one with another model are passed over, which leaves a count of 1.
    track.ownCurves = {{std::nullopt, {}}, {"QNAnimCurve", curve}, {"QNOther", {}}};
    sequence.tracks = {track};
    // The curve chunk fills slot 0 with an asset and leaves slot 1 empty, so the track's curve
    // must land in slot 1.
    ASSERT_TRUE(Load({sequence}, {datafile::CurveRecord{"asset", {}}, std::nullopt}));
    const CSequenceBaseTrack* read = g_SequenceManager.GetSequence(0)->m_firstTrack;
    ASSERT_EQ(read->m_embeddedCurveCount, 1);
    const CAnimCurve* own = read->m_embeddedCurves[0];
    EXPECT_EQ(own->m_index, 1) << "the first free slot";
    EXPECT_FALSE(own->m_isAsset);
    EXPECT_EQ(g_AnimCurveManager.GetCurve(1), own);
    // Halfway between the points (0, 0) and (1, 10) the value is 5.
    EXPECT_EQ(own->m_channels[0]->Evaluate(0.5f), 5.0f);
}

TEST_F(SequenceLoad, EventKeyframesArePointsAndOneJustBeforeTheEndSitsOnIt)
{
    SequenceAsset sequence;
    sequence.length = 60;
    // The first word is the number of texts that follow. The length is a parameter so that lengths
    // other than 0 can be stored and seen to be dropped.
    auto messages = [](float frame, float length) {
        return KeyframeRecord{frame, length, false, false, {{0, {Word(2), Text("one"), Text("two")}, std::nullopt}}};
    };
    // With a sequence length of 60, a frame of 59.9999 is moved onto 60, while 59.99 is too far
    // from the end and stays. The keyframes are stored last to first and are read in frame order,
    // as 10, 59.99 and 60. The stored lengths 5 and 3 become 0.
    sequence.messages = {messages(59.9999f, 0), messages(59.99f, 5), messages(10, 3)};
    // A moment counting three names holds one.
    sequence.moments = {{4, 2, false, false, {{0, {Word(3), Text("nowhere")}, std::nullopt}}}};
    ASSERT_TRUE(Load({sequence}));
    const CSequence* read = g_SequenceManager.GetSequence(0);
    const auto* store = read->m_messageEventKeyframes;
    ASSERT_EQ(store->GetKeyframeCount(), 3);
    EXPECT_EQ(store->At(2)->m_frame, 60.0f);
    EXPECT_EQ(store->At(1)->m_frame, 59.99f);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(store->At(i)->m_length, 0.0f);
    const CMessageEventKey* key = store->KeyframeAt(0)->First();
    ASSERT_EQ(key->m_eventCount, 2);
    EXPECT_STREQ(key->m_events[1], "two");
    const CMomentEventKey* moment = read->m_momentKeyframes->KeyframeAt(0)->First();
    ASSERT_NE(moment, nullptr);
    // Only one name follows the count of 3. The moment takes that name and does not read on for
    // two more.
    EXPECT_STREQ(moment->m_eventName, "nowhere");
    EXPECT_EQ(read->m_momentKeyframes->At(0)->m_length, 0.0f);
}

// Is never called by these tests. It only has to exist, so that the names registered for it can be
// found.
void F_SequenceHandler(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Value_InitReal(&result, 0); }

TEST_F(SequenceLoad, BindingSetsTheNumberedEventsAndTheMomentsThatNameAFunction)
{
    // The names must be registered before binding, which is when they are looked up; loading alone
    // only stores them.
    Function_Add("seq_test_step", F_SequenceHandler, 0, false);
    Function_Add("seq_test_other", F_SequenceHandler, 0, false);
    SequenceAsset sequence;
    // Three of the five entries count: those numbered 3, 9 and -1. Number 3 binds event_step,
    // while 9 and -1 must leave the events checked below unbound.
    sequence.eventFunctions = {{3, "seq_test_step"}, {9, "seq_test_other"}, {-1, "seq_test_step"}, {2, ""}, {1, std::nullopt}};
    sequence.moments = {{4, 0, false, false, {{0, {Word(1), Text("seq_test_step")}, std::nullopt}}},
                        {8, 0, false, false, {{0, {Word(1), Text("no_such_function")}, std::nullopt}}}};
    ASSERT_TRUE(Load({sequence}));
    CSequence* read = g_SequenceManager.GetSequence(0);
    EXPECT_EQ(read->m_eventFunctionCount, 3) << "every entry with a name counts";
    EXPECT_TRUE(Sequence_BindEventFunctions());
    // A bound event holds a method object. An unbound one keeps the real -1 it was made with,
    // which is why the kinds are compared.
    EXPECT_EQ(Value_Kind(read->FindMember("event_step")), VALUE_OBJECT);
    for (const char* unbound : {"event_create", "event_destroy", "event_clean_up", "event_broadcast_message"})
        EXPECT_EQ(Value_Kind(read->FindMember(unbound)), VALUE_REAL) << unbound;
    CMomentEventKey* bound = read->m_momentKeyframes->KeyframeAt(0)->First();
    CMomentEventKey* unknown = read->m_momentKeyframes->KeyframeAt(1)->First();
    EXPECT_EQ(Value_Kind(bound->FindMember("event")), VALUE_OBJECT);
    EXPECT_EQ(Value_Kind(unknown->FindMember("event")), VALUE_REAL);
    EXPECT_EQ(unknown->FindMember("event")->real, -1.0);
    // The name is needed only until binding. Afterwards it is null even where no function was
    // found, so a moment cannot be bound by name a second time.
    EXPECT_EQ(unknown->m_eventName, nullptr) << "the name goes once bound or not";
    EXPECT_EQ(bound->m_eventName, nullptr);
    // The function table is global, so the names added here are taken out for the tests that
    // follow.
    Function_Clear();
}

// A damaged record fails the load with a line naming the chunk and what
// was wrong.
TEST_F(SequenceLoad, ADamagedRecordOrAnUnknownModelFailsTheLoad)
{
    SequenceAsset sequence;
    sequence.name = "broken";
    SequenceTrackAsset track = Track("QNGraphicTrack", "t");
    track.keyframes = {Keyframe(0, 1, {Word(1)})};
    sequence.tracks = {track};
    std::string report;
    bool loaded = true;

    sequence.tracks[0].model = "QNWobbleTrack";
    // Captures the error text as a string, so the test can compare the report, which names the
    // chunk, the sequence and the model.
    report = ScriptError_Capture([&] { loaded = Load({sequence}); });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(report, "Error on load\nSEQN: sequence 0 \"broken\" has a track of unknown model \"QNWobbleTrack\"\n\n");
    // Resets the flag by hand before the next load in the same test, since TearDown comes only at
    // the end.
    g_ErrorQuitting = false;

    sequence.tracks[0].model = "QNGraphicTrack";
    // Loads an intact file first, which leaves good bytes in m_bytes to damage and shows that the
    // record is accepted without the damage.
    ASSERT_TRUE(Load({sequence}));
    g_SequenceManager.Clear();
    // The track count (after the 40-byte head and the message count), past
    // all the file holds.
    size_t chunk = 8;
    while (std::memcmp(m_bytes.data() + chunk, "SEQN", 4) != 0) chunk += 8 + datafile::ReadU32(m_bytes, chunk + 4);
    // Within the chunk the word at 12 is the slot count and the word at 16 the file offset of the
    // first sequence. Past that offset come 40 bytes of head and 4 of message count, so the track
    // count is 44 bytes in.
    const size_t countAt = datafile::ReadU32(m_bytes, chunk + 16) + 44;
    // Confirms that the position found really holds the count of one track before it is
    // overwritten. If the record's layout changes, the test stops here instead of damaging some
    // other field.
    ASSERT_EQ(datafile::ReadU32(m_bytes, countAt), 1u);
    // About 268 million entries, far more than a file of this size can hold at any entry size.
    const uint32_t huge = 0x10000000;
    std::memcpy(m_bytes.data() + countAt, &huge, 4);
    // ReadChunks and not Load, which would build the file anew and wipe out the damage.
    report = ScriptError_Capture([&] { loaded = ReadChunks(); });
    EXPECT_FALSE(loaded);
    EXPECT_EQ(report, "Error on load\nSEQN: sequence 0 \"broken\" holds a count that does not fit the data file\n\n");
    g_ErrorQuitting = false;

    // A slot count past the chunk.
    ASSERT_TRUE(Load({sequence}));
    g_SequenceManager.Clear();
    // The offset found earlier still fits, because the same sequence was built again and gives the
    // same layout. The track count is intact again, so only the slot count is wrong.
    std::memcpy(m_bytes.data() + chunk + 12, &huge, 4);
    report = ScriptError_Capture([&] { loaded = ReadChunks(); });
    EXPECT_FALSE(loaded);
    EXPECT_NE(report.find("SEQN: the sequence count does not fit the chunk"), std::string::npos) << report;
}

} // namespace
