// The drawing state that the quads read: the draw colour and alpha (the z
// of 2D vertices is g_DrawDepth of the GPU state).
#pragma once

#include <cstdint>

// The colour word 0xAABBGGRR; starts white.
extern uint32_t g_DrawColour;
// 0..1.
extern float g_DrawAlpha;

uint32_t Draw_GetColour();
float Draw_GetAlpha();
// Four vertex colour words (alpha byte on top) of colour 0xBBGGRR at alpha,
// for the corners top-left, top-right, bottom-right, bottom-left.
void Draw_GetCornerColours(uint32_t colour, float alpha, uint32_t out[4]);
// The alpha byte of a 0..1 alpha: truncated, clamped to 0..255.
uint32_t Draw_AlphaByte(float alpha);
