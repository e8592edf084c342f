/*
 * Builds keys, keyframes and stores, keeps a store's keyframes in frame order, searches them by
 * position and reports their references to the collector. A store holds two arrays in step,
 * keyframe pointers and their frames, and each keyframe holds a map from channel to key.
 * AddKeyframe and InstallKeyframes write both arrays; the searches call SyncFrames before they
 * read them, which sorts again if the shared g_KeyframeFramesEpoch has moved on and a frame no
 * longer fits. Changes travel upwards as stamps, from keys or the curves they name to the
 * keyframe, and from keyframes to the store.
 */
#include "sequence/Sequence_Keyframes.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "code/Code_Prototypes.h"
#include "code/GC.h"
#include "sequence/AnimCurve.h"
#include "sequence/Sequence_Main.h"
#include "sequence/Sequence_Instance.h"
#include "sequence/Sequence_Properties.h"

namespace {

// One pair of names per key class, shared by its instances: each constructor below hands its pair
// to Bind together with the property rows of its kind.
SequenceClassNames s_graphicKey{"SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype"};
SequenceClassNames s_audioKey{"SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype"};
SequenceClassNames s_realKey{"SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype"};
SequenceClassNames s_colourKey{"SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype"};
SequenceClassNames s_audioEffectKey{"SequenceAudioEffectKeyframeData", "SequenceAudioEffectKeyframeDataPrototype"};
SequenceClassNames s_boolKey{"SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype"};
SequenceClassNames s_stringKey{"SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype"};
SequenceClassNames s_sequenceKey{"SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype"};
SequenceClassNames s_spriteFramesKey{"SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype"};
SequenceClassNames s_instanceKey{"SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype"};
SequenceClassNames s_textKey{"SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype"};
SequenceClassNames s_particleKey{"SequenceParticleKeyframeData", "SequenceParticleKeyframeDataPrototype"};
SequenceClassNames s_messageKey{"SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype"};
SequenceClassNames s_momentKey{"SequenceKeyframeData", "SequenceKeyframeDataPrototype"};
// One slot for keyframes and one for stores, whatever key class they are made for: the base
// constructors bind through these, so the template argument plays no part in it.
ZBObjectBase* s_keyframePrototype = nullptr;
ZBObjectBase* s_storePrototype = nullptr;


// The last index i of the sorted frames with frame(i) <= position (or
// < position when not inclusive); 0 when there is none. On sorted frames
// this is the index the engine's bisection settles on; it halves the range
// a fixed number of times and picks each half without a branch, as the
// comparisons of a search follow no pattern a predictor could learn.
template <bool Inclusive> int32_t LastAtOrBefore(const float* frames, int32_t count, float position)
{
    // The answer stays within the n frames from base on. For frames 0, 10, 20, 30 and position 25,
    // half is 2 and 20 fits, so base moves to index 2; then half is 1 and 30 does not fit, so the
    // result is 2. The first frame is never tested, so callers must rule out a position before it
    // themselves.
    const float* base = frames;
    for (int32_t n = count; n > 1;) {
        const int32_t half = n / 2;
        const float frame = base[half];
        base = (Inclusive ? frame <= position : frame < position) ? base + half : base;
        // Shrinks by the same amount whichever half was taken, so the number of rounds depends on
        // count alone. With n = 3 a refused probe leaves 2 frames, one of them the refused one; it
        // is probed once more and refused again, which cannot change the result.
        n -= half;
    }
    return int32_t(base - frames);
}

// The span a keyframe holds: its length, or up to the next keyframe when it
// stretches (for ever for the last).
float HeldSpan(const IKeyframeStore* store, int32_t i)
{
    const CKeyframe* keyframe = store->m_keyframes[i];
    if (!keyframe->m_stretch) return keyframe->m_length;
    // m_length plays no part once a keyframe stretches: with frames 10 and 25 the first holds 15.
    // Adding an ordinary frame to FLT_MAX rounds back to FLT_MAX, so the sum stays finite and
    // above ordinary positions.
    return i + 1 < store->m_keyframeCount ? store->m_keyframes[i + 1]->m_frame - keyframe->m_frame : FLT_MAX;
}

// A key's class with the property rows of its kind.
void BindKey(SequenceClassNames& names, ZBObjectBase* key, int32_t kind)
{
    const TrackPropertyTable table = TrackKey_PropertiesOf(kind);
    names.Bind(key, table.rows, table.count);
}

} // namespace

// ---- keys ---------------------------------------------------------------------------

CTrackKeyBase::CTrackKeyBase() { m_kind = OBJECT_KIND_TRACK_KEY; }

// The kind given here picks the property rows, so it has to be the one that Sequence_WithKeyClass
// and the loader's ReadKey pair with the same class.
CGraphicTrackKey::CGraphicTrackKey() { BindKey(s_graphicKey, this, TRACK_GRAPHIC); }
CAudioTrackKey::CAudioTrackKey() { BindKey(s_audioKey, this, TRACK_AUDIO); }
CRealTrackKey::CRealTrackKey() { BindKey(s_realKey, this, TRACK_REAL); }
CColorTrackKey::CColorTrackKey() { BindKey(s_colourKey, this, TRACK_COLOUR); }
CAudioEffectTrackKey::CAudioEffectTrackKey() { BindKey(s_audioEffectKey, this, TRACK_AUDIO_EFFECT); }
CBoolTrackKey::CBoolTrackKey() { BindKey(s_boolKey, this, TRACK_BOOL); }
CStringTrackKey::CStringTrackKey() { BindKey(s_stringKey, this, TRACK_STRING); }
CSequenceTrackKey::CSequenceTrackKey() { BindKey(s_sequenceKey, this, TRACK_SEQUENCE); }
CSpriteFramesTrackKey::CSpriteFramesTrackKey() { BindKey(s_spriteFramesKey, this, TRACK_SPRITE_FRAMES); }
CInstanceTrackKey::CInstanceTrackKey() { BindKey(s_instanceKey, this, TRACK_INSTANCE); }
CTextTrackKey::CTextTrackKey() { BindKey(s_textKey, this, TRACK_TEXT); }
CParticleTrackKey::CParticleTrackKey() { BindKey(s_particleKey, this, TRACK_PARTICLE); }
CMessageEventKey::CMessageEventKey() { BindKey(s_messageKey, this, KEY_MESSAGE_EVENT); }

CMomentEventKey::CMomentEventKey()
{
    BindKey(s_momentKey, this, KEY_MOMENT);
    // The member exists from the start with -1, the value it keeps when the moment's name finds no
    // script function; otherwise the loader's BindMoment replaces it with a method.
    SetMemberReal("event", -1, 0);
}

// Texts are plain memory owned by the key, so they are freed with the collector on or off, unlike
// the embedded curve of CCurveKeyBase.
CStringTrackKey::~CStringTrackKey() { MEM_FREE(m_value); }
CTextTrackKey::~CTextTrackKey() { MEM_FREE(m_text); }
// BindMoment frees the name and clears the pointer, so what is left here is a name that was never
// put through binding.
CMomentEventKey::~CMomentEventKey() { MEM_FREE(m_eventName); }

CMessageEventKey::~CMessageEventKey()
{
    for (int32_t i = 0; i < m_eventCount && m_events != nullptr; ++i) MEM_FREE(m_events[i]);
    MEM_FREE(m_events);
}

CCurveKeyBase::~CCurveKeyBase()
{
    // A key's own curve lives as long as the key; the collector frees it
    // when it runs.
    if (!g_GCEnabled) delete m_embeddedCurve;
}

bool CCurveKeyBase::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    // The key stores an index, not a pointer, so the curve is looked up at each marking, and an
    // index that finds no curve pushes nothing. Both references are reported whatever
    // m_curveEmbedded says.
    if (CAnimCurve* curve = g_AnimCurveManager.GetCurve(m_curve)) GC_PushGrey(curve, false, this);
    if (m_embeddedCurve != nullptr) GC_PushGrey(m_embeddedCurve, false, this);
    return true;
}

bool CSequenceTrackKey::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    // A sequence named only by index would otherwise be invisible to the collector while this key
    // can still play it.
    if (CSequence* sequence = g_SequenceManager.GetSequence(m_sequence)) GC_PushGrey(sequence, false, this);
    return true;
}

// ---- keyframes ----------------------------------------------------------------------

KeyframeChannelMap* KeyframeChannelMap_Create() { return new KeyframeChannelMap(1); }

CTrackKeyBase* TrackKey_Create(int32_t kind)
{
    CTrackKeyBase* key = nullptr;
    // The lambda's argument is a null pointer that merely carries the type K and must not be read.
    // For a kind without a key class the lambda does not run, and key stays null.
    Sequence_WithKeyClass(kind, [&key]<typename K>(K*) { key = new K; });
    return key;
}

CKeyframe* Keyframe_Create(int32_t kind)
{
    CKeyframe* keyframe = nullptr;
    // Picks the keyframe class by key kind: kind 3 gives a Keyframe<CRealTrackKey>, which passes
    // true for changesByCurve, while kind 4, colour, passes false.
    Sequence_WithKeyClass(kind, [&keyframe]<typename K>(K*) { keyframe = new Keyframe<K>; });
    return keyframe;
}

// The map is there from the start, if empty, so Mark, Refresh and FirstKey can walk it without a
// null test. TakeChannels swaps in the filled one.
CKeyframe::CKeyframe(bool changesByCurve) : m_channels(KeyframeChannelMap_Create()), m_changesByCurve(changesByCurve)
{
    m_kind = OBJECT_KIND_KEYFRAME;
    BindNativeMethods(&s_keyframePrototype, "SequenceKeyframe", "SequenceKeyframePrototype", kKeyframeProperties, kKeyframePropertyCount);
}

CKeyframe::~CKeyframe() { delete m_channels; }

bool CKeyframe::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    // The walk goes over slots up to Capacity, free ones included, so IsUsed has to be asked
    // before the value is read.
    const KeyframeChannelMap::Element* entries = m_channels->Entries();
    for (int32_t i = 0; i < m_channels->Capacity(); ++i)
        if (entries[i].IsUsed() && entries[i].value != nullptr) GC_PushGrey(entries[i].value, false, this);
    return true;
}

void CKeyframe::Refresh()
{
    const int32_t since = m_changeStamp;
    // Starts from the keyframe's own stamp, so a change made to the keyframe itself is kept beside
    // those of its keys.
    int32_t stamp = since;
    const KeyframeChannelMap::Element* entries = m_channels->Entries();
    for (int32_t i = 0; i < m_channels->Capacity(); ++i) {
        if (!entries[i].IsUsed() || entries[i].value == nullptr) continue;
        // Colour keys also derive from CCurveKeyBase, yet they take this branch: just real and
        // audio-effect keyframes are built with m_changesByCurve set.
        if (!m_changesByCurve) {
            Sequence_FoldStamp(entries[i].value, &stamp);
            continue;
        }
        // Real and audio-effect keys change through the table curves they
        // name; constant and embedded ones report nothing here.
        const auto* key = static_cast<const CCurveKeyBase*>(entries[i].value);
        // The cast holds because m_changesByCurve is set solely for key classes derived from
        // CCurveKeyBase. Setting it for another class would read m_curve from an object without
        // one.
        Sequence_FoldStamp(g_AnimCurveManager.GetCurve(key->m_curve), &stamp);
    }
    m_changeStamp = stamp;
}

CTrackKeyBase* CKeyframe::FirstKey() const
{
    const KeyframeChannelMap::Element* entries = m_channels->Entries();
    // Slot order is not channel order, so with several channels this may be any of them. A used
    // slot with a null value ends the search and gives null.
    for (int32_t i = 0; i < m_channels->Capacity(); ++i)
        if (entries[i].IsUsed()) return entries[i].value;
    return nullptr;
}

void CKeyframe::TakeChannels(KeyframeChannelMap* channels)
{
    // Ownership of the new map passes to the keyframe here. The old map goes without its keys, and
    // the argument must not be the map already held, as it would be read after being deleted. The
    // barriers then tell the collector of keys that this keyframe has just begun to refer to.
    delete m_channels;
    m_channels = channels;
    const KeyframeChannelMap::Element* entries = m_channels->Entries();
    for (int32_t i = 0; i < m_channels->Capacity(); ++i)
        if (entries[i].IsUsed() && entries[i].value != nullptr) GC_WriteBarrier(this, entries[i].value);
}

// ---- stores -------------------------------------------------------------------------

IKeyframeStore::IKeyframeStore()
{
    m_kind = OBJECT_KIND_KEYFRAME_STORE;
    BindNativeMethods(&s_storePrototype, "SequenceKeyframeStore", "___struct___", nullptr, 0);
    // Script reads and writes of "keyframes" pass through these two functions rather than touching
    // m_keyframes directly.
    SetMemberObject("keyframes", Property_Create(this, KeyframeStore_GetKeyframes, KeyframeStore_SetKeyframes), 0);
}

IKeyframeStore::~IKeyframeStore()
{
    // With the collector on, the keyframes are its objects to free, and deleting them here would
    // free them twice. The two arrays are plain memory and go either way.
    if (!g_GCEnabled) {
        for (int32_t i = 0; i < m_keyframeCount; ++i) delete m_keyframes[i];
    }
    MEM_FREE(m_keyframes);
    MEM_FREE(m_frames);
    m_keyframeCount = 0;
}

bool IKeyframeStore::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    for (int32_t i = 0; i < m_keyframeCount; ++i)
        if (m_keyframes[i] != nullptr) GC_PushGrey(m_keyframes[i], false, this);
    return true;
}

void IKeyframeStore::Refresh()
{
    int32_t stamp = m_changeStamp;
    for (int32_t i = 0; i < m_keyframeCount; ++i) Sequence_FoldStamp(m_keyframes[i], &stamp);
    m_changeStamp = stamp;
}

void IKeyframeStore::InstallKeyframes(CKeyframe* const* keyframes, int32_t count)
{
    // Both arrays share one capacity, so they must grow together. It is rounded up to a power of
    // two: 5 keyframes take room for 8.
    if (count > m_keyframeCapacity) {
        int32_t capacity = 1;
        while (capacity < count) capacity *= 2;
        m_keyframes = static_cast<CKeyframe**>(MEM_REALLOC(m_keyframes, sizeof(CKeyframe*) * size_t(capacity)));
        m_frames = static_cast<float*>(MEM_REALLOC(m_frames, sizeof(float) * size_t(capacity)));
        m_keyframeCapacity = capacity;
    }
    // The store's own array may be passed back, in which case there is nothing to copy. memmove
    // also allows a part of that array, so long as the store need not grow, since the realloc
    // above would leave such a pointer dangling.
    if (keyframes != m_keyframes) std::memmove(m_keyframes, keyframes, sizeof(CKeyframe*) * size_t(count));
    m_keyframeCount = count;
    for (int32_t i = 0; i < count; ++i) GC_WriteBarrier(this, m_keyframes[i]);
    // Needed even for a list already in order: up to here just the pointers were copied, and the
    // sort is what refills m_frames.
    SortKeyframes();
}

// Starts at 0 like the m_framesEpoch of a new store, so a new store counts as in step until a
// script moves a keyframe.
int32_t g_KeyframeFramesEpoch = 0;

void IKeyframeStore::SyncFrames() const
{
    // The epoch is shared by all stores, so one moved keyframe makes each store check itself once,
    // at its next search; until the next change this test is the whole cost.
    if (m_framesEpoch == g_KeyframeFramesEpoch) return;
    m_framesEpoch = g_KeyframeFramesEpoch;
    for (int32_t i = 0; i < m_keyframeCount; ++i) {
        // The copy must match the keyframe and must not fall below its neighbour; equal frames
        // pass. The first mismatch is enough, because the sort puts the whole store right.
        if (m_frames[i] == m_keyframes[i]->m_frame && (i == 0 || m_frames[i - 1] <= m_frames[i])) continue;
        // The searches are const, but the sort reorders the arrays and marks the store changed, so
        // indices taken before a search may name other keyframes after it.
        const_cast<IKeyframeStore*>(this)->SortKeyframes();
        return;
    }
}

void IKeyframeStore::SortKeyframes()
{
    std::stable_sort(m_keyframes, m_keyframes + m_keyframeCount, [](const CKeyframe* a, const CKeyframe* b) { return a->m_frame < b->m_frame; });
    // The copies are rebuilt after the sort, from the new order; done before it, they would
    // describe the old one.
    for (int32_t i = 0; i < m_keyframeCount; ++i) m_frames[i] = m_keyframes[i]->m_frame;
    MarkChanged();
}

bool IKeyframeStore::AddKeyframe(float frame, float length, bool stretch, bool disabled, KeyframeChannelMap* channels)
{
    // The insertion point is the first keyframe with a greater frame, or the end. With frames 0,
    // 10, 20 a new 15 goes to index 2. The duplicate test comes before anything is allocated or
    // moved, so on false the map still belongs to the caller.
    int32_t at = m_keyframeCount;
    for (int32_t i = 0; i < m_keyframeCount; ++i) {
        if (m_keyframes[i]->m_frame == frame) return false;
        if (at == m_keyframeCount && m_keyframes[i]->m_frame > frame) at = i;
    }
    if (m_keyframeCount == m_keyframeCapacity) {
        m_keyframeCapacity = m_keyframeCapacity == 0 ? 1 : m_keyframeCapacity * 2;
        m_keyframes = static_cast<CKeyframe**>(MEM_REALLOC(m_keyframes, sizeof(CKeyframe*) * size_t(m_keyframeCapacity)));
        m_frames = static_cast<float*>(MEM_REALLOC(m_frames, sizeof(float) * size_t(m_keyframeCapacity)));
    }
    // Both arrays open the gap at the same index, or m_frames would no longer describe
    // m_keyframes. The ranges overlap, hence memmove.
    std::memmove(m_keyframes + at + 1, m_keyframes + at, sizeof(CKeyframe*) * size_t(m_keyframeCount - at));
    std::memmove(m_frames + at + 1, m_frames + at, sizeof(float) * size_t(m_keyframeCount - at));
    m_frames[at] = frame;
    ++m_keyframeCount;
    // The concrete store picks the class, which is what makes the static_cast in KeyframeAt valid.
    CKeyframe* keyframe = NewKeyframe();
    keyframe->m_frame = frame;
    keyframe->m_length = length;
    keyframe->m_stretch = stretch;
    keyframe->m_disabled = disabled;
    keyframe->TakeChannels(channels);
    m_keyframes[at] = keyframe;
    GC_WriteBarrier(this, keyframe);
    keyframe->MarkChanged();
    MarkChanged();
    return true;
}

bool IKeyframeStore::FindKeyframesInSpan(float from, float to, int32_t* firstIndex, int32_t* lastIndex, float direction, bool includeEnd,
                                         float limit) const
{
    if (m_keyframeCount == 0) return false;
    SyncFrames();
    const bool reversed = from > to;
    const float lo = reversed ? to : from;
    const float hi = reversed ? from : to;
    const bool forward = direction > 0;
    // Forward moves cover [lo, hi), backward ones (lo, hi], so that two moves meeting at a frame
    // do not both count a moment there. With moments at 10 and 20, going 10 to 20 finds just 10
    // and the next move finds 20. includeEnd closes the open side when it lies on 0 or on limit,
    // where no further move would pick it up.
    const bool lowInclusive = forward || (includeEnd && lo == 0);
    const bool highInclusive = !forward || (includeEnd && hi == limit);
    const float firstFrame = m_frames[0];
    // Has to come first: LastAtOrBefore gives 0 when no frame fits, which would pass for a hit on
    // the first keyframe.
    if (firstFrame > hi || (firstFrame == hi && !highInclusive)) return false;
    int32_t first = LastAtOrBefore<true>(m_frames, m_keyframeCount, lo);
    const float end = m_keyframes[first]->m_frame + m_keyframes[first]->m_length;
    // The keyframe begun at or before lo counts if its length still reaches lo; otherwise the run
    // starts at the next one. m_stretch is not considered here.
    if (end < lo || (end == lo && !lowInclusive)) ++first;
    const int32_t last = highInclusive ? LastAtOrBefore<true>(m_frames, m_keyframeCount, hi)
                                       : LastAtOrBefore<false>(m_frames, m_keyframeCount, hi);
    // Empty when the span lies in a gap: with a keyframe at 0 of length 2 and another at 10, the
    // span 4 to 8 gives first 1 and last 0. The outputs are written on success alone, and swapped
    // when from > to so that they follow the travel.
    if (last < first) return false;
    *firstIndex = reversed ? last : first;
    *lastIndex = reversed ? first : last;
    return true;
}

bool IKeyframeStore::FindCrossedKeyframes(int32_t loopmode, float inverseSpeed, float length, float from, float to, float direction,
                                          int32_t firstIndex[2], int32_t lastIndex[2], bool includeEnds, bool wrapped) const
{
    // Run 0 is the stretch before a wrap or turn, run 1 the one after it. A run that finds nothing
    // keeps -1 in both places, which is how the caller tells them apart when the result is true.
    firstIndex[0] = firstIndex[1] = lastIndex[0] = lastIndex[1] = -1;
    auto span = [&](float a, float b, int32_t run, float d, bool e, float l) {
        return FindKeyframesInSpan(a, b, &firstIndex[run], &lastIndex[run], d, e, l);
    };
    const float step = inverseSpeed > 0 ? 1 / inverseSpeed : 0;
    const bool forward = direction > 0;
    bool found = false;
    switch (loopmode) {
    case SEQUENCE_PLAY_ONCE: return span(from, to, 0, direction, includeEnds, length);
    case SEQUENCE_PLAY_LOOP:
        if (forward ? !wrapped && from <= to : !wrapped && to <= from) return span(from, to, 0, direction, includeEnds, length);
        if (forward) {
            // With length 60, a forward move from 58 to 3 gives the runs 58 to 60 and 0 to 3. A
            // head already on the end is not searched there again, for with includeEnds the move
            // that reached it has closed over that end.
            if (!(includeEnds && from == length)) found = span(from, length, 0, direction, includeEnds, length);
            // The call stands before found on purpose: the other way round, a hit in run 0 would
            // skip the search of run 1.
            return span(0, to, 1, direction, includeEnds, length) || found;
        }
        if (!(includeEnds && from == 0)) found = span(from, 0, 0, direction, includeEnds, length);
        return span(length, to, 1, direction, includeEnds, length) || found;
    case SEQUENCE_PLAY_PINGPONG:
        // A move shorter than nearly a whole step turned inside the step,
        // whether or not the caller saw the bounce.
        if (forward ? !wrapped && from <= to && to - from >= 0.99f * step : !wrapped && to <= from && from - to >= 0.99f * step)
            return span(from, to, 0, direction, false, -1);
        // Direction is the one after the turn, so the first run goes the opposite way. Moving
        // forward from 3 to 2 by way of 0 gives (0, 3] backwards, then [0, 2): the turning point
        // falls to run 1 alone, while a moment at 1 is crossed twice and appears in both.
        if (forward) {
            if (!(includeEnds && from <= 0)) found = span(from, 0, 0, -direction, false, -1);
            return span(0, to, 1, direction, includeEnds, length) || found;
        }
        if (!(includeEnds && from >= length)) found = span(from, length, 0, -direction, false, -1);
        return span(length, to, 1, direction, includeEnds, length) || found;
    default: return false;
    }
}

namespace {

// The binary search of the keyframe holding a position; its last probe is
// left in *last.
int32_t SearchHolding(const IKeyframeStore* store, float position, int32_t* last)
{
    const int32_t count = store != nullptr ? store->m_keyframeCount : 0;
    *last = -1;
    if (count > 0) store->SyncFrames();
    if (count == 0) return -1;
    auto holds = [&](int32_t i) {
        const float frame = store->m_keyframes[i]->m_frame;
        // Half open: a keyframe at 10 of length 5 holds 10 but not 15, and one of length 0 holds
        // nothing.
        return frame <= position && position < frame + HeldSpan(store, i);
    };
    int32_t low = 0, high = count, mid = count / 2;
    // Ends when low and high are neighbours. With frames 0, 10, 20, 30 of length 5 and position
    // 17, mid goes 2, then 1, and stays 1, which does not hold 17. A single keyframe skips the
    // loop altogether, so the test after it is needed too.
    while (low != mid) {
        if (holds(mid)) return mid;
        if (position < store->m_keyframes[mid]->m_frame) high = mid;
        else low = mid;
        mid = (low + high) / 2;
    }
    *last = mid;
    return holds(mid) ? mid : -1;
}

} // namespace

int32_t KeyframeStore_FindKeyframeHolding(const IKeyframeStore* store, float position)
{
    int32_t last;
    return SearchHolding(store, position, &last);
}

float KeyframeStore_HeldLength(const IKeyframeStore* store, int32_t index, float end)
{
    const CKeyframe* keyframe = store->At(index);
    if (!keyframe->m_stretch) return keyframe->m_length;
    if (index + 1 < store->m_keyframeCount) return store->At(index + 1)->m_frame - keyframe->m_frame;
    // Measured against the given end where HeldSpan says for ever, so the result is a usable
    // length. It is not clamped: a keyframe that starts past end gives a negative one.
    return end - keyframe->m_frame;
}

int32_t KeyframeStore_FindKeyframeAt(const IKeyframeStore* store, float position, float length)
{
    int32_t mid;
    const int32_t found = SearchHolding(store, position, &mid);
    if (found >= 0 || mid < 0) return found;
    // The end of the sequence belongs to the last keyframe.
    const float end = store->m_keyframes[mid]->m_frame + HeldSpan(store, mid);
    // The half-open test leaves out the very end. With a last keyframe at 50 of length 10 and a
    // sequence length of 60, position 60 is held by nothing, and this gives it to that keyframe.
    // The comparisons are exact, so a keyframe ending short of the length does not qualify.
    return mid == store->m_keyframeCount - 1 && position == length && end == length ? mid : -1;
}
