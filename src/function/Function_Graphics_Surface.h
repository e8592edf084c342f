#pragma once

#include <cstdint>

#include "code/Code_Value.h"

class CInstance;

// The surface built-ins of the drawing family: creation, targets, copies,
// pixel reads, drawing and saving.
void GraphicsSurface_InitFunctions();

// One pixel's bytes in a surface format as a script value: a colour word
// for the packed formats, an array of 4 reals for the float ones. False
// for a format without one (the value is left as it was).
bool Surface_PixelToValue(const uint8_t* pixel, int32_t format, RValue* out);

#define QN_SURFACE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args)
QN_SURFACE_BUILTIN(F_DrawSurface);
QN_SURFACE_BUILTIN(F_DrawSurfaceExt);
QN_SURFACE_BUILTIN(F_DrawSurfaceStretched);
QN_SURFACE_BUILTIN(F_DrawSurfaceStretchedExt);
QN_SURFACE_BUILTIN(F_DrawSurfacePart);
QN_SURFACE_BUILTIN(F_DrawSurfacePartExt);
QN_SURFACE_BUILTIN(F_DrawSurfaceGeneral);
QN_SURFACE_BUILTIN(F_SurfaceSave);
QN_SURFACE_BUILTIN(F_SurfaceSavePart);
#undef QN_SURFACE_BUILTIN
