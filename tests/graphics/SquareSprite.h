// Test sprites: one frame of one colour on a page of its own, put into the
// sprite table for the length of a scope.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/Graphics_Texture.h"
#include "sprite/Sprite_Main.h"

// A one-colour square sprite on a page of its own.
struct SquareSprite {
    SquareSprite(int32_t side, uint32_t colour)
    {
        std::vector<uint32_t> pixels(size_t(side * side), colour);
        entry = {0, 0, int16_t(side), int16_t(side), 0, 0, int16_t(side), int16_t(side), int16_t(side), int16_t(side),
                 int16_t(TexturePage_CreateFromPixels(side, side, pixels.data(), int32_t(pixels.size() * 4), 6, 0))};
        frames[0] = &entry;
        sprite.m_name = "square";
        sprite.m_numb = 1;
        sprite.m_width = sprite.m_height = side;
        sprite.m_boundingRadius = side;
        sprite.m_frameEntries = frames;
        sprite.m_frameEntryCount = 1;
    }
    ~SquareSprite() { sprite.m_frameEntries = nullptr; }
    SquareSprite(const SquareSprite&) = delete;
    SquareSprite& operator=(const SquareSprite&) = delete;
    TexturePageEntry entry{};
    const TexturePageEntry* frames[1] = {};
    CSprite sprite;
};

// Four 1 x 1 frames side by side on one 4 x 1 page: frame i's texels start
// at u = i / 4.
struct FourFrameSprite {
    FourFrameSprite()
    {
        const uint32_t pixels[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        const int16_t page = int16_t(TexturePage_CreateFromPixels(4, 1, pixels, sizeof pixels, 6, 0));
        for (int16_t i = 0; i < 4; ++i) {
            entries[i] = {i, 0, 1, 1, 0, 0, 1, 1, 1, 1, page};
            frames[i] = &entries[i];
        }
        sprite.m_name = "four";
        sprite.m_numb = 4;
        sprite.m_width = sprite.m_height = 1;
        sprite.m_boundingRadius = 1;
        sprite.m_frameEntries = frames;
        sprite.m_frameEntryCount = 4;
        sprite.m_playbackSpeed = 1;
        sprite.m_playbackSpeedType = SPRITE_SPEED_PER_FRAME;
    }
    ~FourFrameSprite() { sprite.m_frameEntries = nullptr; }
    FourFrameSprite(const FourFrameSprite&) = delete;
    FourFrameSprite& operator=(const FourFrameSprite&) = delete;
    TexturePageEntry entries[4]{};
    const TexturePageEntry* frames[4] = {};
    CSprite sprite;
};

// The sprites as the sprite table, the old table put back afterwards.
class SpriteTableScope {
public:
    SpriteTableScope(CSprite** sprites, int32_t count) : m_saved(g_SpriteTable) { g_SpriteTable = {sprites, count}; }
    ~SpriteTableScope() { g_SpriteTable = m_saved; }
    SpriteTableScope(const SpriteTableScope&) = delete;
    SpriteTableScope& operator=(const SpriteTableScope&) = delete;

private:
    SpriteTable m_saved;
};
