/*
 * Keeps five matrices in one store, three of them inputs and two derived products, and builds the
 * matrices callers put there. Writes go through Store and then Recompute, which brings the
 * products up to date, hands all five to an applied game shader and marks the matrix state dirty.
 * Pending vertices have to be flushed before a write, because they were batched for the old
 * matrices. Change flags let the frustum planes and the world scale be worked out only when asked
 * for. The clear at the end borrows the same store: it uses the device's clear when the viewport
 * covers the target, and otherwise draws a quad under temporary identity matrices.
 */
#include "graphics/Graphics_Matrix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/Graphics_StaticState.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/DeferredScreenM.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/TexturesM.h"
#include "graphics_api/opengl/StateManagerM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "shader/Shader_Main.h"

bool g_ViewProjectionChanged = false;

namespace {

// Starts true so that the first GR_Matrix_WorldScale call measures the stored matrix instead of
// relying on its cached value.
bool s_worldScaleChanged = true;

// All five start as the identity, which already satisfies the rule that entries 3 and 4 are the
// products of the first three.
GRMatrix s_store[MATRIX_STORE_COUNT] = {
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
    {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
};

// Writes one input matrix and raises the flags of the caches that depend on it. The products are
// stale until Recompute runs, and the index is not checked here, so callers pass 0..2 only.
void Store(int32_t index, const float* m)
{
    std::memcpy(s_store[index].m, m, sizeof(GRMatrix));
    if (index == MATRIX_VIEW || index == MATRIX_PROJECTION) g_ViewProjectionChanged = true;
    if (index == MATRIX_WORLD) s_worldScaleChanged = true;
}

// Pass false only when neither world nor view was written: world x view does not depend on the
// projection.
void Recompute(bool worldView)
{
    if (worldView) Matrix_Multiply(&s_store[MATRIX_WORLD_VIEW], s_store[MATRIX_WORLD], s_store[MATRIX_VIEW]);
    // Reads entry 3, so it has to come after the line that may refresh it.
    Matrix_Multiply(&s_store[MATRIX_WORLD_VIEW_PROJECTION], s_store[MATRIX_WORLD_VIEW], s_store[MATRIX_PROJECTION]);
    // A game shader reads the matrices from its own uniform, written at its
    // apply: every later change must reach it too.
    if (g_pAppliedShader != nullptr)
        Shader_SetUniformMatrix(g_pAppliedShader->engineUniforms[SHADER_MATRICES], MATRIX_STORE_COUNT, s_store[0].m);
    StateManager_MarkDirty(STATE_DIRTY_MATRICES);
}

// A zero vector stays zero instead of being divided by its length. Otherwise (3, 0, 4) has length
// 5 and becomes (0.6, 0, 0.8).
void Normalise(float v[3])
{
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0.0f) return;
    for (int i = 0; i < 3; ++i) v[i] /= length;
}

// out must not be a or b: its components are written while the inputs are still being read.
void Cross(float out[3], const float a[3], const float b[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace

void Matrix_Identity(GRMatrix* out)
{
    std::memset(out->m, 0, sizeof(out->m));
    out->m[0] = out->m[5] = out->m[10] = out->m[15] = 1.0f;
}

void Matrix_Multiply(GRMatrix* out, const GRMatrix& a, const GRMatrix& b)
{
    // The result is gathered in a local because each element needs a full row of a and a full
    // column of b; writing straight to out would spoil an operand that is also the output.
    GRMatrix r;
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[row * 4 + k] * b.m[k * 4 + col];
            r.m[row * 4 + col] = sum;
        }
    }
    *out = r;
}

// Builds the camera axes from the viewing direction: z looks from "from" to "to", x is up cross z,
// y is z cross x. With from (0, 0, -10), to the origin and up (0, 1, 0), the axes are the unit
// axes and the last row is (0, 0, 10), so the origin lands 10 units ahead. If the two points
// coincide or up is parallel to the direction, an axis becomes zero and the matrix is singular.
void Matrix_BuildLookAt(GRMatrix* out, const float from[3], const float to[3], const float up[3])
{
    float z[3] = {to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    Normalise(z);
    float x[3];
    Cross(x, up, z);
    Normalise(x);
    float y[3];
    // No normalising is needed here: z and x are perpendicular and of unit length, so their cross
    // product is too.
    Cross(y, z, x);
    const float m[16] = {x[0], y[0], z[0], 0, x[1], y[1], z[1], 0, x[2], y[2], z[2], 0, -Dot(x, from), -Dot(y, from), -Dot(z, from), 1};
    std::memcpy(out->m, m, sizeof(m));
}

// Maps x from -width/2..width/2 to -1..1, y likewise, and z from zNear..zFar to 0..1. A negative
// height is allowed and flips y.
void Matrix_BuildOrtho(GRMatrix* out, float width, float height, float zNear, float zFar)
{
    Matrix_Identity(out);
    if (width == 0 || height == 0 || zNear == zFar) return;
    out->m[0] = 2.0f / width;
    out->m[5] = 2.0f / height;
    out->m[10] = 1.0f / (zFar - zNear);
    out->m[14] = zNear / (zNear - zFar);
}

// Width and height are those of the view volume at the near plane. A point at zNear gets z 0, and
// one at zFar gets z equal to w, which is depth 1 after the division.
void Matrix_BuildPerspective(GRMatrix* out, float width, float height, float zNear, float zFar)
{
    Matrix_Identity(out);
    if (width == 0 || height == 0 || zNear == zFar) return;
    out->m[0] = 2 * zNear / width;
    out->m[5] = 2 * zNear / height;
    out->m[10] = zFar / (zFar - zNear);
    out->m[11] = 1;
    out->m[14] = -zNear * zFar / (zFar - zNear);
    out->m[15] = 0;
}

void Matrix_BuildPerspectiveFov(GRMatrix* out, float fovRadians, float aspect, float zNear, float zFar)
{
    Matrix_Identity(out);
    if (fovRadians == 0 || aspect == 0 || zNear == zFar) return;
    // The scale is the cotangent of half the angle: a quarter turn (pi/2) gives 1, and with an
    // aspect of 2 the x scale is then 0.5.
    const float yScale = 1.0f / std::tan(fovRadians / 2);
    // Clears the identity written for the early return; a 1 left in entry 15 would be added to w,
    // which must be z alone.
    std::memset(out->m, 0, sizeof(out->m));
    out->m[0] = yScale / aspect;
    out->m[5] = yScale;
    out->m[10] = zFar / (zFar - zNear);
    out->m[11] = 1;
    out->m[14] = -zNear * zFar / (zFar - zNear);
}

void Matrix_BuildTranslation(GRMatrix* out, float x, float y)
{
    Matrix_Identity(out);
    // With row vectors the translation sits in the last row, entries 12 and 13.
    out->m[12] = x;
    out->m[13] = y;
}

void Matrix_BuildScale(GRMatrix* out, float x, float y)
{
    Matrix_Identity(out);
    out->m[0] = x;
    out->m[5] = y;
}

// Turns (1, 0) into (cos, -sin), so 90 degrees gives (0, -1): counter-clockwise on a screen whose
// y runs downwards.
void Matrix_BuildRotationZ(GRMatrix* out, float degrees)
{
    const float a = degrees * kDegreesToRadians;
    std::memset(out->m, 0, sizeof(out->m));
    out->m[0] = std::cos(a);
    out->m[1] = -std::sin(a);
    out->m[4] = std::sin(a);
    out->m[5] = std::cos(a);
    out->m[10] = out->m[15] = 1;
}

// With row vectors each clip coordinate is the point times one column, so the clip tests become
// sums of columns: x >= -w is column 3 plus column 0. A point inside gives a value of zero or more
// for each plane.
void Matrix_ExtractFrustumPlanes(float planes[6][4], const GRMatrix& m)
{
    auto column = [&](int j, int k) { return m.m[k * 4 + j]; };
    for (int k = 0; k < 4; ++k) {
        planes[0][k] = column(3, k) + column(0, k);
        planes[1][k] = column(3, k) - column(0, k);
        planes[2][k] = column(3, k) - column(1, k);
        planes[3][k] = column(3, k) + column(1, k);
        // Clip depth starts at 0 rather than -w, so the near test is z >= 0 and needs column 2
        // alone.
        planes[4][k] = column(2, k);
        planes[5][k] = column(3, k) - column(2, k);
    }
    for (int p = 0; p < 6; ++p) {
        const float length = std::sqrt(planes[p][0] * planes[p][0] + planes[p][1] * planes[p][1] + planes[p][2] * planes[p][2]);
        // A plane without a normal cannot be scaled to unit length and is left as computed.
        if (length == 0.0f) continue;
        for (int k = 0; k < 4; ++k) planes[p][k] /= length;
    }
}

const GRFrustumLanes& GR_GetFrustumLanes()
{
    static GRFrustumLanes lanes;
    if (g_ViewProjectionChanged) {
        GRMatrix viewProjection;
        Matrix_Multiply(&viewProjection, s_store[MATRIX_VIEW], s_store[MATRIX_PROJECTION]);
        float planes[6][4];
        Matrix_ExtractFrustumPlanes(planes, viewProjection);
        // Names the plane held by each lane of each group; lane 2 of group 1, for example, repeats
        // plane 4.
        constexpr int kPlaneOfLane[2][4] = {{0, 1, 2, 3}, {4, 5, 4, 5}};
        for (int k = 0; k < 4; ++k) {
            for (int g = 0; g < 2; ++g) {
                for (int l = 0; l < 4; ++l) lanes.component[k][g][l] = planes[kPlaneOfLane[g][l]][k];
            }
        }
        // Lowered only once the lanes are filled; later calls return the cached lanes until Store
        // writes view or projection again.
        g_ViewProjectionChanged = false;
    }
    return lanes;
}

float GR_Matrix_WorldScale()
{
    static float scale = 1.0f;
    if (s_worldScaleChanged) {
        // Each length runs down a column of the upper 3 x 3 part, so the translation does not
        // count. A pure scale by (2, 3, 1) gives 3.
        const float* m = s_store[MATRIX_WORLD].m;
        scale = std::max({std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]), std::sqrt(m[1] * m[1] + m[5] * m[5] + m[9] * m[9]),
                          std::sqrt(m[2] * m[2] + m[6] * m[6] + m[10] * m[10])});
        s_worldScaleChanged = false;
    }
    return scale;
}

// The input is copied into a double precision work array first, so out may be the same matrix as
// in.
bool Matrix_Inverse(GRMatrix* out, const GRMatrix& in)
{
    // Gauss-Jordan elimination with partial pivoting on [in | I].
    double a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = in.m[r * 4 + c];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    }
    for (int c = 0; c < 4; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r) {
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        }
        // Even the largest candidate is 0, so no inverse exists. Leaving here keeps out untouched,
        // as it is written only after all four columns succeed.
        if (a[pivot][c] == 0.0) return false;
        for (int k = 0; k < 8; ++k) std::swap(a[c][k], a[pivot][k]);
        const double scale = a[c][c];
        for (int k = 0; k < 8; ++k) a[c][k] /= scale;
        // Column c is cleared above and below the pivot, so the left half ends as the identity and
        // the right half as the inverse.
        for (int r = 0; r < 4; ++r) {
            if (r == c) continue;
            const double f = a[r][c];
            for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) out->m[r * 4 + c] = float(a[r][c + 4]);
    }
    return true;
}

// An index outside the store leaves out as it was, so a caller has to fill it beforehand if that
// can happen.
void GR_Matrix_Get(int32_t index, float out[16])
{
    if (index >= 0 && index < MATRIX_STORE_COUNT) std::memcpy(out, s_store[index].m, sizeof(GRMatrix));
}

void GR_Matrix_SaveTransforms(GRSavedTransforms* out)
{
    GR_Matrix_Get(MATRIX_WORLD, out->world);
    GR_Matrix_Get(MATRIX_VIEW, out->view);
    GR_Matrix_Get(MATRIX_PROJECTION, out->projection);
}

// The pointer leads into the live store, so what it shows changes with later sets; copy the matrix
// to keep a value.
const GRMatrix* GR_Matrix_GetPointer(int32_t index) { return index >= 0 && index < MATRIX_STORE_COUNT ? &s_store[index] : nullptr; }

// Entries 3 and 4 are refused because they are derived and the next Recompute would overwrite
// them.
void GR_Matrix_Set(int32_t index, const float m[16])
{
    if (g_pGraphicsDevice == nullptr || index < 0 || index > MATRIX_WORLD) return;
    VertexBuilder_Flush();
    Store(index, m);
    Recompute(true);
}

void GR_Matrix_SetWorldViewProjection(const float* world, const float* view, const float* projection)
{
    // Cameras set their matrices with or without a device; only a device
    // has batched vertices that must keep the old ones.
    if (g_pGraphicsDevice != nullptr) VertexBuilder_Flush();
    if (world != nullptr) Store(MATRIX_WORLD, world);
    if (view != nullptr) Store(MATRIX_VIEW, view);
    if (projection != nullptr) Store(MATRIX_PROJECTION, projection);
    // A call that brings only a projection keeps the stored world x view.
    Recompute(world != nullptr || view != nullptr);
}

void GR_Matrix_SetBackBufferSpace()
{
    GRMatrix view;
    GRMatrix projection;
    Matrix_Identity(&view);
    // Moves the window centre to the origin. In a 1280 x 720 window pixel (0, 0) becomes (-640,
    // -360), which the projection with its negative height takes to (-1, 1), the top left corner.
    view.m[12] = -float(g_BackBufferWidth / 2);
    view.m[13] = -float(g_BackBufferHeight / 2);
    // Puts depth 0 near the middle of the 1..32000 range, so both negative and positive depths
    // stay visible.
    view.m[14] = 16000.0f;
    Matrix_BuildOrtho(&projection, float(g_BackBufferWidth), -float(g_BackBufferHeight), 1.0f, 32000.0f);
    GR_Matrix_SetWorldViewProjection(nullptr, view.m, projection.m);
}

namespace {

// The quad clear: one strip over the viewport per colour target, drawn
// with states that overwrite whatever is there.
void ClearByQuad(GRTexture* const* targets, int32_t targetCount, uint32_t colour, float depth, int32_t stencil, uint32_t flags)
{
    GRSavedTransforms saved;
    GR_Matrix_SaveTransforms(&saved);
    GRMatrix identity;
    Matrix_Identity(&identity);
    // With all three matrices the identity, the quad's corners are clip coordinates already and
    // its z reaches the depth buffer as given.
    for (int32_t index : {MATRIX_WORLD, MATRIX_VIEW, MATRIX_PROJECTION}) GR_Matrix_Set(index, identity.m);
    StateManager_SaveState();
    StateManager_SetRenderState(RS_CULLMODE, 0);
    StateManager_SetRenderState(RS_ALPHATESTENABLE, 0);
    StateManager_SetRenderState(RS_BLENDENABLE, 0);
    StateManager_SetRenderState(RS_COLORWRITEENABLE, (flags & 1) != 0 ? 15 : 0);
    const bool depthFlag = (flags & 2) != 0;
    StateManager_SetRenderState(RS_ZTESTENABLE, depthFlag ? 1 : 0);
    if (depthFlag) {
        StateManager_SetRenderState(RS_ZFUNC, 8);
        StateManager_SetRenderState(RS_ZWRITEENABLE, 1);
    }
    const bool stencilFlag = (flags & 4) != 0;
    StateManager_SetRenderState(RS_STENCILENABLE, stencilFlag ? 1 : 0);
    if (stencilFlag) {
        StateManager_SetRenderState(29, 8);
        StateManager_SetRenderState(31, 0xFF);
        StateManager_SetRenderState(32, 0xFF);
        StateManager_SetRenderState(28, 3);
        StateManager_SetRenderState(30, stencil);
    }
    // The quad is the built-in pipeline's: a game shader would draw its
    // own colours over the viewport instead of the clear's.
    Shader* const requested = g_pRequestedShader;
    Shader_SetPending(nullptr);
    Shader_Apply();
    if (targetCount > 1) {
        // Each target is drawn alone in slot 0: the others leave the set,
        // so no texture is bound twice.
        GR_RenderTarget_Push();
        for (int32_t slot = 1; slot < RENDER_TARGET_SLOTS; ++slot) GR_RenderTarget_Set(slot, nullptr, nullptr);
    }
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };
    // In strip order the first three corners form one triangle and the last three the other,
    // together covering -1..1 both ways.
    const Vertex quad[4] = {{-1, -1, depth, colour}, {-1, 1, depth, colour}, {1, -1, depth, colour}, {1, 1, depth, colour}};
    // Without a usable colour target one quad is still drawn, into whatever is bound.
    for (int32_t t = 0; t < std::max(targetCount, 1); ++t) {
        if (targetCount > 1) GR_RenderTarget_Set(0, targets[t], targets[t]);
        std::memcpy(VertexBuilder_AllocVertices(5, nullptr, VERTEX_FORMAT_COLOUR, 4), quad, sizeof(quad));
        // Each quad has to be drawn before the next pass puts another target in slot 0.
        VertexBuilder_Flush();
    }
    if (targetCount > 1) GR_RenderTarget_Pop();
    GR_Matrix_Set(MATRIX_WORLD, saved.world);
    GR_Matrix_Set(MATRIX_VIEW, saved.view);
    GR_Matrix_Set(MATRIX_PROJECTION, saved.projection);
    StateManager_RestoreState();
    Shader_SetPending(requested);
    Shader_Apply();
}

} // namespace

void GR_D3D_Clear(uint32_t colour, float depth, int32_t stencil, uint32_t flags)
{
    flags &= 7u;
    if (g_pGraphicsDevice == nullptr || flags == 0) return;
    // Pending vertices belong under the clear, not over it; the render
    // states they wait for are handed over before the clear's own.
    VertexBuilder_Flush();
    const GRRenderTargetSet& top = GR_RenderTarget_Top();
    GRTexture* targets[RENDER_TARGET_SLOTS];
    int32_t count = 0;
    // The screen texture's size serves when no colour target is usable; without either it is 0 x
    // 0.
    int32_t width = g_ScreenTexture != nullptr ? g_ScreenTexture->width : 0;
    int32_t height = g_ScreenTexture != nullptr ? g_ScreenTexture->height : 0;
    for (GRTexture* t : top.colour) {
        if (t == nullptr || !GR_Texture_Prepare(t, false, -1, nullptr, 0, 0)) continue;
        // The first usable target decides the size the viewport is compared with.
        if (count == 0) width = t->width, height = t->height;
        targets[count++] = t;
    }
    int32_t viewport[4];
    GR_D3D_GetViewport(viewport);
    // The device clear takes no rectangle, so it is right only for a viewport that covers the
    // whole target.
    const bool whole = viewport[0] == 0 && viewport[1] == 0 && viewport[2] == width && viewport[3] == height;
    DeferredScreen_BeforeClear(whole && (flags & 1u) != 0);
    if (whole) {
        StateManager_SaveState();
        // An OpenGL clear obeys the colour write mask; a channel the caller had switched off would
        // otherwise keep its old contents.
        StateManager_SetRenderState(RS_COLORWRITEENABLE, 15);
        // Splits the word from its low byte upwards: 0x80FF0000 gives red 0, green 0, blue 1 and
        // alpha 128/255.
        const float rgba[4] = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f, float((colour >> 16) & 0xFF) / 255.0f,
                               float(colour >> 24) / 255.0f};
        g_pGraphicsDevice->Clear(flags, rgba, depth, uint8_t(stencil));
        StateManager_RestoreState();
        return;
    }
    // A quad through an empty viewport touches no pixel (graphics start
    // clears before any viewport is set); skipping it also spares the
    // software rasteriser compiling shaders for a draw that shows nothing.
    if (viewport[2] <= 0 || viewport[3] <= 0) return;
    ClearByQuad(targets, count, colour, depth, stencil, flags);
}
