// Text drawing and layout: the text state (current font, alignments), line
// splitting with word wrapping, text items (boxes of text with spacing,
// alignment and justification), measures, and the glyph quads of the four
// draw forms through the vertex batch, with the SDF shaders and their
// drop-shadow pass for fonts rendered as distance fields.
//
// Invariants: text arrives as UTF-8 and lives as a zero-terminated array of
// code points for one call; a line list owns that array and every line
// points into it, so both are freed together on every exit. At most one SDF
// mode is active, between Font_BeginSDF and Font_EndSDF of one pass.
#pragma once

#include <cstdint>

#include "base/TStringList.h"

class CFontQN;
struct FontEffectParams;

void GR_Text_Reset();
void GR_Text_Shutdown();
void GR_Text_SetFont(int32_t index);
int32_t GR_Text_GetFont();
void GR_Text_SetHAlign(int32_t value);
void GR_Text_SetVAlign(int32_t value);
int32_t GR_Text_GetHAlign();
int32_t GR_Text_GetVAlign();
// The font this call draws with: the current one, else the built-in font.
CFontQN* GR_Text_SelectFont();
CFontQN* GR_Text_ActiveFont();

// A negative width wraps nothing.
void GR_Text_SplitLines(const char* text, int32_t width, TStringList* lines);
// A negative separation is the font's line height.
void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t width);
void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t width, uint32_t c1, uint32_t c2, uint32_t c3,
                        uint32_t c4, float alpha);
// Angles in degrees.
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t width, float xscale, float yscale,
                             float angle);
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t width, float xscale, float yscale,
                                   float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
int32_t GR_Text_Width(const char* text, int32_t separation, int32_t width, float spacing = 0);
int32_t GR_Text_Height(const char* text, int32_t separation, int32_t width);

// Text items: alignment bits 0-7 horizontal (1 centre, 2 right, 3 justify),
// bits 8 and up vertical (1 middle, 2 bottom); break mode 1 cuts words
// wider than the frame.
struct TextItemSpacing {
    float character;
    float line;
    float paragraph;
};
void GR_Text_LayoutItem(const char* text, TStringList* lines, float frameWidth, float frameHeight, int32_t alignment, bool wrap,
                        int32_t breakMode, const TextItemSpacing& spacing, float* outWidth, float* outHeight);
void GR_Text_MeasureItem(const char* text, int32_t font, const TextItemSpacing& spacing, float* outWidth, float* outHeight);
void GR_Text_MeasureItemWrapped(const char* text, int32_t font, float frameWidth, bool wrap, int32_t breakMode,
                                const TextItemSpacing& spacing, float* outWidth, float* outHeight);
void GR_Text_DrawItem(float x, float y, const TStringList* lines, float characterSpacing, const FontEffectParams* effects, bool top);

bool Text_IsWhitespace(uint32_t c);
int32_t Text_UTF32Length(const uint32_t* text);

// The SDF shaders of the data file, looked up once after the chunk loop.
void Font_InitSDFShaders();
bool Font_NeedsShadowPass(const CFontQN* font, const FontEffectParams* effects);
void Font_BeginSDF(CFontQN* font, bool shadow, const FontEffectParams* effects);
void Font_EndSDF();
