/*
 * Maps window points to room coordinates and back, using one shared block of display inputs and a
 * table of 32 view ports. A window point first loses the letterbox bars and is scaled to an
 * application-surface pixel; that pixel is matched against the ports, and the chosen view's camera
 * can turn it into a room position. The inputs have to be refreshed and the ports set before a
 * query, since queries read this state without updating it. Ports are searched from the highest
 * number down, so a higher view wins where ports overlap.
 */
#include "graphics/Graphics_WindowViews.h"

#include <cmath>

#include "graphics/Graphics_Support.h"
#include "graphics_api/opengl/Graphics_DisplayM.h"
#include "linux/window/PlatformWindow.h"
#include "room/Room_Main.h"

namespace {

ViewPortEntry s_viewPorts[kViewPortCount];
WindowMappingInputs s_inputs = {0, 0, 0, 0, 0, 0, false, false, 1.0f, 1.0f};

// The size tests also keep Aspect and the height-over-width ratio below from dividing by zero.
bool Letterboxed() { return s_inputs.keepAspect && s_inputs.surfaceEnabled && s_inputs.surfaceWidth > 0 && s_inputs.surfaceHeight > 0; }

// Ties to even, in single precision like the rest of the mapping.
int32_t Nearest(float v) { return int32_t(std::nearbyintf(v)); }

// Compares the back buffer with the height the surface would fill at full width. For an 800x600
// buffer and a 1280x720 surface, 600 exceeds 450, so the bars go above and below.
bool TallerThanSurface(float aspect) { return float(s_inputs.backBufferHeight) > float(s_inputs.backBufferWidth) / aspect; }

float Aspect() { return float(s_inputs.surfaceWidth) / float(s_inputs.surfaceHeight); }

// The application-surface point of a window point; false while the
// letterboxed client area has no size.
bool ToSurface(int32_t x, int32_t y, float* ax, float* ay)
{
    int32_t ox, oy;
    Window_GetLetterboxOffsets(&ox, &oy);
    // With an 800x600 client and back buffer, a 1280x720 surface and scale 1, the offsets are (0,
    // 75) and the area is 800x450, so the point (400, 300) becomes (640, 360).
    const float width = float(s_inputs.clientWidth - 2 * ox);
    const float height = float(s_inputs.clientHeight - 2 * oy);
    if (width <= 0 || height <= 0) return false;
    *ax = std::trunc(float(x - ox) * (float(s_inputs.surfaceWidth) / width) / s_inputs.scaleX);
    *ay = std::trunc(float(y - oy) * (float(s_inputs.surfaceHeight) / height) / s_inputs.scaleY);
    return true;
}

bool PortHolds(const ViewPortEntry& e, float ax, float ay)
{
    // Left and top edges are inside, right and bottom outside, so a point on the border of two
    // adjoining ports belongs to one of them.
    return e.portX <= ax && ax < e.portX + e.portWidth && e.portY <= ay && ay < e.portY + e.portHeight;
}

bool IsWindowView(int32_t n)
{
    // Callers walk the whole port table, so the bound keeps n inside the room's own view array.
    if (g_RunRoom == nullptr || n >= ROOM_VIEW_COUNT || !s_viewPorts[n].active) return false;
    const CView& view = g_RunRoom->m_views[n];
    return view.visible && view.surfaceId == -1;
}

} // namespace

WindowMappingInputs& Window_MappingInputs() { return s_inputs; }

void Window_RefreshMappingInputs()
{
    s_inputs.backBufferWidth = g_SwapChainWidth;
    s_inputs.backBufferHeight = g_SwapChainHeight;
    PlatformInput_GetClientSize(&s_inputs.clientWidth, &s_inputs.clientHeight);
    s_inputs.keepAspect = g_DisplayKeepAspect;
    // Without an enabled surface its size follows the back buffer; once enabled, the size set
    // through Window_MappingInputs stays untouched.
    if (!s_inputs.surfaceEnabled) {
        s_inputs.surfaceWidth = g_SwapChainWidth;
        s_inputs.surfaceHeight = g_SwapChainHeight;
    }
}

void ViewPort_Set(int32_t index, float portX, float portY, float portWidth, float portHeight, int32_t viewX, int32_t viewY, int32_t viewWidth,
                  int32_t viewHeight, float angle, int32_t surfaceId, int32_t cameraId)
{
    if (index < 0 || index >= kViewPortCount) return;
    s_viewPorts[index] = {true, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight, angle, surfaceId, cameraId};
}

void ViewPort_Clear(int32_t index)
{
    // Just the flag drops; the old numbers remain, so readers of an entry must test active first.
    if (index >= 0 && index < kViewPortCount) s_viewPorts[index].active = false;
}

const ViewPortEntry* ViewPort_Get(int32_t index) { return index >= 0 && index < kViewPortCount ? &s_viewPorts[index] : nullptr; }

void Window_GetLetterboxOffsets(int32_t* offsetX, int32_t* offsetY)
{
    *offsetX = *offsetY = 0;
    if (!Letterboxed()) return;
    const float aspect = Aspect();
    const float w = float(s_inputs.backBufferWidth), h = float(s_inputs.backBufferHeight);
    // At most one offset is non-zero: 800x600 around a 1280x720 surface gives y = (600 - 450) / 2
    // = 75.
    if (TallerThanSurface(aspect))
        *offsetY = Nearest((h - float(s_inputs.surfaceHeight) / float(s_inputs.surfaceWidth) * w) * 0.5f);
    else
        *offsetX = Nearest((w - aspect * h) * 0.5f);
}

void Window_GetLetterboxRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom)
{
    *left = *top = 0;
    *right = s_inputs.backBufferWidth;
    *bottom = s_inputs.backBufferHeight;
    if (!Letterboxed()) return;
    int32_t ox, oy;
    Window_GetLetterboxOffsets(&ox, &oy);
    const float aspect = Aspect();
    // The far edge is the rounded offset plus the scaled size, not a mirrored offset. At 800x601
    // the top is 76 (75.5 ties to even) and the bottom 526, leaving 75 rows below.
    if (TallerThanSurface(aspect)) {
        *top = oy;
        *bottom = Nearest(float(s_inputs.surfaceHeight) / float(s_inputs.surfaceWidth) * float(s_inputs.backBufferWidth) + float(oy));
    } else {
        *left = ox;
        *right = Nearest(aspect * float(s_inputs.backBufferHeight) + float(ox));
    }
}

void View_WindowToRoom(int32_t view, int32_t x, int32_t y, bool withCamera, int32_t* outX, int32_t* outY)
{
    const ViewPortEntry* e = ViewPort_Get(view);
    if (e == nullptr || !e->active || e->portWidth == 0 || e->portHeight == 0) return;
    float ax, ay;
    if (!ToSurface(x, y, &ax, &ay)) return;
    float px = ax - std::trunc(e->portX), py = ay - std::trunc(e->portY);
    CCamera* camera = withCamera ? g_CameraManager.GetCamera(e->cameraId) : nullptr;
    if (camera != nullptr) {
        GRMatrix inverse;
        camera->GetInvViewProjMatrix(&inverse);
        const float* m = inverse.m;
        // The port spans -1 to 1 on both axes, with -1 at the left and top; View_RoomToWindow uses
        // the same orientation, so the two must change together.
        const float nx = px / e->portWidth * 2 - 1, ny = py / e->portHeight * 2 - 1;
        px = std::trunc(m[0] * nx + m[4] * ny + m[12] + 0.5f);
        py = std::trunc(m[1] * nx + m[5] * ny + m[13] + 0.5f);
    }
    *outX = int32_t(px);
    *outY = int32_t(py);
}

void View_RoomToWindow(int32_t view, float roomX, float roomY, int32_t* outX, int32_t* outY)
{
    *outX = int32_t(std::nearbyint(roomX));
    *outY = int32_t(std::nearbyint(roomY));
    const ViewPortEntry* e = ViewPort_Get(view);
    if (e == nullptr || !e->active || e->viewWidth == 0 || e->viewHeight == 0) return;
    const CCamera* camera = g_CameraManager.GetCamera(e->cameraId);
    if (camera == nullptr) return;
    const float* m = camera->m_viewProj.m;
    // Dividing by w keeps this right for a perspective camera; a centred result of 0 in a port at
    // x 100 and 640 wide lands on 420.
    const float w = m[3] * roomX + m[7] * roomY + m[15];
    const float cx = (m[0] * roomX + m[4] * roomY + m[12]) / w;
    const float cy = (m[1] * roomX + m[5] * roomY + m[13]) / w;
    *outX = int32_t(std::trunc((cx * 0.5f + 0.5f) * e->portWidth + e->portX));
    *outY = int32_t(std::trunc((cy * 0.5f + 0.5f) * e->portHeight + e->portY));
}

void Window_ToRoomPosition(int32_t x, int32_t y, bool withCamera, int32_t* outX, int32_t* outY)
{
    int32_t ox, oy;
    Window_GetLetterboxOffsets(&ox, &oy);
    if (g_RunRoom == nullptr) {
        *outX = x - ox;
        *outY = y - oy;
        return;
    }
    float ax, ay;
    const bool mapped = ToSurface(x, y, &ax, &ay);
    bool anyView = false;
    for (int32_t n = kViewPortCount - 1; n >= 0; --n) {
        if (!IsWindowView(n)) continue;
        anyView = true;
        // Runs before the hit test so that, when no port holds the point, the outputs keep what
        // the last usable view in this downward walk wrote.
        View_WindowToRoom(n, x, y, withCamera, outX, outY);
        if (mapped && PortHolds(s_viewPorts[n], ax, ay)) return;
    }
    if (anyView) return;
    // Without window views the letterboxed area stands for the whole room: x 200 of 800 in a room
    // 1600 wide gives 400.
    const float width = float(s_inputs.clientWidth - 2 * ox), height = float(s_inputs.clientHeight - 2 * oy);
    if (width <= 0 || height <= 0) return;
    *outX = int32_t(std::trunc(float(x - ox) * float(g_RunRoom->m_width) / width));
    *outY = int32_t(std::trunc(float(y - oy) * float(g_RunRoom->m_height) / height));
}

int32_t Window_ViewIndexAt(int32_t x, int32_t y)
{
    float ax, ay;
    if (!ToSurface(x, y, &ax, &ay)) return -1;
    // Uses the same order and tests as Window_ToRoomPosition, so both pick the same view for a
    // point inside a port.
    for (int32_t n = kViewPortCount - 1; n >= 0; --n) {
        if (IsWindowView(n) && PortHolds(s_viewPorts[n], ax, ay)) return n;
    }
    return -1;
}
