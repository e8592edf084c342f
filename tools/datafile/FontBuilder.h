// A FONT record whose glyph page is rasterised from a TrueType face: the
// glyphs packed in rows on a page of their own, each ink box kept two clear
// texels from the next so that the one-texel border a glyph quad samples
// stays empty.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datafile/Fonts.h"
#include "datafile/Textures.h"

namespace datafile {

// Inclusive character ranges.
using CharacterRanges = std::vector<std::pair<uint32_t, uint32_t>>;

struct FontBuildRequest {
    std::string facePath;
    int32_t pixelSize = 16;
    std::string name = "fnt";
    CharacterRanges characters;
};

struct BuiltFont {
    // Its entry is left -1: the caller gives the index of `entry` among the
    // page entries it writes, and sets the entry's page to where `page` goes.
    FontRecord record;
    PageEntryRecord entry; // the whole page
    TexturePageRecord page;
};

// The characters the game's lines use: printable ASCII, the Cyrillic block
// up to U+045F, and the typographic punctuation of Russian text.
CharacterRanges Fonts_GameCharacters();

// False, with the reason, when the face cannot be opened; characters the
// face lacks get no glyph.
bool Fonts_Build(const FontBuildRequest& request, BuiltFont* out, std::string* error);

} // namespace datafile
