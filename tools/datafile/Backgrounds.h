// The BGND chunk: tile-set records.
//
// Body: u32 count, one u32 offset per record (0 for an empty slot). A
// record: name, three flag words, the offset of its 22-byte texture entry
// (0 for none), the version; from version 2 the tile fields, the frame
// length (i64, microseconds) and the frame table (tile count x frame count
// u32 tile ids).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace datafile {

struct TileSetRecord {
    std::string name = "ts";
    bool flag1 = false, flag2 = false, preload = false;
    // Bounding width and height of its texture entry; none writes offset 0.
    std::optional<std::pair<int16_t, int16_t>> entrySize;
    // A TPAG entry's label, written in place of an entry of the record's own
    // (as data files place tile sets on texture pages); -1 for none.
    Label pageEntry = -1;
    int32_t version = 2;
    int32_t tileWidth = 16, tileHeight = 16;
    int32_t separatorH = 0, separatorV = 0;
    int32_t borderX = 0, borderY = 0;
    int32_t columns = 1;
    int32_t frameCount = 1;
    int32_t tileCount = 1;
    int32_t spriteIndex = -1;
    int64_t frameLength = 0;
    std::vector<uint32_t> frameTable; // written as given
};

Chunk& Backgrounds_AddChunk(DataFile& file, const std::vector<std::optional<TileSetRecord>>& tilesets);

} // namespace datafile
