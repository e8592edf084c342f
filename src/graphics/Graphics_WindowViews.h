// The mapping of window points into the room: the letterbox around the
// application surface when it keeps its aspect ratio, and the view-port
// table that the view setup fills each frame.
//
// Invariant: a mapping whose port or letterboxed client area has no size
// (a minimised window) leaves its outputs as they were.
#pragma once

#include <cstdint>

constexpr int32_t kViewPortCount = 32;

struct ViewPortEntry {
    bool active;
    int32_t viewX, viewY, viewWidth, viewHeight;  // room space
    float portX, portY, portWidth, portHeight;    // application-surface pixels
    float angle;
    int32_t surfaceId; // -1: the window
    int32_t cameraId;
};

// What the mapping reads of the display: the back-buffer size, the client
// size, the application surface and its aspect flag, and the view-port
// scale (the surface size over the bounding box of the visible ports).
struct WindowMappingInputs {
    int32_t backBufferWidth, backBufferHeight;
    int32_t clientWidth, clientHeight;
    int32_t surfaceWidth, surfaceHeight;
    bool surfaceEnabled;
    bool keepAspect;
    float scaleX, scaleY;
};
// The view setup keeps the surface and scale current; until it does, the
// surface is the back buffer's size and the scale 1.
WindowMappingInputs& Window_MappingInputs();
// Takes the back-buffer and client sizes and the aspect flag of this frame.
void Window_RefreshMappingInputs();

void ViewPort_Set(int32_t index, float portX, float portY, float portWidth, float portHeight, int32_t viewX, int32_t viewY, int32_t viewWidth,
                  int32_t viewHeight, float angle, int32_t surfaceId, int32_t cameraId);
void ViewPort_Clear(int32_t index);
const ViewPortEntry* ViewPort_Get(int32_t index);

void Window_GetLetterboxOffsets(int32_t* offsetX, int32_t* offsetY);
void Window_GetLetterboxRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);

// The window point through view n: port-relative, or room coordinates
// through the view's camera.
void View_WindowToRoom(int32_t view, int32_t x, int32_t y, bool withCamera, int32_t* outX, int32_t* outY);
// A room point as an application-surface pixel through view n's camera;
// the point rounded when the view is not in use or has no camera.
void View_RoomToWindow(int32_t view, float roomX, float roomY, int32_t* outX, int32_t* outY);
// The window point in the running room: through the highest-numbered window
// view whose port holds it, else the lowest window view; without views
// scaled to the room; without a room the letterboxed window point.
void Window_ToRoomPosition(int32_t x, int32_t y, bool withCamera, int32_t* outX, int32_t* outY);
// The highest-numbered window view whose port holds the point; -1 for none.
int32_t Window_ViewIndexAt(int32_t x, int32_t y);
