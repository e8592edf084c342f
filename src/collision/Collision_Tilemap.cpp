/*
 * Tests a box, an ellipse, a line, a point or a placed instance against the cells of one tile map.
 * Each test has Prepare resolve the element id into a MapContext, turns its shape into cell
 * indices and lets SolidCell drop the empty cells. What remains is compared as plain boxes or
 * through the mask of the collision sprite, with ScreenQuad giving a cell's place in the room and
 * SourceQuad the matching piece of the sprite. The first hit ends the test through Hit, so one
 * call adds at most one entry to the caller's list.
 */
#include "collision/Collision_Tilemap.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "background/Background_Main.h"
#include "code/Code_Error.h"
#include "collision/Collision_Main.h"
#include "object/Instance.h"
#include "room/Room_Layers.h"
#include "sprite/Sprite_Main.h"

namespace {

// What every test needs of one tile map, found by its element id.
struct MapContext {
    // The pointers are borrowed, and the fields are complete only when Prepare returns Ready;
    // after Miss or Failed some may be unset.
    CLayerTilemapElement* map;
    const CBackground* tileset;
    const CSprite* sprite;
    const uint8_t* mask;
    // Can be 0 when the sprite is narrower than one tile; SourceQuad guards its division against
    // that.
    uint32_t tilesPerRow;
    // Room position of the top left corner of cell (0, 0): the map's own place plus its layer's
    // offset.
    float ox, oy;
    float tileWidth, tileHeight;
};

// Miss means a quiet false for the caller, while Failed leads to a script error.
enum class Prepared { Ready, Miss, Failed };

// Steps 1 to 5 of every test. Failed: the tile set is missing (after the
// caller's restore, the error named after the test is raised).
Prepared Prepare(int32_t elementId, MapContext* c)
{
    CLayer* layer = nullptr;
    CLayerElement* element = Layer_FindElement(Layer_GetTargetRoom(), elementId, &layer);
    // The type must be checked before the cast below, as an element id can name other kinds of
    // layer element.
    if (element == nullptr || element->m_type != ELEMENT_TILEMAP || layer == nullptr) return Prepared::Miss;
    c->map = static_cast<CLayerTilemapElement*>(element);
    // Must come before m_cells is tested or read.
    Tilemap_EnsureUnpacked(c->map);
    if (c->map->m_cells == nullptr) return Prepared::Miss;
    c->tileset = Background_Get(c->map->m_tilesetIndex);
    if (c->tileset == nullptr) return Prepared::Failed;
    // A collision sprite of -1 on the map means the tile set's own sprite is used.
    c->sprite = Sprite_Get(c->map->m_collisionSprite != -1 ? c->map->m_collisionSprite : c->tileset->m_spriteIndex);
    if (c->sprite == nullptr || c->sprite->m_numb == 0) return Prepared::Miss;
    // A tile set of the data with no tile size has no cells to divide into.
    if (c->tileset->m_tileWidth <= 0 || c->tileset->m_tileHeight <= 0) return Prepared::Miss;
    // Tiles repeat at their width plus the separator: a sprite 256 wide with tiles of 32 and a
    // separator of 4 has 256 / 36 = 7 to a row. The test of pitch avoids a division by zero.
    const int32_t pitch = c->tileset->m_tileWidth + c->tileset->m_separatorH;
    c->tilesPerRow = pitch > 0 ? uint32_t(c->sprite->m_width) / uint32_t(pitch) : 0;
    // Frame 0 supplies the mask, whatever frame the map shows.
    c->mask = c->sprite->GetMaskData(0);
    c->ox = c->map->m_x + layer->m_xOffset;
    c->oy = c->map->m_y + layer->m_yOffset;
    c->tileWidth = float(c->tileset->m_tileWidth);
    c->tileHeight = float(c->tileset->m_tileHeight);
    return Prepared::Ready;
}

bool PrepareOrRaise(int32_t elementId, MapContext* c, const char* test)
{
    // Raised under the name passed in. Tilemap_InstancePlace calls Prepare itself, as it has work
    // to do before the error.
    const Prepared prepared = Prepare(elementId, c);
    if (prepared == Prepared::Failed) RaiseScriptError("%s() - could not find tileset for this map", test);
    return prepared == Prepared::Ready;
}

// The cell's word after the masks when it is solid, with its tile number.
bool SolidCell(const MapContext& c, int32_t column, int32_t row, uint32_t* word, uint32_t* tile)
{
    // Cells are stored row by row: with a map 20 wide, column 3 of row 2 is cell 43. Nothing is
    // checked here, so callers must keep column and row inside the map.
    const uint32_t cell = c.map->m_cells[size_t(row) * size_t(c.map->m_width) + size_t(column)];
    *word = Tilemap_EffectiveWord(c.map, cell);
    const uint32_t index = *word & TILE_INDEX_MASK;
    if (index == 0) return false;
    // The frame table holds m_frameCount entries for each tile index: index 5 with 4 frames and
    // map frame 2 reads entry 22. The sum is done in 64 bits so that a large index cannot overflow
    // before the range test below.
    const int64_t entry = int64_t(index) * c.tileset->m_frameCount + int64_t(c.map->m_frame);
    if (c.tileset->m_frameTable == nullptr || entry < 0 || entry >= int64_t(c.tileset->m_tileCount) * c.tileset->m_frameCount) return false;
    *tile = c.tileset->m_frameTable[entry];
    // The table may also give tile 0 for this frame, which counts as empty. Callers should use the
    // two outputs only after true.
    return *tile != 0;
}

// Corners run clockwise from the top left. The quad is never turned, so p[0] holds the lowest and
// p[2] the highest coordinates, which MeetsBox relies on.
TileQuad ScreenQuad(const MapContext& c, int32_t column, int32_t row)
{
    const float left = float(column) * c.tileWidth + c.ox, top = float(row) * c.tileHeight + c.oy;
    return {{{left, top}, {left + c.tileWidth, top}, {left + c.tileWidth, top + c.tileHeight}, {left, top + c.tileHeight}}};
}

TileQuad SourceQuad(const MapContext& c, uint32_t tile, uint32_t word)
{
    TileQuad quad;
    // With 8 tiles to a row, tile 10 lies in row 1, column 2.
    const uint32_t perRow = std::max(c.tilesPerRow, 1u);
    Tilemap_TileSourceQuad(&quad, int32_t(tile / perRow), int32_t(tile % perRow), c.tileset->m_tileWidth, c.tileset->m_tileHeight, word, c.tileset);
    return quad;
}

bool Hit(int32_t elementId, CollisionHitList* list)
{
    // The instance slot stays null, so the entry names the map by its element id.
    if (list != nullptr) list->hits.push_back({nullptr, elementId});
    return true;
}

// The first cell index of a range from a float bound: raised to 0, and
// `count` (nothing to walk) for a bound at or past the last cell or not a
// number, so a far place never becomes an index the cells do not hold.
int32_t FirstCell(float bound, int32_t count)
{
    // Written as a negated comparison so that a NaN, for which every comparison is false, also
    // takes this exit.
    if (!(bound < float(count))) return count;
    return int32_t(std::max(bound, 0.0f));
}

// The last cell index of a range: at most count - 1, and -1 (nothing to
// walk) for a bound at or before -1 or not a number.
int32_t LastCell(float bound, int32_t count)
{
    if (!(bound > -1.0f)) return -1;
    // The float is capped before the cast, as converting one too large for an int is undefined. A
    // bound of 12.5 with 10 cells becomes 10, then 9.
    return std::min(int32_t(std::min(bound, float(count))), count - 1);
}

// The cells under a box of floats: columns outer, rows inner, while the
// index does not pass the (float) upper bound.
template <typename Test> bool WalkCells(const MapContext& c, float x1, float y1, float x2, float y2, Test test)
{
    // With tiles 32 wide and the map at 0, a box from x 40 to 100 gives 1.25 and 3.125, so columns
    // 1, 2 and 3 are walked. The divisors are positive because Prepare turned other tile sizes
    // away.
    float c0 = (x1 - c.ox) / c.tileWidth, c1 = (x2 - c.ox) / c.tileWidth;
    float r0 = (y1 - c.oy) / c.tileHeight, r1 = (y2 - c.oy) / c.tileHeight;
    if (c0 > c1) std::swap(c0, c1);
    if (r0 > r1) std::swap(r0, r1);
    // Caps the upper bounds at the last cell, and a NaN is replaced too. If the lower bound was
    // also NaN, FirstCell returns the count and nothing is walked.
    if (!(c1 < float(c.map->m_width - 1))) c1 = float(c.map->m_width - 1);
    if (!(r1 < float(c.map->m_height - 1))) r1 = float(c.map->m_height - 1);
    const int32_t firstColumn = FirstCell(c0, c.map->m_width), firstRow = FirstCell(r0, c.map->m_height);
    // Also ends a walk for a box wholly left of the map, where c1 is negative and the first column
    // is 0.
    if (float(firstColumn) > c1) return false;
    for (int32_t column = firstColumn; float(column) <= c1; ++column) {
        for (int32_t row = firstRow; float(row) <= r1; ++row) {
            uint32_t word, tile;
            if (SolidCell(c, column, row, &word, &tile) && test(column, row, word, tile)) return true;
        }
    }
    return false;
}

bool MeetsBox(const TileQuad& q, float x1, float y1, float x2, float y2)
{
    // Touching counts on one side only. A cell from 32 to 64 misses a box that starts at 64 but
    // meets one that ends at 32.
    return q.p[2].x > std::min(x1, x2) && q.p[0].x <= std::max(x1, x2) && q.p[2].y > std::min(y1, y2) && q.p[0].y <= std::max(y1, y2);
}

bool UsesMask(const MapContext& c, bool precise) { return precise && c.sprite->m_collisionKind == SPRITE_COLLISION_PRECISE; }

// The rectangle and ellipse tests differ only in the per-cell shape test.
template <typename MaskTest, typename BoxTest>
bool CollideBox(int32_t elementId, float x1, float y1, float x2, float y2, CollisionHitList* list, bool precise, MaskTest maskTest,
                BoxTest boxTest)
{
    MapContext c;
    if (!PrepareOrRaise(elementId, &c, "Tilemap_CollisionRect")) return false;
    // Ordered for the shape tests; WalkCells and MeetsBox sort the raw corners themselves.
    const float minX = std::min(x1, x2), minY = std::min(y1, y2), maxX = std::max(x1, x2), maxY = std::max(y1, y2);
    const bool masked = UsesMask(c, precise);
    return WalkCells(c, x1, y1, x2, y2, [&](int32_t column, int32_t row, uint32_t word, uint32_t tile) {
        const TileQuad screen = ScreenQuad(c, column, row);
        if (masked) {
            // Cheap rejection before the source quad is built and the mask is read.
            if (!MeetsBox(screen, x1, y1, x2, y2)) return false;
            if (!maskTest(c, screen, SourceQuad(c, tile, word), minX, minY, maxX, maxY)) return false;
        } else if (!boxTest(screen, minX, minY, maxX, maxY)) {
            return false;
        }
        return Hit(elementId, list);
    });
}

// The plain overlap of a box span and a cell span, as whole pixels.
bool SpansShareAPixel(float boxLow, float boxHigh, float cellLow, float cellHigh)
{
    // Both ends of the overlap are rounded to whole pixels and must differ. A box from 10 to 32
    // and a cell from 32 to 64 give 32 twice and share nothing. An overlap from 32 to 32.4 also
    // gives 32 twice, but one reaching 32.6 gives 32 and 33 and counts. The slightly smaller
    // 0.49999 rounds a half down at the low end, while it goes up at the high end.
    return std::floor(std::max(boxLow, cellLow) + 0.49999f) != std::floor(std::min(boxHigh, cellHigh) + 0.5f);
}

} // namespace

bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, int32_t elementId, CollisionHitList* list, bool precise)
{
    // Without a mask no further test is needed, since WalkCells has already limited the cells to
    // those under the box.
    return CollideBox(
        elementId, x1, y1, x2, y2, list, precise,
        [](const MapContext& c, const TileQuad& screen, const TileQuad& source, float a, float b, float d, float e) {
            return Sprite_TileMaskRect(c.sprite, c.mask, screen, source, a, b, d, e);
        },
        [](const TileQuad&, float, float, float, float) { return true; });
}

bool Tilemap_CollisionEllipse(float x1, float y1, float x2, float y2, int32_t elementId, CollisionHitList* list, bool precise)
{
    // The unmasked case still needs a shape test, because a cell under a corner of the bounding
    // box can lie outside the ellipse.
    return CollideBox(
        elementId, x1, y1, x2, y2, list, precise,
        [](const MapContext& c, const TileQuad& screen, const TileQuad& source, float a, float b, float d, float e) {
            return Sprite_TileMaskEllipse(c.sprite, c.mask, screen, source, a, b, d, e);
        },
        [](const TileQuad& screen, float a, float b, float d, float e) { return Sprite_TileBoxEllipse(screen, a, b, d, e); });
}

bool Tilemap_CollisionLine(float x1, float y1, float x2, float y2, int32_t elementId, CollisionHitList* list, bool precise)
{
    MapContext c;
    if (!PrepareOrRaise(elementId, &c, "Tilemap_CollisionLine")) return false;
    // The clipping below expects x to grow from start to end. Both coordinates are exchanged, so
    // the line stays the same and y may still run either way.
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const bool masked = UsesMask(c, precise);
    return WalkCells(c, x1, y1, x2, y2, [&](int32_t column, int32_t row, uint32_t word, uint32_t tile) {
        const TileQuad screen = ScreenQuad(c, column, row);
        if (!masked) return Sprite_TileBoxLine(screen, x1, y1, x2, y2) && Hit(elementId, list);
        if (!MeetsBox(screen, x1, y1, x2, y2)) return false;
        float sx = x1, sy = y1, ex = x2, ey = y2;
        // Cuts the line to the cell's columns; a vertical line is left whole, as the slope would
        // divide by zero. A line from (0, 0) to (100, 50) over a cell from x 32 to 64 becomes (32,
        // 16) to (64, 32).
        if (x1 != x2) {
            const float left = screen.p[0].x, right = screen.p[1].x;
            if (x1 < left) {
                sx = left;
                sy = y1 + (left - x1) * (y2 - y1) / (x2 - x1);
            }
            // Continues from the start already cut. MeetsBox has shown that the cell's right edge
            // lies past x1, so sx is below right and x2 - sx cannot be zero.
            if (x2 > right) {
                ex = right;
                ey = sy + (right - sx) * (y2 - sy) / (x2 - sx);
            }
            // The cut piece can still pass above or below the cell, even though the line's whole
            // box met it.
            if (screen.p[0].y > std::max(sy, ey) || screen.p[2].y <= std::min(sy, ey)) return false;
        }
        return Sprite_TileMaskLine(c.sprite, c.mask, screen, SourceQuad(c, tile, word), sx, sy, ex, ey) && Hit(elementId, list);
    });
}

bool Tilemap_InstancePlace(CInstance* instance, float x, float y, int32_t elementId, CollisionHitList* list, bool precise)
{
    // Must come before the mask sprite and i_bbox are read, as the test concerns the instance at
    // x, y.
    CPlacementScope placed(instance, x, y);
    const CSprite* own = instance->GetMaskSprite();
    // Decided before the map is looked at, so an instance without a usable mask gets false even
    // where the tile set is missing.
    if (own == nullptr || own->m_numb == 0) return false;
    MapContext c;
    const Prepared prepared = Prepare(elementId, &c);
    if (prepared == Prepared::Failed) {
        // The error unwinds: the instance goes back before it is raised.
        placed.Restore();
        RaiseScriptError("Tilemap_InstancePlace() - could not find tileset for this map");
        return false;
    }
    if (prepared != Prepared::Ready) return false;
    const float* box = instance->i_bbox;
    const float mapRight = c.tileWidth * float(c.map->m_width) + c.ox, mapBottom = c.tileHeight * float(c.map->m_height) + c.oy;
    // The box is first limited to the map's rectangle, then turned into cell indices. Unlike in
    // WalkCells, both ends are whole indices and inclusive, and a first index above the last means
    // no cells.
    const int32_t firstColumn = FirstCell((std::max(box[BBOX_LEFT], c.ox) - c.ox) / c.tileWidth, c.map->m_width);
    const int32_t lastColumn = LastCell((std::min(box[BBOX_RIGHT], mapRight) - c.ox) / c.tileWidth, c.map->m_width);
    const int32_t firstRow = FirstCell((std::max(box[BBOX_TOP], c.oy) - c.oy) / c.tileHeight, c.map->m_height);
    const int32_t lastRow = LastCell((std::min(box[BBOX_BOTTOM], mapBottom) - c.oy) / c.tileHeight, c.map->m_height);
    // A precise sprite on either side calls for the mask test, whereas UsesMask looks at the map's
    // sprite alone.
    const bool masked = precise && (c.sprite->m_collisionKind == SPRITE_COLLISION_PRECISE || own->m_collisionKind == SPRITE_COLLISION_PRECISE);
    for (int32_t column = firstColumn; column <= lastColumn; ++column) {
        for (int32_t row = firstRow; row <= lastRow; ++row) {
            uint32_t word, tile;
            if (!SolidCell(c, column, row, &word, &tile)) continue;
            const TileQuad screen = ScreenQuad(c, column, row);
            const bool hit = masked ? own->PreciseTile(int32_t(instance->i_imageindex), box, instance->i_x, instance->i_y, instance->i_imagescalex,
                                                     instance->i_imagescaley, instance->i_imageangle, screen, SourceQuad(c, tile, word), c.mask, c.sprite)
                                    : SpansShareAPixel(box[BBOX_LEFT], box[BBOX_RIGHT], screen.p[0].x, screen.p[0].x + c.tileWidth) &&
                                          SpansShareAPixel(box[BBOX_TOP], box[BBOX_BOTTOM], screen.p[0].y, screen.p[0].y + c.tileHeight);
            if (hit) return Hit(elementId, list);
        }
    }
    return false;
}

bool Tilemap_PointPlace(float x, float y, int32_t elementId, CollisionHitList* list)
{
    MapContext c;
    if (!PrepareOrRaise(elementId, &c, "Tilemap_PointPlace")) return false;
    const float u = (x - c.ox) / c.tileWidth, v = (y - c.oy) / c.tileHeight;
    // Phrased as what must hold, so a NaN fails it. Passing it also makes the casts below valid,
    // and dropping the fraction of a value that is not negative gives the cell it lies in.
    if (!(u >= 0 && v >= 0 && u < float(c.map->m_width) && v < float(c.map->m_height))) return false;
    const int32_t column = int32_t(u), row = int32_t(v);
    uint32_t word, tile;
    if (!SolidCell(c, column, row, &word, &tile)) return false;
    // Without a precise sprite the whole cell is solid.
    if (c.sprite->m_collisionKind != SPRITE_COLLISION_PRECISE) return Hit(elementId, list);
    const TileQuad q = SourceQuad(c, tile, word);
    // How far the point lies across and down the cell, as fractions of its size.
    const float fx = (x - (float(column) * c.tileWidth + c.ox)) / c.tileWidth;
    const float fy = (y - (float(row) * c.tileHeight + c.oy)) / c.tileHeight;
    // Follows the quad's edges from p[0], so mirroring, flipping and rotation need no cases of
    // their own. For a tile of 32 at sprite x 64, a fraction of 0.25 samples 72, or 88 when
    // mirrored.
    float sx = std::rint(q.p[0].x + (q.p[1].x - q.p[0].x) * fx + (q.p[3].x - q.p[0].x) * fy);
    float sy = std::rint(q.p[0].y + (q.p[1].y - q.p[0].y) * fx + (q.p[3].y - q.p[0].y) * fy);
    // Kept inside the tile's own pixels of the collision sprite, separators
    // included in where the tile starts, so a sample never reads a neighbour.
    const float left = std::min({q.p[0].x, q.p[1].x, q.p[2].x}), top = std::min({q.p[0].y, q.p[1].y, q.p[2].y});
    // Rounding can land on the first pixel past the tile: a fraction of 0.99 in that tile gives
    // 95.68, rounded to 96 and brought back to 95.
    sx = std::clamp(sx, left, left + c.tileWidth - 1);
    sy = std::clamp(sy, top, top + c.tileHeight - 1);
    return c.sprite->TestMaskPoint(sx, sy, c.mask, 1, 1, false) && Hit(elementId, list);
}

// Gives the sprite point belonging to each screen corner, in the order ScreenQuad uses. The caller
// passes the row before the column.
void Tilemap_TileSourceQuad(TileQuad* out, int32_t row, int32_t column, int32_t tileWidth, int32_t tileHeight, uint32_t cell,
                            const CBackground* tileset)
{
    // Separators count towards the start of a tile: column 2 with tiles of 32 and a separator of 4
    // begins at 72.
    const float left = float(column * (tileWidth + tileset->m_separatorH)), top = float(row * (tileHeight + tileset->m_separatorV));
    const float w = float(tileWidth), h = float(tileHeight);
    TileQuad q = {{{left, top}, {left + w, top}, {left + w, top + h}, {left, top + h}}};
    // Mirroring and flipping must precede the rotation. Once turned, p[0] and p[1] share the same
    // x, and exchanging it would change nothing.
    if ((cell & TILE_MIRROR) != 0) {
        std::swap(q.p[0].x, q.p[1].x);
        std::swap(q.p[2].x, q.p[3].x);
    }
    if ((cell & TILE_FLIP) != 0) {
        std::swap(q.p[0].y, q.p[3].y);
        std::swap(q.p[1].y, q.p[2].y);
    }
    // The screen's top left corner now takes the source's bottom left, which shows the tile turned
    // a quarter clockwise.
    if ((cell & TILE_ROTATE) != 0) q = {{q.p[3], q.p[0], q.p[1], q.p[2]}};
    *out = q;
}
