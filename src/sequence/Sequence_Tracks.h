// Evaluation of a sequence instance's tracks: the node tree that mirrors the
// playable tracks, and the evaluation path that names where a traversal is.
//
// Invariants:
//   - a node stands for exactly one playable track (every track but the
//     value kinds 3..6 and 19 and the disabled ones), in track order, and its
//     children for the track's sub-tracks the same way; nodes are made once
//     and kept for the instance's life;
//   - every traversal pops what it pushed on the path, also when unwound by
//     an exception (CSequenceEvalScope).
#pragma once

#include <cstdint>

#include "sequence/Sequence_Base.h"

class CKeyframe;
class CSequence;
class CSprite;
class CSequenceBaseTrack;
class CSequenceInstance;
class CSequenceManager;
struct CLayerSequenceElement;

// ---- the evaluation path ------------------------------------------------------------

struct SequenceEvalPathStack {
    int32_t count = 0;
    int32_t capacity = 0;
    uint64_t* items = nullptr;
};
extern SequenceEvalPathStack SequenceEvalPath;

void SequenceEvalPath_Push(const void* item);
void SequenceEvalPath_Pop();

class CSequenceEvalScope {
public:
    explicit CSequenceEvalScope(const void* item) { SequenceEvalPath_Push(item); }
    ~CSequenceEvalScope() { SequenceEvalPath_Pop(); }
    CSequenceEvalScope(const CSequenceEvalScope&) = delete;
    CSequenceEvalScope& operator=(const CSequenceEvalScope&) = delete;
};

// A copy of the path at one point of a traversal; equal when the entries
// are. A key held in a map owns its items; a lookup key views the stack.
struct SequencePathKey {
    int32_t count = 0;
    const uint64_t* items = nullptr;
};
struct SequencePathKeyTraits {
    static uint32_t Hash(const SequencePathKey& key);
    static bool Equal(const SequencePathKey& a, const SequencePathKey& b);
    static constexpr bool kCompareHashOnly = false;
    static constexpr bool kLongestProbeRule = true;
};
// The path as it stands, not copied.
inline SequencePathKey SequenceEvalPath_View() { return {SequenceEvalPath.count, SequenceEvalPath.items}; }
void SequencePathKey_Free(SequencePathKey* key);

// ---- nodes --------------------------------------------------------------------------

struct TextEffectValues {
    bool effectsEnabled = false;
    float thickness = 0;
    uint32_t coreColour = 0xFFFFFFFF;
    float coreAlpha = 1;
    bool glowEnabled = false;
    float glowStart = 0, glowEnd = 32;
    uint32_t glowColour = 0xFFFFFFFF;
    float glowAlpha = 1;
    bool outlineEnabled = false;
    float outlineDist = 1;
    uint32_t outlineColour = 0xFF000000;
    float outlineAlpha = 1;
    bool dropShadowEnabled = false;
    float shadowSoftness = 0, shadowOffsetX = 0, shadowOffsetY = 0;
    uint32_t shadowColour = 0xFF000000;
    float shadowAlpha = 1;
};

// stateFlags bits.
enum : uint8_t { EVAL_XORIGIN_FIXED = 1, EVAL_YORIGIN_FIXED = 2, EVAL_IMAGE_SPEED = 4, EVAL_IMAGE_INDEX = 8 };

// Parameter ids (a parameter track's subType) whose bits the masks carry.
enum : int32_t {
    PARAM_GAIN = 5,
    PARAM_PITCH = 6,
    PARAM_FALLOFF = 7,
    PARAM_ROTATION = 8,
    PARAM_BLEND_ADD = 9,
    PARAM_BLEND_MULTIPLY = 10,
    PARAM_POSITION = 14,
    PARAM_SCALE = 15,
    PARAM_ORIGIN = 16,
    PARAM_IMAGE_SPEED = 17,
    PARAM_IMAGE_INDEX = 18,
    PARAM_FRAME_SIZE = 20,
    PARAM_CHARACTER_SPACING = 21,
    PARAM_LINE_SPACING = 22,
    PARAM_PARAGRAPH_SPACING = 23,
    PARAM_TEXT_THICKNESS = 24,
    PARAM_TEXT_CORE_COLOUR = 25,
    PARAM_TEXT_GLOW_START = 26,
    PARAM_TEXT_GLOW_END = 27,
    PARAM_TEXT_GLOW_COLOUR = 28,
    PARAM_TEXT_OUTLINE_DIST = 29,
    PARAM_TEXT_OUTLINE_COLOUR = 30,
    PARAM_TEXT_SHADOW_SOFTNESS = 31,
    PARAM_TEXT_SHADOW_OFFSET = 32,
    PARAM_TEXT_SHADOW_COLOUR = 33,
    PARAM_AUDIO_EFFECT_BUS = 34,
    PARAM_AUDIO_EFFECT_FIRST = 35, // bitcrusher; the effects follow to 45
    PARAM_AUDIO_EFFECT_LAST = 45,
};
inline constexpr uint64_t ParamBit(int32_t id) { return uint64_t(1) << id; }
inline constexpr uint64_t kDirtyHead = uint64_t(1) << 48;

struct TrackEvalValues {
    float matrix[16] = {};
    float lastEvalHead = -1;
    uint8_t stateFlags = 0;
    uint64_t heldMask = 0, setMask = 0;
    float posx = 0, posy = 0, rotation = 0, scalex = 1, scaley = 1;
    float colormultiply[4] = {1, 1, 1, 1};
    float coloradd[4] = {0, 0, 0, 0};
    float xorigin = 0, yorigin = 0;
    float gain = 1, pitch = 1, falloffRef = 100, falloffMax = 10000, falloffFactor = 1;
    float imageindex = 0, imagespeed = 1, speedImageIndex = 0;
    TextEffectValues* textEffects = nullptr;
    // What the track kind's driver fills; each kind's fields apart, so a
    // parameter the data gives a track of another kind clobbers nothing.
    struct {
        struct {
            int32_t spriteIndex;
        } graphic;
        struct {
            int32_t emitterIndex, soundIndex;
        } audio;
        struct {
            int32_t instanceID;
        } instance;
        struct {
            int32_t particleSystemID;
        } particle;
        struct {
            CSequence* sequence;
            int32_t sequenceID;
        } sequence;
        struct {
            float frameSizeX, frameSizeY, characterSpacing, lineSpacing, paragraphSpacing;
        } text;
    } kind = {};
};

class TrackEvalNode final : public CSequenceBaseClass {
public:
    TrackEvalNode();
    ~TrackEvalNode() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;

    CSequenceBaseTrack* m_track = nullptr;
    TrackEvalValues m_values;
    TrackEvalNode* m_next = nullptr;
    TrackEvalNode* m_parent = nullptr;
    TrackEvalNode* m_firstChild = nullptr;
};

// Evaluates a sibling list of tracks at the head into the node slots;
// matrix is the accumulated transform above them, unchanged on return.
// Each playable track gets its node: its parameters at the head (where the
// head moved or `force` asks), combined with its parent's, and its
// transform.
void Sequence_EvaluateNode(CSequenceManager* manager, CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                           TrackEvalNode** slot, ZBObjectBase* parent, const float matrix[16], CSequenceBaseTrack* parentTrack,
                           CSequenceBaseTrack* firstTrack, float head, float lastHead, float direction, bool force);

// Writes the values of the track's parameter sub-tracks at the head;
// inheritedMask holds the parameters the parent leaves to the track.
void Sequence_EvaluateParameters(CSequenceBaseTrack* track, float head, float length, TrackEvalValues* values, uint64_t inheritedMask);

// A channel of the track at the end of the track's link chain; false, with
// *out kept, for none.
bool EvaluateLinkedChannel(CSequenceBaseTrack* track, int32_t channel, float head, float length, float* out);
// The colour word the chain's end gives: a colour track's channels packed,
// another parameter track's channel 0 taken as a colour number.
bool EvaluateLinkedColour(CSequenceBaseTrack* track, float head, float length, uint32_t* out);

// ---- drivers (world is the node's accumulated transform) ----------------------------

// Starts, moves and stops the sounds of the audio keys, one voice per key,
// on the emitters the instance's build made.
void Sequence_EvaluateAudioTrack(CSequenceInstance* instance, const CSequence* sequence, TrackEvalValues& values, const float world[16],
                                 CSequenceBaseTrack* track, float head, float lastHead, float direction);
// Pass 0 (before the transform) adds the nested sequence's origin; pass 1
// evaluates the nested sequence's tracks under the node at its own head.
void Sequence_EvaluateSequenceTrack(int32_t pass, CSequenceManager* manager, CLayerSequenceElement* element, const CSequence* sequence,
                                    CSequenceInstance* instance, TrackEvalNode* node, const float world[16], CSequenceBaseTrack* track,
                                    float head, float lastHead, float direction, bool changed);
// Passes on the "sprite event" messages of the active graphic key's sprite
// when that sprite's own sequence times its frames and no image-index track
// names the frame: the keys between where the sprite was at the last head
// and where it is at this one.
void Sequence_EvaluateGraphicTrack(CSequenceInstance* instance, const CSequence* sequence, const TrackEvalValues& values, CSequenceBaseTrack* track,
                                   float head, float lastHead, float direction);
// Where in its frames a graphic key's sprite is at the head: the time since
// the key's frame, held to the key's span, at the sprite's rate against the
// drawn sequence's (times an evaluated image speed); a sprite with its own
// sequence has the position wrapped by that sequence's playback mode.
float Sequence_GraphicSpritePosition(const CSprite* sprite, const CKeyframe* keyframe, float heldLength, const TrackEvalValues& values, float head,
                                     const CSequence* drawn);
// Shows the instance of the active key where the node puts it, and hides
// the instances of the other keys.
void Sequence_EvaluateInstanceTrack(const CLayerSequenceElement* element, const CSequence* sequence, CSequenceInstance* instance,
                                    TrackEvalValues& values, const float world[16], CSequenceBaseTrack* track, float head);
// Makes (and remakes, when the active key changes) the particle system of
// the active key and places it by the node.
void Sequence_EvaluateParticleTrack(CSequenceInstance* instance, const CSequence* sequence, TrackEvalValues& values, const float world[16],
                                    CSequenceBaseTrack* track, float head);

// The node's local transform: T(-origin) x S(scale) x Rz(rotation) x
// T(position).
void Sequence_BuildLocalMatrix(TrackEvalValues& values);

struct GRMatrix;
// A translation by (x, y).
GRMatrix Sequence_Translation(float x, float y);

// Tracks whose parents evaluate them: they have no node.
bool SequenceTrack_IsValueKind(int32_t type);
