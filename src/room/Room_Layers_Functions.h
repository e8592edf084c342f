// The layer built-ins: whole layers, their elements and instances, and the
// background elements, all acting on the target room (Layer_GetTargetRoom).
#pragma once

#include <cstdint>

// When set, draw_tile, draw_tilemap and the frame's layer walk draw at
// g_LayerForcedDepth, which always lies within -16000..16000.
extern bool g_LayerForceDrawDepth;
extern float g_LayerForcedDepth;

// Registers the layer, element, instance and background built-ins.
void Layer_InitFunctions();

struct CLayer;
class CRoom;
struct RValue;
// Argument n as the layer built-ins read it: a name (case-insensitive,
// first in list order), else a layer reference or id; null when not found.
CLayer* Layer_FromArgument(CRoom* room, const RValue* args, int32_t n);
