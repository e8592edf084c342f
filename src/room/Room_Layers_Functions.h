// The layer built-ins: whole layers, their elements and instances, and the
// background elements, all acting on the target room (Layer_GetTargetRoom).
#pragma once

// When set, draw_tile, draw_tilemap and the frame's layer walk draw at
// g_LayerForcedDepth, which always lies within -16000..16000.
extern bool g_LayerForceDrawDepth;
extern float g_LayerForcedDepth;

// Registers the layer, element, instance and background built-ins.
void Layer_InitFunctions();
