// Collision boxes, masks and the per-pixel tests of a sprite frame placed
// at an instance.
//
// Every test samples in single precision exactly as the modes say: the
// normal mode at pixel centres over the overlap of the boxes, on exact
// positions; the compatibility mode at whole pixels, boxes inclusive. Each
// test stops at its first hit. A frame without mask bytes is solid over its
// box; a sprite without frames never collides.
#include <algorithm>
#include "debug/Profiler.h"
#include <cmath>
#include <cstring>
#include <vector>

#include "code/Code_Operators.h"
#include "base/MathConstants.h"
#include "collision/Collision_Main.h"
#include "graphics/Graphics_Bitmap32.h"
#include "graphics/Graphics_Texture.h"
#include "platform/MemoryManager.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Sprite_Skeleton.h"
#include "sprite/Sprite_Vector.h"
#include "sprite/Sprite_NineSlice.h"

namespace {

// The angle below which the point, line and ellipse tests do not rotate.
constexpr float kAngleTolerance = 0.0001f;
// Coordinates beyond this miss every mask, and would overflow the casts.
constexpr float kFarAway = 1e9f;

float Epsilon() { return float(g_MathEpsilon); }

// The range is closed and positive only, so a mirrored sprite with scale -1 is not a unit one and
// takes the general path of the compatibility test.
bool IsUnit(float scale) { return scale >= 1 - Epsilon() && scale <= 1 + Epsilon(); }

// A room point into a sprite's image: the inverse of drawing it at (x, y)
// with its scales and angle.
struct Placement {
    // x and y are the room position, ox and oy the sprite's origin. The scales are kept as
    // reciprocals so that each sample multiplies instead of dividing. sn and cs hold the inverse
    // turn and stay at 0 and 1 when nothing rotates.
    float x, y, ox, oy, invXScale, invYScale, sn, cs;
    bool rotates;

    // The reciprocals need non-zero scales, which is why both instance tests turn a zero scale
    // away before they build a Placement. Whether to rotate is the caller's choice, because the
    // tests differ in the angle they still treat as zero.
    Placement(const CSprite* sprite, float px, float py, float xscale, float yscale, float angle, bool rotate)
        : x(px), y(py), ox(float(sprite->m_xorigin)), oy(float(sprite->m_yorigin)), invXScale(1.0f / xscale), invYScale(1.0f / yscale),
          sn(0), cs(1), rotates(rotate)
    {
        if (rotates) {
            // The angle is in degrees and is negated because this undoes the drawing turn. At 90
            // degrees sn is about -1 and cs about 0, so a room point ten above the position (dy =
            // -10) lands ten to the right of the origin: lx = ox + 10, ly = oy.
            const float theta = -angle * kPiF / 180.0f;
            sn = std::sin(theta);
            cs = std::cos(theta);
        }
    }

    // Place, split at the column: the same operations in the same order,
    // with what depends on px alone worked out once per column.
    struct Column {
        // dx serves the branch without rotation, the two products the rotating one. A Column is
        // tied to the Placement that made it, since the products already contain that sine and
        // cosine.
        float dx, dxCos, dxSin;
    };
    Column ColumnAt(float px) const
    {
        const float dx = px - x;
        return {dx, dx * cs, dx * sn};
    }
    // Must stay in step with Place: the rows are narrowed with Place but sampled through here, and
    // a different order of operations could round a sample on an edge to the other side of it.
    void PlaceInColumn(const Column& c, float py, float& lx, float& ly) const
    {
        const float dy = py - y;
        if (rotates) {
            lx = (c.dxCos + dy * sn) * invXScale + ox;
            ly = (dy * cs - c.dxSin) * invYScale + oy;
        } else {
            lx = c.dx * invXScale + ox;
            ly = dy * invYScale + oy;
        }
    }

    // Shifts to the position, turns back, undoes the scale and adds the origin. With position 100,
    // origin 8 and scale 2, room x 110 gives (110 - 100) * 0.5 + 8 = 13.
    void Place(float px, float py, float& lx, float& ly) const
    {
        const float dx = px - x;
        const float dy = py - y;
        if (rotates) {
            lx = (dx * cs + dy * sn) * invXScale + ox;
            ly = (dy * cs - dx * sn) * invYScale + oy;
        } else {
            lx = dx * invXScale + ox;
            ly = dy * invYScale + oy;
        }
    }
};

// Where samples placed in a sprite may fall: its box, or the whole image
// when it is drawn as a nine-slice; half-open.
struct LocalBounds {
    float left, top, right, bottom;

    explicit LocalBounds(const CSprite* sprite)
    {
        if (sprite->NineSliceEnabled()) {
            // A nine-slice sample is still in drawn coordinates here and is mapped to the image
            // only inside TestMaskPoint. A drawn point outside the collision box can map into it,
            // so cutting to the box at this stage would lose hits.
            left = top = 0;
            right = float(sprite->m_width);
            bottom = float(sprite->m_height);
        } else {
            // The stored box names its last pixel, so one is added to get an exclusive end: a box
            // from 2 to 5 holds coordinates from 2 up to, but not including, 6.
            left = sprite->m_bbox.left;
            top = sprite->m_bbox.top;
            right = sprite->m_bbox.right + 1;
            bottom = sprite->m_bbox.bottom + 1;
        }
    }
    bool HoldsX(float lx) const { return lx >= left && lx < right; }
    // A NaN coordinate fails these comparisons and counts as outside. PlacedFrame relies on this
    // test to keep wild values away from the integer casts in SolidNear.
    bool Holds(float lx, float ly) const { return HoldsX(lx) && ly >= top && ly < bottom; }
};

// TestMaskPoint without floor for one sprite's frame, the box and stride
// taken once: the instance tests read a bit per sample.
struct MaskReader {
    const CSprite* sprite;
    // Null means the frame has no mask bytes and is solid. The bytes belong to the sprite, so a
    // reader must not be kept across a rebuild or release of its masks.
    const uint8_t* mask;
    float xscale, yscale;
    bool nineSlice;
    // The box's near corner cut to whole pixels, which is the pixel the first bit of the mask
    // stands for, and the bytes from one mask row to the next.
    int32_t left, top, stride;

    MaskReader(const CSprite* s, int32_t frame, float xs, float ys)
        : sprite(s), mask(s->GetMaskData(frame)), xscale(xs), yscale(ys), nineSlice(s->NineSliceEnabled()), left(int32_t(s->m_bbox.left)),
          top(int32_t(s->m_bbox.top)), stride(s->MaskRowBytes())
    {
    }

    bool Solid(float lx, float ly) const
    {
        // Written as a negated "inside" test so that NaN is refused too. It comes before the null
        // check in SolidNear, so even a frame without a mask is not solid at such a point.
        if (!(lx > -kFarAway && lx < kFarAway && ly > -kFarAway && ly < kFarAway)) return false;
        return SolidNear(lx, ly);
    }
    // For a point already known to lie near the box.
    bool SolidNear(float lx, float ly) const
    {
        if (mask == nullptr) return true;
        // The nine-slice mapping needs the scales and lives in TestMaskPoint, so this reader only
        // shortcuts sprites drawn in one piece.
        if (nineSlice) return sprite->TestMaskPoint(lx, ly, mask, xscale, yscale, false);
        // The cast cuts toward zero, so -0.5 would read as pixel 0. PlacedFrame tests its
        // half-open bounds first, which keeps such a point out when the box starts at 0.
        const int32_t x = int32_t(lx), y = int32_t(ly);
        const SpriteRect& box = sprite->m_bbox;
        // Keeps the index below within the mask, and hides the spare bits that pad each row to a
        // whole byte.
        if (float(x) < box.left || float(x) > box.right || float(y) < box.top || float(y) > box.bottom) return false;
        const int32_t dx = x - left;
        // The leftmost pixel is the high bit of its byte. With left = 3 and x = 13, dx is 10: byte
        // 1 of the row, bit 0x80 >> 2 = 0x20.
        return (mask[(dx >> 3) + (y - top) * stride] & (0x80 >> (dx & 7))) != 0;
    }
};

// One side of an instance test: a sprite frame placed, with its mask.
struct PlacedFrame {
    MaskReader reader;
    Placement at;
    LocalBounds bounds;

    PlacedFrame(const CSprite* s, int32_t frame, float x, float y, float xs, float ys, float angle, bool rotate)
        : reader(s, frame, xs, ys), at(s, x, y, xs, ys, angle, rotate), bounds(s)
    {
    }

    // The bounds must be tested first: they confine a frame without a mask to its box, and they
    // are what makes the point near enough for SolidNear to cast.
    bool Hits(float px, float py) const
    {
        float lx, ly;
        at.Place(px, py, lx, ly);
        return bounds.Holds(lx, ly) && reader.SolidNear(lx, ly);
    }
    bool HitsInColumn(const Placement::Column& column, float py) const
    {
        float lx, ly;
        at.PlaceInColumn(column, py, lx, ly);
        return bounds.Holds(lx, ly) && reader.SolidNear(lx, ly);
    }

    // Narrows the rows [first, end) of a column, row k at firstY + k, to
    // those whose placement may fall inside the bounds. The placement is
    // linear down a column; the half-pixel margin covers its rounding, so
    // every row dropped lies outside and every row kept is still tested.
    void NarrowRows(float px, float firstY, int32_t& first, int32_t& end) const
    {
        float lx0, ly0, lx1, ly1;
        // Two placements one row apart give the start and the slope of both local coordinates,
        // from which the rows inside the bounds are solved rather than searched.
        at.Place(px, firstY, lx0, ly0);
        at.Place(px, firstY + 1, lx1, ly1);
        double lo = first, hi = end;
        // Solves low - margin <= v0 + slope * k <= high + margin for the row k. With v0 = 0, slope
        // 0.5 and bounds 4 to 8, ka is 7 and kb is 17, so rows 7 to 17 stay and the exclusive end
        // is 18.
        const auto clip = [&](double v0, double slope, double low, double high) {
            constexpr double kMargin = 0.5;
            // The coordinate does not change down the column, as with lx of an unrotated sprite,
            // and dividing by the slope would be meaningless. The column is kept whole or emptied
            // by setting hi to lo.
            if (std::fabs(slope) < 1e-9) {
                if (v0 < low - kMargin || v0 > high + kMargin) hi = lo;
                return;
            }
            double ka = (low - kMargin - v0) / slope, kb = (high + kMargin - v0) / slope;
            // A negative slope, from a vertical flip or a turn, makes the far bound come first.
            if (ka > kb) std::swap(ka, kb);
            lo = std::max(lo, std::floor(ka));
            hi = std::min(hi, std::ceil(kb) + 1);
        };
        clip(lx0, double(lx1) - lx0, bounds.left, bounds.right);
        clip(ly0, double(ly1) - ly0, bounds.top, bounds.bottom);
        first = int32_t(lo);
        // The end never falls below first, so an emptied column gives a loop that runs zero times,
        // also after the second sprite narrows the same pair again.
        end = std::max(first, int32_t(hi));
    }
};

// Pixel centres over [low, high): the first and the end bound.
struct CentreRange {
    // If low floors to 2 and high rounds up to 6, the loops visit 2.5, 3.5, 4.5 and 5.5. When the
    // boxes do not meet, end is not above first and the loops do nothing, so callers need no
    // separate overlap check.
    float first, end;
    CentreRange(float low, float high) : first(float(Sprite_FloorSample(low)) + 0.5f), end(float(Sprite_CeilSample(high))) {}
};

// The nine-slice column (or row) a drawn coordinate falls in, and its image
// coordinate. Answers false when the region there is not drawn.
enum Band { BAND_NEAR, BAND_CENTRE, BAND_FAR };

// The near edge is tested first, so where the two borders overlap at a small scale the near border
// wins.
Band BandOf(float l, float nearEdge, float farStart)
{
    if (l < nearEdge) return BAND_NEAR;
    if (l >= farStart) return BAND_FAR;
    return BAND_CENTRE;
}

// Maps one axis. size: W or H; nearInset, farInset: the borders; k: |scale|.
bool RemapAxis(float l, Band band, int32_t mode, float size, float nearInset, float farInset, float k, float& out)
{
    // Borders keep their own pixel size while the sprite is scaled, so in coordinates already
    // divided by the scale they shrink to inset / k. With size 32, both insets 8 and k = 2, each
    // border takes 4, the drawn centre takes 24 and the image centre is 16.
    const float imageCentre = size - farInset - nearInset;
    const float nearDrawn = nearInset / k;
    const float drawnCentre = size - farInset / k - nearDrawn;
    switch (band) {
    case BAND_NEAR: out = l * k; return true;
    // Measured back from the far edge: with the sizes above, l = 30 gives 32 - 2 * 2 = 28. If the
    // borders overlap, drawnCentre is negative and shifts the reading so that the far border
    // starts at its inner edge, size - farInset, exactly where the near border ends.
    case BAND_FAR: out = size - ((size - l) - std::min(drawnCentre, 0.0f)) * k; return true;
    case BAND_CENTRE: break;
    }
    if (mode == NINESLICE_STRETCH) {
        // The fraction across the drawn centre is carried over to the image centre: l = 16 gives
        // (16 - 4) / 24 * 16 + 8 = 16. The guard avoids a division by zero when the borders leave
        // no centre.
        out = (drawnCentre > 0 ? (l - nearDrawn) / drawnCentre : 0.0f) * imageCentre + nearInset;
        return true;
    }
    // The other modes lay the centre down at image size, so the distance is counted in image
    // pixels. For l = 14 in the example, s = 20, one whole tile and 4 pixels: plain repetition
    // gives 4 + 8 = 12, a mirrored odd tile gives 16 - 4 + 8 = 20.
    float s = (l - nearDrawn) * k;
    // At k of one or less the drawn centre spans no more pixels than the image's centre, so no
    // second tile can begin and s is used as it is.
    if (k > 1 && imageCentre > 0) {
        const int32_t n = int32_t(s / imageCentre);
        if (n > 0) {
            // Only the first tile is drawn in this mode, so a point in a later one shows nothing.
            if (mode == NINESLICE_SINGLE) return false;
            if (mode == NINESLICE_MIRROR && (n & 1) != 0)
                s = imageCentre - (s - float(n) * imageCentre);
            else
                s -= float(n) * imageCentre;
        }
    }
    out = s + nearInset;
    return true;
}

// The tile mode of the region at (column, row); corners have none (stretch).
int32_t RegionMode(const CNineSliceData* n, Band column, Band row)
{
    // One mode answers for both axes of a region. RemapAxis uses it only in the centre band, so on
    // the left edge, for example, it affects the vertical axis alone.
    if (column == BAND_CENTRE && row == BAND_CENTRE) return n->TileMode(NINESLICE_CENTRE);
    if (row == BAND_CENTRE) return n->TileMode(column == BAND_NEAR ? NINESLICE_LEFT : NINESLICE_RIGHT);
    if (column == BAND_CENTRE) return n->TileMode(row == BAND_NEAR ? NINESLICE_TOP : NINESLICE_BOTTOM);
    return NINESLICE_STRETCH;
}

// Maps one edge of the box through the drawn nine-slice layout.
float MapEdgeThroughNineSlice(float e, float size, float nearInset, float farInset, float drawnSize)
{
    // Works in room units from the unscaled edge, unlike RemapAxis, which goes the other way. With
    // size 32, insets 8 and drawn size 64, the centre is 48 long: edge 4 stays 4, edge 16 becomes
    // 8 / 16 * 48 + 8 = 32, and edge 28 becomes 28 - 24 + 48 + 8 = 60.
    float nearDrawn = nearInset;
    float centreDrawn;
    if (nearInset > drawnSize) {
        nearDrawn = drawnSize;
        centreDrawn = 0;
    } else {
        centreDrawn = drawnSize < farInset + nearInset ? 0.0f : drawnSize - (farInset + nearInset);
    }
    float mapped;
    if (e <= nearInset)
        mapped = e;
    else if (e >= size - farInset)
        mapped = e - (size - farInset) + centreDrawn + nearDrawn;
    else
        mapped = (e - nearInset) / (size - farInset - nearInset) * centreDrawn + nearDrawn;
    // When the borders do not fit, an edge in the far one can land past the drawn size. With drawn
    // size 10 in the example, edge 28 maps to 12 and is held at 10.
    return std::min(mapped, drawnSize);
}

// A sample bound to a whole pixel, truncated toward zero.
int32_t Whole(float v) { return int32_t(Sprite_HoldSample(v)); }

// Only an exact zero counts, the one value whose reciprocal does not exist.
bool AnyZero(float a, float b, float c, float d) { return a == 0 || b == 0 || c == 0 || d == 0; }

// The point on the line (x1, y1)-(x2, y2) at t along its major axis.
float Along(float t, float t1, float t2, float u1, float u2) { return (t - t1) * (u2 - u1) / (t2 - t1) + u1; }

// ---- tiles ----

// The affine map from a tile's room square to its place in the tile set.
struct TileMapping {
    float rx0, ry0, sx0, sy0;
    // Source distance per room pixel. The cross terms dyPerX and dxPerY let a tile be turned by a
    // quarter, and a negative step mirrors it.
    float dxPerX, dyPerX, dxPerY, dyPerY;
    float minX, maxX, minY, maxY;

    TileMapping(const TileQuad& room, const TileQuad& source)
        : rx0(room.p[0].x), ry0(room.p[0].y), sx0(source.p[0].x), sy0(source.p[0].y)
    {
        // Corner 0 is the start, corner 1 lies along x, corner 3 along y and corner 2 opposite.
        // The room square must have some width and height, because the steps divide by them.
        const float w = room.p[1].x - room.p[0].x;
        const float h = room.p[3].y - room.p[0].y;
        // A mirrored tile needs no case of its own: a source running from x = 32 to 16 over a room
        // width of 16 gives a step of -1, so half a pixel into the tile reads source x 31.5.
        dxPerX = (source.p[1].x - source.p[0].x) / w;
        dyPerX = (source.p[1].y - source.p[0].y) / w;
        dxPerY = (source.p[3].x - source.p[0].x) / h;
        dyPerY = (source.p[3].y - source.p[0].y) / h;
        // Corners 0 and 2 are opposite, so for an upright source rectangle they already give both
        // extremes, whichever way the tile is flipped or turned.
        minX = std::min({source.p[0].x, source.p[1].x, source.p[2].x});
        maxX = std::max({source.p[0].x, source.p[1].x, source.p[2].x});
        minY = std::min({source.p[0].y, source.p[1].y, source.p[2].y});
        maxY = std::max({source.p[0].y, source.p[1].y, source.p[2].y});
    }
    void Map(float px, float py, float& sx, float& sy) const
    {
        const float u = px - rx0;
        const float v = py - ry0;
        sx = sx0 + u * dxPerX + v * dxPerY;
        sy = sy0 + u * dyPerX + v * dyPerY;
    }
    // The far edge is excluded because the pixel there belongs to the neighbouring tile of the
    // set.
    bool HalfOpenHolds(float sx, float sy) const { return sx >= minX && sx < maxX && sy >= minY && sy < maxY; }
    // For line points, which can lie exactly on the far edge. TileLinePointHits then moves such a
    // point back onto the tile's last pixel.
    bool ClosedHolds(float sx, float sy) const { return sx >= minX && sx <= maxX && sy >= minY && sy <= maxY; }
};

// Tiles are sampled at scale one, and the coordinates are cut rather than floored. A null mask
// makes the tile solid, as TestMaskPoint defines it.
bool TileBitAt(const CSprite* tileSprite, const uint8_t* mask, float sx, float sy)
{
    return tileSprite->TestMaskPoint(sx, sy, mask, 1, 1, false);
}

bool InsideEllipse(float px, float py, float x1, float y1, float x2, float y2)
{
    // Scales the point so that the ellipse becomes the unit circle, rim included. An ellipse
    // without width or height divides by zero, and the infinity or NaN that results fails the
    // comparison, so it holds no point.
    const float u = (px - (x1 + x2) / 2) / ((x2 - x1) / 2);
    const float v = (py - (y1 + y2) / 2) / ((y2 - y1) / 2);
    return u * u + v * v <= 1;
}

// The mask grid over the overlap of a query box and the tile's square.
template <typename Accept>
bool TileGridHits(const CSprite* tileSprite, const uint8_t* mask, const TileQuad& room, const TileQuad& source, float x1, float y1,
                  float x2, float y2, Accept accept)
{
    const TileMapping map(room, source);
    const CentreRange columns(std::max(x1, room.p[0].x), std::min(x2, room.p[2].x));
    const CentreRange rows(std::max(y1, room.p[0].y), std::min(y2, room.p[2].y));
    for (float px = columns.first; px < columns.end; px += 1) {
        for (float py = rows.first; py < rows.end; py += 1) {
            // The query shape is asked before the tile is mapped and its mask read; the rectangle
            // query accepts each sample and relies on the ranges alone.
            if (!accept(px, py)) continue;
            float sx, sy;
            map.Map(px, py, sx, sy);
            if (map.HalfOpenHolds(sx, sy) && TileBitAt(tileSprite, mask, sx, sy)) return true;
        }
    }
    return false;
}

// A line point's mask bit: truncated to a pixel, the far edge pulled in.
bool TileLinePointHits(const CSprite* tileSprite, const uint8_t* mask, const TileMapping& map, float px, float py)
{
    float sx, sy;
    map.Map(px, py, sx, sy);
    if (!map.ClosedHolds(sx, sy)) return false;
    int32_t ix = int32_t(sx);
    int32_t iy = int32_t(sy);
    // With maxX = 32 a point at source x 32 is read as pixel 31, this tile's last column, instead
    // of the first column of the next tile.
    if (ix == int32_t(map.maxX)) ix = int32_t(map.maxX) - 1;
    if (iy == int32_t(map.maxY)) iy = int32_t(map.maxY) - 1;
    return TileBitAt(tileSprite, mask, float(ix), float(iy));
}

} // namespace

// ---- boxes ----------------------------------------------------------------------------

namespace {

// The frames as images for the box and mask builders: the sprite's own
// bitmaps, or, for a sprite whose frames lie only on its texture pages,
// copies read back from them that live as long as this object.
class FrameImages {
public:
    // stopAtFailure keeps the frames before the first that cannot be read
    // back; otherwise such a frame is a missing image.
    FrameImages(const CSprite* sprite, bool readBack, bool stopAtFailure)
    {
        if (sprite->m_bitmapCount > 0) {
            m_images = sprite->m_bitmaps;
            // The bitmap and frame counts may differ, and the smaller one bounds the reading.
            // These bitmaps stay the sprite's property and are not freed here.
            m_count = std::min(sprite->m_bitmapCount, sprite->m_numb);
            return;
        }
        // Leaves the count at zero, so At answers null for any frame from 0 up.
        if (!readBack || sprite->m_kind != 0 || sprite->m_numb <= 0) return;
        m_temporary = static_cast<CBitmap32**>(MEM_ALLOC(sizeof(CBitmap32*) * size_t(sprite->m_numb)));
        for (int32_t f = 0; f < sprite->m_numb; ++f) {
            m_temporary[f] = sprite->GenerateBitmapDataForFrame(f);
            // Leaves before m_count is raised, so the count ends just below the frame that failed
            // and the unset slots behind it are never handed out or deleted. Without stopAtFailure
            // the null is counted and keeps the later frames at their own numbers.
            if (m_temporary[f] == nullptr && stopAtFailure) break;
            m_count = f + 1;
        }
        m_images = m_temporary;
    }
    ~FrameImages()
    {
        if (m_temporary == nullptr) return;
        // Frames that could not be read back are null here, which delete accepts. The array itself
        // came from MEM_ALLOC and so goes back through the memory manager.
        for (int32_t f = 0; f < m_count; ++f) delete m_temporary[f];
        MemoryManager_Free(m_temporary);
    }
    // A copy would hold the same temporary images and free them a second time.
    FrameImages(const FrameImages&) = delete;
    FrameImages& operator=(const FrameImages&) = delete;

    int32_t Count() const { return m_count; }
    // Null for a frame past the images or one that could not be read back.
    const CBitmap32* At(int32_t frame) const { return frame < m_count ? m_images[frame] : nullptr; }
    // Tells BuildCollisionMasks whether these are copies taken from a texture page, in which case
    // the page entries must not be trimmed to them.
    bool ReadBack() const { return m_temporary != nullptr; }

private:
    CBitmap32** m_images = nullptr;
    // Owned, and null when the sprite's own bitmaps are used; the destructor goes by this alone.
    CBitmap32** m_temporary = nullptr;
    int32_t m_count = 0;
};

// The union of the bounds of a vector sprite's shapes: the timeline's for
// kind 1, every shape's for kind 3; false when there is nothing to bound.
bool VectorBounds(const CSprite* sprite, SpriteRect* box)
{
    const VectorSprite* v = sprite->m_vector;
    if (v == nullptr) return false;
    if (sprite->m_kind == SPRITE_KIND_SHAPE) {
        if (v->timeline == nullptr) return false;
        *box = {v->timeline->minX, v->timeline->minY, v->timeline->maxX, v->timeline->maxY};
        return true;
    }
    if (v->shapeCount <= 0 || v->shapes == nullptr) return false;
    for (int32_t i = 0; i < v->shapeCount; ++i) {
        // The first shape overwrites the box and the rest widen it, so the caller need not
        // initialise it.
        const VectorShape& s = *v->shapes[i];
        *box = i == 0 ? SpriteRect{s.minX, s.minY, s.maxX, s.maxY}
                      : SpriteRect{std::min(box->left, s.minX), std::min(box->top, s.minY), std::max(box->right, s.maxX), std::max(box->bottom, s.maxY)};
    }
    return true;
}

} // namespace

void CSprite::CalcBoundingBox()
{
    // Depends on the size and origin but not on the box, so it is done before any of the early
    // returns, even for a manual box.
    CalcBoundingRadius();
    if (m_bboxMode == SPRITE_BBOX_MANUAL) return;
    // Only a skeleton finishes here. For the other kinds the full image is a starting value: a
    // sprite without frames, a vector sprite with bounds, or readable pixels in automatic mode
    // replace it further down.
    if (!m_transparent || m_bboxMode == SPRITE_BBOX_FULL_IMAGE) {
        if (m_kind == SPRITE_KIND_SKELETON) return CalcSkeletonBox();
        m_bbox = {0, 0, float(m_width - 1), float(m_height - 1)};
    }
    if (m_numb == 0) {
        m_bbox = {0, 0, 0, 0};
        return;
    }
    if (m_kind == SPRITE_KIND_SHAPE || m_kind == SPRITE_KIND_VECTOR) {
        SpriteRect bounds;
        if (VectorBounds(this, &bounds)) m_bbox = bounds;
        return;
    }
    if (m_kind != 0 || m_bboxMode != SPRITE_BBOX_AUTOMATIC) return;
    // Compressed frames without a decoder have no pixels to trim to.
    if (FramesWithoutPixels()) {
        m_bbox = {0, 0, float(m_width - 1), float(m_height - 1)};
        return;
    }
    // The automatic box follows the pixels whether or not the background
    // was made transparent: a frame's own alpha counts too.
    const FrameImages images(this, true, true);
    // With no readable frame the box keeps the value it had on arrival here.
    if (images.Count() == 0) return;
    // Starts inside out, with left and top at the far edges and right and bottom at zero, so the
    // union takes on the frames' bounds. Frames opaque from 2 to 6 and from 4 to 8 give 2 to 8.
    SpriteRect box = {float(m_width - 1), float(m_height - 1), 0, 0};
    for (int32_t i = 0; i < images.Count(); ++i) {
        float r[4];
        // No null check for frames read back: stopAtFailure ended the count before the first that
        // failed.
        images.At(i)->GetOpaqueBounds(r);
        box = {std::min(box.left, r[0]), std::min(box.top, r[1]), std::max(box.right, r[2]), std::max(box.bottom, r[3])};
    }
    m_bbox = box;
}

bool CSprite::NineSliceEnabled() const { return m_nineSlice != nullptr && m_nineSlice->m_enabled; }

void CSprite::CalcBoundingRadius()
{
    const float ox = float(m_xorigin), oy = float(m_yorigin), w = float(m_width), h = float(m_height);
    // The radius is the distance from the origin to the farthest image corner, rounded up so the
    // circle still covers it. A 32 by 32 image with its origin at 16, 16 gives 22.6 and so 23;
    // with the origin at 0, 0 it gives 46. No instance scale is included.
    const auto corner = [](float dx, float dy) { return std::ceil(std::sqrt(dx * dx + dy * dy)); };
    m_boundingRadius = Whole(std::max({corner(ox, oy), corner(w - ox, oy), corner(ox, h - oy), corner(w - ox, h - oy)}));
}

namespace {

// The box of what the pose shows: region corners and mesh vertices. Each
// edge is kept a whole number, cut toward zero, as every point widens it.
bool AttachmentBounds(const qnskel::Skeleton& skeleton, float box[4])
{
    // Each edge starts at the opposite extreme, so the first vertex replaces all four.
    float left = 2147483648.0f, top = 2147483648.0f, right = -2147483648.0f, bottom = -2147483648.0f;
    bool found = false;
    std::vector<float> world;
    for (int32_t index : skeleton.drawOrder) {
        const qnskel::Slot& slot = skeleton.slots[size_t(index)];
        const qnskel::Attachment* a = slot.attachment;
        if (a == nullptr) continue;
        if (a->type == qnskel::ATTACHMENT_REGION) {
            // Four corners as x, y pairs. The buffer is shared by all slots and resized for each,
            // so its size is the vertex data of the current attachment and the loop below can run
            // to it.
            world.resize(8);
            static_cast<const qnskel::RegionAttachment*>(a)->ComputeWorldVertices(slot, world.data());
        } else if (a->type == qnskel::ATTACHMENT_MESH) {
            const auto* mesh = static_cast<const qnskel::MeshAttachment*>(a);
            world.resize(size_t(mesh->worldVerticesLength));
            mesh->ComputeWorldVertices(skeleton, slot, world.data());
        } else {
            // Other attachment types neither widen the box nor count as something found.
            continue;
        }
        found = true;
        for (size_t i = 0; i + 1 < world.size(); i += 2) {
            // Cutting happens after each comparison, not once at the end: a vertex at -3.7 leaves
            // the left edge at -3, and one at 9.9 leaves the right edge at 9.
            left = std::trunc(std::min(left, world[i]));
            right = std::trunc(std::max(right, world[i]));
            top = std::trunc(std::min(top, world[i + 1]));
            bottom = std::trunc(std::max(bottom, world[i + 1]));
        }
    }
    if (!found) return false;
    box[0] = left, box[1] = top, box[2] = right, box[3] = bottom;
    return true;
}

} // namespace

bool CSprite::CalcSkeletonBoundingBox(qnskel::Skeleton& skeleton, float box[4])
{
    // The vertices are read in world space, so the transforms must be current before any bounds
    // are taken. The caller has already chosen the skin and pose for this first try.
    skeleton.UpdateWorldTransform();
    if (AttachmentBounds(skeleton, box)) return true;
    // Nothing shows in the setup pose: the first skin that shows something.
    for (const auto& skin : skeleton.data.skins) {
        // Skin, then slots, then transforms, the same order CalcSkeletonBox sets up. This changes
        // the caller's skeleton: on success it keeps the skin that showed something, and on
        // failure the last one tried, with the box left unwritten.
        skeleton.SetSkin(skin.get());
        skeleton.SetSlotsToSetupPose();
        skeleton.UpdateWorldTransform();
        if (AttachmentBounds(skeleton, box)) return true;
    }
    return false;
}

// The size is the plain distance between the edges, with no extra pixel for an inclusive box,
// rounded by adding a half before the cut. On failure neither output is written.
bool CSprite::GetSkeletonSize(qnskel::Skeleton& skeleton, int32_t* width, int32_t* height)
{
    float box[4];
    if (!CalcSkeletonBoundingBox(skeleton, box)) return false;
    *width = int32_t(box[2] - box[0] + 0.5f);
    *height = int32_t(box[3] - box[1] + 0.5f);
    return true;
}

void CSprite::CalcSkeletonBox()
{
    const qnskel::SkeletonData* data = m_skeletonSprite != nullptr ? m_skeletonSprite->Data() : nullptr;
    if (data == nullptr) return;
    // A local skeleton, so posing it and trying skins cannot disturb one that is being drawn. If
    // there is no data or nothing shows, the sprite's box stays as it was.
    qnskel::Skeleton skeleton(*data);
    skeleton.SetSkin(data->defaultSkin);
    skeleton.SetSlotsToSetupPose();
    float box[4];
    if (!CalcSkeletonBoundingBox(skeleton, box)) return;
    // The texts are y up: without the y-down switch the box turns over.
    if (!qnskel::YDown()) {
        // Negating reverses the order of the edges, so they also trade places: 10 to 50 becomes
        // -50 to -10. The old top is saved because its slot is overwritten first.
        const float top = box[1];
        box[1] = -box[3];
        box[3] = -top;
    }
    m_bbox = {box[0], box[1], box[2], box[3]};
}

SpriteRect CSprite::ComputeBoundingBox(float xscale, float yscale) const
{
    // In the compatibility mode boxes are inclusive, so the far edges end one pixel earlier. For a
    // box 0 to 31 with origin 16 and scale 2 the result runs from -32 to 32 normally and to 31
    // there.
    const float k = g_CollisionCompatMode ? 1.0f : 0.0f;
    // Sizes are worked out with positive scales and mirrored afterwards, because the nine-slice
    // layout depends only on the size. The result is relative to the instance position and takes
    // no rotation into account.
    const float ax = std::fabs(xscale), ay = std::fabs(yscale);
    const float ox = float(m_xorigin), oy = float(m_yorigin);
    const float w = float(m_width), h = float(m_height);
    SpriteRect r;
    if (!NineSliceEnabled()) {
        r = {(m_bbox.left - ox) * ax, (m_bbox.top - oy) * ay, (m_bbox.right + 1 - ox) * ax, (m_bbox.bottom + 1 - oy) * ay};
    } else if (m_bbox.left == 0 && m_bbox.top == 0 && int32_t(m_bbox.right + 1) == int32_t(w - 1 + k) &&
               int32_t(m_bbox.bottom + 1) == int32_t(h - 1 + k)) {
        r = {-ox * ax, -oy * ay, (m_bbox.right + 1) * ax - ox * ax, (m_bbox.bottom + 1) * ay - oy * ay};
    } else {
        const CNineSliceData& n = *m_nineSlice;
        // The drawn size in room units. Each box edge is carried through the nine-slice layout
        // first, and only then moved by the scaled origin.
        const float wd = w * ax, hd = h * ay;
        const float bl = float(n.m_left), bt = float(n.m_top), br = float(n.m_right), bb = float(n.m_bottom);
        r = {MapEdgeThroughNineSlice(m_bbox.left, w, bl, br, wd) - ox * ax, MapEdgeThroughNineSlice(m_bbox.top, h, bt, bb, hd) - oy * ay,
             MapEdgeThroughNineSlice(m_bbox.right + 1, w, bl, br, wd) - ox * ax,
             MapEdgeThroughNineSlice(m_bbox.bottom + 1, h, bt, bb, hd) - oy * ay};
    }
    if (xscale < 0) {
        r.left = -r.left;
        r.right = -r.right;
    }
    if (yscale < 0) {
        r.top = -r.top;
        r.bottom = -r.bottom;
    }
    // Mirroring turns 0 to 32 into 0 to -32, so the edges must be put back in order.
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    // Done after the swap so that the pixel comes off the far side for mirrored sprites as well;
    // taken off earlier it would end up on the near side.
    r.right -= k;
    r.bottom -= k;
    return r;
}

// ---- masks ----------------------------------------------------------------------------

const uint8_t* CSprite::GetMaskData(int32_t frame) const
{
    // Masks built at run time take precedence over stored ones. With a shared mask the frame
    // number is ignored. The tests treat a null answer as a solid frame.
    if (m_masksBuilt && m_maskCount > 0) return m_masks[m_separateMasks ? Sprite_WrapFrame(frame, m_maskCount) : 0];
    return GetStoredMask(frame);
}

bool CSprite::TestMaskPoint(float lx, float ly, const uint8_t* mask, float xscale, float yscale, bool floorFirst) const
{
    // Solid at any point, with no box test. A caller that must stay inside the box checks that
    // itself first, as PreciseTile does with its LocalBounds.
    if (mask == nullptr) return true;
    if (NineSliceEnabled()) {
        const CNineSliceData& n = *m_nineSlice;
        // The sign of a scale is already undone by the placement, so the layout needs only the
        // magnitude.
        const float kx = std::fabs(xscale), ky = std::fabs(yscale);
        const float w = float(m_width), h = float(m_height);
        const float bl = float(n.m_left), bt = float(n.m_top), br = float(n.m_right), bb = float(n.m_bottom);
        // The band limits are in drawn coordinates, where a border of bl image pixels is bl / kx
        // wide.
        const Band column = BandOf(lx, bl / kx, w - br / kx);
        const Band row = BandOf(ly, bt / ky, h - bb / ky);
        const int32_t mode = RegionMode(&n, column, row);
        if (mode == NINESLICE_HIDE) return false;
        float sx, sy;
        // Either axis can report an undrawn spot, which makes the whole point empty.
        if (!RemapAxis(lx, column, mode, w, bl, br, kx, sx) || !RemapAxis(ly, row, mode, h, bt, bb, ky, sy)) return false;
        lx = sx;
        ly = sy;
    }
    // Checked after the nine-slice mapping because that multiplies the coordinates. As in
    // MaskReader, NaN fails as well, and the casts below stay within range.
    if (!(lx > -kFarAway && lx < kFarAway && ly > -kFarAway && ly < kFarAway)) return false;
    // Matters just below zero: -0.3 floored is pixel -1 and misses a box that starts at 0, while
    // the bare cast cuts it to pixel 0 and can hit.
    if (floorFirst) {
        lx = float(Sprite_FloorSample(lx));
        ly = float(Sprite_FloorSample(ly));
    }
    const int32_t x = int32_t(lx);
    const int32_t y = int32_t(ly);
    if (float(x) < m_bbox.left || float(x) > m_bbox.right || float(y) < m_bbox.top || float(y) > m_bbox.bottom) return false;
    const int32_t dx = x - int32_t(m_bbox.left);
    const int32_t dy = y - int32_t(m_bbox.top);
    // With the box at left 0, top 2 and a stride of 4, the point (9, 5) reads byte 1 + 3 * 4 = 13
    // and bit 0x40.
    return (mask[(dx >> 3) + dy * MaskRowBytes()] & (0x80 >> (dx & 7))) != 0;
}

void CSprite::BuildFrameMask(uint8_t* mask, const CBitmap32* image, int32_t shape, uint32_t tolerance, const uint8_t* unionWith) const
{
    const int32_t rows = MaskRows();
    const int32_t stride = MaskRowBytes();
    const size_t size = size_t(rows) * size_t(stride);
    // The shapes below only set bits, and a precise mask without an image must come out empty, so
    // the buffer, which the caller sizes as rows times stride, is cleared first.
    std::memset(mask, 0, size);
    if (shape == SPRITE_SHAPE_PRECISE && image != nullptr) {
        const int64_t width = image->GetWidth();
        const int64_t pixels = width * image->GetHeight();
        const int64_t left = int64_t(m_bbox.left), top = int64_t(m_bbox.top);
        for (int32_t r = 0; r < rows; ++r) {
            // Bytes are filled whole, so the last one in a row can take in pixels to the right of
            // the box or from the start of the next image row. The box test in the readers keeps
            // those bits from being seen.
            for (int32_t b = 0; b < stride; ++b) {
                uint8_t byte = 0;
                for (int32_t k = 0; k < 8; ++k) {
                    // Indices outside the image (a manual box may reach out) are clear.
                    const int64_t at = left + (top + r) * width + 8 * b + k;
                    // Alpha is compared while still in the top byte, so the tolerance is on that
                    // scale: 0x80000000 keeps pixels with alpha 129 and up, and 0 keeps any that
                    // are not fully transparent.
                    if (at >= 0 && at < pixels && (image->Pixels()[at] & 0xFF000000u) > tolerance) byte |= uint8_t(0x80 >> k);
                }
                mask[size_t(r) * size_t(stride) + size_t(b)] = byte;
            }
        }
    } else if (shape == SPRITE_SHAPE_ELLIPSE || shape == SPRITE_SHAPE_DIAMOND) {
        const float cx = (m_bbox.left + m_bbox.right) / 2, cy = (m_bbox.top + m_bbox.bottom) / 2;
        // The extra half pixel takes the radius to the outer side of the edge pixels. For a box 0
        // to 9, cx is 4.5 and rx is 5, so x = 0 gives u = -0.9 and still fits; a box one pixel
        // wide has rx = 0.5 and is filled.
        const float rx = cx - m_bbox.left + 0.5f, ry = cy - m_bbox.top + 0.5f;
        // An upside-down box gives a radius of zero or less and leaves the mask empty.
        if (rx > 0 && ry > 0) {
            for (int32_t y = int32_t(m_bbox.top); y <= int32_t(m_bbox.bottom); ++y) {
                for (int32_t x = int32_t(m_bbox.left); x <= int32_t(m_bbox.right); ++x) {
                    const float u = (float(x) - cx) / rx, v = (float(y) - cy) / ry;
                    // The rim itself is excluded. The diamond adds the two distances where the
                    // ellipse adds their squares.
                    const bool inside = shape == SPRITE_SHAPE_ELLIPSE ? u * u + v * v < 1 : std::fabs(u) + std::fabs(v) < 1;
                    if (!inside) continue;
                    const int32_t dx = x - int32_t(m_bbox.left), dy = y - int32_t(m_bbox.top);
                    mask[size_t(dy) * size_t(stride) + size_t(dx >> 3)] |= uint8_t(0x80 >> (dx & 7));
                }
            }
        }
    }
    if (unionWith != nullptr)
        for (size_t i = 0; i < size; ++i) mask[i] |= unionWith[i];
}

namespace {

SpriteRect AutomaticBox(const FrameImages& images, uint32_t tolerance)
{
    // An inverted box, so the first pixel that passes sets all four edges.
    SpriteRect box = {3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
    bool found = false;
    for (int32_t f = 0; f < images.Count(); ++f) {
        const CBitmap32* image = images.At(f);
        if (image == nullptr) continue;
        const uint32_t* pixels = image->Pixels();
        for (int32_t j = 0; j < image->GetHeight(); ++j) {
            for (int32_t k = 0; k < image->GetWidth(); ++k) {
                // The same comparison BuildFrameMask uses, so the box encloses exactly the pixels
                // that a precise mask will set.
                if ((pixels[size_t(j) * size_t(image->GetWidth()) + size_t(k)] & 0xFF000000u) <= tolerance) continue;
                found = true;
                box = {std::min(box.left, float(k)), std::min(box.top, float(j)), std::max(box.right, float(k)), std::max(box.bottom, float(j))};
            }
        }
    }
    // Edges are inclusive, so with no opaque pixel at all the box is still one pixel, not empty.
    return found ? box : SpriteRect{0, 0, 0, 0};
}

// The frame's entry cut to the pixels that are not fully transparent.
void TrimEntry(TexturePageEntry* entry, const CBitmap32* image)
{
    int32_t xmin = image->GetWidth(), ymin = image->GetHeight(), xmax = -1, ymax = -1;
    for (int32_t j = 0; j < image->GetHeight(); ++j) {
        for (int32_t k = 0; k < image->GetWidth(); ++k) {
            // Any alpha above zero counts here, whatever tolerance the mask was built with, so
            // faint pixels are not cut from the drawing.
            if ((image->Pixels()[size_t(j) * size_t(image->GetWidth()) + size_t(k)] >> 24) == 0) continue;
            xmin = std::min(xmin, k);
            xmax = std::max(xmax, k);
            ymin = std::min(ymin, j);
            ymax = std::max(ymax, j);
        }
    }
    // A fully transparent frame keeps a target of one pixel rather than none, and its source
    // rectangle is left alone.
    if (xmax < 0) {
        entry->targetX = entry->targetY = 0;
        entry->targetWidth = entry->targetHeight = 1;
        return;
    }
    // Source and target move by the same amount, so the remaining pixels are drawn where they
    // were. With sourceX 100 and opaque columns 3 to 12 the entry gets sourceX 103, targetX 3 and
    // width 10. This takes the entry to start at the image's corner when called.
    entry->sourceX = int16_t(entry->sourceX + xmin);
    entry->targetX = int16_t(xmin);
    entry->sourceWidth = entry->targetWidth = int16_t(xmax - xmin + 1);
    entry->sourceY = int16_t(entry->sourceY + ymin);
    entry->targetY = int16_t(ymin);
    entry->sourceHeight = entry->targetHeight = int16_t(ymax - ymin + 1);
}

} // namespace

void CSprite::BuildCollisionMasks(bool separate, int32_t bboxMode, SpriteRect manual, int32_t shape, uint32_t tolerance)
{
    if (m_kind != 0) return;
    if (m_masksBuilt) FreeMasks();
    // Texture page entries the sprite does not own are not to be changed, so the box and its mode
    // stay as they are. Masks built earlier have already been released by then.
    if (m_frameEntries != nullptr && !m_ownsEntries) return;
    // A rectangle outside the automatic mode needs no pixels, and blocks
    // without a decoder have none to read back.
    const bool needsPixels = bboxMode == SPRITE_BBOX_AUTOMATIC || shape != SPRITE_SHAPE_RECTANGLE;
    // Failed frames are kept as nulls so that image f still belongs to frame f; a precise mask for
    // such a frame comes out empty.
    const FrameImages images(this, needsPixels && !FramesWithoutPixels(), false);
    m_bboxMode = bboxMode;
    const float w = float(m_width), h = float(m_height);
    if (bboxMode == SPRITE_BBOX_FULL_IMAGE) {
        m_bbox = {0, 0, w - 1, h - 1};
    } else if (bboxMode == SPRITE_BBOX_MANUAL) {
        // An ellipse or diamond is drawn from the box itself and may reach beyond the image, so
        // its box is taken as given. Other shapes are held to the image, and the inner max keeps
        // the upper limit from dropping under 0, which std::clamp does not allow.
        if (shape == SPRITE_SHAPE_ELLIPSE || shape == SPRITE_SHAPE_DIAMOND)
            m_bbox = manual;
        else
            m_bbox = {std::clamp(manual.left, 0.0f, std::max(w - 1, 0.0f)), std::clamp(manual.top, 0.0f, std::max(h - 1, 0.0f)),
                      std::clamp(manual.right, 0.0f, std::max(w - 1, 0.0f)), std::clamp(manual.bottom, 0.0f, std::max(h - 1, 0.0f))};
    } else if (bboxMode == SPRITE_BBOX_AUTOMATIC && FramesWithoutPixels()) {
        m_bbox = {0, 0, w - 1, h - 1};
    } else if (bboxMode == SPRITE_BBOX_AUTOMATIC) {
        m_bbox = AutomaticBox(images, tolerance);
        // Entries are cut to the sprite's own bitmaps only: images read
        // back from a page already show the entry's cut.
        if (m_ownsEntries && !images.ReadBack()) {
            // The const_cast is limited to entries this sprite owns. The loop stops at the shorter
            // of the two counts, as images and entries need not match in number.
            for (int32_t f = 0; f < std::min(images.Count(), m_frameEntryCount); ++f)
                if (m_frameEntries[f] != nullptr) TrimEntry(const_cast<TexturePageEntry*>(m_frameEntries[f]), images.At(f));
        }
    }
    // Without pixels a precise mask would be empty: the box stands for it.
    if (shape == SPRITE_SHAPE_RECTANGLE || m_numb <= 0 || (shape == SPRITE_SHAPE_PRECISE && FramesWithoutPixels())) return;
    // Taken only once the box is final, since the mask covers the box and not the image.
    const int32_t rows = MaskRows();
    const int32_t stride = MaskRowBytes();
    // An upside-down manual box builds no masks rather than a negative allocation.
    if (rows <= 0 || stride <= 0) return;
    m_masks = static_cast<uint8_t**>(MEM_ALLOC(sizeof(uint8_t*) * size_t(m_numb)));
    m_maskCount = m_numb;
    for (int32_t f = 0; f < m_numb; ++f) {
        m_masks[f] = static_cast<uint8_t*>(MEM_ALLOC(size_t(rows) * size_t(stride)));
        // Frame 0 has to be built first: unless the masks are separate, each later frame adds its
        // bits to its own.
        BuildFrameMask(m_masks[f], images.At(f), shape, tolerance, separate || f == 0 ? nullptr : m_masks[0]);
    }
    // Set last, because GetMaskData turns to the built masks as soon as this is true.
    m_masksBuilt = true;
}

// ---- instance against instance ------------------------------------------------------------

bool CSprite::PreciseCollision(int32_t frame1, const float* box1, float x1, float y1, float xscale1, float yscale1, float angle1,
                               const CSprite* sprite2, int32_t frame2, const float* box2, float x2, float y2, float xscale2, float yscale2,
                               float angle2) const
{
    const ProfilerScope profile(PROFILE_PRECISE_COLLISION);
    // A zero scale draws nothing to hit, and its reciprocal could not place a sample.
    if (sprite2 == nullptr || AnyZero(xscale1, yscale1, xscale2, yscale2)) return false;
    // Each sprite decides on its own whether it rotates, so an upright one avoids the trigonometry
    // even against a turned one.
    const PlacedFrame a(this, frame1, x1, y1, xscale1, yscale1, angle1, std::fabs(angle1) > Epsilon());
    const PlacedFrame b(sprite2, frame2, x2, y2, xscale2, yscale2, angle2, std::fabs(angle2) > Epsilon());
    const CentreRange columns(std::max(box1[0], box2[0]), std::min(box1[2], box2[2]));
    const CentreRange rows(std::max(box1[1], box2[1]), std::min(box1[3], box2[3]));
    // The first centre ends in .5 and the end is whole, so the difference is rounded up: from 2.5
    // to 6 is 3.5, which makes the four rows 2.5 to 5.5.
    const int32_t rowCount = rows.end > rows.first ? int32_t(std::ceil(rows.end - rows.first)) : 0;
    for (float px = columns.first; px < columns.end; px += 1) {
        int32_t first = 0, end = rowCount;
        a.NarrowRows(px, rows.first, first, end);
        // Starts from the rows the first sprite left, so only rows that may lie inside both
        // remain.
        b.NarrowRows(px, rows.first, first, end);
        const Placement::Column columnA = a.at.ColumnAt(px), columnB = b.at.ColumnAt(px);
        for (int32_t k = first; k < end; ++k) {
            // Computed from the row number instead of being stepped along, which keeps it on the
            // same row positions that NarrowRows solved for.
            const float py = rows.first + float(k);
            if (a.HitsInColumn(columnA, py) && b.HitsInColumn(columnB, py)) return true;
        }
    }
    return false;
}

bool CSprite::PreciseCollisionCompat(int32_t frame1, const float* box1, float x1, float y1, float xscale1, float yscale1, float angle1,
                                     const CSprite* sprite2, int32_t frame2, const float* box2, float x2, float y2, float xscale2,
                                     float yscale2, float angle2) const
{
    const ProfilerScope profile(PROFILE_PRECISE_COLLISION);
    if (sprite2 == nullptr || m_numb <= 0 || sprite2->m_numb <= 0 || AnyZero(xscale1, yscale1, xscale2, yscale2)) return false;
    // Both ends are whole pixels and are visited. The cut is toward zero, so an edge at -3.7
    // starts at -3.
    const int32_t i0 = Whole(std::max(box1[0], box2[0])), i1 = Whole(std::min(box1[2], box2[2]));
    const int32_t j0 = Whole(std::max(box1[1], box2[1])), j1 = Whole(std::min(box1[3], box2[3]));
    const float eps = Epsilon();
    // Upright sprites at their own size read mask pixels directly, without a placement.
    if (IsUnit(xscale1) && IsUnit(yscale1) && IsUnit(xscale2) && IsUnit(yscale2) && std::fabs(angle1) <= eps && std::fabs(angle2) <= eps) {
        // The position is rounded to a whole pixel once, so the offset stays whole. With origin 8
        // and x = 100.4 it is -92, and room pixel 105 reads image pixel 13.
        const int32_t dx1 = m_xorigin - int32_t(std::rint(x1)), dy1 = m_yorigin - int32_t(std::rint(y1));
        const int32_t dx2 = sprite2->m_xorigin - int32_t(std::rint(x2)), dy2 = sprite2->m_yorigin - int32_t(std::rint(y2));
        const MaskReader unit1(this, frame1, 1, 1), unit2(sprite2, frame2, 1, 1);
        for (int32_t i = i0; i <= i1; ++i)
            for (int32_t j = j0; j <= j1; ++j)
                if (unit1.Solid(float(dx1 + i), float(dy1 + j)) && unit2.Solid(float(dx2 + i), float(dy2 + j))) return true;
        return false;
    }
    // A mirrored sprite is sampled one pixel over, where its pixels land.
    const bool rotate = std::fabs(angle1) > eps || std::fabs(angle2) > eps;
    // At scale -1, origin 0 and width 16, a sprite at 100 covers room pixels 84 to 99. Placed from
    // 99 instead, pixel 99 reads column 0 and pixel 84 reads column 15. If either sprite is
    // turned, both use the rotating formula, which at angle 0 changes nothing.
    const Placement a(this, xscale1 < 0 ? x1 - 1 : x1, yscale1 < 0 ? y1 - 1 : y1, xscale1, yscale1, angle1, rotate);
    const Placement b(sprite2, xscale2 < 0 ? x2 - 1 : x2, yscale2 < 0 ? y2 - 1 : y2, xscale2, yscale2, angle2, rotate);
    const MaskReader mask1(this, frame1, xscale1, yscale1), mask2(sprite2, frame2, xscale2, yscale2);
    const auto hits = [rotate](const MaskReader& reader, const Placement& at, const Placement::Column& column, float py) {
        float lx, ly;
        at.PlaceInColumn(column, py, lx, ly);
        // Without rotation there is no bounds test here, so Solid has to reject the far-off values
        // before the cast. The rotating case tests the image's extent instead.
        if (!rotate) return reader.Solid(lx, ly);
        // Inside the image is near enough for the mask read as it stands.
        return lx >= 0 && lx < float(reader.sprite->m_width) && ly >= 0 && ly < float(reader.sprite->m_height) && reader.SolidNear(lx, ly);
    };
    for (int32_t i = i0; i <= i1; ++i) {
        const Placement::Column columnA = a.ColumnAt(float(i)), columnB = b.ColumnAt(float(i));
        for (int32_t j = j0; j <= j1; ++j)
            if (hits(mask1, a, columnA, float(j)) && hits(mask2, b, columnB, float(j))) return true;
    }
    return false;
}

// ---- points, rectangles, lines and ellipses ----------------------------------------------

bool CSprite::PrecisePoint(int32_t frame, float x, float y, float xscale, float yscale, float angle, float px, float py) const
{
    if (m_numb <= 0) return false;
    // Uses the fixed angle tolerance rather than the maths epsilon of the instance tests.
    const Placement at(this, x, y, xscale, yscale, angle, std::fabs(angle) >= kAngleTolerance);
    float lx, ly;
    at.Place(px, py, lx, ly);
    return TestMaskPoint(lx, ly, GetMaskData(frame), xscale, yscale, true);
}

// Moving the position back by a half equals moving the point on by a half: a point at 10 on a
// sprite at 10 is placed 0.5 from the origin. At scale -1 and position 100, pixel 99 likewise
// gives 0.5 and reads column 0.
bool CSprite::PrecisePointCompat(int32_t frame, float x, float y, float xscale, float yscale, float angle, float px, float py) const
{
    // Whole-number positions name pixel corners: the pixel's centre is half a pixel on.
    return PrecisePoint(frame, x - 0.5f, y - 0.5f, xscale, yscale, angle, px, py);
}

bool CSprite::PreciseRect(int32_t frame, const float* box, float x, float y, float xscale, float yscale, float angle, SpriteRect rect) const
{
    if (m_numb <= 0) return false;
    const PlacedFrame at(this, frame, x, y, xscale, yscale, angle, std::fabs(angle) > Epsilon());
    // A solid frame hits without a single sample, so the answer rests on the caller having found
    // that the box and the rectangle meet.
    if (at.reader.mask == nullptr) return true;
    const CentreRange columns(std::max(box[0], rect.left), std::min(box[2], rect.right));
    const CentreRange rows(std::max(box[1], rect.top), std::min(box[3], rect.bottom));
    for (float px = columns.first; px < columns.end; px += 1) {
        // The range starts at the centre of the pixel the edge lies in, which can be outside the
        // rectangle: with left at 2.7 the first centre is 2.5 and must be skipped.
        if (px < rect.left || px > rect.right) continue;
        for (float py = rows.first; py < rows.end; py += 1)
            if (py >= rect.top && py <= rect.bottom && at.Hits(px, py)) return true;
    }
    return false;
}

bool CSprite::PreciseRectCompat(int32_t frame, const float* box, float x, float y, float xscale, float yscale, float angle,
                                SpriteRect rect) const
{
    if (m_numb <= 0) return false;
    const uint8_t* mask = GetMaskData(frame);
    if (mask == nullptr) return true;
    const int32_t i0 = Whole(std::max(box[0], rect.left)), i1 = Whole(std::min(box[2], rect.right));
    const int32_t j0 = Whole(std::max(box[1], rect.top)), j1 = Whole(std::min(box[3], rect.bottom));
    // An unscaled, upright sprite is read without the placement. The flag also chooses how
    // TestMaskPoint reaches a pixel: floored in the general case, cut by the cast otherwise.
    const bool general = xscale != 1 || yscale != 1 || std::fabs(angle) >= kAngleTolerance;
    const Placement at(this, x - 0.5f, y - 0.5f, xscale, yscale, angle, true);
    for (int32_t i = i0; i <= i1; ++i) {
        for (int32_t j = j0; j <= j1; ++j) {
            float lx, ly;
            if (general) {
                at.Place(float(i), float(j), lx, ly);
            } else {
                lx = float(i) - (x - 0.5f) + float(m_xorigin);
                ly = float(j) - (y - 0.5f) + float(m_yorigin);
            }
            if (TestMaskPoint(lx, ly, mask, xscale, yscale, general)) return true;
        }
    }
    return false;
}

bool CSprite::PreciseLine(int32_t frame, const float* box, float x, float y, float xscale, float yscale, float angle, float x1, float y1,
                          float x2, float y2) const
{
    if (m_numb <= 0) return false;
    const uint8_t* mask = GetMaskData(frame);
    if (mask == nullptr) return true;
    float lx, ly;
    // A line of no length has no major axis, and Along would divide by zero. It is tested as a
    // point, against the sprite's position cut to whole pixels.
    if (x1 == x2 && y1 == y2) {
        const Placement at(this, std::trunc(x), std::trunc(y), xscale, yscale, angle, std::fabs(angle) >= kAngleTolerance);
        at.Place(x1, y1, lx, ly);
        return TestMaskPoint(lx, ly, mask, xscale, yscale, true);
    }
    const Placement at(this, x, y, xscale, yscale, angle, true);
    // Steps along the longer axis, so the other coordinate moves by at most one per step and the
    // samples leave no gap wider than a pixel.
    if (std::fabs(x2 - x1) >= std::fabs(y2 - y1)) {
        if (x1 > x2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        // The start keeps its fraction: a line from 10.25 to 13.5 inside the box is sampled at
        // 10.25, 11.25, 12.25 and 13.25. Only this axis is clipped to the box; across it the
        // mask's own box test rejects the points.
        for (float px = std::max(box[0], x1); px <= std::min(box[2], x2); px += 1) {
            at.Place(px, Along(px, x1, x2, y1, y2), lx, ly);
            if (TestMaskPoint(lx, ly, mask, xscale, yscale, true)) return true;
        }
    } else {
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        for (float py = std::max(box[1], y1); py <= std::min(box[3], y2); py += 1) {
            at.Place(Along(py, y1, y2, x1, x2), py, lx, ly);
            if (TestMaskPoint(lx, ly, mask, xscale, yscale, true)) return true;
        }
    }
    return false;
}

bool CSprite::PreciseLineCompat(int32_t frame, const float* box, float x, float y, float xscale, float yscale, float angle, float x1,
                                float y1, float x2, float y2) const
{
    if (m_numb <= 0) return false;
    const uint8_t* mask = GetMaskData(frame);
    if (mask == nullptr) return true;
    // Upright and level lines become a rectangle of no thickness, whose inclusive whole-pixel
    // loops visit one column or row. The y ends are sorted here but the x ends are taken as given,
    // so the line has to come with x1 <= x2.
    if (x1 == x2 || y1 == y2) return PreciseRectCompat(frame, box, x, y, xscale, yscale, angle, {x1, std::min(y1, y2), x2, std::max(y1, y2)});
    const Placement at(this, x - 0.5f, y - 0.5f, xscale, yscale, angle, true);
    float lx, ly;
    if (std::fabs(x2 - x1) < std::fabs(y2 - y1)) {
        const float ya = float(Whole(std::min(y1, y2))), yb = float(Whole(std::max(y1, y2)));
        // Sorting the y ends obliges the x ends to follow them, so xa is the x at the upper end of
        // the line.
        const float xa = y1 <= y2 ? x1 : x2, xb = y1 <= y2 ? x2 : x1;
        for (int32_t i = Whole(std::max(box[1], ya)); i <= Whole(std::min(box[3], yb)); ++i) {
            at.Place(Along(float(i), ya, yb, xa, xb), float(i), lx, ly);
            if (TestMaskPoint(lx, ly, mask, xscale, yscale, true)) return true;
        }
    } else {
        // Needs x1 <= x2, since the ends are not put in order on this branch.
        for (int32_t i = Whole(std::max(box[0], x1)); i <= Whole(std::min(box[2], x2)); ++i) {
            at.Place(float(i), Along(float(i), x1, x2, y1, y2), lx, ly);
            if (TestMaskPoint(lx, ly, mask, xscale, yscale, true)) return true;
        }
    }
    return false;
}

bool CSprite::PreciseEllipse(int32_t frame, const float* box, float x, float y, float xscale, float yscale, float angle,
                             SpriteRect ellipse) const
{
    if (m_numb <= 0) return false;
    const uint8_t* mask = GetMaskData(frame);
    if (mask == nullptr) return true;
    const float cx = (ellipse.left + ellipse.right) / 2, cy = (ellipse.top + ellipse.bottom) / 2;
    const float rx = (ellipse.right - ellipse.left) / 2, ry = (ellipse.bottom - ellipse.top) / 2;
    const int32_t i0 = Whole(std::max(box[0], ellipse.left)), i1 = Whole(std::min(box[2], ellipse.right));
    const int32_t j0 = Whole(std::max(box[1], ellipse.top)), j1 = Whole(std::min(box[3], ellipse.bottom));
    // The plain path adds no half pixel, while the general one does and then floors. With a
    // whole-number position both name the same pixel inside the image.
    const bool general = xscale != 1 || yscale != 1 || std::fabs(angle) >= kAngleTolerance;
    const Placement at(this, x - 0.5f, y - 0.5f, xscale, yscale, angle, true);
    for (int32_t i = i0; i <= i1; ++i) {
        for (int32_t j = j0; j <= j1; ++j) {
            const float u = (float(i) - cx) / rx, v = (float(j) - cy) / ry;
            // Points outside the ellipse are dropped before any placing or mask reading; the rim
            // counts as inside.
            if (u * u + v * v > 1) continue;
            if (general) {
                float lx, ly;
                at.Place(float(i), float(j), lx, ly);
                if (TestMaskPoint(lx, ly, mask, xscale, yscale, true)) return true;
            } else if (TestMaskPoint(float(m_xorigin) + float(i) - x, float(m_yorigin) + float(j) - y, mask, 1, 1, false)) {
                return true;
            }
        }
    }
    return false;
}

// ---- tiles ------------------------------------------------------------------------------

bool CSprite::PreciseTile(int32_t frame, const float* box, float x, float y, float xscale, float yscale, float angle, const TileQuad& room,
                          const TileQuad& source, const uint8_t* tileMask, const CSprite* tileSprite) const
{
    const ProfilerScope profile(PROFILE_PRECISE_COLLISION);
    const uint8_t* mask = GetMaskData(frame);
    const bool rotates = std::fabs(angle) > Epsilon();
    const Placement at(this, x, y, xscale, yscale, angle, rotates);
    LocalBounds bounds(this);
    // A box may reach past the image, where a precise sprite has no pixels, so its samples are
    // held to the image as well.
    if (m_collisionKind == SPRITE_COLLISION_PRECISE) {
        bounds.left = std::max(bounds.left, 0.0f);
        bounds.top = std::max(bounds.top, 0.0f);
        bounds.right = std::min(bounds.right, float(m_width));
        bounds.bottom = std::min(bounds.bottom, float(m_height));
    }
    const TileMapping map(room, source);
    const CentreRange columns(std::max(box[0], room.p[0].x), std::min(box[2], room.p[2].x));
    const CentreRange rows(std::max(box[1], room.p[0].y), std::min(box[3], room.p[2].y));
    for (float px = columns.first; px < columns.end; px += 1) {
        for (float py = rows.first; py < rows.end; py += 1) {
            float lx, ly;
            at.Place(px, py, lx, ly);
            if (!bounds.Holds(lx, ly) || !TestMaskPoint(lx, ly, mask, xscale, yscale, false)) continue;
            // The sample ranges already cover the tile's square, so a tile without a mask is hit
            // at once. With a turned instance the sample must also map into the tile's source
            // rectangle before the null mask is read as solid.
            if (tileMask == nullptr && !rotates) return true;
            float sx, sy;
            map.Map(px, py, sx, sy);
            if (map.HalfOpenHolds(sx, sy) && TileBitAt(tileSprite, tileMask, sx, sy)) return true;
        }
    }
    return false;
}

bool Sprite_TileMaskRect(const CSprite* tileSprite, const uint8_t* mask, const TileQuad& room, const TileQuad& source, float x1, float y1,
                         float x2, float y2)
{
    const ProfilerScope profile(PROFILE_PRECISE_COLLISION);
    return TileGridHits(tileSprite, mask, room, source, x1, y1, x2, y2, [](float, float) { return true; });
}

bool Sprite_TileMaskEllipse(const CSprite* tileSprite, const uint8_t* mask, const TileQuad& room, const TileQuad& source, float x1,
                            float y1, float x2, float y2)
{
    const ProfilerScope profile(PROFILE_PRECISE_COLLISION);
    // The same four numbers serve twice: as the rectangle that limits the grid and as the extent
    // of the ellipse tested at each centre.
    return TileGridHits(tileSprite, mask, room, source, x1, y1, x2, y2,
                        [=](float px, float py) { return InsideEllipse(px, py, x1, y1, x2, y2); });
}

bool Sprite_TileMaskLine(const CSprite* tileSprite, const uint8_t* mask, const TileQuad& room, const TileQuad& source, float x1, float y1,
                         float x2, float y2)
{
    const TileMapping map(room, source);
    if (x1 == x2 && y1 == y2) return TileLinePointHits(tileSprite, mask, map, x1, y1);
    if (std::fabs(x2 - x1) >= std::fabs(y2 - y1)) {
        // The first column is cut to a whole pixel and can lie just before the line's start. Its y
        // is taken from the line extended to there: for x1 = 10.7 the walk begins at 10. This
        // branch expects x1 <= x2.
        const int32_t first = Whole(std::max(room.p[0].x, x1));
        const float slope = (y2 - y1) / (x2 - x1);
        float py = Along(float(first), x1, x2, y1, y2);
        // The y is carried along by adding the slope at each column rather than worked out afresh,
        // so py has to advance together with i.
        for (int32_t i = first; i <= Whole(std::min(room.p[1].x, x2)); ++i, py += slope)
            if (TileLinePointHits(tileSprite, mask, map, float(i), py)) return true;
        return false;
    }
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Unlike the branch above, rows keep the fraction of the starting point, and x is computed
    // anew for each one.
    for (float py = std::max(room.p[0].y, y1); py <= std::min(room.p[2].y, y2); py += 1)
        if (TileLinePointHits(tileSprite, mask, map, Along(py, y1, y2, x1, x2), py)) return true;
    return false;
}

bool Sprite_TileBoxEllipse(const TileQuad& room, float x1, float y1, float x2, float y2)
{
    const ProfilerScope profile(PROFILE_PRECISE_COLLISION);
    // For a tile that is solid over its square, so only the ellipse is asked, at whole coordinates
    // instead of centres and with both ends visited. The cast cuts the half again: 3 becomes 3.5
    // and then 3, while -3 becomes -2.5 and then -2.
    const int32_t i0 = int32_t(float(Sprite_FloorSample(std::max(x1, room.p[0].x))) + 0.5f);
    const int32_t i1 = Sprite_CeilSample(std::min(x2, room.p[2].x));
    const int32_t j0 = int32_t(float(Sprite_FloorSample(std::max(y1, room.p[0].y))) + 0.5f);
    const int32_t j1 = Sprite_CeilSample(std::min(y2, room.p[2].y));
    for (int32_t i = i0; i <= i1; ++i)
        for (int32_t j = j0; j <= j1; ++j)
            if (InsideEllipse(float(i), float(j), x1, y1, x2, y2)) return true;
    return false;
}

bool Sprite_TileBoxLine(const TileQuad& room, float x1, float y1, float x2, float y2)
{
    const float left = room.p[0].x, right = room.p[1].x, top = room.p[0].y, bottom = room.p[2].y;
    // A single point uses half-open edges, so one on the border between two adjoining tiles
    // belongs to only one of them. The stepped tests below include all edges.
    if (x1 == x2 && y1 == y2) return left <= x1 && x1 < right && top <= y1 && y1 < bottom;
    if (std::fabs(x2 - x1) >= std::fabs(y2 - y1)) {
        // The start is cut toward zero and may fall just before the tile, which is why each step
        // checks the tile's x range again and not only y.
        const int32_t first = Whole(std::max(left, x1));
        const float slope = (y2 - y1) / (x2 - x1);
        float py = Along(float(first), x1, x2, y1, y2);
        for (int32_t i = first; i <= Whole(std::min(right, x2)); ++i, py += slope)
            if (left <= float(i) && float(i) <= right && top <= py && py <= bottom) return true;
        return false;
    }
    // Sorted so that the walk goes downwards; this also keeps y2 - y1 positive for the slope.
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // The mirror image of the walk along x: whole rows, with px started on the extended line and
    // moved by the slope once per row.
    const int32_t first = Whole(std::max(top, y1));
    const float slope = (x2 - x1) / (y2 - y1);
    float px = Along(float(first), y1, y2, x1, x2);
    for (int32_t j = first; j <= Whole(std::min(bottom, y2)); ++j, px += slope)
        if (top <= float(j) && float(j) <= bottom && left <= px && px <= right) return true;
    return false;
}
