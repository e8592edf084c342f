// Skeleton drawing: slots in draw order into the vertex batch, with slot
// colours, blend modes, clipping and the tint-black constant.
#include <cmath>
#include <cstring>

#include "animation/Skeleton_Instance.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "object/Instance.h"
#include "shader/Shader_Main.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Skeleton.h"

namespace {

// The engine's blend factors and the four states a pass may change.
constexpr int32_t kBlendOne = 2, kBlendInvSrcColour = 4, kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6, kBlendDestColour = 9;
// SetBlend writes the source factor to the first and third of these and the destination factor to
// the second and fourth. DrawSkeleton saves and restores them in the same order.
constexpr int32_t kBlendStates[4] = {6, 7, 34, 35};

// Remembers what the current shader was last sent, across slots and across draws, so that an
// unchanged tint costs neither a flush nor an upload. A uniform of -1 means there is nothing to
// send. resend forces the next upload after a shader change, whatever the stored values are.
struct TintBlack {
    const Shader* shader = nullptr;
    int32_t uniform = -1;
    float sent[4] = {-1, -1, -1, -1};
    bool resend = true;
};
TintBlack s_tint;

// The world-vertex scratch; it only grows.
std::vector<float> s_world;

struct BlendPair {
    int32_t source, destination;
};

// Only normal and additive depend on how the page was exported: a premultiplied page already
// carries its alpha in the colour, so its source factor is one instead of source alpha. A mode
// outside the four falls back to straight alpha blending.
BlendPair SlotBlend(qnskel::BlendMode mode, bool premultiplied)
{
    switch (mode) {
    case qnskel::BLEND_NORMAL:
        return {premultiplied ? kBlendOne : kBlendSrcAlpha, kBlendInvSrcAlpha};
    case qnskel::BLEND_ADDITIVE:
        return {premultiplied ? kBlendOne : kBlendSrcAlpha, kBlendOne};
    case qnskel::BLEND_MULTIPLY:
        return {kBlendDestColour, kBlendInvSrcAlpha};
    case qnskel::BLEND_SCREEN:
        return {kBlendOne, kBlendInvSrcColour};
    }
    return {kBlendSrcAlpha, kBlendInvSrcAlpha};
}

void SetBlend(BlendPair pair)
{
    g_RenderStateManager.SetRenderState(kBlendStates[0], pair.source);
    g_RenderStateManager.SetRenderState(kBlendStates[1], pair.destination);
    g_RenderStateManager.SetRenderState(kBlendStates[2], pair.source);
    g_RenderStateManager.SetRenderState(kBlendStates[3], pair.destination);
}

// Clamps before converting, because a float outside the byte's range has no defined conversion.
// The fraction is cut off, not rounded: 0.5 gives 127, and only 1 or more gives 255.
uint8_t Channel(float v) { return uint8_t(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f); }

// What one attachment hands to the batch.
struct Piece {
    // Borrowed, like the other pointers here. PieceOf points it into s_world, which the next piece
    // overwrites, so a piece must be emitted or clipped before another is built.
    const float* vertices = nullptr; // world x, y pairs
    const float* uvs = nullptr;
    const uint16_t* triangles = nullptr;
    // Counts indices, not triangles: a region's quad has 6. It is also the number of vertices
    // EmitPiece writes.
    size_t triangleCount = 0;
    const qnskel::AtlasPage* page = nullptr;
    qnskel::Colour colour;
};

const uint16_t kQuadTriangles[6] = {0, 1, 2, 2, 3, 0};

// Growth leaves room to spare: asking for 100 floats rounds up to 128 and allocates 256. Growing
// may move the buffer, so pointers from an earlier call are no longer valid.
float* Scratch(size_t n)
{
    if (s_world.size() < n) {
        size_t p = 1;
        while (p < n) p <<= 1;
        s_world.resize(2 * p);
    }
    return s_world.data();
}

// Computes the world vertices of a region or mesh into the scratch. The slot must have an
// attachment; DrawSkeleton passes over empty ones. Any other type returns false and draws nothing.
bool PieceOf(const qnskel::Skeleton& skeleton, const qnskel::Slot& slot, Piece* out)
{
    const qnskel::Attachment* a = slot.attachment;
    if (a->type == qnskel::ATTACHMENT_REGION) {
        const auto* r = static_cast<const qnskel::RegionAttachment*>(a);
        float* world = Scratch(8);
        r->ComputeWorldVertices(slot, world);
        *out = {world, r->uvs, kQuadTriangles, 6, r->page, r->colour};
        return true;
    }
    if (a->type == qnskel::ATTACHMENT_MESH) {
        const auto* m = static_cast<const qnskel::MeshAttachment*>(a);
        float* world = Scratch(size_t(m->worldVerticesLength));
        m->ComputeWorldVertices(skeleton, slot, world);
        *out = {world, m->uvs.data(), m->triangles.data(), m->triangles.size(), m->page, m->colour};
        return true;
    }
    return false;
}

// The page's texture and how its atlas UVs map onto it.
struct PageTexture {
    GRTexture* texture = nullptr;
    float u0 = 0, v0 = 0, du = 1, dv = 1;
};

// Handles two kinds of page record. One with an entry, as custom attachments have, is a rectangle
// on a larger texture page, and its 0 to 1 UVs are mapped onto that rectangle. Otherwise the
// record names a texture directly. False means the piece cannot be drawn, which covers a null page
// as well.
bool ResolvePage(const qnskel::AtlasPage* page, PageTexture* out)
{
    const auto* record = page != nullptr ? static_cast<const SkeletonPageTexture*>(page->rendererObject) : nullptr;
    if (record == nullptr) return false;
    if (record->entry != nullptr) {
        const TexturePageEntry* e = record->entry;
        TexturePage* p = TexturePage_Get(e->page, false, false, false, false);
        if (p == nullptr || p->texture == nullptr) return false;
        *out = {p->texture, float(e->sourceX) * p->texelWidth, float(e->sourceY) * p->texelHeight, float(e->sourceWidth) * p->texelWidth,
                float(e->sourceHeight) * p->texelHeight};
        return true;
    }
    TexturePage* p = record->texture >= 0 ? TexturePage_Get(record->texture, false, false, false, false) : nullptr;
    if (p == nullptr || p->texture == nullptr) return false;
    // The offsets and scales keep their defaults, which leave the UVs unchanged.
    out->texture = p->texture;
    return true;
}

// Sends the slot's dark colour times the caller's colour, with the caller's alpha. A slot without
// a dark colour sends black, so that it does not inherit the tint of the slot before it.
void SendTintBlack(const qnskel::Slot& slot, const float caller[4])
{
    if (s_tint.uniform < 0) return;
    const qnskel::Colour dark = slot.data->hasDark ? slot.dark : qnskel::Colour{0, 0, 0, 1};
    const float values[4] = {dark.r * caller[0], dark.g * caller[1], dark.b * caller[2], caller[3]};
    if (!s_tint.resend && values[0] == s_tint.sent[0] && values[1] == s_tint.sent[1] && values[2] == s_tint.sent[2] && values[3] == s_tint.sent[3])
        return;
    // Vertices already in the batch belong to earlier slots and must be drawn with the old tint,
    // so they go out before the uniform changes.
    VertexBuilder_Flush();
    const double d[4] = {values[0], values[1], values[2], values[3]};
    Shader_SetUniformF(s_tint.uniform, 4, d);
    for (int32_t i = 0; i < 4; ++i) s_tint.sent[i] = values[i];
    s_tint.resend = false;
}

// Writes one vertex per index, since the batch takes a plain triangle list: a quad's 4 corners
// become 6 vertices. Each is turned by c and s about the skeleton's origin, then moved to (x, y).
// If the batch gives no room, the piece is dropped.
void EmitPiece(const Piece& piece, const PageTexture& texture, uint32_t word, float x, float y, double c, double s)
{
    auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVertices(PRIMITIVE_TRIANGLE_LIST, texture.texture, VERTEX_FORMAT_TEXTURED,
                                                                 int32_t(piece.triangleCount)));
    if (v == nullptr) return;
    const float z = float(g_DrawDepth);
    for (size_t i = 0; i < piece.triangleCount; ++i) {
        const size_t k = piece.triangles[i];
        const double vx = piece.vertices[2 * k], vy = piece.vertices[2 * k + 1];
        v[i].x = float(x + c * vx - s * vy);
        v[i].y = float(y + s * vx + c * vy);
        v[i].z = z;
        v[i].colour = word;
        v[i].u = texture.u0 + piece.uvs[2 * k] * texture.du;
        v[i].v = texture.v0 + piece.uvs[2 * k + 1] * texture.dv;
    }
}

// With a shader requested, the line goes into the batch as textured vertices on the white page,
// the same format as the skeleton's own pieces. Without one the ordinary line drawing does.
void Skeleton_DrawLine(float x1, float y1, float x2, float y2)
{
    if (g_pRequestedShader == nullptr) return Draw_Line(x1, y1, x2, y2);
    TexturePage* white = TexturePage_Get(g_WhiteTexturePage, false, false, false, false);
    if (white == nullptr || white->texture == nullptr) return;
    auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVertices(PRIMITIVE_LINE_LIST, white->texture, VERTEX_FORMAT_TEXTURED, 2));
    if (v == nullptr) return;
    const float z = float(g_DrawDepth);
    v[0] = {0, 0, g_DrawColour, x1, y1, z};
    v[1] = {0, 0, g_DrawColour, x2, y2, z};
}

} // namespace

// Draws an already posed skeleton: each slot in draw order is turned into a piece, given its
// blend, colour and tint, clipped, and put in the batch. The clipper and the blend states carry
// over from slot to slot, so the order of the steps in the loop matters.
void CSkeletonSprite::DrawSkeleton(const qnskel::Skeleton& skeleton, float x, float y, uint32_t colour, float alpha, float angle)
{
    int32_t kept[4] = {0, 0, 0, 0};
    const bool eitherSwitch = g_SkeletonBlendModes || g_SkeletonBlendOverride;
    if (eitherSwitch) {
        for (int32_t i = 0; i < 4; ++i) kept[i] = g_RenderStateManager.GetRenderState(kBlendStates[i]);
    }
    // When neither switch is on, kept is still all zero and this is false.
    const bool keptStraight = kept[0] == kBlendSrcAlpha && kept[1] == kBlendInvSrcAlpha && kept[2] == kBlendSrcAlpha && kept[3] == kBlendInvSrcAlpha;
    // g_SkeletonBlendModes takes over blending whatever the caller had set.
    // g_SkeletonBlendOverride alone steps in only when the caller uses ordinary alpha blending, so
    // a special blend set before the draw stays in force.
    const bool changesBlend = g_SkeletonBlendModes || (g_SkeletonBlendOverride && keptStraight);
    bool changed = false;
    if (g_pRequestedShader != s_tint.shader) {
        s_tint.shader = g_pRequestedShader;
        s_tint.uniform = g_pRequestedShader != nullptr ? Shader_GetUniformLocation(g_pRequestedShader, "qn_SpineTintBlackColour") : -1;
        s_tint.resend = true;
    }
    // Negated because y runs down the screen: at angle 90 the sine is -1, so a vertex at (10, 0)
    // lands 10 above the origin, a counterclockwise turn.
    const double theta = -double(angle) * 3.14159265358979323846 / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    const float caller[4] = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f, float((colour >> 16) & 0xFF) / 255.0f, alpha};
    bool lastPremultiplied = false;
    for (int32_t index : skeleton.drawOrder) {
        const qnskel::Slot& slot = skeleton.slots[size_t(index)];
        if (slot.attachment == nullptr) {
            // An empty slot draws nothing but may still be the one where a clip ends, so the
            // clipper has to hear of it.
            if (m_clipper != nullptr) m_clipper->ClipEnd(index);
            continue;
        }
        if (slot.attachment->type == qnskel::ATTACHMENT_CLIPPING) {
            // Made at the first clipping attachment and then kept by the sprite for later draws.
            if (m_clipper == nullptr) m_clipper = std::make_unique<qnskel::SkeletonClipping>();
            m_clipper->ClipStart(slot, *static_cast<const qnskel::ClippingAttachment*>(slot.attachment), skeleton);
            continue;
        }
        Piece piece;
        PageTexture texture;
        if (PieceOf(skeleton, slot, &piece) && ResolvePage(piece.page, &texture)) {
            const bool premultiplied = piece.page->premultiplied;
            const qnskel::Colour& k = skeleton.colour;
            float r = k.r * slot.colour.r * piece.colour.r * caller[0];
            float g = k.g * slot.colour.g * piece.colour.g * caller[1];
            float b = k.b * slot.colour.b * piece.colour.b * caller[2];
            const float a = k.a * slot.colour.a * piece.colour.a * caller[3];
            if (g_SkeletonBlendModes) {
                SetBlend(SlotBlend(slot.data->blend, premultiplied));
                changed = true;
            } else if (changesBlend && premultiplied != lastPremultiplied) {
                // The kept states are straight ones: straight pages before any
                // premultiplied one need no switch.
                SetBlend(premultiplied ? BlendPair{kBlendOne, kBlendInvSrcAlpha} : BlendPair{kBlendSrcAlpha, kBlendInvSrcAlpha});
                changed = true;
            }
            // A premultiplied page blends with a source factor of one, so alpha must be worked
            // into the colour here or fading would not darken it: white at alpha 0.5 becomes 0.5
            // in each channel. Skipped when the caller's blend is left in place.
            if (premultiplied && changesBlend) {
                r *= a;
                g *= a;
                b *= a;
            }
            lastPremultiplied = premultiplied;
            // Before EmitPiece, because a changed tint flushes the batch and this slot's vertices
            // must come after that.
            SendTintBlack(slot, caller);
            if (m_clipper != nullptr && m_clipper->IsClipping()) {
                // The clipped geometry replaces the piece's and lives in the clipper until its
                // next use. It may come out empty, which is why the count is tested before
                // emitting.
                m_clipper->ClipTriangles(piece.vertices, piece.triangles, piece.triangleCount, piece.uvs);
                piece.vertices = m_clipper->clippedVertices.data();
                piece.uvs = m_clipper->clippedUVs.data();
                piece.triangles = m_clipper->clippedTriangles.data();
                piece.triangleCount = m_clipper->clippedTriangles.size();
            }
            // Red goes in the low byte and alpha in the high one: opaque red is 0xFF0000FF.
            const uint32_t word = uint32_t(Channel(r)) | uint32_t(Channel(g)) << 8 | uint32_t(Channel(b)) << 16 | uint32_t(Channel(a)) << 24;
            if (piece.triangleCount > 0) EmitPiece(piece, texture, word, x, y, c, s);
        }
        // After the piece, so that the slot ending a clip is itself still clipped.
        if (m_clipper != nullptr) m_clipper->ClipEnd(index);
    }
    // Closes a clip whose end slot was never reached; the clipper outlives this call and would
    // otherwise carry it into the next draw.
    if (m_clipper != nullptr) m_clipper->ClipEnd();
    if (!changed) return;
    // kept holds real values here: the blend only changes when one of the two switches is on, and
    // then the states were read at the start.
    for (int32_t i = 0; i < 4; ++i) g_RenderStateManager.SetRenderState(kBlendStates[i], kept[i]);
}

// Draws the enclosing box, then the outline of each polygon.
void CSkeletonSprite::DrawBounds(const qnskel::SkeletonBounds& bounds, float x, float y)
{
    const float l = bounds.minX + x, t = bounds.minY + y, r = bounds.maxX + x, b = bounds.maxY + y;
    Skeleton_DrawLine(l, t, r, t);
    Skeleton_DrawLine(r, t, r, b);
    Skeleton_DrawLine(r, b, l, b);
    Skeleton_DrawLine(l, b, l, t);
    for (const qnskel::SkeletonBounds::Polygon& p : bounds.polygons) {
        const size_t n = p.vertices.size() / 2;
        // j trails i by one and starts at the last point, so the closing edge comes first: for a
        // triangle the edges are 2-0, 0-1 and 1-2. With no points the loop does not run and j is
        // not used.
        for (size_t i = 0, j = n - 1; i < n; j = i++)
            Skeleton_DrawLine(p.vertices[2 * j] + x, p.vertices[2 * j + 1] + y, p.vertices[2 * i] + x, p.vertices[2 * i + 1] + y);
    }
}

void CSkeletonSprite::Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha, CSprite* sprite)
{
    // A setting of the skeleton library, not of this sprite, so each drawing entry point sets it
    // before posing anything.
    qnskel::SetYDown(true);
    CInstance* instance = g_SkeletonDrawInstance;
    CSkeletonInstance* record = instance != nullptr ? instance->GetSkeletonAnimation() : nullptr;
    // Without an instance that has skeleton state, the sprite is drawn from a temporary one, with
    // the first animation and the default skin.
    if (record == nullptr) return DrawAnimation(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr, sprite);
    if (!record->Pose(frame, xscale, yscale, angle, instance, sprite)) return;
    DrawSkeleton(*record->Skeleton(), x, y, colour, alpha, angle);
    if (record->DrawBoundsFlag()) DrawBounds(record->RotatedBounds(), x, y);
}

namespace {

// Track 0 takes the named animation (looping) and the skeleton the named
// skin when they differ from what it has; unknown names change nothing.
// Null names stand for the first animation and the default skin.
void ChooseAnimationAndSkin(CSkeletonInstance& state, const char* animation, const char* skin, CInstance* instance)
{
    const qnskel::SkeletonData* data = state.Data();
    if (data == nullptr) return;
    // A copy, not the pointer: SetAnimation may change the string it came from, and the old name
    // is compared again at the end.
    const std::string before = state.GetAnimationName(0);
    const char* wantedAnimation = animation != nullptr ? animation : !data->animations.empty() ? data->animations[0].name.c_str() : "";
    if (before != wantedAnimation) state.SetAnimation(animation, true, instance);
    if (skin != nullptr) state.SetSkinByName(skin);
    else if (data->defaultSkin != nullptr) state.SetSkinByName(data->defaultSkin->name.c_str());
    // Compares with the name now in place instead of the wanted one, so an unknown animation does
    // not force a new pose.
    if (before != state.GetAnimationName(0)) state.MarkDirty();
}

} // namespace

void CSkeletonSprite::DrawAnimation(const char* animation, const char* skin, float frame, float x, float y, float xscale, float yscale,
                                    float angle, uint32_t colour, float alpha, CInstance* instance, CSprite* sprite)
{
    qnskel::SetYDown(true);
    // An instance's own state is used only while it shows this very sprite; its data would not fit
    // another. In that case the animation and skin chosen here stay on the instance after the
    // draw. Otherwise a temporary state is used and thrown away.
    const bool shows = instance != nullptr && Sprite_Get(instance->i_spriteindex) == sprite;
    CSkeletonInstance* own = shows ? instance->GetSkeletonAnimation() : nullptr;
    std::unique_ptr<CSkeletonInstance> temporary;
    if (own == nullptr) {
        temporary = std::make_unique<CSkeletonInstance>(this);
        own = temporary.get();
    }
    ChooseAnimationAndSkin(*own, animation, skin, own == temporary.get() ? nullptr : instance);
    if (own->Pose(frame, xscale, yscale, angle, nullptr, sprite)) DrawSkeleton(*own->Skeleton(), x, y, colour, alpha, angle);
}

// The time becomes a frame of the chosen animation at the sprite's frame
// rate; an animation of no length shows its first frame.
void CSkeletonSprite::DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale, float yscale, float angle,
                               uint32_t colour, float alpha, CSprite* sprite)
{
    qnskel::SetYDown(true);
    CSkeletonInstance temporary(this);
    ChooseAnimationAndSkin(temporary, animation, skin, nullptr);
    const qnskel::Animation* chosen = m_data != nullptr ? m_data->FindAnimation(animation) : nullptr;
    const float length = temporary.GetAnimationLength(sprite, 0);
    const float duration = chosen != nullptr ? chosen->duration : 0;
    // With a time of 0.5 in an animation of duration 2 and 60 frames, this gives 15; adding 0.5
    // before the floor rounds to the nearest frame. The test on duration also avoids dividing by
    // zero.
    const float frame = duration > 0 ? std::floor(time / duration * length + 0.5f) : 0;
    const SkeletonEventsOff silent;
    if (temporary.Pose(frame, xscale, yscale, angle, nullptr, sprite)) DrawSkeleton(*temporary.Skeleton(), x, y, colour, alpha, angle);
}

// Poses a temporary state and draws only its bounds, so no instance is touched.
void CSkeletonSprite::DrawCollision(const char* animation, float frame, float x, float y, float xscale, float yscale, float angle, CSprite* sprite)
{
    qnskel::SetYDown(true);
    CSkeletonInstance temporary(this);
    if (temporary.Skeleton() == nullptr) return;
    if (std::strcmp(animation, temporary.GetAnimationName(0)) != 0) {
        temporary.SetAnimation(animation, true, nullptr);
        temporary.MarkDirty();
    }
    const SkeletonEventsOff silent;
    if (temporary.Pose(frame, xscale, yscale, angle, nullptr, sprite)) DrawBounds(temporary.RotatedBounds(), x, y);
}

// Draws a variation of an instance's state without changing it: the animation and skin are applied
// to a copy.
void CSkeletonSprite::DrawInstanceCopy(const CSkeletonInstance& state, const char* animation, const char* skin, float frame, float x, float y,
                                       float xscale, float yscale, float angle, uint32_t colour, float alpha, CSprite* sprite)
{
    qnskel::SetYDown(true);
    std::unique_ptr<CSkeletonInstance> copy = state.MakeCopy();
    ChooseAnimationAndSkin(*copy, animation, skin, nullptr);
    // The copy has not been posed yet, and choosing the same animation would not mark it.
    copy->MarkDirty();
    // The source may be freed by what the pose runs.
    const CSkeletonInstance::Watch source(state);
    if (!copy->Pose(frame, xscale, yscale, angle, nullptr, sprite) || source.Gone()) return;
    // After the pose, so that the source's emptied slots and custom attachments have the last word
    // over what the animation puts in the slots.
    copy->CopySlotAttachmentsFrom(state);
    DrawSkeleton(*copy->Skeleton(), x, y, colour, alpha, angle);
}
