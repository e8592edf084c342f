// Sequence tracks, keys, evaluation nodes, sequence instances and the
// evaluation stack: what drawing reads of a playing sequence.
//
// Least form until sequences load from the data file and are evaluated each
// step: the records hold what the track drawing reads, and the manager
// knows the sequences and instances handed to it; none are made from game
// data yet, so a sequence element finds no instance and draws nothing.
//
// Invariants: a track's keys are sorted by start; an evaluation node stands
// for exactly one track that takes part in the evaluation (every track but
// the value kinds 3..6 and 19 and the disabled ones), in track order, and
// its children stand for the track's sub-tracks the same way. The
// evaluation stack is balanced by every drawing routine that pushes on it.
#pragma once

#include <cstdint>

#include "platform/cArray.h"

class CSequence;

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

// Track tags.
enum : uint32_t { TRACK_TAG_INVISIBLE = 1u << 1, TRACK_TAG_DISABLED = 1u << 2 };

// The settings a text key carries.
struct CSequenceTextSettings {
    const char* text = nullptr; // never owned
    int32_t font = -1;
    int32_t alignment = 0;
    bool wrap = false;
    int32_t wrapMode = 0;
    float charSpacing = 0, lineSpacing = 0, paragraphSpacing = 0;
};

// A key: its first channel's value is all drawing reads (a sprite index, a
// sequence index, an object or particle-system index, or text settings).
struct CSequenceKey {
    float start = 0;
    float length = 1;
    bool stretch = false;
    int32_t channel = 0;  // the first valid channel
    int32_t value = -1;   // its asset index
    CSequenceTextSettings text;
};

class CSequenceTrack {
public:
    int32_t m_type = 0;
    uint32_t m_tags = 0;
    CSequenceKey* m_keys = nullptr; // owned, sorted by start
    int32_t m_keyCount = 0;
    CSequenceTrack* m_firstSubTrack = nullptr;
    CSequenceTrack* m_next = nullptr;
    CSequence* m_owner = nullptr;

    bool HasTag(uint32_t tag) const { return (m_tags & tag) != 0; }
    // The length of key i: a stretched key lasts until the next key starts
    // (for ever when it is the last).
    float KeyLength(int32_t i) const;
    // The key the head lies in; the last frame of the owning sequence
    // counts as inside its last key. Null when none.
    const CSequenceKey* ActiveKey(float head) const;
    float GetSequenceLength() const;
};

enum : int32_t { SEQUENCE_SPEED_PER_SECOND = 0, SEQUENCE_SPEED_PER_FRAME = 1 };

// Flags of an evaluation node.
enum : uint32_t { EVAL_IMAGE_SPEED_OVERRIDE = 1u << 2, EVAL_IMAGE_INDEX_OVERRIDE = 1u << 3, EVAL_FRAME_SIZE = 1u << 4 };

struct CSequenceEvalNode {
    float transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float colourMultiply[4] = {1, 1, 1, 1}; // red, green, blue, alpha
    float colourAdd[4] = {0, 0, 0, 0};
    uint32_t flags = 0;
    float imageSpeed = 1;
    float imageIndex = 0;
    float speedMultiplier = 1;
    float frameWidth = -1, frameHeight = -1;
    CSequenceEvalNode* firstChild = nullptr;
    CSequenceEvalNode* next = nullptr;
};

// One entry of the evaluation stack.
struct SequenceEvalEntry {
    enum Kind : int32_t { Track, Key, Channel, Sequence };
    Kind kind;
    const void* item; // the track, key or sequence
    int32_t channel;  // for a channel entry
};

void SequenceEvalStack_Push(const SequenceEvalEntry& entry);
void SequenceEvalStack_Pop();
// An entry pushed for the length of a scope, popped also when drawing is
// left by an exception.
class CSequenceEvalScope {
public:
    explicit CSequenceEvalScope(const SequenceEvalEntry& entry) { SequenceEvalStack_Push(entry); }
    ~CSequenceEvalScope() { SequenceEvalStack_Pop(); }
    CSequenceEvalScope(const CSequenceEvalScope&) = delete;
    CSequenceEvalScope& operator=(const CSequenceEvalScope&) = delete;
};
// The key path of the stack as it stands: the items of its entries in
// order, folded into one number that names what an instance created.
uint64_t SequenceEvalStack_KeyPath();

// A sequence playing on a layer: its head, the instance ids and particle
// systems it created (by key path) and its evaluation nodes.
class CSequenceInstance {
public:
    int32_t m_id = -1;
    int32_t m_sequenceIndex = -1;
    float m_headPosition = 0;
    float m_lastHeadPosition = 0;
    float m_headDirection = 1;
    CSequenceEvalNode* m_firstNode = nullptr;
    struct Created {
        uint64_t keyPath;
        int32_t id;
    };
    // Filled by the evaluation that creates them; not owned here.
    const Created* m_createdInstances = nullptr;
    int32_t m_createdInstanceCount = 0;
    const Created* m_createdParticles = nullptr;
    int32_t m_createdParticleCount = 0;

    // The id created for the key path, -1 when none.
    int32_t FindInstance(uint64_t keyPath) const;
    int32_t FindParticleSystem(uint64_t keyPath) const;
};

struct CLayerSequenceElement;

class CSequenceManager {
public:
    // The instance of a sequence element, made ready for drawing.
    CSequenceInstance* UpdateInstanceForDraw(const CLayerSequenceElement* element);
    CSequenceInstance* GetInstance(int32_t id);
    CSequence* GetSequence(int32_t index);
    // Hands a sequence or an instance to the manager, which does not own
    // them; the sequence system fills it as it loads and plays sequences.
    void SetSequence(int32_t index, CSequence* sequence);
    void AddInstance(CSequenceInstance* instance);
    void Clear();

private:
    cArray<CSequence*> m_sequences;
    cArray<CSequenceInstance*> m_instances;
};

extern CSequenceManager g_SequenceManager;
