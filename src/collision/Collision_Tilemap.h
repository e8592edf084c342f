// Tile maps as collision targets: whether a point, rectangle, ellipse, line
// or an instance placed somewhere meets a solid tile of a tile-map element.
//
// A cell is solid when its word, masked by the map's and the global tile
// mask, holds a tile index whose frames-table entry (at the map's animation
// frame) is not 0; its shape is the tile set's collision mask when the
// collision sprite is precise and precision is asked for, else the whole
// tile. A hit appends the tilemap ref to the list when one is given.
// Tilemap_InstancePlace leaves the instance's position and box exactly as it
// found them on every path, the error path too.
#pragma once

#include <cstdint>
#include <vector>

class CBackground;
class CInstance;

// One hit of a list query: an instance, or a tile map by its element id.
struct CollisionHit {
    CInstance* instance; // null for a tile map
    int32_t tilemap;
};
struct CollisionHitList {
    std::vector<CollisionHit> hits;
};
struct TileQuad;

bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, int32_t elementId, CollisionHitList* list, bool precise);
// The ellipse inscribed in the box.
bool Tilemap_CollisionEllipse(float x1, float y1, float x2, float y2, int32_t elementId, CollisionHitList* list, bool precise);
bool Tilemap_CollisionLine(float x1, float y1, float x2, float y2, int32_t elementId, CollisionHitList* list, bool precise);
bool Tilemap_InstancePlace(CInstance* instance, float x, float y, int32_t elementId, CollisionHitList* list, bool precise);
bool Tilemap_PointPlace(float x, float y, int32_t elementId, CollisionHitList* list);
// Where tile (row, column) of the collision sprite lies, with the cell's
// mirror, flip and rotate applied in that order.
void Tilemap_TileSourceQuad(TileQuad* out, int32_t row, int32_t column, int32_t tileWidth, int32_t tileHeight, uint32_t cell,
                            const CBackground* tileset);
