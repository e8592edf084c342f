#include "graphics/Graphics_Views.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "code/Code_Operators.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Window.h"
#include "room/Room_Main.h"
#include "run/Run_Main.h"

namespace {

struct CameraCacheEntry {
    float x, y, width, height, angle;
    GRMatrix view;
    GRMatrix projection;
    int64_t stamp; // frame of the last use; -1: empty
};

constexpr std::array<CameraCacheEntry, CAMERA_CACHE_SIZE> EmptyCache()
{
    std::array<CameraCacheEntry, CAMERA_CACHE_SIZE> cache{};
    for (CameraCacheEntry& e : cache) e.stamp = -1;
    return cache;
}

std::array<CameraCacheEntry, CAMERA_CACHE_SIZE> s_cache = EmptyCache();

constexpr int32_t kMinimumPortSpan = 8;

int32_t s_pendingWidth = -1;
int32_t s_pendingHeight = -1;
bool s_resizePending = false;

bool Near(float a, float b) { return std::fabs(double(a) - double(b)) <= g_MathEpsilon; }

CameraCacheEntry* FindEntry(float x, float y, float width, float height, float angle)
{
    for (CameraCacheEntry& e : s_cache) {
        if (e.stamp >= 0 && Near(e.height, height) && Near(e.width, width) && Near(e.x, x) && Near(e.y, y) && Near(e.angle, angle)) return &e;
    }
    return nullptr;
}

// The first empty entry, else the least recently used one (the first of
// equals).
CameraCacheEntry* VictimEntry()
{
    CameraCacheEntry* victim = &s_cache[0];
    for (CameraCacheEntry& e : s_cache) {
        if (e.stamp < 0) return &e;
        if (e.stamp < victim->stamp) victim = &e;
    }
    return victim;
}

void SetRect(CCamera* camera, float x, float y, float width, float height, float angle)
{
    camera->m_viewX = x;
    camera->m_viewY = y;
    camera->m_viewWidth = width;
    camera->m_viewHeight = height;
    camera->m_angle = angle;
}

void SetOrthographicRect(float x, float y, float width, float height, float angle, CCamera* camera)
{
    if (CameraCacheEntry* hit = FindEntry(x, y, width, height, angle)) {
        hit->stamp = g_FrameNumber;
        SetRect(camera, hit->x, hit->y, hit->width, hit->height, hit->angle);
        camera->SetViewMatrix(hit->view);
        camera->SetProjMatrix(hit->projection);
        camera->m_dirty = false;
        camera->ApplyMatrices();
        return;
    }
    SetRect(camera, x, y, width, height, angle);
    camera->Build2D(x + width / 2, y + height / 2);
    camera->ApplyMatrices();
    *VictimEntry() = CameraCacheEntry{x, y, width, height, angle, camera->m_view, camera->m_proj, g_FrameNumber};
}

void SetPerspectiveRect(float x, float y, float width, float height, float angle, CCamera* camera)
{
    const float a = -angle * kDegreesToRadians;
    const float from[3] = {x + width / 2, y + height / 2, -width};
    const float to[3] = {x + width / 2, y + height / 2, 0.0f};
    const float up[3] = {std::sin(a), std::cos(a), 0.0f};
    GRMatrix view;
    GRMatrix projection;
    Matrix_BuildLookAt(&view, from, to, up);
    Matrix_BuildPerspective(&projection, 1.0f, -height / width, 1.0f, 32000.0f);
    camera->SetViewMatrix(view);
    camera->SetProjMatrix(projection);
    camera->m_dirty = false;
    camera->ApplyMatrices();
    g_ViewRect = GRViewRect{x, y, width, height, angle};
    GR_SetVisibleArea(x, y, width, height, angle);
}

} // namespace

void ApplicationSurface_RequestResize(int32_t width, int32_t height)
{
    s_pendingWidth = width;
    s_pendingHeight = height;
    s_resizePending = true;
}

void ApplicationSurface_ResizeForRoom()
{
    const CRoom* room = g_RunRoom;
    if (room == nullptr) return;
    int32_t width = room->m_width;
    int32_t height = room->m_height;
    if (room->m_viewsEnabled) {
        width = height = kMinimumPortSpan;
        for (const CView& view : room->m_views) {
            if (!view.visible) continue;
            width = std::max(width, view.xport + view.wport);
            height = std::max(height, view.yport + view.hport);
        }
    }
    width = std::min(width, g_SharedRunnerBlock->clientWidth);
    height = std::min(height, g_SharedRunnerBlock->clientHeight);
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    Window_GetCurrentSize(&windowWidth, &windowHeight);
    if (width != windowWidth || height != windowHeight) GR_SetScreenSize(width, height);
}

void Render_SetCameraRect(float x, float y, float width, float height, float angle, CCamera* camera)
{
    if (camera == nullptr) return;
    if (camera->Is2D())
        SetOrthographicRect(x, y, width, height, angle, camera);
    else
        SetPerspectiveRect(x, y, width, height, angle, camera);
}

CCamera* Render_SetupDefaultCamera(float x, float y, float width, float height, float angle)
{
    CCamera* previous = g_CameraManager.GetActive();
    CCamera* camera = g_CameraManager.GetCamera(g_DefaultCameraId);
    if (camera == nullptr) camera = g_CameraManager.GetDefault();
    Render_SetCameraRect(x, y, width, height, angle, camera);
    g_CameraManager.SetActive(camera->m_id);
    return previous;
}
