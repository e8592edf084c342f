// The vertex batcher: nearly all drawing asks it for room for N vertices of
// a key {primitive kind, texture, vertex format} and writes them in place.
//
// Invariants: requests with the batch's key append to one batch while no
// render state is dirty and no strip or fan is pending; a flush draws the
// batch through one ring buffer and always ends by applying the dirty render
// states. A batch of nothing but quads given by their corners keeps each as
// its four corners, and any other request with its key turns the batch into
// the triangle list first; either way a quad counts as six vertices, so
// batches end where they would if every quad were written as six. The CPU storage only grows (powers of two), and a ring buffer is
// restarted (discarded) only in a later frame than its last use, so the CPU
// never waits for the GPU.
#pragma once

#include <cstdint>
#include <vector>

struct GRTexture;

inline constexpr uint32_t VERTEX_FORMAT_COLOUR = 16;
inline constexpr uint32_t VERTEX_FORMAT_TEXTURED = 24;
inline constexpr uint32_t VERTEX_FORMAT_NORMAL = 36;

// Device vertex buffers: the ring of the batcher and frozen vertex buffers.
struct DynamicVertexBuffer {
    bool Create(uint32_t formatCode, int32_t vertexCount, int32_t flags);
    void Upload(const void* data, int32_t bytes);
    void Release();

    DynamicVertexBuffer* next;
    int32_t flags; // 2: dynamic (CPU-writable)
    uint32_t buffer;
    uint32_t formatCode;
    int32_t stride;
    int32_t offset;
    int32_t size;
    uint64_t lastUse;
};

void* VertexBuilder_AllocVertices(int32_t kind, GRTexture* texture, uint32_t formatCode, int32_t count);
// One quad of the textured format as its four corners in order about it,
// drawn as the triangles of corners 0 1 2 and 2 3 0: batched as six
// vertices of a triangle list of the texture would be.
void VertexBuilder_AddQuad(GRTexture* texture, const void* corners);
// Room for up to `most` (at least 1) groups of `group` vertices in a row:
// the first as AllocVertices gives it, then as many more as the open batch
// still holds, so the batch ends where `most` requests of one group each
// would have ended it. The number of groups given goes to *given.
void* VertexBuilder_AllocVertexGroups(int32_t kind, GRTexture* texture, uint32_t formatCode, int32_t group, int32_t most, int32_t* given);
void VertexBuilder_Flush();
// The open batch's vertices, held to be batched again later.
struct VertexBatchCopy {
    int32_t kind = -1;
    uint32_t formatCode = 0;
    int32_t count = 0;
    bool corners = false;
    std::vector<uint8_t> bytes;
};
// The open batch taken out undrawn (the builder is left with none open).
void VertexBuilder_TakeOpenBatch(VertexBatchCopy* out);
// A taken batch batched again as it was requested, over the texture given.
void VertexBuilder_Replay(const VertexBatchCopy& batch, GRTexture* texture);
// A texture about to go: batched vertices that use it are drawn first.
void VertexBuilder_ForgetTexture(const GRTexture* texture);
void VertexBuilder_ReleaseVertices(int32_t count);
int32_t VertexBuilder_MaxBatchVertices();
int32_t VertexBuilder_MaxDynamicBufferBytes();
void VertexBuilder_BeginFrame();
void VertexBuilder_InitBuiltinShaders();
void VertexBuilder_ReleaseAll();
// The ring and the CPU storage, at the graphics' shutdown.
void VertexBuilder_Shutdown();
void VertexBuilder_DrawStatic(int32_t kind, int32_t vertexCount, int32_t byteOffset, uint32_t formatCode, GRTexture* texture,
                              DynamicVertexBuffer* buffer);
void GR_D3D_DrawBatch(int32_t kind, int32_t vertexCount, int32_t byteOffset, uint32_t formatCode, uint32_t buffer, int32_t texturePage);
// Bytes per vertex of a format code; a custom id naming no format logs
// "Invalid vertex format: 0x%x\n" and counts as 1.
int32_t VertexBuilder_FormatStride(uint32_t formatCode);
// The engine-wide reporter of failed device calls: nothing for a success or
// after the device was reported lost. A code is an OpenGL error with the
// failure bit set, kDeviceNothingMade where the device made no object, or
// kDeviceRemoved where the context is gone.
constexpr uint32_t kDeviceFailureBit = 0x80000000u;
constexpr uint32_t kDeviceNothingMade = 0x80004005u;
constexpr uint32_t kDeviceRemoved = 0x887A0005u;
void GR_D3D_CheckHResult(uint32_t code, const char* call, const char* sourcePath, int32_t line);
// Cleared when a device is created.
extern bool g_DeviceLostReported;
// The texture code's debug lines for a page texture whose device copy is
// dropped (flushed) or made (unpacked), on the debug console; a page no
// group lists is named only at texture debug level 2 and above.
void GR_Texture_LogFlushed(const GRTexture* texture);
void GR_Texture_LogUnpacked(const GRTexture* texture);

// Batches drawn (the overlay's "vbatches"), the ring's record count and
// the CPU storage capacity in vertices.
extern int32_t g_VertexBatchCount;
int32_t VertexBuilder_RingCount();
int32_t VertexBuilder_StorageBytes();
