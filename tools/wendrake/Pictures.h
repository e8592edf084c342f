// Whole pictures of the placeholder art: the two endings' comic pages, the
// glyph atlas the "matrix" transition rains and the metal the "gears"
// transition tiles.
#pragma once

#include <cstdint>

#include "wendrake/Art.h"

namespace wendrakegen {

// The page of the ending comics shown by the sprite, 25 to 29 (the offer
// accepted) or 31 to 35 (the boss defeated); GenerateError for any other.
void Pictures_DrawComicPage(Canvas& canvas, int32_t sprite);
// Glyphs on a clear ground: the transition reads the atlas's alpha.
void Pictures_DrawGlyphAtlas(Canvas& canvas);
// Brushed plates with rivets; the picture tiles.
void Pictures_DrawMetal(Canvas& canvas);

} // namespace wendrakegen
