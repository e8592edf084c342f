// The sprite drawing built-ins, which the drawing family's table
// (Graphics_InitFunctions) registers at their places, and the direct forms
// compiled game code calls with plain numbers.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"
#include "sprite/Sprite_Main.h"

class CInstance;

#define QN_SPRITE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
QN_SPRITE_BUILTIN(F_DrawSprite);
QN_SPRITE_BUILTIN(F_DrawSpriteExt);
QN_SPRITE_BUILTIN(F_DrawSpriteStretched);
QN_SPRITE_BUILTIN(F_DrawSpriteStretchedExt);
QN_SPRITE_BUILTIN(F_DrawSpriteTiled);
QN_SPRITE_BUILTIN(F_DrawSpriteTiledExt);
QN_SPRITE_BUILTIN(F_DrawSpritePart);
QN_SPRITE_BUILTIN(F_DrawSpritePartExt);
QN_SPRITE_BUILTIN(F_DrawSpriteGeneral);
QN_SPRITE_BUILTIN(F_DrawSpritePos);
QN_SPRITE_BUILTIN(F_DrawSelf);
// The convex outline of a frame's opaque pixels as [x0, y0, x1, y1, ...].
QN_SPRITE_BUILTIN(F_SpriteGetConvexHull);
#undef QN_SPRITE_BUILTIN

void F_DrawSelf_Direct(CInstance* self);
void F_DrawSprite_Direct(CInstance* self, int32_t index, float subImage, float x, float y);
void F_DrawSpriteExt_Direct(CInstance* self, int32_t index, float subImage, float x, float y, float xscale, float yscale, float angle,
                            uint32_t colour, float alpha);
// A pointer value to the frame's placement.
void F_SpriteGetTexture_Direct(RValue& result, int32_t index, float subImage);
void F_SpriteGetTexture(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_SpriteGetUVs(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Function_Graphics_SpriteInfo.cpp.
void F_SpriteGetInfo(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// A depth id of -1 takes the colour surface's own depth.
bool F_SurfaceSetTarget_Direct(int32_t id, int32_t depthId);
