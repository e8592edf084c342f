// The process-wide graphics records that exist before the entry point.
//
// Least form: the graphics subsystem takes these records over with the
// device and the view drawing; until then they hold their start state and
// what the layer and frame services read of them. All are constant-
// initialised, so no static initialiser can see them half made.
#pragma once

#include <cstdint>

// The swap chain's size; set when the swap chain is made or resized.
extern int32_t g_BackBufferWidth;
extern int32_t g_BackBufferHeight;

// The transform table; matrix 0 is the one UI layers are placed with.
// Row-vector convention: a point (x, y) maps to x * m[0] + y * m[1] + m[3].
inline constexpr int GRAPHICS_TRANSFORM_COUNT = 1;
extern float g_TransformMatrices[GRAPHICS_TRANSFORM_COUNT][4][4];

// The render-target stack: 8 entries, cleared.
inline constexpr int GRAPHICS_RENDER_TARGET_STACK = 8;
extern int32_t g_RenderTargetStack[GRAPHICS_RENDER_TARGET_STACK];

// The render-state manager's six pairs, {0, 1.0} each.
struct GraphicsScalePair {
    float offset;
    float scale;
};
inline constexpr int GRAPHICS_SCALE_PAIRS = 6;
extern GraphicsScalePair g_GraphicsScalePairs[GRAPHICS_SCALE_PAIRS];

// The view records (visible cleared), the view count and the two flags of
// the frame drawing that start true; Views_ResetAtStart sets them again.
inline constexpr int GRAPHICS_VIEW_COUNT = 32;
struct GraphicsViewRecord {
    bool visible;
};
extern GraphicsViewRecord g_ViewRecords[GRAPHICS_VIEW_COUNT];
extern int32_t g_ViewCount;
extern bool g_FrameDrawFlags[2];

void Views_ResetAtStart();

// The application surface's id (0xFEEEDEAD while there is none); the view
// being drawn (0 at game start); the multisample levels the back buffer
// supports, as bits 2, 4 and 8 (set at device start).
extern int32_t g_ApplicationSurface;
extern int32_t g_CurrentView;
extern int32_t g_MultisampleLevels;
