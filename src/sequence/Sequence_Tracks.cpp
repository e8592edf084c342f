/*
 * Evaluates the tracks of a sequence at a head position into a tree of nodes, each with the values
 * and matrix of one track. Sequence_EvaluateNode walks a level of sibling tracks, finds or makes
 * their nodes and calls itself for sub-tracks; sub-tracks that carry values get no node and are
 * written into the node above by Sequence_EvaluateParameters. The node's set mask records what was
 * written and steers inheritance and text effects. Parameters come first, then sprite and text
 * origins, the local matrix, inheritance, and last the drivers that need the world transform.
 */
#include "sequence/Sequence_Tracks.h"

#include <cmath>
#include <cstring>

#include "code/GC.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Text.h"
#include "code/Code_Error.h"
#include "sequence/Sequence_Main.h"
#include "sequence/Sequence_Properties.h"
#include "sound/Audio_Bus.h"
#include "sprite/Sprite_Main.h"

SequenceEvalPathStack SequenceEvalPath;

namespace {

ZBObjectBase* s_nodePrototype = nullptr;

} // namespace

// A factor that is the identity is left out: most tracks are neither
// scaled nor turned, and the product is the same without it.
void Sequence_BuildLocalMatrix(TrackEvalValues& values)
{
    // The origin is moved to zero first, so scaling and turning happen around it, and the position
    // is added last. With xorigin 10, scalex 2 and posx 100, a point at 10 goes to 0 and ends at
    // 100, while a point at 15 goes to 5, then 10, then 110.
    GRMatrix m = Sequence_Translation(-values.xorigin, -values.yorigin);
    if (values.scalex != 1 || values.scaley != 1) {
        GRMatrix scale;
        Matrix_Identity(&scale);
        scale.m[0] = values.scalex;
        scale.m[5] = values.scaley;
        Matrix_Multiply(&m, m, scale);
    }
    if (values.rotation != 0) {
        GRMatrix rotation;
        Matrix_BuildRotationZ(&rotation, values.rotation);
        Matrix_Multiply(&m, m, rotation);
    }
    if (values.posx != 0 || values.posy != 0) Matrix_Multiply(&m, m, Sequence_Translation(values.posx, values.posy));
    std::memcpy(values.matrix, m.m, sizeof m.m);
}

namespace {

// ---- parameter writers ----

// One sub-track's evaluation into the values of the track it belongs to.
struct ParameterWrite {
    CSequenceBaseTrack* track; // the track whose values these are
    CSequenceParameterTrack* source;
    float head, length;
    TrackEvalValues& values;

    // Values are read through the source's link, while Real and IsColour below test the source
    // itself. out may stay unwritten when this returns false, so a caller needs a starting value
    // or must look at the result.
    bool Channel(int32_t channel, float* out) const { return EvaluateLinkedChannel(source, channel, head, length, out); }
    void Channels(float* first, float* second) const
    {
        Channel(0, first);
        Channel(1, second);
    }
    bool Colour(uint32_t* out) const { return EvaluateLinkedColour(source, head, length, out); }
    bool Real() const { return source->m_type == TRACK_REAL; }
    bool IsColour() const { return source->m_type == TRACK_COLOUR; }
};

// A colour word split into r, g, b, a from 0 to 1.
void SplitColour(uint32_t colour, float out[4])
{
    // The lowest byte comes first: 0xFF0080FF gives 1, 0.502, 0 and 1.
    for (int32_t i = 0; i < 4; ++i) out[i] = float((colour >> (8 * i)) & 0xFF) / 255.0f;
}

void WriteBlend(const ParameterWrite& w, uint32_t start, float out[4])
{
    uint32_t colour = start;
    w.Colour(&colour);
    SplitColour(colour, out);
}

// A text effect colour and its alpha from the top byte.
void WriteTextColour(const ParameterWrite& w, uint32_t* colour, float* alpha)
{
    if (!w.IsColour()) return;
    w.Colour(colour);
    *alpha = float(*colour >> 24) / 255.0f;
}

// The frames of sprite animation run so far in the keyframe at the head,
// for the tracks that show sprites; -1 for none.
float SpeedImageIndex(const ParameterWrite& w)
{
    float index = -1;
    if (w.track->m_type != TRACK_GRAPHIC && w.track->m_type != TRACK_INSTANCE) return index;
    // The keyframe comes from the track that shows the sprite, the speed from the parameter track.
    // Integration starts at the keyframe's own frame, so each keyframe starts its count afresh:
    // with a keyframe at 10 and the head at 30, the speed is summed over 10 to 30.
    const IKeyframeStore* store = GetEffectiveKeyframeStore(w.track);
    const int32_t k = KeyframeStore_FindKeyframeAt(store, w.head, w.length);
    if (k >= 0) w.source->IntegrateChannel(0, store->At(k)->m_frame, w.head, &index);
    return index;
}

// The audio track above an audio-effect track, with its bus made when
// missing; null when there is no audio track above or no bus was made.
AudioBusStruct* ParentBus(const ParameterWrite& w)
{
    ZBObjectBase* parent = w.source->m_parent;
    if (parent == nullptr || parent->m_kind != OBJECT_KIND_SEQUENCE_TRACK) {
        RaiseScriptError("Error: eT_AudioEffect_Bus sequence track has NULL parent");
        return nullptr;
    }
    auto* parentTrack = static_cast<CSequenceBaseTrack*>(parent);
    if (parentTrack->m_type != TRACK_AUDIO) return nullptr;
    auto* audio = static_cast<CSequenceAudioTrack*>(parentTrack);
    if (audio->m_bus == nullptr) {
        audio->m_bus = Audio_BusCreate();
        if (audio->m_bus != nullptr) GC_WriteBarrier(audio, audio->m_bus);
    }
    return static_cast<AudioBusStruct*>(audio->m_bus);
}

void WriteBus(const ParameterWrite& w)
{
    AudioBusStruct* bus = ParentBus(w);
    if (bus == nullptr) return;
    for (int32_t i = 0; i < AudioBusStruct::kParameterCount; ++i) {
        float value;
        // value has no starting number, so the result must be tested before it is used; a channel
        // without a value leaves the bus parameter as it was.
        if (w.Channel(i, &value)) Audio_BusSetParameter(bus, i, value);
    }
}

// The effect of the track, made and put into its bus's highest free slot
// on first use.
AudioEffectStruct* TrackEffect(const ParameterWrite& w)
{
    // Effect kinds of the ids from bitcrusher on.
    static constexpr int32_t kKinds[] = {AUDIO_EFFECT_BITCRUSHER, AUDIO_EFFECT_COMPRESSOR, AUDIO_EFFECT_DELAY, AUDIO_EFFECT_GAIN,
                                         AUDIO_EFFECT_HISHELF,    AUDIO_EFFECT_HPF2,       AUDIO_EFFECT_LOSHELF, AUDIO_EFFECT_LPF2,
                                         AUDIO_EFFECT_PEAKEQ,     AUDIO_EFFECT_REVERB1,    AUDIO_EFFECT_TREMOLO};
    // The cast relies on WriteAudioEffect having tested the track type, and the table index on
    // WriteParameter and WriteAudioEffect having let through only the ids after the bus:
    // bitcrusher is row 0 and tremolo row 10.
    auto* track = static_cast<CSequenceAudioEffectTrack*>(w.source);
    if (track->m_effect != nullptr) return static_cast<AudioEffectStruct*>(track->m_effect);
    AudioEffectStruct* effect = Audio_EffectStructCreate(kKinds[track->m_subType - PARAM_AUDIO_EFFECT_FIRST], nullptr);
    if (effect == nullptr) return nullptr;
    // The effect is kept before a bus is looked for, so it exists even when no bus or no free slot
    // is found, and later calls return it at the top without trying the slots again.
    track->m_effect = effect;
    GC_WriteBarrier(track, effect);
    AudioBusStruct* bus = ParentBus(w);
    if (bus == nullptr) return effect;
    // Filling from the top means that on an empty bus the first effect made takes slot kSlotCount
    // - 1 and the next one the slot below.
    for (int32_t slot = AudioBusStruct::kSlotCount - 1; slot >= 0; --slot) {
        if (bus->GetEffect(slot) != nullptr) continue;
        bus->SetEffect(slot, effect);
        return effect;
    }
    RaiseScriptError("Failed to push effect to bus. Audio tracks cannot hold more than %d audio effect tracks\n", AudioBusStruct::kSlotCount);
    return effect;
}

void WriteEffect(const ParameterWrite& w)
{
    AudioEffectStruct* effect = TrackEffect(w);
    if (effect == nullptr) return;
    for (size_t i = 0; i < effect->GetParameterRows().size(); ++i) {
        float value;
        if (w.Channel(int32_t(i), &value)) effect->SetParameter(int32_t(i), value);
    }
}

void WriteAudioEffect(const ParameterWrite& w)
{
    if (w.source->m_type != TRACK_AUDIO_EFFECT) return;
    if (w.source->m_subType == PARAM_AUDIO_EFFECT_BUS) WriteBus(w);
    else WriteEffect(w);
}

// The writer of the sub-track's parameter id; false when it wrote nothing
// (an id without a writer, or a track of the wrong type for it).
bool WriteParameter(const ParameterWrite& w)
{
    TrackEvalValues& v = w.values;
    TextEffectValues& text = *v.textEffects;
    const bool real = w.Real();
    switch (w.source->m_subType) {
    // The comma drops the channel's own result: a real track counts as having written even when
    // its channel gave no value, so the set bit says that a fitting track exists, not that a
    // number arrived.
    case PARAM_GAIN: return real && (w.Channel(0, &v.gain), true);
    case PARAM_PITCH: return real && (w.Channel(0, &v.pitch), true);
    case PARAM_FALLOFF:
        if (!real) return false;
        w.Channel(0, &v.falloffRef);
        w.Channel(1, &v.falloffMax);
        w.Channel(2, &v.falloffFactor);
        return true;
    case PARAM_ROTATION: w.Channel(0, &v.rotation); return true;
    case PARAM_BLEND_ADD: WriteBlend(w, 0, v.coloradd); return true;
    case PARAM_BLEND_MULTIPLY: WriteBlend(w, 0xFFFFFFFF, v.colormultiply); return true;
    case PARAM_POSITION: w.Channels(&v.posx, &v.posy); return true;
    case PARAM_SCALE: w.Channels(&v.scalex, &v.scaley); return true;
    case PARAM_ORIGIN: w.Channels(&v.xorigin, &v.yorigin); return true;
    case PARAM_IMAGE_SPEED:
        if (!real) return false;
        w.Channel(0, &v.imagespeed);
        v.speedImageIndex = SpeedImageIndex(w);
        v.stateFlags |= EVAL_IMAGE_SPEED;
        return true;
    case PARAM_IMAGE_INDEX:
        if (!real) return false;
        w.Channel(0, &v.imageindex);
        v.stateFlags |= EVAL_IMAGE_INDEX;
        return true;
    case PARAM_FRAME_SIZE: return real && (w.Channels(&v.kind.text.frameSizeX, &v.kind.text.frameSizeY), true);
    case PARAM_CHARACTER_SPACING: return real && (w.Channel(0, &v.kind.text.characterSpacing), true);
    case PARAM_LINE_SPACING: return real && (w.Channel(0, &v.kind.text.lineSpacing), true);
    case PARAM_PARAGRAPH_SPACING: return real && (w.Channel(0, &v.kind.text.paragraphSpacing), true);
    case PARAM_TEXT_THICKNESS: return real && (w.Channel(0, &text.thickness), true);
    case PARAM_TEXT_GLOW_START: return real && (w.Channel(0, &text.glowStart), true);
    case PARAM_TEXT_GLOW_END: return real && (w.Channel(0, &text.glowEnd), true);
    case PARAM_TEXT_OUTLINE_DIST: return real && (w.Channel(0, &text.outlineDist), true);
    case PARAM_TEXT_SHADOW_SOFTNESS: return real && (w.Channel(0, &text.shadowSoftness), true);
    case PARAM_TEXT_SHADOW_OFFSET: return real && (w.Channels(&text.shadowOffsetX, &text.shadowOffsetY), true);
    case PARAM_TEXT_CORE_COLOUR: WriteTextColour(w, &text.coreColour, &text.coreAlpha); return w.IsColour();
    case PARAM_TEXT_GLOW_COLOUR: WriteTextColour(w, &text.glowColour, &text.glowAlpha); return w.IsColour();
    case PARAM_TEXT_OUTLINE_COLOUR: WriteTextColour(w, &text.outlineColour, &text.outlineAlpha); return w.IsColour();
    case PARAM_TEXT_SHADOW_COLOUR: WriteTextColour(w, &text.shadowColour, &text.shadowAlpha); return w.IsColour();
    default:
        if (w.source->m_subType >= PARAM_AUDIO_EFFECT_BUS && w.source->m_subType <= PARAM_AUDIO_EFFECT_LAST) WriteAudioEffect(w);
        return false; // the audio parameters and the ids without a writer set no bit
    }
}

// Values a node takes from its parent node: copied where only the parent
// set them, combined where both did.
void InheritValue(TrackEvalValues& v, uint64_t own, int32_t id, float* mine, const float* parents, int32_t count, bool add)
{
    // setMask already holds the bits of both nodes and own only the node's, so a bit missing from
    // own means the parent alone set the value. With own gain 0.5 and parent gain 0.5 the result
    // is 0.25; with no own gain it is the parent's 0.5.
    if ((v.setMask & ParamBit(id)) == 0) return;
    for (int32_t i = 0; i < count; ++i) {
        if ((own & ParamBit(id)) == 0) mine[i] = parents[i];
        else if (add) mine[i] += parents[i];
        else mine[i] *= parents[i];
    }
}

void InheritValues(TrackEvalValues& v, const TrackEvalValues& p)
{
    // own is saved before the masks are joined, since afterwards nothing could tell whose bit it
    // was. Position, scale and rotation are absent below because the parent's world matrix already
    // carries them.
    const uint64_t own = v.setMask;
    v.setMask |= p.setMask;
    InheritValue(v, own, PARAM_GAIN, &v.gain, &p.gain, 1, false);
    InheritValue(v, own, PARAM_PITCH, &v.pitch, &p.pitch, 1, false);
    InheritValue(v, own, PARAM_FALLOFF, &v.falloffRef, &p.falloffRef, 1, false);
    InheritValue(v, own, PARAM_FALLOFF, &v.falloffMax, &p.falloffMax, 1, false);
    InheritValue(v, own, PARAM_FALLOFF, &v.falloffFactor, &p.falloffFactor, 1, false);
    InheritValue(v, own, PARAM_BLEND_ADD, v.coloradd, p.coloradd, 4, true);
    InheritValue(v, own, PARAM_BLEND_MULTIPLY, v.colormultiply, p.colormultiply, 4, false);
    InheritValue(v, own, PARAM_IMAGE_SPEED, &v.imagespeed, &p.imagespeed, 1, false);
    InheritValue(v, own, PARAM_IMAGE_INDEX, &v.imageindex, &p.imageindex, 1, true);
}

// ---- drivers ----

// The sprite of the graphic key at the head; its origin joins the node's
// when the parameters were evaluated afresh (the origin starts from 0
// there, so adding it on an unchanged step would count it twice).
void EvaluateGraphicTrack(const CSequence* sequence, TrackEvalValues& values, CSequenceBaseTrack* track, float head, bool changed)
{
    values.kind.graphic.spriteIndex = -1;
    // A link to a track of another kind has no graphic keys to read.
    if (SequenceTrack_FollowLinks(track)->m_type != TRACK_GRAPHIC) return;
    const IKeyframeStore* store = GetEffectiveKeyframeStore(track);
    const int32_t k = KeyframeStore_FindKeyframeAt(store, head, sequence->m_length);
    if (k < 0) return;
    // A key of another class in the store (one a script put there) is none.
    const auto* key = dynamic_cast<const CGraphicTrackKey*>(store->At(k)->FirstKey());
    const CSprite* sprite = key != nullptr ? Sprite_Get(key->m_spriteIndex) : nullptr;
    if (sprite == nullptr) return;
    values.kind.graphic.spriteIndex = key->m_spriteIndex;
    if (!changed) return;
    if ((values.stateFlags & EVAL_XORIGIN_FIXED) == 0) values.xorigin += float(sprite->m_xorigin);
    if ((values.stateFlags & EVAL_YORIGIN_FIXED) == 0) values.yorigin += float(sprite->m_yorigin);
}

// The text effects the node's text-effect parameters turn on: each kind
// when its parameter was set to something other than its neutral value.
void EnableTextEffects(TextEffectValues& effects, uint64_t setMask)
{
    const auto set = [setMask](int32_t id) { return (setMask & ParamBit(id)) != 0; };
    effects.effectsEnabled = false;
    uint64_t textBits = 0;
    for (int32_t id = PARAM_TEXT_THICKNESS; id <= PARAM_TEXT_SHADOW_COLOUR; ++id) textBits |= ParamBit(id);
    if ((setMask & textBits) == 0) return;
    const bool thick = set(PARAM_TEXT_THICKNESS) && effects.thickness != 0;
    // Opaque white is neutral for the core colour: 0xFFFFFFFF turns nothing on, while 0x80FFFFFF
    // does, through its alpha of about 0.502.
    const bool core = set(PARAM_TEXT_CORE_COLOUR) && ((effects.coreColour & 0xFFFFFF) != 0xFFFFFF || effects.coreAlpha != 1);
    effects.glowEnabled = (set(PARAM_TEXT_GLOW_START) && effects.glowStart != 0) || (set(PARAM_TEXT_GLOW_END) && effects.glowEnd != 0);
    effects.outlineEnabled = set(PARAM_TEXT_OUTLINE_DIST) && effects.outlineDist != 0;
    effects.dropShadowEnabled = (set(PARAM_TEXT_SHADOW_SOFTNESS) && effects.shadowSoftness != 0) ||
                                (set(PARAM_TEXT_SHADOW_OFFSET) && (effects.shadowOffsetX != 0 || effects.shadowOffsetY != 0));
    effects.effectsEnabled = thick || core || effects.glowEnabled || effects.outlineEnabled || effects.dropShadowEnabled;
}

// The text key at the head places the node's origin by its origin code
// (column and row of a 3 x 3 grid over the text's box) and the text
// effects are switched; the origin joins only on an evaluated step, as for
// sprites.
void EvaluateTextTrack(const CSequence* sequence, TrackEvalValues& values, CSequenceBaseTrack* track, float head, bool changed)
{
    if (SequenceTrack_FollowLinks(track)->m_type != TRACK_TEXT) return;
    const IKeyframeStore* store = GetEffectiveKeyframeStore(track);
    const int32_t k = KeyframeStore_FindKeyframeAt(store, head, sequence->m_length);
    const auto* key = k >= 0 ? dynamic_cast<const CTextTrackKey*>(store->At(k)->FirstKey()) : nullptr;
    if (key == nullptr) return;
    const auto& text = values.kind.text;
    const int32_t d = key->m_origin;
    // Code 0 is the top left corner and adds nothing; codes below 0 or above 8 are ignored. Code 5
    // is column 2, row 1, and adds the full width and half the height.
    if (changed && d > 0 && d <= 8) {
        float width = text.frameSizeX, height = text.frameSizeY;
        if (!key->m_wrap)
            GR_Text_MeasureItem(key->m_text, key->m_fontIndex, {text.characterSpacing, text.lineSpacing, text.paragraphSpacing}, &width,
                                &height);
        if ((values.stateFlags & EVAL_XORIGIN_FIXED) == 0) values.xorigin += float(d % 3) * width * 0.5f;
        if ((values.stateFlags & EVAL_YORIGIN_FIXED) == 0) values.yorigin += float(d / 3) * height * 0.5f;
    }
    EnableTextEffects(*values.textEffects, values.setMask);
}

// The drivers that read the world transform.
void RunPostTransformDriver(CSequenceManager* manager, CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                            TrackEvalNode* node, const float world[16], CSequenceBaseTrack* track, float head, float lastHead, float direction,
                            bool changed)
{
    if (instance == nullptr) return;
    TrackEvalValues& values = node->m_values;
    switch (track->m_type) {
    case TRACK_GRAPHIC: Sequence_EvaluateGraphicTrack(instance, sequence, values, track, head, lastHead, direction); break;
    case TRACK_AUDIO: Sequence_EvaluateAudioTrack(instance, sequence, values, world, track, head, lastHead, direction); break;
    case TRACK_SEQUENCE:
        // This is the second of two calls for a sequence track. The one with 0 ran before the
        // local matrix was built and got the incoming matrix; this one, with 1, gets the world
        // matrix.
        Sequence_EvaluateSequenceTrack(1, manager, element, sequence, instance, node, world, track, head, lastHead, direction, changed);
        break;
    case TRACK_INSTANCE:
        if (element != nullptr) Sequence_EvaluateInstanceTrack(element, sequence, instance, values, world, track, head);
        break;
    case TRACK_PARTICLE: Sequence_EvaluateParticleTrack(instance, sequence, values, world, track, head); break;
    default: break;
    }
}

TrackEvalNode* NodeFor(TrackEvalNode** slot, ZBObjectBase* parent)
{
    // slot is the link the node hangs from, be it a parent's m_firstChild, a sibling's m_next or
    // the top-level pointer, so filling it also chains the node in. An existing node is reused,
    // and its values carry over from step to step.
    if (*slot != nullptr) return *slot;
    auto* node = new TrackEvalNode;
    if (parent != nullptr && parent->m_kind == OBJECT_KIND_TRACK_EVAL_NODE) node->m_parent = static_cast<TrackEvalNode*>(parent);
    if (parent != nullptr) GC_WriteBarrier(parent, node);
    *slot = node;
    return node;
}

} // namespace

// ---- the path -----------------------------------------------------------------------

void SequenceEvalPath_Push(const void* item)
{
    SequenceEvalPathStack& path = SequenceEvalPath;
    if (path.count == path.capacity) {
        path.capacity = path.capacity == 0 ? 1 : path.capacity * 2;
        path.items = static_cast<uint64_t*>(MEM_REALLOC(path.items, sizeof(uint64_t) * size_t(path.capacity)));
    }
    path.items[path.count++] = uint64_t(reinterpret_cast<uintptr_t>(item));
}

void SequenceEvalPath_Pop()
{
    if (SequenceEvalPath.count > 0) --SequenceEvalPath.count;
}

uint32_t SequencePathKeyTraits::Hash(const SequencePathKey& key)
{
    uint32_t hash = 0;
    for (int32_t i = 0; i < key.count; ++i) {
        // Only the low 32 bits of each item are mixed; Equal compares all 64. The shifts depend on
        // the place, so the order of items matters: item 0 shifts by 24 and 7. Item 25 gets s = 0,
        // and 31 - s keeps the left shift at 31, as a shift by 32 would be undefined.
        const auto a = uint32_t(key.items[i]);
        const uint32_t s = uint32_t(i + 7) % 32;
        hash ^= (a << (31 - s)) | (a >> s);
    }
    return hash;
}

bool SequencePathKeyTraits::Equal(const SequencePathKey& a, const SequencePathKey& b)
{
    // Empty keys may have null items, as SequencePathKey_Free leaves them, so memcmp is not called
    // for a count of 0.
    return a.count == b.count && (a.count == 0 || std::memcmp(a.items, b.items, sizeof(uint64_t) * size_t(a.count)) == 0);
}

void SequencePathKey_Free(SequencePathKey* key)
{
    MEM_FREE(const_cast<uint64_t*>(key->items));
    key->items = nullptr;
    key->count = 0;
}

// ---- nodes --------------------------------------------------------------------------

GRMatrix Sequence_Translation(float x, float y)
{
    GRMatrix m;
    Matrix_Identity(&m);
    m.m[12] = x;
    m.m[13] = y;
    return m;
}

TrackEvalNode::TrackEvalNode()
{
    m_kind = OBJECT_KIND_TRACK_EVAL_NODE;
    m_values.textEffects = new TextEffectValues;
    BindNativeMethods(&s_nodePrototype, "SequenceEvalNode", "SequenceEvalNodePrototype", kTrackEvalNodeProperties, kTrackEvalNodePropertyCount);
}

TrackEvalNode::~TrackEvalNode()
{
    delete m_values.textEffects;
    // Without the collector a node owns its children, as the instance owns
    // the top level.
    if (g_GCEnabled) return;
    // next is read before the child is deleted. A child's destructor frees that child's own
    // children and leaves its siblings to this loop, so each node is freed once.
    for (TrackEvalNode* child = m_firstChild; child != nullptr;) {
        TrackEvalNode* next = child->m_next;
        delete child;
        child = next;
    }
}

bool TrackEvalNode::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    if (m_track != nullptr) {
        GC_PushGrey(m_track, false, this);
        if (m_track->m_type == TRACK_SEQUENCE && m_values.kind.sequence.sequence != nullptr)
            GC_PushGrey(m_values.kind.sequence.sequence, false, this);
    }
    // The links are pushed one step at a time; the rest of the tree is reached when those nodes
    // are marked in turn.
    for (ZBObjectBase* linked : {static_cast<ZBObjectBase*>(m_next), static_cast<ZBObjectBase*>(m_parent), static_cast<ZBObjectBase*>(m_firstChild)})
        if (linked != nullptr) GC_PushGrey(linked, false, this);
    return true;
}

// These tracks feed values into the track above and get no node. The range test needs the
// enumerators from TRACK_REAL to TRACK_STRING to stay together.
bool SequenceTrack_IsValueKind(int32_t type) { return (type >= TRACK_REAL && type <= TRACK_STRING) || type == TRACK_AUDIO_EFFECT; }

bool EvaluateLinkedChannel(CSequenceBaseTrack* track, int32_t channel, float head, float length, float* out)
{
    CSequenceBaseTrack* end = SequenceTrack_FollowLinks(track);
    return SequenceTrack_IsParameter(end->m_type) && static_cast<CSequenceParameterTrack*>(end)->EvaluateChannel(channel, head, length, out);
}

bool EvaluateLinkedColour(CSequenceBaseTrack* track, float head, float length, uint32_t* out)
{
    CSequenceBaseTrack* end = SequenceTrack_FollowLinks(track);
    if (!SequenceTrack_IsParameter(end->m_type)) return false;
    auto* parameters = static_cast<CSequenceParameterTrack*>(end);
    if (end->m_type == TRACK_COLOUR) return parameters->EvaluateColour(head, length, out);
    // A number from another parameter track is taken as a colour word. Going through a 64-bit
    // integer keeps large and negative numbers defined: 4278190080 gives 0xFF000000 and -1 gives
    // 0xFFFFFFFF.
    float number;
    if (!parameters->EvaluateChannel(0, head, length, &number)) return false;
    *out = uint32_t(int64_t(number));
    return true;
}

void Sequence_EvaluateParameters(CSequenceBaseTrack* track, float head, float length, TrackEvalValues* values, uint64_t inheritedMask)
{
    // The origin is cleared because the sprite and text drivers add to it, and the set mask is
    // filled anew below. Values such as gain are not reset: they keep what the last evaluation
    // left until something writes them.
    values->xorigin = values->yorigin = 0;
    values->setMask = 0;
    values->stateFlags = 0;
    // The origin takes no part in holding since it was just set to 0: were its track held back,
    // nothing would write it again.
    const uint64_t held = inheritedMask & ~ParamBit(PARAM_ORIGIN);
    values->heldMask &= held;
    uint64_t h = values->heldMask;
    for (CSequenceBaseTrack* sub = track->m_firstSubTrack; sub != nullptr; sub = sub->m_next) {
        // A negative id from the data names no parameter.
        if (!SequenceTrack_IsValueKind(sub->m_type) || sub->HasTag(TAG_DISABLE) || sub->m_subType < 0) continue;
        // The remainder keeps the bit number inside the 64-bit mask: id 70 shares bit 6.
        const uint64_t bit = ParamBit(sub->m_subType % 64);
        // A plain track lifts the hold and goes on to write, so of several plain tracks with one
        // id the last to write a value wins. An exclusive one writes only when the bit is neither
        // held nor set.
        if (!sub->m_exclusive) {
            h &= ~bit;
        } else {
            // Held from above, or set here already: the track gives way.
            if ((h & bit) != 0 || (values->setMask & bit) != 0) continue;
            h |= bit;
        }
        // Bool and string tracks take part in the masks but drive nothing.
        if (!SequenceTrack_IsParameter(sub->m_type)) continue;
        const ParameterWrite write{track, static_cast<CSequenceParameterTrack*>(sub), head, length, *values};
        if (WriteParameter(write)) values->setMask |= bit;
    }
    // The stored bits are where the next evaluation starts. At the top level an exclusive gain
    // track writes once and sets its bit; next time it finds the bit held and is passed over, and
    // the value stays as it is in the node.
    values->heldMask = held & h;
}

void Sequence_EvaluateNode(CSequenceManager* manager, CLayerSequenceElement* element, CSequence* sequence, CSequenceInstance* instance,
                           TrackEvalNode** slot, ZBObjectBase* parent, const float matrix[16], CSequenceBaseTrack* parentTrack,
                           CSequenceBaseTrack* firstTrack, float head, float lastHead, float direction, bool force)
{
    TrackEvalNode* parentNode =
        parent != nullptr && parent->m_kind == OBJECT_KIND_TRACK_EVAL_NODE ? static_cast<TrackEvalNode*>(parent) : nullptr;
    GRMatrix incoming;
    std::memcpy(incoming.m, matrix, sizeof incoming.m);
    for (CSequenceBaseTrack* track = firstTrack; track != nullptr; track = track->m_next) {
        if (SequenceTrack_IsValueKind(track->m_type) || track->HasTag(TAG_DISABLE)) continue;
        const CSequenceEvalScope scope(track);
        TrackEvalNode* node = NodeFor(slot, parent);
        // A node belongs to a place among the evaluated tracks, not to a track: with the second of
        // three tracks disabled, the third uses the second node. That is why the track is written
        // again each time.
        node->m_track = track;
        GC_WriteBarrier(node, track);
        TrackEvalValues& values = node->m_values;
        // A NaN head always differs from the last one.
        const bool changed = force || !(head == values.lastEvalHead);
        if (changed) {
            // A bit ends up clear only where the parent node set the parameter and does not hold
            // it; there the node's own hold is dropped and an exclusive sub-track may write again.
            // At the top level no bit is clear.
            const uint64_t inherited = parentNode != nullptr ? ~parentNode->m_values.setMask | parentNode->m_values.heldMask : ~uint64_t(0);
            Sequence_EvaluateParameters(track, head, sequence->m_length, &values, inherited);
            values.lastEvalHead = head;
        }
        // The sprite and text steps run before the matrix is built because they add to the origin,
        // and the matrix starts from that origin.
        if (track->m_type == TRACK_GRAPHIC) EvaluateGraphicTrack(sequence, values, track, head, changed);
        if (track->m_type == TRACK_TEXT) EvaluateTextTrack(sequence, values, track, head, changed);
        if (track->m_type == TRACK_SEQUENCE)
            Sequence_EvaluateSequenceTrack(0, manager, element, sequence, instance, node, matrix, track, head, lastHead, direction, changed);
        if (changed) {
            Sequence_BuildLocalMatrix(values);
            // The parent's world matrix begins by subtracting the parent's origin. Adding it here
            // cancels that, so the sub-track is placed from the parent's corner: with parent
            // origin 10, a posx of 5 becomes 15 and then 5 again before the parent's scaling. Bit
            // 0 of the parent track's traits leaves it measured from the origin.
            if (parentNode != nullptr && (parentTrack == nullptr || (parentTrack->m_traits & 1) == 0)) {
                GRMatrix local;
                std::memcpy(local.m, values.matrix, sizeof local.m);
                Matrix_Multiply(&local, local, Sequence_Translation(parentNode->m_values.xorigin, parentNode->m_values.yorigin));
                std::memcpy(values.matrix, local.m, sizeof local.m);
            }
            // The parent's values are complete by now, since a parent is evaluated and has
            // inherited from its own parent before its sub-tracks are visited.
            if (parentNode != nullptr) InheritValues(values, parentNode->m_values);
        }
        GRMatrix world;
        GRMatrix local;
        // The stored matrix is local, so it serves unchanged steps too; the world matrix is made
        // afresh each time because the incoming one may have moved.
        std::memcpy(local.m, values.matrix, sizeof local.m);
        Matrix_Multiply(&world, local, incoming);
        RunPostTransformDriver(manager, element, sequence, instance, node, world.m, track, head, lastHead, direction, changed);
        // changed is passed down as force: new values in this node make the whole subtree evaluate
        // and inherit again, even at the same head.
        if (track->m_firstSubTrack != nullptr)
            Sequence_EvaluateNode(manager, element, sequence, instance, &node->m_firstChild, node, world.m, track, track->m_firstSubTrack, head,
                                  lastHead, direction, changed);
        slot = &node->m_next;
    }
}
