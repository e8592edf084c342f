// The general chunk (GEN8) and the options chunk (OPTN).
//
// GEN8 holds the fields its bytecode version has: up to offset 44 for all
// versions, the game's version and the window size and flags from 8, the display name from 10,
// target flags from 11, function-usage flags from 12, two reserved words
// from 13 and 14; then the room order (u32 count and the indices) and, from
// 14, five u64 identifier words and the game speed as a float.
//
// OPTN: i32 marker (negative: the current format), u32 version, u64 option
// flags, a reserved word, the window colour 0xBBGGRR, 36 reserved bytes,
// then u32 n and n {name, value} string pairs.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datafile/DataFile.h"

namespace datafile {

struct GeneralChunk {
    std::string tag = "GEN8";
    uint8_t debugOff = 0;
    uint8_t bytecodeVersion = 17;
    std::string configName; // empty: none
    std::string gameName = "TestGame";
    std::string displayName; // empty: none
    uint32_t lastObjectId = 100000;
    uint32_t lastTileId = 10000000;
    int32_t gameId = 0;
    uint32_t windowWidth = 640;
    uint32_t windowHeight = 480;
    uint32_t windowFlags = 0;
    uint64_t functionUsageFlags = 0;
    std::vector<uint32_t> roomOrder;
    float gameSpeed = 60.0f;
};

// Adds the general chunk; answers it.
Chunk& WriteGeneralChunk(DataFile& file, const GeneralChunk& general);

struct OptionChunk {
    int32_t marker = -1;
    uint32_t version = 2;
    uint64_t flags = 0;
    uint32_t windowColour = 0;
    std::vector<std::pair<std::string, std::string>> constants;
};

Chunk& WriteOptionChunk(DataFile& file, const OptionChunk& options);
// The game-end chunk (QNEN): u32 count, then the code-entry index of each
// piece of game-end code in run order.
Chunk& WriteGameEndChunk(DataFile& file, const std::vector<int32_t>& codeEntries);

} // namespace datafile
