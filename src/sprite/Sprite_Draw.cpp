// The draws of a sprite: each picks its frame, tests the view where it does
// and hands the frame to the texture-page quads. Failures are debug-console
// lines; drawing goes on with the next call.
#include <cmath>
#include "debug/Profiler.h"

#include "code/Code_Error.h"
#include "animation/Skeleton_Instance.h"
#include "base/MathConstants.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_TextureDraw.h"
#include "object/Instance.h"
#include "platform/Console.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Skeleton.h"
#include "sprite/Sprite_NineSlice.h"

CInstance* g_DrawingInstance = nullptr;

namespace {

// The numbered messages of each draw: entry failed, page failed.
struct DrawErrors {
    const char* entry;
    const char* page;
};
constexpr DrawErrors kDrawErrors = {"Error attempting to draw sprite %s\n", "Error attempting to draw sprite %s\n"};
constexpr DrawErrors kInstanceErrors = {"Error attempting to draw sprite (3) %s\n", "Error attempting to draw sprite (4) %s\n"};
constexpr DrawErrors kSimpleErrors = {"Error attempting to draw sprite (7) %s\n", "Error attempting to draw sprite (6) %s\n"};
constexpr DrawErrors kInstanceSimpleErrors = {"Error attempting to draw sprite (9) %s\n", "Error attempting to draw sprite (8) %s\n"};
constexpr DrawErrors kStretchedErrors = {"Error attempting to draw sprite (10) %s\n", "Error attempting to draw sprite (11) %s\n"};
constexpr DrawErrors kPartErrors = {"Error attempting to draw sprite (12) %s\n", "Error attempting to draw sprite (13) %s\n"};
constexpr DrawErrors kGeneralErrors = {"Error attempting to draw sprite (14) %s\n", "Error attempting to draw sprite (15) %s\n"};
constexpr DrawErrors kTiledErrors = {"Error attempting to draw sprite (16) %s\n", "Error attempting to draw sprite (17) %s\n"};

int32_t FrameOf(float subImage, int32_t count) { return Sprite_WrapFrame(int32_t(std::floor(subImage)), count); }

// Skeleton sprites are never culled: their bounds come from the pose.
bool Culled(const CSprite* sprite, float x, float y, float radius)
{
    if (g_SpriteCullDisabled || sprite->m_kind == SPRITE_KIND_SKELETON) return false;
    const float centre[3] = {x, y, float(g_DrawDepth)};
    return !Sphere_IsVisible(centre, radius, true);
}

bool SequenceHidesNegative(const CSprite* sprite, float subImage) { return sprite->m_sequence != nullptr && subImage < 0; }

// Runs the bitmap draw of a frame through its entry (the sprite has
// entries); prints the method's message on failure.
template <typename EntryDraw>
void DrawFrameEntry(const CSprite* sprite, int32_t frame, const char* failed, EntryDraw entryDraw)
{
    TexturePageEntry* entry = frame < sprite->m_frameEntryCount ? const_cast<TexturePageEntry*>(sprite->m_frameEntries[frame]) : nullptr;
    if (entry == nullptr) {
        g_DebugConsole.Output("Error: Texture page for %s is not loaded\n", sprite->m_name);
        return;
    }
    if (!entryDraw(entry)) g_DebugConsole.Output(failed, sprite->m_name);
}

// Runs the bitmap draw of a frame, through its entry when the sprite has
// entries, else through its page; prints the method's message on failure.
template <typename EntryDraw, typename PageDraw>
void DrawBitmapFrame(const CSprite* sprite, int32_t frame, const DrawErrors& errors, EntryDraw entryDraw, PageDraw pageDraw)
{
    if (sprite->m_frameEntries != nullptr) return DrawFrameEntry(sprite, frame, errors.entry, entryDraw);
    const int32_t page = sprite->m_framePages != nullptr && frame < sprite->m_framePageCount ? sprite->m_framePages[frame] : -1;
    if (!pageDraw(page)) g_DebugConsole.Output(errors.page, sprite->m_name);
}

// Kinds with their own drawing (shape, skeleton, vector sprites).
bool IsBitmapKind(const CSprite* sprite) { return sprite->m_kind != SPRITE_KIND_SHAPE && sprite->m_kind != SPRITE_KIND_SKELETON && sprite->m_kind != SPRITE_KIND_VECTOR; }

// The draws that place a frame by parts cannot cut it into slices.
bool RefusesNineSlice(const CSprite* sprite)
{
    if (!sprite->NineSliceEnabled()) return false;
    RaiseScriptError("This function can't be used to draw sprites that have nine-slice drawing enabled");
    return true;
}

// Kind 2 draws from the sub-image itself, in the skeleton state of the
// instance it is drawn for: the one passed, whose draw hands over its
// pending frame advance and is the instance its skeleton's events go to,
// or else the drawing instance of the built-ins.
bool DrawSkeletonKind(CSprite* sprite, float subImage, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha,
                      CInstance* instance)
{
    if (sprite->m_kind != SPRITE_KIND_SKELETON) return false;
    if (sprite->m_skeletonSprite == nullptr) return true;
    float frame = subImage;
    if (instance != nullptr) {
        frame = instance->GetImageIndex() + instance->i_imageWrapCarry;
        instance->i_imageWrapCarry = 0;
    } else {
        instance = g_DrawingInstance;
    }
    if (instance == nullptr) {
        sprite->m_skeletonSprite->Draw(frame, x, y, xscale, yscale, angle, colour, alpha, sprite);
        return true;
    }
    CInstance* previous = g_SkeletonDrawInstance;
    g_SkeletonDrawInstance = instance;
    sprite->m_skeletonSprite->Draw(frame, x, y, xscale, yscale, angle, colour, alpha, sprite);
    g_SkeletonDrawInstance = previous;
    return true;
}

void DrawShapes(CSprite* sprite, int32_t frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale, float angle,
                uint32_t colour, float alpha)
{
    if (sprite->m_kind == SPRITE_KIND_SHAPE) sprite->DrawSWF(frame, xorigin, yorigin, x, y, xscale, yscale, angle, colour, alpha);
    else sprite->DrawVector(frame, xorigin, yorigin, x, y, xscale, yscale, angle, colour, alpha);
}

// Kinds 1 and 3 draw their shapes; false for other kinds. The kind is
// asked where the draw is, so that a bitmap's draw hands no arguments on.
inline bool DrawShapeKind(CSprite* sprite, int32_t frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale, float angle,
                          uint32_t colour, float alpha)
{
    if (sprite->m_kind != SPRITE_KIND_SHAPE && sprite->m_kind != SPRITE_KIND_VECTOR) return false;
    DrawShapes(sprite, frame, xorigin, yorigin, x, y, xscale, yscale, angle, colour, alpha);
    return true;
}

// The first tile's position along one axis: the position moved back into
// the tile before the region's start. An untiled axis keeps the position,
// as the bitmap forms keep it.
float FirstTile(bool tiled, float position, float regionStart, float scaledOrigin, float tile)
{
    if (!tiled) return position;
    float c = position - regionStart - scaledOrigin;
    if (tile > 0 && (c < 0 || c >= tile)) c = std::fmod(std::fmod(c, tile) + tile, tile);
    if (c > 0) c -= tile;
    return c + scaledOrigin + regionStart;
}

// Shape and vector sprites repeated over the region along the flagged axes.
// Scales below 0.0001 draw nothing, as for bitmap tiles, and so does a
// tiled axis of no size: either would ask for numberless tiles.
void DrawTiledShapes(CSprite* sprite, int32_t frame, float x, float y, float xscale, float yscale, bool tileH, bool tileV, float regionLeft,
                     float regionTop, float regionWidth, float regionHeight, uint32_t colour, float alpha)
{
    constexpr float kSmallestScale = 0.0001f;
    if (!(std::fabs(xscale) >= kSmallestScale && std::fabs(yscale) >= kSmallestScale)) return;
    const float tw = std::fabs(xscale) * float(sprite->m_width), th = std::fabs(yscale) * float(sprite->m_height);
    if ((tileH && tw <= 0) || (tileV && th <= 0)) return;
    const float ox = float(sprite->m_xorigin) * xscale + (xscale < 0 ? tw : 0);
    const float oy = float(sprite->m_yorigin) * yscale + (yscale < 0 ? th : 0);
    const float cx = FirstTile(tileH, x, regionLeft, ox, tw), cy = FirstTile(tileV, y, regionTop, oy, th);
    const int32_t columns = tileH ? int32_t(std::ceil(regionWidth / tw)) + 1 : 1;
    const int32_t rows = tileV ? int32_t(std::ceil(regionHeight / th)) + 1 : 1;
    const float originX = float(sprite->m_xorigin), originY = float(sprite->m_yorigin);
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < columns; ++j)
            DrawShapeKind(sprite, frame, originX, originY, cx + float(j) * tw, cy + float(i) * th, xscale, yscale, 0, colour, alpha);
}

} // namespace

void CSprite::Draw(float subImage, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    const ProfilerScope profile(PROFILE_SPRITE_DRAW);
    if (m_numb < 1 || SequenceHidesNegative(this, subImage)) return;
    const int32_t frame = FrameOf(subImage, m_numb);
    const float radius = std::fmax(std::fabs(float(m_boundingRadius) * xscale), std::fabs(float(m_boundingRadius) * yscale));
    if (DrawSkeletonKind(this, subImage, x, y, xscale, yscale, angle, colour, alpha, nullptr)) return;
    if (Culled(this, x, y, radius)) return;
    if (DrawShapeKind(this, frame, float(m_xorigin), float(m_yorigin), x, y, xscale, yscale, angle, colour, alpha)) return;
    if (NineSliceEnabled()) {
        m_nineSlice->Draw(x, y, float(m_width) * xscale, float(m_height) * yscale, angle, colour, alpha, frame, this, false);
        return;
    }
    const float radians = angle * kDegToRadF;
    const float ox = float(m_xorigin), oy = float(m_yorigin);
    DrawBitmapFrame(
        this, frame, kDrawErrors, [&](TexturePageEntry* e) { return GR_TPE_DrawExt(e, ox, oy, x, y, xscale, yscale, radians, colour, alpha); },
        [&](int32_t p) { return GR_TexturePage_DrawExt(p, ox, oy, x, y, xscale, yscale, radians, colour, alpha); });
}

void CSprite::DrawInstance(CInstance* instance)
{
    const ProfilerScope profile(PROFILE_SPRITE_DRAW);
    if (m_numb < 1) return;
    if (DrawSkeletonKind(this, 0, instance->i_x, instance->i_y, instance->i_imagescalex, instance->i_imagescaley, instance->i_imageangle,
                         instance->i_imageblend, instance->i_imagealpha, instance))
        return;
    const int32_t frame = FrameOf(instance->GetImageIndex(), m_numb);
    const float x = instance->i_x, y = instance->i_y;
    const float xscale = instance->i_imagescalex, yscale = instance->i_imagescaley;
    const float radius = std::fmax(std::fabs(float(m_boundingRadius) * xscale), std::fabs(float(m_boundingRadius) * yscale));
    if (Culled(this, x, y, radius)) return;
    const uint32_t colour = instance->i_imageblend;
    const float alpha = instance->i_imagealpha;
    if (DrawShapeKind(this, frame, float(m_xorigin), float(m_yorigin), x, y, xscale, yscale, instance->i_imageangle, colour, alpha)) return;
    if (NineSliceEnabled()) {
        m_nineSlice->Draw(x, y, float(m_width) * xscale, float(m_height) * yscale, instance->i_imageangle, colour, alpha, frame, this, false);
        return;
    }
    const float radians = instance->i_imageangle * kDegToRadF;
    const float ox = float(m_xorigin), oy = float(m_yorigin);
    DrawBitmapFrame(
        this, frame, kInstanceErrors,
        [&](TexturePageEntry* e) { return GR_TPE_DrawExt(e, ox, oy, x, y, xscale, yscale, radians, colour, alpha); },
        [&](int32_t p) { return GR_TexturePage_DrawExt(p, ox, oy, x, y, xscale, yscale, radians, colour, alpha); });
}

void CSprite::DrawSimple(float subImage, float x, float y)
{
    const ProfilerScope profile(PROFILE_SPRITE_DRAW_SIMPLE);
    if (m_numb < 1 || SequenceHidesNegative(this, subImage)) return;
    if (DrawSkeletonKind(this, subImage, x, y, 1, 1, 0, 0xFFFFFFFF, 1, nullptr)) return;
    const int32_t frame = FrameOf(subImage, m_numb);
    if (Culled(this, x, y, float(m_boundingRadius))) return;
    if (DrawShapeKind(this, frame, float(m_xorigin), float(m_yorigin), x, y, 1, 1, 0, 0xFFFFFFFF, 1)) return;
    if (NineSliceEnabled()) {
        m_nineSlice->Draw(x, y, float(m_width), float(m_height), 0, 0xFFFFFF, 1, frame, this, false);
        return;
    }
    const float left = x - float(m_xorigin), top = y - float(m_yorigin);
    DrawBitmapFrame(
        this, frame, kSimpleErrors, [&](TexturePageEntry* e) { return GR_TPE_DrawSimple(e, left, top); },
        [&](int32_t p) { return GR_TexturePage_DrawSimple(p, left, top); });
}

void CSprite::DrawInstanceSimple(CInstance* instance)
{
    const ProfilerScope profile(PROFILE_SPRITE_DRAW_SIMPLE);
    const float x = instance->i_x, y = instance->i_y;
    if (DrawSkeletonKind(this, 0, x, y, 1, 1, 0, 0xFFFFFFFF, 1, instance)) return;
    // The identity transform: the image index is truncated, not floored.
    if (Culled(this, x, y, float(m_boundingRadius)) || m_numb < 1) return;
    const int32_t frame = Sprite_WrapFrame(int32_t(instance->GetImageIndex()), m_numb);
    if (DrawShapeKind(this, frame, float(m_xorigin), float(m_yorigin), x, y, 1, 1, 0, 0xFFFFFFFF, 1)) return;
    if (NineSliceEnabled()) {
        m_nineSlice->Draw(x, y, float(m_width), float(m_height), 0, 0xFFFFFF, 1, frame, this, false);
        return;
    }
    const float left = x - float(m_xorigin), top = y - float(m_yorigin);
    DrawBitmapFrame(
        this, frame, kInstanceSimpleErrors, [&](TexturePageEntry* e) { return GR_TPE_DrawSimple(e, left, top); },
        [&](int32_t p) { return GR_TexturePage_DrawSimple(p, left, top); });
}

void CSprite::DrawPart(float subImage, float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                       uint32_t colour, float alpha)
{
    if (m_numb < 1 || SequenceHidesNegative(this, subImage) || m_kind != 0 || RefusesNineSlice(this)) return;
    const int32_t frame = FrameOf(subImage, m_numb);
    DrawBitmapFrame(
        this, frame, kPartErrors,
        [&](TexturePageEntry* e) { return GR_TPE_DrawPart(e, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha); },
        [&](int32_t p) { return GR_TexturePage_DrawPart(p, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha); });
}

void CSprite::DrawTiled(float subImage, float x, float y, float xscale, float yscale, bool tileH, bool tileV, float regionLeft,
                        float regionTop, float regionWidth, float regionHeight, uint32_t colour, float alpha)
{
    if (m_numb < 1 || SequenceHidesNegative(this, subImage)) return;
    if (m_kind == SPRITE_KIND_SHAPE || m_kind == SPRITE_KIND_VECTOR) {
        // The timeline wraps a shape sprite's frame; a vector sprite's is wrapped here.
        const int32_t frame = m_kind == SPRITE_KIND_SHAPE ? int32_t(subImage) : FrameOf(subImage, m_numb);
        return DrawTiledShapes(this, frame, x, y, xscale, yscale, tileH, tileV, regionLeft, regionTop, regionWidth, regionHeight, colour, alpha);
    }
    if (!IsBitmapKind(this) || RefusesNineSlice(this)) return;
    const int32_t frame = FrameOf(subImage, m_numb);
    const float ox = float(m_xorigin), oy = float(m_yorigin);
    DrawBitmapFrame(
        this, frame, kTiledErrors,
        [&](TexturePageEntry* e) { return GR_TPE_DrawTiled(e, ox, oy, x, y, xscale, yscale, tileH, tileV, colour, alpha); },
        [&](int32_t p) {
            return GR_TexturePage_DrawTiled(p, ox, oy, x, y, xscale, yscale, tileH, tileV, regionLeft, regionTop, regionWidth, regionHeight,
                                            colour, alpha);
        });
}

// The frame's untrimmed box drawn from (x, y) to (x + width, y + height):
// the origin plays no part in a stretched draw.
void CSprite::DrawStretched(float subImage, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    if (m_numb < 1 || width <= 0 || height <= 0 || m_width <= 0 || m_height <= 0 || SequenceHidesNegative(this, subImage)) return;
    const float xscale = width / float(m_width), yscale = height / float(m_height);
    // The timeline wraps a shape sprite's frame; a vector sprite's is wrapped here.
    const int32_t shapeFrame = m_kind == SPRITE_KIND_SHAPE ? int32_t(subImage) : FrameOf(subImage, m_numb);
    if (DrawShapeKind(this, shapeFrame, 0, 0, x, y, xscale, yscale, 0, colour, alpha) || !IsBitmapKind(this)) return;
    const int32_t frame = FrameOf(subImage, m_numb);
    // The slices fill the target from its top-left corner, as a plain
    // stretched frame would: the origin plays no part.
    if (NineSliceEnabled()) {
        m_nineSlice->Draw(x, y, width, height, 0, colour, alpha, frame, this, true);
        return;
    }
    DrawBitmapFrame(
        this, frame, kStretchedErrors, [&](TexturePageEntry* e) { return GR_TPE_DrawExt(e, 0, 0, x, y, xscale, yscale, 0, colour, alpha); },
        [&](int32_t p) { return GR_TexturePage_DrawExt(p, 0, 0, x, y, xscale, yscale, 0, colour, alpha); });
}

void CSprite::DrawGeneral(float subImage, float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                          float angle, const uint32_t corners[4], float alpha)
{
    if (m_numb < 1 || SequenceHidesNegative(this, subImage) || m_kind != 0) return;
    const int32_t frame = FrameOf(subImage, m_numb);
    const float radians = angle * kDegToRadF;
    // The part's rectangle turns about (x, y): its circle stands on the
    // middle of the turned rectangle.
    const float w = width * xscale, h = height * yscale;
    const float cs = std::cos(radians), sn = std::sin(radians);
    if (Culled(this, x + (w * cs + h * sn) / 2, y + (-w * sn + h * cs) / 2, std::sqrt(w * w + h * h) / 2)) return;
    if (RefusesNineSlice(this)) return;
    DrawBitmapFrame(
        this, frame, kGeneralErrors,
        [&](TexturePageEntry* e) { return GR_TPE_DrawGeneral(e, left, top, width, height, x, y, xscale, yscale, radians, corners, alpha); },
        [&](int32_t p) { return GR_TexturePage_DrawGeneral(p, left, top, width, height, x, y, xscale, yscale, radians, corners, alpha); });
}

// Free corners need a placed frame: a sprite drawn from whole pages (no
// entries) draws nothing and says nothing.
void CSprite::DrawPos(float subImage, const float corners[8], uint32_t colour, float alpha)
{
    if (m_numb < 1 || SequenceHidesNegative(this, subImage) || m_kind != 0 || RefusesNineSlice(this) || m_frameEntries == nullptr) return;
    const int32_t frame = FrameOf(subImage, m_numb);
    DrawFrameEntry(this, frame, "Error attempting to draw sprite (5) %s\n", [&](TexturePageEntry* e) { return GR_TPE_DrawCorners(e, corners, colour, alpha); });
}

const TexturePageEntry* CSprite::GetTexture(int32_t frame) const
{
    if (m_numb < 1 || m_kind == 1 || m_kind == 3 || m_frameEntries == nullptr) return nullptr;
    const int32_t wrapped = ((frame % m_numb) + m_numb) % m_numb;
    return wrapped < m_frameEntryCount ? m_frameEntries[wrapped] : nullptr;
}
