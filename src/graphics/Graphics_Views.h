// The cameras set up for a rectangle: orthographic cameras take their state
// from a small cache of recent rectangles, so a room drawn with the same
// rectangle every frame builds its matrices once.
#pragma once

#include <cstdint>

class CCamera;

inline constexpr int32_t CAMERA_CACHE_SIZE = 16;

// surface_resize of the application surface: applied when the next frame
// draws.
void ApplicationSurface_RequestResize(int32_t width, int32_t height);

// The application surface's record starts at the game's default window
// size: a window the game resizes before its first frame is drawn into
// shows the surface stretched, at the resolution the game was made for.
void ApplicationSurface_StartSize(int32_t width, int32_t height);

// Room-start screen sizing: the graphics screen takes the size the views'
// ports span (at least 8 x 8), or the room's without views, within the
// window's client area.
void ApplicationSurface_ResizeForRoom();

// Nothing without a camera. The angle is in degrees.
void Render_SetCameraRect(float x, float y, float width, float height, float angle, CCamera* camera);
// Sets up the default camera for the rectangle and makes it active;
// returns the camera that was active before.
CCamera* Render_SetupDefaultCamera(float x, float y, float width, float height, float angle);
// Makes the default camera at game load and records its id.
void Render_InitDefaultCamera();

// Application-surface switches: application_surface_enable and
// application_surface_draw_enable.
extern bool g_ApplicationSurfaceEnabled;
extern bool g_ApplicationSurfaceDrawEnabled;
// application_surface_enable: called while enabled, the current size is
// kept as the size the surface is made at when it is enabled again.
void ApplicationSurface_Enable(bool enable);

// Application-surface units per view-port unit.
extern float g_PortScaleX;
extern float g_PortScaleY;

// Start of each frame's drawing: the application surface exists at its size
// while enabled (a pending resize applied), is freed while disabled; the
// viewport and default camera cover the back buffer; the port scale is 1.
void ApplicationSurface_Upkeep();
// Whether a filled primitive over the whole viewport writes every pixel of
// the colour target: one target, viewport and scissor on all of it, every
// channel written, triangles filled.
bool Render_ViewportWritesWholeTarget();
// Draws the surface into the window rectangle, keeping its aspect ratio by
// centring when asked; with resetStates the blending, depth and shader
// state are off for the copy and restored after it.
void Render_DrawApplicationSurface(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, bool keepAspect, bool resetStates);
// Camera follow, the window-to-room view-port table and the port scale.
void Render_UpdateViews();

// ---- GUI space ------------------------------------------------------------------
//
// The GUI pass maps GUI coordinates onto the part of the window that shows
// the application surface (or, maximised, onto the whole window at the GUI
// scale); the inverse maps window points back for the mouse.

struct GRMatrix;

// True during the GUI pass of the frame: the GUI-size built-ins and the
// last surface reset then set the GUI view again at once.
extern bool g_DrawingGui;

struct GuiTransform {
    float scaleX, scaleY;
    float offsetX, offsetY;
};

GuiTransform Render_BuildGuiMatrices(GRMatrix* view, GRMatrix* inverse);
// The GUI rectangle visible in the window: left, top, right, bottom.
void Render_GetGuiVisibleRange(int32_t range[4], GRMatrix* view = nullptr, GRMatrix* inverse = nullptr);
// The GUI view matrix and visible area, the inverse handed to the input.
void Render_ApplyGuiView();
// Viewport and projection of the whole window, then the GUI view.
void Render_RestoreGuiView();
