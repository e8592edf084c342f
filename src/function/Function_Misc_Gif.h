// Animated GIF capture from surfaces: the built-ins of the misc group, and
// the frame quantiser they use (public for its benchmark).
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

class CInstance;

// One frame quantised to its own 256 colours: `pixels` are `count` surface
// pixels (red in bits 0..7); palette gets 256 RGB triples in palette order
// and raster one palette index per pixel. Raises "Gif too small" for fewer
// pixels than the sampling stride.
void Gif_QuantiseFrame(const uint32_t* pixels, int32_t count, uint8_t palette[256][3], uint8_t* raster);
// The fixed 8 x 8 x 4 colour cube: the entry of a surface pixel, and the
// colour of an entry.
uint8_t Gif_CubeEntry(uint32_t pixel);
void Gif_CubeColour(int32_t entry, uint8_t rgb[3]);

#define QN_GIF_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
QN_GIF_BUILTIN(F_GifOpen);
QN_GIF_BUILTIN(F_GifAddSurface);
QN_GIF_BUILTIN(F_GifSave);
QN_GIF_BUILTIN(F_GifSaveBuffer);
#undef QN_GIF_BUILTIN
