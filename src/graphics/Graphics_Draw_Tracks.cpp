// The tracks of a sequence drawn on a layer, each with the state its
// evaluation node holds: sprites, instances, particle systems, texts, nested
// sequences and clip masks.
//
// Clip masks count the stencil: the mask pass raises it by one where the
// mask drew (alpha above 0), the subject draws where it has reached the
// clip's level, and the undo pass lowers it again; nested masks stack their
// levels, and the render state pushed by the outermost one is popped when
// the last ends.
#include "graphics/Graphics_Draw.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "graphics/Graphics_Draw_Shared.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "object/Instance.h"
#include "particle/Particle_Main.h"
#include "room/Room_Layers.h"
#include "sequence/Sequence_Instance.h"
#include "sequence/Sequence_Main.h"
#include "sequence/Sequence_Tracks.h"
#include "sprite/Sprite_Main.h"

namespace {

int32_t s_clipMaskDepth = 0;

// Instances a sequence created carry this flag.
constexpr uint32_t kInstanceOfSequence = 0x1000000;

void SetState(int32_t state, int32_t value) { g_RenderStateManager.SetRenderState(state, value); }

// The keyframe of a track that holds the head (the end of the drawn
// sequence belongs to the last), with its store; null for none.
struct ActiveKeyframe {
    IKeyframeStore* store = nullptr;
    int32_t index = -1;
    CKeyframe* keyframe = nullptr;
};

ActiveKeyframe FindActive(CSequenceBaseTrack* track, float head, const CSequence* drawn)
{
    ActiveKeyframe active;
    active.store = GetEffectiveKeyframeStore(track);
    // A chain that ends on a group has no keys.
    if (active.store == nullptr) return active;
    active.index = KeyframeStore_FindKeyframeAt(active.store, head, drawn->m_length);
    if (active.index >= 0) active.keyframe = active.store->At(active.index);
    return active;
}

// The active key when it is of the track's kind: a link to a track of
// another kind, or a key a script put in the store, holds keys of another
// class, and those draw nothing.
template <typename K> K* ActiveKey(const ActiveKeyframe& active)
{
    return active.keyframe != nullptr ? dynamic_cast<K*>(active.keyframe->FirstKey()) : nullptr;
}

// The span a keyframe holds: its length, or up to the next keyframe when it
// stretches (for ever for the last, or up to `end` when given).
float HeldLength(const ActiveKeyframe& active, float end) { return KeyframeStore_HeldLength(active.store, active.index, end); }

// The element's colour channel scaled by the node's multiplier and
// addition, at most 255.
uint32_t TintChannel(const TrackEvalNode* node, int32_t channel, uint32_t elementColour)
{
    const TrackEvalValues& values = node->m_values;
    const float value = (values.colormultiply[channel] + values.coloradd[channel]) * float((elementColour >> (channel * 8)) & 0xFF);
    return uint32_t(std::clamp(value, 0.0f, 255.0f));
}

uint32_t TintColour(const TrackEvalNode* node, uint32_t elementColour)
{
    return TintChannel(node, 0, elementColour) | TintChannel(node, 1, elementColour) << 8 | TintChannel(node, 2, elementColour) << 16;
}

float TintAlpha(const TrackEvalNode* node, float elementAlpha)
{
    return std::clamp((node->m_values.colormultiply[3] + node->m_values.coloradd[3]) * elementAlpha, 0.0f, 1.0f);
}

// The sprite frame a graphic key shows at the head.
int32_t GraphicFrame(const CSprite* sprite, const ActiveKeyframe& active, const TrackEvalNode* node, float head, const CSequence* drawn)
{
    const int32_t frames = sprite->m_numb;
    if (frames < 2) return 0;
    const TrackEvalValues& values = node->m_values;
    if ((values.stateFlags & EVAL_IMAGE_INDEX) != 0) return std::clamp(int32_t(values.imageindex), 0, frames - 1);
    const float position = Sequence_GraphicSpritePosition(sprite, active.keyframe, HeldLength(active, FLT_MAX), values, head, drawn);
    if (const CSequence* own = sprite->m_sequence) {
        const CSpriteFramesTrackKey* key = Sequence_SpriteFrameKeyAt(own, position, false);
        return key != nullptr ? key->m_imageIndex : -1;
    }
    int32_t frame = int32_t(position) % frames;
    if (frame < 0) frame += frames;
    return frame;
}

// Length of the first two rows' x-y parts: the world's scale on each axis.
void WorldScales(const GRMatrix& world, float* sx, float* sy)
{
    *sx = std::sqrt(world.m[0] * world.m[0] + world.m[1] * world.m[1]);
    *sy = std::sqrt(world.m[4] * world.m[4] + world.m[5] * world.m[5]);
}

bool NearOne(float scale) { return scale >= 0.999f && scale <= 1.001f; }

void Render_DrawGraphicTrack(const CLayer* layer, const CLayerSequenceElement* element, CSequenceBaseTrack* track, const TrackEvalNode* node,
                      float head, const CSequence* sequence)
{
    const ActiveKeyframe active = FindActive(track, head, sequence);
    const CGraphicTrackKey* key = ActiveKey<CGraphicTrackKey>(active);
    CSprite* sprite = key != nullptr ? Sprite_Get(key->m_spriteIndex) : nullptr;
    if (sprite == nullptr) return;
    const int32_t frame = GraphicFrame(sprite, active, node, head, sequence);
    const uint32_t colour = TintColour(node, element->m_blend);
    const float alpha = TintAlpha(node, element->m_alpha);
    float x = float(sprite->m_xorigin) + layer->m_xOffset;
    float y = float(sprite->m_yorigin) + layer->m_yOffset;
    float xscale = 1;
    float yscale = 1;
    const CWorldMatrixScope world;
    if (sprite->NineSliceEnabled()) {
        // Slices keep their size: the scale moves from the world matrix to
        // the draw.
        GRMatrix m;
        GR_Matrix_Get(MATRIX_WORLD, m.m);
        float sx = 1, sy = 1;
        WorldScales(m, &sx, &sy);
        if ((!NearOne(sx) || !NearOne(sy)) && sx > 0 && sy > 0) {
            for (int32_t i = 0; i < 3; ++i) {
                m.m[i] /= sx;
                m.m[4 + i] /= sy;
            }
            GR_Matrix_Set(MATRIX_WORLD, m.m);
            x *= sx;
            y *= sy;
            xscale = sx;
            yscale = sy;
        }
    }
    sprite->Draw(float(frame), x, y, xscale, yscale, 0, colour, alpha);
}

// Every channel of the active key made an instance of its own (the path
// of its lookup ends with the key and the channel). The channels are taken
// before any is drawn: a draw event may change the key.
void Render_DrawInstanceTrack(const CLayerSequenceElement* element, CSequenceBaseTrack* track, float head, const CSequence* sequence)
{
    const ActiveKeyframe active = FindActive(track, head, sequence);
    CSequenceInstance* instance = g_SequenceManager.GetInstance(element->m_instanceId);
    if (active.keyframe == nullptr || instance == nullptr) return;
    std::vector<const CInstanceTrackKey*> channels;
    const KeyframeChannelMap* map = active.keyframe->m_channels;
    for (int32_t e = 0; e < map->Capacity(); ++e) {
        const KeyframeChannelMap::Element& entry = map->Entries()[e];
        if (!entry.IsUsed()) continue;
        if (const auto* key = dynamic_cast<const CInstanceTrackKey*>(entry.value)) channels.push_back(key);
    }
    if (channels.empty()) return;
    const CSequenceEvalScope keyScope(active.keyframe);
    const CWorldMatrixScope world;
    GRMatrix identity;
    Matrix_Identity(&identity);
    GR_Matrix_Set(MATRIX_WORLD, identity.m);
    for (const CInstanceTrackKey* key : channels) {
        const CSequenceEvalScope channelScope(key);
        CInstance* created = CInstance::FindById(instance->FindTrackInstance(SequenceEvalPath_View()));
        if (created == nullptr || (created->m_Instflags & kInstanceOfSequence) == 0) continue;
        if ((created->m_Instflags & kDrawnMask) != INSTANCE_VISIBLE) continue;
        Render_DrawLayerInstance(created);
    }
}

void Render_DrawParticleTrack(const CLayerSequenceElement* element, const TrackEvalNode* node)
{
    CSequenceInstance* instance = g_SequenceManager.GetInstance(element->m_instanceId);
    if (instance == nullptr) return;
    const int32_t system = instance->FindParticleSystem(SequenceEvalPath_View());
    if (ParticleSystem_Find(system) == nullptr) return;
    ParticleSystem_Draw(system, TintColour(node, element->m_blend), TintAlpha(node, element->m_alpha));
}

void Render_DrawTextTrack(const CLayerSequenceElement* element, CSequenceBaseTrack* track, const TrackEvalNode* node, float head,
                   const CSequence* sequence)
{
    const CTextTrackKey* key = ActiveKey<CTextTrackKey>(FindActive(track, head, sequence));
    if (key == nullptr) return;
    const auto& text = node->m_values.kind.text;

    TextDrawValues values;
    values.font = key->m_fontIndex;
    values.colour = TintColour(node, element->m_blend);
    values.alpha = TintAlpha(node, element->m_alpha);
    const bool sized = (node->m_values.setMask & ParamBit(PARAM_FRAME_SIZE)) != 0;
    values.frameWidth = sized ? text.frameSizeX : -1;
    values.frameHeight = sized ? text.frameSizeY : -1;
    values.alignment = key->m_alignment;
    values.wrap = key->m_wrap;
    values.wrapMode = key->m_wrapMode;
    values.spacing = TextItemSpacing{text.characterSpacing, text.lineSpacing, text.paragraphSpacing};
    Render_DrawText(key->m_text, values);
}

void Render_DrawSequenceTrack(Rect2 visible, const CLayer* layer, CLayerSequenceElement* element, CSequenceBaseTrack* track, TrackEvalNode* node,
                       float head, float previousHead, const CSequence* drawn)
{
    const float whole = float(int32_t(head));
    const ActiveKeyframe active = FindActive(track, whole, drawn);
    const CSequenceTrackKey* key = ActiveKey<CSequenceTrackKey>(active);
    CSequence* nested = key != nullptr ? g_SequenceManager.GetSequence(key->m_sequence) : nullptr;
    if (nested == nullptr) return;
    const CSequenceEvalScope keyScope(active.keyframe);
    const CSequenceEvalScope channelScope(key);
    const CSequenceEvalScope sequenceScope(nested);
    const float start = active.keyframe->m_frame;
    const float length = HeldLength(active, drawn->m_length);
    if (whole < start || whole >= start + length) return;
    float factor = 1;
    if (drawn->m_playbackSpeed != 0) {
        factor = nested->m_playbackSpeed;
        if (drawn->m_playbackSpeedType == SEQUENCE_SPEED_PER_FRAME) factor /= drawn->m_playbackSpeed;
    }
    if ((node->m_values.stateFlags & EVAL_IMAGE_SPEED) != 0) factor *= node->m_values.imagespeed;
    auto local = [&](float h) { return (std::min(std::max(h, start), start + length - 1) - start) * factor; };
    float nestedHead = local(head);
    const float nestedPrevious = local(previousHead);
    float direction = previousHead > head ? -1.0f : 1.0f;
    bool finished = false, wrapped = false;
    nested->WrapHeadPosition(&nestedHead, &direction, &finished, &wrapped);
    Render_DrawSequence(visible, layer, element, node->m_firstChild, nestedHead, nestedPrevious, direction, nested, true);
}

// The mask and subject sub-tracks of a clip mask, with their nodes.
struct ClipMaskParts {
    const CSequenceBaseTrack* mask = nullptr;
    TrackEvalNode* maskNode = nullptr;
    const CSequenceBaseTrack* subject = nullptr;
    TrackEvalNode* subjectNode = nullptr;
};

// Sub-tracks walk in step with their nodes, as the track walk moves them.
ClipMaskParts FindClipMaskParts(const CSequenceBaseTrack* track, TrackEvalNode* node)
{
    ClipMaskParts parts;
    TrackEvalNode* child = node->m_firstChild;
    for (const CSequenceBaseTrack* sub = track->m_firstSubTrack; sub != nullptr && (parts.mask == nullptr || parts.subject == nullptr);
         sub = sub->m_next) {
        if (sub->m_type == TRACK_CLIP_MASK_MASK && parts.mask == nullptr) {
            parts.mask = sub;
            parts.maskNode = child;
        } else if (sub->m_type == TRACK_CLIP_MASK_SUBJECT && parts.subject == nullptr) {
            parts.subject = sub;
            parts.subjectNode = child;
        }
        const bool hasNode = !SequenceTrack_IsValueKind(sub->m_type) && !sub->HasTag(TAG_DISABLE);
        if (hasNode && child != nullptr) child = child->m_next;
    }
    return parts;
}

void DrawPartTracks(Rect2 visible, const CLayer* layer, CLayerSequenceElement* element, const CSequenceBaseTrack* part, TrackEvalNode* node,
                    float head, float previousHead, float direction, CSequence* sequence)
{
    const CSequenceEvalScope scope(part);
    Render_DrawSequenceTracks(visible, layer, element, node != nullptr ? node->m_firstChild : nullptr, head, previousHead, direction,
                              part->m_firstSubTrack, sequence);
}

void AlphaTestOn()
{
    SetState(RS_ALPHATESTENABLE, 1);
    SetState(RS_ALPHAREF, 0);
    SetState(RS_ALPHAFUNC, kCompareGreater);
}

// One level of clip-mask nesting for the length of a pass.
class ClipLevel {
public:
    ClipLevel() { ++s_clipMaskDepth; }
    ~ClipLevel() { --s_clipMaskDepth; }
    ClipLevel(const ClipLevel&) = delete;
    ClipLevel& operator=(const ClipLevel&) = delete;
};

// The render state the outermost clip mask pushes, popped when it ends
// (also when drawing is left by an exception).
class OutermostClipState {
public:
    OutermostClipState() : m_outermost(s_clipMaskDepth == 0)
    {
        if (m_outermost) g_RenderStateManager.PushState();
    }
    ~OutermostClipState()
    {
        if (!m_outermost) return;
        VertexBuilder_Flush();
        g_RenderStateManager.PopState(false);
    }
    OutermostClipState(const OutermostClipState&) = delete;
    OutermostClipState& operator=(const OutermostClipState&) = delete;

private:
    bool m_outermost;
};

void Render_DrawClipMaskTrack(Rect2 visible, const CLayer* layer, CLayerSequenceElement* element, const CSequenceBaseTrack* track,
                       TrackEvalNode* node, float head, float previousHead, float direction, CSequence* sequence)
{
    const ClipMaskParts parts = FindClipMaskParts(track, node);
    // Both passes need both parts: without one the stencil is left alone.
    if (parts.mask == nullptr || parts.subject == nullptr) return;
    // Each pass's states must reach only its own vertices: a flush applies
    // the current states to the whole batch.
    VertexBuilder_Flush();
    const OutermostClipState outermost;
    AlphaTestOn();
    SetState(RS_STENCILENABLE, 1);
    SetState(RS_STENCILFUNC, kCompareEqual);
    SetState(RS_COLORWRITEENABLE, 0);
    SetState(RS_ZWRITEENABLE, 0);
    SetState(RS_STENCILREF, s_clipMaskDepth);
    SetState(RS_STENCILPASS, kStencilIncrement);
    {
        const ClipLevel level;
        DrawPartTracks(visible, layer, element, parts.mask, parts.maskNode, head, previousHead, direction, sequence);
    }
    VertexBuilder_Flush();
    if (s_clipMaskDepth == 0) {
        for (int32_t state : {RS_COLORWRITEENABLE, RS_ZWRITEENABLE, RS_ALPHATESTENABLE, RS_ALPHAREF, RS_ALPHAFUNC})
            SetState(state, g_RenderStateManager.PeekPrevState(state));
    }
    SetState(RS_STENCILREF, s_clipMaskDepth + 1);
    SetState(RS_STENCILPASS, kStencilKeep);
    DrawPartTracks(visible, layer, element, parts.subject, parts.subjectNode, head, previousHead, direction, sequence);
    VertexBuilder_Flush();
    SetState(RS_STENCILPASS, kStencilDecrement);
    SetState(RS_COLORWRITEENABLE, 0);
    SetState(RS_ZWRITEENABLE, 0);
    AlphaTestOn();
    const ClipLevel level;
    DrawPartTracks(visible, layer, element, parts.mask, parts.maskNode, head, previousHead, direction, sequence);
}

} // namespace

void Render_DrawSequenceTracks(Rect2 visible, const CLayer* layer, CLayerSequenceElement* element, TrackEvalNode* node, float head,
                               float previousHead, float direction, CSequenceBaseTrack* track, CSequence* sequence)
{
    if (sequence == nullptr) return;
    for (; track != nullptr; track = track->m_next) {
        const bool disabled = track->HasTag(TAG_DISABLE);
        const bool valueKind = SequenceTrack_IsValueKind(track->m_type);
        if (valueKind || disabled || track->HasTag(TAG_INVISIBLE)) {
            // An invisible track keeps its node; value tracks and disabled
            // ones have none.
            if (!valueKind && !disabled && node != nullptr) node = node->m_next;
            continue;
        }
        {
            const CSequenceEvalScope scope(track);
            const bool drawnByParent = track->m_type == TRACK_CLIP_MASK_MASK || track->m_type == TRACK_CLIP_MASK_SUBJECT;
            if (!drawnByParent && node != nullptr) {
                const CWorldMatrixScope world;
                Render_PrependWorld(node->m_values.matrix);
                switch (track->m_type) {
                case TRACK_GRAPHIC: Render_DrawGraphicTrack(layer, element, track, node, head, sequence); break;
                case TRACK_SEQUENCE: Render_DrawSequenceTrack(visible, layer, element, track, node, head, previousHead, sequence); break;
                case TRACK_CLIP_MASK: Render_DrawClipMaskTrack(visible, layer, element, track, node, head, previousHead, direction, sequence); break;
                case TRACK_INSTANCE: Render_DrawInstanceTrack(element, track, head, sequence); break;
                case TRACK_TEXT: Render_DrawTextTrack(element, track, node, head, sequence); break;
                case TRACK_PARTICLE: Render_DrawParticleTrack(element, node); break;
                default: break;
                }
                if (track->m_firstSubTrack != nullptr)
                    Render_DrawSequenceTracks(visible, layer, element, node->m_firstChild, head, previousHead, direction, track->m_firstSubTrack,
                                              sequence);
            }
        }
        if (node != nullptr) node = node->m_next;
    }
}
