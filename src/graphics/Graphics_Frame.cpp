/*
 * Runs the device frame from start-up to shutdown, and turns 2D view settings into matrices and a
 * visible rectangle. GR_D3D_Init must succeed first; frames are then bracketed by the begin and
 * end calls, the latter presenting or just pacing. The view rectangle and visible area are shared
 * globals, set from plain numbers by GR_SetView2D or recovered from matrices by
 * GR_UpdateViewFromMatrices.
 */
#include "graphics/Graphics_Frame.h"

#include <algorithm>
#include <cmath>

#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/RenderStateManager.h"
#include "buffer/Buffer_Vertex.h"
#include "debug/DebugOverlay.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/Graphics_DisplayM.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/StateManagerM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "platform/Timing.h"
#include "room/Room_Main.h"

GRVisibleArea g_VisibleArea = {0, 0, 0, 0};
GRViewRect g_ViewRect = {0, 0, 0, 0, 0};
int32_t g_WhiteTexturePage = -1;
int64_t g_GR_FrameEndTime = 0;
int64_t g_GR_PresentTime = 0;

namespace {

int32_t s_screenWidth = 0;
int32_t s_screenHeight = 0;

// The window's client area is the largest drawing area there is; a side it
// has no size for yet limits nothing.
void LimitToDisplay(int32_t* width, int32_t* height)
{
    const int32_t maxWidth = GR_D3D_GetClientWidth();
    const int32_t maxHeight = GR_D3D_GetClientHeight();
    if (maxWidth > 0) *width = std::min(*width, maxWidth);
    if (maxHeight > 0) *height = std::min(*height, maxHeight);
}

} // namespace

bool GR_D3D_Init(PlatformWindow* window, int32_t width, int32_t height, int32_t flags)
{
    LimitToDisplay(&width, &height);
    s_screenWidth = width;
    s_screenHeight = height;
    if (!GR_D3D_CreateDisplay(window, width, height, uint32_t(flags))) return false;
    GRMatrix identity;
    Matrix_Identity(&identity);
    GR_Matrix_Set(MATRIX_WORLD, identity.m);
    TexturePage_ClearTable();
    GR_RenderTarget_Reset();
    // Clearing the table makes an old page id stale; -1 lets the end of this function create a new
    // white pixel.
    g_WhiteTexturePage = -1;
    g_RenderStateManager.SetDefaults();
    StateManager_ResetDefaults();
    if (g_RenderStateManager.GetRenderState(RS_BLENDENABLE) != 1) g_RenderStateManager.SetRenderState(RS_BLENDENABLE, 1);
    GR_Texture_SetStage(0, nullptr);
    g_RenderStateManager.SetInterpolation(g_DisplayInterpolate);
    VertexBuilder_Flush();
    g_RenderStateManager.FlushAll();
    GR_D3D_Clear(0, 1.0f, 0, 7);
    VertexBuilder_Flush();
    GR_Viewport_Set(0, 0, g_BackBufferWidth, g_BackBufferHeight);
    GR_SetView2D(0, 0, float(g_BackBufferWidth), float(g_BackBufferHeight), 0);
    GR_D3D_FinishDisplaySetup();
    DebugOverlay_OnGraphicsInit();
    if (g_WhiteTexturePage < 0) {
        const uint32_t white = 0xFFFFFFFFu;
        g_WhiteTexturePage = TexturePage_CreateFromPixels(1, 1, &white, 4, SURFACE_RGBA8, 0);
        TexturePage_Get(g_WhiteTexturePage, false, true, true, false);
    }
    return true;
}

bool GR_D3D_BeginFrame()
{
    if (g_pGraphicsDevice == nullptr) return false;
    GR_D3D_BeginDeviceFrame();
    // A frame-loop marker opened before the device frame (the pacing wait)
    // has begun the overlay frame already.
    if (!g_DebugOverlay.frameBegun) DebugOverlay_BeginFrame();
    return true;
}

bool GR_D3D_EndFrame(bool drawn)
{
    // fps_real is kept with or without a device; the overlay draws only
    // with one.
    DebugOverlay_EndFrame();
    if (g_pGraphicsDevice == nullptr) {
        g_GR_FrameEndTime = Timing_GetTime();
        return false;
    }
    GR_D3D_EndDeviceFrame();
    g_GR_FrameEndTime = Timing_GetTime();
    if (drawn) {
        const int64_t start = Timing_GetTime();
        Flip();
        // Flip's time includes the pacing wait, which is taken out: 9000 in Flip with 7000 spent
        // pacing leaves 2000.
        g_GR_PresentTime = Timing_GetTime() - start - g_PaceTime;
    } else {
        // With no Flip to pace the loop, the wait is made directly, or undrawn frames would run
        // unthrottled.
        GR_D3D_PaceFrame();
        g_GR_PresentTime = 0;
    }
    return true;
}

void GR_D3D_Shutdown()
{
    // Surfaces, the white page and the buffers are let go while the display still exists, so
    // GR_D3D_ReleaseDisplay has to come after them.
    Surface_FreeAll();
    TexturePage_Release(g_WhiteTexturePage);
    g_WhiteTexturePage = -1;
    GR_RenderTarget_Reset();
    VertexBuffer_ReleaseDeviceBuffers();
    VertexBuilder_Shutdown();
    GR_D3D_ReleaseDisplay();
    DebugOverlay_OnGraphicsShutdown();
}

bool GR_D3D_ResetDisplay()
{
    GraphicsResetM();
    GR_D3D_Clear(0, 1.0f, 0, 7);
    g_RenderStateManager.FlushAll();
    return true;
}

void GR_D3D_AdvanceDisplayReset()
{
    // A countdown of 3 takes three calls: two lower it to 1, applying the pending window size each
    // time, and the third resets the display and leaves 0, where nothing more happens.
    if (g_DisplayResetCountdown > 1) {
        --g_DisplayResetCountdown;
        GR_ApplyPendingWindowSize();
    } else if (g_DisplayResetCountdown == 1) {
        GR_D3D_ResetDisplay();
        g_DisplayResetCountdown = 0;
    }
}

void GR_ApplyPendingWindowSize() { GR_D3D_ApplyPendingWindowSize(); }

void GR_SetScreenSize(int32_t width, int32_t height)
{
    LimitToDisplay(&width, &height);
    // Compared after clamping, so oversize requests that clamp to the current size change nothing.
    if (width == s_screenWidth && height == s_screenHeight) return;
    s_screenWidth = width;
    s_screenHeight = height;
    if (g_pGraphicsDevice == nullptr) return;
    VertexBuilder_Flush();
    GR_Viewport_Set(0, 0, width, height);
    GR_SetView2D(0, 0, float(width), float(height), 0);
}

void GR_GetScreenSize(int32_t* width, int32_t* height)
{
    *width = s_screenWidth;
    *height = s_screenHeight;
}

void GR_Viewport_Set(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (g_pGraphicsDevice == nullptr) return;
    // Queued vertices belong to the old viewport; without the flush they would be drawn with the
    // new one.
    VertexBuilder_Flush();
    GR_D3D_SetViewport(x, y, width, height);
}

void GR_SetView2D(float x, float y, float width, float height, float angle)
{
    g_ViewRect = GRViewRect{x, y, width, height, angle};
    GR_SetVisibleArea(x, y, width, height, angle);
    const float a = -angle * kDegreesToRadians;
    // The eye sits over the centre of the rectangle, so the view rotates about that centre. From z
    // -16000, the near and far planes of 1 and 32000 take in depths from -15999 to 16000.
    const float from[3] = {x + width / 2, y + height / 2, -16000.0f};
    const float to[3] = {x + width / 2, y + height / 2, 0.0f};
    const float up[3] = {std::sin(a), std::cos(a), 0.0f};
    GRMatrix view;
    GRMatrix projection;
    Matrix_BuildLookAt(&view, from, to, up);
    Matrix_BuildOrtho(&projection, width, -height, 1.0f, 32000.0f);
    GR_Matrix_SetWorldViewProjection(nullptr, view.m, projection.m);
}

void GR_SetVisibleArea(float x, float y, float width, float height, float angle)
{
    // An unrotated view gets a margin of just under one unit per side: 0 to 320 becomes -0.999 to
    // 320.999.
    if (std::fabs(angle) < 0.001f) {
        g_VisibleArea = GRVisibleArea{x - 0.999f, y - 0.999f, x + width + 0.999f, y + height + 0.999f};
        return;
    }
    const float a = angle * kDegreesToRadians;
    // A rotated view uses the upright box around the turned rectangle, about the same centre;
    // absolute values keep its size positive in every quadrant. A 200 by 100 view at 90 degrees
    // gives w 100 and h 200, so the area runs from x + 50 to x + 150 and from y - 50 to y + 150.
    const float c = std::fabs(std::cos(a));
    const float s = std::fabs(std::sin(a));
    const float w = c * width + s * height;
    const float h = s * width + c * height;
    g_VisibleArea = GRVisibleArea{x + (width - w) / 2, y + (height - h) / 2, x + (width + w) / 2, y + (height + h) / 2};
}

void GR_UpdateViewFromMatrices(const float* view, const float* projection, const float* inverseView, const float* inverseViewProjection)
{
    // Element 11 is the share of z in w, non-zero for a perspective projection. Such a view has no
    // single flat rectangle, so the whole room is used, or a 1 by 1 area without a room.
    if (projection[11] != 0.0f) {
        const CRoom* room = g_RunRoom;
        const float w = room != nullptr ? float(room->m_width) : 1.0f;
        const float h = room != nullptr ? float(room->m_height) : 1.0f;
        g_ViewRect = GRViewRect{0, 0, w, h, 0};
        GR_SetVisibleArea(0, 0, w, h, 0);
        return;
    }
    GRMatrix v;
    GRMatrix p;
    std::copy_n(view, 16, v.m);
    std::copy_n(projection, 16, p.m);
    GRMatrix invView;
    GRMatrix invViewProjection;
    if (inverseView != nullptr)
        std::copy_n(inverseView, 16, invView.m);
    else if (!Matrix_Inverse(&invView, v))
        Matrix_Identity(&invView);
    if (inverseViewProjection != nullptr) {
        std::copy_n(inverseViewProjection, 16, invViewProjection.m);
    } else {
        GRMatrix viewProjection;
        Matrix_Multiply(&viewProjection, v, p);
        if (!Matrix_Inverse(&invViewProjection, viewProjection)) Matrix_Identity(&invViewProjection);
    }
    // Takes a clip-space point at depth 0 back to the world. The divide by w is left out, which
    // suits the orthographic projections that get this far.
    auto transform = [&](float px, float py, float out[3]) {
        for (int i = 0; i < 3; ++i) out[i] = px * invViewProjection.m[i] + py * invViewProjection.m[4 + i] + invViewProjection.m[12 + i];
    };
    float left[3], right[3], down[3], up[3];
    transform(-1, 0, left);
    transform(1, 0, right);
    transform(0, -1, down);
    transform(0, 1, up);
    auto distance = [](const float* a, const float* b) {
        return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    };
    const float width = distance(left, right);
    const float height = distance(down, up);
    // The inverse view's translation is the eye position, taken as the centre: an eye at (160, 90)
    // with a 320 by 180 view puts the corner at (0, 0).
    const float x = invView.m[12] - width / 2;
    const float y = invView.m[13] - height / 2;
    const float dx = up[0] - down[0];
    const float dy = up[1] - down[1];
    const float length = distance(up, down);
    // The clamp stops rounding from pushing the ratio outside the range of acos, which would give
    // NaN. A zero length counts as angle 0.
    float q = std::acos(std::clamp(length != 0.0f ? dy / length : 1.0f, -1.0f, 1.0f));
    // acos covers half a turn, and a negative dx selects the other half: dx / length of -1 with dy
    // 0 turns 90 degrees into 270.
    if (length != 0.0f && dx / length < 0) q = 6.2831855f - q;
    const float angle = q / 6.2831855f * 360.0f;
    g_ViewRect = GRViewRect{x, y, width, height, angle};
    GR_SetVisibleArea(x, y, width, height, angle);
}
