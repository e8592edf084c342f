/*
 * Builds the track objects of a sequence, keeps them in linked lists, and answers playback
 * questions about them. The constructor of a track enters it in a shared id map; links between
 * tracks store an id and are resolved through that map on first use, then followed to the track
 * whose keyframes are really played. List edits go through shared helpers that take a track out of
 * its old holder before putting it in a new one. Ownership depends on g_GCEnabled: with the
 * collector on, destructors leave other collected objects alone and the Mark methods report what
 * is reachable; with it off, destructors delete what they own.
 */
#include "sequence/Sequence_Main.h"

#include <cmath>
#include <cstring>

#include "code/Code_Error.h"
#include "sequence/AnimCurve.h"
#include "sequence/Sequence_Instance.h"
#include "sequence/Sequence_Properties.h"

int32_t g_EventData = -1;
int32_t g_NextTrackId = 0;
TrackIdMap* g_TrackIdMap = nullptr;

namespace {

// Four kinds have a property set of their own; the other twelve share the generic one through the
// default case of ClassOfKind.
SequenceClassNames s_genericTrack{"SequenceTrack", "SequenceTrackPrototype"};
SequenceClassNames s_clipMaskTrack{"SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype"};
SequenceClassNames s_realTrack{"SequenceRealTrack", "SequenceRealTrackPrototype"};
SequenceClassNames s_colourTrack{"SequenceColourTrack", "SequenceColourPrototype"};
SequenceClassNames s_audioEffectTrack{"SequenceAudioEffectTrack", "SequenceAudioEffectTrackPrototype"};
ZBObjectBase* s_sequencePrototype = nullptr;

// The property set of a track kind.
SequenceClassNames& ClassOfKind(int32_t type)
{
    switch (type) {
    case TRACK_CLIP_MASK: return s_clipMaskTrack;
    case TRACK_REAL: return s_realTrack;
    case TRACK_COLOUR: return s_colourTrack;
    case TRACK_AUDIO_EFFECT: return s_audioEffectTrack;
    default: return s_genericTrack;
    }
}

struct TrackModel {
    const char* name;
    int32_t type;
};

// Names as compared after the two-character prefix. A new kind needs a row here and a case in
// SequenceTrack_Create, otherwise its stored name gives 0 or its type gives null.
constexpr TrackModel kTrackModels[] = {
    {"GraphicTrack", TRACK_GRAPHIC},
    {"AudioTrack", TRACK_AUDIO},
    {"RealTrack", TRACK_REAL},
    {"ColourTrack", TRACK_COLOUR},
    {"BoolTrack", TRACK_BOOL},
    {"StringTrack", TRACK_STRING},
    {"SequenceTrack", TRACK_SEQUENCE},
    {"ClipMaskTrack", TRACK_CLIP_MASK},
    {"ClipMask_Mask", TRACK_CLIP_MASK_MASK},
    {"ClipMask_Subject", TRACK_CLIP_MASK_SUBJECT},
    {"GroupTrack", TRACK_GROUP},
    {"SpriteFramesTrack", TRACK_SPRITE_FRAMES},
    {"InstanceTrack", TRACK_INSTANCE},
    {"TextTrack", TRACK_TEXT},
    {"ParticleTrack", TRACK_PARTICLE},
    {"AudioEffectTrack", TRACK_AUDIO_EFFECT},
};

TrackIdMap& TrackIds()
{
    if (g_TrackIdMap == nullptr) Sequence_InitTrackIds();
    return *g_TrackIdMap;
}

// Remainder that lands in [0, b) for negative input too. With b = 10, -3 gives fmod -3, plus 10 is
// 7; 25 gives 5, plus 10 is 15, and the outer fmod brings it back to 5.
float FModPositive(float a, float b)
{
    // A zero or negative b returns a unchanged, because fmod by zero would give NaN and a playhead
    // would never recover from it.
    if (b <= 0 || (a >= 0 && a < b)) return a;
    return std::fmod(std::fmod(a, b) + b, b);
}

// The list ends of a holder: a sequence's tracks or a track's sub-tracks.
struct TrackList {
    // These point at the holder's own fields, so writing through them changes the holder itself.
    // That lets one set of helpers serve both sequences and tracks.
    CSequenceBaseTrack** first;
    CSequenceBaseTrack** last;
};

void Detach(ZBObjectBase* holder, TrackList list, CSequenceBaseTrack* track)
{
    // A track held by someone else is left alone; unlinking it here would break the other holder's
    // list.
    if (track == nullptr || track->m_parent != holder) return;
    // The ends move before the track's own links are cleared, since they take their new values
    // from those links. Removing A from A, B makes B the first and sets its m_prev to null.
    if (*list.first == track) *list.first = track->m_next;
    if (*list.last == track) *list.last = track->m_prev;
    if (track->m_prev != nullptr) track->m_prev->m_next = track->m_next;
    if (track->m_next != nullptr) track->m_next->m_prev = track->m_prev;
    track->m_parent = nullptr;
    track->m_next = track->m_prev = nullptr;
}

// The track does not know which type of holder it has, so the parent's kind selects the cast and
// with it the pair of list ends to update.
void LeaveParent(CSequenceBaseTrack* track)
{
    ZBObjectBase* parent = track->m_parent;
    if (parent == nullptr) return;
    if (parent->m_kind == OBJECT_KIND_SEQUENCE_TRACK) SequenceTrack_DetachSubTrack(static_cast<CSequenceBaseTrack*>(parent), track);
    else if (parent->m_kind == OBJECT_KIND_SEQUENCE) Sequence_DetachTrack(static_cast<CSequence*>(parent), track);
    else RaiseScriptError("Sequence track has invalid parent");
}

void Attach(ZBObjectBase* holder, TrackList list, CSequenceBaseTrack* track, bool atEnd)
{
    if (track == nullptr) return;
    // Leaving comes before the list ends are read below. If the track were the sole entry of this
    // same list, the neighbour read earlier would be the track itself and it would end up linked
    // to itself. Attaching a track again to its own holder therefore just moves it to the chosen
    // end.
    LeaveParent(track);
    track->m_parent = holder;
    GC_WriteBarrier(track, holder);
    CSequenceBaseTrack* neighbour = atEnd ? *list.last : *list.first;
    track->m_next = track->m_prev = nullptr;
    if (neighbour == nullptr) {
        *list.first = *list.last = track;
    } else if (atEnd) {
        neighbour->m_next = track;
        track->m_prev = neighbour;
        *list.last = track;
    } else {
        neighbour->m_prev = track;
        track->m_next = neighbour;
        *list.first = track;
    }
    // The new track and its neighbour now point at each other, so the collector is told of both
    // stores, with the object that holds the pointer given first.
    if (neighbour != nullptr) {
        GC_WriteBarrier(track, neighbour);
        GC_WriteBarrier(neighbour, track);
    }
    GC_WriteBarrier(holder, track);
}

TrackList ListOf(CSequence* sequence) { return {&sequence->m_firstTrack, &sequence->m_lastTrack}; }
TrackList ListOf(CSequenceBaseTrack* track) { return {&track->m_firstSubTrack, &track->m_lastSubTrack}; }

} // namespace

// Replaces the map with an empty one and numbers from 0 again, so a track made before the call can
// no longer be found by its id.
void Sequence_InitTrackIds()
{
    delete g_TrackIdMap;
    g_TrackIdMap = new TrackIdMap(8);
    g_NextTrackId = 0;
}

// ---- tracks -------------------------------------------------------------------------

CSequenceBaseTrack::CSequenceBaseTrack(int32_t type) : m_trackId(g_NextTrackId++), m_type(type)
{
    m_kind = OBJECT_KIND_SEQUENCE_TRACK;
    TrackIds().Insert(m_trackId, this);
}

CSequenceBaseTrack::~CSequenceBaseTrack()
{
    // With the collector on, curves, sub-tracks and the store are collected objects and are left
    // to it; the table entries were then dropped through ReleaseWeakRefs.
    if (!g_GCEnabled) {
        for (int32_t i = 0; i < m_embeddedCurveCount; ++i) {
            // The table is asked before the curve is touched, so a curve that has already left it
            // is not deleted again, for instance one that was embedded twice in this track.
            if (!g_AnimCurveManager.ContainsCurve(m_embeddedCurves[i])) continue;
            g_AnimCurveManager.RemoveCurve(m_embeddedCurves[i]);
            delete m_embeddedCurves[i];
        }
        for (CSequenceBaseTrack* sub = m_firstSubTrack; sub != nullptr;) {
            // The next pointer is read before the delete. A dying track does not unlink itself
            // from its parent or siblings, so code that deletes a single track has to detach it
            // first.
            CSequenceBaseTrack* next = sub->m_next;
            delete sub;
            sub = next;
        }
        delete m_keyframeStore;
        if (g_TrackIdMap != nullptr) g_TrackIdMap->Remove(m_trackId);
    }
    MEM_FREE(m_embeddedCurves);
    // Tags are plain objects outside the collector and belong to the track, so they are deleted in
    // both modes. The map's slots are scanned up to its capacity because used ones may lie
    // anywhere.
    if (m_tags != nullptr) {
        TagsMap::Element* entries = m_tags->Entries();
        for (int32_t i = 0; i < m_tags->Capacity(); ++i)
            if (entries[i].IsUsed()) delete entries[i].value;
        delete m_tags;
    }
    MEM_FREE(m_name);
}

// Called from the constructor of CSequenceTrackOf once the store exists. The rows depend on the
// track's type, while the class they are bound to comes from ClassOfKind.
void CSequenceBaseTrack::InitScriptProperties()
{
    const TrackPropertyTable table = SequenceTrack_PropertiesOf(m_type);
    ClassOfKind(m_type).Bind(this, table.rows, table.count);
}

void CSequenceBaseTrack::RemoveFromTables()
{
    // A curve already out of the table may be freed in the same sweep:
    // only one still in it (and so still alive) is looked at.
    for (int32_t i = 0; i < m_embeddedCurveCount; ++i)
        if (g_AnimCurveManager.ContainsCurve(m_embeddedCurves[i])) g_AnimCurveManager.RemoveCurve(m_embeddedCurves[i]);
    if (g_TrackIdMap != nullptr) g_TrackIdMap->Remove(m_trackId);
}

// The id map and the curve table hold plain pointers that do not keep a track or curve alive, so
// the entries must go before the memory does. Otherwise a later link lookup could return a freed
// track.
void CSequenceBaseTrack::ReleaseWeakRefs()
{
    RemoveFromTables();
    ZBObjectBase::ReleaseWeakRefs();
}

bool CSequenceBaseTrack::Mark(uint32_t* bitmap, int32_t bitCount)
{
    // A false result from the base ends the work here, which also stops the walk from going round
    // for ever through parents, siblings and links that lead back to this track.
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    for (int32_t i = 0; i < m_embeddedCurveCount; ++i) GC_PushGrey(m_embeddedCurves[i], false, this);
    // Reporting the parent as well as the children means that a reference to one track anywhere in
    // a tree keeps its whole tree alive.
    if (m_parent != nullptr) GC_PushGrey(m_parent, false, this);
    for (CSequenceBaseTrack* sub = m_firstSubTrack; sub != nullptr; sub = sub->m_next) GC_PushGrey(sub, false, this);
    for (CSequenceBaseTrack* sibling = m_next; sibling != nullptr; sibling = sibling->m_next) GC_PushGrey(sibling, false, this);
    // For a linked track this is the store at the end of the link chain, the one it plays from;
    // for an unlinked track it is its own.
    if (IKeyframeStore* store = GetEffectiveKeyframeStore(this)) GC_PushGrey(store, false, this);
    if (CSequenceBaseTrack* linked = GetLinkedTrack(this)) GC_PushGrey(linked, false, this);
    return true;
}

// The track takes ownership of the tag. An older tag of the same type is deleted, so the map holds
// at most one per type and HasTag or GetLinkedTrack need a single lookup.
void CSequenceBaseTrack::AddTag(TrackTag* tag)
{
    if (m_tags == nullptr) m_tags = new TagsMap(8);
    if (TagsMap::Element* old = m_tags->Find(tag->m_tagType)) {
        delete old->value;
        old->value = tag;
        return;
    }
    m_tags->Insert(tag->m_tagType, tag);
}

void CSequenceBaseTrack::AddEmbeddedCurve(CAnimCurve* curve)
{
    if (m_embeddedCurveCount == m_embeddedCurveCapacity) {
        // Capacity grows 0, 1, 2, 4, 8, so repeated adds seldom reallocate.
        m_embeddedCurveCapacity = m_embeddedCurveCapacity == 0 ? 1 : m_embeddedCurveCapacity * 2;
        m_embeddedCurves = static_cast<CAnimCurve**>(MEM_REALLOC(m_embeddedCurves, sizeof(CAnimCurve*) * size_t(m_embeddedCurveCapacity)));
    }
    m_embeddedCurves[m_embeddedCurveCount++] = curve;
    GC_WriteBarrier(this, curve);
}

CSequenceAudioTrack::~CSequenceAudioTrack()
{
    // The bus is a collected object reported by Mark below, so it is deleted by hand only while
    // the collector is off. The effect of an audio-effect track follows the same rule.
    if (!g_GCEnabled) delete m_bus;
}

bool CSequenceAudioTrack::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!CSequenceBaseTrack::Mark(bitmap, bitCount)) return false;
    if (m_bus != nullptr) GC_PushGrey(m_bus, false, this);
    return true;
}

CSequenceAudioEffectTrack::~CSequenceAudioEffectTrack()
{
    if (!g_GCEnabled) delete m_effect;
}

bool CSequenceAudioEffectTrack::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!CSequenceBaseTrack::Mark(bitmap, bitCount)) return false;
    if (m_effect != nullptr) GC_PushGrey(m_effect, false, this);
    return true;
}

// The concrete class matters to later casts: it fixes the key type of the store, and it decides
// whether the track is a CSequenceParameterTrack. Each constructor also enters the new track in
// the id map.
CSequenceBaseTrack* SequenceTrack_Create(int32_t type)
{
    switch (type) {
    case TRACK_GRAPHIC: return new CSequenceGraphicTrack;
    case TRACK_AUDIO: return new CSequenceAudioTrack;
    case TRACK_REAL: return new CSequenceRealTrack;
    case TRACK_COLOUR: return new CSequenceColorTrack;
    case TRACK_BOOL: return new CSequenceBoolTrack;
    case TRACK_STRING: return new CSequenceStringTrack;
    case TRACK_SEQUENCE: return new CSequenceSequenceTrack;
    case TRACK_CLIP_MASK: return new CSequenceClipMaskTrack;
    case TRACK_CLIP_MASK_MASK: return new CSequenceClipMask_MaskTrack;
    case TRACK_CLIP_MASK_SUBJECT: return new CSequenceClipMask_SubjectTrack;
    case TRACK_GROUP: return new CSequenceGroupTrack;
    case TRACK_SPRITE_FRAMES: return new CSequenceSpriteFramesTrack;
    case TRACK_INSTANCE: return new CSequenceInstanceTrack;
    case TRACK_TEXT: return new CSequenceTextTrack;
    case TRACK_PARTICLE: return new CSequenceParticleTrack;
    case TRACK_AUDIO_EFFECT: return new CSequenceAudioEffectTrack;
    default: return nullptr;
    }
}

// Any two characters followed by RealTrack give 3. The comparison is exact and case-sensitive, and
// 0 is free to mean no match because the track types start at 1.
int32_t SequenceTrack_TypeOfModel(const char* modelName)
{
    // The stored name carries a two-character prefix that is not compared.
    if (modelName == nullptr || std::strlen(modelName) < 2) return 0;
    for (const TrackModel& model : kTrackModels)
        if (std::strcmp(modelName + 2, model.name) == 0) return model.type;
    return 0;
}

// These are the three kinds built on CSequenceParameterTrack, so a true answer also tells that a
// cast to that class is valid.
bool SequenceTrack_IsParameter(int32_t type) { return type == TRACK_REAL || type == TRACK_COLOUR || type == TRACK_AUDIO_EFFECT; }

// ---- links --------------------------------------------------------------------------

CSequenceBaseTrack* GetLinkedTrack(CSequenceBaseTrack* track)
{
    if (track == nullptr || track->m_tags == nullptr) return nullptr;
    TagsMap::Element* found = track->m_tags->Find(TAG_LINK);
    if (found == nullptr) return nullptr;
    auto* link = static_cast<TagLink*>(found->value);
    if (link->m_linkedTrack != nullptr) return link->m_linkedTrack;
    // The target may be created after the track that links to it, so a failed lookup is not
    // remembered. A successful one is cached in the tag and reported to the collector, because the
    // track now refers to its target.
    TrackIdMap::Element* target = TrackIds().Find(link->m_linkedTrackId);
    if (target == nullptr) return nullptr;
    link->m_linkedTrack = target->value;
    GC_WriteBarrier(track, target->value);
    return target->value;
}

// For A to B to C, the fast walker reaches C in the first round, finds no further link in the
// second and C is returned. For A to B and back to A, both walkers stand on A after the second
// round, so the starting track is returned.
CSequenceBaseTrack* SequenceTrack_FollowLinks(CSequenceBaseTrack* track)
{
    // Two walkers at one and two links a step: they meet only on a cycle.
    CSequenceBaseTrack* slow = track;
    CSequenceBaseTrack* fast = track;
    for (;;) {
        for (int32_t i = 0; i < 2; ++i) {
            CSequenceBaseTrack* next = GetLinkedTrack(fast);
            if (next == nullptr) return fast;
            fast = next;
        }
        // The slow walker only takes links the fast one has already passed, so it does not run off
        // the end of the chain.
        slow = GetLinkedTrack(slow);
        if (slow == fast) return track;
    }
}

// A null track gives null. A chain that loops gives the store of the track itself, as if it had no
// link.
IKeyframeStore* GetEffectiveKeyframeStore(CSequenceBaseTrack* track)
{
    return track != nullptr ? SequenceTrack_FollowLinks(track)->GetKeyframeStore() : nullptr;
}

// ---- track lists --------------------------------------------------------------------

void Sequence_AttachTrack(CSequence* sequence, CSequenceBaseTrack* track, bool atEnd) { Attach(sequence, ListOf(sequence), track, atEnd); }

void SequenceTrack_AttachSubTrack(CSequenceBaseTrack* parent, CSequenceBaseTrack* track, bool atEnd)
{
    Attach(parent, ListOf(parent), track, atEnd);
}

void Sequence_DetachTrack(CSequence* sequence, CSequenceBaseTrack* track) { Detach(sequence, ListOf(sequence), track); }

namespace {

// Anything that is not a sequence is taken to be a track, so the caller must pass one of these two
// kinds.
TrackList ListOfHolder(ZBObjectBase* holder)
{
    if (holder->m_kind == OBJECT_KIND_SEQUENCE) return ListOf(static_cast<CSequence*>(holder));
    return ListOf(static_cast<CSequenceBaseTrack*>(holder));
}

} // namespace

int32_t SequenceTrackList_Count(ZBObjectBase* holder)
{
    int32_t count = 0;
    for (CSequenceBaseTrack* track = *ListOfHolder(holder).first; track != nullptr; track = track->m_next) ++count;
    return count;
}

// The walk stops at the end of the list, giving null there. A negative n takes no step and gives
// the first track.
CSequenceBaseTrack* SequenceTrackList_At(ZBObjectBase* holder, int32_t n)
{
    CSequenceBaseTrack* track = *ListOfHolder(holder).first;
    for (int32_t i = 0; track != nullptr && i < n; ++i) track = track->m_next;
    return track;
}

void SequenceTrackList_Replace(ZBObjectBase* holder, int32_t n, CSequenceBaseTrack* track)
{
    const TrackList list = ListOfHolder(holder);
    // The index is resolved before the new track leaves its old place, so n counts positions in
    // the list as the caller saw it. In A, B, C, putting C at 0 replaces A and leaves C, B.
    CSequenceBaseTrack* replaced = SequenceTrackList_At(holder, n);
    if (replaced == nullptr) return Attach(holder, list, track, true);
    // A track written where it already stands stays there.
    if (replaced == track) return;
    // This must come before the neighbours are copied, as the track may itself be one of them. In
    // A, B, C, putting A at 1 first leaves B, C, so A takes a null m_prev and C as m_next, giving
    // A, C. Copied earlier, m_prev would have been A itself.
    LeaveParent(track);
    track->m_prev = replaced->m_prev;
    track->m_next = replaced->m_next;
    if (track->m_prev != nullptr) track->m_prev->m_next = track;
    if (track->m_next != nullptr) track->m_next->m_prev = track;
    if (*list.first == replaced) *list.first = track;
    if (*list.last == replaced) *list.last = track;
    track->m_parent = holder;
    GC_WriteBarrier(holder, track);
    GC_WriteBarrier(track, holder);
    replaced->m_parent = nullptr;
    replaced->m_next = replaced->m_prev = nullptr;
}

void SequenceTrackList_Assign(ZBObjectBase* holder, CSequenceBaseTrack* const* tracks, int32_t count)
{
    const TrackList list = ListOfHolder(holder);
    // The old list is emptied completely before the new one is built, so the final order comes
    // from the array alone. A track that is named in the array is only detached here, since it is
    // attached again below.
    while (*list.first != nullptr) {
        CSequenceBaseTrack* leaving = *list.first;
        bool kept = false;
        for (int32_t i = 0; i < count && !kept; ++i) kept = tracks[i] == leaving;
        Detach(holder, list, leaving);
        if (!kept && !g_GCEnabled) delete leaving;
    }
    for (int32_t i = 0; i < count; ++i) {
        // A repeated track is moved by its second attach instead of being linked twice: A, B, A
        // gives A, then A, B, then B, A.
        Attach(holder, list, tracks[i], true);
        GC_WriteBarrier(holder, tracks[i]);
    }
}

void SequenceTrack_DetachSubTrack(CSequenceBaseTrack* parent, CSequenceBaseTrack* track) { Detach(parent, ListOf(parent), track); }

// ---- sequences ----------------------------------------------------------------------

CSequence::CSequence()
    : m_messageEventKeyframes(new CKeyFrameStore<CMessageEventKey>), m_momentKeyframes(new CKeyFrameStore<CMomentEventKey>)
{
    m_kind = OBJECT_KIND_SEQUENCE;
    GC_WriteBarrier(this, m_messageEventKeyframes);
    GC_WriteBarrier(this, m_momentKeyframes);
    BindNativeMethods(&s_sequencePrototype, "Sequence", "SequencePrototype", kSequenceProperties, kSequencePropertyCount);
    // Each event member starts at -1, so scripts can read them before any function has been bound.
    for (const char* member : kSequenceEventMembers) SetMemberReal(member, -1, 0);
}

CSequence::~CSequence()
{
    if (!g_GCEnabled) {
        delete m_messageEventKeyframes;
        delete m_momentKeyframes;
    }
    MEM_FREE(m_name);
}

bool CSequence::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    GC_PushGrey(m_messageEventKeyframes, false, this);
    GC_PushGrey(m_momentKeyframes, false, this);
    for (CSequenceBaseTrack* track = m_firstTrack; track != nullptr; track = track->m_next) GC_PushGrey(track, false, this);
    return true;
}

void CSequence::WrapHeadPosition(float* head, float* direction, bool* finished, bool* wrapped) const
{
    const float length = m_length;
    *finished = false;
    switch (m_loopMode) {
    case SEQUENCE_PLAY_ONCE:
        // A head at 0 that runs forwards is a play that has just begun, so it is held at 0 without
        // being finished. The other end works the same way for a head that runs backwards.
        if (*head <= 0) {
            *head = 0;
            if (*direction < 0) *finished = *wrapped = true;
        } else if (*head >= length) {
            *head = length;
            if (*direction > 0) *finished = *wrapped = true;
        }
        break;
    case SEQUENCE_PLAY_LOOP:
        // The range includes 0 but not the length: with length 10, a head of 10 becomes 0, 25
        // becomes 5 and -3 becomes 7. With a zero length the head keeps its value.
        if (*head < 0 || *head >= length) {
            *wrapped = true;
            *head = FModPositive(*head, length);
        }
        break;
    case SEQUENCE_PLAY_PINGPONG:
        if (*head < 0 || *head >= length) {
            // Going below 0 is mirrored, so -3 becomes 3 and the play runs forwards again.
            if (*head < 0) *head = -*head;
            const float f = FModPositive(*head, length);
            // The parity of the passes over the length, kept in floats so a
            // far-off head or a zero length has no integer to overflow.
            const bool odd = length > 0 && std::fmod(std::trunc(*head / length), 2.0f) != 0;
            // An odd number of passes means the head is on its way back. With length 10, a head of
            // 12 has made one pass with 2 left over, giving 8 and direction -1; 23 has made two,
            // giving 3 and direction 1. A zero length counts as even, so the head stays where it
            // is.
            if (odd) {
                *head = length - f;
                *direction = -1;
            } else {
                *head = f;
                *direction = 1;
            }
            *wrapped = true;
        }
        break;
    default: break;
    }
}

CKeyFrameStore<CSpriteFramesTrackKey>* Sequence_SpriteFrames(const CSequence* sequence)
{
    // The type check is what makes the cast below valid, as the store's key class follows from the
    // track type. Sprite-frames tracks further down the list are not looked for.
    if (sequence == nullptr || sequence->m_firstTrack == nullptr || sequence->m_firstTrack->m_type != TRACK_SPRITE_FRAMES) return nullptr;
    return static_cast<CKeyFrameStore<CSpriteFramesTrackKey>*>(sequence->m_firstTrack->GetKeyframeStore());
}

const CSpriteFramesTrackKey* Sequence_SpriteFrameKeyAt(const CSequence* sequence, float position, bool atEndIsLast)
{
    const CKeyFrameStore<CSpriteFramesTrackKey>* store = Sequence_SpriteFrames(sequence);
    if (store == nullptr || store->m_keyframeCount == 0) return nullptr;
    const int32_t last = store->m_keyframeCount - 1;
    // With length 10 and atEndIsLast set, position 10 gives the last keyframe even if that
    // keyframe ends earlier. Without it, a position that no keyframe holds gives null.
    const int32_t at = atEndIsLast && position >= sequence->m_length ? last : KeyframeStore_FindKeyframeHolding(store, position);
    return at >= 0 ? store->KeyframeAt(at)->First() : nullptr;
}

float CSequenceBaseTrack::ImageIndexAt(float position)
{
    if (m_type != TRACK_SPRITE_FRAMES) return -1;
    // Reads the track's own store and does not follow links, unlike GetEffectiveKeyframeStore.
    const auto* store = static_cast<const CKeyFrameStore<CSpriteFramesTrackKey>*>(m_keyframeStore);
    const int32_t k = KeyframeStore_FindKeyframeHolding(store, position);
    if (k < 0) return -1;
    const Keyframe<CSpriteFramesTrackKey>* held = store->KeyframeAt(k);
    const Keyframe<CSpriteFramesTrackKey>* next = k + 1 < store->m_keyframeCount ? store->KeyframeAt(k + 1) : nullptr;
    const CSpriteFramesTrackKey* a = held->First();
    const CSpriteFramesTrackKey* b = next != nullptr ? next->First() : nullptr;
    // Image 2 at frame 0 and image 6 at frame 4 give, at position 1, 2 + 1/4 * 4 = 3. The result
    // is a fraction in general, so a caller that needs a whole image has to round it.
    if (a != nullptr && b != nullptr)
        return float(a->m_imageIndex) +
               (position - held->m_frame) / (next->m_frame - held->m_frame) * float(b->m_imageIndex - a->m_imageIndex);
    // With no next key to blend towards, the index rises by one image over the keyframe's own
    // length: image 7 from frame 10 with length 5 gives 7.4 at position 12. A zero length counts
    // as 1 to keep the division defined.
    if (a != nullptr) {
        const float start = held->m_frame;
        const float end = start + (held->m_length != 0 ? held->m_length : 1);
        return float(a->m_imageIndex) + (position - start) / (end - start);
    }
    return b != nullptr ? float(b->m_imageIndex) : -1;
}
