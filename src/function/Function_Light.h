// The light built-ins: each definition is kept in the script-facing table
// that the getters read back and handed to the device-facing table.
#pragma once

#include <cstdint>

#include "code/Code_Value.h"

class CInstance;

// Whether lighting is on, as scripts set it.
extern bool g_ScriptLightingEnabled;

// The light table as game shaders receive it: direction (w scaled by the
// enabled value), position and range (range scaled the same way), colour,
// and the ambient colour as scripts set it.
void Light_GetShaderArrays(float direction[][4], float posRange[][4], float colour[][4], int32_t* ambient);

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
