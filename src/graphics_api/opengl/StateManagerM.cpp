/*
 * Holds the render state for coming draws in one record and sends the device just the groups that
 * changed. The setters store raw engine values in g_DrawState and set the group's bit in s_dirty;
 * nothing is translated or sent until StateManager_Apply runs the Convert functions over the dirty
 * groups. Matrices and lights live outside the record, so their bits come from
 * StateManager_MarkDirty or StateManager_Release. Apply has to run after the last state change and
 * before the draw, and be told whether that draw uses the built-in shaders, because constants are
 * uploaded for those alone.
 */
#include "graphics_api/opengl/StateManagerM.h"

#include <bit>
#include <cstring>

#include "graphics/Graphics_Light.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/GraphicsDevice.h"

DrawState g_DrawState;

namespace {

// One bit per group of the STATE_DIRTY values. A set bit survives until an Apply that handles its
// group, so a change made while there is no device is not lost.
uint32_t s_dirty = 0;
// A single slot: a second save before the restore overwrites the first, so saves do not nest.
DrawState s_saved;

// Bits 1 to 13: blend, depth-stencil, rasterizer, the eight samplers, pixel constants and vertex
// fog. These are the groups built from DrawState, so they are the ones to rebuild when the whole
// record changes.
constexpr uint32_t kAllButMatricesAndLights = 0x3FFE;

float AsFloat(int32_t bits) { return std::bit_cast<float>(bits); }

// Uploaded as raw bytes, so the order and sizes of the fields are a contract with the shader's
// block. The padding brings 24 bytes up to 32, a multiple of 16.
struct PixelConstants {
    int32_t fogEnable;
    float fogColour[3];
    int32_t alphaTestEnable;
    float alphaRef;
    float pad[2];
};
static_assert(sizeof(PixelConstants) == 32);

struct VertexFogConstants {
    int32_t lighting;
    int32_t fogEnable;
    float fogStart;
    float fogScale;
};
static_assert(sizeof(VertexFogConstants) == 16);

// Two rows of 16 bytes: the range fills the fourth place of the vector's row. Sixteen entries of
// 32 bytes and the ambient row make the 528 asserted below.
struct LightEntry {
    float vector[3];
    float range;
    float colour[4];
};
struct LightConstants {
    float ambient[4];
    LightEntry directional[8];
    LightEntry point[8];
};
static_assert(sizeof(LightConstants) == 528);

// Packs three matrices of 16 floats in the order world, world-view, world-view-projection. The
// last is multiplied here from the current world-view and projection, so a change to either needs
// the matrices bit set.
void UploadMatrices()
{
    float data[48];
    GR_Matrix_Get(MATRIX_WORLD, data);
    GR_Matrix_Get(MATRIX_WORLD_VIEW, data + 16);
    GRMatrix product;
    Matrix_Multiply(&product, *GR_Matrix_GetPointer(MATRIX_WORLD_VIEW), *GR_Matrix_GetPointer(MATRIX_PROJECTION));
    std::memcpy(data + 32, product.m, sizeof(product.m));
    g_pGraphicsDevice->UploadConstants(DEVICE_CONSTANTS_MATRICES, data, sizeof(data));
}

void UploadVertexFog()
{
    const DrawState& s = g_DrawState;
    const VertexFogConstants c{s.lighting ? 1 : 0, s.fogEnable ? 1 : 0, s.fogStart, StateManager_FogScale(s.fogStart, s.fogEnd)};
    g_pGraphicsDevice->UploadConstants(DEVICE_CONSTANTS_VERTEX_FOG, &c, sizeof(c));
}

void UploadLights()
{
    // A light that is off, or of the other kind, adds nothing: black.
    const DeviceLights& l = g_DeviceLights;
    LightConstants c{};
    std::memcpy(c.ambient, l.ambient, sizeof(c.ambient));
    // Light i keeps its index in both arrays: its entry goes to the one its type selects, and the
    // other array's slot i keeps the black filler. LIGHT_COUNT must not exceed 8, the length of
    // each array.
    for (int i = 0; i < LIGHT_COUNT; ++i) {
        LightEntry entry{{l.vector[i][0], l.vector[i][1], l.vector[i][2]}, l.range[i], {0, 0, 0, 0}};
        if (l.enabled[i]) std::memcpy(entry.colour, l.colour[i], sizeof(entry.colour));
        c.directional[i] = LightEntry{{0, 1, 0}, 1.0f, {0, 0, 0, 0}};
        c.point[i] = c.directional[i];
        (l.type[i] == 0 ? c.directional[i] : c.point[i]) = entry;
    }
    g_pGraphicsDevice->UploadConstants(DEVICE_CONSTANTS_LIGHTS, &c, sizeof(c));
}

void UploadPixelConstants()
{
    const DrawState& s = g_DrawState;
    PixelConstants c{};
    c.fogEnable = s.fogEnable ? 1 : 0;
    // The lowest byte is the first component: 0x00FF8040 gives 64/255, 128/255 and 255/255, about
    // 0.25, 0.5 and 1. The top byte is dropped.
    for (int i = 0; i < 3; ++i) c.fogColour[i] = float((uint32_t(s.fogColour) >> (8 * i)) & 0xFF) / 255.0f;
    c.alphaTestEnable = s.alphaTestEnable ? 1 : 0;
    c.alphaRef = float(s.alphaRef) / 255.0f;
    g_pGraphicsDevice->UploadConstants(DEVICE_CONSTANTS_PIXEL, &c, sizeof(c));
}

void ApplyBlend()
{
    const DrawState& s = g_DrawState;
    // Colour and alpha factors go through different conversions, while both equations share one.
    // Just the low four bits of the write mask reach the device.
    g_pGraphicsDevice->SetBlendState({s.blendEnable, StateManager_ConvertBlend(s.srcBlend), StateManager_ConvertBlend(s.destBlend),
                                      StateManager_ConvertBlendOp(s.blendOp), StateManager_ConvertBlendAlpha(s.srcBlendAlpha),
                                      StateManager_ConvertBlendAlpha(s.destBlendAlpha), StateManager_ConvertBlendOp(s.blendOpAlpha),
                                      uint32_t(s.colourWriteMask) & 0xFu});
}

void ApplyDepthStencil()
{
    const DrawState& s = g_DrawState;
    // The two stencil masks are cut to their low 8 bits, so 0x1FF arrives as 0xFF; the reference
    // value is passed on whole.
    g_pGraphicsDevice->SetDepthStencilState({s.depthEnable, s.depthWrite, StateManager_ConvertCmpFunc(s.depthFunc), s.stencilEnable,
                                             uint8_t(s.stencilReadMask), uint8_t(s.stencilWriteMask), StateManager_ConvertStencilOp(s.stencilFail),
                                             StateManager_ConvertStencilOp(s.stencilDepthFail), StateManager_ConvertStencilOp(s.stencilPass),
                                             StateManager_ConvertCmpFunc(s.stencilFunc), s.stencilRef});
}

void ApplySamplers()
{
    const DrawState& s = g_DrawState;
    for (int32_t stage = 0; stage < 8; ++stage) {
        // Stage 3, for example, is tested with 0x10 << 3 = 0x80. Stages whose bit is clear keep
        // the sampler they have on the device.
        if (!(s_dirty & (STATE_DIRTY_SAMPLER0 << stage))) continue;
        const DeviceSamplerState sampler{StateManager_ConvertFilter(s.magFilter[stage], s.minFilter[stage], s.mipFilter[stage]),
                                         s.addressU[stage] == 0 ? DEVICE_ADDRESS_WRAP : DEVICE_ADDRESS_CLAMP,
                                         s.addressV[stage] == 0 ? DEVICE_ADDRESS_WRAP : DEVICE_ADDRESS_CLAMP,
                                         s.minLod[stage],
                                         s.maxLod[stage],
                                         s.lodBias[stage],
                                         s.maxAnisotropy[stage]};
        g_pGraphicsDevice->SetSamplerState(stage, sampler);
    }
}

} // namespace

// Factors 1 to 11, 14 and 15 already equal the device's codes. Others, 12 and 13 among them,
// become zero, so an unknown factor removes its term from the blend.
int32_t StateManager_ConvertBlend(int32_t factor)
{
    if (factor >= 1 && factor <= 11) return factor;
    if (factor == 14 || factor == 15) return factor;
    return DEVICE_BLEND_ZERO;
}

// The alpha equation takes no colour factors, so each colour factor folds onto its alpha
// counterpart: 3 and 5 both give source alpha, 8 and 10 both give inverse destination alpha.
int32_t StateManager_ConvertBlendAlpha(int32_t factor)
{
    switch (factor) {
    case 2: return DEVICE_BLEND_ONE;
    case 3:
    case 5: return DEVICE_BLEND_SRC_ALPHA;
    case 4:
    case 6: return DEVICE_BLEND_INV_SRC_ALPHA;
    case 7:
    case 9: return DEVICE_BLEND_DEST_ALPHA;
    case 8:
    case 10: return DEVICE_BLEND_INV_DEST_ALPHA;
    case 11: return DEVICE_BLEND_SRC_ALPHA_SAT;
    case 14: return DEVICE_BLEND_BLEND_FACTOR;
    case 15: return DEVICE_BLEND_INV_BLEND_FACTOR;
    default: return DEVICE_BLEND_ZERO;
    }
}

int32_t StateManager_ConvertBlendOp(int32_t equation)
{
    switch (equation) {
    case 1: return DEVICE_OP_REV_SUBTRACT;
    case 2: return DEVICE_OP_SUBTRACT;
    case 3: return DEVICE_OP_MIN;
    case 4: return DEVICE_OP_MAX;
    default: return DEVICE_OP_ADD;
    }
}

// Values outside 1 to 7 all become 8, so an unset 0 still yields a valid comparison.
int32_t StateManager_ConvertCmpFunc(int32_t comparison) { return comparison >= 1 && comparison <= 7 ? comparison : 8; }

int32_t StateManager_ConvertStencilOp(int32_t op) { return op >= 2 && op <= 8 ? op : 1; }

int32_t StateManager_ConvertFill(int32_t fill) { return fill == 1 || fill == 2 ? DEVICE_FILL_WIREFRAME : DEVICE_FILL_SOLID; }

int32_t StateManager_ConvertCull(int32_t cull)
{
    if (cull == 1) return DEVICE_CULL_FRONT;
    if (cull == 2) return DEVICE_CULL_BACK;
    return DEVICE_CULL_NONE;
}

// Combines one bit per linear filter: mag 1, min 1 and mip 0 give 0x14, and mip 1 raises that to
// 0x15. A mip value of 2 selects anisotropic filtering whatever mag and min say.
int32_t StateManager_ConvertFilter(int32_t mag, int32_t min, int32_t mip)
{
    if (mip == 2) return DEVICE_FILTER_ANISOTROPIC;
    return (mag == 1 ? 0x4 : 0) | (min == 1 ? 0x10 : 0) | (mip == 1 ? 0x1 : 0);
}

// The reciprocal of the fog's depth: 100 to 300 gives 1/200 = 0.005. An empty or reversed range
// gives 1, which avoids a division by zero.
float StateManager_FogScale(float start, float end) { return end - start > 0.0f ? 1.0f / (end - start) : 1.0f; }

// Stores the value and marks its group even if the value is unchanged; filtering out repeats is
// left to the caller. State numbers without a case are ignored.
void StateManager_SetRenderState(int32_t state, int32_t value)
{
    DrawState& s = g_DrawState;
    const bool on = value != 0;
    switch (state) {
    case 1: s.depthEnable = on, s_dirty |= STATE_DIRTY_DEPTH_STENCIL; break;
    case 2: s.fillMode = value, s_dirty |= STATE_DIRTY_RASTERIZER; break;
    case 4: s.depthWrite = on, s_dirty |= STATE_DIRTY_DEPTH_STENCIL; break;
    case 5: s.alphaTestEnable = on, s_dirty |= STATE_DIRTY_PIXEL_CONSTANTS; break;
    case 6: s.srcBlend = value, s_dirty |= STATE_DIRTY_BLEND; break;
    case 7: s.destBlend = value, s_dirty |= STATE_DIRTY_BLEND; break;
    case 8: s.cullMode = value, s_dirty |= STATE_DIRTY_RASTERIZER; break;
    case 9: s.depthFunc = value, s_dirty |= STATE_DIRTY_DEPTH_STENCIL; break;
    case 10: s.alphaRef = value, s_dirty |= STATE_DIRTY_PIXEL_CONSTANTS; break;
    case 12: s.blendEnable = on, s_dirty |= STATE_DIRTY_BLEND; break;
    // Both constant blocks carry the fog switch, so both must be uploaded again or the vertex and
    // pixel shaders would disagree.
    case 13: s.fogEnable = on, s_dirty |= STATE_DIRTY_PIXEL_CONSTANTS | STATE_DIRTY_VERTEX_FOG; break;
    case 15: s.fogColour = value, s_dirty |= STATE_DIRTY_PIXEL_CONSTANTS; break;
    // Float states travel through the integer parameter as their bit pattern, so 1.0f arrives as
    // 0x3F800000; a numeric conversion would corrupt it.
    case 17: s.fogStart = AsFloat(value), s_dirty |= STATE_DIRTY_VERTEX_FOG; break;
    case 18: s.fogEnd = AsFloat(value), s_dirty |= STATE_DIRTY_VERTEX_FOG; break;
    case 21: s.lighting = on, s_dirty |= STATE_DIRTY_VERTEX_FOG; break;
    case 24: s.colourWriteMask = value, s_dirty |= STATE_DIRTY_BLEND; break;
    case 25: s.stencilEnable = on, s_dirty |= STATE_DIRTY_DEPTH_STENCIL; break;
    case 26: s.stencilFail = value, s_dirty |= STATE_DIRTY_DEPTH_STENCIL; break;
    case 27: s.stencilDepthFail = value, s_dirty |= STATE_DIRTY_DEPTH_STENCIL; break;
    case 28: s.stencilPass = value, s_dirty |= STATE_DIRTY_DEPTH_STENCIL; break;
    case 29: s.stencilFunc = value, s_dirty |= STATE_DIRTY_DEPTH_STENCIL; break;
    case 30: s.stencilRef = value, s_dirty |= STATE_DIRTY_DEPTH_STENCIL; break;
    case 31: s.stencilReadMask = value, s_dirty |= STATE_DIRTY_DEPTH_STENCIL; break;
    case 32: s.stencilWriteMask = value, s_dirty |= STATE_DIRTY_DEPTH_STENCIL; break;
    case 34: s.srcBlendAlpha = value, s_dirty |= STATE_DIRTY_BLEND; break;
    case 35: s.destBlendAlpha = value, s_dirty |= STATE_DIRTY_BLEND; break;
    case 36: s.blendOp = value, s_dirty |= STATE_DIRTY_BLEND; break;
    case 37: s.blendOpAlpha = value, s_dirty |= STATE_DIRTY_BLEND; break;
    default: break;
    }
}

// The value is recorded even when the stage has nothing bound. No bit is set then, and
// GR_Texture_BindStage marks the sampler when the stage gets its first texture, which picks up
// what was stored here.
void StateManager_SetSamplerState(int32_t stage, int32_t state, int32_t value)
{
    if (stage < 0 || stage >= 8) return;
    DrawState& s = g_DrawState;
    switch (state) {
    case 0: s.magFilter[stage] = value; break;
    case 1: s.minFilter[stage] = value; break;
    case 2: s.addressU[stage] = value; break;
    case 3: s.addressV[stage] = value; break;
    case 4: s.mipFilter[stage] = value; break;
    case 5: s.minLod[stage] = AsFloat(value); break;
    case 6: s.maxLod[stage] = AsFloat(value); break;
    case 7: s.lodBias[stage] = AsFloat(value); break;
    case 8: s.maxAnisotropy[stage] = value; break;
    default: return;
    }
    // Sampler objects exist only for stages that carry a texture.
    if (GR_Texture_BoundOnDevice(stage) != 0) s_dirty |= STATE_DIRTY_SAMPLER0 << stage;
}

void StateManager_MarkDirty(uint32_t groups) { s_dirty |= groups; }

uint32_t StateManager_DirtyGroups() { return s_dirty; }

void StateManager_Apply(bool fixedPipeline)
{
    // Without a device the bits stay set, so the first Apply after one exists catches up.
    if (s_dirty == 0 || g_pGraphicsDevice == nullptr) return;
    if (fixedPipeline) {
        if (s_dirty & STATE_DIRTY_MATRICES) UploadMatrices();
        if (s_dirty & STATE_DIRTY_VERTEX_FOG) UploadVertexFog();
        if (s_dirty & STATE_DIRTY_LIGHTS) UploadLights();
        if (s_dirty & STATE_DIRTY_PIXEL_CONSTANTS) UploadPixelConstants();
    }
    // From here on the state applies to both kinds of draw, since blending, depth, rasterizer and
    // samplers lie outside the shaders.
    if (s_dirty & STATE_DIRTY_BLEND) ApplyBlend();
    if (s_dirty & STATE_DIRTY_DEPTH_STENCIL) ApplyDepthStencil();
    if (s_dirty & STATE_DIRTY_RASTERIZER)
        g_pGraphicsDevice->SetRasterizerState({StateManager_ConvertFill(g_DrawState.fillMode), StateManager_ConvertCull(g_DrawState.cullMode)});
    if (s_dirty & STATE_DIRTY_SAMPLERS) ApplySamplers();
    s_dirty &= ~STATE_DIRTY_SAMPLERS;
    // What stays pending: nothing after a built-in draw, the constant
    // groups after a game shader's draw.
    s_dirty &= fixedPipeline ? 0xFF0u : 0x7001u;
}

// Sets the fields below and leaves the rest of the record as it stands, but marks all groups built
// from it, so untouched fields are sent again too.
void StateManager_ResetDefaults()
{
    s_dirty |= kAllButMatricesAndLights;
    DrawState& s = g_DrawState;
    s.srcBlend = 2, s.destBlend = 1, s.srcBlendAlpha = 2, s.destBlendAlpha = 1;
    s.cullMode = 0;
    s.lighting = true;
    s.blendEnable = false;
    s.depthEnable = true;
    s.fillMode = 3;
}

void StateManager_SaveState() { s_saved = g_DrawState; }

// The device may have been given other state since the save, so all groups held in the record are
// marked. Matrices and lights are not part of the save and keep their own bits.
void StateManager_RestoreState()
{
    g_DrawState = s_saved;
    s_dirty |= kAllButMatricesAndLights;
}

void StateManager_Release() { s_dirty = ~0u; }
