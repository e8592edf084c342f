/*
 * Holds the globals that drawing code reads directly, with setters that keep linked values in
 * step. The alpha byte is stored apart from the colour word, so a colour change can rebuild the
 * word without losing it. The circle tables stay zero until they are first filled, although the
 * precision already reads 24.
 */
#include "graphics/Graphics_DrawState.h"

#include <cmath>

#include "base/Colour.h"

uint32_t g_DrawColour = 0xFF000000u;
int32_t g_DrawAlpha = 255;
uint32_t g_DefaultDrawColour = 0xFFFFFFFFu;
PrimitiveOffset g_PrimitiveOffset = {1.0f, 1.0f};
int32_t g_CirclePrecision = 24;
float g_CircleCos[kCircleTableSize];
float g_CircleSin[kCircleTableSize];
bool g_CornerIdEnabled = false;
bool g_SwfAAEnabled = false;
bool g_SvgAAEnabled = false;
float g_SwfAALevel = 1.0f;
float g_SvgAALevel = 1.0f;
bool g_SkeletonBlendModes = false;
bool g_SkeletonBlendOverride = true;
double g_DrawDepth = 0.0;
bool g_SpriteCullDisabled = false;

namespace {

constexpr int32_t kMinPrecision = 4;
constexpr int32_t kMaxPrecision = 64;

// The angle is worked in single precision from a float pi, so the tables
// match bit for bit what games were tuned against.
void FillCircleTables(int32_t n)
{
    g_CirclePrecision = n;
    // Entries above n keep old values, so readers must stop at g_CirclePrecision. At n = 24, entry
    // 6 is 12 x pi / 24, a quarter turn.
    for (int32_t i = 0; i <= n; ++i) {
        const float angle = float(2 * i) * 3.1415927f / float(n);
        g_CircleCos[i] = std::cos(angle);
        g_CircleSin[i] = std::sin(angle);
    }
}

} // namespace

void Draw_SetColour(int32_t colour) { g_DrawColour = Colour_MakeRGBA(uint32_t(colour), uint32_t(g_DrawAlpha)); }

void Draw_SetAlpha(float alpha)
{
    g_DrawAlpha = int32_t(Colour_AlphaToByte(alpha));
    g_DrawColour = Colour_MakeRGBA(g_DrawColour, uint32_t(g_DrawAlpha));
}

uint32_t Draw_GetColour() { return g_DrawColour; }

float Draw_GetAlpha() { return float(g_DrawAlpha) / 255.0f; }

void Draw_SetCirclePrecision(int32_t n)
{
    // Both limits are already multiples of 4, so only values between them need rounding: 30 gives
    // 28.
    if (n < kMinPrecision) n = kMinPrecision;
    else if (n > kMaxPrecision) n = kMaxPrecision;
    else n &= ~3;
    FillCircleTables(n);
}

int32_t Draw_GetCirclePrecision() { return g_CirclePrecision; }

void Draw_InitCircleTables() { FillCircleTables(24); }

void Draw_SetPrimitiveOffset(bool one) { g_PrimitiveOffset = one ? PrimitiveOffset{1.0f, 1.0f} : PrimitiveOffset{0.0f, 0.0f}; }

// g_DrawAlpha is left alone, so the next Draw_SetColour puts that alpha in the top byte.
void Draw_SetDefaultColour(uint32_t word) { g_DrawColour = g_DefaultDrawColour = word; }

void Draw_ApplyDefaultColour() { g_DrawColour = g_DefaultDrawColour; }

void Draw_ResetColourState()
{
    g_DrawColour = g_DefaultDrawColour;
    g_DrawAlpha = 255;
}
