#include "graphics/Graphics_Draw.h"

#include <cmath>

#include "code/Code_Error.h"
#include "function/Function_GPU.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Views.h"
#include "graphics/Graphics_WindowViews.h"
#include "graphics_api/opengl/Graphics_DisplayM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "io/IO_Main.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"
#include "option/Option_Main.h"
#include "room/Room_Layers.h"
#include "room/Room_Layers_Functions.h"
#include "room/Room_Main.h"
#include "run/Run_Main.h"
#include "shader/Shader_Main.h"
#include "sprite/Sprite_Main.h"
#include "variable/Variable_BuiltIn.h"

namespace {

constexpr int32_t kDrawEventType = 8;
enum : int32_t {
    kEventDraw = 0,
    kEventDrawGui = 64,
    kEventDrawBegin = 72,
    kEventDrawEnd = 73,
    kEventDrawGuiBegin = 74,
    kEventDrawGuiEnd = 75,
    kEventPreDraw = 76,
    kEventPostDraw = 77,
};
constexpr int32_t kMaskViews = LAYER_KIND_ROOM | LAYER_KIND_UI;
constexpr int32_t kMaskGui = LAYER_KIND_UI_SCREEN;
constexpr uint32_t kDrawnMask = INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_VISIBLE | INSTANCE_DESTROY_QUEUED;
// Instances carrying both bits are hidden from the layer walk.
constexpr uint32_t kHiddenFromWalk = (1u << 23) | (1u << 24);
constexpr uint32_t kWindowColourAlpha = 0xFF000000u;
constexpr uint32_t kClearDepthStencil = 6;

struct Rect {
    float left, top, right, bottom;
};


bool Drawable(const CInstance* instance) { return (instance->m_Instflags & kDrawnMask) == INSTANCE_VISIBLE; }

bool HasEvent(const CInstance* instance, int32_t number)
{
    return Object_HasEvent(Object_Get(instance->i_objectindex), kDrawEventType, number);
}

// layer_force_draw_depth puts every layer at one depth.
double LayerDrawDepth(const CLayer* layer) { return g_LayerForceDrawDepth ? double(g_LayerForcedDepth) : double(layer->m_depth); }

// Layers back to front: the room's list runs in ascending depth, so it is
// walked from its end, a run of layers of one depth and kind at a time, each
// run in the list's order. The next run is found before drawing, as drawing
// may run scripts.
template <typename Visit> void ForEachLayerBackToFront(CRoom* room, Visit visit)
{
    CLayer* runEnd = room->m_lastLayer;
    while (runEnd != nullptr) {
        CLayer* runStart = runEnd;
        while (runStart->m_prev != nullptr && runStart->m_prev->m_depth == runEnd->m_depth && runStart->m_prev->m_kind == runEnd->m_kind)
            runStart = runStart->m_prev;
        CLayer* before = runStart->m_prev;
        for (CLayer* layer = runStart; layer != nullptr; layer = layer == runEnd ? nullptr : layer->m_next) visit(layer);
        runEnd = before;
    }
}

bool TakesPart(const CLayer* layer, int32_t mask) { return layer->m_visible && (layer->m_kind & mask) != 0; }

void SetVisible(const Rect& r) { g_VisibleArea = GRVisibleArea{r.left, r.top, r.right, r.bottom}; }

// The window colour word is 0xAABBGGRR, the clear's colour word too.
void ClearToWindowColour() { Draw_Clear(g_OptionChunk.windowColour | kWindowColourAlpha); }

void RunEvent(CInstance* instance, int32_t number)
{
    PerformEvent_Safe(instance, instance, kDrawEventType, number);
}

void SetLayerShader(const CLayer* layer)
{
    if (layer->m_shaderId != -1) F_ShaderSet_Direct(layer->m_shaderId);
}

void ResetLayerShader(const CLayer* layer)
{
    if (layer->m_shaderId != -1) F_ShaderReset_Direct();
}

void DrawInstanceElement(CInstance* instance)
{
    if (!Drawable(instance) || (instance->m_Instflags & kHiddenFromWalk) == kHiddenFromWalk) return;
    CObject* object = Object_Get(instance->i_objectindex);
    if (object == nullptr) return;
    if (Object_HasEvent(object, kDrawEventType, kEventDraw)) return RunEvent(instance, kEventDraw);
    CSprite* sprite = Sprite_Get(instance->i_spriteindex);
    if (sprite == nullptr) return;
    if ((instance->m_Instflags & INSTANCE_SIMPLE_DRAW) != 0) sprite->DrawInstanceSimple(instance);
    else sprite->DrawInstance(instance);
}

uint32_t ElementKind(const CLayerElement* element) { return element->m_type & ~uint32_t(ELEMENT_PENDING_DESTRUCTION); }

// False when the element ends the layer's walk: ordinary layers keep their
// active instances first, so a deactivated one means none follow.
bool DrawElement(const CLayer* layer, CLayerElement* element)
{
    if (ElementKind(element) != ELEMENT_INSTANCE) {
        const GRVisibleArea& area = g_VisibleArea;
        Render_DrawElementOfKind(Rect2{area.left, area.top, area.right, area.bottom}, layer, element);
        return true;
    }
    CInstance* instance = static_cast<CLayerInstanceElement*>(element)->m_instance;
    if (instance == nullptr) return true;
    if (layer->m_kind == LAYER_KIND_ROOM && (instance->m_Instflags & INSTANCE_DEACTIVATED) != 0) return false;
    DrawInstanceElement(instance);
    return true;
}

// One layer's instances for a draw event; on an ordinary layer a
// deactivated instance or another element kind ends it.
void RunEventOnLayer(const CLayer* layer, int32_t number, bool* cleared, bool clearFirst)
{
    for (CLayerElement* element = layer->m_firstElement; element != nullptr; element = element->m_next) {
        const bool ordinary = layer->m_kind == LAYER_KIND_ROOM;
        if (ElementKind(element) != ELEMENT_INSTANCE) {
            if (ordinary) return;
            continue;
        }
        CInstance* instance = static_cast<CLayerInstanceElement*>(element)->m_instance;
        if (instance == nullptr) continue;
        if (ordinary && (instance->m_Instflags & INSTANCE_DEACTIVATED) != 0) return;
        if (!Drawable(instance) || !HasEvent(instance, number)) continue;
        if (clearFirst && !*cleared) {
            ClearToWindowColour();
            *cleared = true;
        }
        RunEvent(instance, number);
    }
}

bool WalkDrawEvent(const Rect& rect, int32_t number, int32_t mask, bool setDepth, bool clearFirst)
{
    SetVisible(rect);
    bool cleared = false;
    if (g_RunRoom == nullptr) return false;
    ForEachLayerBackToFront(g_RunRoom, [&](const CLayer* layer) {
        if (!TakesPart(layer, mask)) return;
        SetLayerShader(layer);
        if (setDepth) g_DrawDepth = LayerDrawDepth(layer);
        RunEventOnLayer(layer, number, &cleared, clearFirst);
        ResetLayerShader(layer);
    });
    return cleared;
}

void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    VertexBuilder_Flush();
    GR_Viewport_Set(x, y, width, height);
}

// Begin script and matrices of the active camera; its view size replaces
// the given one and its view rectangle is what culling sees.
void BeginCamera(float* width, float* height)
{
    CCamera* camera = g_CameraManager.GetActive();
    if (camera == nullptr) return;
    camera->RunBeginScript();
    camera->ApplyMatrices();
    g_ViewRect = GRViewRect{camera->m_viewX, camera->m_viewY, camera->m_viewWidth, camera->m_viewHeight, camera->m_angle};
    GR_SetVisibleArea(camera->m_viewX, camera->m_viewY, camera->m_viewWidth, camera->m_viewHeight, camera->m_angle);
    *width = camera->m_viewWidth;
    *height = camera->m_viewHeight;
}

void EndCamera(CCamera* camera)
{
    if (camera != nullptr) camera->RunEndScript();
    g_CameraManager.SetActive(-1);
}

int32_t PortPixels(int32_t value, float scale) { return int32_t(float(value) * scale + 0.5f); }

void DrawView(const CView& view)
{
    float width = float(view.wport);
    float height = float(view.hport);
    int32_t targetTexture = -1;
    if (Surface_Exists(view.surfaceId)) {
        VertexBuilder_Flush();
        g_CameraManager.SetActive(view.cameraId);
        Surface_SetTarget(0, view.surfaceId, -1);
        targetTexture = Surface_GetTexturePage(view.surfaceId);
        width = float(Surface_GetWidth(view.surfaceId));
        height = float(Surface_GetHeight(view.surfaceId));
        GR_Viewport_Set(0, 0, int32_t(width), int32_t(height));
    } else {
        SetViewport(PortPixels(view.xport, g_PortScaleX), PortPixels(view.yport, g_PortScaleY), PortPixels(view.wport, g_PortScaleX),
                    PortPixels(view.hport, g_PortScaleY));
    }
    g_CameraManager.SetActive(view.cameraId);
    BeginCamera(&width, &height);
    DrawTheRoom(Rect2{g_VisibleArea.left, g_VisibleArea.top, g_VisibleArea.right, g_VisibleArea.bottom}, width, height);
    EndCamera(g_CameraManager.SetActive(view.cameraId));
    if (targetTexture >= 0) Surface_ResetTarget();
}

void DrawViews(const CRoom* room)
{
    if (room->m_clearViewportBackground) ClearToWindowColour();
    for (int32_t i = 0; i < ROOM_VIEW_COUNT; ++i) {
        const CView& view = room->m_views[i];
        if (!view.visible) continue;
        g_CurrentView = i;
        const float scaleX = g_PortScaleX;
        const float scaleY = g_PortScaleY;
        DrawView(view);
        g_PortScaleX = scaleX;
        g_PortScaleY = scaleY;
    }
    VertexBuilder_Flush();
}

void DrawWholeRoom(const CRoom* room)
{
    g_CurrentView = 0;
    SetViewport(0, 0, g_ApplicationSurfaceWidth, g_ApplicationSurfaceHeight);
    Render_SetupDefaultCamera(0, 0, float(room->m_width), float(room->m_height), 0);
    float width = float(g_ApplicationSurfaceWidth);
    float height = float(g_ApplicationSurfaceHeight);
    BeginCamera(&width, &height);
    DrawTheRoom(Rect2{g_VisibleArea.left, g_VisibleArea.top, g_VisibleArea.right, g_VisibleArea.bottom}, width, height);
    CCamera* fallback = g_CameraManager.GetCamera(g_DefaultCameraId);
    EndCamera(fallback != nullptr ? fallback : g_CameraManager.GetDefault());
}

// The GUI pass maps the GUI rectangle onto the letterboxed window area.
void ApplyGuiSpace()
{
    const Rect2 range = Render_GetVisibleRange();
    const Rect gui{range.left, range.top, range.right, range.bottom};
    GR_Viewport_Set(0, 0, g_BackBufferWidth, g_BackBufferHeight);
    GR_SetView2D(gui.left, gui.top, gui.right - gui.left, gui.bottom - gui.top, 0);
    SetVisible(gui);
}

void DrawGuiPass()
{
    ApplyGuiSpace();
    const Rect gui{g_VisibleArea.left, g_VisibleArea.top, g_VisibleArea.right, g_VisibleArea.bottom};
    const struct {
        int32_t number;
        int32_t mask;
    } kPasses[] = {{kEventDrawBegin, kMaskGui}, {kEventDrawGuiBegin, kMaskViews}, {-1, kMaskGui},
                   {kEventDrawGui, kMaskViews}, {kEventDrawEnd, kMaskGui},      {kEventDrawGuiEnd, kMaskViews}};
    for (const auto& pass : kPasses) {
        if (pass.number < 0) Render_DrawLayers(gui.left, gui.top, gui.right, gui.bottom, pass.mask);
        else Render_PerformDrawEvent(gui.left, gui.top, gui.right, gui.bottom, kDrawEventType, pass.number, pass.mask);
        UpdateActiveLists();
    }
}

void DrawCursor()
{
    CSprite* sprite = Sprite_Get(g_CursorSprite);
    if (sprite == nullptr) return;
    GRMatrix view;
    GRMatrix projection;
    Matrix_Identity(&view);
    view.m[12] = -float(g_BackBufferWidth / 2);
    view.m[13] = -float(g_BackBufferHeight / 2);
    view.m[14] = 16000.0f;
    Matrix_BuildOrtho(&projection, float(g_BackBufferWidth), -float(g_BackBufferHeight), 1.0f, 32000.0f);
    GR_Matrix_SetWorldViewProjection(nullptr, view.m, projection.m);
    // The cursor is drawn wherever the mouse is, whatever the view shows.
    const bool cullWasDisabled = g_SpriteCullDisabled;
    g_SpriteCullDisabled = true;
    sprite->Draw(0, float(IO_GetDeviceRawX(0)), float(IO_GetDeviceRawY(0)), 1, 1, 0, 0xFFFFFF, 1.0f);
    g_SpriteCullDisabled = cullWasDisabled;
}

} // namespace

Rect2 Render_GetVisibleRange()
{
    const float width = float(g_BackBufferWidth);
    const float height = float(g_BackBufferHeight);
    int32_t guiWidth = g_ApplicationSurfaceEnabled ? g_ApplicationSurfaceWidth : g_BackBufferWidth;
    int32_t guiHeight = g_ApplicationSurfaceEnabled ? g_ApplicationSurfaceHeight : g_BackBufferHeight;
    int32_t left, top, right, bottom;
    Window_GetLetterboxRect(&left, &top, &right, &bottom);
    const float scaleX = float(right - left) / float(guiWidth);
    const float scaleY = float(bottom - top) / float(guiHeight);
    const float offsetX = -(float(right - left) * 0.5f);
    const float offsetY = -(float(bottom - top) * 0.5f);
    return {std::floor((-width * 0.5f - offsetX) / scaleX), std::floor((-height * 0.5f - offsetY) / scaleY),
            std::ceil((width * 0.5f - offsetX) / scaleX), std::ceil((height * 0.5f - offsetY) / scaleY)};
}

void Render_DrawLayerInstance(CInstance* instance) { DrawInstanceElement(instance); }

void Render_DrawLayers(float left, float top, float right, float bottom, int32_t mask)
{
    if (g_RunRoom == nullptr) return;
    SetVisible(Rect{left, top, right, bottom});
    ForEachLayerBackToFront(g_RunRoom, [mask](CLayer* layer) {
        if (!TakesPart(layer, mask)) return;
        g_DrawDepth = LayerDrawDepth(layer);
        Layer_BeginScreenSpace(layer);
        SetLayerShader(layer);
        for (CLayerElement* element = layer->m_firstElement; element != nullptr; element = element->m_next) {
            if (element->m_visible && !DrawElement(layer, element)) break;
        }
        ResetLayerShader(layer);
        Layer_EndScreenSpace(layer);
    });
    VertexBuilder_Flush();
}

void Render_PerformDrawEvent(float left, float top, float right, float bottom, int32_t type, int32_t number, int32_t mask)
{
    if (type != kDrawEventType) return;
    WalkDrawEvent(Rect{left, top, right, bottom}, number, mask, true, false);
}

bool Render_PerformPreDrawEvent(float left, float top, float right, float bottom, int32_t type, int32_t number, bool clear)
{
    if (type != kDrawEventType) return false;
    return WalkDrawEvent(Rect{left, top, right, bottom}, number, ~0, false, clear);
}

void DrawTheRoom(Rect2 rect, float width, float height)
{
    const CRoom* room = g_RunRoom;
    SetVisible(Rect{rect.left, rect.top, rect.right, rect.bottom});
    if (room->m_clearDisplayBuffer) GR_D3D_Clear(0, 1.0f, 0, kClearDepthStencil);
    (void)width; // the UI layers' relayout reads the view size
    (void)height;
    Render_PerformDrawEvent(rect.left, rect.top, rect.right, rect.bottom, kDrawEventType, kEventDrawBegin, kMaskViews);
    UpdateActiveLists();
    Render_DrawLayers(rect.left, rect.top, rect.right, rect.bottom, kMaskViews);
    UpdateActiveLists();
    Render_PerformDrawEvent(rect.left, rect.top, rect.right, rect.bottom, kDrawEventType, kEventDrawEnd, kMaskViews);
    UpdateActiveLists();
}

void DrawRoom()
{
    const CRoom* room = g_RunRoom;
    if (room == nullptr) return;
    ApplicationSurface_Upkeep();
    const bool surface = g_ApplicationSurfaceEnabled && Surface_Exists(g_ApplicationSurface);
    const float width = float(g_BackBufferWidth);
    const float height = float(g_BackBufferHeight);
    const bool preCleared = Render_PerformPreDrawEvent(0, 0, width, height, kDrawEventType, kEventPreDraw, room->m_clearDisplayBuffer);
    UpdateActiveLists();
    bool clearLater = false;
    if (room->m_clearDisplayBuffer && !preCleared) {
        if (surface) clearLater = true;
        else ClearToWindowColour();
    }
    if (surface) Surface_SetTarget(0, g_ApplicationSurface, -1);
    Render_UpdateViews();
    if (room->m_viewsEnabled) DrawViews(room);
    else DrawWholeRoom(room);
    if (surface) Surface_ResetTarget();
    GR_Viewport_Set(0, 0, g_BackBufferWidth, g_BackBufferHeight);
    GR_SetView2D(0, 0, width, height, 0);
    Render_SetupDefaultCamera(0, 0, width, height, 0);
    const float scaleX = g_PortScaleX;
    const float scaleY = g_PortScaleY;
    g_PortScaleX = g_PortScaleY = 1.0f;
    if (clearLater) ClearToWindowColour();
    Render_PerformDrawEvent(0, 0, width, height, kDrawEventType, kEventPostDraw, kMaskViews);
    UpdateActiveLists();
    g_PortScaleX = scaleX;
    g_PortScaleY = scaleY;
    g_DrawDepth = 0;
    if (g_ApplicationSurfaceDrawEnabled && surface)
        Render_DrawApplicationSurface(g_ApplicationSurface, 0, 0, g_BackBufferWidth, g_BackBufferHeight, g_DisplayKeepAspect, true);
    DrawGuiPass();
    // Every set of the frame must have been reset by now.
    if (Surface_StackDepth() != 0) {
        RaiseScriptError("Unbalanced surface stack. You MUST use surface_reset_target() for each set. {%d}\n", Surface_StackDepth());
        return;
    }
    DrawCursor();
    g_CurrentView = 0;
}
