/*
 * Turns the sequence chunk of the loaded data into sequences with their tracks, keyframes and
 * keys, and later binds their events to script functions. Sequence_LoadChunk and
 * Sequence_LoadRecord both come down to ReadRecord, which reads fields strictly in stored order
 * through one cursor, since each list starts where the one before it ended. Single reads are not
 * checked; the loops and the ends of steps ask in.Ok(), and the reason for a failure ends up in
 * s_failure. Sequence_BindEventFunctions is a separate pass over the finished sequences.
 */
#include "sequence/Sequence_Load.h"

#include <cstring>
#include <string>

#include "base/DataSpan.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/GC.h"
#include "sequence/AnimCurve.h"
#include "sequence/Sequence_Instance.h"
#include "sequence/Sequence_Reader.h"

namespace {

// Lives at file scope because in.Fail is given a pointer into it and Sequence_LoadFailure returns
// one. A successful load does not clear it, so it means something only after a load returned
// false.
std::string s_failure;

// The fixed bytes of one element, given to in.Count with each list. A keyframe has frame, length,
// two flags and a channel count of 4 bytes each, which makes 20.
constexpr uint64_t kKeyframeHeadBytes = 20;
constexpr uint64_t kTrackHeadBytes = 32;
constexpr uint64_t kEventFunctionBytes = 8;
// Sub-tracks nest by recursion: a damaged file could nest them as deep as
// its size allows and exhaust the stack.
constexpr int32_t kMaxTrackDepth = 256;

struct KeyframeHead {
    float frame, length;
    bool stretch, disabled;
};

KeyframeHead ReadHead(CDataCursor& in)
{
    KeyframeHead head{};
    head.frame = in.F32();
    head.length = in.F32();
    head.stretch = in.I32() != 0;
    head.disabled = in.I32() != 0;
    return head;
}

// Event keyframes are points in time; one stored a hair before the end
// sits on it. The fixed values are written back into the loaded data.
KeyframeHead ReadEventHead(CDataCursor& in, const CSequence* sequence)
{
    // Taken before the head is read, because Patch needs the place of the frame; the length lies 4
    // bytes after it.
    const uint64_t at = in.Offset();
    KeyframeHead head = ReadHead(in);
    // Values from a failed read must not be written back into the data.
    if (!in.Ok()) return head;
    // With a length of 60, a frame of 59.9999 becomes 60, while 59.5 and frames past the end stay
    // as they are. Reading the patched data again changes nothing more.
    if (sequence->m_length > head.frame && head.frame > sequence->m_length - 0.0002f) head.frame = sequence->m_length;
    head.length = 0;
    in.Patch(at, head.frame);
    in.Patch(at + 4, head.length);
    return head;
}

void Insert(KeyframeChannelMap* map, CTrackKeyBase* key, int32_t channel)
{
    key->m_channel = channel;
    // The old key has to be fetched before Insert overwrites its entry, or its pointer would be
    // lost. With the collector on it is simply left behind.
    if (const KeyframeChannelMap::Element* old = map->Find(channel)) {
        // A later key of the same channel replaces the earlier one.
        if (!g_GCEnabled) delete old->value;
    }
    map->Insert(channel, key);
}

// Keys of a keyframe that no store took: without the collector nothing
// else would free them.
void DropKeys(KeyframeChannelMap* map)
{
    // Must not be given a map that a store accepted, since its keyframe then owns it. With the
    // collector on, the keys are left to it and just the map is deleted.
    if (!g_GCEnabled) {
        const KeyframeChannelMap::Element* entries = map->Entries();
        for (int32_t i = 0; i < map->Capacity(); ++i)
            if (entries[i].IsUsed()) delete entries[i].value;
    }
    delete map;
}

void AddTo(IKeyframeStore* store, const KeyframeHead& head, KeyframeChannelMap* map)
{
    // AddKeyframe refuses a frame that is already taken, and the map is then still ours to free.
    // So of two keyframes at one frame the first stays, whereas of two keys on one channel the
    // later one does.
    if (!store->AddKeyframe(head.frame, head.length, head.stretch, head.disabled, map)) DropKeys(map);
}

// A curve-capable channel: value, embedded flag, curve index, and the
// embedded curve when flagged.
template <typename K> K* ReadCurveKey(CDataCursor& in)
{
    auto* key = new K;
    // Both are 4 bytes, but a colour must be read as raw bits, for a trip through float would not
    // keep its channels.
    if constexpr (__is_same(K, CColorTrackKey)) key->m_colour = in.U32();
    else key->m_value = in.F32();
    key->m_curveEmbedded = in.I32() != 0;
    key->m_curve = in.I32();
    // The curve's data is there only when the flag is set, so reading it without the flag would
    // eat into the next channel. The curve index is stored in either case.
    if (key->m_curveEmbedded && in.Ok()) {
        key->m_embeddedCurve = AnimCurve_LoadEmbedded(in, false);
        // The key now refers to a curve created after it, and the collector has to be told.
        GC_WriteBarrier(key, key->m_embeddedCurve);
    }
    return key;
}

CTrackKeyBase* ReadKey(CDataCursor& in, int32_t type)
{
    // Each case must consume exactly the fields stored for its kind, or all that follows is read
    // out of place. A key is returned even when a read failed: the caller puts it into the map,
    // sees that in.Ok() is false and drops the map with all its keys.
    switch (type) {
    case TRACK_GRAPHIC: {
        auto* key = new CGraphicTrackKey;
        key->m_spriteIndex = in.I32();
        return key;
    }
    case TRACK_AUDIO: {
        auto* key = new CAudioTrackKey;
        key->m_soundIndex = in.I32();
        key->m_emitterIndex = in.I32();
        key->m_playbackMode = in.I32();
        return key;
    }
    case TRACK_REAL: return ReadCurveKey<CRealTrackKey>(in);
    case TRACK_COLOUR: return ReadCurveKey<CColorTrackKey>(in);
    case TRACK_AUDIO_EFFECT: return ReadCurveKey<CAudioEffectTrackKey>(in);
    case TRACK_BOOL: {
        auto* key = new CBoolTrackKey;
        // Just the lowest byte decides: 0x100 reads as false, 0x101 as true.
        key->m_value = (in.U32() & 0xFF) != 0;
        return key;
    }
    case TRACK_STRING: {
        auto* key = new CStringTrackKey;
        key->m_value = Sequence_CopyText(in.Text());
        return key;
    }
    case TRACK_SEQUENCE: {
        auto* key = new CSequenceTrackKey;
        key->m_sequence = in.I32();
        return key;
    }
    case TRACK_SPRITE_FRAMES: {
        auto* key = new CSpriteFramesTrackKey;
        key->m_imageIndex = in.I32();
        return key;
    }
    case TRACK_INSTANCE: {
        auto* key = new CInstanceTrackKey;
        key->m_objectIndex = in.I32();
        return key;
    }
    case TRACK_TEXT: {
        auto* key = new CTextTrackKey;
        key->m_text = Sequence_CopyText(in.Text());
        // Exactly 1 means wrap here, unlike the flags elsewhere that take any non-zero value. The
        // fields follow in stored order, which is not the order of the members.
        key->m_wrap = in.I32() == 1;
        key->m_alignment = in.I32();
        key->m_fontIndex = in.I32();
        key->m_wrapMode = in.I32();
        key->m_origin = in.I32();
        return key;
    }
    case TRACK_PARTICLE: {
        auto* key = new CParticleTrackKey;
        key->m_particleSystemIndex = in.I32();
        return key;
    }
    // Nothing is consumed for a kind without a key class, and the caller skips the insertion on
    // null.
    default: return nullptr;
    }
}

// The store a track's keys are read into: the link chain's end when the
// link already resolves and ends on a track of the same kind; a chain that
// ends on another kind would get keys of a class its readers do not know
// (or, on a group, no store at all), so the track keeps them.
IKeyframeStore* TargetStore(CSequenceBaseTrack* track)
{
    // Depends on ReadTrack adding the link tag before it comes to the key block. Keys of a linked
    // track join those already in the target's store, where a frame that is taken is refused.
    CSequenceBaseTrack* end = GetLinkedTrack(track) != nullptr ? SequenceTrack_FollowLinks(track) : track;
    return end->m_type == track->m_type ? end->GetKeyframeStore() : track->GetKeyframeStore();
}

// The key block of a track with keys: aligned, then (parameter kinds) the
// interpolation, then the keyframes into the store the track plays.
void ReadKeyBlock(CDataCursor& in, CSequenceBaseTrack* track)
{
    in.AlignFromBase();
    IKeyframeStore* store = TargetStore(track);
    // The interpolation belongs to this track even when its keys go into the store of a linked
    // one.
    if (SequenceTrack_IsParameter(track->m_type)) static_cast<CSequenceParameterTrack*>(track)->m_interpolation = in.I32();
    const int32_t keyframes = in.Count(kKeyframeHeadBytes);
    for (int32_t k = 0; k < keyframes && in.Ok(); ++k) {
        const KeyframeHead head = ReadHead(in);
        KeyframeChannelMap* map = KeyframeChannelMap_Create();
        // A channel takes at least 8 bytes: its number and one field of its key.
        const int32_t channels = in.Count(8);
        for (int32_t c = 0; c < channels && in.Ok(); ++c) {
            const int32_t channel = in.I32();
            if (CTrackKeyBase* key = ReadKey(in, track->m_type)) Insert(map, key, channel);
        }
        // A keyframe read halfway is dropped whole. Those added before it stay in the store.
        if (!in.Ok()) {
            DropKeys(map);
            return;
        }
        AddTo(store, head, map);
    }
}

CSequenceBaseTrack* ReadTrack(CDataCursor& in, int32_t depth)
{
    // Top-level tracks have depth 0, so depth 256 still loads and 257 is refused.
    if (depth > kMaxTrackDepth) {
        in.Fail("nests its sub-tracks too deep");
        return nullptr;
    }
    const char* model = in.Text();
    if (!in.Ok()) return nullptr;
    const int32_t type = SequenceTrack_TypeOfModel(model);
    if (type == 0) {
        // Without the kind there is no knowing where the record ends.
        s_failure = std::string("has a track of unknown model \"") + (model != nullptr ? model : "") + "\"";
        // The message is built in s_failure rather than in a local string because the cursor may
        // hand the pointer back after this function has returned.
        in.Fail(s_failure.c_str());
        return nullptr;
    }
    CSequenceBaseTrack* track = SequenceTrack_Create(type);
    track->m_name = Sequence_CopyText(in.Text());
    track->m_subType = in.I32();
    track->m_traits = in.I32();
    track->m_exclusive = in.I32() != 0;
    // The three counts stand together ahead of the three lists, so they are all read before the
    // first tag.
    const int32_t tags = in.Count(4);
    const int32_t curves = in.Count(4);
    const int32_t subTracks = in.Count(kTrackHeadBytes);
    // A track without tags gets no map here.
    if (tags > 0) track->m_tags = new TagsMap(8);
    for (int32_t t = 0; t < tags && in.Ok(); ++t) {
        const int32_t tagType = in.I32();
        if (tagType == TAG_LINK) track->AddTag(new TagLink(in.I32()));
        else if (tagType == TAG_INVISIBLE || tagType == TAG_DISABLE) track->AddTag(new TrackTag(tagType));
    }
    for (int32_t c = 0; c < curves && in.Ok(); ++c) {
        const char* curveModel = in.Text();
        if (curveModel != nullptr && std::strcmp(curveModel, "QNAnimCurve") == 0) track->AddEmbeddedCurve(AnimCurve_LoadEmbedded(in, true));
    }
    for (int32_t s = 0; s < subTracks && in.Ok(); ++s)
        SequenceTrack_AttachSubTrack(track, ReadTrack(in, depth + 1), false);
    // A kind without a store has no key block. For the others it comes after the sub-tracks, so it
    // can be read only once they have all been consumed.
    if (track->GetKeyframeStore() != nullptr && in.Ok()) ReadKeyBlock(in, track);
    return track;
}

// Message events or moments: keyframes of channels of texts.
template <typename K> void ReadEventKeyframes(CDataCursor& in, CSequence* sequence, CKeyFrameStore<K>* store)
{
    const int32_t keyframes = in.Count(kKeyframeHeadBytes);
    for (int32_t k = 0; k < keyframes && in.Ok(); ++k) {
        const KeyframeHead head = ReadEventHead(in, sequence);
        KeyframeChannelMap* map = KeyframeChannelMap_Create();
        const int32_t channels = in.Count(8);
        for (int32_t c = 0; c < channels && in.Ok(); ++c) {
            const int32_t channel = in.I32();
            auto* key = new K;
            // The key class decides the format: a message event holds a counted list of texts, a
            // moment a count and one text at most.
            if constexpr (__is_same(K, CMessageEventKey)) {
                const int32_t m = in.Count(4);
                key->m_eventCount = m;
                // Allocates one slot even for a count of 0, so no allocation of size zero is asked
                // for.
                key->m_events = static_cast<char**>(MEM_ALLOC(sizeof(char*) * size_t(m > 0 ? m : 1)));
                for (int32_t i = 0; i < m && in.Ok(); ++i) key->m_events[i] = Sequence_CopyText(in.Text());
            } else {
                // A moment names one function at most, whatever it counts.
                if (in.I32() > 0) key->m_eventName = Sequence_CopyText(in.Text());
            }
            Insert(map, key, channel);
        }
        if (!in.Ok()) {
            DropKeys(map);
            return;
        }
        AddTo(store, head, map);
    }
}

void ReadEventFunctions(CDataCursor& in, CSequence* sequence)
{
    sequence->m_eventFunctionCount = 0;
    const int32_t entries = in.Count(kEventFunctionBytes);
    for (int32_t e = 0; e < entries && in.Ok(); ++e) {
        const int32_t id = in.I32();
        const char* name = in.Text();
        // Entries without a name are passed over entirely and do not count in
        // m_eventFunctionCount.
        if (name == nullptr || name[0] == 0) continue;
        int32_t function = -1;
        // An id of -1 or a name that finds no function is left out of the map but still counted
        // below, so the count can exceed the number of entries in the map.
        if (id != -1 && Script_FindIdByName(name, &function) && function >= 0) sequence->m_eventFunctions.Insert(id, function);
        ++sequence->m_eventFunctionCount;
    }
}

bool ReadRecord(CSequence* sequence, CDataCursor& in)
{
    sequence->m_name = Sequence_CopyText(in.Text());
    sequence->m_loopMode = in.I32();
    sequence->m_playbackSpeed = in.F32();
    sequence->m_playbackSpeedType = in.I32();
    sequence->m_length = in.F32();
    sequence->m_xorigin = float(in.I32());
    sequence->m_yorigin = float(in.I32());
    sequence->m_volume = in.F32();
    in.Skip(8);
    // The length has to be read by now, since ReadEventHead moves event frames onto it.
    ReadEventKeyframes(in, sequence, sequence->m_messageEventKeyframes);
    const int32_t tracks = in.Count(kTrackHeadBytes);
    for (int32_t t = 0; t < tracks && in.Ok(); ++t) Sequence_AttachTrack(sequence, ReadTrack(in, 0), false);
    ReadEventFunctions(in, sequence);
    ReadEventKeyframes(in, sequence, sequence->m_momentKeyframes);
    // When the failure text is s_failure's own buffer, as for an unknown model, it is already in
    // place. Any other text is copied, so that the reason outlasts the cursor, which is a local of
    // LoadAt.
    if (!in.Ok() && s_failure.c_str() != in.Failure()) s_failure = in.Failure();
    return in.Ok();
}

bool LoadAt(CSequence* sequence, const uint8_t* dataBase, int64_t fileSize, uint64_t offset)
{
    CDataCursor in(dataBase, fileSize, offset);
    return ReadRecord(sequence, in);
}

void BindMember(CSequence* sequence, int32_t event, int32_t function)
{
    RValue result;
    // Starts as a plain number, so the kind test below tells whether a method was really made; if
    // not, the sequence's member is left untouched.
    Value_InitReal(&result, -1);
    Method_MakeFromId(&result, function, nullptr, nullptr);
    if (Value_Kind(&result) == VALUE_OBJECT) sequence->SetMemberValue(kSequenceEventMembers[event], &result, 0);
}

void BindMoment(CMomentEventKey* key)
{
    int32_t function = -1;
    if (Script_FindIdByName(key->m_eventName, &function) && function >= 0) {
        // The method is built straight in the key's member, which is why the write barrier follows
        // by hand.
        RValue* member = key->GetOrAddMember("event");
        Value_InitReal(member, -1);
        Method_MakeFromId(member, function, nullptr, nullptr);
        if (Value_Kind(member) == VALUE_OBJECT && member->obj != nullptr) GC_WriteBarrier(key, member->obj);
    }
    // The name goes whether or not it found a function. An unresolved moment keeps -1 in its
    // member, and with the name cleared a second binding pass skips the key.
    MEM_FREE(key->m_eventName);
    key->m_eventName = nullptr;
}

} // namespace

const char* Sequence_LoadFailure() { return s_failure.c_str(); }

bool Sequence_LoadRecord(CSequence* sequence, const uint8_t* record, const uint8_t* dataBase, int64_t fileSize)
{
    if (sequence == nullptr) return true;
    // Having nothing to read counts as success. A record that is given must lie inside the data at
    // dataBase, because its offset is the difference of the two pointers.
    if (record == nullptr || dataBase == nullptr) return true;
    return LoadAt(sequence, dataBase, fileSize, uint64_t(record - dataBase));
}

bool Sequence_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataBase, int64_t fileSize)
{
    // The count stands at byte 4 and the offsets follow from byte 8. A chunk too short for that
    // gives -1 and fails the next test.
    const int32_t n = length >= 8 ? ReadI32(chunk + 4) : -1;
    // The subtraction cannot wrap, as n is negative whenever length is below 8. A chunk of 20
    // bytes has room for (20 - 8) / 4 = 3 offsets.
    if (n < 0 || uint64_t(n) > (length - 8) / 4) {
        Error_FailLoad("Error on load\nSEQN: the sequence count does not fit the chunk of %u bytes\n", length);
        return false;
    }
    g_SequenceManager.ResetSequences(n);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t offset = ReadU32(chunk + 8 + 4 * uint32_t(i));
        // An offset of 0 leaves its slot without a sequence, and the later ones keep their own
        // index. Offsets count from dataBase, not from the chunk.
        if (offset == 0) continue;
        auto* sequence = new CSequence;
        // The manager gets the sequence before it is read, so one that fails to load already has
        // an owner and its name can still be printed.
        g_SequenceManager.PlaceSequence(i, sequence);
        sequence->m_isAsset = true;
        if (!LoadAt(sequence, dataBase, fileSize, offset)) {
            Error_FailLoad("Error on load\nSEQN: sequence %d \"%s\" %s\n", i, sequence->m_name != nullptr ? sequence->m_name : "",
                           Sequence_LoadFailure());
            return false;
        }
    }
    return true;
}

bool Sequence_BindEventFunctions()
{
    for (int32_t i = 0; i < g_SequenceManager.m_sequenceCount && i < g_SequenceManager.m_sequenceCapacity; ++i) {
        CSequence* sequence = g_SequenceManager.GetSequence(i);
        if (sequence == nullptr) continue;
        const EventFunctionMap::Element* entries = sequence->m_eventFunctions.Entries();
        for (int32_t e = 0; e < sequence->m_eventFunctions.Capacity(); ++e) {
            // BindMember uses the key as an index into kSequenceEventMembers, so the range has to
            // be checked here.
            if (!entries[e].IsUsed() || entries[e].key < 0 || entries[e].key >= kSequenceNumberedEvents) continue;
            BindMember(sequence, entries[e].key, entries[e].value);
        }
        CKeyFrameStore<CMomentEventKey>* moments = sequence->m_momentKeyframes;
        for (int32_t k = 0; k < moments->m_keyframeCount; ++k) {
            CMomentEventKey* key = moments->KeyframeAt(k)->First();
            // A null name means that the moment had none or has been bound already.
            if (key != nullptr && key->m_eventName != nullptr) BindMoment(key);
        }
    }
    return true;
}
