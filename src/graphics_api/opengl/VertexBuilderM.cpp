#include "graphics_api/opengl/VertexBuilderM.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_TextureGroup.h"
#include "graphics/Graphics_VertexFormat.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/RenderStateManager.h"
#include "graphics_api/GraphicsDevice.h"
#include "graphics_api/opengl/DeferredScreenM.h"
#include "graphics_api/opengl/StateManagerM.h"
#include "linux/MessageBox.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "shader/Shader_Main.h"
#include "shader/Shader_Native.h"

int32_t g_VertexBatchCount = 0;
bool g_DeviceLostReported = false;

namespace {

constexpr int32_t kMaxBatchVertices = 0x4000;
constexpr int32_t kMinRingBytes = 0x90000;

struct Batch {
    int32_t kind = -1;
    GRTexture* texture = nullptr;
    uint32_t formatCode = 0;
    int32_t stride = 0;
    int32_t count = 0;
    bool pendingStrip = false;
    // Every request so far was a quad given as its corners, kept as those
    // four vertices; count still counts the six of its two triangles.
    bool corners = false;
    uint8_t* storage = nullptr;
    int32_t storageBytes = 0;
    int32_t capacity = 0; // in vertices of the current stride
};

Batch s_batch;
DynamicVertexBuffer* s_ringHead = nullptr;
DynamicVertexBuffer* s_ringCurrent = nullptr;
int32_t s_ringCount = 0;
uint64_t s_frame = 0;
uint8_t* s_listScratch = nullptr;
int32_t s_listScratchBytes = 0;

// The corners of a quad as its triangle list names them: 0 1 2 and 2 3 0.
constexpr int32_t kQuadCornerOrder[6] = {0, 1, 2, 2, 3, 0};
// Quads given as corners are of the textured format, whose code is its size.
constexpr int32_t kQuadStride = int32_t(VERTEX_FORMAT_TEXTURED);
constexpr int32_t kTriangleList = 4;

bool IsStripKind(int32_t kind) { return kind == 3 || kind == 5 || kind == 6; }

DynamicVertexBuffer* NewRingRecord(int32_t bytes, int32_t stride)
{
    auto* record = static_cast<DynamicVertexBuffer*>(MEM_ALLOC(sizeof(DynamicVertexBuffer)));
    const int32_t size = std::max(bytes, kMinRingBytes);
    record->Create(s_batch.formatCode, size / stride, 2);
    if (s_ringHead == nullptr) {
        s_ringHead = record;
    } else {
        DynamicVertexBuffer* tail = s_ringHead;
        while (tail->next != nullptr) tail = tail->next;
        tail->next = record;
    }
    ++s_ringCount;
    return record;
}

// The ring buffer the next bytes go into, its offset aligned to the stride.
DynamicVertexBuffer* ChooseRingBuffer(int32_t bytes, int32_t stride)
{
    if (DynamicVertexBuffer* current = s_ringCurrent) {
        current->offset = (current->offset + stride - 1) / stride * stride;
        if (current->offset + bytes <= current->size) return current;
        DynamicVertexBuffer* r = current;
        for (int32_t steps = 0; steps < s_ringCount; ++steps) {
            r = r->next != nullptr ? r->next : s_ringHead;
            if (r->size >= bytes && r->lastUse + 1 <= s_frame) {
                r->offset = 0;
                return s_ringCurrent = r;
            }
        }
    }
    s_ringCurrent = NewRingRecord(bytes, stride);
    s_ringCurrent->offset = 0;
    return s_ringCurrent;
}

uint8_t* ListScratch(int32_t bytes)
{
    if (bytes > s_listScratchBytes) {
        s_listScratch = static_cast<uint8_t*>(MEM_REALLOC(s_listScratch, size_t(bytes)));
        s_listScratchBytes = bytes;
    }
    return s_listScratch;
}

// The fan of n vertices as the triangles (0, i, i + 1).
const uint8_t* FanAsTriangles(int32_t n, int32_t stride)
{
    uint8_t* out = ListScratch(3 * (n - 2) * stride);
    for (int32_t i = 1; i <= n - 2; ++i, out += 3 * stride) {
        std::memcpy(out, s_batch.storage, size_t(stride));
        std::memcpy(out + stride, s_batch.storage + size_t(i) * stride, size_t(stride) * 2);
    }
    return s_listScratch;
}

// A quad's four corners written out as its six triangle-list vertices.
void WriteQuadAsTriangles(const uint8_t* corners, uint8_t* out)
{
    for (int32_t k : kQuadCornerOrder) {
        std::memcpy(out, corners + size_t(k) * kQuadStride, kQuadStride);
        out += kQuadStride;
    }
}

int32_t CornerQuads() { return s_batch.count / 6; }

// The open batch's quads as the triangle list they draw, for a back end
// that takes only the list.
const uint8_t* CornersAsTriangles()
{
    uint8_t* out = ListScratch(s_batch.count * kQuadStride);
    for (int32_t q = 0; q < CornerQuads(); ++q) WriteQuadAsTriangles(s_batch.storage + size_t(q) * 4 * kQuadStride, out + size_t(q) * 6 * kQuadStride);
    return s_listScratch;
}

// The open batch of corners turned into the triangle list in its own
// storage, last quad first so that no quad is overwritten before it is read.
void ExpandCornersInPlace()
{
    for (int32_t q = CornerQuads() - 1; q >= 0; --q) {
        uint8_t corners[4 * kQuadStride];
        std::memcpy(corners, s_batch.storage + size_t(q) * 4 * kQuadStride, sizeof corners);
        WriteQuadAsTriangles(corners, s_batch.storage + size_t(q) * 6 * kQuadStride);
    }
    s_batch.corners = false;
}

void BindBatchTexture(GRTexture* texture)
{
    // The base texture of the current shader's stage; 0 with no game
    // shader, and none for a game shader without a base-texture sampler.
    GR_Texture_SetStage(g_ShaderBaseTextureStage, texture);
}

// The pipeline and attribute feed of a draw; false when no layout fits.
bool ChoosePipeline(uint32_t formatCode, DeviceDrawCall* call)
{
    for (DeviceVertexAttribute& a : call->attributes) a = {0, 0};
    const bool lit = g_DrawState.lighting;
    switch (formatCode) {
    case VERTEX_FORMAT_COLOUR:
        call->pipeline = DEVICE_PIPELINE_COLOUR;
        call->attributes[DEVICE_ATTRIBUTE_POSITION] = {VERTEX_TYPE_FLOAT3, 0};
        call->attributes[DEVICE_ATTRIBUTE_COLOUR] = {VERTEX_TYPE_COLOUR, 12};
        return true;
    case VERTEX_FORMAT_TEXTURED:
        call->pipeline = DEVICE_PIPELINE_TEXTURED;
        call->attributes[DEVICE_ATTRIBUTE_TEXCOORD] = {VERTEX_TYPE_FLOAT2, 0};
        call->attributes[DEVICE_ATTRIBUTE_COLOUR] = {VERTEX_TYPE_COLOUR, 8};
        call->attributes[DEVICE_ATTRIBUTE_POSITION] = {VERTEX_TYPE_FLOAT3, 12};
        return true;
    case VERTEX_FORMAT_NORMAL:
        call->pipeline = lit ? DEVICE_PIPELINE_NORMAL_LIT : DEVICE_PIPELINE_NORMAL;
        call->attributes[DEVICE_ATTRIBUTE_POSITION] = {VERTEX_TYPE_FLOAT3, 0};
        call->attributes[DEVICE_ATTRIBUTE_NORMAL] = {VERTEX_TYPE_FLOAT3, 12};
        call->attributes[DEVICE_ATTRIBUTE_COLOUR] = {VERTEX_TYPE_COLOUR, 24};
        call->attributes[DEVICE_ATTRIBUTE_TEXCOORD] = {VERTEX_TYPE_FLOAT2, 28};
        return true;
    default: break;
    }
    const VertexFormat* format = VertexFormat_Get(int32_t(formatCode));
    if (format == nullptr) return false;
    // Each pair consumes its (usage, semantic index 0) list; a custom
    // format whose mask names no pair draws with the colour pair.
    struct Consumed {
        int32_t usage;
        int32_t location;
    };
    static constexpr Consumed kColour[] = {{1, DEVICE_ATTRIBUTE_POSITION}, {2, DEVICE_ATTRIBUTE_COLOUR}};
    static constexpr Consumed kTextured[] = {{1, DEVICE_ATTRIBUTE_POSITION}, {2, DEVICE_ATTRIBUTE_COLOUR}, {4, DEVICE_ATTRIBUTE_TEXCOORD}};
    static constexpr Consumed kNormal[] = {
        {1, DEVICE_ATTRIBUTE_POSITION}, {3, DEVICE_ATTRIBUTE_NORMAL}, {2, DEVICE_ATTRIBUTE_COLOUR}, {4, DEVICE_ATTRIBUTE_TEXCOORD}};
    const Consumed* list = kColour;
    int32_t n = 2;
    call->pipeline = DEVICE_PIPELINE_COLOUR;
    if (format->usageMask == 22) {
        list = kTextured, n = 3, call->pipeline = DEVICE_PIPELINE_TEXTURED;
    } else if (format->usageMask == 30) {
        list = kNormal, n = 4, call->pipeline = lit ? DEVICE_PIPELINE_NORMAL_LIT : DEVICE_PIPELINE_NORMAL;
    }
    for (int32_t i = 0; i < n; ++i) {
        const VertexInputElement* element = format->FindInput(list[i].usage, 0);
        if (element == nullptr) return false;
        call->attributes[list[i].location] = {element->type, element->offset};
    }
    return true;
}

// The device call of a batch, with the states it draws under applied;
// false when nothing may be drawn.
bool PrepareDrawCall(int32_t kind, int32_t vertexCount, int32_t byteOffset, uint32_t formatCode, uint32_t buffer, int32_t texturePage,
                     DeviceDrawCall* call)
{
    call->kind = kind;
    call->vertexCount = vertexCount;
    call->byteOffset = byteOffset;
    call->formatCode = formatCode;
    call->stride = VertexBuilder_FormatStride(formatCode);
    call->buffer = buffer;
    call->texturePage = texturePage;
    NativeShader* pair = g_pAppliedShader != nullptr ? NativeShader_Get(g_pAppliedShader->nativeIndex) : nullptr;
    // A format the game shader's inputs, or the built-in pair's, cannot be
    // fed from is skipped.
    const ShaderInputLayout* layout = pair != nullptr ? NativeShader_GetLayoutForFormat(pair, int32_t(formatCode)) : nullptr;
    if (pair != nullptr ? layout == nullptr : !ChoosePipeline(formatCode, call)) {
        g_OutputConsole.Output("Draw failed due to invalid input layout\n");
        return false;
    }
    if (pair != nullptr) {
        std::copy(std::begin(layout->attributes), std::end(layout->attributes), call->attributes);
        call->program = pair->program;
    }
    if (pair == nullptr) {
        StateManager_Apply(true);
        return true;
    }
    // The built-in pipeline's constants are made again when it draws next.
    StateManager_MarkDirty(STATE_DIRTY_MATRICES | STATE_DIRTY_PIXEL_CONSTANTS | STATE_DIRTY_VERTEX_FOG | STATE_DIRTY_LIGHTS);
    StateManager_Apply(false);
    NativeShader_ApplyConstantBuffers(pair);
    return true;
}

// The open batch handed to the device in the form it holds: corners where
// the device takes them, otherwise the triangle list.
void SubmitOpenBatch(const DeviceDrawCall& call, bool discard)
{
    if (s_batch.corners) {
        if (!g_pGraphicsDevice->DrawQuads(call, s_batch.storage, discard)) g_pGraphicsDevice->DrawVertices(call, CornersAsTriangles(), discard);
        return;
    }
    g_pGraphicsDevice->DrawVertices(call, s_batch.kind == 6 ? FanAsTriangles(s_batch.count, s_batch.stride) : s_batch.storage, discard);
}

void DrawOpenBatch()
{
    const bool fan = s_batch.kind == 6;
    const int32_t kind = fan ? 4 : s_batch.kind;
    const int32_t vertices = fan ? (s_batch.count >= 3 ? 3 * (s_batch.count - 2) : 0) : s_batch.count;
    if (vertices > 0 && g_pGraphicsDevice != nullptr) {
        const int32_t stride = s_batch.stride;
        const int32_t bytes = vertices * stride;
        DynamicVertexBuffer* ring = ChooseRingBuffer(bytes, stride);
        ring->lastUse = s_frame;
        BindBatchTexture(s_batch.texture);
        DeviceDrawCall call{};
        // A batch that is not drawn leaves the ring as it was, so the next
        // write at its start still restarts the buffer.
        if (PrepareDrawCall(kind, vertices, ring->offset, s_batch.formatCode, ring->buffer, s_batch.texture != nullptr ? s_batch.texture->page : -1,
                            &call)) {
            SubmitOpenBatch(call, ring->offset == 0);
            ring->offset += bytes;
        }
        ++g_VertexBatchCount;
    }
    s_batch.count = 0;
    s_batch.kind = -1;
    s_batch.corners = false;
}

} // namespace

bool DynamicVertexBuffer::Create(uint32_t code, int32_t vertexCount, int32_t createFlags)
{
    next = nullptr;
    formatCode = code;
    stride = VertexBuilder_FormatStride(code);
    flags = createFlags;
    size = stride * vertexCount;
    offset = 0;
    lastUse = 0;
    buffer = g_pGraphicsDevice != nullptr ? g_pGraphicsDevice->CreateVertexBuffer(size, (createFlags & 2) != 0) : 0;
    if (buffer == 0) GR_D3D_CheckHResult(kDeviceNothingMade, "IGraphicsDevice::CreateVertexBuffer", "graphics_api/opengl/VertexBuilderM", __LINE__);
    return true;
}

void DynamicVertexBuffer::Upload(const void* data, int32_t bytes)
{
    if (buffer != 0 && g_pGraphicsDevice != nullptr) g_pGraphicsDevice->WriteVertexBuffer(buffer, 0, data, std::min(bytes, size), true);
}

void DynamicVertexBuffer::Release()
{
    if (buffer != 0 && g_pGraphicsDevice != nullptr) g_pGraphicsDevice->DestroyVertexBuffer(buffer);
    buffer = 0;
}

int32_t VertexBuilder_FormatStride(uint32_t formatCode)
{
    if (formatCode == VERTEX_FORMAT_COLOUR || formatCode == VERTEX_FORMAT_TEXTURED || formatCode == VERTEX_FORMAT_NORMAL) return int32_t(formatCode);
    if (const VertexFormat* format = VertexFormat_Get(int32_t(formatCode))) return format->stride > 0 ? format->stride : 1;
    g_OutputConsole.Output("Invalid vertex format: 0x%x\n", formatCode);
    return 1;
}

namespace {

// Whether count more vertices of the key join the open batch.
bool JoinsOpenBatch(int32_t kind, GRTexture* texture, uint32_t formatCode, int32_t count)
{
    const Batch& b = s_batch;
    const bool sameKey = texture == b.texture && kind == b.kind && formatCode == b.formatCode;
    return sameKey && g_RenderStateManager.DirtySummary() == 0 && !b.pendingStrip && b.count + count <= b.capacity;
}

// The open batch drawn and a new one of the key begun, empty, with room for
// count vertices.
void BeginBatch(int32_t kind, GRTexture* texture, uint32_t formatCode, int32_t count)
{
    Batch& b = s_batch;
    const int32_t oldCount = b.count;
    const bool overflowed = oldCount + count > b.capacity;
    VertexBuilder_Flush();
    b.kind = kind;
    b.texture = texture;
    b.formatCode = formatCode;
    b.stride = VertexBuilder_FormatStride(formatCode);
    b.pendingStrip = IsStripKind(kind);
    b.corners = false;
    int32_t keep = overflowed ? oldCount : 0;
    if (keep + count > kMaxBatchVertices) keep = 0;
    const int64_t needed = int64_t(keep + count) * b.stride;
    if (needed > b.storageBytes) {
        const int32_t bytes = int32_t(std::bit_ceil(uint64_t(needed)));
        b.storage = static_cast<uint8_t*>(MEM_REALLOC(b.storage, size_t(bytes)));
        b.storageBytes = bytes;
    }
    b.capacity = b.storageBytes / b.stride;
}

} // namespace

void* VertexBuilder_AllocVertices(int32_t kind, GRTexture* texture, uint32_t formatCode, int32_t count)
{
    DeferredScreen_BeforeDraw(texture);
    Batch& b = s_batch;
    if (!JoinsOpenBatch(kind, texture, formatCode, count))
        BeginBatch(kind, texture, formatCode, count);
    else if (b.corners)
        ExpandCornersInPlace();
    void* room = b.storage + size_t(b.count) * size_t(b.stride);
    b.count += count;
    return room;
}

void VertexBuilder_AddQuad(GRTexture* texture, const void* corners)
{
    DeferredScreen_BeforeDraw(texture);
    Batch& b = s_batch;
    if (!JoinsOpenBatch(kTriangleList, texture, VERTEX_FORMAT_TEXTURED, 6)) {
        BeginBatch(kTriangleList, texture, VERTEX_FORMAT_TEXTURED, 6);
        b.corners = true;
    }
    if (b.corners)
        std::memcpy(b.storage + size_t(CornerQuads()) * 4 * kQuadStride, corners, 4 * kQuadStride);
    else
        WriteQuadAsTriangles(static_cast<const uint8_t*>(corners), b.storage + size_t(b.count) * kQuadStride);
    b.count += 6;
}

void* VertexBuilder_AllocVertexGroups(int32_t kind, GRTexture* texture, uint32_t formatCode, int32_t group, int32_t most, int32_t* given)
{
    void* room = VertexBuilder_AllocVertices(kind, texture, formatCode, group);
    // A strip or fan ends its batch at the next request.
    const int32_t more = s_batch.pendingStrip ? 0 : std::min(most - 1, (s_batch.capacity - s_batch.count) / group);
    s_batch.count += more * group;
    *given = 1 + more;
    return room;
}

void VertexBuilder_Flush()
{
    if (s_batch.kind >= 0) DrawOpenBatch();
    g_RenderStateManager.Flush();
}

void VertexBuilder_TakeOpenBatch(VertexBatchCopy* out)
{
    Batch& b = s_batch;
    out->kind = b.kind;
    out->formatCode = b.formatCode;
    out->count = b.kind >= 0 ? b.count : 0;
    out->corners = b.corners;
    const int32_t bytes = out->corners ? CornerQuads() * 4 * kQuadStride : out->count * b.stride;
    out->bytes.assign(b.storage, b.storage + bytes);
    b.count = 0;
    b.kind = -1;
    b.corners = false;
}

void VertexBuilder_Replay(const VertexBatchCopy& batch, GRTexture* texture)
{
    if (batch.count == 0) return;
    if (!batch.corners) {
        std::memcpy(VertexBuilder_AllocVertices(batch.kind, texture, batch.formatCode, batch.count), batch.bytes.data(), batch.bytes.size());
        return;
    }
    for (size_t at = 0; at < batch.bytes.size(); at += 4 * kQuadStride) VertexBuilder_AddQuad(texture, batch.bytes.data() + at);
}

void VertexBuilder_ForgetTexture(const GRTexture* texture)
{
    if (texture == nullptr || s_batch.texture != texture) return;
    if (s_batch.kind >= 0) DrawOpenBatch();
    s_batch.texture = nullptr;
}

void VertexBuilder_ReleaseVertices(int32_t count) { s_batch.count = std::max(0, s_batch.count - count); }

int32_t VertexBuilder_MaxBatchVertices() { return kMaxBatchVertices; }

int32_t VertexBuilder_MaxDynamicBufferBytes() { return kMinRingBytes; }

void VertexBuilder_BeginFrame()
{
    ++s_frame;
    s_batch.kind = -1;
    s_batch.count = 0;
}

void VertexBuilder_InitBuiltinShaders()
{
    // The built-in shaders and layouts belong to the device, which makes
    // them with its context; what is ours to drop is the ring.
    VertexBuilder_ReleaseAll();
}

void VertexBuilder_ReleaseAll()
{
    for (DynamicVertexBuffer* r = s_ringHead; r != nullptr;) {
        DynamicVertexBuffer* next = r->next;
        r->Release();
        MEM_FREE(r);
        r = next;
    }
    s_ringHead = s_ringCurrent = nullptr;
    s_ringCount = 0;
}

void VertexBuilder_Shutdown()
{
    VertexBuilder_ReleaseAll();
    // The CPU storage has learned the largest batch of this run; a device
    // made again starts from nothing, as the first one did.
    MEM_FREE(s_batch.storage);
    MEM_FREE(s_listScratch);
    s_batch = Batch{};
    s_listScratch = nullptr;
    s_listScratchBytes = 0;
}

void VertexBuilder_DrawStatic(int32_t kind, int32_t vertexCount, int32_t byteOffset, uint32_t formatCode, GRTexture* texture,
                              DynamicVertexBuffer* buffer)
{
    if (buffer == nullptr) return;
    DeferredScreen_BeforeDraw(texture);
    VertexBuilder_Flush();
    BindBatchTexture(texture);
    GR_D3D_DrawBatch(kind, vertexCount, byteOffset, formatCode, buffer->buffer, texture != nullptr ? texture->page : -1);
    ++g_VertexBatchCount;
}

void GR_D3D_DrawBatch(int32_t kind, int32_t vertexCount, int32_t byteOffset, uint32_t formatCode, uint32_t buffer, int32_t texturePage)
{
    DeviceDrawCall call{};
    if (PrepareDrawCall(kind, vertexCount, byteOffset, formatCode, buffer, texturePage, &call)) g_pGraphicsDevice->Draw(call);
}

namespace {

// What a player's report can name: the OpenGL error, or what else failed.
const char* DeviceFailureName(uint32_t code)
{
    switch (code) {
    case kDeviceNothingMade: return "the driver made no object";
    case kDeviceRemoved: return "the context is lost";
    case kDeviceFailureBit | 0x0500u: return "GL_INVALID_ENUM";
    case kDeviceFailureBit | 0x0501u: return "GL_INVALID_VALUE";
    case kDeviceFailureBit | 0x0502u: return "GL_INVALID_OPERATION";
    case kDeviceFailureBit | 0x0503u: return "GL_STACK_OVERFLOW";
    case kDeviceFailureBit | 0x0504u: return "GL_STACK_UNDERFLOW";
    case kDeviceFailureBit | 0x0505u: return "GL_OUT_OF_MEMORY";
    case kDeviceFailureBit | 0x0506u: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default: return "unknown error";
    }
}

} // namespace

void GR_D3D_CheckHResult(uint32_t code, const char* call, const char* sourcePath, int32_t line)
{
    if ((code & kDeviceFailureBit) == 0 || g_DeviceLostReported) return;
    const char* slash = std::strrchr(sourcePath, '/');
    const char* file = slash != nullptr ? slash : sourcePath;
    char text[1024];
    int n = std::snprintf(text, sizeof text, "OpenGL call failed: %s (0x%x)\n\nCall: %s at line %d in file %s", DeviceFailureName(code), code, call,
                          line, file);
    if (code == kDeviceRemoved) {
        g_DeviceLostReported = true;
        if (n > 0 && n < int(sizeof text)) std::snprintf(text + n, sizeof text - size_t(n), "\nDevice lost - reason: 0x%x\n", code);
        // A device removed because it was removed has nothing to show.
        g_DebugConsole.Output("%s", text);
        return;
    }
    ShowMessageBox(text);
}

namespace {

void LogTextureChange(const GRTexture* texture, const char* change)
{
    if (texture == nullptr || texture->page == -1) return;
    if (const TextureGroup* group = TextureGroup_FindByPage(texture->page))
        g_DebugConsole.Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", change, group->name != nullptr ? group->name : "",
                              texture->page, texture->width, texture->height);
    else if (g_TextureDebugLevel > 1)
        g_DebugConsole.Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", change, texture->page, texture->width, texture->height);
}

} // namespace

void GR_Texture_LogFlushed(const GRTexture* texture) { LogTextureChange(texture, "flushed"); }

void GR_Texture_LogUnpacked(const GRTexture* texture) { LogTextureChange(texture, "unpacked"); }

int32_t VertexBuilder_RingCount() { return s_ringCount; }

int32_t VertexBuilder_StorageBytes() { return s_batch.storageBytes; }
