/*
 * Wraps a static vertex buffer in a record that Create allocates, SetData fills and Release frees,
 * with the vertex format derived from the stride alone at creation and again at each draw.
 */
#include "graphics/Graphics_DeviceBuffer.h"

#include "platform/MemoryManager.h"

namespace {

uint32_t FormatOfStride(int32_t stride) { return stride == 24 ? VERTEX_FORMAT_TEXTURED : VERTEX_FORMAT_COLOUR; }

} // namespace

DeviceVertexBuffer* DeviceVertexBuffer::Create(int32_t stride, int32_t vertexCount, int32_t flags)
{
    if ((stride != 16 && stride != 24) || vertexCount < 1) return nullptr;
    // Raw storage with no constructor run, so it ends through Release and never through delete.
    auto* buffer = static_cast<DeviceVertexBuffer*>(MEM_ALLOC(sizeof(DeviceVertexBuffer)));
    buffer->m_buffer.Create(FormatOfStride(stride), vertexCount, flags);
    return buffer;
}

void DeviceVertexBuffer::SetData(const void* data, int32_t bytes) { m_buffer.Upload(data, bytes); }

void DeviceVertexBuffer::Release()
{
    m_buffer.Release();
    MemoryManager_Free(this);
}

void GR_DrawDeviceBuffer(int32_t primitive, int32_t vertexCount, int32_t first, int32_t stride, GRTexture* texture,
                         DeviceVertexBuffer* buffer)
{
    if (buffer == nullptr) return;
    // The builder takes a byte offset: first 10 at stride 24 starts at byte 240. The stride must
    // be the one given to Create.
    VertexBuilder_DrawStatic(primitive, vertexCount, first * stride, FormatOfStride(stride), texture, &buffer->m_buffer);
}
