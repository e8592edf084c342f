/*
 * Defines, switches and reads back the script lights. Each call that changes a light checks its
 * index, records the values in g_ScriptLights and then passes them to the Light_ functions.
 * draw_light_get builds its answer from that record alone, so record and renderer have to be
 * changed together.
 */
#include "function/Function_Light.h"

#include <cmath>
#include <cstring>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "graphics/Graphics_Light.h"
#include "graphics/RenderStateManager.h"

namespace {

// Refuses indices outside 0..7: a negative one would write outside the
// tables.
bool LightIndex(const RValue* args, int32_t* index)
{
    *index = Arg_GetInt32(args, 0);
    // On false the error has already been raised, so callers just return.
    if (*index >= 0 && *index < LIGHT_COUNT) return true;
    RaiseScriptError("Light index out of range - must be between 0 and 7 (inclusive)");
    return false;
}

} // namespace

void F_DrawLightDefineDirection(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    int32_t i = 0;
    if (!LightIndex(args, &i)) return;
    float d[3] = {Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3)};
    // Scales the direction to length 1: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
    const float scale = 1.0f / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (float& c : d) c *= scale;
    const int32_t colour = Arg_GetInt32(args, 4);
    g_ScriptLights.type[i] = 0;
    // The record keeps the direction negated, while Light_SetDirectional gets it as given;
    // draw_light_get negates it back.
    for (int32_t c = 0; c < 3; ++c) g_ScriptLights.vector[i][c] = -d[c];
    g_ScriptLights.vector[i][3] = 1.0f;
    // Clears what an earlier point light may have left in this slot.
    std::memset(g_ScriptLights.position[i], 0, sizeof(g_ScriptLights.position[i]));
    Light_ColourToFloats(colour, g_ScriptLights.colour[i]);
    Light_SetDirectional(i, d[0], d[1], d[2], colour);
}

void F_DrawLightDefinePoint(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    int32_t i = 0;
    if (!LightIndex(args, &i)) return;
    const float p[4] = {Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetFloat(args, 4)};
    const int32_t colour = Arg_GetInt32(args, 5);
    g_ScriptLights.type[i] = 1;
    std::memset(g_ScriptLights.vector[i], 0, sizeof(g_ScriptLights.vector[i]));
    std::memcpy(g_ScriptLights.position[i], p, sizeof(p));
    Light_ColourToFloats(colour, g_ScriptLights.colour[i]);
    Light_SetPoint(i, p[0], p[1], p[2], p[3], colour);
}

void F_DrawLightEnable(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    int32_t i = 0;
    if (!LightIndex(args, &i)) return;
    const bool on = Arg_GetBool(args, 1);
    // Neither define call touches this entry, so redefining a light keeps its recorded switch.
    g_ScriptLights.enabled[i] = on ? 1.0f : 0.0f;
    Light_SetEnabled(i, on);
}

void F_DrawLightDefineAmbient(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    g_ScriptLights.ambient = int32_t(Arg_GetUInt32(args, 0));
    Light_SetAmbient(g_ScriptLights.ambient);
}

// The cast to unsigned keeps a colour with its top bit set from coming back negative.
void F_DrawLightGetAmbient(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, double(uint32_t(g_ScriptLights.ambient))); }

void F_DrawLightGet(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    if (argc != 1) return RaiseScriptError("draw_light_get() - wrong number of arguments - should take light index");
    const int32_t i = Arg_GetInt32(args, 0);
    if (i < 0 || i >= LIGHT_COUNT) return RaiseScriptError("draw_light_get() - light index out of range");
    // The order is enabled, type, four position or direction values, then colour. A directional
    // light has 1.0 as its fourth value.
    double values[7] = {g_ScriptLights.enabled[i] != 0.0f ? 1.0 : 0.0, double(g_ScriptLights.type[i]), 0, 0, 0, 0, 0};
    for (int32_t c = 0; c < 4; ++c) values[2 + c] = g_ScriptLights.type[i] == 1 ? g_ScriptLights.position[i][c] : c < 3 ? -g_ScriptLights.vector[i][c] : 1.0;
    uint32_t colour = 0;
    // Component c fills bits 8c to 8c+7, fractions cut off: (1, 0, 0, 1) packs to 0xFF0000FF, and
    // 0.5 becomes 127.
    for (int32_t c = 0; c < 4; ++c) colour |= uint32_t(int32_t(g_ScriptLights.colour[i][c] * 255.0f)) << (8 * c);
    values[6] = double(colour);
    Array_CreateFromReals(&result, values, 7);
}

void F_DrawSetLighting(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Kept so that draw_get_lighting can answer without asking the render state.
    g_ScriptLightingEnabled = Arg_GetBool(args, 0);
    g_RenderStateManager.SetLighting(g_ScriptLightingEnabled);
}

void F_DrawGetLighting(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_SetReal(result, g_ScriptLightingEnabled ? 1 : 0); }
