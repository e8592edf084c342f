// The program's own table of embedded images: a 32-bit image count, then
// per image its 32-bit byte size and offset from the table's start, zero
// bytes up to offset 256, and the images (raw or PNG). The table is
// generated at build time: images 1 to 14 are the particle shapes, 15 the
// debug overlay's white image, 16 a PNG. Textures made from an entry point
// into the table, so texture deletion asks EmbeddedImage_IsEmbedded before
// it frees image data.
#pragma once

#include <cstdint>

struct GRTexture;

extern const uint8_t g_EmbeddedImageTable[];
extern const uint32_t g_EmbeddedImageTableSize;

// Stores the table's address and where its last image ends; the first
// thing the runtime's initialisation does.
void EmbeddedImage_Register(const uint8_t* table);
// A texture made from image `index` of the registered table; for an index
// outside it, what the image-to-texture service makes from no data (no
// texture).
GRTexture* EmbeddedImage_CreateTexture(int32_t index);
// The pointer lies in the registered table (from its start to the end of
// its last image).
bool EmbeddedImage_IsEmbedded(const void* pointer);
