// The capture back end: no context and no pixels; every clear and every
// batch is recorded (what was drawn, with which texture page, format,
// vertices, target and matrices; for a game program also the contents of
// its bound constant buffers and each stage's texture and sampler) so
// drawing and uploads can be checked exactly.
#pragma once

#include <cstdint>

#include "graphics_api/GraphicsDevice.h"

struct CaptureClear {
    uint32_t flags;
    float colour[4];
    uint32_t target;
};

inline constexpr int32_t CAPTURE_STAGES = 8;
inline constexpr int32_t CAPTURE_BINDINGS = 2 * DEVICE_PIXEL_BINDING_BASE;

struct CaptureStage {
    uint32_t texture; // as last bound, 0 none
    DeviceSamplerState sampler;
};

struct CaptureBatch {
    int32_t kind;
    int32_t texturePage;
    uint32_t formatCode;
    int32_t pipeline;
    uint32_t program;
    int32_t vertexCount;
    int32_t bytes;
    uint8_t* vertices; // a copy (memory manager)
    int32_t room;      // bytes the copy's block holds
    uint32_t target;
    int32_t scissor[4]; // in force when the batch was drawn
    float matrices[5][16];
    DeviceBlendState blend;
    DeviceRasterizerState rasterizer;
    DeviceDepthStencilState depthStencil;
    CaptureStage stages[CAPTURE_STAGES];
    // With a game program: binding i's buffer as it was at the draw,
    // constantBytes[i] bytes at constants + constantOffset[i] (0: unbound).
    // They share the vertex copy's block.
    const uint8_t* constants;
    int32_t constantOffset[CAPTURE_BINDINGS];
    int32_t constantBytes[CAPTURE_BINDINGS];
};

struct CaptureEvent {
    bool isClear;
    CaptureClear clear;
    CaptureBatch batch;
};

class CCaptureDevice final : public IGraphicsDevice {
public:
    ~CCaptureDevice() override;
    bool Create(PlatformWindow* window) override;
    void Release() override;
    bool IsSoftware() override { return true; }
    bool PrefersClearToFill() override { return m_prefersClearToFill; }
    int32_t MaxTextureSize() override { return 16384; }
    int32_t MaxSamples() override { return 0; }
    bool SetSwapInterval(int32_t interval) override;
    void Present() override { ++m_presents; }
    void ShowWindow() override { ++m_shows; }
    bool IsMinimised() override { return m_minimised; }
    float RefreshRate() override { return m_refreshRate; }
    int32_t DisplayIndex() override { return m_display; }
    uint32_t CreateTexture(const DeviceTextureDesc&) override { return ++m_textures; }
    void DestroyTexture(uint32_t) override {}
    void UpdateTexture(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, const void*, int32_t) override { ++m_uploads; }
    void BindTexture(int32_t stage, uint32_t texture) override;
    void SetRenderTargets(const uint32_t colour[4], uint32_t) override { m_target = colour[0]; }
    void ResolveTexture(uint32_t) override {}
    void SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) override { SetScissor(x, y, width, height); }
    void SetScissor(int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        m_scissor[0] = x, m_scissor[1] = y, m_scissor[2] = width, m_scissor[3] = height;
    }
    void Clear(uint32_t flags, const float colour[4], float depth, uint8_t stencil) override;
    bool ReadTexture(uint32_t, int32_t, int32_t, int32_t, int32_t, void*) override { return false; }
    bool ReadDepth(uint32_t, float*) override { return false; }
    bool WriteDepth(uint32_t, const float*) override { return false; }
    bool SupportsFormat(int32_t format) override { return format >= 1 && format <= 16 && format != 7; }
    void SetBlendState(const DeviceBlendState& state) override;
    void SetDepthStencilState(const DeviceDepthStencilState& state) override
    {
        m_depthStencil = state;
        ++m_stateCalls;
    }
    void SetRasterizerState(const DeviceRasterizerState& state) override;
    void SetSamplerState(int32_t stage, const DeviceSamplerState& state) override;
    void UploadConstants(int32_t, const void*, int32_t) override { ++m_stateCalls; }
    uint32_t CreateVertexBuffer(int32_t bytes, bool dynamic) override;
    void DestroyVertexBuffer(uint32_t buffer) override;
    void WriteVertexBuffer(uint32_t buffer, int32_t offset, const void* data, int32_t bytes, bool discard) override;
    void Draw(const DeviceDrawCall& call) override;
    void Finish() override {}
    // Programs are accepted by their "#version" line alone and read no
    // input; constant buffers keep their last upload.
    uint32_t CreateShader(int32_t stage, const void* code, int32_t bytes) override;
    void DestroyShader(uint32_t) override {}
    uint32_t LinkProgram(uint32_t vertex, uint32_t pixel, const DeviceProgramBinding*, int32_t, const DeviceProgramBinding*, int32_t) override
    {
        return vertex != 0 && pixel != 0 ? ++m_programs : 0;
    }
    void DestroyProgram(uint32_t) override {}
    uint32_t ProgramInputMask(uint32_t) override { return 0; }
    uint32_t CreateConstantBuffer(int32_t bytes) override;
    void DestroyConstantBuffer(uint32_t buffer) override;
    void UpdateConstantBuffer(uint32_t buffer, const void* data, int32_t bytes) override;
    void BindConstantBuffer(int32_t binding, uint32_t buffer) override;

    int32_t EventCount() const { return m_count; }
    const CaptureEvent& Event(int32_t i) const { return m_events[i]; }
    // The batches only, in order.
    int32_t BatchCount() const;
    const CaptureBatch& Batch(int32_t n) const;
    void ClearEvents();

    int32_t m_presents = 0;
    int32_t m_shows = 0;
    int32_t m_swapInterval = -1;
    int32_t m_stateCalls = 0; // every device state change and upload
    int32_t m_discards = 0;   // ring writes that restarted a buffer
    bool m_minimised = false;
    bool m_prefersClearToFill = false; // off: every fill is recorded as drawn
    float m_refreshRate = 60.0f;
    int32_t m_display = 0;
    int32_t m_uploads = 0;
    int32_t m_constantUploads = 0;
    int32_t m_scissor[4] = {};
    DeviceBlendState m_blend{};
    DeviceRasterizerState m_rasterizer{};
    DeviceDepthStencilState m_depthStencil{};
    // Off: draws are recorded without a copy of their vertices, so that a
    // benchmark times the engine's own work rather than the recording's.
    bool m_keepVertices = true;

private:
    struct Buffer {
        uint8_t* data;
        int32_t size;
    };

    CaptureEvent& Append();
    uint8_t* TakeCopyBlock(int32_t bytes, int32_t* room);
    const Buffer* BoundConstants(int32_t binding) const;
    int32_t BoundConstantBytes() const;
    void CopyConstants(CaptureBatch& batch, uint8_t* to) const;
    static void FreeBuffers(Buffer*& buffers, int32_t& count);

    CaptureEvent* m_events = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    // The vertex copies of cleared batches, for the batches that follow: a
    // frame drawn again and again reuses them instead of fresh pages, which
    // cost more than the copying.
    Buffer* m_spares = nullptr;
    int32_t m_spareCount = 0;
    int32_t m_spareCapacity = 0;
    Buffer* m_buffers = nullptr;
    int32_t m_bufferCount = 0;
    // Constant buffers by handle - 1, with their last upload.
    Buffer* m_constants = nullptr;
    int32_t m_constantCount = 0;
    uint32_t m_bindings[CAPTURE_BINDINGS] = {};
    CaptureStage m_stages[CAPTURE_STAGES] = {};
    uint32_t m_textures = 0;
    uint32_t m_shaders = 0;
    uint32_t m_programs = 0;
    uint32_t m_target = 0;
};
