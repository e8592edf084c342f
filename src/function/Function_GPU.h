// The GPU state built-ins, the flush built-ins, and the registration of
// the whole "3D.." family: matrices, the matrix stack, render and sampler
// states, the state map, the scissor, and the lights.
#pragma once

#include "graphics/Graphics_DrawState.h"

void GPU_InitFunctions();
