// Pixel transfers between buffers and surfaces. Failures change nothing and
// raise nothing: the built-ins have checked the buffer and the surface.
#include <cstdint>

#include "buffer/IBuffer.h"
#include "graphics/Graphics_Surface.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "graphics_api/opengl/TexturesM.h"
#include "platform/MemoryManager.h"

namespace {

GRTexture* ColourTexture(int32_t surface)
{
    return Surface_Exists(surface) ? TexturePage_GetTexture(Surface_GetTexturePage(surface)) : nullptr;
}

GRTexture* DepthTexture(int32_t surface)
{
    return Surface_HasDepth(surface) ? TexturePage_GetTexture(Surface_GetDepthTexturePage(surface)) : nullptr;
}

// Depth comes and goes as one float a pixel, whatever the device keeps.
constexpr int32_t kDepthPixelSize = int32_t(sizeof(float));

int32_t ColourPixelSize(const GRTexture* texture) { return Surface_FormatPixelSize(texture->format); }

// The rows of a read-back appended at the position until one does not fit.
void AppendRows(IBuffer* buffer, const uint8_t* pixels, const GRTexture* texture, int32_t pixelSize)
{
    const int64_t row = int64_t(texture->width) * pixelSize;
    for (int32_t y = 0; y < texture->height; ++y)
        if (buffer->WriteBytes(BUFFER_U8, pixels + y * row, int32_t(row)) != BUFFER_OK) return;
}

// The whole surface's bytes from the offset, or null when they are not all
// inside the buffer (a negative offset included).
const uint8_t* UploadSource(const IBuffer* buffer, const GRTexture* texture, int32_t pixelSize, int32_t offset)
{
    const int64_t bytes = int64_t(texture->width) * texture->height * pixelSize;
    if (offset < 0 || int64_t(offset) + bytes > int64_t(buffer->m_Size)) return nullptr;
    return buffer->m_pAlignedData + offset;
}

} // namespace

void IBuffer::GetSurface(int32_t surface)
{
    GRTexture* texture = ColourTexture(surface);
    if (texture == nullptr) return;
    uint8_t* pixels = GR_Texture_ReadRect(texture, 0, 0, texture->width, texture->height);
    if (pixels == nullptr) return;
    AppendRows(this, pixels, texture, ColourPixelSize(texture));
    MEM_FREE(pixels);
}

bool IBuffer::GetSurfaceDepth(int32_t surface)
{
    GRTexture* texture = DepthTexture(surface);
    if (texture == nullptr) return false;
    float* values = GR_Texture_ReadDepth(texture);
    if (values == nullptr) return false;
    AppendRows(this, reinterpret_cast<const uint8_t*>(values), texture, kDepthPixelSize);
    MEM_FREE(values);
    return true;
}

void IBuffer::SetSurface(int32_t surface, int32_t offset)
{
    GRTexture* texture = ColourTexture(surface);
    if (texture == nullptr) return;
    const uint8_t* source = UploadSource(this, texture, ColourPixelSize(texture), offset);
    if (source != nullptr) GR_Texture_WriteRect(source, texture, 0, 0, texture->width, texture->height);
}

bool IBuffer::SetSurfaceDepth(int32_t surface, int32_t offset)
{
    GRTexture* texture = DepthTexture(surface);
    if (texture == nullptr) return false;
    const uint8_t* source = UploadSource(this, texture, kDepthPixelSize, offset);
    return source != nullptr && GR_Texture_WriteDepth(reinterpret_cast<const float*>(source), texture);
}
