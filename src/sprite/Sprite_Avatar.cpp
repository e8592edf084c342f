#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/Graphics_DrawState.h"
#include "platform/TBitmap.h"
#include "sprite/Sprite_Main.h"

namespace {

constexpr int32_t kAvatarSide = 64;
constexpr float kAvatarRadius = 32.0f;

} // namespace

// Filled on the CPU: the same pixels a circle drawn on a temporary surface
// gives, without taking the drawing target from the frame that asked.
int32_t Sprite_MakePlaceholder(int32_t index)
{
    CSprite* sprite = Sprite_Get(index);
    if (sprite == nullptr) return -1;
    const uint32_t colour = 0xFF000000u | (g_DrawColour & 0xFFFFFFu);
    std::vector<uint32_t> pixels(std::size_t(kAvatarSide) * kAvatarSide, 0);
    for (int32_t y = 0; y < kAvatarSide; ++y) {
        for (int32_t x = 0; x < kAvatarSide; ++x) {
            const float dx = float(x) + 0.5f - kAvatarRadius, dy = float(y) + 0.5f - kAvatarRadius;
            if (dx * dx + dy * dy <= kAvatarRadius * kAvatarRadius) pixels[std::size_t(y) * kAvatarSide + std::size_t(x)] = colour;
        }
    }
    BitmapLoader loader(pixels.data(), kAvatarSide, kAvatarSide);
    IBitmap* image = loader.CreateBitmap(0);
    // The image's alpha is the circle: it is kept as it is.
    sprite->SetFromBitmap(image, SPRITE_COLLISION_PRECISE, true, true, false, 0, 0, true);
    delete image;
    return index;
}
