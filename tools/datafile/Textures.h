// The texture chunks: TPAG (page entries), TXTR (pages), TGIN (texture
// groups) and EMBI (embedded images).
//
// TPAG: u32 count, one u32 offset per 22-byte entry (ten u16 placement
// fields and the s16 TXTR index of its page). TXTR: u32 count, one u32
// offset per 28-byte entry {flags, mip count, image size, width, height,
// group slot, image offset (0: an external page)}. TGIN: u32 version, u32
// count, offsets of 32-byte records {name, directory, extension, load type,
// page list, sprite list, font list, tile-set list}, each list a u32 count
// and s32 indices. EMBI: u32 version, u32 count, pairs {name, entry offset}.
// TPAG must come before TXTR, and TGIN before TXTR for its pages to be
// renumbered.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafile/DataFile.h"

namespace datafile {

struct PageEntryRecord {
    int16_t sourceX = 0, sourceY = 0, sourceWidth = 1, sourceHeight = 1;
    int16_t targetX = 0, targetY = 0, targetWidth = 1, targetHeight = 1;
    int16_t boundingWidth = 1, boundingHeight = 1;
    int16_t page = 0; // the TXTR index
};

struct TexturePageRecord {
    uint32_t flags = 0;
    uint32_t mipCount = 0;
    std::vector<uint8_t> image; // empty: an external page
    int32_t width = 1, height = 1;
    uint32_t groupSlot = 0;
};

struct TextureGroupRecord {
    std::string name = "Default";
    std::string directory;
    std::string extension = ".png";
    int32_t loadType = 0;
    std::vector<int32_t> pages, sprites, fonts, tilesets;
};

struct EmbeddedImageRecord {
    std::string name;
    int entry = -1; // index into the TPAG entries, -1 for none
};

// Answers the label of each entry (for EMBI).
std::vector<Label> PageEntries_AddChunk(DataFile& file, const std::vector<PageEntryRecord>& entries);
Chunk& TexturePages_AddChunk(DataFile& file, const std::vector<TexturePageRecord>& pages);
Chunk& TextureGroups_AddChunk(DataFile& file, const std::vector<TextureGroupRecord>& groups, uint32_t version = 1);
Chunk& EmbeddedImages_AddChunk(DataFile& file, const std::vector<EmbeddedImageRecord>& images, const std::vector<Label>& entries,
                               uint32_t version = 1);

} // namespace datafile
