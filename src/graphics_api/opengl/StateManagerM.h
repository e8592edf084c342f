// The device half of the render state: a shadow record shaped after the
// device's state descriptions, filled one value at a time by the render
// state manager's Flush, and dirty groups that StateManager_Apply turns
// into device state (and fixed-pipeline constants) before each draw.
//
// Invariant: each group's device state is rebuilt from the shadow exactly
// when its bit is set; the constant groups stay pending while a game shader
// draws and are uploaded at the next built-in draw.
#pragma once

#include <cstdint>

inline constexpr uint32_t STATE_DIRTY_MATRICES = 0x1;
inline constexpr uint32_t STATE_DIRTY_BLEND = 0x2;
inline constexpr uint32_t STATE_DIRTY_DEPTH_STENCIL = 0x4;
inline constexpr uint32_t STATE_DIRTY_RASTERIZER = 0x8;
inline constexpr uint32_t STATE_DIRTY_SAMPLER0 = 0x10; // << stage
inline constexpr uint32_t STATE_DIRTY_SAMPLERS = 0xFF0;
inline constexpr uint32_t STATE_DIRTY_PIXEL_CONSTANTS = 0x1000;
inline constexpr uint32_t STATE_DIRTY_VERTEX_FOG = 0x2000;
inline constexpr uint32_t STATE_DIRTY_LIGHTS = 0x4000;

struct DrawState {
    int32_t srcBlend, destBlend, srcBlendAlpha, destBlendAlpha, blendOp, blendOpAlpha;
    int32_t colourWriteMask;
    bool blendEnable;
    bool depthEnable;
    int32_t depthFunc;
    bool depthWrite;
    bool lighting;
    int32_t cullMode;
    int32_t fillMode;
    int32_t magFilter[8], minFilter[8], mipFilter[8], addressU[8], addressV[8];
    float minLod[8], maxLod[8], lodBias[8];
    int32_t maxAnisotropy[8];
    bool alphaTestEnable;
    int32_t alphaRef;
    bool fogEnable;
    int32_t fogColour;
    float fogStart, fogEnd;
    bool stencilEnable;
    int32_t stencilRef, stencilReadMask, stencilWriteMask, stencilFunc, stencilFail, stencilDepthFail, stencilPass;
};

extern DrawState g_DrawState;

void StateManager_SetRenderState(int32_t state, int32_t value);
void StateManager_SetSamplerState(int32_t stage, int32_t state, int32_t value);
void StateManager_MarkDirty(uint32_t groups);
uint32_t StateManager_DirtyGroups();
void StateManager_Apply(bool fixedPipeline);
void StateManager_ResetDefaults();
void StateManager_SaveState();
void StateManager_RestoreState();
// Forgets the device state (device reset or release); every group dirty.
void StateManager_Release();

// The translation tables (render-state vocabulary to device codes).
int32_t StateManager_ConvertBlend(int32_t factor);
int32_t StateManager_ConvertBlendAlpha(int32_t factor);
int32_t StateManager_ConvertBlendOp(int32_t equation);
int32_t StateManager_ConvertCmpFunc(int32_t comparison);
int32_t StateManager_ConvertStencilOp(int32_t op);
int32_t StateManager_ConvertFill(int32_t fill);
int32_t StateManager_ConvertCull(int32_t cull);
int32_t StateManager_ConvertFilter(int32_t mag, int32_t min, int32_t mip);
// The fog scale of the vertex fog constants.
float StateManager_FogScale(float start, float end);
