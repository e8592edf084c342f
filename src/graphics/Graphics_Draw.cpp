/*
 * Draws one frame of the running room. DrawRoom runs Pre Draw, renders the views or the whole
 * room, into the application surface if there is one, then runs Post Draw, shows that surface and
 * ends with the GUI pass and the cursor. Views and whole room both go through DrawTheRoom, which
 * puts Render_DrawLayers between the Draw Begin and Draw End walks. The passes share globals such
 * as g_VisibleArea, g_DrawDepth and the port scales, so their order matters. Deferred instance
 * work is flushed between passes, not while layers are being walked.
 */
#include "graphics/Graphics_Draw.h"
#include "debug/Profiler.h"

#include <algorithm>
#include <cmath>

#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Draw_Shared.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Views.h"
#include "graphics/Graphics_WindowViews.h"
#include "graphics_api/opengl/Graphics_DisplayM.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "io/IO_Main.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "option/Option_Main.h"
#include "platform/RunState.h"
#include "room/Room_Layers.h"
#include "room/Room_Layers_Functions.h"
#include "room/Room_Main.h"
#include "shader/Effect_Manager.h"
#include "shader/Shader_Main.h"
#include "sprite/Sprite_Main.h"
#include "variable/Variable_BuiltIn.h"
#include "uilayer/UILayer_Main.h"

namespace {

// Null until Draw_SetPassFlush installs a hook; the passes then simply run with no flush between
// them.
DrawPassFlush s_passFlush = nullptr;

// The deferred instance work that a draw event may leave, flushed after
// each pass as after each step pass.
void FlushAfterPass()
{
    if (s_passFlush != nullptr) s_passFlush();
}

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
// Layer kinds are single bits, so a mask picks several at once. Room layers and the UI layers of
// views are drawn inside each view; screen UI layers are drawn in the GUI pass.
constexpr int32_t kMaskViews = LAYER_KIND_ROOM | LAYER_KIND_UI;
constexpr int32_t kMaskGui = LAYER_KIND_UI_SCREEN;
// Instances carrying both bits are hidden from the layer walk.
constexpr uint32_t kHiddenFromWalk = (1u << 23) | (1u << 24);
// Forced in by OR, so the clear is opaque whatever alpha the stored window colour carries.
constexpr uint32_t kWindowColourAlpha = 0xFF000000u;
constexpr uint32_t kClearDepthStencil = 6;

struct Rect {
    float left, top, right, bottom;
};


// The comparison does two jobs: the visible bit must be set, and the other bits of kDrawnMask must
// all be clear.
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
        // Depth and kind must both match to extend a run. With two room layers A and B followed by
        // a UI layer C, all at depth 0, C is visited first and then A and B.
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
    // The instance is both self and other for its draw events.
    PerformEvent_Safe(instance, instance, kDrawEventType, number);
}

void ResetLayerShader(const CLayer* layer)
{
    // -1 means the layer has no shader. Render_SetLayerShader makes the same test, so a reset
    // happens only where a shader was set.
    if (layer->m_shaderId != -1) F_ShaderReset_Direct();
}

// What a draw pass puts around one layer: screen space, the shader and
// (when asked) the begin and end scripts. Plain calls, not a
// guard: scripts may raise, and the end must not run while unwinding.
void BeginLayer(CLayer* layer, int32_t number, bool scripts)
{
    Layer_BeginScreenSpace(layer);
    Effect_LayerHook(layer, "layer_begin", kDrawEventType, number);
    Render_SetLayerShader(layer->m_shaderId);
    if (scripts) Render_RunLayerScript(layer->m_id, layer->m_beginScript, kDrawEventType, number);
}

void EndLayer(CLayer* layer, int32_t number, bool scripts)
{
    // Undoes BeginLayer in reverse: script, shader, effect hook, screen space. The end script thus
    // still runs under the layer's shader and in its space.
    if (scripts) Render_RunLayerScript(layer->m_id, layer->m_endScript, kDrawEventType, number);
    ResetLayerShader(layer);
    Effect_LayerHook(layer, "layer_end", kDrawEventType, number);
    Layer_EndScreenSpace(layer);
}

void DrawInstanceElement(CInstance* instance)
{
    if (!Drawable(instance)) return;
    CObject* object = Object_Get(instance->i_objectindex);
    if (object == nullptr) return;
    // A Draw event replaces the default drawing, so the sprite is not drawn as well. Without the
    // event the instance's own sprite is drawn, and with neither nothing appears.
    if (Object_HasEvent(object, kDrawEventType, kEventDraw)) return RunEvent(instance, kEventDraw);
    CSprite* sprite = Sprite_Get(instance->i_spriteindex);
    if (sprite == nullptr) return;
    if ((instance->m_Instflags & INSTANCE_SIMPLE_DRAW) != 0) sprite->DrawInstanceSimple(instance);
    else sprite->DrawInstance(instance);
}

// The pending-destruction mark shares the word with the kind, so it is masked off before
// comparing; otherwise a marked element would match no kind.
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
    // Only room layers stop here. On the other kinds a deactivated instance is passed over by
    // Drawable and the walk goes on.
    if (layer->m_kind == LAYER_KIND_ROOM && (instance->m_Instflags & INSTANCE_DEACTIVATED) != 0) return false;
    // An instance a sequence's track draws is drawn there, not here.
    if ((instance->m_Instflags & kHiddenFromWalk) != kHiddenFromWalk) DrawInstanceElement(instance);
    return true;
}

// ---- clip rectangles -----------------------------------------------------------

// The scissor a layer walk started with, and whether an element's clip
// rectangle replaced it.
struct ClipState {
    int32_t saved[4];
    // Borrowed from the element that set it, not owned. Null means the saved scissor applies.
    const float* inForce = nullptr;
};

// Compares the values, not the pointers, so neighbouring elements with equal rectangles share one
// scissor and stay in one batch. Null equals nothing.
bool SameClip(const float* a, const float* b) { return a != nullptr && b != nullptr && std::equal(a, a + 4, b); }

void EndClip(ClipState* clip)
{
    if (clip->inForce == nullptr) return;
    // Vertices still in the batch belong to the clipped elements, so they must be drawn before the
    // scissor changes.
    VertexBuilder_Flush();
    GR_D3D_SetScissor(clip->saved[0], clip->saved[1], clip->saved[2], clip->saved[3]);
    clip->inForce = nullptr;
}

// A kind-2 layer's rectangle is in camera units over the viewport; a kind-4
// layer's goes through the GUI view onto the window.
void ClipToWindow(const CLayer* layer, const float* rect, float* x, float* y, float* width, float* height)
{
    int32_t viewport[4];
    GR_D3D_GetViewport(viewport);
    float sx = 1, sy = 1;
    const CCamera* camera = g_CameraManager.GetActive();
    if (layer->m_kind == LAYER_KIND_UI && camera != nullptr) {
        // A 1280-pixel viewport over a camera 640 units wide gives a scale of 2. The rectangle
        // includes its last unit, so left 10 and right 19 become x 20 and width (19 - 10 + 1) * 2
        // = 20, before any viewport offset.
        sx = float(viewport[2]) / camera->m_viewWidth;
        sy = float(viewport[3]) / camera->m_viewHeight;
    }
    const bool views = g_RunRoom != nullptr && g_RunRoom->m_viewsEnabled;
    const float ox = views ? float(viewport[0]) : 0;
    const float oy = views ? float(viewport[1]) : 0;
    *x = rect[0] * sx + ox;
    *y = rect[1] * sy + oy;
    *width = (rect[2] - rect[0] + 1) * sx;
    *height = (rect[3] - rect[1] + 1) * sy;
    // The steps below are for screen UI layers alone; the other kinds are already in window
    // pixels.
    if (layer->m_kind != LAYER_KIND_UI_SCREEN) return;
    const GRMatrix* view = GR_Matrix_GetPointer(MATRIX_VIEW);
    const float halfWidth = float(g_BackBufferWidth / 2);
    const float halfHeight = float(g_BackBufferHeight / 2);
    // Moves two opposite corners through the view matrix, then shifts the origin from the centre
    // of the back buffer to its corner. All four results are worked out before the outputs are
    // written, because they still read the old x, y, width and height.
    const float x1 = *x * view->m[0] + *y * view->m[4] + view->m[12] + halfWidth;
    const float y1 = *x * view->m[1] + *y * view->m[5] + view->m[13] + halfHeight;
    const float x2 = (*x + *width) * view->m[0] + (*y + *height) * view->m[4] + view->m[12] + halfWidth;
    const float y2 = (*x + *width) * view->m[1] + (*y + *height) * view->m[5] + view->m[13] + halfHeight;
    *x = x1;
    *y = y1;
    *width = x2 - x1;
    *height = y2 - y1;
}

void ApplyClip(const CLayer* layer, const CLayerElement* element, ClipState* clip)
{
    // An element without a rectangle also ends the clip of the one before it, so clips do not run
    // on along the layer.
    if (element->m_clipRect == nullptr) return EndClip(clip);
    if (SameClip(element->m_clipRect, clip->inForce)) return;
    float x, y, width, height;
    ClipToWindow(layer, element->m_clipRect, &x, &y, &width, &height);
    // Draws what was batched under the previous scissor before the new one takes over.
    VertexBuilder_Flush();
    GR_D3D_SetScissor(int32_t(x), int32_t(y), int32_t(width), int32_t(height));
    clip->inForce = element->m_clipRect;
}

// ---- draw events over the layers ------------------------------------------------

struct DrawEventPass {
    int32_t number;
    int32_t mask;
    bool preDraw; // no mask, no drawing depth, scripts always, a clear first
    // Asks for a clear just before the first event that really runs. If no instance has the event,
    // cleared stays false and the caller knows the clear is still to be done.
    bool clear;
    bool cleared = false;
};

void RunPassEvent(DrawEventPass* pass, CInstance* instance)
{
    if (pass->clear && !pass->cleared) {
        ClearToWindowColour();
        pass->cleared = true;
    }
    RunEvent(instance, pass->number);
}

// One layer's instances for a draw event; on an ordinary layer a
// deactivated instance or another element kind ends it.
void RunEventOnLayer(const CLayer* layer, DrawEventPass* pass)
{
    const bool ordinary = layer->m_kind == LAYER_KIND_ROOM;
    for (CLayerElement* element = layer->m_firstElement; element != nullptr; element = element->m_next) {
        if (ElementKind(element) != ELEMENT_INSTANCE) {
            // On a room layer the active instances come first, so nothing after another kind of
            // element can take part. Other layers mix their elements and must be searched to the
            // end.
            if (ordinary) return;
            continue;
        }
        CInstance* instance = static_cast<CLayerInstanceElement*>(element)->m_instance;
        if (instance == nullptr) continue;
        if (ordinary && (instance->m_Instflags & INSTANCE_DEACTIVATED) != 0) return;
        if (Drawable(instance) && HasEvent(instance, pass->number)) RunPassEvent(pass, instance);
    }
}

void WalkAllLayers(DrawEventPass* pass)
{
    // Pre Draw always offers the layer scripts a run; the other events do so only once the shared
    // script instance exists.
    const bool scripts = pass->preDraw || g_LayerScriptInstance != nullptr;
    ForEachLayerBackToFront(g_RunRoom, [&](CLayer* layer) {
        if (!TakesPart(layer, pass->mask)) return;
        BeginLayer(layer, pass->number, scripts);
        if (!pass->preDraw) g_DrawDepth = LayerDrawDepth(layer);
        RunEventOnLayer(layer, pass);
        EndLayer(layer, pass->number, scripts);
    });
}

// The bits that rule an instance out: a node with either one set is not counted as live.
constexpr uint32_t kLiveMask = INSTANCE_DESTROYED | INSTANCE_DESTROY_QUEUED;

enum class Candidates { None, One, Many };

// With one object having the event and one live instance of it, that
// instance is the whole pass.
Candidates FindOnlyCandidate(int32_t number, CInstance** candidate)
{
    const int32_t objects = ObjectLists_Count(kDrawEventType, number);
    if (objects == 0) return Candidates::None;
    // Several objects with the event are enough to choose the full walk, without looking at their
    // instances.
    if (objects > 1) return Candidates::Many;
    CObject* object = Object_Get(g_EventObjectList[kDrawEventType][number].objects[0]);
    if (object == nullptr) return Candidates::None;
    *candidate = nullptr;
    // Stops at the second live instance. Invisible and deactivated ones count too;
    // RunOnlyCandidate tests for those later.
    for (auto* node = object->m_instances.First(); node != nullptr && node->value != nullptr; node = node->next) {
        if ((node->value->m_Instflags & kLiveMask) != 0) continue;
        if (*candidate != nullptr) return Candidates::Many;
        *candidate = node->value;
    }
    return *candidate != nullptr ? Candidates::One : Candidates::None;
}

void RunOnlyCandidate(CInstance* instance, DrawEventPass* pass)
{
    // An instance on no layer has no place in the draw order, so it gets no draw event, just as
    // the full walk would never meet it.
    if ((instance->m_Instflags & INSTANCE_ON_LAYER) == 0) return;
    CLayer* layer = Layer_Find(g_RunRoom, instance->m_layerId);
    if (layer == nullptr || !TakesPart(layer, pass->mask)) return;
    // WalkDrawEvent comes here only while g_LayerScriptInstance is null, so running scripts for
    // Pre Draw alone matches the rule in WalkAllLayers. The layer's begin and end steps run even
    // if the instance then fails the test below.
    BeginLayer(layer, pass->number, pass->preDraw);
    // Pre Draw does not look at the deactivated flag here.
    const uint32_t tested = pass->preDraw ? kDrawnMask & ~uint32_t(INSTANCE_DEACTIVATED) : kDrawnMask;
    if ((instance->m_Instflags & tested) == INSTANCE_VISIBLE && HasEvent(instance, pass->number)) {
        if (!pass->preDraw) g_DrawDepth = LayerDrawDepth(layer);
        RunPassEvent(pass, instance);
    }
    EndLayer(layer, pass->number, pass->preDraw);
}

// The pass is taken by value, so its cleared mark belongs to this one walk. The result tells
// whether the walk made the clear.
bool WalkDrawEvent(const Rect& rect, DrawEventPass pass)
{
    SetVisible(rect);
    if (g_RunRoom == nullptr) return false;
    // Once layer scripts are in use the shortcut below is left out: a layer's scripts must run
    // even when none of its instances has the event.
    if (g_LayerScriptInstance != nullptr) {
        WalkAllLayers(&pass);
        return pass.cleared;
    }
    CInstance* candidate = nullptr;
    switch (FindOnlyCandidate(pass.number, &candidate)) {
    case Candidates::None: return false;
    case Candidates::One: RunOnlyCandidate(candidate, &pass); break;
    case Candidates::Many: WalkAllLayers(&pass); break;
    }
    return pass.cleared;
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
    // Runs before the matrices are applied and the view is read, so a script that moves the camera
    // affects this very draw.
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
    // Leaves no camera active, so the next pass has to choose its own.
    g_CameraManager.SetActive(-1);
}

// Rounds to the nearest pixel: 5 at scale 0.5 is 2.5, which gives 3 where plain truncation would
// give 2.
int32_t PortPixels(int32_t value, float scale) { return int32_t(float(value) * scale + 0.5f); }

void DrawView(const CView& view)
{
    // The size starts as the port's, becomes the surface's when the view has one, and gives way to
    // the camera's view size in BeginCamera if a camera is active.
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
        // A view with its own surface fills it from the corner; its port position and the port
        // scales play no part.
        GR_Viewport_Set(0, 0, int32_t(width), int32_t(height));
    } else {
        SetViewport(PortPixels(view.xport, g_PortScaleX), PortPixels(view.yport, g_PortScaleY), PortPixels(view.wport, g_PortScaleX),
                    PortPixels(view.hport, g_PortScaleY));
    }
    g_CameraManager.SetActive(view.cameraId);
    BeginCamera(&width, &height);
    // UI layers of views fill the view being drawn.
    UILayer_RelayoutAll({0, 0, width, height}, LAYER_KIND_UI);
    DrawTheRoom(Rect2{g_VisibleArea.left, g_VisibleArea.top, g_VisibleArea.right, g_VisibleArea.bottom}, width, height);
    // Scripts may have switched cameras while the room was drawn, so the view's own one is made
    // active again and its end script is the one that runs.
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
        // Drawing a view may change the port scales; putting them back keeps one view from
        // affecting the size of the next.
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
    // The default camera covers the whole room while the viewport covers the whole application
    // surface, so a 640-wide room on a 1280-wide surface is drawn at twice its size.
    Render_SetupDefaultCamera(0, 0, float(room->m_width), float(room->m_height), 0);
    float width = float(g_ApplicationSurfaceWidth);
    float height = float(g_ApplicationSurfaceHeight);
    BeginCamera(&width, &height);
    UILayer_RelayoutAll({0, 0, width, height}, LAYER_KIND_UI);
    DrawTheRoom(Rect2{g_VisibleArea.left, g_VisibleArea.top, g_VisibleArea.right, g_VisibleArea.bottom}, width, height);
    CCamera* fallback = g_CameraManager.GetCamera(g_DefaultCameraId);
    EndCamera(fallback != nullptr ? fallback : g_CameraManager.GetDefault());
}

void DrawGuiPass()
{
    g_DrawingGui = true;
    Render_RestoreGuiView();
    // Copied once, so the whole table of passes gets the same area even if a script changes the
    // global on the way.
    const Rect gui{g_VisibleArea.left, g_VisibleArea.top, g_VisibleArea.right, g_VisibleArea.bottom};
    UILayer_RelayoutAll({gui.left, gui.top, gui.right, gui.bottom}, LAYER_KIND_UI_SCREEN);
    // Run in this order. Draw Begin and Draw End go to the screen UI layers, which DrawTheRoom
    // leaves out, and the Draw GUI events go to the instances on room and view UI layers. The
    // entry with -1 is no event: it draws the screen UI layers themselves.
    const struct {
        int32_t number;
        int32_t mask;
    } kPasses[] = {{kEventDrawBegin, kMaskGui}, {kEventDrawGuiBegin, kMaskViews}, {-1, kMaskGui},
                   {kEventDrawGui, kMaskViews}, {kEventDrawEnd, kMaskGui},      {kEventDrawGuiEnd, kMaskViews}};
    for (const auto& pass : kPasses) {
        if (pass.number < 0) Render_DrawLayers(gui.left, gui.top, gui.right, gui.bottom, pass.mask);
        else Render_PerformDrawEvent(gui.left, gui.top, gui.right, gui.bottom, kDrawEventType, pass.number, pass.mask);
        FlushAfterPass();
    }
    g_DrawingGui = false;
}

void DrawCursor()
{
    CSprite* sprite = Sprite_Get(g_CursorSprite);
    if (sprite == nullptr) return;
    // The mouse position below is a raw device position, so the view left by the GUI pass must be
    // replaced first.
    GR_Matrix_SetBackBufferSpace();
    // The cursor is drawn wherever the mouse is, whatever the view shows.
    const bool cullWasDisabled = g_SpriteCullDisabled;
    g_SpriteCullDisabled = true;
    // Its subimage follows the frames drawn, so an animated cursor plays.
    sprite->Draw(float(g_DrawCounter), float(IO_GetDeviceRawX(0)), float(IO_GetDeviceRawY(0)), 1, 1, 0, 0xFFFFFF, 1.0f);
    g_SpriteCullDisabled = cullWasDisabled;
}

} // namespace

// Applies the same visibility and Draw event rules as the layer walk but not the hidden-from-walk
// test, which sits in DrawElement. Instances left out there can still be drawn through here.
void Render_DrawLayerInstance(CInstance* instance) { DrawInstanceElement(instance); }

void Render_DrawLayers(float left, float top, float right, float bottom, int32_t mask)
{
    if (g_RunRoom == nullptr) return;
    SetVisible(Rect{left, top, right, bottom});
    ForEachLayerBackToFront(g_RunRoom, [mask](CLayer* layer) {
        if (!TakesPart(layer, mask)) return;
        // Set before BeginLayer, so the begin script already draws at the layer's depth.
        g_DrawDepth = LayerDrawDepth(layer);
        BeginLayer(layer, kEventDraw, true);
        ClipState clip;
        // Taken anew for each layer after its begin script, so EndClip returns to the scissor in
        // force when this layer's elements started.
        GR_D3D_GetScissor(clip.saved);
        for (CLayerElement* element = layer->m_firstElement; element != nullptr; element = element->m_next) {
            if (!element->m_visible) continue;
            ApplyClip(layer, element, &clip);
            // Leaves only the element loop; the clip and the layer are still ended below.
            if (!DrawElement(layer, element)) break;
        }
        // Comes before EndLayer so that the end script is not cut to the last element's rectangle.
        EndClip(&clip);
        EndLayer(layer, kEventDraw, true);
    });
    VertexBuilder_Flush();
}

void Render_PerformDrawEvent(float left, float top, float right, float bottom, int32_t type, int32_t number, int32_t mask)
{
    if (type != kDrawEventType) return;
    WalkDrawEvent(Rect{left, top, right, bottom}, DrawEventPass{number, mask, false, false});
}

bool Render_PerformPreDrawEvent(float left, float top, float right, float bottom, int32_t type, int32_t number, bool clear)
{
    if (type != kDrawEventType) return false;
    // The mask ~0 admits all layer kinds, and the result tells DrawRoom whether the clear was
    // already made.
    return WalkDrawEvent(Rect{left, top, right, bottom}, DrawEventPass{number, ~0, true, clear});
}

void Render_SetLayerShader(int32_t shader)
{
    if (shader != -1) F_ShaderSet_Direct(shader);
}

void Render_RunLayerScript(int32_t layerId, const RValue& script, int32_t type, int32_t number)
{
    // Returns before the script instance is made, so a room without layer scripts keeps the
    // single-candidate shortcut in WalkDrawEvent.
    if (!Script_SlotNamesScript(script)) return;
    Layer_EnsureScriptInstance();
    CInstance* self = g_LayerScriptInstance;
    CurrentEventGuard guard;
    g_EventObject = layerId;
    g_EventType = type;
    g_EventNumber = number;
    // The script sees itself on the layer it runs for.
    const uint32_t flags = self->m_Instflags;
    // One instance serves the scripts of all layers, so its flags and layer are lent for this call
    // and put back afterwards.
    const int32_t ownLayer = self->m_layerId;
    self->m_Instflags |= INSTANCE_ON_LAYER;
    self->m_layerId = layerId;
    Script_RunSlot(script, self);
    self->m_Instflags = flags;
    self->m_layerId = ownLayer;
}

void DrawTheRoom(Rect2 rect, float width, float height)
{
    const ProfilerScope profile(PROFILE_DRAW_THE_ROOM);
    const CRoom* room = g_RunRoom;
    SetVisible(Rect{rect.left, rect.top, rect.right, rect.bottom});
    // Done for each view, so depth left by one view cannot hide what the next one draws over it.
    if (room->m_clearDisplayBuffer) GR_D3D_Clear(0, 1.0f, 0, kClearDepthStencil);
    (void)width; // the UI layers' relayout reads the view size
    (void)height;
    Render_PerformDrawEvent(rect.left, rect.top, rect.right, rect.bottom, kDrawEventType, kEventDrawBegin, kMaskViews);
    FlushAfterPass();
    Render_DrawLayers(rect.left, rect.top, rect.right, rect.bottom, kMaskViews);
    FlushAfterPass();
    Render_PerformDrawEvent(rect.left, rect.top, rect.right, rect.bottom, kDrawEventType, kEventDrawEnd, kMaskViews);
    FlushAfterPass();
}

void DrawRoom()
{
    const ProfilerScope profile(PROFILE_DRAW_ROOM);
    const CRoom* room = g_RunRoom;
    if (room == nullptr) return;
    g_DrawingGui = false; // an error may have left the last GUI pass early
    ApplicationSurface_Upkeep();
    // Decided once for the frame: the target set and reset below stay paired even if a draw event
    // switches the application surface off in between.
    const bool surface = g_ApplicationSurfaceEnabled && Surface_Exists(g_ApplicationSurface);
    const float width = float(g_BackBufferWidth);
    const float height = float(g_BackBufferHeight);
    const bool preCleared = Render_PerformPreDrawEvent(0, 0, width, height, kDrawEventType, kEventPreDraw, room->m_clearDisplayBuffer);
    FlushAfterPass();
    bool clearLater = false;
    if (room->m_clearDisplayBuffer && !preCleared) {
        // With the application surface in use the room does not touch the back buffer, so its
        // clear can wait. Without it the room is drawn straight onto the back buffer, which has to
        // be cleared now.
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
    // Post Draw works in back buffer pixels, so the port scales are 1 for it and are restored
    // after the flush.
    g_PortScaleX = g_PortScaleY = 1.0f;
    // Must follow the target reset, or it would wipe the application surface, and come before Post
    // Draw, whose drawing it would otherwise erase.
    if (clearLater) ClearToWindowColour();
    Render_PerformDrawEvent(0, 0, width, height, kDrawEventType, kEventPostDraw, kMaskViews);
    FlushAfterPass();
    g_PortScaleX = scaleX;
    g_PortScaleY = scaleY;
    g_DrawDepth = 0;
    if (g_ApplicationSurfaceDrawEnabled && surface)
        Render_DrawApplicationSurface(g_ApplicationSurface, 0, 0, g_BackBufferWidth, g_BackBufferHeight, g_DisplayKeepAspect, true);
    DrawGuiPass();
    // Every set of the frame must have been reset by now.
    if (Surface_StackDepth() != 0) {
        // After this error the cursor is not drawn and g_CurrentView keeps its value.
        RaiseScriptError("Unbalanced surface stack. You MUST use surface_reset_target() for each set. {%d}\n", Surface_StackDepth());
        return;
    }
    DrawCursor();
    g_CurrentView = 0;
}

// Holds a single hook: a second call replaces the first, and null turns the flush off.
void Draw_SetPassFlush(DrawPassFlush flush) { s_passFlush = flush; }
