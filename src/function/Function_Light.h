// The light built-ins: each definition is kept in the script-facing table
// that the getters read back and handed to the device-facing table (both in
// graphics/Graphics_Light.h).
#pragma once

#include <cstdint>

#include "code/Code_Value.h"
#include "graphics/Graphics_Light.h"

class CInstance;

#define QN_LIGHT_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
QN_LIGHT_BUILTIN(F_DrawLightDefineDirection);
QN_LIGHT_BUILTIN(F_DrawLightDefinePoint);
QN_LIGHT_BUILTIN(F_DrawLightEnable);
QN_LIGHT_BUILTIN(F_DrawLightDefineAmbient);
QN_LIGHT_BUILTIN(F_DrawLightGetAmbient);
QN_LIGHT_BUILTIN(F_DrawLightGet);
QN_LIGHT_BUILTIN(F_DrawSetLighting);
QN_LIGHT_BUILTIN(F_DrawGetLighting);
#undef QN_LIGHT_BUILTIN
