/*
 * Keeps surfaces in a table keyed by id, creates and releases their texture pages, and redirects
 * drawing into them through a stack of saved target states. Creation registers a record first and
 * fills in its pages afterwards; resizing releases the pages and runs creation again on the same
 * id. Setting slot 0 saves the current targets, viewport, view and camera before switching, and a
 * reset puts the top entry back. The current target ids and the stack are shared by the set,
 * reset, release and in-use paths, so they must change together. The draw functions look up the
 * colour page and hand it to the texture page drawing.
 */
#include "graphics/Graphics_Surface.h"

#include <algorithm>
#include <cstring>

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Bitmap32.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_TextureDraw.h"
#include "graphics/Graphics_Views.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "platform/Console.h"
#include "platform/Hash.h"
#include "platform/MemoryManager.h"

// The size getters answer these two for the application surface instead of reading its record.
// They are -1 until that surface is first created, and 1 by 1 after a failed creation or while a
// resize is under way.
int32_t g_ApplicationSurfaceWidth = -1;
int32_t g_ApplicationSurfaceHeight = -1;
bool g_SurfaceDepthEnabled = true;

namespace {

constexpr int32_t kSurfaceBuckets = 128;
constexpr int32_t kNoCamera = -1;
// Differs from kNoCamera because the reset treats them differently: -1 makes the manager forget
// its active camera, while -2 leaves whichever camera is active in place.
constexpr int32_t kCameraDestroyed = -2;

// The drawing state of the moment before a set. The view rectangle and both matrices are kept
// because a camera's matrices can differ from what its rectangle alone would give.
struct SurfaceStackEntry {
    int32_t viewport[4];
    float viewX, viewY, viewWidth, viewHeight, viewAngle;
    GRMatrix view;
    GRMatrix projection;
    int32_t cameraId;
    bool spriteCull;
    int32_t colourIds[RENDER_TARGET_SLOTS];
    int32_t depthId;
};

// Empties the table bucket by bucket, taking the first node until none is left. Pages are not
// released here, so Surface_Release has to run on the records beforehand if their textures are to
// go too.
void FreeRecords(CHash<Surface>& table)
{
    for (int32_t b = 0; b < table.BucketCount(); ++b) {
        while (auto* node = table.FirstNode(b)) {
            // The record pointer is copied out before the unlink, after which the node is no
            // longer touched.
            Surface* surface = node->value;
            table.Unlink(node);
            MEM_FREE(surface);
        }
    }
}

// The table owns its records: an exit that skips the graphics shutdown (an
// uncaught error ends the process) still gives them back.
struct SurfaceTable {
    CHash<Surface> records{kSurfaceBuckets};
    ~SurfaceTable() { FreeRecords(records); }
};

// The table is built on the first call, so code running during static initialisation can already
// use it, and it is destroyed at normal process exit.
CHash<Surface>& Table()
{
    static SurfaceTable table;
    return table.records;
}

int32_t s_nextId = 0;
// These mirror what is bound on the device, with -1 for no surface. Comparing against them lets a
// set or reset skip the device switch when nothing changes.
int32_t s_currentColour[RENDER_TARGET_SLOTS] = {-1, -1, -1, -1};
int32_t s_currentDepth = -1;
// Entries hold the state from before each set. Setting surface 3 and then 7 on slot 0 stores -1
// and then 3 here while 7 is current; two resets bring back 3 and then -1.
SurfaceStackEntry s_stack[SURFACE_STACK_SIZE];
int32_t s_stackDepth = 0;

bool IsApplicationSurface(int32_t id) { return id == g_ApplicationSurface; }

bool HoldsTarget(const int32_t colour[RENDER_TARGET_SLOTS], int32_t depth, int32_t id)
{
    return (id >= 0 && depth == id) || std::count(colour, colour + RENDER_TARGET_SLOTS, id) > 0;
}

bool IsCurrentTarget(int32_t id) { return HoldsTarget(s_currentColour, s_currentDepth, id); }

// Skips ids that are still live, then moves past the one it returns. With the counter at 5 and ids
// 5 and 6 live, it returns 7 and leaves the counter at 8.
int32_t TakeNextId()
{
    while (Table().Find(s_nextId) != nullptr) ++s_nextId;
    return s_nextId++;
}

void RemoveRecord(int32_t id) { Table().Delete(id, HASH_OWNERSHIP_FREE); }

// Undoes a creation that got no texture. The record goes away even when the id was being reused,
// so a failed resize ends the surface and its id no longer exists.
int32_t FailCreation(int32_t id)
{
    if (IsApplicationSurface(id)) {
        g_ApplicationSurfaceWidth = 1;
        g_ApplicationSurfaceHeight = 1;
    }
    RemoveRecord(id);
    return -1;
}

// A render target reads transparent black the first time it is drawn into,
// whatever the device left in new memory.
void ClearOnFirstUse(GRTexture* colour, GRTexture* depth)
{
    const bool clearColour = colour != nullptr && (colour->flags & TEXTURE_CLEAR_ON_FIRST_USE) != 0;
    const bool clearDepth = depth != nullptr && (depth->flags & TEXTURE_CLEAR_ON_FIRST_USE) != 0;
    if (!clearColour && !clearDepth) return;
    // The clear takes no texture and works on whatever is bound, so callers bind the targets
    // first. Bit 1 selects colour and bits 6 select depth: a new colour page with an already used
    // depth page sends 1, two new pages send 7.
    GR_D3D_Clear(0, 1.0f, 0, (clearColour ? 1u : 0u) | (clearDepth ? 6u : 0u));
    if (colour != nullptr) colour->flags &= ~TEXTURE_CLEAR_ON_FIRST_USE;
    if (depth != nullptr) depth->flags &= ~TEXTURE_CLEAR_ON_FIRST_USE;
}

// Must run before the viewport, camera or target ids are changed, since it reads all of them live.
SurfaceStackEntry CaptureEntry()
{
    SurfaceStackEntry entry{};
    GR_D3D_GetViewport(entry.viewport);
    if (const CCamera* camera = g_CameraManager.GetActive()) {
        entry.viewX = camera->m_viewX;
        entry.viewY = camera->m_viewY;
        entry.viewWidth = camera->m_viewWidth;
        entry.viewHeight = camera->m_viewHeight;
        entry.viewAngle = camera->m_angle;
        entry.view = camera->m_view;
        entry.projection = camera->m_proj;
        entry.cameraId = camera->m_id;
    } else {
        entry.viewX = g_ViewRect.x;
        entry.viewY = g_ViewRect.y;
        entry.viewWidth = g_ViewRect.w;
        entry.viewHeight = g_ViewRect.h;
        entry.viewAngle = g_ViewRect.angle;
        // With no active camera there are no matrices to copy; the view rectangle saved above is
        // what RestoreView works from.
        entry.cameraId = kNoCamera;
    }
    entry.spriteCull = !g_SpriteCullDisabled;
    std::copy_n(s_currentColour, RENDER_TARGET_SLOTS, entry.colourIds);
    entry.depthId = s_currentDepth;
    return entry;
}

// Does no bounds check of its own; Surface_SetTarget refuses a full stack before any path reaches
// this.
void PushEntry(const SurfaceStackEntry& entry) { s_stack[s_stackDepth++] = entry; }

void SetCurrentTargets(const int32_t colour[RENDER_TARGET_SLOTS], int32_t depth)
{
    std::copy_n(colour, RENDER_TARGET_SLOTS, s_currentColour);
    s_currentDepth = depth;
}

// Extra slots push no entry. They are undone by the reset of the enclosing slot 0 set, whose entry
// holds the ids of every slot as they were before it.
bool SetSecondaryTarget(int32_t slot, int32_t id, GRTexture* colour, bool changed)
{
    if (!changed) return true;
    s_currentColour[slot] = id;
    const bool bound = GR_RenderTarget_Set(slot, colour, nullptr);
    ClearOnFirstUse(colour, nullptr);
    return bound;
}

// Switches slot 0 and its depth buffer, and pushes exactly one entry on success. The entry is
// captured first because the viewport and default camera set further down overwrite what it saves.
bool SetPrimaryTarget(int32_t id, int32_t depthId, const Surface& surface, GRTexture* colour, GRTexture* depth, bool changed)
{
    const SurfaceStackEntry entry = CaptureEntry();
    // Setting the surface that is already current still needs its own reset, so an entry is pushed
    // although the device is left alone. The matching reset then finds equal targets and skips the
    // device pop.
    if (!changed) {
        PushEntry(entry);
        return true;
    }
    if (!GR_RenderTarget_Push()) {
        RaiseScriptErrorText("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (!GR_RenderTarget_Set(0, colour, depth)) {
        // Nothing of this set may stay behind: no reset will pop it.
        GR_RenderTarget_Pop();
        g_OutputConsole.Output("surface_set_target failing as SetRenderTarget failed %d\n", s_stackDepth);
        return false;
    }
    PushEntry(entry);
    int32_t colourIds[RENDER_TARGET_SLOTS];
    // The other slots keep their current ids; slot 0 alone is replaced.
    std::copy_n(s_currentColour, RENDER_TARGET_SLOTS, colourIds);
    colourIds[0] = id;
    SetCurrentTargets(colourIds, depthId);
    // The new target starts with a viewport and default camera covering the whole surface, so (0,
    // 0) is its top-left corner whatever view was active before.
    GR_Viewport_Set(0, 0, surface.width, surface.height);
    Render_SetupDefaultCamera(0, 0, float(surface.width), float(surface.height), 0);
    ClearOnFirstUse(colour, depth);
    return true;
}

// Tells the reset whether the device has to switch back. An entry pushed by setting the same
// surface again compares equal and needs no device pop.
bool EntryChangesTargets(const SurfaceStackEntry& entry)
{
    if (entry.depthId != s_currentDepth) return true;
    return !std::equal(entry.colourIds, entry.colourIds + RENDER_TARGET_SLOTS, s_currentColour);
}

// Puts back the matrices exactly as they were saved, which matters when they were set directly and
// do not follow from the camera's position and size.
void RestoreCamera(CCamera* camera, const SurfaceStackEntry& entry)
{
    camera->SetViewMatrix(entry.view);
    camera->SetProjMatrix(entry.projection);
    camera->m_dirty = false;
    camera->ApplyMatrices();
}

// Tries the saved camera first. A camera other than the default one is complete once its matrices
// are back; the default camera, a missing one or none at all goes on to the plain 2D view below.
void RestoreView(const SurfaceStackEntry& entry)
{
    GR_Viewport_Set(entry.viewport[0], entry.viewport[1], entry.viewport[2], entry.viewport[3]);
    if (entry.cameraId != kNoCamera && entry.cameraId != kCameraDestroyed) {
        if (CCamera* camera = g_CameraManager.GetCamera(entry.cameraId)) {
            g_CameraManager.SetActive(entry.cameraId);
            RestoreCamera(camera, entry);
            if (camera != g_CameraManager.GetDefault()) return;
        }
    }
    // No camera was active when the entry was pushed: the set made the
    // default camera active, and its matrices are not what was drawn with.
    if (entry.cameraId == kNoCamera) g_CameraManager.ForgetActive();
    // The 2D view comes first and the saved matrices are applied after it, so the matrices have
    // the last word when a camera is still active.
    GR_SetView2D(entry.viewX, entry.viewY, entry.viewWidth, entry.viewHeight, entry.viewAngle);
    if (CCamera* camera = g_CameraManager.GetActive()) RestoreCamera(camera, entry);
}

} // namespace

// A reuseId of 0 or more rebuilds that existing record and fails if there is none; a negative one
// makes a new record. On reuse the old page ids are overwritten without being released, so the
// caller must have called Surface_Release first. Returns the id, or -1 on failure.
int32_t Surface_Create(int32_t width, int32_t height, int32_t reuseId, int32_t format)
{
    Surface* surface = nullptr;
    if (reuseId >= 0) {
        surface = Table().Find(reuseId);
        if (surface == nullptr) return -1;
    } else {
        surface = static_cast<Surface*>(MEM_ALLOC(sizeof(Surface)));
        *surface = Surface{TakeNextId(), -1, -1, 0, 0};
        Table().Insert(surface->id, surface);
    }
    const int32_t id = surface->id;
    const int32_t colour = TexturePage_CreateRenderTarget(width, height, true, false, format);
    if (colour < 0) return FailCreation(id);
    int32_t depth = -1;
    if (g_SurfaceDepthEnabled) {
        depth = TexturePage_CreateRenderTarget(width, height, false, false, SURFACE_FORMAT_DEPTH);
        if (depth < 0) {
            // Without its depth page the surface is given up as a whole, so the colour page made
            // just above has to be released here; the record does not know it yet.
            TexturePage_Release(colour);
            return FailCreation(id);
        }
    }
    *surface = Surface{id, colour, depth, width, height};
    if (IsApplicationSurface(id)) {
        g_ApplicationSurfaceWidth = width;
        g_ApplicationSurfaceHeight = height;
    }
    return id;
}

// Replaces the pages under the same id, so ids held by scripts stay valid while the pixels are
// lost. A surface that is current or saved anywhere in the stack is refused, because a later reset
// would bind its old target again.
bool Surface_Resize(int32_t id, int32_t width, int32_t height)
{
    if (Surface_IsTargetInUse(id)) {
        RaiseScriptErrorText("Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface stack.");
        return false;
    }
    // Read before the release, since the format comes from the colour texture itself.
    const int32_t format = Surface_GetFormat(id);
    VertexBuilder_Flush();
    Surface* surface = Surface_Release(id);
    if (surface == nullptr) return false;
    // While the pages are being recreated the record shows no colour page and no size, so a lookup
    // in between does not reach the released texture.
    surface->colourPage = -1;
    surface->width = 0;
    surface->height = 0;
    if (IsApplicationSurface(id)) {
        g_ApplicationSurfaceWidth = 1;
        g_ApplicationSurfaceHeight = 1;
    }
    return Surface_Create(width, height, id, format) >= 0;
}

// The application surface is kept unless the caller forces it. An unknown id is ignored.
void Surface_Free(int32_t id, bool force)
{
    if (IsApplicationSurface(id) && !force) return;
    if (Table().Find(id) == nullptr) return;
    // Vertices already queued may draw from the pages about to be released, so they are sent out
    // first.
    VertexBuilder_Flush();
    Surface_Release(id);
    RemoveRecord(id);
}

// Releases the pages but leaves the record in the table with its old page ids. The caller must
// then either remove the record or give it new pages. Returns null for an unknown id.
Surface* Surface_Release(int32_t id)
{
    Surface* surface = Table().Find(id);
    if (surface == nullptr) return nullptr;
    // A bound target is popped before its textures go, so drawing returns to the previous target.
    if (IsCurrentTarget(id)) Surface_ResetTarget();
    TexturePage_Release(surface->colourPage);
    TexturePage_Release(surface->depthPage);
    return surface;
}

void Surface_FreeAll()
{
    CHash<Surface>& table = Table();
    for (int32_t b = 0; b < table.BucketCount(); ++b) {
        // Releasing leaves the nodes linked, so walking the chain here is unaffected; the records
        // themselves are freed in one go afterwards.
        for (auto* node = table.FirstNode(b); node != nullptr; node = node->next) Surface_Release(node->key);
    }
    FreeRecords(table);
    g_ApplicationSurface = APPLICATION_SURFACE_NONE;
}

bool Surface_Exists(int32_t id) { return Table().Find(id) != nullptr; }

int32_t Surface_SlotCount() { return s_nextId; }

int32_t Surface_Count() { return Table().Count(); }

Surface* Surface_Get(int32_t id) { return Table().Find(id); }

// An unknown id answers -1. The application surface answers from its global, even in the middle of
// being recreated.
int32_t Surface_GetWidth(int32_t id)
{
    if (IsApplicationSurface(id)) return g_ApplicationSurfaceWidth;
    const Surface* surface = Surface_Get(id);
    return surface != nullptr ? surface->width : -1;
}

int32_t Surface_GetHeight(int32_t id)
{
    if (IsApplicationSurface(id)) return g_ApplicationSurfaceHeight;
    const Surface* surface = Surface_Get(id);
    return surface != nullptr ? surface->height : -1;
}

int32_t Surface_GetTexturePage(int32_t id)
{
    const Surface* surface = Surface_Get(id);
    return surface != nullptr ? surface->colourPage : -1;
}

int32_t Surface_GetDepthTexturePage(int32_t id)
{
    const Surface* surface = Surface_Get(id);
    return surface != nullptr ? surface->depthPage : -1;
}

bool Surface_HasDepth(int32_t id) { return Surface_GetDepthTexturePage(id) != -1; }

// Answers 0 both for an unknown id and for a page without a texture.
int32_t Surface_GetFormat(int32_t id)
{
    const Surface* surface = Surface_Get(id);
    if (surface == nullptr) return 0;
    const GRTexture* texture = TexturePage_GetTexture(surface->colourPage);
    return texture != nullptr ? texture->format : 0;
}

// The depth format 8 lies just below the range 9 to 15, so it is not accepted as a colour format.
bool Surface_IsValidFormat(int32_t format) { return format == SURFACE_RGBA8 || (format >= 9 && format <= 15); }

const char* Surface_FormatName(int32_t format)
{
    switch (format) {
    case 6: return "surface_rgba8unorm";
    case 9: return "surface_r16float";
    case 10: return "surface_r32float";
    case 11: return "surface_rgba4unorm";
    case 12: return "surface_r8unorm";
    case 13: return "surface_rg8unorm";
    case 14: return "surface_rgba16float";
    case 15: return "surface_rgba32float";
    default: return "surface_unknown";
    }
}

// Does all its checks before touching any target, so a call refused here leaves the current
// targets and the stack as they were. Slot 0 binds colour and depth and pushes an entry; higher
// slots bind a colour page alone.
bool Surface_SetTarget(int32_t slot, int32_t id, int32_t depthId)
{
    // Slot 0 without a depth surface uses its own: setting surface 5 with depth -1 is the same as
    // setting 5 with depth 5.
    if (slot == 0 && depthId == -1) depthId = id;
    if (slot < 0 || slot >= RENDER_TARGET_SLOTS) {
        g_OutputConsole.Output("surface_set_target failing as stage not valid %d %d\n", slot, s_stackDepth);
        return false;
    }
    const bool changed = id != s_currentColour[slot] || (slot == 0 && depthId != s_currentDepth);
    if (changed) {
        if (g_pGraphicsDevice == nullptr) {
            g_OutputConsole.Output("surface_set_target failing as graphics are not valid %d\n", s_stackDepth);
            return false;
        }
        // Geometry queued so far belongs to the old target and must be drawn before the switch.
        VertexBuilder_Flush();
    }
    const Surface* surface = Surface_Get(id);
    if (surface == nullptr) {
        RaiseScriptErrorText("Trying to set a surface target that does not exist.");
        return false;
    }
    GRTexture* depth = nullptr;
    if (depthId != -1) {
        const Surface* depthSurface = Surface_Get(depthId);
        if (depthSurface == nullptr) {
            RaiseScriptErrorText("Trying to use a depth buffer of a surface target that does not exist.");
            return false;
        }
        depth = TexturePage_GetTexture(depthSurface->depthPage);
    }
    GRTexture* colour = TexturePage_GetTexture(surface->colourPage);
    if (colour == nullptr) {
        g_OutputConsole.Output("surface_set_target failing as texture is NULL\n");
        return false;
    }
    if (s_stackDepth >= SURFACE_STACK_SIZE) {
        RaiseScriptErrorText("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    if (slot != 0) return SetSecondaryTarget(slot, id, colour, changed);
    return SetPrimaryTarget(id, depthId, *surface, colour, depth, changed);
}

// Pops one entry and restores what it saved. Fails without popping when the stack is empty, or
// when the targets would change and there is no device.
bool Surface_ResetTarget()
{
    if (s_stackDepth == 0) {
        RaiseScriptErrorText("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    // Still readable after the depth is lowered below, because the array slot keeps its content
    // until the next push.
    const SurfaceStackEntry& entry = s_stack[s_stackDepth - 1];
    const bool changed = EntryChangesTargets(entry);
    if (changed) {
        if (g_pGraphicsDevice == nullptr) {
            g_OutputConsole.Output("surface_reset_target failing as graphics not valid %d\n", s_stackDepth);
            return false;
        }
        VertexBuilder_Flush();
        // A failed device pop is logged and the entry is still removed, so the script's sets and
        // resets stay in step.
        if (!GR_RenderTarget_Pop()) g_OutputConsole.Output("surface_reset_target failing as RestoreRenderTarget fails %d\n", s_stackDepth);
    }
    --s_stackDepth;
    // Brings back the ids of every slot, so extra targets bound since the set are forgotten with
    // it.
    SetCurrentTargets(entry.colourIds, entry.depthId);
    g_SpriteCullDisabled = !entry.spriteCull;
    // The GUI pass draws through its own view, not the one saved at the set.
    if (g_DrawingGui && s_stackDepth == 0) Render_RestoreGuiView();
    else if (changed) RestoreView(entry);
    return true;
}

int32_t Surface_GetTarget() { return s_currentColour[0]; }

int32_t Surface_GetTargetExt(int32_t slot) { return slot >= 0 && slot < RENDER_TARGET_SLOTS ? s_currentColour[slot] : -1; }

int32_t Surface_GetTargetDepth() { return s_currentDepth; }

// Looks at the current targets and at those saved in the stack, as colour in any slot or as depth.
bool Surface_IsTargetInUse(int32_t id)
{
    if (IsCurrentTarget(id)) return true;
    for (int32_t i = 0; i < s_stackDepth; ++i) {
        if (HoldsTarget(s_stack[i].colourIds, s_stack[i].depthId, id)) return true;
    }
    return false;
}

// Called for a camera that is going away, so that a later reset does not look up its id, which
// another camera might hold by then.
void Surface_StackForgetCamera(int32_t cameraId)
{
    for (int32_t i = 0; i < s_stackDepth; ++i) {
        if (s_stack[i].cameraId == cameraId) s_stack[i].cameraId = kCameraDestroyed;
    }
}

int32_t Surface_StackDepth() { return s_stackDepth; }

namespace {

// The colour page of a drawable surface, -1 for a missing one.
int32_t DrawablePage(int32_t id)
{
    const Surface* surface = Table().Find(id);
    return surface != nullptr ? surface->colourPage : -1;
}

} // namespace

void Surface_Draw(int32_t id, float x, float y)
{
    const int32_t page = DrawablePage(id);
    if (page >= 0) GR_TexturePage_DrawSimple(page, x, y);
}

void Surface_DrawExt(int32_t id, float x, float y, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    const int32_t page = DrawablePage(id);
    if (page >= 0) GR_TexturePage_DrawExt(page, 0, 0, x, y, xscale, yscale, angle * kDegreesToRadians, colour, alpha);
}

// Turns a size in pixels into scales: a surface 100 wide drawn 200 wide gets a scale of 2. Sizes
// of zero or less draw nothing, which also keeps the division below from meeting a zero.
void Surface_DrawStretchedExt(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    const int32_t page = DrawablePage(id);
    const int32_t surfaceWidth = Surface_GetWidth(id);
    const int32_t surfaceHeight = Surface_GetHeight(id);
    if (page < 0 || width <= 0 || height <= 0 || surfaceWidth <= 0 || surfaceHeight <= 0) return;
    GR_TexturePage_DrawExt(page, 0, 0, x, y, width / float(surfaceWidth), height / float(surfaceHeight), 0, colour, alpha);
}

bool Surface_DrawPartExt(int32_t id, float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                         uint32_t colour, float alpha)
{
    const int32_t page = DrawablePage(id);
    if (page < 0) {
        RaiseScriptErrorText("Trying to use non-existing surface.");
        return false;
    }
    GR_TexturePage_DrawPart(page, left, top, width, height, x, y, xscale, yscale, 0, colour, alpha);
    return true;
}

void Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                         float angle, const uint32_t corners[4], float alpha)
{
    const int32_t page = DrawablePage(id);
    if (page >= 0)
        GR_TexturePage_DrawGeneral(page, left, top, width, height, x, y, xscale, yscale, angle * kDegreesToRadians, corners, alpha);
}

void Surface_DrawTiledExt(int32_t id, float x, float y, float xscale, float yscale, bool tileH, bool tileV, float regionLeft, float regionTop,
                          float regionWidth, float regionHeight, uint32_t colour, float alpha)
{
    const int32_t page = DrawablePage(id);
    if (page >= 0)
        GR_TexturePage_DrawTiled(page, 0, 0, x, y, xscale, yscale, tileH, tileV, regionLeft, regionTop, regionWidth, regionHeight, colour, alpha);
}

// Reads the pixels into a temporary buffer and copies them into a new bitmap that the caller owns.
// A rectangle partly or wholly off the surface is logged and still gives a bitmap, filled with
// transparent black where there is no surface.
CBitmap32* GR_Surface_Screenshot_Part(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height)
{
    GRTexture* texture = Surface_Exists(id) ? TexturePage_GetTexture(Surface_GetTexturePage(id)) : nullptr;
    if (texture == nullptr) return nullptr;
    if (texture->format != SURFACE_RGBA8) {
        g_OutputConsole.Output("GR_Surface_Screenshot_Part - can't add surface with format %s, must be %s\n", Surface_FormatName(texture->format),
                               Surface_FormatName(SURFACE_RGBA8));
        return nullptr;
    }
    // The rectangle's size comes from a script: no image larger than the
    // device could hold as a texture is allocated for it.
    if (width <= 0 || height <= 0 || !GR_Texture_ReadFits(width, height)) return nullptr;
    // The read leaves what lies outside the texture transparent black.
    uint8_t* pixels = GR_Texture_ReadRect(texture, x, y, width, height);
    // The sums are done in 64 bits because x and width come from the caller: x = 2147483647 with
    // width 2 would overflow 32 bits and could pass as inside.
    const bool inside = x >= 0 && y >= 0 && int64_t(x) + width <= texture->width && int64_t(y) + height <= texture->height;
    if (!inside) {
        g_OutputConsole.Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y, width, height);
        // Nothing of the rectangle lies on the surface.
        if (pixels == nullptr) {
            // Allocated with MEM_ALLOC so that the single MEM_FREE below serves this buffer and
            // the one from the read alike.
            pixels = static_cast<uint8_t*>(MEM_ALLOC(size_t(width) * size_t(height) * 4));
            std::memset(pixels, 0, size_t(width) * size_t(height) * 4);
        }
    }
    // Reached with null when the rectangle was inside and the read itself gave nothing.
    if (pixels == nullptr) return nullptr;
    auto* bitmap = new CBitmap32(width, height, 0);
    std::memcpy(bitmap->GetBits()->pixels, pixels, size_t(width) * size_t(height) * 4);
    MEM_FREE(pixels);
    return bitmap;
}
