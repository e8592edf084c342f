// The layer list of a ROOM record: u32 count, one offset per layer record.
// A record: name, id, type, depth, x and y offsets, speeds, visible, effect
// enabled, effect type name (0 none), n and n 12-byte effect parameters
// {value type, name, value text}, then the payload of its type: 1 a
// background, 2 instance ids, 3 five asset lists (tiles, sprites,
// sequences, particle systems, texts), 4 a tile map with its packed cells,
// 6 nothing. A particle-system record: name, system id, asset, x, y (s32),
// x and y scale, colour (alpha in the top byte), angle. A text record (80
// bytes): name, x, y, font (s32), x and y scale, angle, colour, x and y
// origin, text, alignment word, character, line and paragraph spacing,
// frame width and height, wrap, wrap mode, origin code (s32).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace datafile {

struct LayerEffectParam {
    int32_t type = 0; // 0 real, 1 colour, 2 text
    std::string name;
    std::string value;
};

struct LayerBackground {
    bool visible = true;
    int32_t sprite = -1;
    bool htiled = false, vtiled = false, stretch = false;
    uint32_t colour = 0xFFFFFFFF;
    float imageIndex = 0, imageSpeed = 0;
    int32_t speedType = 0;
};

struct LayerSprite {
    std::string name = "graphic";
    int32_t sprite = 0;
    int32_t x = 0, y = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
    float imageSpeed = 1;
    int32_t speedType = 0;
    float imageIndex = 0, angle = 0;
};

struct LayerParticleSystem {
    std::string name = "particles";
    int32_t systemId = 0x800000;
    int32_t asset = 0;
    int32_t x = 0, y = 0;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
    float angle = 0;
};

struct LayerTile {
    int32_t x = 0, y = 0, sprite = 0, left = 0, top = 0, width = 1, height = 1;
    float xscale = 1, yscale = 1;
    uint32_t colour = 0xFFFFFFFF;
};

struct LayerText {
    std::string name = "text";
    int32_t x = 0, y = 0, font = 0;
    float xscale = 1, yscale = 1, angle = 0;
    uint32_t colour = 0xFFFFFFFF;
    float xorigin = 0, yorigin = 0;
    std::string text;
    uint32_t alignment = 0; // h in bits 0-7, v in bits 8-15
    float charSpacing = 0, lineSpacing = 0, paragraphSpacing = 0;
    float frameWidth = -1, frameHeight = -1;
    bool wrap = false;
    int32_t wrapMode = 0, origin = 0;
};

struct LayerRecord {
    std::string name = "Layer";
    int32_t id = 1;
    int32_t type = 2;
    int32_t depth = 0;
    float x = 0, y = 0, hspeed = 0, vspeed = 0;
    bool visible = true, effectEnabled = false;
    std::string effectType; // empty: no effect info
    std::vector<LayerEffectParam> params;
    LayerBackground background;
    std::vector<int32_t> instances;
    std::vector<LayerTile> tiles;
    std::vector<LayerSprite> sprites;
    // Placed like sprites: the index names a sequence, the image index is
    // the element's head position.
    std::vector<LayerSprite> sequences;
    std::vector<LayerParticleSystem> particleSystems;
    std::vector<LayerText> texts;
    int32_t tileset = -1;
    int32_t tilemapWidth = 0, tilemapHeight = 0;
    std::vector<uint8_t> packedCells;
};

// A layer of the type with its name, id and depth, the rest as above.
inline LayerRecord LayerOf(const char* name, int32_t id, int32_t type, int32_t depth)
{
    LayerRecord layer;
    layer.name = name;
    layer.id = id;
    layer.type = type;
    layer.depth = depth;
    return layer;
}

// Writes the list at the current position of the chunk.
void RoomLayers_Write(DataFile& file, Chunk& chunk, const std::vector<LayerRecord>& layers);

} // namespace datafile
