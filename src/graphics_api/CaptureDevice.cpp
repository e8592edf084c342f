/*
 * Records each clear and draw as an event in one growing array, in call order. The setters only
 * overwrite current state; Draw copies that state, the vertices and, for a game program, the bound
 * constants into its event, so later calls leave recorded events as they were. Buffer handles are
 * array index plus one, and the arrays keep their slots until Release, so a handle stays valid
 * while others are destroyed. ClearEvents hands the copied blocks to a spare list, from which the
 * next draws take them. The factory functions at the top choose which back end is made.
 */
#include "graphics_api/CaptureDevice.h"

#include <cstring>

#include "graphics/Graphics_Matrix.h"

namespace {

GraphicsDeviceFactory s_factory = &GraphicsDevice_CreateGL;

} // namespace

IGraphicsDevice* g_pGraphicsDevice = nullptr;

// Null puts the OpenGL factory back, so s_factory is never null and GraphicsDevice_Make can call
// it unchecked.
void GraphicsDevice_SetFactory(GraphicsDeviceFactory factory) { s_factory = factory != nullptr ? factory : &GraphicsDevice_CreateGL; }

IGraphicsDevice* GraphicsDevice_Make() { return s_factory(); }

IGraphicsDevice* GraphicsDevice_CreateCapture() { return new CCaptureDevice; }

// After an explicit Release this second one finds null pointers and zero counts, so no block is
// freed twice.
CCaptureDevice::~CCaptureDevice() { Release(); }

bool CCaptureDevice::Create(PlatformWindow*) { return true; }

void CCaptureDevice::Release()
{
    // Must come first: it moves the batches' vertex blocks to the spare list, where the loop below
    // frees them. Once m_events is freed, nothing else would point to them.
    ClearEvents();
    MEM_FREE(m_events);
    m_events = nullptr;
    m_capacity = 0;
    for (int32_t i = 0; i < m_spareCount; ++i) MEM_FREE(m_spares[i].data);
    MEM_FREE(m_spares);
    m_spares = nullptr;
    m_spareCount = m_spareCapacity = 0;
    FreeBuffers(m_buffers, m_bufferCount);
    FreeBuffers(m_constants, m_constantCount);
    std::memset(m_bindings, 0, sizeof(m_bindings));
}

void CCaptureDevice::FreeBuffers(Buffer*& buffers, int32_t& count)
{
    for (int32_t i = 0; i < count; ++i) MEM_FREE(buffers[i].data);
    MEM_FREE(buffers);
    buffers = nullptr;
    count = 0;
}

bool CCaptureDevice::SetSwapInterval(int32_t interval)
{
    m_swapInterval = interval;
    return true;
}


// The reference returned holds only until the next Append, which may move the whole array.
CaptureEvent& CCaptureDevice::Append()
{
    if (m_count == m_capacity) {
        m_capacity = m_capacity == 0 ? 64 : m_capacity * 2;
        m_events = static_cast<CaptureEvent*>(MEM_REALLOC(m_events, sizeof(CaptureEvent) * size_t(m_capacity)));
    }
    CaptureEvent& e = m_events[m_count++];
    // Zeroing makes the event a batch unless Clear marks it, and leaves constantBytes at 0 for the
    // bindings CopyConstants skips.
    std::memset(&e, 0, sizeof(e));
    return e;
}

void CCaptureDevice::Clear(uint32_t flags, const float colour[4], float, uint8_t)
{
    CaptureEvent& e = Append();
    e.isClear = true;
    e.clear.flags = flags;
    std::memcpy(e.clear.colour, colour, sizeof(e.clear.colour));
    e.clear.target = m_target;
}

void CCaptureDevice::SetBlendState(const DeviceBlendState& state)
{
    m_blend = state;
    ++m_stateCalls;
}

void CCaptureDevice::SetRasterizerState(const DeviceRasterizerState& state)
{
    m_rasterizer = state;
    ++m_stateCalls;
}

void CCaptureDevice::BindTexture(int32_t stage, uint32_t texture)
{
    if (stage >= 0 && stage < CAPTURE_STAGES) m_stages[stage].texture = texture;
}

void CCaptureDevice::SetSamplerState(int32_t stage, const DeviceSamplerState& state)
{
    if (stage >= 0 && stage < CAPTURE_STAGES) m_stages[stage].sampler = state;
    ++m_stateCalls;
}

// Zero-filled, so a draw before the first upload records zeros. A size of 0 or less still gets a
// one-byte block, because a null data pointer is what marks a destroyed buffer.
uint32_t CCaptureDevice::CreateConstantBuffer(int32_t bytes)
{
    m_constants = static_cast<Buffer*>(MEM_REALLOC(m_constants, sizeof(Buffer) * size_t(m_constantCount + 1)));
    const int32_t size = bytes > 0 ? bytes : 0;
    m_constants[m_constantCount] = Buffer{static_cast<uint8_t*>(MEM_ALLOC(size_t(size > 0 ? size : 1))), size};
    std::memset(m_constants[m_constantCount].data, 0, size_t(size > 0 ? size : 1));
    return uint32_t(++m_constantCount);
}

void CCaptureDevice::DestroyConstantBuffer(uint32_t buffer)
{
    if (buffer == 0 || int32_t(buffer) > m_constantCount) return;
    MEM_FREE(m_constants[buffer - 1].data);
    // The slot stays, emptied, so that the other handles keep their index and this one is not
    // given out again.
    m_constants[buffer - 1] = Buffer{nullptr, 0};
    for (uint32_t& bound : m_bindings)
        if (bound == buffer) bound = 0;
}

void CCaptureDevice::UpdateConstantBuffer(uint32_t buffer, const void* data, int32_t bytes)
{
    ++m_constantUploads;
    if (buffer == 0 || int32_t(buffer) > m_constantCount) return;
    Buffer& b = m_constants[buffer - 1];
    // A longer upload is cut to the buffer, and a shorter one leaves the rest: 16 bytes into a
    // buffer of 64 keep the last 48 as they were.
    if (b.data != nullptr && bytes > 0) std::memcpy(b.data, data, size_t(bytes < b.size ? bytes : b.size));
}

void CCaptureDevice::BindConstantBuffer(int32_t binding, uint32_t buffer)
{
    ++m_stateCalls;
    // The handle is stored unchecked; BoundConstants tests it when a draw needs it.
    if (binding >= 0 && binding < CAPTURE_BINDINGS) m_bindings[binding] = buffer;
}

const CCaptureDevice::Buffer* CCaptureDevice::BoundConstants(int32_t binding) const
{
    const uint32_t buffer = m_bindings[binding];
    if (buffer == 0 || int32_t(buffer) > m_constantCount || m_constants[buffer - 1].data == nullptr) return nullptr;
    return &m_constants[buffer - 1];
}

int32_t CCaptureDevice::BoundConstantBytes() const
{
    int32_t bytes = 0;
    for (int32_t binding = 0; binding < CAPTURE_BINDINGS; ++binding)
        if (const Buffer* b = BoundConstants(binding)) bytes += b->size;
    return bytes;
}

// Packs the bound buffers by ascending binding, without gaps. The block must have room for
// BoundConstantBytes: with 64 bytes at binding 0 and 32 at binding 16, the offsets are 0 and 64
// and the total is 96.
void CCaptureDevice::CopyConstants(CaptureBatch& batch, uint8_t* to) const
{
    batch.constants = to;
    int32_t offset = 0;
    for (int32_t binding = 0; binding < CAPTURE_BINDINGS; ++binding) {
        const Buffer* b = BoundConstants(binding);
        if (b == nullptr) continue;
        std::memcpy(to + offset, b->data, size_t(b->size));
        batch.constantOffset[binding] = offset;
        batch.constantBytes[binding] = b->size;
        offset += b->size;
    }
}

uint32_t CCaptureDevice::CreateVertexBuffer(int32_t bytes, bool)
{
    m_buffers = static_cast<Buffer*>(MEM_REALLOC(m_buffers, sizeof(Buffer) * size_t(m_bufferCount + 1)));
    m_buffers[m_bufferCount] = Buffer{static_cast<uint8_t*>(MEM_ALLOC(size_t(bytes > 0 ? bytes : 1))), bytes};
    return uint32_t(++m_bufferCount);
}

void CCaptureDevice::DestroyVertexBuffer(uint32_t buffer)
{
    if (buffer == 0 || int32_t(buffer) > m_bufferCount) return;
    MEM_FREE(m_buffers[buffer - 1].data);
    m_buffers[buffer - 1] = Buffer{nullptr, 0};
}

void CCaptureDevice::WriteVertexBuffer(uint32_t buffer, int32_t offset, const void* data, int32_t bytes, bool discard)
{
    if (buffer == 0 || int32_t(buffer) > m_bufferCount) return;
    Buffer& b = m_buffers[buffer - 1];
    if (discard) ++m_discards;
    // A write that does not fit whole is dropped, not cut: 8 bytes at offset 96 of a 100-byte
    // buffer change nothing.
    if (b.data != nullptr && offset >= 0 && offset + bytes <= b.size) std::memcpy(b.data + offset, data, size_t(bytes));
}

void CCaptureDevice::Draw(const DeviceDrawCall& call)
{
    CaptureEvent& e = Append();
    CaptureBatch& b = e.batch;
    b.kind = call.kind;
    b.texturePage = call.texturePage;
    b.formatCode = call.formatCode;
    b.pipeline = call.pipeline;
    b.program = call.program;
    b.vertexCount = call.vertexCount;
    b.bytes = call.vertexCount * call.stride;
    // Only a game program reads the bound constant buffers.
    const int32_t constantBytes = call.program != 0 ? BoundConstantBytes() : 0;
    // One block holds the vertices, then the constants: 6 vertices of 24 bytes put the constants
    // at offset 144.
    b.vertices = TakeCopyBlock(b.bytes + constantBytes, &b.room);
    if (call.buffer != 0 && int32_t(call.buffer) <= m_bufferCount && m_buffers[call.buffer - 1].data != nullptr)
        std::memcpy(b.vertices, m_buffers[call.buffer - 1].data + call.byteOffset, size_t(b.bytes));
    else
        std::memset(b.vertices, 0, size_t(b.room));
    // Has to follow the vertex step, whose zeroing covers the whole block and would wipe the
    // constants.
    if (call.program != 0) CopyConstants(b, b.vertices + b.bytes);
    std::memcpy(b.stages, m_stages, sizeof(b.stages));
    b.target = m_target;
    std::memcpy(b.scissor, m_scissor, sizeof(b.scissor));
    for (int32_t i = 0; i < MATRIX_STORE_COUNT; ++i) GR_Matrix_Get(i, b.matrices[i]);
    b.blend = m_blend;
    b.rasterizer = m_rasterizer;
    b.depthStencil = m_depthStencil;
}

int32_t CCaptureDevice::BatchCount() const
{
    int32_t n = 0;
    for (int32_t i = 0; i < m_count; ++i) n += m_events[i].isClear ? 0 : 1;
    return n;
}

// Counts batches from 0; isClear is tested first, so a clear does not use up n. An n past the last
// batch gives the last event's batch, so at least one event must be recorded.
const CaptureBatch& CCaptureDevice::Batch(int32_t n) const
{
    for (int32_t i = 0; i < m_count; ++i) {
        if (!m_events[i].isClear && n-- == 0) return m_events[i].batch;
    }
    return m_events[m_count - 1].batch;
}

// A block for a batch's copy: the last spare, grown when it is too small,
// or a new one.
uint8_t* CCaptureDevice::TakeCopyBlock(int32_t bytes, int32_t* room)
{
    const int32_t wanted = bytes > 0 ? bytes : 1;
    Buffer block = m_spareCount > 0 ? m_spares[--m_spareCount] : Buffer{nullptr, 0};
    // An empty spare list gives size 0, and wanted is at least 1, so that case always allocates. A
    // larger spare keeps its full size, which goes out through room and returns with the block in
    // ClearEvents.
    if (block.size < wanted) {
        block.data = static_cast<uint8_t*>(MemoryManager_Realloc(block.data, size_t(wanted), __FILE__, __LINE__, false));
        block.size = wanted;
    }
    *room = block.size;
    return block.data;
}

void CCaptureDevice::ClearEvents()
{
    // Counts clears as well, which is more than the loop can add, so the loop needs no check of
    // its own.
    if (m_spareCount + m_count > m_spareCapacity) {
        m_spareCapacity = m_spareCount + m_count;
        m_spares = static_cast<Buffer*>(MEM_REALLOC(m_spares, sizeof(Buffer) * size_t(m_spareCapacity)));
    }
    // Last batch first, so that the next frame's first batch takes the
    // block of this one's first.
    for (int32_t i = m_count - 1; i >= 0; --i) {
        const CaptureBatch& b = m_events[i].batch;
        if (!m_events[i].isClear) m_spares[m_spareCount++] = Buffer{b.vertices, b.room};
    }
    // The event array keeps its capacity for the next frame. Batch references and vertex pointers
    // taken earlier must not be used after this, as new draws overwrite both.
    m_count = 0;
}

uint32_t CCaptureDevice::CreateShader(int32_t, const void* code, int32_t bytes)
{
    // The length test comes before the comparison, which reads 8 bytes.
    if (code == nullptr || bytes < 8 || std::memcmp(code, "#version", 8) != 0) return 0;
    return ++m_shaders;
}
