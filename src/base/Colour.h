// Colour conversions shared by the drawing built-ins, font drawing and the
// particle system.
//
// An engine colour is a 32-bit word: red in bits 0-7, green 8-15, blue 16-23.
// Words made here have a top byte of 0. Hue, saturation and value are
// single-precision floats on a 0 to 255 scale (hue 255 stands for 360
// degrees). The arithmetic is single precision on purpose: games compare
// the results exactly.
#pragma once

#include <cstdint>

struct HSV {
    float hue;
    float saturation;
    float value;
};

// The particle code's three-byte colour.
struct ColourBytes {
    uint8_t bytes[3];
};

inline uint32_t Colour_GetRed(uint32_t colour) { return colour & 0xFF; }
inline uint32_t Colour_GetGreen(uint32_t colour) { return (colour >> 8) & 0xFF; }
inline uint32_t Colour_GetBlue(uint32_t colour) { return (colour >> 16) & 0xFF; }

// A vertex colour word is alpha << 24 | colour.
// The alpha byte of a 0..1 alpha: trunc(clamp(a, 0, 1) x 255); NaN gives 0.
inline uint32_t Colour_AlphaToByte(float alpha)
{
    if (!(alpha > 0.0f)) return 0;
    return uint32_t((alpha > 1.0f ? 1.0f : alpha) * 255.0f);
}
inline uint32_t Colour_MakeRGBA(uint32_t colour, uint32_t alphaByte) { return alphaByte << 24 | (colour & 0xFFFFFF); }
// Components are not masked, so 256 for red carries into green (the sum
// wraps as a signed 32-bit integer).
inline int32_t Colour_MakeRGB(int32_t r, int32_t g, int32_t b) { return int32_t(uint32_t(b) * 65536u + uint32_t(g) * 256u + uint32_t(r)); }
inline uint32_t Colour_MakeRGB8(int32_t r, int32_t g, int32_t b) { return (uint32_t(b) & 0xFF) << 16 | (uint32_t(g) & 0xFF) << 8 | (uint32_t(r) & 0xFF); }

HSV Colour_ToHSV(uint32_t colour);
// Each part clamped to [0, 255].
HSV HSV_Set(float hue, float saturation, float value);
uint32_t HSV_ToColour(const HSV& hsv);
// Per channel a x (1 - amount) + b x amount, ties to even; amount unclamped.
uint32_t Colour_Merge(uint32_t a, uint32_t b, float amount);
// Per channel a x b / 255, truncated.
uint32_t Colour_Multiply(uint32_t a, uint32_t b);
// Stores z, y, x into bytes 0, 1, 2.
void Colour_PackBytes(ColourBytes* record, uint8_t x, uint8_t y, uint8_t z);
uint32_t Colour_UnpackBytes(const ColourBytes* record);
