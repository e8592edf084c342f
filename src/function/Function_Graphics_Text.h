// The text and font built-ins of the graphics group: drawing and measuring
// text, the text state, and the font queries (texture, glyphs, SDF,
// effects). The graphics group's registration table points its rows here.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

#define TEXT_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
TEXT_BUILTIN(F_DrawText);
TEXT_BUILTIN(F_DrawTextExt);
TEXT_BUILTIN(F_DrawTextColour);
TEXT_BUILTIN(F_DrawTextExtColour);
TEXT_BUILTIN(F_DrawTextTransformed);
TEXT_BUILTIN(F_DrawTextExtTransformed);
TEXT_BUILTIN(F_DrawTextTransformedColour);
TEXT_BUILTIN(F_DrawTextExtTransformedColour);
TEXT_BUILTIN(F_StringWidth);
TEXT_BUILTIN(F_StringHeight);
TEXT_BUILTIN(F_StringWidthExt);
TEXT_BUILTIN(F_StringHeightExt);
TEXT_BUILTIN(F_DrawSetFont);
TEXT_BUILTIN(F_DrawGetFont);
TEXT_BUILTIN(F_DrawSetHalign);
TEXT_BUILTIN(F_DrawGetHalign);
TEXT_BUILTIN(F_DrawSetValign);
TEXT_BUILTIN(F_DrawGetValign);
TEXT_BUILTIN(F_FontGetTexture);
TEXT_BUILTIN(F_FontGetUVs);
TEXT_BUILTIN(F_FontCacheGlyph);
TEXT_BUILTIN(F_FontGetInfo);
TEXT_BUILTIN(F_FontGetSDFEnabled);
TEXT_BUILTIN(F_FontGetSDFSpread);
TEXT_BUILTIN(F_FontEnableSDF);
TEXT_BUILTIN(F_FontSDFSpread);
TEXT_BUILTIN(F_FontEnableEffects);
#undef TEXT_BUILTIN

// The direct forms compiled code calls.
void F_DrawSetFont_Direct(int32_t font);
void F_DrawSetHalign_Direct(int32_t value);
void F_DrawSetValign_Direct(int32_t value);
