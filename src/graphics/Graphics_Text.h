// Text drawing in the current font, colour and alignment.
//
// Least form until fonts load: there is no font to lay glyphs out with, so
// nothing is drawn and every text measures 0 pixels wide. The names and
// arguments are the ones the text built-ins and draw_highscore call.
#pragma once

#include <cstdint>

// separation: the line distance, negative for the font's line height;
// wrapWidth: the width lines wrap at, negative for none.
void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth);
// The width in pixels of the widest line.
int32_t GR_Text_Width(const char* text, int32_t separation, int32_t wrapWidth, float spacing);
