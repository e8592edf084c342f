#include "extension/Extension_EmbeddedImages.h"

#include <algorithm>
#include <cstring>

#include "graphics_api/opengl/TexturesM.h"

namespace {

const uint8_t* s_table = nullptr;
// The end of the furthest image: the images start at offset 256, so the
// start plus the summed sizes alone would leave a last image of 256 bytes
// or less outside the table and its texture would free constant memory.
uint32_t s_extent = 0;

uint32_t TableWord(uint32_t offset)
{
    uint32_t word;
    std::memcpy(&word, s_table + offset, sizeof word);
    return word;
}

uint32_t ImageCount() { return s_table == nullptr ? 0 : TableWord(0); }

} // namespace

void EmbeddedImage_Register(const uint8_t* table)
{
    s_table = table;
    s_extent = 0;
    for (uint32_t index = 0; index < ImageCount(); ++index) s_extent = std::max(s_extent, TableWord(8 + 8 * index) + TableWord(4 + 8 * index));
}

GRTexture* EmbeddedImage_CreateTexture(int32_t index)
{
    if (index < 0 || uint32_t(index) >= ImageCount()) return GR_Texture_CreateFromImageData(nullptr, 0, nullptr, false);
    const uint32_t size = TableWord(4 + 8 * uint32_t(index));
    const uint32_t offset = TableWord(8 + 8 * uint32_t(index));
    // The texture only reads its image bytes; deletion spares the table.
    return GR_Texture_CreateFromImageData(const_cast<uint8_t*>(s_table + offset), int32_t(size), nullptr, false);
}

bool EmbeddedImage_IsEmbedded(const void* pointer)
{
    const auto* p = static_cast<const uint8_t*>(pointer);
    return s_table != nullptr && p >= s_table && p < s_table + s_extent;
}
