// Device vertex buffers that outlive a batch: written once, drawn many times
// under changing matrices (the vector sprite cache keeps whole shapes so).
#pragma once

#include <cstdint>

#include "graphics_api/opengl/VertexBuilderM.h"

struct GRTexture;

class DeviceVertexBuffer {
public:
    // stride 16 (colour vertices) or 24 (textured vertices); null for any
    // other stride or a count below 1.
    static DeviceVertexBuffer* Create(int32_t stride, int32_t vertexCount, int32_t flags);
    // Copies at most the buffer's size.
    void SetData(const void* data, int32_t bytes);
    // Frees the device buffer and this record.
    void Release();

    DynamicVertexBuffer m_buffer;
};

// Draws the pending batch, then the buffer's vertices with the current
// render state and matrices; nothing for a null buffer.
void GR_DrawDeviceBuffer(int32_t primitive, int32_t vertexCount, int32_t first, int32_t stride, GRTexture* texture,
                         DeviceVertexBuffer* buffer);
