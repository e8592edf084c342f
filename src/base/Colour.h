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
