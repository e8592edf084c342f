// The menus' font of the probe's data file: DejaVu Sans rasterised at data
// writing time into one RGBA page (white ink, coverage as alpha), with the
// glyph table of the Latin printable characters and the Russian alphabet
// the game's labels use. Each glyph is a whole cell high, measured from the
// line top.
#pragma once

#include <cstdint>
#include <vector>

#include "datafile/Fonts.h"

namespace wendrakeprobe {

struct FontAtlas {
    std::vector<uint8_t> png;
    int32_t width = 0, height = 0;
    int32_t lineHeight = 0;
    std::vector<datafile::GlyphRecord> glyphs; // ascending by character
};

// An RGBA image as a PNG; empty when it cannot be encoded.
std::vector<uint8_t> ProbePng_Encode(const std::vector<uint8_t>& rgba, int32_t width, int32_t height);

// False when the face cannot be read.
bool ProbeFont_Rasterise(const char* facePath, int32_t pixelSize, FontAtlas* atlas);

} // namespace wendrakeprobe
