// The one tile set of the rooms: 16-pixel tiles in a strip, tile 0 empty.
// Rooms' grids name tiles by character (see Rooms.cpp).
#include "wendrake/Generator.h"

namespace wendrakegen {

namespace {

constexpr int32_t kTile = 16;
constexpr int32_t kTiles = 4; // empty, stone, grass-topped stone, spikes
constexpr int32_t kCollisionSprite = 88; // an index no script names

void DrawTile(Canvas& c, int32_t x, int32_t tile)
{
    switch (tile) {
    case 1:
    case 2:
        c.Rect(x, 0, kTile, kTile, kStone);
        // Edged: a light top-left rim and a dark bottom-right one.
        c.Rect(x, 0, kTile, 1, kMist);
        c.Rect(x, 0, 1, kTile, kSlate);
        c.Rect(x, kTile - 1, kTile, 1, kOutline);
        c.Rect(x + kTile - 1, 0, 1, kTile, kOutline);
        c.Rect(x + 5, 6, 3, 2, kSlate);
        if (tile == 2) c.Rect(x, 0, kTile, 4, kLeaf), c.Rect(x, 4, kTile, 1, kMoss);
        break;
    case 3:
        for (int32_t spike = 0; spike < 4; ++spike)
            for (int32_t row = 0; row < 8; ++row) c.Rect(x + spike * 4 + 2 - (row + 1) / 4, 6 + row, 2 * ((row + 1) / 4) + 1, 1, kMist);
        c.Rect(x, kTile - 2, kTile, 2, kSlate);
        break;
    default: break;
    }
}

} // namespace

TileAssets Tiles_Draw(Images& images)
{
    Canvas strip(kTile * kTiles, kTile);
    for (int32_t tile = 0; tile < kTiles; ++tile) DrawTile(strip, tile * kTile, tile);
    TileAssets assets{{}, images.Add(strip), kCollisionSprite, {}};
    datafile::SpriteRecord& sprite = assets.sprite;
    sprite.name = "spr_tiles_world";
    sprite.width = strip.Width(), sprite.height = strip.Height();
    sprite.bboxRight = sprite.width - 1, sprite.bboxBottom = sprite.height - 1;
    sprite.frames = {assets.entry};
    datafile::TileSetRecord& tiles = assets.tiles;
    tiles.name = "ts_world";
    tiles.tileWidth = tiles.tileHeight = kTile;
    tiles.columns = kTiles;
    tiles.tileCount = kTiles;
    for (uint32_t tile = 0; tile < kTiles; ++tile) tiles.frameTable.push_back(tile);
    tiles.spriteIndex = kCollisionSprite;
    return assets;
}

} // namespace wendrakegen
