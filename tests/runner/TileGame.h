// Pieces of the end-to-end games that collide with tile maps: packed cells
// and the two rectangle-collision sprites, a tile-sized box and a tile
// image two tiles wide, both drawn from one flat texture page.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "runner/GameFixture.h"

// One raw run of the packed cell format: a count byte, then the words.
inline std::vector<uint8_t> PackedCells(const std::vector<uint32_t>& cells)
{
    std::vector<uint8_t> packed = {uint8_t(cells.size())};
    for (uint32_t cell : cells) {
        for (int b = 0; b < 4; ++b) packed.push_back(uint8_t(cell >> (8 * b)));
    }
    return packed;
}

// Sprite 0 "spr_box" (tile x tile) and sprite 1 "spr_tiles" (2 tiles x 1).
inline std::vector<datafile::SpriteRecord> BoxAndTileSprites(int tile)
{
    datafile::SpriteRecord box;
    box.name = "spr_box";
    box.width = box.height = tile;
    box.bboxRight = box.bboxBottom = tile - 1;
    box.collisionKind = 0;
    box.frames = {0};
    datafile::SpriteRecord tiles = box;
    tiles.name = "spr_tiles";
    tiles.width = 2 * tile;
    tiles.bboxRight = 2 * tile - 1;
    return {box, tiles};
}

// The sprites, each of whose frames is the one tile-sized page entry.
inline void AddTileSprites(datafile::DataFile& file, int tile, const std::vector<datafile::SpriteRecord>& sprites)
{
    datafile::PageEntryRecord frame;
    frame.sourceWidth = frame.sourceHeight = tile;
    frame.targetWidth = frame.targetHeight = tile;
    frame.boundingWidth = frame.boundingHeight = tile;
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {frame});
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodeFlatPng(tile, tile, 0xFF0000FFu), tile, tile, 0}});
    datafile::Sprites_AddChunk(file, {sprites.begin(), sprites.end()}, entries);
}
