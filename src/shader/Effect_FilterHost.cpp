// The filter host: a shader run over a layer. With the single-layer flag
// the layer is drawn alone into a cleared temporary surface of the
// target's size and composited back through the shader with premultiplied
// alpha; without it the shader runs over the whole target after the layer,
// through a temporary copy. Both act in the plain Draw pass only.
#include "shader/Effect_Instance.h"

#include <cstring>
#include <string>
#include <vector>

#include "code/Code_Array.h"
#include "code/Code_Prototypes.h"
#include "code/ObjectKinds.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_Views.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/TexturesM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "object/Object_Main.h"
#include "platform/Timing.h"
#include "room/Room_Main.h"
#include "shader/Effect_Definition.h"
#include "shader/Effect_Manager.h"
#include "shader/Shader_Main.h"
#include "sprite/Sprite_Main.h"

namespace {

constexpr int32_t kDrawEvent = 8;
constexpr int32_t kPlainDraw = 0;
// Render-state values: blend factors, culling and colour writes.
constexpr int32_t kBlendOne = 2;
constexpr int32_t kBlendSourceAlpha = 5;
constexpr int32_t kBlendInverseSourceAlpha = 6;
constexpr int32_t kBlendInverseDestinationAlpha = 8;
constexpr int32_t kSeparateAlphaState = 33;
constexpr int32_t kCullNone = 0;
constexpr int32_t kAllChannels = 0xF;
// Sampler states: filters 0 and 1 (1 linear), addresses 2 and 3 (0 wrap).
constexpr int32_t kSamplerMagFilter = 0;
constexpr int32_t kSamplerMinFilter = 1;
constexpr int32_t kSamplerAddressU = 2;
constexpr int32_t kSamplerAddressV = 3;
// Every target keeps its top row first, so the vertical flip is always in
// force: the full-target quad runs from y = +1 down.
constexpr float kFlipSign = 1.0f;

// The values index both kFilterUniformNames and m_engineUniforms, so the enum and the name table
// must keep the same order and length. The constructor looks up exactly six names.
enum EngineUniform : int32_t { kVTime, kPTime, kSurfaceDimensions, kSurfaceTexelSize, kCamOffset, kPreMultiplyAlpha };
const char* const kFilterUniformNames[6] = {"qn_vTime",           "qn_pTime",      "qn_pSurfaceDimensions",
                                            "qn_pSurfaceTexelSize", "qn_pCamOffset", "qn_pPreMultiplyAlpha"};

RenderStateManager& RSM() { return g_RenderStateManager; }

// Gives null for a self that is no object or an object of another kind, so a hook called on some
// other struct does nothing. The kind is checked before the static_cast, which itself verifies
// nothing.
FilterHost* HostOf(CInstance* self)
{
    ZBObjectBase* object = AsObject(self);
    return object != nullptr && object->m_kind == OBJECT_KIND_FILTER_HOST ? static_cast<FilterHost*>(object) : nullptr;
}

void Host_Step(RValue&, CInstance* self, CInstance*, int32_t, RValue*)
{
    if (FilterHost* host = HostOf(self)) host->Step();
}

void Host_LayerBegin(RValue&, CInstance* self, CInstance*, int32_t, RValue*)
{
    if (FilterHost* host = HostOf(self)) host->LayerBegin();
}

void Host_LayerEnd(RValue&, CInstance* self, CInstance*, int32_t, RValue*)
{
    if (FilterHost* host = HostOf(self)) host->LayerEnd();
}

void Host_RoomEnd(RValue&, CInstance* self, CInstance*, int32_t, RValue*)
{
    if (FilterHost* host = HostOf(self)) host->RoomEnd();
}

void Host_Forget(RValue&, CInstance* self, CInstance*, int32_t, RValue*)
{
    if (FilterHost* host = HostOf(self)) host->Forget();
}

void Host_Nothing(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

// Name, handler and declared argument count of each hook. cleanup and @@Dispose@@ share one
// handler, so Forget can be reached by either route, and room_start is present but has no effect.
const struct {
    const char* name;
    BuiltinHandler handler;
    int32_t argc;
} kHostMembers[] = {
    {"cleanup", Host_Forget, 0},    {"step", Host_Step, 0},         {"layer_begin", Host_LayerBegin, 1}, {"layer_end", Host_LayerEnd, 1},
    {"room_start", Host_Nothing, 0}, {"room_end", Host_RoomEnd, 0}, {"@@Dispose@@", Host_Forget, 0},
};

void Identity(GRMatrix* m) { Matrix_Identity(m); }

// With all three matrices at identity, vertex positions are clip coordinates already, which is
// what DrawFullTarget's -1 to +1 quad relies on.
void SetIdentityTransforms()
{
    GRMatrix identity;
    Identity(&identity);
    GR_Matrix_SetWorldViewProjection(identity.m, identity.m, identity.m);
}

// The projection without the target's flip (the flip is its own inverse).
GRMatrix Unflipped(const GRMatrix& projection)
{
    GRMatrix flip, out;
    Identity(&flip);
    // Element 5 is the y entry of the diagonal, so the product only negates clip-space y.
    flip.m[5] = -1;
    Matrix_Multiply(&out, projection, flip);
    return out;
}

void GiveCamera(CCamera* camera, const GRMatrix& view, const GRMatrix& projection)
{
    if (camera == nullptr) return;
    camera->SetViewMatrix(view);
    camera->SetProjMatrix(projection);
    camera->m_dirty = false;
    camera->ApplyMatrices();
}

// Applies a pending change at once instead of leaving it to the next draw, because the uniform
// writes that follow in LayerEnd must reach this shader. Null selects no filter shader, as the
// copy back needs.
void MakeShaderCurrent(Shader* shader)
{
    Shader_SetPending(shader);
    if (g_ShaderDirty) Shader_Apply();
}

// Size 0 below 1 pixel, so the texel size stays finite.
double Reciprocal(double size) { return size < 1 ? 0 : 1 / size; }

void WritePair(int32_t uniform, double a, double b)
{
    const double values[4] = {a, b, 0, 0};
    Shader_SetUniformF(uniform, 2, values);
}

// Scales pixels to clip units from the top left corner. For 640 x 480 the scales are 2/640 =
// 0.003125 and -2/480, so the quad runs from (-1, +1) to (+1, -1). The flush sends it while the
// caller's shader, states and target are still in force; callers change these right afterwards.
void DrawFullTarget(int32_t surface, int32_t width, int32_t height)
{
    Surface_DrawExt(surface, -1.0f, kFlipSign, 2.0f / float(width), kFlipSign * (-2.0f / float(height)), 0, 0xFFFFFF, 1.0f);
    VertexBuilder_Flush();
}

// A view's scissor: the whole view surface, else the port in window pixels.
void ScissorToView()
{
    // Without a room, with views disabled or with a view index out of range, the scissor stays as
    // it was.
    const CRoom* room = g_RunRoom;
    if (room == nullptr || !room->m_viewsEnabled || g_CurrentView < 0 || g_CurrentView >= ROOM_VIEW_COUNT) return;
    const CView& view = room->m_views[g_CurrentView];
    if (Surface_Exists(view.surfaceId)) {
        GR_D3D_SetScissor(0, 0, Surface_GetWidth(view.surfaceId), Surface_GetHeight(view.surfaceId));
        return;
    }
    // The port is scaled and then truncated toward zero: an xport of 101 at a scale of 1.5 gives
    // 151.
    GR_D3D_SetScissor(int32_t(float(view.xport) * g_PortScaleX), int32_t(float(view.yport) * g_PortScaleY), int32_t(float(view.wport) * g_PortScaleX),
                      int32_t(float(view.hport) * g_PortScaleY));
}

// The temporary surface takes the layer on transparent black. Its depth and
// stencil are cleared too only when the layer starts with their tests on:
// otherwise nothing reads them, and filling them took a tenth of the
// software rasteriser's work for the filtered layer.
void ClearForLayer()
{
    const bool depth = RSM().GetRenderState(RS_ZTESTENABLE) != 0;
    const bool stencil = RSM().GetRenderState(RS_STENCILENABLE) != 0;
    Draw_ClearExt(true, 0, depth, 1.0f, stencil, 0);
}

// A sprite may be given as a typed reference or as a plain number; both end as a sprite index,
// which WriteSampler looks up.
int32_t SpriteOfValue(const RValue& value)
{
    if (Value_Kind(&value) == VALUE_REF) return Value_RefIndex(&value);
    return Value_ToInt32(&value);
}

} // namespace

FilterHost::FilterHost(Shader* shader, EffectDefinition* definition)
    : ZBObjectBase(0, int32_t(VALUE_UNSET)), m_shader(shader), m_definition(definition)
{
    RegisterAs(OBJECT_KIND_FILTER_HOST);
    // The hooks are own members, so the class needs no shared prototype.
    BindNativeMethods(nullptr, "FilterHost", "FilterHostPrototype", nullptr, 0);
    for (const auto& member : kHostMembers) SetMemberObject(member.name, JS_CreateFunctionObject(member.handler, member.argc, false), VALUE_FLAGS_ALL);
    // A null shader leaves all handles at -1.
    for (int32_t i = 0; i < 6; ++i) m_engineUniforms[i] = shader != nullptr ? Shader_GetUniformLocation(shader, kFilterUniformNames[i]) : -1;
    Identity(&m_savedWorld);
    Identity(&m_savedView);
    Identity(&m_savedProjection);
    BindUniforms();
}

void FilterHost::Free(bool keepMap) { Object_FreeAndDelete(this, keepMap); }

void FilterHost::ThreadFree(bool keepMap, GCReleaseBatch* batch) { Object_DeleteAfterMembers(this, keepMap, batch); }

// Fills three handle lists that run parallel to the definition's parameters. For a sampler the
// first list holds a texture stage, not a uniform location, and the other two hold the uniforms
// named after it: a parameter "noise" looks up "noiseDimensions" and "noiseTexelSize". Without a
// shader or definition the lists stay empty, and WriteParameters then stops at their size.
void FilterHost::BindUniforms()
{
    if (m_shader == nullptr || m_definition == nullptr) return;
    const int32_t count = m_definition->parameterCount;
    m_parameterHandles.assign(size_t(count), -1);
    m_dimensionHandles.assign(size_t(count), -1);
    m_texelSizeHandles.assign(size_t(count), -1);
    for (int32_t i = 0; i < count; ++i) {
        const EffectParameter& parameter = m_definition->parameters[i];
        if (parameter.type != EFFECT_PARAM_SAMPLER) {
            m_parameterHandles[size_t(i)] = Shader_GetUniformLocation(m_shader, parameter.name);
            continue;
        }
        m_parameterHandles[size_t(i)] = Shader_GetSamplerIndex(m_shader, parameter.name);
        m_dimensionHandles[size_t(i)] = Shader_GetUniformLocation(m_shader, (std::string(parameter.name) + "Dimensions").c_str());
        m_texelSizeHandles[size_t(i)] = Shader_GetUniformLocation(m_shader, (std::string(parameter.name) + "TexelSize").c_str());
    }
}

// A negative m_startTime means the clock has not started. The first step only records the time,
// and later ones store the microseconds since then, which LayerEnd divides by 1e6. Time therefore
// advances per step, so draws within one step see the same value.
void FilterHost::Step()
{
    const int64_t now = Timing_GetTime();
    if (m_startTime < 0) m_startTime = now;
    else m_elapsed = now - m_startTime;
}

// The id goes back to -1 even when the surface is already gone, because LayerEnd takes any other
// value to mean that LayerBegin redirected the layer.
void FilterHost::RoomEnd()
{
    if (Surface_Exists(m_tempSurface)) Surface_Free(m_tempSurface, false);
    m_tempSurface = -1;
}

// Redirects the layer's drawing into a temporary surface and leaves m_tempSurface set, which tells
// LayerEnd which path to take. The render state pushed here stays pushed until LayerEnd pops it,
// so the two calls have to come in pairs around the layer.
void FilterHost::LayerBegin()
{
    if (g_EventType != kDrawEvent || g_EventNumber != kPlainDraw || !Effect_HostAffectsSingleLayer(this)) return;
    // A target of -1 stands for the back buffer, whose size is then used. Matching sizes let the
    // composite map pixel to pixel.
    const int32_t target = Surface_GetTarget();
    const bool onSurface = target != -1 && Surface_Exists(target);
    const int32_t width = onSurface ? Surface_GetWidth(target) : g_BackBufferWidth;
    const int32_t height = onSurface ? Surface_GetHeight(target) : g_BackBufferHeight;
    m_tempSurface = g_EffectsManager.AcquireTempSurface(width, height);
    // The transforms are read before the target changes and set again after it, so the layer lands
    // at the same place in the temporary surface as it would on the target.
    GR_Matrix_Get(MATRIX_WORLD, m_savedWorld.m);
    GR_Matrix_Get(MATRIX_VIEW, m_savedView.m);
    GRMatrix projection;
    GR_Matrix_Get(MATRIX_PROJECTION, projection.m);
    m_savedProjection = Unflipped(projection);
    Surface_SetTarget(0, m_tempSurface, -1);
    ClearForLayer();
    GR_Matrix_Set(MATRIX_WORLD, m_savedWorld.m);
    GiveCamera(g_CameraManager.GetActive(), m_savedView, m_savedProjection);
    // Pushed before the alpha factors change, so that LayerEnd's first PopState takes exactly
    // those changes back.
    RSM().PushState();
    // Alpha accumulates as coverage in the cleared surface, so the
    // composite can treat the colour as premultiplied.
    if (RSM().GetRenderState(kSeparateAlphaState) == 0 && RSM().GetRenderState(RS_SRCBLEND) == kBlendSourceAlpha &&
        RSM().GetRenderState(RS_DESTBLEND) == kBlendInverseSourceAlpha) {
        // Stored alpha becomes source x (1 - stored) + stored. Two layers of 0.5 give 0.5 x 0.5 +
        // 0.5 = 0.75, the true coverage, where the ordinary factors would give 0.5 x 0.5 + 0.5 x
        // 0.5 = 0.5. Only the standard alpha blend without separate alpha is adjusted; other blend
        // modes keep their own factors.
        RSM().SetRenderState(kSeparateAlphaState, 1);
        RSM().SetRenderState(RS_SRCBLENDALPHA, kBlendInverseDestinationAlpha);
        RSM().SetRenderState(RS_DESTBLENDALPHA, kBlendOne);
    }
}

void FilterHost::LayerEnd()
{
    if (g_EventType != kDrawEvent || g_EventNumber != kPlainDraw) return;
    // On the single-layer path this is the temporary surface that LayerBegin made the target; on
    // the other it is the target itself. A filter over the whole target therefore needs a surface
    // as target and does nothing on the back buffer, while a single layer can still be composited
    // onto it.
    const int32_t source = Surface_GetTarget();
    if (source == -1 || !Surface_Exists(source)) return;
    const int32_t width = Surface_GetWidth(source);
    const int32_t height = Surface_GetHeight(source);
    const bool single = m_tempSurface != -1;
    int32_t copy = -1;
    if (single) {
        // Undoes LayerBegin in reverse: its render states first, then the target, then the
        // transforms. Everything saved below is thus the state from before the layer.
        RSM().PopState(false);
        Surface_ResetTarget();
        GR_Matrix_Set(MATRIX_WORLD, m_savedWorld.m);
        GiveCamera(g_CameraManager.GetDefault(), m_savedView, m_savedProjection);
    } else {
        copy = g_EffectsManager.AcquireTempSurface(width, height);
    }
    // Shader, render states, transforms and draw depth are all changed below and put back at the
    // end, so the next layer draws as if no filter had run.
    Shader* remembered = g_pRequestedShader;
    RSM().PushState();
    GRSavedTransforms transforms;
    GR_Matrix_SaveTransforms(&transforms);
    const double depth = g_DrawDepth;
    const CCamera* camera = g_CameraManager.GetActive();
    const double camX = camera != nullptr ? camera->m_viewX : 0;
    const double camY = camera != nullptr ? camera->m_viewY : 0;
    if (!single) Surface_SetTarget(0, copy, -1);

    // The shader has to be current before any uniform is written.
    MakeShaderCurrent(m_shader);
    RSM().SetRenderState(RS_ZTESTENABLE, 0);
    RSM().SetRenderState(RS_ZWRITEENABLE, 0);
    // With blending off, the full-target path replaces pixels outright, both into the copy and
    // back again. Only the single-layer path turns it on again below.
    RSM().SetRenderState(RS_BLENDENABLE, 0);
    RSM().SetRenderState(RS_COLORWRITEENABLE, kAllChannels);
    RSM().SetRenderState(RS_CULLMODE, kCullNone);
    SetIdentityTransforms();
    const double seconds = double(m_elapsed) / 1e6;
    const double time[4] = {seconds, 0, 0, 0};
    const double premultiplied[4] = {single ? 1.0 : 0.0, 0, 0, 0};
    Shader_SetUniformF(m_engineUniforms[kVTime], 1, time);
    Shader_SetUniformF(m_engineUniforms[kPTime], 1, time);
    WritePair(m_engineUniforms[kSurfaceDimensions], width, height);
    WritePair(m_engineUniforms[kSurfaceTexelSize], Reciprocal(width), Reciprocal(height));
    WritePair(m_engineUniforms[kCamOffset], camX, camY);
    Shader_SetUniformF(m_engineUniforms[kPreMultiplyAlpha], 1, premultiplied);
    if (m_definition != nullptr) WriteParameters(seconds);
    if (single) {
        // The colour is already multiplied by its coverage, so it is added whole: result = source
        // + target x (1 - alpha). A white pixel at half coverage is stored as 0.5 and over 0.2
        // gives 0.5 + 0.2 x 0.5 = 0.6; a source-alpha factor would darken it by applying coverage
        // twice.
        RSM().SetRenderState(RS_BLENDENABLE, 1);
        RSM().SetRenderState(RS_SRCBLEND, kBlendOne);
        RSM().SetRenderState(RS_DESTBLEND, kBlendInverseSourceAlpha);
        RSM().SetRenderState(kSeparateAlphaState, 0);
    }
    ScissorToView();
    g_DrawDepth = 0;
    // On the single-layer path this draw is the composite. On the other it writes the filtered
    // image into the copy, since the shader can't read the surface it is drawing to.
    DrawFullTarget(source, width, height);

    if (single) {
        g_EffectsManager.ReleaseTempSurface(m_tempSurface);
        m_tempSurface = -1;
    } else {
        int32_t viewport[4];
        GR_D3D_GetViewport(viewport);
        Surface_ResetTarget();
        GR_Viewport_Set(0, 0, width, height);
        SetIdentityTransforms();
        // The copy is already filtered, so it goes back without the shader; otherwise the effect
        // would be applied twice.
        MakeShaderCurrent(nullptr);
        DrawFullTarget(copy, width, height);
        g_EffectsManager.ReleaseTempSurface(copy);
        GR_Viewport_Set(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
    RSM().PopState(false);
    MakeShaderCurrent(remembered);
    g_DrawDepth = depth;
    GR_Matrix_SetWorldViewProjection(transforms.world, transforms.view, transforms.projection);
}

// Reads the current values from the host's members of the same names, so a script's change shows
// at the next draw. A member that is absent or unset is skipped and its uniform is not written.
void FilterHost::WriteParameters(double seconds)
{
    for (int32_t i = 0; i < m_definition->parameterCount && size_t(i) < m_parameterHandles.size(); ++i) {
        const EffectParameter& parameter = m_definition->parameters[i];
        bool found = false;
        RValue* member = Object_FindMemberFlag(this, parameter.name, &found);
        if (!found) continue;
        const int32_t handle = m_parameterHandles[size_t(i)];
        if (Value_Kind(member) == VALUE_ARRAY) {
            // The array's own length decides how many values are sent, not the declared element
            // count. Arrays are not accepted for samplers.
            const int32_t length = Array_GetLength(member);
            if (length <= 0 || parameter.type == EFFECT_PARAM_SAMPLER) continue;
            std::vector<float> reals(static_cast<size_t>(length));
            std::vector<int32_t> ints(static_cast<size_t>(length));
            for (int32_t k = 0; k < length; ++k) {
                const RValue* element = Array_ElementForRead(member, k);
                const double value = element != nullptr ? Value_ToReal(element) : 0;
                // Each element is modulated by itself and only the float list takes the result;
                // ints and bools are sent as they stand.
                reals[size_t(k)] = float(Effect_TimeModulate(value, parameter.timeModulation, seconds));
                ints[size_t(k)] = element != nullptr ? Value_ToInt32(element) : 0;
            }
            if (parameter.type == EFFECT_PARAM_FLOAT) Shader_SetUniformFArray(handle, length, reals.data());
            else if (parameter.type == EFFECT_PARAM_INT || parameter.type == EFFECT_PARAM_BOOL) Shader_SetUniformIArray(handle, length, ints.data());
            continue;
        }
        double values[4] = {0, 0, 0, 0};
        switch (parameter.type) {
        case EFFECT_PARAM_FLOAT:
            values[0] = Effect_TimeModulate(Value_ToReal(member), parameter.timeModulation, seconds);
            Shader_SetUniformF(handle, 1, values);
            break;
        case EFFECT_PARAM_INT:
        case EFFECT_PARAM_BOOL:
            values[0] = Value_ToInt32(member);
            Shader_SetUniformI(handle, 1, values);
            break;
        case EFFECT_PARAM_SAMPLER: WriteSampler(i, *member); break;
        default: break;
        }
    }
}

// A bitmap sprite's frame 0 on the parameter's stage, with its size and
// texel size and the parameter's addressing and filtering.
void FilterHost::WriteSampler(int32_t index, const RValue& value)
{
    const EffectParameter& parameter = m_definition->parameters[index];
    CSprite* sprite = Sprite_Get(SpriteOfValue(value));
    // Only bitmap sprites go on. For an unknown sprite or another kind the stage keeps its texture
    // and the size uniforms are not written.
    if (sprite == nullptr || sprite->m_kind == SPRITE_KIND_SHAPE || sprite->m_kind == SPRITE_KIND_SKELETON || sprite->m_kind == SPRITE_KIND_VECTOR) return;
    const int32_t stage = m_parameterHandles[size_t(index)];
    GRTexture* texture = nullptr;
    // A negative stage, as BindUniforms leaves for a sampler it did not bind, is rejected here
    // before it can be used as a stage number.
    if (stage < 0 || stage >= SAMPLER_STAGE_COUNT || !GR_Texture_FromValue(reinterpret_cast<int64_t>(sprite->GetTexture(0)), &texture)) return;
    GR_Texture_SetStage(stage, texture);
    WritePair(m_dimensionHandles[size_t(index)], sprite->m_width, sprite->m_height);
    WritePair(m_texelSizeHandles[size_t(index)], Reciprocal(sprite->m_width), Reciprocal(sprite->m_height));
    RSM().SetSamplerState(stage, kSamplerAddressU, parameter.repeat ? 0 : 1);
    RSM().SetSamplerState(stage, kSamplerAddressV, parameter.repeat ? 0 : 1);
    RSM().SetSamplerState(stage, kSamplerMagFilter, parameter.filter ? 1 : 0);
    RSM().SetSamplerState(stage, kSamplerMinFilter, parameter.filter ? 1 : 0);
}
