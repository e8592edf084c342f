#include "base/Colour.h"

#include <algorithm>
#include <cmath>

namespace {

// A part that is not a number counts as 0. A plain clamp passes NaN on:
// as a hue it leaves the sector undefined, as a saturation it colours
// what should be the grey of the value.
float Clamp255(float x) { return x > 0.0f ? std::min(x, 255.0f) : 0.0f; }

// The integer part of a channel, clamped to a byte (NaN gives 0).
uint32_t ChannelToByte(float x)
{
    if (!(x > 0.0f)) return 0;
    if (x >= 255.0f) return 255;
    return uint32_t(x);
}

// The low 8 bits of a merged channel. Floats of magnitude 2^31 or more are
// multiples of 256, so their low bits are 0; NaN gives 0 as well.
uint32_t MergedChannel(float a, float b, float amount)
{
    const float x = b * amount + a * (1.0f - amount);
    // Below 2^22 in magnitude, adding and taking away 1.5 x 2^23 rounds to
    // the nearest whole number, ties to even, as nearbyint does in the
    // default rounding mode (which the engine never changes), without its
    // call: the particles merge a colour for each of them every step.
    constexpr float kRounder = 12582912.0f;
    if (std::fabs(x) < 4194304.0f) return uint32_t(int32_t((x + kRounder) - kRounder)) & 0xFF;
    const double rounded = std::nearbyint(double(x));
    if (!(std::fabs(rounded) < 2147483648.0)) return 0;
    return uint32_t(int64_t(rounded)) & 0xFF;
}

} // namespace

HSV Colour_ToHSV(uint32_t colour)
{
    const float r = float(Colour_GetRed(colour)) / 255.0f;
    const float g = float(Colour_GetGreen(colour)) / 255.0f;
    const float b = float(Colour_GetBlue(colour)) / 255.0f;
    const float max = std::max({r, g, b});
    const float min = std::min({r, g, b});
    const float delta = max - min;
    const float saturation = max != 0.0f ? delta / max : 0.0f;
    float hue = 0.0f;
    if (saturation != 0.0f) {
        if (r == max) hue = (g - b) * 60.0f / delta;
        else if (g == max) hue = (b - r) * 60.0f / delta + 120.0f;
        else hue = (r - g) * 60.0f / delta + 240.0f;
        if (hue < 0.0f) hue += 360.0f;
    }
    return HSV{Clamp255(hue * 255.0f / 360.0f), Clamp255(saturation * 255.0f), Clamp255(max * 255.0f)};
}

HSV HSV_Set(float hue, float saturation, float value)
{
    return HSV{Clamp255(hue), Clamp255(saturation), Clamp255(value)};
}

uint32_t HSV_ToColour(const HSV& hsv)
{
    float H = hsv.hue * 360.0f / 255.0f;
    if (H == 360.0f) H = 0.0f;
    const float S = hsv.saturation / 255.0f;
    const float V = hsv.value / 255.0f;
    float red = V, green = V, blue = V;
    if (S != 0.0f) {
        H = H / 60.0f;
        const int sector = int(H);
        const float f = H - float(sector);
        const float p = (1.0f - S) * V;
        const float q = (1.0f - f * S) * V;
        const float t = (1.0f - (1.0f - f) * S) * V;
        switch (sector) {
        case 0: red = V; green = t; blue = p; break;
        case 1: red = q; green = V; blue = p; break;
        case 2: red = p; green = V; blue = t; break;
        case 3: red = p; green = q; blue = V; break;
        case 4: red = t; green = p; blue = V; break;
        default: red = V; green = p; blue = q; break;
        }
    }
    return ChannelToByte(red * 255.0f + 0.5f) | ChannelToByte(green * 255.0f + 0.5f) << 8 |
           ChannelToByte(blue * 255.0f + 0.5f) << 16;
}

uint32_t Colour_Merge(uint32_t a, uint32_t b, float amount)
{
    const uint32_t red = MergedChannel(float(Colour_GetRed(a)), float(Colour_GetRed(b)), amount);
    const uint32_t green = MergedChannel(float(Colour_GetGreen(a)), float(Colour_GetGreen(b)), amount);
    const uint32_t blue = MergedChannel(float(Colour_GetBlue(a)), float(Colour_GetBlue(b)), amount);
    return red | green << 8 | blue << 16;
}

uint32_t Colour_Multiply(uint32_t a, uint32_t b)
{
    const uint32_t red = Colour_GetRed(a) * Colour_GetRed(b) / 255;
    const uint32_t green = Colour_GetGreen(a) * Colour_GetGreen(b) / 255;
    const uint32_t blue = Colour_GetBlue(a) * Colour_GetBlue(b) / 255;
    return red | green << 8 | blue << 16;
}

void Colour_PackBytes(ColourBytes* record, uint8_t x, uint8_t y, uint8_t z)
{
    record->bytes[0] = z;
    record->bytes[1] = y;
    record->bytes[2] = x;
}

uint32_t Colour_UnpackBytes(const ColourBytes* record)
{
    return uint32_t(record->bytes[0]) << 16 | uint32_t(record->bytes[1]) << 8 | record->bytes[2];
}
