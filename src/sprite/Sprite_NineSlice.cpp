// Nine-slice settings, their script properties and the drawing of a frame
// cut into nine slices.
#include "sprite/Sprite_NineSlice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/MathConstants.h"
#include "code/Code_Array.h"
#include "code/Code_Conversions.h"
#include "code/Code_Error.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "sprite/Sprite_Main.h"

namespace {

// Nine slices of two triangles each: 9 * 2 * 3 = 54. Draw reserves this many vertices and fills
// them all, empty slices included, so its loops and this number have to change together.
constexpr int32_t kDirectVertexCount = 54;

// One prototype for all settings objects; each constructor hands its address to BindNativeMethods.
ZBObjectBase* s_prototype = nullptr;

// ---- properties ---------------------------------------------------------------------

CNineSliceData* SettingsOf(CInstance* self)
{
    // The kind is checked before the downcast, so null and objects of another kind both give
    // nullptr. The property functions then return early and leave the result or the settings as
    // they were.
    auto* object = reinterpret_cast<ZBObjectBase*>(self);
    return object != nullptr && object->m_kind == OBJECT_KIND_NINESLICE ? static_cast<CNineSliceData*>(object) : nullptr;
}

// The properties take no index: every access with one is refused.
bool RefusesIndex(const RValue* index)
{
    if (Value_ToInt32(index) == ARRAY_INDEX_NONE) return false;
    RaiseScriptError("trying to index a property which is not an array");
    return true;
}

// The cast to unsigned folds both bounds into one test: -1 becomes 4294967295 and fails like an
// index past the centre. Callers must stop on false, because the index goes straight into
// m_tileModes.
bool RegionIndexValid(int32_t index)
{
    if (uint32_t(index) <= uint32_t(NINESLICE_CENTRE)) return true;
    RaiseScriptError("trying to access index %d from an array with %d elements", index, int32_t(NINESLICE_REGION_COUNT));
    return false;
}

// The inset is a template argument, so one body serves the four inset properties and each instance
// still fits the plain function pointer in kProperties.
template <int32_t CNineSliceData::* Inset> void GetInset(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CNineSliceData* n = SettingsOf(self);
    if (n == nullptr || RefusesIndex(&args[0])) return;
    Value_AssignReal(&result, n->*Inset);
}

// The number is stored without a range check. Whether an inset is too large depends on the drawn
// size, so AxisStops shortens it for each drawing.
template <int32_t CNineSliceData::* Inset> void SetInset(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CNineSliceData* n = SettingsOf(self);
    if (n == nullptr || RefusesIndex(&args[1])) return;
    n->*Inset = Value_ToInt32(&args[0]);
    // Draw compares size, frame and sprite with the cache but not the insets. Without this flag a
    // changed inset would go on showing the old tiled geometry.
    n->m_cache.stale = true;
}

void GetEnabled(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CNineSliceData* n = SettingsOf(self);
    if (n == nullptr || RefusesIndex(&args[0])) return;
    Value_AssignReal(&result, n->m_enabled ? 1.0 : 0.0);
}

// The cache holds geometry only: switching the drawing on or off keeps it.
void SetEnabled(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CNineSliceData* n = SettingsOf(self);
    if (n == nullptr || RefusesIndex(&args[1])) return;
    n->m_enabled = Value_ToBool(&args[0]);
}

// With an index this returns one region's mode, without one a new array of all modes in region
// order. The values come as stored, not through TileMode(), which replaces modes out of range.
void GetTileMode(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CNineSliceData* n = SettingsOf(self);
    if (n == nullptr) return;
    const int32_t index = Value_ToInt32(&args[0]);
    if (index != ARRAY_INDEX_NONE) {
        if (RegionIndexValid(index)) Value_AssignReal(&result, n->m_tileModes[index]);
        return;
    }
    Array_NewResult(result);
    for (int32_t i = 0; i < NINESLICE_REGION_COUNT; ++i) {
        RValue mode;
        Value_InitReal(&mode, n->m_tileModes[i]);
        Array_StoreElement(&result, &mode, nullptr, i);
    }
}

// Replaces all modes at once. Both the item pointer and the length are checked before the first
// write, so a refused array leaves the old modes whole. A value that is not an array is ignored
// without an error, and items beyond the region count are not read.
void SetTileModes(CNineSliceData* n, const RValue* value)
{
    if (Value_Kind(value) != VALUE_ARRAY || value->arr == nullptr) return;
    const RefArray* modes = value->arr;
    if (modes->length > 0 && modes->items == nullptr) {
        RaiseScriptError("Invalid array passed to tilemode property");
        return;
    }
    if (modes->length < NINESLICE_REGION_COUNT) {
        RaiseScriptError("Array passed to tilemode property is too small - should have %d elements", int32_t(NINESLICE_REGION_COUNT));
        return;
    }
    for (int32_t i = 0; i < NINESLICE_REGION_COUNT; ++i) {
        int32_t mode = Value_ToInt32(&modes->items[i]);
        // The unsigned comparison catches negative modes too. A bad mode costs only its own
        // region, which falls back to stretching, and the rest of the array still applies.
        if (uint32_t(mode) > uint32_t(NINESLICE_HIDE)) {
            g_DebugConsole.Output("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n", mode);
            mode = NINESLICE_STRETCH;
        }
        n->m_tileModes[i] = mode;
        n->m_cache.stale = true;
    }
}

void SetTileMode(RValue&, CInstance* self, CInstance*, int32_t, RValue* args)
{
    CNineSliceData* n = SettingsOf(self);
    if (n == nullptr) return;
    const int32_t index = Value_ToInt32(&args[1]);
    if (index == ARRAY_INDEX_NONE) {
        SetTileModes(n, &args[0]);
        return;
    }
    if (!RegionIndexValid(index)) return;
    // A single mode is stored as converted. TileMode() turns a value out of range into stretching
    // when the drawing reads it.
    n->m_tileModes[index] = Value_ToInt32(&args[0]);
    n->m_cache.stale = true;
}

// Name, getter, setter. A getter finds the index in args[0]; a setter has the new value there and
// the index in args[1].
const NativePropertyEntry kProperties[] = {
    {"left", GetInset<&CNineSliceData::m_left>, SetInset<&CNineSliceData::m_left>},
    {"top", GetInset<&CNineSliceData::m_top>, SetInset<&CNineSliceData::m_top>},
    {"right", GetInset<&CNineSliceData::m_right>, SetInset<&CNineSliceData::m_right>},
    {"bottom", GetInset<&CNineSliceData::m_bottom>, SetInset<&CNineSliceData::m_bottom>},
    {"enabled", GetEnabled, SetEnabled},
    {"tilemode", GetTileMode, SetTileMode},
};

// ---- geometry -------------------------------------------------------------------------

uint32_t ColourWord(uint32_t colour, float alpha)
{
    // The fraction is dropped and the result limited to a byte: alpha 0.5 gives 127, alpha 2 gives
    // 510 and is held at 255. Without the limit, larger values would lose their upper bits in the
    // shift.
    const int32_t a = std::clamp(int32_t(alpha * 255.0f), 0, 255);
    return (uint32_t(a) << 24) | (colour & 0xFFFFFFu);
}

// Refuses a page without a texture or with a zero side, since U and V divide by the page's width
// and height.
TexturePage* UsablePage(int32_t index)
{
    TexturePage* page = TexturePage_Get(index, false, false, false, false);
    return page != nullptr && page->texture != nullptr && page->width != 0 && page->height != 0 ? page : nullptr;
}

// Where a frame lies on its page, and how sprite pixels map to the page.
struct FrameSource {
    TexturePage* page;
    // sx, sy is the image's corner on the page; tx, ty and tw, th are the offset and size of the
    // trimmed image in sprite pixels. rx, ry are sprite pixels per page pixel.
    float sx, sy, tx, ty, tw, th, rx, ry;

    // Page position divided by page width, both multiplied by rx. With sx 100, tx 4, rx 2 and a
    // page 512 wide, sprite pixel 24 gives (200 + 20) / 1024, which is page pixel 110.
    float U(float p) const { return (sx * rx + (p - tx)) / (float(page->width) * rx); }
    float V(float p) const { return (sy * ry + (p - ty)) / (float(page->height) * ry); }
};

// A sprite either has an entry per frame, which may be trimmed and scaled, or a page per frame
// that the whole sprite covers. On false the contents of out must not be used: it may be unfilled
// or have a null page.
bool FrameSourceOf(const CSprite* sprite, int32_t frame, FrameSource& out)
{
    if (sprite->m_frameEntries != nullptr) {
        const TexturePageEntry* e = frame < sprite->m_frameEntryCount ? sprite->m_frameEntries[frame] : nullptr;
        if (e == nullptr) return false;
        out = {UsablePage(e->page), float(e->sourceX), float(e->sourceY), float(e->targetX), float(e->targetY), float(e->targetWidth),
               float(e->targetHeight), 1, 1};
        // An entry without a source width keeps the scale of 1 rather than dividing by zero.
        if (e->sourceWidth > 0) out.rx = out.tw / float(e->sourceWidth);
        if (e->sourceHeight > 0) out.ry = out.th / float(e->sourceHeight);
    } else {
        const int32_t page = sprite->m_framePages != nullptr && frame < sprite->m_framePageCount ? sprite->m_framePages[frame] : -1;
        out = {UsablePage(page), 0, 0, 0, 0, float(sprite->m_width), float(sprite->m_height), 1, 1};
    }
    return out.page != nullptr;
}

// The four stops of one axis in the sprite's pixels (source) and in the
// drawn size before mirroring (target).
struct Stops {
    float s[4];
    float t[4];
    float k; // the centre's scale
};

// Fills s and k but leaves t unset until TargetsFromSources runs. Sprite 30 with insets of 10,
// drawn at 50: the centre is 10, k is 30 / 10 = 3, and the stops are 0, 10, 20, 30.
Stops AxisStops(float drawn, float nearInset, float farInset, float spriteSize)
{
    const float centre = spriteSize - nearInset - farInset;
    // No source centre: nothing to stretch, the centre draws empty.
    float k = centre > 0 ? (drawn - nearInset - farInset) / centre : 0.0f;
    // When the drawing is too small for both insets, the near one wins and the centre vanishes.
    // With insets of 10 and a drawn size of 15, the far inset shrinks to 5; at a drawn size of 6,
    // the near inset becomes 6 and the far one 0.
    float nearUsed = nearInset, farUsed = farInset;
    if (nearInset > drawn) {
        nearUsed = drawn;
        farUsed = 0;
        k = 0;
    } else if (nearInset + farInset > drawn) {
        farUsed = drawn - nearInset;
        k = 0;
    }
    Stops out;
    out.k = k;
    out.s[0] = 0;
    out.s[1] = nearUsed;
    // Insets that together exceed the sprite make the centre negative. Holding it at zero keeps
    // the stops from running backwards.
    out.s[2] = nearUsed + std::max(centre, 0.0f);
    out.s[3] = out.s[2] + farUsed;
    return out;
}

// The outer slices keep the size of their source and only the centre is scaled by k. Stops 0, 10,
// 20, 30 with k = 3 land on 0, 10, 40, 50. On the direct path this must follow ClampToTrim, so
// that the targets shrink with the trimmed sources.
void TargetsFromSources(Stops& a)
{
    a.t[0] = a.s[0];
    a.t[1] = a.s[1];
    a.t[2] = (a.s[2] - a.s[1]) * a.k + a.s[1];
    a.t[3] = a.t[2] + (a.s[3] - a.s[2]);
}

// The direct path keeps to the trimmed image.
void ClampToTrim(Stops& a, float trimStart, float trimSize, float spriteSize)
{
    // Stops inside the blank margin move to the image's edge. A sprite of 30 trimmed to 20 pixels
    // from 4 turns the stops 0, 10, 20, 30 into 4, 10, 20, 24. A slice wholly in the margin
    // collapses to no width and is still emitted.
    if (trimStart > 0) {
        a.s[0] = trimStart;
        for (int32_t i = 1; i < 4; ++i) a.s[i] = std::max(a.s[i], trimStart);
    }
    if (spriteSize > trimStart + trimSize)
        for (float& stop : a.s) stop = std::min(stop, trimStart + trimSize);
}

// The winding on screen stays when exactly one axis is mirrored.
const int32_t kPlainOrder[6] = {0, 1, 2, 2, 1, 3};    // TL TR BL, BL TR BR
const int32_t kMirroredOrder[6] = {2, 1, 0, 3, 1, 2}; // BL TR TL, BR TR BL

// Two mirrored axes amount to a half turn, which keeps the winding, so only unequal signs need the
// other order. The exact comparison works because Sign returns nothing but -1 and 1.
const int32_t* TriangleOrder(float signX, float signY) { return signX == signY ? kPlainOrder : kMirroredOrder; }

// Places points relative to the sprite's top-left at (x, y), the origin
// offsets taken off, turned by the angle about (x, y).
struct Transform {
    // ox and oy are in drawn pixels and carry the mirroring sign, like the points given to Apply.
    // An angle of exactly zero skips the trigonometry.
    float x, y, ox, oy, c, s;
    bool turned;

    Transform(float px, float py, float offsetX, float offsetY, float angle)
        : x(px), y(py), ox(offsetX), oy(offsetY), c(1), s(0), turned(angle != 0)
    {
        if (turned) {
            c = std::cos(angle * kDegToRadF);
            s = std::sin(angle * kDegToRadF);
        }
    }
    void Apply(float px, float py, float& outX, float& outY) const
    {
        if (!turned) {
            outX = px + x - ox;
            outY = py + y - oy;
            return;
        }
        // The origin comes off before the turn, so the origin point itself lands on (x, y) at any
        // angle. At 90 degrees a point 10 to the right of it ends up 10 above: positive angles
        // turn anticlockwise on a screen whose y runs down.
        const float qx = px - ox, qy = py - oy;
        outX = x + qx * c + qy * s;
        outY = y - qx * s + qy * c;
    }
};

// Corners belong to no region and give -1, which BuildTiledGeometry takes as stretching. The table
// is indexed by row first, the reverse of the parameters.
int32_t RegionOfSlice(int32_t column, int32_t row)
{
    static const int32_t kRegions[3][3] = {{-1, NINESLICE_TOP, -1}, {NINESLICE_LEFT, NINESLICE_CENTRE, NINESLICE_RIGHT},
                                           {-1, NINESLICE_BOTTOM, -1}};
    return kRegions[row][column];
}

// Zero counts as positive, so multiplying by the result never collapses a coordinate.
float Sign(float v) { return v < 0 ? -1.0f : 1.0f; }

// A quad of the cache: target corners before mirroring, texture corners.
struct CacheQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
};

// Cuts a span [a, b] (drawn [p, q]) to [lo, hi] of the source, moving the
// drawn edges in proportion; false when nothing is left.
bool CutSpan(float& a, float& b, float& p, float& q, float lo, float hi)
{
    // Both lengths are taken before either cut, so the second cut still uses the original scale.
    // Span [0, 10] drawn over [0, 30] and cut to [2, 9] gives [6, 27]. The caller must have ruled
    // out an empty span, since size is a divisor.
    const float size = b - a, drawn = q - p;
    if (a < lo) {
        p += (lo - a) / size * drawn;
        a = lo;
    }
    if (b > hi) {
        q -= (b - hi) / size * drawn;
        b = hi;
    }
    return b > a;
}

} // namespace

// ---- the settings object -------------------------------------------------------------

CNineSliceData::CNineSliceData() : ZBObjectBase(0, int32_t(VALUE_UNSET))
{
    // SettingsOf recognises the object by this kind, so without it the properties would refuse to
    // work.
    RegisterAs(OBJECT_KIND_NINESLICE);
    BindNativeMethods(&s_prototype, "NineSlice", "NineSlicePrototype", kProperties, int32_t(std::size(kProperties)));
}

CNineSliceData::~CNineSliceData()
{
    MemoryManager_Free(m_cache.positions);
    MemoryManager_Free(m_cache.uvs);
}

void CNineSliceData::Free(bool keepMap) { Object_DeleteAfterMembers(this, keepMap, nullptr); }

void CNineSliceData::ThreadFree(bool keepMap, GCReleaseBatch* batch) { Object_DeleteAfterMembers(this, keepMap, batch); }

int32_t CNineSliceData::TileMode(int32_t region) const
{
    const int32_t mode = m_tileModes[region];
    return uint32_t(mode) <= uint32_t(NINESLICE_HIDE) ? mode : NINESLICE_STRETCH;
}

// The two arrays share one count and one capacity, which doubles from 1. BuildTiledGeometry resets
// only the count, so a rebuild writes into the storage it already has.
void CNineSliceData::AddCachedVertex(float x, float y, float u, float v)
{
    if (m_cache.count == m_cache.capacity) {
        m_cache.capacity = m_cache.capacity == 0 ? 1 : m_cache.capacity * 2;
        m_cache.positions = static_cast<float*>(MEM_REALLOC(m_cache.positions, sizeof(float) * 2 * size_t(m_cache.capacity)));
        m_cache.uvs = static_cast<float*>(MEM_REALLOC(m_cache.uvs, sizeof(float) * 2 * size_t(m_cache.capacity)));
    }
    m_cache.positions[2 * m_cache.count] = x;
    m_cache.positions[2 * m_cache.count + 1] = y;
    m_cache.uvs[2 * m_cache.count] = u;
    m_cache.uvs[2 * m_cache.count + 1] = v;
    ++m_cache.count;
}

void CNineSliceData::Draw(float x, float y, float width, float height, float angle, uint32_t colour, float alpha, int32_t frame,
                          const CSprite* sprite, bool ignoreOrigin)
{
    // Only sprites of kind 0 with at least one frame are drawn. m_enabled is not read here, so
    // that choice lies with the caller.
    if (sprite == nullptr || sprite->m_kind != 0 || sprite->m_numb < 1) return;
    // Wrapping comes before the cache comparison, so frame numbers that wrap to the same frame
    // share the cached geometry.
    frame = Sprite_WrapFrame(frame, sprite->m_numb);
    bool allStretch = true;
    // Stretching alone always needs nine quads and is computed anew for each call. One region in
    // another mode sends the drawing through the cache, because tiling can need many more
    // vertices.
    for (int32_t i = 0; i < NINESLICE_REGION_COUNT; ++i) allStretch = allStretch && TileMode(i) == NINESLICE_STRETCH;
    if (!allStretch) {
        // Width and height are compared with their signs, since the mirroring is built into the
        // cached positions. Position, angle, colour and alpha are absent because DrawCached
        // applies them to every drawing.
        if (m_cache.stale || m_cache.width != width || m_cache.height != height || m_cache.frame != frame ||
            m_cache.spriteIndex != sprite->m_index)
            BuildTiledGeometry(width, height, frame, sprite);
        DrawCached(x, y, angle, colour, alpha, sprite, ignoreOrigin);
        return;
    }
    FrameSource src;
    if (!FrameSourceOf(sprite, frame, src)) return;
    const float w = std::fabs(width), h = std::fabs(height);
    const float signX = Sign(width), signY = Sign(height);
    const float spriteW = float(sprite->m_width), spriteH = float(sprite->m_height);
    Stops ax = AxisStops(w, float(m_left), float(m_right), spriteW);
    Stops ay = AxisStops(h, float(m_top), float(m_bottom), spriteH);
    ClampToTrim(ax, src.tx, src.tw, spriteW);
    ClampToTrim(ay, src.ty, src.th, spriteH);
    TargetsFromSources(ax);
    TargetsFromSources(ay);
    // The origin scales with the whole drawing, not with the slice it lies in. Origin 15 on a
    // sprite 30 wide, drawn at 50, becomes 25, or -25 when mirrored.
    const float ox = ignoreOrigin ? 0.0f : w / spriteW * float(sprite->m_xorigin) * signX;
    const float oy = ignoreOrigin ? 0.0f : h / spriteH * float(sprite->m_yorigin) * signY;
    const Transform place(x, y, ox, oy, angle);
    // The sixteen grid points are placed once and shared. Neighbouring slices use identical
    // coordinates, which leaves no seams between them after a turn.
    float gx[4][4], gy[4][4];
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c) place.Apply(ax.t[c] * signX, ay.t[r] * signY, gx[r][c], gy[r][c]);
    auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVertices(PRIMITIVE_TRIANGLE_LIST, src.page->texture, VERTEX_FORMAT_TEXTURED, kDirectVertexCount));
    if (v == nullptr) return;
    const uint32_t word = ColourWord(colour, alpha);
    const float z = float(g_DrawDepth);
    const int32_t* order = TriangleOrder(signX, signY);
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t c = 0; c < 3; ++c) {
            // Corners TL, TR, BL, BR of the slice.
            const int32_t rows[4] = {r, r, r + 1, r + 1};
            const int32_t columns[4] = {c, c + 1, c, c + 1};
            for (int32_t i = 0; i < 6; ++i) {
                const int32_t k = order[i];
                *v++ = {src.U(ax.s[columns[k]]), src.V(ay.s[rows[k]]), word, gx[rows[k]][columns[k]], gy[rows[k]][columns[k]], z};
            }
        }
    }
}

void CNineSliceData::BuildTiledGeometry(float width, float height, int32_t frame, const CSprite* sprite)
{
    const float w = std::fabs(width), h = std::fabs(height);
    const float signX = Sign(width), signY = Sign(height);
    const float spriteW = float(sprite->m_width), spriteH = float(sprite->m_height);
    m_cache.width = width;
    m_cache.height = height;
    m_cache.spriteIndex = sprite->m_index;
    m_cache.frame = frame;
    m_cache.count = 0;
    m_cache.stale = false;
    // The origin depends on the same size and sprite as the vertices, so it is cached with them.
    // Whether to use it is decided later, in DrawCached.
    m_cache.originX = w / spriteW * float(sprite->m_xorigin) * signX;
    m_cache.originY = h / spriteH * float(sprite->m_yorigin) * signY;
    FrameSource src;
    if (!FrameSourceOf(sprite, frame, src)) return;
    Stops ax = AxisStops(w, float(m_left), float(m_right), spriteW);
    Stops ay = AxisStops(h, float(m_top), float(m_bottom), spriteH);
    // The stops are not clamped to the trimmed image here. A tile has to keep its full size, blank
    // margin included, or the repeats would move closer together; the trimming is applied to each
    // quad below.
    TargetsFromSources(ax);
    TargetsFromSources(ay);
    const int32_t* order = TriangleOrder(signX, signY);
    const auto addQuad = [&](const CacheQuad& q) {
        const float xs[4] = {q.x0, q.x1, q.x0, q.x1}, ys[4] = {q.y0, q.y0, q.y1, q.y1};
        const float us[4] = {q.u0, q.u1, q.u0, q.u1}, vs[4] = {q.v0, q.v0, q.v1, q.v1};
        // Mirroring happens here, after all cutting, so the code below can count on positions that
        // grow to the right and down.
        for (int32_t i = 0; i < 6; ++i) AddCachedVertex(xs[order[i]] * signX, ys[order[i]] * signY, us[order[i]], vs[order[i]]);
    };
    const float trimRight = src.tx + src.tw, trimBottom = src.ty + src.th;
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t c = 0; c < 3; ++c) {
            const int32_t region = RegionOfSlice(c, r);
            const int32_t mode = region < 0 ? NINESLICE_STRETCH : TileMode(region);
            float a = ax.s[c], b = ax.s[c + 1], p = ax.t[c], q = ax.t[c + 1];
            float e = ay.s[r], f = ay.s[r + 1], m = ay.t[r], n = ay.t[r + 1];
            // Besides hidden slices, this drops empty ones before their size becomes a divisor in
            // CutSpan or in the tile counts. Slices beyond the far edge of the trimmed image drop
            // out in the checks that follow.
            if (mode == NINESLICE_HIDE || b - a <= 0 || f - e <= 0 || b < src.tx || f < src.ty) continue;
            if (mode == NINESLICE_STRETCH) {
                if (!CutSpan(a, b, p, q, src.tx, trimRight) || !CutSpan(e, f, m, n, src.ty, trimBottom)) continue;
                addQuad({p, m, q, n, src.U(a), src.V(e), src.U(b), src.V(f)});
                continue;
            }
            const float tileW = b - a, tileH = f - e;
            // The visible part of a tile, in tile pixels.
            const float visL = std::max(0.0f, src.tx - a), visR = std::min(tileW, trimRight - a);
            // With a tile from 10 to 20 and an image trimmed to start at 12, the visible part runs
            // from 2 to 10 within the tile.
            const float visT = std::max(0.0f, src.ty - e), visB = std::min(tileH, trimBottom - e);
            if (visR <= visL || visB <= visT) continue;
            // A mode that is neither repeating nor mirroring gets a single tile at its own size in
            // the slice's near corner, cut where it passes the far edge.
            const bool tiles = mode == NINESLICE_REPEAT || mode == NINESLICE_MIRROR;
            // Rounded up so that the last tile may be partial: 45 drawn pixels with tiles of 10
            // need five columns, the fifth cut to half.
            const int32_t columns = tiles ? int32_t(std::ceil((q - p) / tileW)) : 1;
            const int32_t rows = tiles ? int32_t(std::ceil((n - m) / tileH)) : 1;
            for (int32_t j = 0; j < rows; ++j) {
                // Every second row is upside down, so its blank margins change sides as well. With
                // a tile of 10 visible from 2 to 10, even rows start at offset 2 and odd rows at
                // 10 - 10 = 0.
                const bool flipRow = mode == NINESLICE_MIRROR && (j & 1) != 0;
                float top = m + float(j) * tileH + (flipRow ? tileH - visB : visT);
                float bottom = top + (visB - visT);
                float v0 = src.V(e + visT), v1 = src.V(e + visB);
                if (flipRow) std::swap(v0, v1);
                // The blank margin can push the visible part of the last tile past the slice's
                // edge, and then nothing of it remains.
                if (top >= n) continue;
                if (bottom > n) {
                    // The texture is cut in the same proportion as the quad. A tile from 40 to 50
                    // in a slice ending at 45 keeps half of its texture range. As v0 and v1 are
                    // already swapped for a flipped row, the same formula serves both directions.
                    v1 = v0 + (v1 - v0) * (n - top) / (bottom - top);
                    bottom = n;
                }
                for (int32_t k = 0; k < columns; ++k) {
                    // Columns follow the same rules as rows, and the two flips are independent: a
                    // tile in an odd row and an odd column is turned about both axes.
                    const bool flipColumn = mode == NINESLICE_MIRROR && (k & 1) != 0;
                    float left = p + float(k) * tileW + (flipColumn ? tileW - visR : visL);
                    float right = left + (visR - visL);
                    float u0 = src.U(a + visL), u1 = src.U(a + visR);
                    if (flipColumn) std::swap(u0, u1);
                    if (left >= q) continue;
                    if (right > q) {
                        u1 = u0 + (u1 - u0) * (q - left) / (right - left);
                        right = q;
                    }
                    addQuad({left, top, right, bottom, u0, v0, u1, v1});
                }
            }
        }
    }
}

void CNineSliceData::DrawCached(float x, float y, float angle, uint32_t colour, float alpha, const CSprite* sprite, bool ignoreOrigin)
{
    // The cache holds texture coordinates but no page, so the page is looked up for each drawing.
    FrameSource src;
    if (!FrameSourceOf(sprite, m_cache.frame, src) || m_cache.count == 0) return;
    const Transform place(x, y, ignoreOrigin ? 0.0f : m_cache.originX, ignoreOrigin ? 0.0f : m_cache.originY, angle);
    const uint32_t word = ColourWord(colour, alpha);
    const float z = float(g_DrawDepth);
    // Batches hold whole triangles, so none is split between two allocations. A limit of 100
    // vertices gives 33 triangles, and 252 vertices go out as 99, 99 and 54. The minimum of one
    // triangle keeps the loop below advancing.
    const int32_t maxTriangles = std::max(VertexBuilder_MaxBatchVertices() / 3, 1);
    for (int32_t first = 0; first < m_cache.count; first += maxTriangles * 3) {
        const int32_t count = std::min(m_cache.count - first, maxTriangles * 3);
        auto* v = static_cast<Vertex24*>(VertexBuilder_AllocVertices(PRIMITIVE_TRIANGLE_LIST, src.page->texture, VERTEX_FORMAT_TEXTURED, count));
        if (v == nullptr) return;
        for (int32_t i = first; i < first + count; ++i) {
            float px, py;
            place.Apply(m_cache.positions[2 * i], m_cache.positions[2 * i + 1], px, py);
            *v++ = {m_cache.uvs[2 * i], m_cache.uvs[2 * i + 1], word, px, py, z};
        }
    }
}

// ---- the collector proxy and attaching ------------------------------------------------

Sprite_GCProxy::Sprite_GCProxy(CSprite* sprite) : ZBObjectBase(0, int32_t(VALUE_UNSET)), m_sprite(sprite)
{
    RegisterAs(OBJECT_KIND_CONTAINER);
}

bool Sprite_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    // The settings are read through the sprite at marking time, so the proxy keeps alive whichever
    // object the sprite holds then.
    if (m_sprite != nullptr && m_sprite->m_nineSlice != nullptr) GC_PushGrey(m_sprite->m_nineSlice, false, this);
    return true;
}

void Sprite_GCProxy::Free(bool keepMap) { Object_DeleteAfterMembers(this, keepMap, nullptr); }

void Sprite_GCProxy::ThreadFree(bool keepMap, GCReleaseBatch* batch) { Object_DeleteAfterMembers(this, keepMap, batch); }

void CSprite::SetNineSlice(CNineSliceData* nineSlice)
{
    // Without the collector the sprite owns its settings and deletes the old ones. Setting the
    // same object again must not delete it, hence the comparison. With the collector on, nothing
    // is deleted here.
    if (!g_GCEnabled && m_nineSlice != nullptr && m_nineSlice != nineSlice) delete m_nineSlice;
    m_nineSlice = nineSlice;
    if (!g_GCEnabled) return;
    if (nineSlice != nullptr) {
        // The proxy is created with the first settings and kept for later ones. Being in the root
        // container, it is what makes the settings reachable for the collector.
        if (m_gcProxy == nullptr) {
            m_gcProxy = new Sprite_GCProxy(this);
            GC_AddToRootContainer(m_gcProxy);
        }
        // The barrier comes after m_nineSlice is stored, so a Mark that runs from here on already
        // finds the new object.
        GC_WriteBarrier(m_gcProxy, nineSlice);
    } else if (m_gcProxy != nullptr) {
        // The link back to the sprite is cut before the release. Should the proxy still be marked
        // afterwards, Mark sees null and does not touch the sprite.
        static_cast<Sprite_GCProxy*>(m_gcProxy)->m_sprite = nullptr;
        GC_ReleaseObject(m_gcProxy);
        m_gcProxy = nullptr;
    }
}
