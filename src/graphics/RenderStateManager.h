// The render state manager: the engine's one device-independent record of
// the 38 render states, 8 x 10 sampler states and the 8 stage textures.
//
// Invariant: a dirty bit is set exactly when the current value differs from
// the applied one (a change and a change back leave nothing to apply), and
// the any-dirty summary is the render mask OR 1 when a sampler word is
// non-zero. Setters never touch the device: Flush hands the dirty values to
// the state-object layer (StateManagerM), which builds objects at the next
// draw. The GPU state stack has 32 slots but keeps at most 31 entries: a
// push at depth 31 is logged and its copy dropped by the next push.
#pragma once

#include <cstdint>

struct GRTexture;
class IBuffer;

inline constexpr int32_t RENDER_STATE_COUNT = 38;
inline constexpr int32_t SAMPLER_STAGE_COUNT = 8;
inline constexpr int32_t SAMPLER_STATE_COUNT = 10;
inline constexpr int32_t RENDER_STATE_STACK_SLOTS = 32;

// Render-state numbers used across the engine.
enum RenderStateId : int32_t {
    RS_ZTESTENABLE = 1,
    RS_FILLMODE = 2,
    RS_ZWRITEENABLE = 4,
    RS_ALPHATESTENABLE = 5,
    RS_SRCBLEND = 6,
    RS_DESTBLEND = 7,
    RS_CULLMODE = 8,
    RS_ZFUNC = 9,
    RS_ALPHAREF = 10,
    RS_ALPHAFUNC = 11,
    RS_BLENDENABLE = 12,
    RS_FOGENABLE = 13,
    RS_FOGCOLOR = 15,
    RS_FOGSTART = 17,
    RS_FOGEND = 18,
    RS_LIGHTING = 21,
    RS_COLORWRITEENABLE = 24,
    RS_STENCILENABLE = 25,
    RS_STENCILPASS = 28,
    RS_STENCILFUNC = 29,
    RS_STENCILREF = 30,
    RS_SRCBLENDALPHA = 34,
    RS_DESTBLENDALPHA = 35,
    RS_BLENDOP = 36,
    RS_BLENDOPALPHA = 37,
};

struct RenderStateEntry {
    int32_t renderStates[RENDER_STATE_COUNT];
    int32_t samplerStates[SAMPLER_STAGE_COUNT][SAMPLER_STATE_COUNT];
    GRTexture* textures[SAMPLER_STAGE_COUNT];
};

class RenderStateManager {
public:
    void SetDefaults();
    void SetRenderState(int32_t state, int32_t value);
    void SetSamplerState(int32_t stage, int32_t state, int32_t value);
    int32_t GetRenderState(int32_t state) const;
    int32_t GetSamplerState(int32_t stage, int32_t state) const;
    int32_t GetAppliedSamplerState(int32_t stage, int32_t state) const;
    void SetTexture(int32_t stage, GRTexture* texture);
    void ForgetTexture(GRTexture* texture);
    void Flush();
    void FlushAll();
    void PushState();
    void PopState(bool restoreTextures);
    int32_t PeekPrevState(int32_t state);
    void SetBlendMode(int32_t mode);
    void SetLighting(bool on);
    void SetInterpolation(bool linear);
    bool IsInterpolating() const;
    int32_t WriteRenderStates(IBuffer* buffer) const;

    uint64_t DirtySummary() const { return m_anyDirty; }
    int32_t StackDepth() const { return m_depth; }

private:
    void StoreRender(int32_t state, int32_t value);
    void StoreSampler(int32_t index, int32_t value);
    void UpdateSummary();
    void ApplyDirty();

    uint64_t m_dirtyRender;
    uint64_t m_dirtySampler[2];
    int32_t m_appliedRender[RENDER_STATE_COUNT];
    int32_t m_appliedSampler[SAMPLER_STAGE_COUNT * SAMPLER_STATE_COUNT];
    GRTexture* m_textures[SAMPLER_STAGE_COUNT];
    int32_t m_currentRender[RENDER_STATE_COUNT];
    int32_t m_currentSampler[SAMPLER_STAGE_COUNT * SAMPLER_STATE_COUNT];
    uint64_t m_anyDirty;
    RenderStateEntry m_stack[RENDER_STATE_STACK_SLOTS];
    int32_t m_depth;
};

// Zero-initialised; SetDefaults runs at graphics start and for a restart.
extern RenderStateManager g_RenderStateManager;
