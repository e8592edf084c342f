/*
 * Decides where a frame's drawing lands: the camera rectangles, the application surface's size,
 * the view ports and the GUI space. ApplicationSurface_Upkeep settles the surface and resets the
 * port scale to 1, Render_UpdateViews then fills the port table and rescales, and
 * Render_DrawApplicationSurface copies the surface out. These steps share the recorded surface
 * size and the port scale, which PublishMappingInputs passes on to the window mapping. The GUI
 * functions build a matrix and its inverse from the letterbox or the maximised size, so that
 * drawing and the mouse agree.
 */
#include "graphics/Graphics_Views.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "code/Code_Operators.h"
#include "extension/Extension_GuiSize.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_TextureDraw.h"
#include "graphics/Graphics_WindowViews.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/DeferredScreenM.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/StateManagerM.h"
#include "graphics_api/opengl/TexturesM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "shader/Shader_Main.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Window.h"
#include "io/IO_Main.h"
#include "room/Room_Main.h"
#include "platform/RunState.h"

namespace {

// The five floats are the key, compared within g_MathEpsilon; the matrices are those a camera held
// right after Build2D for that rectangle.
struct CameraCacheEntry {
    float x, y, width, height, angle;
    GRMatrix view;
    GRMatrix projection;
    int64_t stamp; // frame of the last use; -1: empty
};

// Plain zero initialisation would leave every stamp at 0, which FindEntry takes for a used entry:
// a rectangle of zeros would then match and hand out matrices that were not built.
constexpr std::array<CameraCacheEntry, CAMERA_CACHE_SIZE> EmptyCache()
{
    std::array<CameraCacheEntry, CAMERA_CACHE_SIZE> cache{};
    for (CameraCacheEntry& e : cache) e.stamp = -1;
    return cache;
}

std::array<CameraCacheEntry, CAMERA_CACHE_SIZE> s_cameraCache = EmptyCache();

// Both maxima in ApplicationSurface_ResizeForRoom start here, so a room whose views are all hidden
// asks for 8 x 8 and not for 0 x 0.
constexpr int32_t kMinimumPortSpan = 8;


// application_surface_enable remembers the size the surface comes back at.
int32_t s_reenableWidth = -1;
// Both stay -1 until ApplicationSurface_Enable is called with the surface on. A negative size
// makes CreateApplicationSurface ask the window instead.
int32_t s_reenableHeight = -1;
// The switch as the last upkeep saw it, which lets the step from disabled to enabled be acted on
// once.
bool s_enabledLastFrame = true;

// One slot: a second request before the next upkeep replaces the first. Only KeepEnabledSurface
// takes it, so a request made while the surface is disabled waits until it is enabled.
int32_t s_pendingWidth = -1;
int32_t s_pendingHeight = -1;
bool s_resizePending = false;

// Subtracts in double, so the difference is not rounded to float before the test. A NaN is near
// nothing, itself included, so such a rectangle never hits the cache.
bool Near(float a, float b) { return std::fabs(double(a) - double(b)) <= g_MathEpsilon; }

CameraCacheEntry* FindEntry(float x, float y, float width, float height, float angle)
{
    for (CameraCacheEntry& e : s_cameraCache) {
        if (e.stamp >= 0 && Near(e.height, height) && Near(e.width, width) && Near(e.x, x) && Near(e.y, y) && Near(e.angle, angle)) return &e;
    }
    return nullptr;
}

// The first empty entry, else the least recently used one (the first of
// equals).
CameraCacheEntry* VictimEntry()
{
    CameraCacheEntry* victim = &s_cameraCache[0];
    // If entry 0 is empty the loop returns it at once, so its -1 never competes as the smallest
    // stamp. With stamps 7, 3, 3, 9 the second entry is taken.
    for (CameraCacheEntry& e : s_cameraCache) {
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
        // The new stamp keeps a rectangle in steady use from becoming the victim.
        hit->stamp = g_FrameNumber;
        // The camera takes the entry's rectangle and not the one asked for: the two may differ by
        // the epsilon, and the fields should agree with the matrices that follow.
        SetRect(camera, hit->x, hit->y, hit->width, hit->height, hit->angle);
        camera->SetViewMatrix(hit->view);
        camera->SetProjMatrix(hit->projection);
        camera->m_dirty = false;
        camera->ApplyMatrices();
        return;
    }
    SetRect(camera, x, y, width, height, angle);
    // Build2D is passed only the centre, (320, 240) for a 640 x 480 rectangle at the origin, so
    // size and angle have to be in the camera before it. The cache entry is filled last, from the
    // matrices left in the camera.
    camera->Build2D(x + width / 2, y + height / 2);
    camera->ApplyMatrices();
    *VictimEntry() = CameraCacheEntry{x, y, width, height, angle, camera->m_view, camera->m_proj, g_FrameNumber};
}

// Puts the eye `width` units in front of the plane z = 0, looking at the rectangle's centre. The
// near plane, at 1, is 1 wide and height / width high, so at z = 0 the view spans exactly the
// rectangle: for 640 x 480 the eye is at z = -640 and 0.75 * 640 gives 480. Nothing here goes
// through the cache.
void SetPerspectiveRect(float x, float y, float width, float height, float angle, CCamera* camera)
{
    // The angle is negated before it turns the up vector: 0 degrees gives (0, 1, 0), 90 degrees
    // gives (-1, 0, 0).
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

// Changes the records only. CreateApplicationSurface asks the window for a size only when a record
// is negative, so a size set before the first upkeep is the one the surface is made at.
void ApplicationSurface_StartSize(int32_t width, int32_t height)
{
    g_ApplicationSurfaceWidth = width;
    g_ApplicationSurfaceHeight = height;
}

void ApplicationSurface_ResizeForRoom()
{
    const CRoom* room = g_RunRoom;
    if (room == nullptr) return;
    int32_t width = room->m_width;
    int32_t height = room->m_height;
    if (room->m_viewsEnabled) {
        // The span runs from 0 to the furthest right and bottom edges, not from the leftmost port:
        // a single port at x 100, 200 wide, asks for 300.
        width = height = kMinimumPortSpan;
        for (const CView& view : room->m_views) {
            if (!view.visible) continue;
            width = std::max(width, view.xport + view.wport);
            height = std::max(height, view.yport + view.hport);
        }
    }
    // The client area is applied after the minimum, so it wins when it is smaller. Ports reaching
    // 960 x 480 in a client area of 800 x 600 give 800 x 480.
    width = std::min(width, g_SharedRunnerBlock->clientWidth);
    height = std::min(height, g_SharedRunnerBlock->clientHeight);
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    Window_GetCurrentSize(&windowWidth, &windowHeight);
    // Skipped when the size already matches, so moving between rooms of one size sets no screen
    // size.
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

void Render_InitDefaultCamera() { g_DefaultCameraId = g_CameraManager.CreateCamera()->m_id; }

CCamera* Render_SetupDefaultCamera(float x, float y, float width, float height, float angle)
{
    // Read before SetActive below changes it, so that the caller can put it back.
    CCamera* previous = g_CameraManager.GetActive();
    CCamera* camera = g_CameraManager.GetCamera(g_DefaultCameraId);
    // Only the id is kept, so the camera is looked up on each call; when none has that id the
    // manager's default takes its place. That one may have another id, which is why SetActive gets
    // camera->m_id.
    if (camera == nullptr) camera = g_CameraManager.GetDefault();
    Render_SetCameraRect(x, y, width, height, angle, camera);
    g_CameraManager.SetActive(camera->m_id);
    return previous;
}

bool g_ApplicationSurfaceEnabled = true;
bool g_ApplicationSurfaceDrawEnabled = true;
// Set to 1 by the upkeep and again by Render_UpdateViews in rooms with views.
float g_PortScaleX = 1.0f;
float g_PortScaleY = 1.0f;

namespace {

void CreateApplicationSurface()
{
    // No size yet (first frame, or after a game end or restart): the game's
    // window size.
    if (g_ApplicationSurfaceWidth < 0 || g_ApplicationSurfaceHeight < 0) Window_GetCurrentSize(&g_ApplicationSurfaceWidth, &g_ApplicationSurfaceHeight);
    g_ApplicationSurface = Surface_Create(g_ApplicationSurfaceWidth, g_ApplicationSurfaceHeight, -1, SURFACE_RGBA8);
    // Any negative result is turned into the one value that stands for no surface.
    if (g_ApplicationSurface < 0) g_ApplicationSurface = APPLICATION_SURFACE_NONE;
    // ApplicationSurface_ResizeForRoom compares against this size, so it has to follow the
    // surface.
    Window_SetCurrentSize(g_ApplicationSurfaceWidth, g_ApplicationSurfaceHeight);
}

// The surface is made first, since a pending resize needs one to work on.
void KeepEnabledSurface()
{
    if (!Surface_Exists(g_ApplicationSurface)) CreateApplicationSurface();
    if (s_resizePending) {
        // Cleared before the attempt, so a resize that fails is not tried again every frame. The
        // records change only on success and so keep describing the surface.
        s_resizePending = false;
        if (Surface_Resize(g_ApplicationSurface, s_pendingWidth, s_pendingHeight)) {
            g_ApplicationSurfaceWidth = s_pendingWidth;
            g_ApplicationSurfaceHeight = s_pendingHeight;
        }
    }
}

// The size follows the back buffer on every disabled frame, while the surface is freed just once.
// The overwritten size is the reason ApplicationSurface_Enable saves it beforehand.
void DropDisabledSurface()
{
    g_ApplicationSurfaceWidth = g_BackBufferWidth;
    g_ApplicationSurfaceHeight = g_BackBufferHeight;
    if (Surface_Exists(g_ApplicationSurface)) {
        Surface_Free(g_ApplicationSurface, true);
        g_ApplicationSurface = APPLICATION_SURFACE_NONE;
    }
}

// Has to run after the last change to the scale or size in a step, as it copies the values. It
// runs once after the upkeep, with scale 1, and again after the views are known.
void PublishMappingInputs()
{
    WindowMappingInputs& inputs = Window_MappingInputs();
    inputs.surfaceEnabled = g_ApplicationSurfaceEnabled;
    inputs.surfaceWidth = g_ApplicationSurfaceWidth;
    inputs.surfaceHeight = g_ApplicationSurfaceHeight;
    inputs.scaleX = g_PortScaleX;
    inputs.scaleY = g_PortScaleY;
}

void FollowViewCameras(const CRoom* room)
{
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
        const CView& view = room->m_views[i];
        CCamera* camera = view.visible ? g_CameraManager.GetCamera(view.cameraId) : nullptr;
        if (camera == nullptr) continue;
        // g_CurrentView names the view while its camera follows, and is 0 after the loop whatever
        // it was before. A camera shared by two visible views is updated once for each.
        g_CurrentView = i;
        camera->UpdateFollow();
    }
    g_CurrentView = 0;
}

} // namespace

void ApplicationSurface_Enable(bool enable)
{
    // Saved only while still enabled: a second call with false would otherwise store the back
    // buffer's size over the surface's own. Nothing is made or freed here; the next upkeep does
    // that.
    if (g_ApplicationSurfaceEnabled) {
        s_reenableWidth = g_ApplicationSurfaceWidth;
        s_reenableHeight = g_ApplicationSurfaceHeight;
    }
    g_ApplicationSurfaceEnabled = enable;
}

void ApplicationSurface_Upkeep()
{
    if (g_ApplicationSurfaceEnabled) {
        // While disabled the size followed the back buffer.
        if (!s_enabledLastFrame) {
            // Must come before KeepEnabledSurface, which makes the surface at the recorded size.
            g_ApplicationSurfaceWidth = s_reenableWidth;
            g_ApplicationSurfaceHeight = s_reenableHeight;
        }
        KeepEnabledSurface();
    } else {
        DropDisabledSurface();
    }
    s_enabledLastFrame = g_ApplicationSurfaceEnabled;
    GR_Viewport_Set(0, 0, g_BackBufferWidth, g_BackBufferHeight);
    Render_SetupDefaultCamera(0, 0, float(g_BackBufferWidth), float(g_BackBufferHeight), 0);
    g_PortScaleX = g_PortScaleY = 1.0f;
    PublishMappingInputs();
}

namespace {

// A point through one of the row-vector transforms.
std::array<float, 4> Transform(const float (&m)[16], const std::array<float, 4>& v)
{
    std::array<float, 4> out;
    // Component c sums v[r] * m[4 * r + c], so a translation sits in m[12] to m[14].
    for (int32_t c = 0; c < 4; ++c) out[size_t(c)] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + v[3] * m[12 + c];
    return out;
}

// How far, in pixels, the corners of a quad of the rectangle given land
// from the colour target's own corners through the transforms (infinity
// where one lies behind the eye).
float CornerMiss(const GRTexture* target, float left, float top, float width, float height)
{
    GRSavedTransforms t;
    GR_Matrix_SaveTransforms(&t);
    const float tw = float(target->width);
    const float th = float(target->height);
    float miss = 0.0f;
    for (int32_t corner = 0; corner < 4; ++corner) {
        // Bit 0 of the corner picks the right side and bit 1 the bottom: 0 is top left, 3 bottom
        // right.
        const float x = (corner & 1) != 0 ? width : 0.0f;
        const float y = (corner & 2) != 0 ? height : 0.0f;
        const std::array<float, 4> clip = Transform(t.projection, Transform(t.view, Transform(t.world, {left + x, top + y, 0.0f, 1.0f})));
        // Written as a negated test so that a NaN is turned away too.
        if (!(clip[3] > 0.0f)) return std::numeric_limits<float>::infinity();
        // Clip x from -1 to 1 becomes 0 to the target's width, and y is flipped because pixel rows
        // count downwards. On a target 1920 wide, x = 0.5 lands at 1440.
        const float px = (clip[0] / clip[3] + 1.0f) * 0.5f * tw;
        const float py = (1.0f - clip[1] / clip[3]) * 0.5f * th;
        miss = std::max({miss, std::fabs(px - ((corner & 1) != 0 ? tw : 0.0f)), std::fabs(py - ((corner & 2) != 0 ? th : 0.0f))});
    }
    return miss;
}

// How a quad of the rectangle given, drawn with the states that drawing the
// application surface resets, lies on the colour target.
struct SurfaceFit {
    // It writes every pixel: the viewport writes all of the target
    // (Render_ViewportWritesWholeTarget) and each corner lands within a
    // quarter of a pixel of the target's own, so no pixel centre lies
    // outside.
    bool covers = false;
    // Besides, a texture of the target's size lands texel for texel, each
    // corner within a thousandth of a pixel, far too little to move a
    // filtered texel by one step of eight bits: the target takes the
    // texture's texels as they are.
    bool texelForTexel = false;
};

// The surface's texture page is its whole texture where the texture is the
// surface's size.
SurfaceFit FitOnTarget(float left, float top, float width, float height, const GRTexture* texture, float surfaceWidth, float surfaceHeight)
{
    // This test also turns away a null target, so the pointer chosen below can be used without
    // another check.
    if (!Render_ViewportWritesWholeTarget()) return {};
    const GRRenderTargetSet& set = GR_RenderTarget_Top();
    const GRTexture* target = set.colour[0] != nullptr ? set.colour[0] : g_ScreenTexture;
    const float miss = CornerMiss(target, left, top, width, height);
    // Texture, surface and target must all be one size. A texture larger than its surface would
    // put only part of itself on the target.
    const bool targetSized = texture != nullptr && texture->width == target->width && texture->height == target->height &&
                             surfaceWidth == float(target->width) && surfaceHeight == float(target->height);
    return SurfaceFit{miss <= 0.25f, targetSized && miss <= 1.0f / 1024.0f};
}

} // namespace

bool Render_ViewportWritesWholeTarget()
{
    const GRRenderTargetSet& set = GR_RenderTarget_Top();
    const GRTexture* target = set.colour[0] != nullptr ? set.colour[0] : g_ScreenTexture;
    // With a second colour target bound, covering the first says nothing about the others, so the
    // answer is no.
    if (target == nullptr || set.colour[1] != nullptr || set.colour[2] != nullptr || set.colour[3] != nullptr) return false;
    const int32_t whole[4] = {0, 0, target->width, target->height};
    int32_t viewport[4];
    int32_t scissor[4];
    GR_D3D_GetViewport(viewport);
    GR_D3D_GetScissor(scissor);
    if (!std::equal(whole, whole + 4, viewport) || !std::equal(whole, whole + 4, scissor)) return false;
    // 15 has the bits of all four colour channels; with one masked off, old pixels would show
    // through.
    return g_RenderStateManager.GetRenderState(RS_COLORWRITEENABLE) == 15 &&
           StateManager_ConvertFill(g_RenderStateManager.GetRenderState(RS_FILLMODE)) == DEVICE_FILL_SOLID;
}

void Render_DrawApplicationSurface(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, bool keepAspect, bool resetStates)
{
    // Primitives batched earlier must be drawn before the states and shader below change.
    VertexBuilder_Flush();
    const int32_t page = Surface_GetTexturePage(id);
    // Leaves before anything is pushed, so there is nothing to restore.
    if (page < 0) return;
    const float sw = float(Surface_GetWidth(id));
    const float sh = float(Surface_GetHeight(id));
    if (resetStates) {
        g_RenderStateManager.PushState();
        for (int32_t state : {RS_CULLMODE, RS_ZTESTENABLE, RS_LIGHTING, RS_FOGENABLE, RS_BLENDENABLE, RS_ALPHATESTENABLE, RS_STENCILENABLE})
            g_RenderStateManager.SetRenderState(state, 0);
    }
    // Remembered before it is replaced, for the restore at the end.
    Shader* shader = g_pRequestedShader;
    if (resetStates) Shader_SetPending(nullptr);
    float w = float(width);
    float h = float(height);
    float left = 0;
    float top = 0;
    if (keepAspect) {
        // The height that fits the full width. A 320 x 240 surface in 800 x 480 needs 600, more
        // than there is, so the width shrinks to 640 with 80 free on each side. In 640 x 600 it
        // needs 480, which leaves 60 above and below.
        const float required = w / (sw / sh);
        if (h > required) {
            const float newHeight = sh / sw * w;
            top = (h - newHeight) * 0.5f;
            h = newHeight;
        } else if (required > h) {
            const float newWidth = sw / sh * h;
            left = (w - newWidth) * 0.5f;
            w = newWidth;
        }
    }
    // A clear of the target still waiting is covered whole: it is dropped.
    GRTexture* texture = TexturePage_GetTexture(page);
    // Measured after the states are set, since it reads them. Without the reset the caller's
    // blending or tests may let old pixels through, so no cover is claimed.
    const SurfaceFit fit = resetStates ? FitOnTarget(float(x) + left, float(y) + top, w, h, texture, sw, sh) : SurfaceFit{};
    if (fit.covers) g_pGraphicsDevice->DiscardColour();
    GR_TexturePage_DrawExt(page, 0, 0, float(x) + left, float(y) + top, w / sw, h / sh, 0, 0xFFFFFF, 1.0f);
    // Covering the screen, it may wait until the screen is used.
    if (!fit.covers || !DeferredScreen_Keep(texture, fit.texelForTexel)) VertexBuilder_Flush();
    // The quad has been flushed or kept by the deferred screen by now. One still waiting in the
    // batch would be drawn with the states restored here.
    if (resetStates) {
        g_RenderStateManager.PopState(false);
        g_RenderStateManager.FlushAll();
        Shader_SetPending(shader);
    }
}

void Render_UpdateViews()
{
    const CRoom* room = g_RunRoom;
    if (room == nullptr) return;
    // Cameras follow before the table is filled, so the ports below are read after the cameras
    // have moved.
    if (room->m_viewsEnabled) FollowViewCameras(room);
    float left = 999999, top = 999999, right = -999999, bottom = -999999;
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
        // Every slot is cleared, so a view hidden since the last frame leaves no old port behind.
        // The view position and size lose their fractions on the way into the table.
        ViewPort_Clear(i);
        const CView& view = room->m_views[i];
        if (!room->m_viewsEnabled || !view.visible) continue;
        ViewPort_Set(i, float(view.xport), float(view.yport), float(view.wport), float(view.hport), int32_t(view.xview), int32_t(view.yview),
                     int32_t(view.wview), int32_t(view.hview), view.angle, view.surfaceId, view.cameraId);
        left = std::min(left, float(view.xport));
        top = std::min(top, float(view.yport));
        right = std::max(right, float(view.xport + view.wport));
        bottom = std::max(bottom, float(view.yport + view.hport));
    }
    if (room->m_viewsEnabled) {
        // A surface 1280 wide for ports spanning 640 gives 2. Without views the 1 set by the
        // upkeep stands.
        g_PortScaleX = float(g_ApplicationSurfaceWidth) / (right - left);
        g_PortScaleY = float(g_ApplicationSurfaceHeight) / (bottom - top);
    }
    PublishMappingInputs();
}

bool g_DrawingGui = false;

namespace {

// The GUI size asked for, or what the GUI follows when none is: the
// application surface, else the back buffer.
void GuiSize(float* width, float* height)
{
    // Width and height are chosen separately, so a GUI with only its width set still follows the
    // surface in height.
    const bool surface = Surface_Exists(g_ApplicationSurface);
    *width = float(g_GuiSize.width >= 0 ? g_GuiSize.width : surface ? g_ApplicationSurfaceWidth : g_BackBufferWidth);
    *height = float(g_GuiSize.height >= 0 ? g_GuiSize.height : surface ? g_ApplicationSurfaceHeight : g_BackBufferHeight);
}

float MaximisedOffset(int32_t windowSize, float offset)
{
    // The view's origin is the window's centre, so the left edge lies at minus half the size, in
    // whole pixels: -683 for 1366 and -682 for 1365. A given offset counts from that edge.
    const float centre = -std::floor(float(windowSize) * 0.5f);
    return offset == GUI_OFFSET_UNSET ? centre : centre + offset;
}

GuiTransform GuiScaleAndOffset()
{
    if (g_GuiSize.maximise)
        return GuiTransform{g_GuiSize.scaleX, g_GuiSize.scaleY, MaximisedOffset(g_BackBufferWidth, g_GuiSize.offsetX),
                            MaximisedOffset(g_BackBufferHeight, g_GuiSize.offsetY)};
    float width, height;
    GuiSize(&width, &height);
    int32_t left, top, right, bottom;
    Window_GetLetterboxRect(&left, &top, &right, &bottom);
    const float lw = float(right - left);
    const float lh = float(bottom - top);
    // Only the letterbox's size is used; its place is taken as centred. A 1280 x 720 letterbox for
    // a 640 x 360 GUI gives scale 2 and offsets -640 and -360.
    return GuiTransform{lw / width, lh / height, -(lw * 0.5f), -(lh * 0.5f)};
}

// A maximised GUI may be given a scale of 0: it draws collapsed, but what
// maps back from the window divides by 1 instead, as display_get_gui_width
// does, so no infinity reaches the mouse or the visible range.
float Divisor(float scale) { return scale == 0 ? 1.0f : scale; }

} // namespace

GuiTransform Render_BuildGuiMatrices(GRMatrix* view, GRMatrix* inverse)
{
    const GuiTransform t = GuiScaleAndOffset();
    Matrix_Identity(view);
    view->m[0] = t.scaleX;
    view->m[5] = t.scaleY;
    view->m[12] = t.offsetX;
    view->m[13] = t.offsetY;
    // Moves GUI depth 0 to the middle of the 1 to 32000 range that Render_RestoreGuiView projects.
    view->m[14] = 16000.0f;
    Matrix_Identity(inverse);
    const float sx = Divisor(t.scaleX);
    const float sy = Divisor(t.scaleY);
    inverse->m[0] = 1.0f / sx;
    inverse->m[5] = 1.0f / sy;
    // Undoes the view from window pixels, which count from the corner and not the centre. With a
    // window 1280 wide, scale 2 and offset -480 this is -80, so pixel 160 maps to GUI x 0.
    inverse->m[12] = -(float(g_BackBufferWidth) * 0.5f + t.offsetX) / sx;
    inverse->m[13] = -(float(g_BackBufferHeight) * 0.5f + t.offsetY) / sy;
    inverse->m[14] = -1.0f;
    return t;
}

void Render_GetGuiVisibleRange(int32_t range[4], GRMatrix* view, GRMatrix* inverse)
{
    GRMatrix ownView, ownInverse;
    // Null arguments are replaced by local matrices, so a caller may ask for the range alone.
    const GuiTransform t = Render_BuildGuiMatrices(view != nullptr ? view : &ownView, inverse != nullptr ? inverse : &ownInverse);
    const float halfWidth = float(g_BackBufferWidth) * 0.5f;
    const float halfHeight = float(g_BackBufferHeight) * 0.5f;
    const float sx = Divisor(t.scaleX);
    const float sy = Divisor(t.scaleY);
    // Rounds outwards, so a unit partly in view counts as visible. With a back buffer 1280 wide,
    // scale 2 and offset -480 the range is -80 to 560, which takes in the bars beside the
    // letterbox.
    range[0] = int32_t(std::floor((-halfWidth - t.offsetX) / sx));
    range[1] = int32_t(std::floor((-halfHeight - t.offsetY) / sy));
    range[2] = int32_t(std::ceil((halfWidth - t.offsetX) / sx));
    range[3] = int32_t(std::ceil((halfHeight - t.offsetY) / sy));
}

// Leaves viewport and projection alone, so it relies on those set by Render_RestoreGuiView when
// something else has changed them.
void Render_ApplyGuiView()
{
    GRMatrix view, inverse;
    int32_t range[4];
    Render_GetGuiVisibleRange(range, &view, &inverse);
    Input_SetWindowToGuiMatrix(inverse.m);
    GR_Matrix_Set(MATRIX_VIEW, view.m);
    g_VisibleArea = GRVisibleArea{float(range[0]), float(range[1]), float(range[2]), float(range[3])};
}

void Render_RestoreGuiView()
{
    GR_Viewport_Set(0, 0, g_BackBufferWidth, g_BackBufferHeight);
    GRMatrix projection;
    // The negative height makes y grow downwards, as GUI coordinates do.
    Matrix_BuildOrtho(&projection, float(g_BackBufferWidth), -float(g_BackBufferHeight), 1.0f, 32000.0f);
    GR_Matrix_Set(MATRIX_PROJECTION, projection.m);
    Render_ApplyGuiView();
}
