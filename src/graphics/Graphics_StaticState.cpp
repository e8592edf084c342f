/*
 * Defines the graphics records with constant start values, so they are valid before code in other
 * files runs, and puts the view records back to their start state on request.
 */
#include "graphics/Graphics_StaticState.h"

constinit int32_t g_BackBufferWidth = 640;
constinit int32_t g_BackBufferHeight = 480;
constinit float g_TransformMatrices[GRAPHICS_TRANSFORM_COUNT][4][4] = {};
constinit int32_t g_RenderTargetStack[GRAPHICS_RENDER_TARGET_STACK] = {};
constinit GraphicsScalePair g_GraphicsScalePairs[GRAPHICS_SCALE_PAIRS] = {{0, 1.0f}, {0, 1.0f}, {0, 1.0f},
                                                                          {0, 1.0f}, {0, 1.0f}, {0, 1.0f}};
constinit GraphicsViewRecord g_ViewRecords[GRAPHICS_VIEW_COUNT] = {};
constinit int32_t g_ViewCount = 0;
constinit bool g_FrameDrawFlags[2] = {true, true};

void Views_ResetAtStart()
{
    for (GraphicsViewRecord& view : g_ViewRecords) view.visible = false;
    g_ViewCount = 0;
    g_FrameDrawFlags[0] = g_FrameDrawFlags[1] = true;
}

// The unsigned literal is too large for int32_t, so the cast makes the id negative and a plain
// literal would narrow.
constinit int32_t g_ApplicationSurface = int32_t(0xFEEEDEADu);
constinit int32_t g_CurrentView = 0;
constinit int32_t g_MultisampleLevels = 0;
