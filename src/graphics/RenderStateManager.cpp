/*
 * Keeps a shadow copy of the render, sampler and texture state, so that changes can be collected
 * and just the differing values handed on. Setters write the current values and mark them dirty
 * against the applied ones; a flush passes the dirty ones to the state-object layer and makes them
 * the applied values. Push and pop save and restore the current values through the same
 * comparison, so a restored state also waits for a flush. SetDefaults has to run before the first
 * flush, because the global object starts zeroed.
 */
#include "graphics/RenderStateManager.h"

#include <bit>
#include <cstring>

#include "buffer/IBuffer.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/opengl/StateManagerM.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "platform/Console.h"

// Constant initialisation lets other static constructors touch the object without depending on
// their order.
constinit RenderStateManager g_RenderStateManager{};

namespace {

// 80 values, which is why the sampler dirty mask needs two 64-bit words.
constexpr int32_t kSamplerValues = SAMPLER_STAGE_COUNT * SAMPLER_STATE_COUNT;

// Float states travel as their raw bits in the integer arrays, so 1.0f is held as 0x3F800000 and
// comparisons are bitwise.
constexpr int32_t FloatBits(float f) { return std::bit_cast<int32_t>(f); }

// Defaults of render states 0..37 (0, 36 and 37 stay 0).
constexpr int32_t kRenderDefaults[RENDER_STATE_COUNT] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, FloatBits(0.0f), FloatBits(1.0f), 0,
    0, 0, 0, 3, 15, 0, 1, 1, 1, 8, 0, int32_t(0xFFFFFFFF), int32_t(0xFFFFFFFF), 0, 5, 6, 0, 0,
};

// One stage's values, repeated for all eight. States 0 and 1 start at 1, so IsInterpolating is
// true after SetDefaults.
constexpr int32_t kSamplerDefaults[SAMPLER_STATE_COUNT] = {1, 1, 1, 1, 1, FloatBits(0.0f), FloatBits(16.0f), FloatBits(0.0f), 16, 2};

} // namespace

// Must follow any change to the masks. Bit 0 can mean render state 0 or some sampler state, so the
// summary tells whether work is waiting, not which.
void RenderStateManager::UpdateSummary() { m_anyDirty = m_dirtyRender | ((m_dirtySampler[0] | m_dirtySampler[1]) != 0 ? 1u : 0u); }

void RenderStateManager::StoreRender(int32_t state, int32_t value)
{
    m_currentRender[state] = value;
    // The shift has to be 64 bits wide, as states run up to 37. With 5 applied, storing 2 sets the
    // bit and storing 5 again clears it.
    const uint64_t bit = uint64_t(1) << state;
    if (value != m_appliedRender[state])
        m_dirtyRender |= bit;
    else
        m_dirtyRender &= ~bit;
}

void RenderStateManager::StoreSampler(int32_t index, int32_t value)
{
    m_currentSampler[index] = value;
    // The flat index is stage * 10 + state: stage 7, state 3 is 73, which is bit 9 of word 1.
    const uint64_t bit = uint64_t(1) << (index % 64);
    if (value != m_appliedSampler[index])
        m_dirtySampler[index / 64] |= bit;
    else
        m_dirtySampler[index / 64] &= ~bit;
}

void RenderStateManager::SetDefaults()
{
    for (int32_t i = 0; i < RENDER_STATE_COUNT; ++i) m_currentRender[i] = m_appliedRender[i] = kRenderDefaults[i];
    for (int32_t i = 0; i < kSamplerValues; ++i) m_currentSampler[i] = m_appliedSampler[i] = kSamplerDefaults[i % SAMPLER_STATE_COUNT];
    std::memset(m_textures, 0, sizeof(m_textures));
    // Current and applied values are equal here, yet everything is marked so that the next flush
    // sends the full set.
    m_dirtyRender = ~uint64_t(0);
    m_dirtySampler[0] = m_dirtySampler[1] = ~uint64_t(0);
    UpdateSummary();
}

void RenderStateManager::SetRenderState(int32_t state, int32_t value)
{
    // The state number is used as an index unchecked, so callers must pass 0 to 37.
    if (value == m_currentRender[state]) return;
    StoreRender(state, value);
    UpdateSummary();
}

void RenderStateManager::SetSamplerState(int32_t stage, int32_t state, int32_t value)
{
    if (stage < 0 || stage >= SAMPLER_STAGE_COUNT || state < 0 || state >= SAMPLER_STATE_COUNT) return;
    const int32_t index = stage * SAMPLER_STATE_COUNT + state;
    if (value == m_currentSampler[index]) return;
    StoreSampler(index, value);
    UpdateSummary();
}

int32_t RenderStateManager::GetRenderState(int32_t state) const
{
    return state >= 0 && state < RENDER_STATE_COUNT ? m_currentRender[state] : 0;
}

int32_t RenderStateManager::GetSamplerState(int32_t stage, int32_t state) const
{
    if (stage < 0 || stage >= SAMPLER_STAGE_COUNT || state < 0 || state >= SAMPLER_STATE_COUNT) return 0;
    return m_currentSampler[stage * SAMPLER_STATE_COUNT + state];
}

int32_t RenderStateManager::GetAppliedSamplerState(int32_t stage, int32_t state) const
{
    if (stage < 0 || stage >= SAMPLER_STAGE_COUNT || state < 0 || state >= SAMPLER_STATE_COUNT) return 0;
    return m_appliedSampler[stage * SAMPLER_STATE_COUNT + state];
}

void RenderStateManager::SetTexture(int32_t stage, GRTexture* texture)
{
    // Only records the pointer; nothing is bound here.
    if (stage >= 0 && stage < SAMPLER_STAGE_COUNT) m_textures[stage] = texture;
}

void RenderStateManager::ForgetTexture(GRTexture* texture)
{
    if (texture == nullptr) return;
    for (int32_t s = 0; s < SAMPLER_STAGE_COUNT; ++s) {
        if (m_textures[s] == texture) m_textures[s] = nullptr;
        // Saved entries are searched too, or a later pop that restores textures would hand a
        // forgotten pointer to GR_Texture_SetStage.
        for (int32_t e = 0; e < m_depth; ++e) {
            if (m_stack[e].textures[s] == texture) m_stack[e].textures[s] = nullptr;
        }
    }
}

void RenderStateManager::ApplyDirty()
{
    if (m_dirtyRender != 0) {
        for (int32_t i = 0; i < RENDER_STATE_COUNT; ++i) {
            if (m_dirtyRender & (uint64_t(1) << i)) {
                StateManager_SetRenderState(i, m_currentRender[i]);
                m_appliedRender[i] = m_currentRender[i];
            }
        }
        m_dirtyRender = 0;
    }
    if ((m_dirtySampler[0] | m_dirtySampler[1]) != 0) {
        for (int32_t j = 0; j < kSamplerValues; ++j) {
            if (m_dirtySampler[j / 64] & (uint64_t(1) << (j % 64))) {
                // Division and remainder undo the flat index: 73 goes out as stage 7, state 3.
                StateManager_SetSamplerState(j / SAMPLER_STATE_COUNT, j % SAMPLER_STATE_COUNT, m_currentSampler[j]);
                m_appliedSampler[j] = m_currentSampler[j];
            }
        }
        m_dirtySampler[0] = m_dirtySampler[1] = 0;
    }
    m_anyDirty = 0;
}

void RenderStateManager::Flush() { ApplyDirty(); }

void RenderStateManager::FlushAll()
{
    // Marking everything resends values that equal the applied ones as well.
    m_dirtyRender = ~uint64_t(0);
    m_dirtySampler[0] = m_dirtySampler[1] = ~uint64_t(0);
    m_anyDirty = 1;
    ApplyDirty();
}

void RenderStateManager::PushState()
{
    RenderStateEntry& entry = m_stack[m_depth];
    // Saves the current values, including those not flushed yet.
    std::memcpy(entry.renderStates, m_currentRender, sizeof(m_currentRender));
    std::memcpy(entry.samplerStates, m_currentSampler, sizeof(m_currentSampler));
    std::memcpy(entry.textures, m_textures, sizeof(m_textures));
    // Depth stops at 31, so m_depth stays a valid index into the 32 slots.
    if (m_depth >= RENDER_STATE_STACK_SLOTS - 1)
        g_DebugConsole.Output("GPU state stack has run out of space\n");
    else
        ++m_depth;
}

void RenderStateManager::PopState(bool restoreTextures)
{
    if (m_depth == 0)
        g_DebugConsole.Output("Attempting to drop below bottom of GPU state stack\n");
    else
        --m_depth;
    const RenderStateEntry& entry = m_stack[m_depth];
    for (int32_t i = 0; i < RENDER_STATE_COUNT; ++i) {
        // Storing through the dirty comparison means that a push, a change and a pop with no flush
        // between them leave no extra work.
        if (entry.renderStates[i] != m_currentRender[i]) StoreRender(i, entry.renderStates[i]);
    }
    const int32_t* saved = &entry.samplerStates[0][0];
    for (int32_t j = 0; j < kSamplerValues; ++j) {
        if (saved[j] != m_currentSampler[j]) StoreSampler(j, saved[j]);
    }
    UpdateSummary();
    if (!restoreTextures) return;
    // Vertices already batched must go out before the stage textures change under them.
    VertexBuilder_Flush();
    for (int32_t s = 0; s < SAMPLER_STAGE_COUNT; ++s) GR_Texture_SetStage(s, entry.textures[s]);
}

int32_t RenderStateManager::PeekPrevState(int32_t state)
{
    if (m_depth == 0) {
        g_DebugConsole.Output("RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
        // A 0 can also be a genuinely saved value, so callers cannot tell an empty stack from it.
        return 0;
    }
    if (state < 0 || state >= RENDER_STATE_COUNT) return 0;
    return m_stack[m_depth - 1].renderStates[state];
}

void RenderStateManager::SetBlendMode(int32_t mode)
{
    // 5 and 6 are also the start-up factors, and unknown modes fall back to them. Colour and alpha
    // get the same pair; whether blending is enabled is left alone.
    int32_t source = 5;
    int32_t destination = 6;
    switch (mode) {
    case 1: destination = 2; break;
    case 2: destination = 4; break;
    case 3:
        source = 1;
        destination = 4;
        break;
    default: break;
    }
    SetRenderState(RS_SRCBLEND, source);
    SetRenderState(RS_DESTBLEND, destination);
    SetRenderState(RS_SRCBLENDALPHA, source);
    SetRenderState(RS_DESTBLENDALPHA, destination);
}

void RenderStateManager::SetLighting(bool on) { SetRenderState(RS_LIGHTING, on ? 1 : 0); }

void RenderStateManager::SetInterpolation(bool linear)
{
    for (int32_t s = 0; s < SAMPLER_STAGE_COUNT; ++s) {
        SetSamplerState(s, 0, linear ? 1 : 0);
        SetSamplerState(s, 1, linear ? 1 : 0);
    }
}

// Stage 0's first sampler state stands for all stages, so a stage set on its own through
// SetSamplerState goes unnoticed.
bool RenderStateManager::IsInterpolating() const { return m_currentSampler[0] == 1; }

int32_t RenderStateManager::WriteRenderStates(IBuffer* buffer) const
{
    // State 0 is left out; the result counts the 37 values written, not bytes.
    for (int32_t i = 1; i < RENDER_STATE_COUNT; ++i) Buffer_WriteS32(buffer, m_currentRender[i]);
    return RENDER_STATE_COUNT - 1;
}
