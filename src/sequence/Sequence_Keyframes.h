// Keyframe stores, keyframes and the fourteen key classes.
//
// Invariants:
//   - a store filled through AddKeyframe holds its keyframes in strictly
//     increasing frame order; its array grows by doubling and never shrinks;
//   - m_frames[i] is keyframe i's frame: the searches read the frames side
//     by side rather than chase a pointer per probe, so a keyframe's frame
//     changes only through its store (AddKeyframe, InstallKeyframes), or
//     through the script view, which bumps g_KeyframeFramesEpoch so that
//     the store sorts itself again before its next search;
//   - a keyframe owns its channel map, not the keys in it; a store owns its
//     array, and with the collector off also its keyframes;
//   - FindCrossedKeyframes allocates nothing.
#pragma once

#include <cstdint>

#include "platform/HashMap.h"
#include "sequence/Sequence_Base.h"

class CAnimCurve;

// Key kinds: the track kinds, 15 message events, 16 moments.
enum : int32_t { KEY_MESSAGE_EVENT = 15, KEY_MOMENT = 16 };

class CTrackKeyBase : public CSequenceBaseClass {
public:
    CTrackKeyBase();
    virtual void InitScriptProperties() {}
    int32_t m_channel = -1;
};

class CGraphicTrackKey final : public CTrackKeyBase {
public:
    CGraphicTrackKey();
    int32_t m_spriteIndex = -1;
};

class CAudioTrackKey final : public CTrackKeyBase {
public:
    CAudioTrackKey();
    int32_t m_soundIndex = -1, m_emitterIndex = -1, m_playbackMode = 0;
};

// The keys that a curve may drive: a constant value, a curve of the curve
// table or a curve of their own.
class CCurveKeyBase : public CTrackKeyBase {
public:
    ~CCurveKeyBase() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    bool m_curveEmbedded = false;
    int32_t m_curve = -1;
    CAnimCurve* m_embeddedCurve = nullptr;
};

class CRealTrackKey final : public CCurveKeyBase {
public:
    CRealTrackKey();
    float m_value = 0;
};

class CColorTrackKey final : public CCurveKeyBase {
public:
    CColorTrackKey();
    uint32_t m_colour = 0xFFFFFFFF; // red in the lowest byte, alpha in the highest
};

class CAudioEffectTrackKey final : public CCurveKeyBase {
public:
    CAudioEffectTrackKey();
    float m_value = 0;
};

class CBoolTrackKey final : public CTrackKeyBase {
public:
    CBoolTrackKey();
    bool m_value = false;
};

class CStringTrackKey final : public CTrackKeyBase {
public:
    CStringTrackKey();
    ~CStringTrackKey() override;
    char* m_value = nullptr;
};

class CSequenceTrackKey final : public CTrackKeyBase {
public:
    CSequenceTrackKey();
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    int32_t m_sequence = -1;
};

class CSpriteFramesTrackKey final : public CTrackKeyBase {
public:
    CSpriteFramesTrackKey();
    int32_t m_imageIndex = 0;
};

class CInstanceTrackKey final : public CTrackKeyBase {
public:
    CInstanceTrackKey();
    int32_t m_objectIndex = -1;
};

class CTextTrackKey final : public CTrackKeyBase {
public:
    CTextTrackKey();
    ~CTextTrackKey() override;
    char* m_text = nullptr;
    bool m_wrap = false;
    int32_t m_wrapMode = 0;
    int32_t m_alignment = 0; // horizontal in the low 8 bits, vertical above
    int32_t m_origin = 0;
    int32_t m_fontIndex = -1;
};

class CParticleTrackKey final : public CTrackKeyBase {
public:
    CParticleTrackKey();
    int32_t m_particleSystemIndex = -1;
};

class CMessageEventKey final : public CTrackKeyBase {
public:
    CMessageEventKey();
    ~CMessageEventKey() override;
    int32_t m_eventCount = 0;
    char** m_events = nullptr; // owned, each owned
};

class CMomentEventKey final : public CTrackKeyBase {
public:
    CMomentEventKey();
    ~CMomentEventKey() override;
    char* m_eventName = nullptr; // kept until the event functions are bound
};

using KeyframeChannelMap = CHashMap<int32_t, CTrackKeyBase*, IntMapTraits>;
KeyframeChannelMap* KeyframeChannelMap_Create();

// A span of sequence time with one key per channel. The keys of real and
// audio-effect tracks report changes through the curves they name.
class CKeyframe : public CSequenceBaseClass {
public:
    explicit CKeyframe(bool changesByCurve);
    ~CKeyframe() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Refresh() override;
    // The key of the first occupied entry of the channel map; null for none.
    CTrackKeyBase* FirstKey() const;
    // Hands the keyframe its channel map in place of the empty one.
    void TakeChannels(KeyframeChannelMap* channels);
    // Is the key of the class this keyframe's channels hold?
    virtual bool TakesKey(const CTrackKeyBase* key) const = 0;

    float m_frame = 0;
    float m_length = 0;
    bool m_stretch = false;
    bool m_disabled = false;
    KeyframeChannelMap* m_channels;
    bool m_changesByCurve;
};

template <typename K> class Keyframe final : public CKeyframe {
public:
    Keyframe() : CKeyframe(kChangesByCurve) {}
    K* First() const { return static_cast<K*>(FirstKey()); }
    bool TakesKey(const CTrackKeyBase* key) const override { return dynamic_cast<const K*>(key) != nullptr; }

private:
    static constexpr bool kChangesByCurve = __is_same(K, CRealTrackKey) || __is_same(K, CAudioEffectTrackKey);
};

class IKeyframeStore : public CSequenceBaseClass {
public:
    IKeyframeStore();
    ~IKeyframeStore() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Refresh() override;
    virtual int32_t GetKeyframeCount() const { return m_keyframeCount; }
    // The keyframes a head that moved from `from` to `to` in one step
    // crossed, as up to two runs listed in the direction of travel.
    virtual bool FindCrossedKeyframes(int32_t loopmode, float inverseSpeed, float length, float from, float to, float direction,
                                      int32_t firstIndex[2], int32_t lastIndex[2], bool includeEnds, bool wrapped) const;
    bool FindKeyframesInSpan(float from, float to, int32_t* firstIndex, int32_t* lastIndex, float direction, bool includeEnd,
                             float limit) const;
    // Inserts a keyframe in frame order with the map; false, taking
    // nothing, when a keyframe has exactly this frame.
    bool AddKeyframe(float frame, float length, bool stretch, bool disabled, KeyframeChannelMap* channels);
    CKeyframe* At(int32_t i) const { return m_keyframes[i]; }
    // Takes these keyframes in place of its own, sorted by frame (stably,
    // as given for equal frames), their frames copied beside them.
    void InstallKeyframes(CKeyframe* const* keyframes, int32_t count);
    // Puts the keyframes back in frame order after one's frame changed.
    void SortKeyframes();
    // Sorts again when a script moved a keyframe since the last look: the
    // searches call it first.
    void SyncFrames() const;
    // Is the keyframe of the class this store holds?
    virtual bool TakesKeyframe(const CKeyframe* keyframe) const = 0;

    CKeyframe** m_keyframes = nullptr;
    int32_t m_keyframeCount = 0;
    int32_t m_keyframeCapacity = 0;
    float* m_frames = nullptr; // the keyframes' frames, in step with m_keyframes
    mutable int32_t m_framesEpoch = 0;

protected:
    virtual CKeyframe* NewKeyframe() const = 0;
};

template <typename K> class CKeyFrameStore final : public IKeyframeStore {
public:
    Keyframe<K>* KeyframeAt(int32_t i) const { return static_cast<Keyframe<K>*>(At(i)); }
    bool TakesKeyframe(const CKeyframe* keyframe) const override { return dynamic_cast<const Keyframe<K>*>(keyframe) != nullptr; }

protected:
    CKeyframe* NewKeyframe() const override { return new Keyframe<K>; }
};

// Counts the keyframe frames scripts changed; a store whose copy is older
// sorts itself again before its next search.
extern int32_t g_KeyframeFramesEpoch;

// Calls f with a null K* for the key class of a key kind (the track kinds
// that have keys, 15 message events and 16 moments); false, calling
// nothing, for a kind without one.
template <typename F> bool Sequence_WithKeyClass(int32_t kind, F&& f)
{
    switch (kind) {
    case 1: f(static_cast<CGraphicTrackKey*>(nullptr)); return true;
    case 2: f(static_cast<CAudioTrackKey*>(nullptr)); return true;
    case 3: f(static_cast<CRealTrackKey*>(nullptr)); return true;
    case 4: f(static_cast<CColorTrackKey*>(nullptr)); return true;
    case 5: f(static_cast<CBoolTrackKey*>(nullptr)); return true;
    case 6: f(static_cast<CStringTrackKey*>(nullptr)); return true;
    case 7: f(static_cast<CSequenceTrackKey*>(nullptr)); return true;
    case 13: f(static_cast<CSpriteFramesTrackKey*>(nullptr)); return true;
    case 14: f(static_cast<CInstanceTrackKey*>(nullptr)); return true;
    case KEY_MESSAGE_EVENT: f(static_cast<CMessageEventKey*>(nullptr)); return true;
    case KEY_MOMENT: f(static_cast<CMomentEventKey*>(nullptr)); return true;
    case 17: f(static_cast<CTextTrackKey*>(nullptr)); return true;
    case 18: f(static_cast<CParticleTrackKey*>(nullptr)); return true;
    default: return false;
    }
}
// A new key, or an empty keyframe, of a key kind's class; null for a kind
// without keys.
CTrackKeyBase* TrackKey_Create(int32_t kind);
CKeyframe* Keyframe_Create(int32_t kind);

// The index of the keyframe that holds a position: its length, or up to
// the next keyframe when stretched; the end of the sequence belongs to the
// last keyframe. -1 for none.
int32_t KeyframeStore_FindKeyframeAt(const IKeyframeStore* store, float position, float length);
// The span the keyframe at the index holds: its length, or up to the next
// keyframe when it stretches (up to `end` for the last).
float KeyframeStore_HeldLength(const IKeyframeStore* store, int32_t index, float end);
// The same without the end rule.
int32_t KeyframeStore_FindKeyframeHolding(const IKeyframeStore* store, float position);
