#include "graphics/Graphics_DrawState.h"

uint32_t g_DrawColour = 0xFFFFFFFFu;
float g_DrawAlpha = 1.0f;

uint32_t Draw_GetColour() { return g_DrawColour; }

float Draw_GetAlpha() { return g_DrawAlpha; }

uint32_t Draw_AlphaByte(float alpha)
{
    const int32_t byte = int32_t(alpha * 255.0f);
    return byte < 0 ? 0u : byte > 255 ? 255u : uint32_t(byte);
}

void Draw_GetCornerColours(uint32_t colour, float alpha, uint32_t out[4])
{
    const uint32_t word = Draw_AlphaByte(alpha) << 24 | (colour & 0xFFFFFFu);
    for (int32_t i = 0; i < 4; ++i) out[i] = word;
}
