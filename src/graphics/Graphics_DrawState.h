// The draw state every drawing built-in reads: the draw colour and alpha,
// the primitive offset, the circle precision with its tables, and the
// switches for corner ids, vector-sprite anti-aliasing and skeleton blending
// (the draw-events switch is g_DrawEventsEnabled of the frame body), the z
// of 2D vertices and the sprite cull switch. Main thread only.
//
// Invariant: the top byte of g_DrawColour equals g_DrawAlpha whenever either
// is set through Draw_SetColour or Draw_SetAlpha; the resets write whole
// words (the default colour and 255).
#pragma once

#include <cstdint>

#include "base/Colour.h"

// The colour word alpha << 24 | 0xBBGGRR: 0xFF000000 at load, white once
// the GPU built-ins are registered.
extern uint32_t g_DrawColour;
// The draw alpha as a byte 0..255.
extern int32_t g_DrawAlpha;
// What game preparation and a restart put back ("@@DrawColour" sets it).
extern uint32_t g_DefaultDrawColour;

// Added to the vertices of shapes: (1, 1) only when the game's options ask
// for it, else (0, 0).
struct PrimitiveOffset {
    float x, y;
};
extern PrimitiveOffset g_PrimitiveOffset;

// Sides of circles and ellipses, 4..64 in steps of 4; entry i of the tables
// holds cos and sin of i x 2 pi / precision, for i = 0..precision (the last
// repeats the first, which closes outlines).
inline constexpr int32_t kCircleTableSize = 65;
extern int32_t g_CirclePrecision;
extern float g_CircleCos[kCircleTableSize];
extern float g_CircleSin[kCircleTableSize];

extern bool g_CornerIdEnabled;
extern bool g_SwfAAEnabled;
extern bool g_SvgAAEnabled;
extern float g_SwfAALevel;
extern float g_SvgAALevel;
extern bool g_SkeletonBlendModes;
extern bool g_SkeletonBlendOverride;

// The z given to 2D primitives (gpu_set_depth).
extern double g_DrawDepth;
// Sprites outside the visible area are skipped while this is false.
extern bool g_SpriteCullDisabled;

void Draw_SetColour(int32_t colour);
void Draw_SetAlpha(float alpha);
uint32_t Draw_GetColour();
float Draw_GetAlpha();
// Rounds n down to a multiple of 4 within 4..64 and refills the tables.
void Draw_SetCirclePrecision(int32_t n);
int32_t Draw_GetCirclePrecision();
// Precision 24; run once when the runtime starts.
void Draw_InitCircleTables();
// Four vertex colour words of colour 0xBBGGRR at alpha, for the corners
// top-left, top-right, bottom-right, bottom-left; with corner ids on, the
// low bits of red and blue carry the corner number. Inline: every quad
// drawn asks for them.
inline void Draw_GetCornerColours(uint32_t colour, float alpha, uint32_t out[4])
{
    constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
    constexpr uint32_t kCornerBits = 0x10001u;
    if ((colour & 0xFFFFFFu) == 0xFFFFFFu && alpha >= 1.0f) {
        static constexpr uint32_t kPlain[4] = {kOpaqueWhite, kOpaqueWhite, kOpaqueWhite, kOpaqueWhite};
        static constexpr uint32_t kNumbered[4] = {0xFFFEFFFEu, 0xFFFEFFFFu, 0xFFFFFFFEu, 0xFFFFFFFFu};
        const uint32_t* words = g_CornerIdEnabled ? kNumbered : kPlain;
        for (int32_t i = 0; i < 4; ++i) out[i] = words[i];
        return;
    }
    const uint32_t word = Colour_MakeRGBA(colour, Colour_AlphaToByte(alpha));
    if (!g_CornerIdEnabled) {
        for (int32_t i = 0; i < 4; ++i) out[i] = word;
        return;
    }
    // Corner k: red's low bit is k & 1, blue's is k >> 1.
    const uint32_t cleared = word & ~kCornerBits;
    out[0] = cleared;
    out[1] = cleared | 1u;
    out[2] = cleared | 0x10000u;
    out[3] = word | kCornerBits;
}

// The options' primitive-offset flag.
void Draw_SetPrimitiveOffset(bool one);
// The options' "@@DrawColour": both the draw colour and its default.
void Draw_SetDefaultColour(uint32_t word);
// Game preparation: the draw colour back to its default.
void Draw_ApplyDefaultColour();
// A restart: the default colour at alpha 255.
void Draw_ResetColourState();
