// The program's own table of embedded images: a 32-bit image count, then
// per image its 32-bit byte size and offset from the table's start, and the
// images (raw or PNG). The table is generated at build time; images 1 to 14
// are the particle shapes.
#pragma once

#include <cstdint>

struct GRTexture;

extern const uint8_t g_EmbeddedImageTable[];
extern const uint32_t g_EmbeddedImageTableSize;

// A texture made from image `index` of the table (from a copy of its
// bytes, which the texture owns); null, the texture of no data, for an
// index outside the table.
GRTexture* EmbeddedImage_CreateTexture(int32_t index);
