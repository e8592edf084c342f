/*
 * Turns each draw of a page or of an entry into textured quads for the vertex builder. A draw
 * first gets its page, which may start a load, then works out local corners, texture coordinates
 * and corner colours. EmitQuad turns the corners and adds the depth; only GR_TPE_DrawCorners,
 * which receives finished positions, goes around it. Draws of an entry allow for its place on the
 * page and its trimmed margins, while draws of a page use the page's own pixels. A false result
 * means that no texture was available or, for a tiled page, that the tile came out empty.
 */
#include "graphics/Graphics_TextureDraw.h"

#include <cmath>

#include "base/Colour.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/opengl/VertexBuilderM.h"

namespace {

// In radians, as the angle goes straight to std::cos; about 0.06 degrees. Smaller turns take the
// plain path.
constexpr float kUnrotated = 0.001f;
// The four-colour routines turn by smaller angles than the others.
constexpr float kGeneralUnrotated = 0.0001f;
constexpr float kSmallestTileScale = 0.0001f;

// Left, top, right and bottom edges as fractions of the texture.
struct QuadUV {
    float u0, v0, u1, v1;
};

TexturePage* PageOf(int32_t page)
{
    // Asks for the page alone and not its group, so a page already resident returns at once. The
    // texture is tested too because the record can come back without one, and it may be a borrowed
    // one.
    TexturePage* p = TexturePage_Get(page, false, false, false, false);
    return p != nullptr && p->texture != nullptr ? p : nullptr;
}

TexturePage* PageOfEntry(TexturePageEntry* entry) { return entry != nullptr ? PageOf(entry->page) : nullptr; }

// Scales by the texture's size through the texel sizes: a source x of 32 and width of 16 on a
// texture 128 wide give u from 0.25 to 0.375.
QuadUV EntryUV(const TexturePage* page, const TexturePageEntry* entry)
{
    return {float(entry->sourceX) * page->texelWidth, float(entry->sourceY) * page->texelHeight,
            float(entry->sourceX + entry->sourceWidth) * page->texelWidth, float(entry->sourceY + entry->sourceHeight) * page->texelHeight};
}

// Frames placed with a zero size would vanish; they draw one pixel wide.
void WidenEmptyTarget(TexturePageEntry* entry)
{
    // This changes the entry itself, so the new size holds for every later draw of it.
    if (entry->targetWidth == 0) entry->targetWidth = 1;
    if (entry->targetHeight == 0) entry->targetHeight = 1;
}

// One quad of local corners left/top/right/bottom about (x, y), turned by angle.
void EmitQuad(const TexturePage* page, float x, float y, float left, float top, float right, float bottom, float angle, const QuadUV& uv,
              const uint32_t colours[4], float unrotatedBelow = kUnrotated)
{
    // The corners' coordinates as rows of four, so each row is worked out
    // in one pass; the turned and plain forms each run without a branch.
    const float px[4] = {left, right, right, left};
    // The order is top left, top right, bottom right, bottom left. Colours and texture coordinates
    // are matched to it by index.
    const float py[4] = {top, top, bottom, bottom};
    float cx[4], cy[4];
    if (std::fabs(angle) >= unrotatedBelow) {
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        // With y growing downwards, a positive angle turns counterclockwise on screen: at a
        // quarter turn the corner (10, 0) lands at (x, y - 10).
        for (int32_t i = 0; i < 4; ++i) cx[i] = x + px[i] * c + py[i] * s;
        for (int32_t i = 0; i < 4; ++i) cy[i] = y - px[i] * s + py[i] * c;
    } else {
        for (int32_t i = 0; i < 4; ++i) cx[i] = x + px[i];
        for (int32_t i = 0; i < 4; ++i) cy[i] = y + py[i];
    }
    // All four corners take the current draw depth, so it must be set before the draw call.
    const float z = float(g_DrawDepth);
    const Vertex24 corners[4] = {{uv.u0, uv.v0, colours[0], cx[0], cy[0], z},
                                 {uv.u1, uv.v0, colours[1], cx[1], cy[1], z},
                                 {uv.u1, uv.v1, colours[2], cx[2], cy[2], z},
                                 {uv.u0, uv.v1, colours[3], cx[3], cy[3], z}};
    VertexBuilder_AddQuad(page->texture, corners);
}

void EmitScaled(const TexturePage* page, float x, float y, float left, float top, float width, float height, float xscale, float yscale,
                float angle, const QuadUV& uv, uint32_t colour, float alpha)
{
    uint32_t colours[4];
    Draw_GetCornerColours(colour, alpha, colours);
    // Scaling comes before turning and works about the local origin: a left of -8 and width of 16
    // at scale 2 run from -16 to 16. A negative scale swaps the edges while the texture
    // coordinates stay with their corners, which mirrors the image.
    const float l = left * xscale;
    const float t = top * yscale;
    EmitQuad(page, x, y, l, t, l + width * xscale, t + height * yscale, angle, uv, colours);
}

// A page with either size zero counts as 8 by 8 in both functions, which also keeps the divisions
// by these values below from dividing by zero.
float PageWidth(const TexturePage* page) { return page->width != 0 && page->height != 0 ? float(page->width) : 8.0f; }
float PageHeight(const TexturePage* page) { return page->width != 0 && page->height != 0 ? float(page->height) : 8.0f; }

// The part is given in untrimmed pixels: what lies in the trimmed-away
// margin moves the position instead. False when nothing of it remains.
bool ClipPartToTrimmed(const TexturePageEntry* entry, float angle, float xscale, float yscale, float* left, float* top, float* width,
                       float* height, float* x, float* y)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // With targetX 4, a part starting at 1 and 10 wide loses d = 3 empty columns: width becomes 7
    // and left 0. At angle 0 and scale 2, x moves right by 6, so the visible pixels stay where
    // they were. From here on left counts from the trimmed image's edge.
    if (*left < entry->targetX) {
        const float d = float(entry->targetX) - *left;
        *width -= d;
        *left = 0;
        *x += d * c * xscale;
        *y -= d * s * yscale;
    } else {
        *left -= float(entry->targetX);
    }
    if (*top < entry->targetY) {
        const float d = float(entry->targetY) - *top;
        *height -= d;
        *top = 0;
        *x += d * s * xscale;
        *y += d * c * yscale;
    } else {
        *top -= float(entry->targetY);
    }
    // Cuts off what reaches past the trimmed image: with a target width of 20, a part at 15 that
    // is 10 wide keeps 5. Left and top must already be relative to the trimmed image.
    if (*width > float(entry->targetWidth) - *left) *width = float(entry->targetWidth) - *left;
    if (*height > float(entry->targetHeight) - *top) *height = float(entry->targetHeight) - *top;
    // A part lying wholly in the margin ends with a size of zero or less.
    return *width > 0 && *height > 0;
}

// The given corner colours with the alpha byte on top of each.
void GeneralColours(const uint32_t corners[4], uint32_t alphaByte, uint32_t out[4])
{
    // Any alpha byte the corner colour carries is masked out first: 0x120000FF with alpha 0x80
    // becomes 0x800000FF.
    for (int32_t i = 0; i < 4; ++i) out[i] = alphaByte << 24 | (corners[i] & 0xFFFFFFu);
}

uint32_t NearestAlphaByte(float alpha)
{
    // Rounds to the nearest integer, with halves going to the even one in the default mode: 0.5
    // gives 127.5 and then 128.
    const float scaled = std::nearbyint(alpha * 255.0f);
    // The range is tested while the value is still a float, since converting a negative or too
    // large float to an unsigned integer is undefined.
    return scaled < 0 ? 0u : scaled > 255 ? 255u : uint32_t(scaled);
}

} // namespace

bool GR_TPE_DrawExt(TexturePageEntry* entry, float xorigin, float yorigin, float x, float y, float xscale, float yscale, float angle,
                    uint32_t colour, float alpha)
{
    TexturePage* page = PageOfEntry(entry);
    if (page == nullptr) return false;
    // Must run before the sizes are read below, or an entry with a zero target size would give an
    // empty quad.
    WidenEmptyTarget(entry);
    // The target offset minus the origin puts the trimmed image where it sat in its full frame:
    // targetX 4 with an origin of 16 starts 12 to the left of x.
    EmitScaled(page, x, y, float(entry->targetX) - xorigin, float(entry->targetY) - yorigin, entry->targetWidth, entry->targetHeight, xscale,
               yscale, angle, EntryUV(page, entry), colour, alpha);
    return true;
}

bool GR_TexturePage_DrawExt(int32_t pageIndex, float xorigin, float yorigin, float x, float y, float xscale, float yscale, float angle,
                            uint32_t colour, float alpha)
{
    TexturePage* page = PageOf(pageIndex);
    if (page == nullptr) return false;
    // Takes the whole texture, and the origin is simply a negative offset that scales and turns
    // with the page.
    EmitScaled(page, x, y, -xorigin, -yorigin, PageWidth(page), PageHeight(page), xscale, yscale, angle, {0, 0, 1, 1}, colour, alpha);
    return true;
}

bool GR_TPE_DrawSimple(TexturePageEntry* entry, float x, float y)
{
    TexturePage* page = PageOfEntry(entry);
    if (page == nullptr) return false;
    WidenEmptyTarget(entry);
    // The position is the top left of the untrimmed frame, so the trimmed image is moved in by its
    // target offset.
    EmitScaled(page, x, y, entry->targetX, entry->targetY, entry->targetWidth, entry->targetHeight, 1, 1, 0, EntryUV(page, entry),
               0xFFFFFF, Draw_GetAlpha());
    return true;
}

bool GR_TexturePage_DrawSimple(int32_t pageIndex, float x, float y)
{
    TexturePage* page = PageOf(pageIndex);
    if (page == nullptr) return false;
    EmitScaled(page, x, y, 0, 0, PageWidth(page), PageHeight(page), 1, 1, 0, {0, 0, 1, 1}, 0xFFFFFF, Draw_GetAlpha());
    return true;
}

bool GR_TPE_DrawPart(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, float angle, uint32_t colour, float alpha)
{
    TexturePage* page = PageOfEntry(entry);
    if (page == nullptr) return false;
    // Nothing left to show counts as a finished draw. False is kept for a page without a texture.
    if (!ClipPartToTrimmed(entry, angle, xscale, yscale, &left, &top, &width, &height, &x, &y)) return true;
    // An image may be stored at another size than it is drawn. With a source 50 wide and a target
    // 100 wide, sx is 0.5, and a part at 20 that is 40 wide reads source columns 10 to 30.
    const float sx = entry->targetWidth != 0 ? float(entry->sourceWidth) / float(entry->targetWidth) : 1.0f;
    const float sy = entry->targetHeight != 0 ? float(entry->sourceHeight) / float(entry->targetHeight) : 1.0f;
    const float u0 = float(entry->sourceX) + left * sx;
    const float v0 = float(entry->sourceY) + top * sy;
    const QuadUV uv = {u0 * page->texelWidth, v0 * page->texelHeight, (u0 + width * sx) * page->texelWidth, (v0 + height * sy) * page->texelHeight};
    // The offset is zero because left and top only choose pixels: the corner of the part itself
    // lands on (x, y), which is also the point it turns about.
    EmitScaled(page, x, y, 0, 0, width, height, xscale, yscale, angle, uv, colour, alpha);
    return true;
}

bool GR_TexturePage_DrawPart(int32_t pageIndex, float left, float top, float width, float height, float x, float y, float xscale,
                             float yscale, float angle, uint32_t colour, float alpha)
{
    TexturePage* page = PageOf(pageIndex);
    if (page == nullptr) return false;
    // The part is not clipped, so one that reaches past the page gets coordinates outside 0 to 1.
    const QuadUV uv = {left / PageWidth(page), top / PageHeight(page), (left + width) / PageWidth(page), (top + height) / PageHeight(page)};
    EmitScaled(page, x, y, 0, 0, width, height, xscale, yscale, angle, uv, colour, alpha);
    return true;
}

bool GR_TPE_DrawTiled(TexturePageEntry* entry, float xorigin, float yorigin, float x, float y, float xscale, float yscale, bool tileH,
                      bool tileV, uint32_t colour, float alpha)
{
    // Too small to see is treated as drawn, and this is tested before the page is asked for.
    if (std::fabs(xscale) < kSmallestTileScale || std::fabs(yscale) < kSmallestTileScale) return true;
    TexturePage* page = PageOfEntry(entry);
    if (page == nullptr) return false;
    if (!tileH && !tileV) return GR_TPE_DrawExt(entry, xorigin, yorigin, x, y, xscale, yscale, 0, colour, alpha);
    WidenEmptyTarget(entry);
    const GRVisibleArea& area = g_VisibleArea;
    // Tiles step by the full untrimmed frame, so trimmed margins stay as gaps between the images.
    // The step is positive even for a mirrored scale.
    const float sw = float(entry->boundingWidth) * std::fabs(xscale);
    const float sh = float(entry->boundingHeight) * std::fabs(yscale);
    const float originX = x - xorigin * xscale;
    const float originY = y - yorigin * yscale;
    float spanX = sw, startX = originX, spanY = sh, startY = originY;
    if (tileH) {
        // Whole tiles to cover the area, plus two. For an area from 0 to 640 and a step of 64, 703
        // / 64 cuts to 10 and the row gets 12 tiles.
        spanX = float(int64_t((area.right - area.left + sw - 1) / sw) + 2) * sw;
        // The remainder keeps the sign of the origin, so the start can lie almost two tiles before
        // the area. With the same sizes, an origin of -100 gives -36 and then -100, and 12 tiles
        // reach 668; without the two extra ones they would stop at 540. A mirrored tile extends to
        // the left of its start and needs no step back.
        startX = std::fmod(originX - area.left, sw) + area.left - (xscale >= 0 ? sw : 0);
    }
    if (tileV) {
        spanY = float(int64_t((area.bottom - area.top + sh - 1) / sh) + 2) * sh;
        startY = std::fmod(originY - area.top, sh) + area.top - (yscale >= 0 ? sh : 0);
    }
    // An axis that does not tile kept a span of one step, which gives exactly one column or row.
    const int64_t columns = int64_t(spanX / sw);
    const int64_t rows = int64_t(spanY / sh);
    const QuadUV uv = EntryUV(page, entry);
    uint32_t colours[4];
    // Worked out once, as every tile has the same corner colours.
    Draw_GetCornerColours(colour, alpha, colours);
    const float w = float(entry->targetWidth) * xscale;
    const float h = float(entry->targetHeight) * yscale;
    for (int64_t row = 0; row < rows; ++row) {
        const float top = startY + float(entry->targetY) * std::fabs(yscale) + float(row) * sh;
        for (int64_t column = 0; column < columns; ++column) {
            // Each position is computed from the start and the column number instead of adding sw
            // to a running value, so rounding errors do not build up across a wide row.
            const float left = startX + float(entry->targetX) * std::fabs(xscale) + float(column) * sw;
            EmitQuad(page, left, top, 0, 0, w, h, 0, uv, colours);
        }
    }
    return true;
}

bool GR_TexturePage_DrawTiled(int32_t pageIndex, float xorigin, float yorigin, float x, float y, float xscale, float yscale, bool tileH,
                              bool tileV, float regionLeft, float regionTop, float regionWidth, float regionHeight, uint32_t colour,
                              float alpha)
{
    TexturePage* page = PageOf(pageIndex);
    if (page == nullptr) return false;
    const float width = PageWidth(page);
    const float height = PageHeight(page);
    // Tiles step by whole pixels, cut down from the scaled size. A negative scale, or one that
    // leaves less than a pixel, draws nothing and returns false.
    const int32_t tw = int32_t(width * xscale);
    const int32_t th = int32_t(height * yscale);
    if (tw <= 0 || th <= 0) return false;
    uint32_t colours[4];
    Draw_GetCornerColours(colour, alpha, colours);
    // Finds the first tile that reaches past the start of the region. For a position of 100 and
    // size 64 the remainder 36 steps back to -28; a region starting at 0 keeps that, while one
    // starting at 200 moves it on to 164, whose tile ends at 228. An axis that does not tile keeps
    // its rounded position.
    const auto start = [](float at, int32_t size, float regionStart, bool tiled) {
        int32_t s = int32_t(std::lround(at));
        if (!tiled) return s;
        s %= size;
        if (s > 0) s -= size;
        while (float(s + size) <= regionStart) s += size;
        return s;
    };
    // Covers the page's own pixels, which need not fill the whole texture.
    const QuadUV uv = {0, 0, width * page->texelWidth, height * page->texelHeight};
    for (int32_t cx = start(x, tw, regionLeft, tileH);; cx += tw) {
        for (int32_t cy = start(y, th, regionTop, tileV);; cy += th) {
            const float left = float(cx) - xorigin * xscale;
            const float top = float(cy) - yorigin * yscale;
            EmitQuad(page, left, top, 0, 0, width * xscale, height * yscale, 0, uv, colours);
            // The test follows the draw, so at least one tile is always drawn. An axis that does
            // not tile stops here after the first, and a tiled one stops once the next tile would
            // start at or past the region's end.
            if (!tileV || float(cy + th) >= regionTop + regionHeight) break;
        }
        if (!tileH || float(cx + tw) >= regionLeft + regionWidth) break;
    }
    return true;
}

bool GR_TexturePage_DrawGeneral(int32_t pageIndex, float left, float top, float width, float height, float x, float y, float xscale,
                                float yscale, float angle, const uint32_t corners[4], float alpha)
{
    TexturePage* page = PageOf(pageIndex);
    if (page == nullptr) return false;
    const QuadUV uv = {left / PageWidth(page), top / PageHeight(page), (left + width) / PageWidth(page), (top + height) / PageHeight(page)};
    uint32_t colours[4];
    GeneralColours(corners, Colour_AlphaToByte(alpha), colours);
    // The finer limit matters for slow turns: an angle of 0.0005 is applied here but drawn
    // straight by the routines with the default limit.
    EmitQuad(page, x, y, 0, 0, width * xscale, height * yscale, angle, uv, colours, kGeneralUnrotated);
    return true;
}

bool GR_TPE_DrawGeneral(TexturePageEntry* entry, float left, float top, float width, float height, float x, float y, float xscale,
                        float yscale, float angle, const uint32_t corners[4], float alpha)
{
    TexturePage* page = PageOfEntry(entry);
    if (page == nullptr) return false;
    // The clip rewrites the part, its size and the position in place, so it has to come before the
    // texture coordinates are built from them.
    if (!ClipPartToTrimmed(entry, angle, xscale, yscale, &left, &top, &width, &height, &x, &y)) return true;
    const float u0 = float(entry->sourceX) + left;
    const float v0 = float(entry->sourceY) + top;
    const QuadUV uv = {u0 * page->texelWidth, v0 * page->texelHeight, (u0 + width) * page->texelWidth, (v0 + height) * page->texelHeight};
    uint32_t colours[4];
    GeneralColours(corners, NearestAlphaByte(alpha), colours);
    EmitQuad(page, x, y, 0, 0, width * xscale, height * yscale, angle, uv, colours, kGeneralUnrotated);
    return true;
}

bool GR_TPE_DrawCorners(TexturePageEntry* entry, const float corners[8], uint32_t colour, float alpha)
{
    TexturePage* page = PageOfEntry(entry);
    if (page == nullptr) return false;
    const QuadUV uv = EntryUV(page, entry);
    // Lists the corners in the order EmitQuad uses, from the top left round to the bottom left.
    // The caller's positions must follow the same order or the image comes out twisted.
    const float uvs[4][2] = {{uv.u0, uv.v0}, {uv.u1, uv.v0}, {uv.u1, uv.v1}, {uv.u0, uv.v1}};
    uint32_t colours[4];
    Draw_GetCornerColours(colour, alpha, colours);
    Vertex24 v[4];
    // Positions are x and y pairs: corner 2, the bottom right, is corners[4] and corners[5]. They
    // are used as given, with no origin, scale or trimmed margin applied, so the trimmed image
    // fills the whole shape.
    for (int32_t k = 0; k < 4; ++k) v[k] = {uvs[k][0], uvs[k][1], colours[k], corners[2 * k], corners[2 * k + 1], float(g_DrawDepth)};
    VertexBuilder_AddQuad(page->texture, v);
    return true;
}
