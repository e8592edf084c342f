// Sequences and their tracks: the class tree of the timelines that room
// layers play and sprites embed.
//
// Invariants:
//   - a holder's track list (a sequence's top-level tracks, a track's
//     sub-tracks) is doubly linked through next and prev, first to last,
//     and every track in it has the holder as parent;
//   - a track is in g_TrackIdMap under its trackId from construction until
//     it is freed; the map holds no reference for the collector;
//   - link chains are followed with a visited bound: a chain that comes
//     back to a track already seen counts as unlinked, so a damaged file's
//     cycle of links neither hangs the walk nor plays another track's keys.
#pragma once

#include <cstdint>

#include "code/GC.h"
#include "platform/HashMap.h"
#include "sequence/Sequence_Keyframes.h"

class CAnimCurve;
class CSequenceBaseTrack;

enum : int32_t {
    SEQUENCE_PLAY_ONCE = 0,
    SEQUENCE_PLAY_LOOP = 1,
    SEQUENCE_PLAY_PINGPONG = 2,
};

enum : int32_t { SEQUENCE_SPEED_PER_SECOND = 0, SEQUENCE_SPEED_PER_FRAME = 1 };

// Track kinds (a track's type).
enum : int32_t {
    TRACK_GRAPHIC = 1,
    TRACK_AUDIO = 2,
    TRACK_REAL = 3,
    TRACK_COLOUR = 4,
    TRACK_BOOL = 5,
    TRACK_STRING = 6,
    TRACK_SEQUENCE = 7,
    TRACK_CLIP_MASK = 8,
    TRACK_CLIP_MASK_MASK = 9,
    TRACK_CLIP_MASK_SUBJECT = 10,
    TRACK_GROUP = 11,
    TRACK_SPRITE_FRAMES = 13,
    TRACK_INSTANCE = 14,
    TRACK_TEXT = 17,
    TRACK_PARTICLE = 18,
    TRACK_AUDIO_EFFECT = 19,
};

// Tag types.
enum : int32_t { TAG_LINK = 0, TAG_INVISIBLE = 1, TAG_DISABLE = 2 };

class TrackTag {
public:
    explicit TrackTag(int32_t type) : m_tagType(type) {}
    virtual ~TrackTag() = default;
    int32_t m_tagType;
};

class TagLink final : public TrackTag {
public:
    explicit TagLink(int32_t id) : TrackTag(TAG_LINK), m_linkedTrackId(id) {}
    int32_t m_linkedTrackId;
    CSequenceBaseTrack* m_linkedTrack = nullptr; // resolved on first use
};

using TagsMap = CHashMap<int32_t, TrackTag*, IntMapTraits>;
using TrackIdMap = CHashMap<int32_t, CSequenceBaseTrack*, IntMapTraits>;
extern int32_t g_NextTrackId;
extern TrackIdMap* g_TrackIdMap;
// Makes the track-id map (capacity 8) and starts the ids at 0; start-up
// calls it.
void Sequence_InitTrackIds();

class CSequenceBaseTrack : public CSequenceBaseClass {
public:
    explicit CSequenceBaseTrack(int32_t type);
    ~CSequenceBaseTrack() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void ReleaseWeakRefs() override;

    virtual void InitScriptProperties();
    virtual IKeyframeStore** GetKeyframeStoreSlot() { return m_keyframeStore != nullptr ? &m_keyframeStore : nullptr; }
    virtual IKeyframeStore* GetKeyframeStore() { return m_keyframeStore; }

    bool HasTag(int32_t type) const { return m_tags != nullptr && const_cast<TagsMap*>(m_tags)->Find(type) != nullptr; }
    // Adds a tag of a known type (a later one of the same type replaces it).
    void AddTag(TrackTag* tag);
    void AddEmbeddedCurve(CAnimCurve* curve);
    // A sprite-frames track's image index at a position, blended between
    // its keyframe's key and the next one's; -1 where no keyframe holds the
    // position (and on other kinds).
    float ImageIndexAt(float position);

    int32_t m_trackId;
    int32_t m_type;
    char* m_name = nullptr;
    int32_t m_subType = 0;
    int32_t m_traits = 0;
    bool m_exclusive = false;
    int32_t m_embeddedCurveCount = 0;
    int32_t m_embeddedCurveCapacity = 0;
    CAnimCurve** m_embeddedCurves = nullptr;
    ZBObjectBase* m_parent = nullptr; // the owning sequence or track
    CSequenceBaseTrack* m_firstSubTrack = nullptr;
    CSequenceBaseTrack* m_lastSubTrack = nullptr;
    TagsMap* m_tags = nullptr;
    CSequenceBaseTrack* m_next = nullptr;
    CSequenceBaseTrack* m_prev = nullptr;
    IKeyframeStore* m_keyframeStore = nullptr;

private:
    void RemoveFromTables();
};

// A point of a baked channel: sequence time in frames and the value there.
struct BakedPoint {
    float time;
    float value;
};

// A track whose keys are values (real, colour, audio effect). Each channel
// is answered from points baked out of the keyframes and their curves,
// rebaked (all channels together) only when the store's stamps show a
// change or the channel asked for has no points.
class CSequenceParameterTrack : public CSequenceBaseTrack {
public:
    explicit CSequenceParameterTrack(int32_t type) : CSequenceBaseTrack(type) {}
    ~CSequenceParameterTrack() override;

    // Rebakes when due, then looks the channel's value up at the position.
    virtual bool EvaluateBakedChannel(int32_t channel, float position, float length, float* out);
    // The value of a channel at a position; false for none (a disabled
    // track, no keyframes, no points). A colour track answers with its
    // colour word as a number (see EvaluateColour).
    virtual bool EvaluateChannel(int32_t channel, float position, float length, float* out);
    // Rebuilds one channel's points from the keyframes.
    virtual void BakeChannel(int32_t channel, float length);
    virtual bool HaveKeysChangedSince(int32_t stamp);
    virtual int32_t GetKeysChangeStamp();

    // A colour track's four channels packed into 0xAABBGGRR; false, leaving
    // *out, when any channel has no value.
    bool EvaluateColour(float position, float length, uint32_t* out);
    // The integral of a channel over [from, to], 0 when negative or empty.
    bool IntegrateChannel(int32_t channel, float from, float to, float* out);
    // Appends a zeroed point to the channel and returns it.
    BakedPoint* AppendBakedPoint(int32_t channel);
    int32_t BakedPointCount(int32_t channel) const { return channel < m_bakedChannelCount ? m_bakedPointCounts[channel] : 0; }
    const BakedPoint* BakedPoints(int32_t channel) const { return m_bakedChannels[channel]; }

    int32_t m_interpolation = 0; // 0 step, 1 linear
    int32_t m_bakedChannelCount = 0;
    int32_t* m_bakedPointCounts = nullptr; // -1: an entry never baked
    int32_t* m_bakedPointCapacities = nullptr;
    BakedPoint** m_bakedChannels = nullptr;

protected:
    // Bakes every channel when the stamps or the channel ask for it.
    void RebakeWhenDue(int32_t channel, float length);
    // The index of the last point at or before the position by the binary
    // search of the lookups (0 when the position lies before every point).
    int32_t FindPoint(int32_t channel, float position) const;
    bool HasValues();

private:
    void GrowChannels(int32_t count);
    void BakeKeyframe(int32_t channel, int32_t index, float end);
};

// A track kind: its keys' class (void for the kinds without keys) and its
// base; the constructor makes the store and binds the property set.
template <typename K, int32_t Type, typename Base = CSequenceBaseTrack> class CSequenceTrackOf : public Base {
public:
    CSequenceTrackOf() : Base(Type)
    {
        if constexpr (!__is_same(K, void)) {
            this->m_keyframeStore = new CKeyFrameStore<K>;
            GC_WriteBarrier(this, this->m_keyframeStore);
        }
        this->InitScriptProperties();
    }
};

using CSequenceGraphicTrack = CSequenceTrackOf<CGraphicTrackKey, TRACK_GRAPHIC>;
using CSequenceRealTrack = CSequenceTrackOf<CRealTrackKey, TRACK_REAL, CSequenceParameterTrack>;
using CSequenceColorTrack = CSequenceTrackOf<CColorTrackKey, TRACK_COLOUR, CSequenceParameterTrack>;
using CSequenceBoolTrack = CSequenceTrackOf<CBoolTrackKey, TRACK_BOOL>;
using CSequenceStringTrack = CSequenceTrackOf<CStringTrackKey, TRACK_STRING>;
using CSequenceSequenceTrack = CSequenceTrackOf<CSequenceTrackKey, TRACK_SEQUENCE>;
using CSequenceClipMaskTrack = CSequenceTrackOf<void, TRACK_CLIP_MASK>;
using CSequenceClipMask_MaskTrack = CSequenceTrackOf<void, TRACK_CLIP_MASK_MASK>;
using CSequenceClipMask_SubjectTrack = CSequenceTrackOf<void, TRACK_CLIP_MASK_SUBJECT>;
using CSequenceGroupTrack = CSequenceTrackOf<void, TRACK_GROUP>;
using CSequenceSpriteFramesTrack = CSequenceTrackOf<CSpriteFramesTrackKey, TRACK_SPRITE_FRAMES>;
using CSequenceInstanceTrack = CSequenceTrackOf<CInstanceTrackKey, TRACK_INSTANCE>;
using CSequenceTextTrack = CSequenceTrackOf<CTextTrackKey, TRACK_TEXT>;
using CSequenceParticleTrack = CSequenceTrackOf<CParticleTrackKey, TRACK_PARTICLE>;

class CSequenceAudioTrack final : public CSequenceTrackOf<CAudioTrackKey, TRACK_AUDIO> {
public:
    ~CSequenceAudioTrack() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    ZBObjectBase* m_bus = nullptr; // made when a child audio-effect track needs it
};

class CSequenceAudioEffectTrack final : public CSequenceTrackOf<CAudioEffectTrackKey, TRACK_AUDIO_EFFECT, CSequenceParameterTrack> {
public:
    ~CSequenceAudioEffectTrack() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // Points are blended from the parameter's default before the first,
    // channel 0 (bypass) is never blended, integer parameters are floored.
    bool EvaluateBakedChannel(int32_t channel, float position, float length, float* out) override;
    ZBObjectBase* m_effect = nullptr; // made on first evaluation
};

// The track class of a kind (the sixteen of the data file and the
// built-in); null for a type without one.
CSequenceBaseTrack* SequenceTrack_Create(int32_t type);
// The kind a stored model name selects (after its two-character prefix);
// 0 for none.
int32_t SequenceTrack_TypeOfModel(const char* modelName);
bool SequenceTrack_IsParameter(int32_t type);

// The track the track's link names, or null (also when its target does not
// exist yet: the link is tried again next time).
CSequenceBaseTrack* GetLinkedTrack(CSequenceBaseTrack* track);
// The last track of the link chain that starts at the track; the track
// itself when the chain is unlinked or comes back on itself.
CSequenceBaseTrack* SequenceTrack_FollowLinks(CSequenceBaseTrack* track);
// The store whose keys a track plays: that of the end of its link chain.
IKeyframeStore* GetEffectiveKeyframeStore(CSequenceBaseTrack* track);

// The event members, in the order of the data file's event numbers.
inline constexpr const char* kSequenceEventMembers[] = {
    "event_create",     "event_destroy",   "event_clean_up",     "event_step",
    "event_step_begin", "event_step_end",  "event_async_system", "event_broadcast_message",
};
inline constexpr int32_t kSequenceNumberedEvents = 7;

using EventFunctionMap = CHashMap<int32_t, int32_t, IntMapTraits>;

class CSequence final : public CSequenceBaseClass {
public:
    CSequence();
    ~CSequence() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;

    // Applies the playback mode to a head that passed an end: a loop wraps
    // it by the length, ping-pong turns it back and sets the direction,
    // once holds it at the end and finishes the play when the head ran
    // that way. wrapped is only ever set.
    void WrapHeadPosition(float* head, float* direction, bool* finished, bool* wrapped) const;

    int32_t m_index = 0;
    char* m_name = nullptr;
    int32_t m_loopMode = SEQUENCE_PLAY_ONCE;
    float m_playbackSpeed = 30;
    int32_t m_playbackSpeedType = SEQUENCE_SPEED_PER_SECOND;
    float m_length = 0;
    float m_xorigin = 0, m_yorigin = 0;
    float m_volume = 1;
    bool m_isAsset = false;
    CKeyFrameStore<CMessageEventKey>* m_messageEventKeyframes;
    CKeyFrameStore<CMomentEventKey>* m_momentKeyframes;
    CSequenceBaseTrack* m_firstTrack = nullptr;
    CSequenceBaseTrack* m_lastTrack = nullptr;
    int32_t m_eventFunctionCount = 0;
    EventFunctionMap m_eventFunctions{8};
};

// The sprite-frames store of a sequence-timed sprite's sequence: that of its
// first track when it is a sprite-frames track; null otherwise.
CKeyFrameStore<CSpriteFramesTrackKey>* Sequence_SpriteFrames(const CSequence* sequence);
// The first key of the sprite-frames keyframe that holds the position; null
// for none. With atEndIsLast a position at or past the end takes the last
// keyframe's.
const CSpriteFramesTrackKey* Sequence_SpriteFrameKeyAt(const CSequence* sequence, float position, bool atEndIsLast);

// Track lists: an attach first leaves the track's old holder.
void Sequence_AttachTrack(CSequence* sequence, CSequenceBaseTrack* track, bool atEnd);
void SequenceTrack_AttachSubTrack(CSequenceBaseTrack* parent, CSequenceBaseTrack* track, bool atEnd);
void Sequence_DetachTrack(CSequence* sequence, CSequenceBaseTrack* track);
void SequenceTrack_DetachSubTrack(CSequenceBaseTrack* parent, CSequenceBaseTrack* track);
// The list of a holder (a sequence's tracks, a track's sub-tracks) as the
// script views write it.
int32_t SequenceTrackList_Count(ZBObjectBase* holder);
// The n-th track; null past the end.
CSequenceBaseTrack* SequenceTrackList_At(ZBObjectBase* holder, int32_t n);
// The track takes the place of the n-th, which leaves the list with no
// parent or neighbours (it is not destroyed); n at the count appends.
void SequenceTrackList_Replace(ZBObjectBase* holder, int32_t n, CSequenceBaseTrack* track);
// The list becomes the tracks in order (one given twice ends at its last
// place); without the collector, the tracks left out are destroyed.
void SequenceTrackList_Assign(ZBObjectBase* holder, CSequenceBaseTrack* const* tracks, int32_t count);

// The id of the data map of the broadcast or moment event being delivered;
// -1 otherwise.
extern int32_t g_EventData;
