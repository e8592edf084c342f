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

#include "graphics/Graphics_Draw_Shared.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "object/Instance.h"
#include "particle/Particle_Main.h"
#include "room/Room_Layers.h"
#include "run/Run_Globals.h"
#include "sequence/Sequence_Main.h"
#include "sequence/Sequence_Tracks.h"
#include "sprite/Sprite_Main.h"

namespace {

int32_t s_clipMaskDepth = 0;

// Instances a sequence created carry this flag.
constexpr uint32_t kInstanceOfSequence = 0x1000000;

void SetState(int32_t state, int32_t value) { g_RenderStateManager.SetRenderState(state, value); }

SequenceEvalEntry TrackEntry(const CSequenceTrack* track) { return {SequenceEvalEntry::Track, track, -1}; }
SequenceEvalEntry KeyEntry(const CSequenceKey* key) { return {SequenceEvalEntry::Key, key, -1}; }
SequenceEvalEntry ChannelEntry(const CSequenceKey* key) { return {SequenceEvalEntry::Channel, key, key->channel}; }

bool IsValueTrack(int32_t type) { return (type >= TRACK_REAL && type <= TRACK_STRING) || type == TRACK_AUDIO_EFFECT; }

// The element's colour channel scaled by the node's multiplier and
// addition, at most 255.
uint32_t TintChannel(const CSequenceEvalNode* node, int32_t channel, uint32_t elementColour)
{
    const float value = (node->colourMultiply[channel] + node->colourAdd[channel]) * float((elementColour >> (channel * 8)) & 0xFF);
    return uint32_t(std::clamp(value, 0.0f, 255.0f));
}

uint32_t TintColour(const CSequenceEvalNode* node, uint32_t elementColour)
{
    return TintChannel(node, 0, elementColour) | TintChannel(node, 1, elementColour) << 8 | TintChannel(node, 2, elementColour) << 16;
}

float TintAlpha(const CSequenceEvalNode* node, float elementAlpha)
{
    return std::clamp((node->colourMultiply[3] + node->colourAdd[3]) * elementAlpha, 0.0f, 1.0f);
}

// The index of the key in its track.
int32_t KeyIndex(const CSequenceTrack* track, const CSequenceKey* key) { return int32_t(key - track->m_keys); }

// How many sprite frames a frame of the drawn sequence advances.
float FrameRateFactor(const CSprite* sprite, const CSequence* drawn)
{
    if (sprite->m_sequence != nullptr) {
        float speed = sprite->m_sequence->m_playbackSpeed;
        if (sprite->m_sequence->m_playbackSpeedType == SEQUENCE_SPEED_PER_SECOND) speed *= float(Timing_GetFPS(&g_GameTiming));
        return drawn->m_playbackSpeed != 0 ? speed / drawn->m_playbackSpeed : speed;
    }
    if (sprite->m_playbackSpeedType == SPRITE_SPEED_PER_FRAME || drawn->m_playbackSpeed == 0) return sprite->m_playbackSpeed;
    return sprite->m_playbackSpeed / drawn->m_playbackSpeed;
}

// The sprite frame a graphic key shows at the head.
int32_t GraphicFrame(const CSprite* sprite, const CSequenceTrack* track, const CSequenceKey* key, const CSequenceEvalNode* node, float head,
                     const CSequence* drawn)
{
    const int32_t frames = sprite->m_numb;
    if (frames < 2) return 0;
    if ((node->flags & EVAL_IMAGE_INDEX_OVERRIDE) != 0) return std::clamp(int32_t(node->imageIndex), 0, frames - 1);
    const float length = track->KeyLength(KeyIndex(track, key));
    const float w = std::min(std::max(head, key->start), key->start + length) - key->start;
    float factor = FrameRateFactor(sprite, drawn);
    if ((node->flags & EVAL_IMAGE_SPEED_OVERRIDE) != 0 && node->imageSpeed >= 0) factor *= node->imageSpeed;
    float position = factor * w;
    if (const CSequence* own = sprite->m_sequence) {
        float direction = 1;
        bool finished = false, wrapped = false;
        own->WrapHeadPosition(&position, &direction, &finished, &wrapped);
        const auto& keys = own->m_spriteFrameKeys;
        for (size_t i = 0; i < keys.size(); ++i) {
            float end = keys[i].position + keys[i].length;
            if (keys[i].stretch) end = i + 1 < keys.size() ? keys[i + 1].position : FLT_MAX;
            if (position >= keys[i].position && position < end) return keys[i].imageIndex;
        }
        return -1;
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

void DrawGraphicTrack(const CLayer* layer, const CLayerSequenceElement* element, const CSequenceTrack* track, const CSequenceEvalNode* node,
                      float head, const CSequence* sequence)
{
    const CSequenceKey* key = track->ActiveKey(head);
    CSprite* sprite = key != nullptr ? Sprite_Get(key->value) : nullptr;
    if (sprite == nullptr) return;
    const int32_t frame = GraphicFrame(sprite, track, key, node, head, sequence);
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

void DrawInstanceTrack(const CLayerSequenceElement* element, const CSequenceTrack* track, float head)
{
    const CSequenceKey* key = track->ActiveKey(head);
    CSequenceInstance* instance = g_SequenceManager.GetInstance(element->m_instanceId);
    if (key == nullptr || instance == nullptr) return;
    const CSequenceEvalScope keyScope(KeyEntry(key));
    const CWorldMatrixScope world;
    GRMatrix identity;
    Matrix_Identity(&identity);
    GR_Matrix_Set(MATRIX_WORLD, identity.m);
    const CSequenceEvalScope channelScope(ChannelEntry(key));
    CInstance* created = CInstance::FindById(instance->FindInstance(SequenceEvalStack_KeyPath()));
    if (created == nullptr || (created->m_Instflags & kInstanceOfSequence) == 0) return;
    if ((created->m_Instflags & kDrawnMask) != INSTANCE_VISIBLE) return;
    Render_DrawLayerInstance(created);
}

void DrawParticleTrack(const CLayerSequenceElement* element, const CSequenceEvalNode* node)
{
    CSequenceInstance* instance = g_SequenceManager.GetInstance(element->m_instanceId);
    if (instance == nullptr) return;
    const int32_t system = instance->FindParticleSystem(SequenceEvalStack_KeyPath());
    if (ParticleSystem_Find(system) == nullptr) return;
    ParticleSystem_Draw(system, TintColour(node, element->m_blend), TintAlpha(node, element->m_alpha));
}

void DrawTextTrack(const CLayerSequenceElement* element, const CSequenceTrack* track, const CSequenceEvalNode* node, float head)
{
    const CSequenceKey* key = track->ActiveKey(head);
    if (key == nullptr) return;
    const CSequenceTextSettings& settings = key->text;

    TextDrawValues values;
    values.font = settings.font;
    values.colour = TintColour(node, element->m_blend);
    values.alpha = TintAlpha(node, element->m_alpha);
    const bool sized = (node->flags & EVAL_FRAME_SIZE) != 0;
    values.frameWidth = sized ? node->frameWidth : -1;
    values.frameHeight = sized ? node->frameHeight : -1;
    values.alignment = settings.alignment;
    values.wrap = settings.wrap;
    values.wrapMode = settings.wrapMode;
    values.spacing = TextItemSpacing{settings.charSpacing, settings.lineSpacing, settings.paragraphSpacing};
    Render_DrawText(settings.text, values);
}

void DrawSequenceTrack(Rect2 visible, const CLayer* layer, CLayerSequenceElement* element, const CSequenceTrack* track,
                       CSequenceEvalNode* node, float head, float previousHead, const CSequence* drawn)
{
    const float whole = float(int32_t(head));
    const CSequenceKey* key = track->ActiveKey(whole);
    CSequence* nested = key != nullptr ? g_SequenceManager.GetSequence(key->value) : nullptr;
    if (nested == nullptr) return;
    const CSequenceEvalScope keyScope(KeyEntry(key));
    const CSequenceEvalScope channelScope(ChannelEntry(key));
    const CSequenceEvalScope sequenceScope(SequenceEvalEntry{SequenceEvalEntry::Sequence, nested, -1});
    const int32_t index = KeyIndex(track, key);
    float length = key->length;
    if (key->stretch) length = index + 1 < track->m_keyCount ? track->m_keys[index + 1].start - key->start : drawn->m_length - key->start;
    if (whole < key->start || whole >= key->start + length) return;
    float factor = 1;
    if (drawn->m_playbackSpeed != 0) {
        factor = nested->m_playbackSpeed;
        if (drawn->m_playbackSpeedType == SEQUENCE_SPEED_PER_FRAME) factor /= drawn->m_playbackSpeed;
    }
    if ((node->flags & EVAL_IMAGE_SPEED_OVERRIDE) != 0) factor *= node->speedMultiplier;
    auto local = [&](float h) { return (std::min(std::max(h, key->start), key->start + length - 1) - key->start) * factor; };
    float nestedHead = local(head);
    const float nestedPrevious = local(previousHead);
    float direction = previousHead > head ? -1.0f : 1.0f;
    bool finished = false, wrapped = false;
    nested->WrapHeadPosition(&nestedHead, &direction, &finished, &wrapped);
    Render_DrawSequence(visible, layer, element, node->firstChild, nestedHead, nestedPrevious, direction, nested, true);
}

// The mask and subject sub-tracks of a clip mask, with their nodes.
struct ClipMaskParts {
    const CSequenceTrack* mask = nullptr;
    CSequenceEvalNode* maskNode = nullptr;
    const CSequenceTrack* subject = nullptr;
    CSequenceEvalNode* subjectNode = nullptr;
};

// Sub-tracks walk in step with their nodes, as the track walk moves them.
ClipMaskParts FindClipMaskParts(const CSequenceTrack* track, CSequenceEvalNode* node)
{
    ClipMaskParts parts;
    CSequenceEvalNode* child = node->firstChild;
    for (const CSequenceTrack* sub = track->m_firstSubTrack; sub != nullptr && (parts.mask == nullptr || parts.subject == nullptr);
         sub = sub->m_next) {
        if (sub->m_type == TRACK_CLIP_MASK_MASK && parts.mask == nullptr) {
            parts.mask = sub;
            parts.maskNode = child;
        } else if (sub->m_type == TRACK_CLIP_MASK_SUBJECT && parts.subject == nullptr) {
            parts.subject = sub;
            parts.subjectNode = child;
        }
        const bool hasNode = !IsValueTrack(sub->m_type) && !sub->HasTag(TRACK_TAG_DISABLED);
        if (hasNode && child != nullptr) child = child->next;
    }
    return parts;
}

void DrawPartTracks(Rect2 visible, const CLayer* layer, CLayerSequenceElement* element, const CSequenceTrack* part, CSequenceEvalNode* node,
                    float head, float previousHead, float direction, CSequence* sequence)
{
    const CSequenceEvalScope scope(TrackEntry(part));
    Render_DrawSequenceTracks(visible, layer, element, node != nullptr ? node->firstChild : nullptr, head, previousHead, direction,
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

void DrawClipMaskTrack(Rect2 visible, const CLayer* layer, CLayerSequenceElement* element, const CSequenceTrack* track,
                       CSequenceEvalNode* node, float head, float previousHead, float direction, CSequence* sequence)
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

void Render_DrawSequenceTracks(Rect2 visible, const CLayer* layer, CLayerSequenceElement* element, CSequenceEvalNode* node, float head,
                               float previousHead, float direction, CSequenceTrack* track, CSequence* sequence)
{
    if (sequence == nullptr) return;
    for (; track != nullptr; track = track->m_next) {
        const bool disabled = track->HasTag(TRACK_TAG_DISABLED);
        if (IsValueTrack(track->m_type) || disabled || track->HasTag(TRACK_TAG_INVISIBLE)) {
            // An invisible track keeps its node; value tracks and disabled
            // ones have none.
            if (!IsValueTrack(track->m_type) && !disabled && node != nullptr) node = node->next;
            continue;
        }
        {
            const CSequenceEvalScope scope(TrackEntry(track));
            const bool drawnByParent = track->m_type == TRACK_CLIP_MASK_MASK || track->m_type == TRACK_CLIP_MASK_SUBJECT;
            if (!drawnByParent && node != nullptr) {
                const CWorldMatrixScope world;
                Render_PrependWorld(node->transform);
                switch (track->m_type) {
                case TRACK_GRAPHIC: DrawGraphicTrack(layer, element, track, node, head, sequence); break;
                case TRACK_SEQUENCE: DrawSequenceTrack(visible, layer, element, track, node, head, previousHead, sequence); break;
                case TRACK_CLIP_MASK: DrawClipMaskTrack(visible, layer, element, track, node, head, previousHead, direction, sequence); break;
                case TRACK_INSTANCE: DrawInstanceTrack(element, track, head); break;
                case TRACK_TEXT: DrawTextTrack(element, track, node, head); break;
                case TRACK_PARTICLE: DrawParticleTrack(element, node); break;
                default: break;
                }
                if (track->m_firstSubTrack != nullptr)
                    Render_DrawSequenceTracks(visible, layer, element, node->firstChild, head, previousHead, direction, track->m_firstSubTrack,
                                              sequence);
            }
        }
        if (node != nullptr) node = node->next;
    }
}
