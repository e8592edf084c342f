// The SPRT chunk: u32 count, one u32 record offset per index (0: empty).
// A record: name, width, height, bbox left, right, bottom, top, transparent,
// smooth, preload, bbox mode, collision kind, origin x and y, then the frame
// count F (plain layout; 0 puts the real count at 60) or -1 and the version,
// kind, playback speed and type, sequence (V >= 2) and nine-slice (V >= 3)
// offsets. Kind 0 data: [count,] frame entry offsets, mask count, masks.
// Nine-slice settings (V >= 3) follow the record: left, top, right, bottom,
// enabled and the five tile modes, ten 32-bit values.
// Kind 2 data: page count, page entries, format, a word, two text lengths.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace datafile {

struct NineSliceRecord {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool enabled = true;
    int32_t tileModes[5] = {0, 0, 0, 0, 0}; // left, top, right, bottom, centre
};

struct SpriteRecord {
    std::string name = "spr";
    int32_t width = 1, height = 1;
    int32_t bboxLeft = 0, bboxRight = 0, bboxBottom = 0, bboxTop = 0;
    bool transparent = true, smooth = false, preload = true;
    int32_t bboxMode = 0, collisionKind = 1;
    int32_t originX = 0, originY = 0;
    // Plain layout: F is the frame count, or 0 to store it at offset 60.
    bool plainCountAt60 = false;
    // Versioned layout when version > 0.
    int32_t version = 0;
    int32_t kind = 0;
    float playbackSpeed = 30;
    int32_t playbackSpeedType = 0;
    std::vector<int> frames; // indices into the TPAG entry labels; -1 none
    uint32_t maskCount = 0;
    std::vector<uint8_t> maskBytes; // written after the mask count
    std::optional<NineSliceRecord> nineSlice; // needs version >= 3
};

Chunk& Sprites_AddChunk(DataFile& file, const std::vector<std::optional<SpriteRecord>>& sprites, const std::vector<Label>& entries);

} // namespace datafile
