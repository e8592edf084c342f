// The device-independent graphics frame: graphics start, the begin and end
// of each device frame with its present, the screen size, the viewport, the
// 2D view and the visible area that drawing and culling test against.
#pragma once

#include <cstdint>

struct PlatformWindow;

// Graphics start for the main window; false when the display cannot be made.
bool GR_D3D_Init(PlatformWindow* window, int32_t width, int32_t height, int32_t flags);
// False without a device.
bool GR_D3D_BeginFrame();
// False without a device; records the frame-end time either way.
bool GR_D3D_EndFrame(bool drawn);
void GR_D3D_Shutdown();
bool GR_D3D_ResetDisplay();
void GR_ApplyPendingWindowSize();
// The frame loop's display-reset step: a countdown of 1 resets now,
// larger values count down.
void GR_D3D_AdvanceDisplayReset();

void GR_SetScreenSize(int32_t width, int32_t height);
void GR_GetScreenSize(int32_t* width, int32_t* height);
void GR_Viewport_Set(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_SetView2D(float x, float y, float width, float height, float angle);
void GR_SetVisibleArea(float x, float y, float width, float height, float angle);
// view and projection are 16 floats; the inverses may be null.
void GR_UpdateViewFromMatrices(const float* view, const float* projection, const float* inverseView, const float* inverseViewProjection);

struct GRVisibleArea {
    float left, top, right, bottom;
};
struct GRViewRect {
    float x, y, w, h, angle;
};
extern GRVisibleArea g_VisibleArea;
extern GRViewRect g_ViewRect;
extern int32_t g_WhiteTexturePage;
// The clock time (Timing_GetTime) of the last end of frame, and the time
// the last present took without its pacing wait.
extern int64_t g_GR_FrameEndTime;
extern int64_t g_GR_PresentTime;
