// The FONT chunk: u32 count, one u32 record offset per index (0: empty).
// A record of format version 17 or more: name, display name, f32 size,
// bold, italic, range word (first | charset << 16 | (anti-alias + 1) << 24),
// last, the glyph image's TPAG entry, f32 scale x and y, ascender offset,
// ascender, SDF spread, line height, then the glyph count and offsets.
// Below 17 the size is an s32 and the glyph count follows the scales.
// A glyph: u16 char, s16 x, y, w, h, shift, offset, yoffset, the pair
// count and the pairs {s16 preceding character, s16 amount}.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datafile/DataFile.h"

namespace datafile {

struct GlyphRecord {
    uint16_t ch = 'A';
    int16_t x = 0, y = 0, w = 0, h = 0, shift = 0, offset = 0, yoffset = 0;
    std::vector<std::pair<int16_t, int16_t>> kerning; // sorted by preceding character
};

struct FontRecord {
    std::string name = "fnt";
    std::string family = "Family";
    float size = 12;
    bool bold = false, italic = false;
    uint32_t range = 32;
    uint32_t last = 127;
    int entry = -1; // index into the TPAG entry labels, -1 for none
    float scaleX = 1, scaleY = 1;
    int32_t ascenderOffset = 0, ascender = 0, sdfSpread = 0, lineHeight = 0;
    std::vector<GlyphRecord> glyphs;
};

// formatVersion: the general chunk's bytecode version the file declares.
Chunk& Fonts_AddChunk(DataFile& file, const std::vector<std::optional<FontRecord>>& fonts, const std::vector<Label>& entries,
                      uint8_t formatVersion = 17);

} // namespace datafile
