// The GPU state built-ins, the flush built-ins, and the registration of
// the whole "3D.." family: matrices, the matrix stack, render and sampler
// states, the state map, the scissor, and the lights.
#pragma once

#include <cstdint>

// The z given to 2D primitives (gpu_set_depth).
extern double g_DrawDepth;
// Sprites outside the visible area are skipped while this is false.
extern bool g_SpriteCullDisabled;

void GPU_InitFunctions();
