// The device-facing light table: eight directional or point lights and an
// ambient colour, uploaded as the lights constants of the built-in shaders
// at the next fixed-pipeline draw after any change.
#pragma once

#include <cstdint>

inline constexpr int32_t LIGHT_COUNT = 8;

struct DeviceLights {
    int32_t type[LIGHT_COUNT]; // 0 directional, 1 point
    uint8_t enabled[LIGHT_COUNT];
    float vector[LIGHT_COUNT][3]; // normalised direction, or position
    float range[LIGHT_COUNT];
    float colour[LIGHT_COUNT][4];
    float ambient[4];
};

extern DeviceLights g_DeviceLights;

// Colours are script colours (red in the low byte); the top byte is ignored.
void Light_SetDirectional(int32_t index, float dx, float dy, float dz, int32_t colour);
void Light_SetPoint(int32_t index, float x, float y, float z, float range, int32_t colour);
void Light_SetEnabled(int32_t index, bool enabled);
void Light_SetAmbient(int32_t colour);
// The channels of a script colour, each byte / 255, alpha 1.
void Light_ColourToFloats(int32_t colour, float out[4]);

// The script-facing table the light built-ins fill and read back: the
// definitions as scripts gave them, with the enabled state as 0 or 1.
struct ScriptLights {
    int32_t type[LIGHT_COUNT];
    float enabled[LIGHT_COUNT];
    float vector[LIGHT_COUNT][4];
    float position[LIGHT_COUNT][4];
    float colour[LIGHT_COUNT][4];
    int32_t ambient;
};
extern ScriptLights g_ScriptLights;
// Whether lighting is on, as scripts set it.
extern bool g_ScriptLightingEnabled;

// The light table as game shaders receive it: direction (w scaled by the
// enabled value), position and range (range scaled the same way), colour,
// and the ambient colour as scripts set it.
void Light_GetShaderArrays(float direction[][4], float posRange[][4], float colour[][4], int32_t* ambient);
