#include "extension/Extension_EmbeddedImages.h"

#include <cstring>

#include "graphics_api/opengl/TexturesM.h"
#include "platform/MemoryManager.h"

namespace {

uint32_t TableWord(uint32_t offset)
{
    uint32_t word;
    std::memcpy(&word, g_EmbeddedImageTable + offset, sizeof word);
    return word;
}

} // namespace

GRTexture* EmbeddedImage_CreateTexture(int32_t index)
{
    if (index < 0 || uint32_t(index) >= TableWord(0)) return nullptr;
    const uint32_t size = TableWord(4 + 8 * uint32_t(index));
    const uint32_t offset = TableWord(8 + 8 * uint32_t(index));
    // The texture frees its image bytes with itself, so it gets a copy.
    auto* bytes = static_cast<uint8_t*>(MEM_ALLOC(size));
    std::memcpy(bytes, g_EmbeddedImageTable + offset, size);
    GRTexture* texture = GR_Texture_CreateFromImageData(bytes, int32_t(size), nullptr, false);
    if (texture == nullptr) MEM_FREE(bytes);
    return texture;
}
