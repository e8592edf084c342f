/*
 * Keeps two separate light tables, one for the built-in shaders and one holding script
 * definitions. The Light_Set functions write the first and mark the light state dirty, without
 * which a change would not be picked up for upload. Light_GetShaderArrays copies the second out
 * for game shaders; nothing here carries values between the two.
 */
#include "graphics/Graphics_Light.h"

#include "graphics_api/opengl/StateManagerM.h"

DeviceLights g_DeviceLights{};

void Light_ColourToFloats(int32_t colour, float out[4])
{
    // Red is taken first, from the low byte: 0x0080FF gives 1.0, about 0.502 and 0.
    for (int32_t c = 0; c < 3; ++c) out[c] = float((uint32_t(colour) >> (8 * c)) & 0xFFu) / 255.0f;
    out[3] = 1.0f;
}

void Light_SetDirectional(int32_t index, float dx, float dy, float dz, int32_t colour)
{
    if (index < 0 || index >= LIGHT_COUNT) return;
    // The enabled flag and the range keep their earlier values, so defining a light does not
    // switch it on. The vector is stored as given, so the caller has to normalise it.
    g_DeviceLights.type[index] = 0;
    g_DeviceLights.vector[index][0] = dx;
    g_DeviceLights.vector[index][1] = dy;
    g_DeviceLights.vector[index][2] = dz;
    Light_ColourToFloats(colour, g_DeviceLights.colour[index]);
    StateManager_MarkDirty(STATE_DIRTY_LIGHTS);
}

void Light_SetPoint(int32_t index, float x, float y, float z, float range, int32_t colour)
{
    if (index < 0 || index >= LIGHT_COUNT) return;
    g_DeviceLights.type[index] = 1;
    g_DeviceLights.vector[index][0] = x;
    g_DeviceLights.vector[index][1] = y;
    g_DeviceLights.vector[index][2] = z;
    g_DeviceLights.range[index] = range;
    Light_ColourToFloats(colour, g_DeviceLights.colour[index]);
    StateManager_MarkDirty(STATE_DIRTY_LIGHTS);
}

void Light_SetEnabled(int32_t index, bool enabled)
{
    // Callers check the index; a bad one must still not write outside.
    if (index < 0 || index >= LIGHT_COUNT) return;
    g_DeviceLights.enabled[index] = enabled ? 1 : 0;
    StateManager_MarkDirty(STATE_DIRTY_LIGHTS);
}

void Light_SetAmbient(int32_t colour)
{
    Light_ColourToFloats(colour, g_DeviceLights.ambient);
    StateManager_MarkDirty(STATE_DIRTY_LIGHTS);
}

ScriptLights g_ScriptLights{};
bool g_ScriptLightingEnabled = false;

void Light_GetShaderArrays(float direction[][4], float posRange[][4], float colour[][4], int32_t* ambient)
{
    for (int32_t i = 0; i < LIGHT_COUNT; ++i) {
        for (int32_t c = 0; c < 4; ++c) {
            direction[i][c] = g_ScriptLights.vector[i][c];
            posRange[i][c] = g_ScriptLights.position[i][c];
            colour[i][c] = g_ScriptLights.colour[i][c];
        }
        // A disabled light keeps its slot, with its w and range zeroed: a range of 300 becomes 0,
        // while xyz and colour are still copied.
        direction[i][3] *= g_ScriptLights.enabled[i];
        posRange[i][3] *= g_ScriptLights.enabled[i];
    }
    *ambient = g_ScriptLights.ambient;
}
