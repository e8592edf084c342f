/*
 * Holds at most one batched draw into the screen texture, with a copy of its source and a snapshot
 * of its states, and replays it only when the screen's texels are wanted. DeferredScreen_Keep
 * fills the single slot s_stretch; the Before functions judge by the texture named and the top
 * render target whether to build it, drop it or leave it. They must run ahead of the access they
 * announce, since the build draws at that moment. Dropping clears only the waiting flag, so the
 * copy texture stays for the next stretch.
 */
#include "graphics_api/opengl/DeferredScreenM.h"

#include <algorithm>

#include "graphics/Graphics_Matrix.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/TexturesM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "shader/Shader_Main.h"

namespace {

// Everything a batch of the built-in pipeline draws under, bar its target.
struct DrawStates {
    int32_t render[RENDER_STATE_COUNT];
    int32_t sampler[SAMPLER_STATE_COUNT]; // stage 0's: the only one it samples
    GRSavedTransforms transforms;
    int32_t viewport[4];
    int32_t scissor[4];
    Shader* shader;
};

DrawStates CurrentStates()
{
    // Starts uninitialised and is filled field by field, so a field added to DrawStates needs a
    // line both here and in SetStates.
    DrawStates s;
    for (int32_t i = 0; i < RENDER_STATE_COUNT; ++i) s.render[i] = g_RenderStateManager.GetRenderState(i);
    for (int32_t i = 0; i < SAMPLER_STATE_COUNT; ++i) s.sampler[i] = g_RenderStateManager.GetSamplerState(0, i);
    GR_Matrix_SaveTransforms(&s.transforms);
    GR_D3D_GetViewport(s.viewport);
    GR_D3D_GetScissor(s.scissor);
    s.shader = g_pRequestedShader;
    return s;
}

void SetStates(const DrawStates& s)
{
    for (int32_t i = 0; i < RENDER_STATE_COUNT; ++i) g_RenderStateManager.SetRenderState(i, s.render[i]);
    for (int32_t i = 0; i < SAMPLER_STATE_COUNT; ++i) g_RenderStateManager.SetSamplerState(0, i, s.sampler[i]);
    GR_Matrix_SetWorldViewProjection(s.transforms.world, s.transforms.view, s.transforms.projection);
    GR_D3D_SetViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    // Must follow the viewport: the GL device's SetViewport ends by setting the scissor to the
    // whole viewport.
    GR_D3D_SetScissor(s.scissor[0], s.scissor[1], s.scissor[2], s.scissor[3]);
    Shader_SetPending(s.shader);
}

struct WaitingStretch {
    bool waiting = false;
    bool onWindow = false; // drawing it to the window: no use of the screen
    // The stretch lands texel for texel on a screen of the drawable's size:
    // the copy holds the screen's pixels as they would be.
    bool asScreen = false;
    GRTexture* copy = nullptr; // the source as it was, the device's copy
    VertexBatchCopy batch;
    DrawStates states;
};

WaitingStretch s_stretch;

bool TopIsScreen()
{
    const GRRenderTargetSet& top = GR_RenderTarget_Top();
    // An empty set stands for the screen; a depth texture alone already makes it another target.
    return top.depth == nullptr && std::all_of(std::begin(top.colour), std::end(top.colour), [](const GRTexture* t) { return t == nullptr; });
}

enum class Drawable { Unknown, ScreenSized, Differs };

Drawable DrawableAgainstScreen()
{
    int32_t width = 0, height = 0;
    if (!g_pGraphicsDevice->DrawableSize(&width, &height)) return Drawable::Unknown;
    return width != g_ScreenTexture->width || height != g_ScreenTexture->height ? Drawable::Differs : Drawable::ScreenSized;
}

// The held copy made to take the source's texels, of its size and format.
bool CopySource(const GRTexture* source)
{
    // A reference, so deleting and creating below update s_stretch.copy itself.
    GRTexture*& copy = s_stretch.copy;
    if (copy != nullptr && (copy->width != source->width || copy->height != source->height || copy->format != source->format)) {
        GR_Texture_Delete(copy);
        copy = nullptr;
    }
    if (copy == nullptr) {
        copy = GR_Texture_Create(source->width, source->height, 0, TEXTURE_CREATE_RENDER_TARGET | TEXTURE_CREATE_KEEP, source->format);
        GR_Texture_Prepare(copy, false, -1, nullptr, 0, 0);
    }
    if (copy->device == nullptr || !g_pGraphicsDevice->CopyTexture(source->device->texture, copy->device->texture)) return false;
    // The copied texels are the first contents, so no clear owed on first use may run over them.
    copy->flags &= ~TEXTURE_CLEAR_ON_FIRST_USE;
    return true;
}

} // namespace

bool DeferredScreen_Keep(GRTexture* source, bool texelForTexel)
{
    if (g_pGraphicsDevice == nullptr || g_ScreenTexture == nullptr || source == nullptr || source->device == nullptr) return false;
    if (source->sampleCount > 1 || (source->flags & TEXTURE_CLEAR_ON_FIRST_USE) != 0 || !TopIsScreen()) return false;
    const Drawable drawable = DrawableAgainstScreen();
    // With a 1920x1080 screen and drawable, a 960x540 source is refused, as its copy would not
    // match the screen's pixels; with a 1280x720 drawable it may wait. CopySource comes last
    // because it does device work.
    if (drawable == Drawable::Unknown || (drawable == Drawable::ScreenSized && !texelForTexel) || !CopySource(source)) return false;
    // A multisampled screen or copy reaches the window by a draw of its
    // own: the copy would not show as the screen does.
    if (drawable == Drawable::ScreenSized && (g_ScreenTexture->sampleCount > 1 || s_stretch.copy->sampleCount > 1)) return false;
    // Taken only after the last refusal, so on false the batch is still open for the caller to
    // flush.
    VertexBuilder_TakeOpenBatch(&s_stretch.batch);
    s_stretch.states = CurrentStates();
    s_stretch.asScreen = drawable == Drawable::ScreenSized;
    s_stretch.waiting = true;
    return true;
}

void DeferredScreen_Build()
{
    if (!s_stretch.waiting) return;
    // Cleared before any drawing, so a flush that reaches DeferredScreen_BeforeDraw cannot enter
    // here again.
    s_stretch.waiting = false;
    // Vertices already gathered go out under the target and states they were batched for.
    VertexBuilder_Flush();
    const DrawStates now = CurrentStates();
    const uint32_t screen[4] = {g_ScreenTexture->device->texture, 0, 0, 0};
    // Bound on the device directly, leaving the render target stack alone; the same handle as
    // depth selects the screen texture's own depth-stencil buffer, if any.
    g_pGraphicsDevice->SetRenderTargets(screen, screen[0]);
    SetStates(s_stretch.states);
    VertexBuilder_Replay(s_stretch.batch, s_stretch.copy);
    // Flushed before the states are put back, or the replayed vertices would draw under the wrong
    // ones.
    VertexBuilder_Flush();
    SetStates(now);
    GR_RenderTarget_Apply();
}

void DeferredScreen_Drop() { s_stretch.waiting = false; }

bool DeferredScreen_Waiting() { return s_stretch.waiting; }

bool DeferredScreen_DrawToWindow(void (*stretch)(GRTexture* source), void (*asScreen)(GRTexture* pixels))
{
    if (!s_stretch.waiting) return false;
    // The top set is still the screen's, so without this flag the callback's draw would make
    // DeferredScreen_BeforeDraw build the stretch.
    s_stretch.onWindow = true;
    (s_stretch.asScreen ? asScreen : stretch)(s_stretch.copy);
    s_stretch.onWindow = false;
    return true;
}

void DeferredScreen_BeforeUse(const GRTexture* texture)
{
    if (s_stretch.waiting && texture == g_ScreenTexture) DeferredScreen_Build();
}

void DeferredScreen_BeforeDraw(const GRTexture* texture)
{
    if (s_stretch.waiting && !s_stretch.onWindow && (texture == g_ScreenTexture || TopIsScreen())) DeferredScreen_Build();
}

void DeferredScreen_BeforeClear(bool wholeColour)
{
    if (!s_stretch.waiting || !TopIsScreen()) return;
    // A partial clear has to land over the stretch's pixels, so those are drawn first.
    if (wholeColour) DeferredScreen_Drop();
    else DeferredScreen_Build();
}

void DeferredScreen_ForgetDevice(const GRTexture* texture)
{
    if (texture == g_ScreenTexture || texture == s_stretch.copy) s_stretch.waiting = false;
}

void DeferredScreen_ForgetTexture(const GRTexture* texture)
{
    DeferredScreen_ForgetDevice(texture);
    // CopySource then creates a fresh copy instead of touching a deleted one.
    if (texture == s_stretch.copy) s_stretch.copy = nullptr;
}

void DeferredScreen_Release()
{
    s_stretch.waiting = false;
    GR_Texture_Delete(s_stretch.copy);
    s_stretch.copy = nullptr;
    s_stretch.batch = VertexBatchCopy{};
}
