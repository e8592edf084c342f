// A sprite's quad read back from the offscreen driver: the draw of
// draw_sprite_ext (its frame placed, turned and scaled about the position)
// against the same frame drawn through its four corners given outright,
// over a table of turns, scales and colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "base/MathConstants.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Matrix.h"
#include "graphics/Graphics_Text.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_TextureDraw.h"
#include "graphics_api/OffscreenGraphics.h"
#include "sprite/Sprite_Main.h"

namespace {

// Draws one 4 x 4 sprite twice per table row and demands identical pictures. The fixture builds a
// texture page, an entry covering it and a sprite whose only frame is that entry. The test clears,
// draws through the sprite and reads the pixels, then clears again and draws the same entry
// through corners it works out itself.
constexpr uint32_t kBlack = 0xFF000000u;

class SpriteDrawPixels : public OffscreenGraphics {
protected:
    void SetUp() override
    {
        OffscreenGraphics::SetUp();
        // Every texel its own colour, so a quarter turn or a mirror shows.
        std::vector<uint32_t> pixels(16);
        for (uint32_t i = 0; i < 16; ++i) pixels[i] = 0xFF000000u | (i * 16u) << 16 | (255u - i * 16u) << 8 | (i % 4u) * 80u;
        entry = {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(TexturePage_CreateFromPixels(4, 4, pixels.data(), int32_t(pixels.size() * 4), 6, 0))};
        frames[0] = &entry;
        sprite.m_name = "spr";
        sprite.m_numb = 1;
        sprite.m_width = sprite.m_height = 4;
        sprite.m_xorigin = 1;
        sprite.m_yorigin = 2;
        // The farthest corner from the origin (1, 2) is 3 across and 2 along, about 3.61 away,
        // rounded up to 4.
        sprite.m_boundingRadius = 4;
        sprite.m_frameEntries = frames;
        sprite.m_frameEntryCount = 1;
        GR_SetView2D(0, 0, kSize, kSize, 0);
    }
    void TearDown() override
    {
        // The frame list is an array inside this fixture, so the sprite gives up its pointer
        // before it is destroyed.
        sprite.m_frameEntries = nullptr;
        GR_Text_Shutdown();
        OffscreenGraphics::TearDown();
    }
    static std::vector<uint32_t> Picture()
    {
        std::vector<uint32_t> out;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) out.push_back(Pixel(x, y));
        return out;
    }

    TexturePageEntry entry{};
    const TexturePageEntry* frames[1] = {};
    CSprite sprite;
};

// A negative scale mirrors the frame about its origin, and degrees may pass a full turn.
struct TurnCase {
    float degrees, xscale, yscale;
    uint32_t colour;
    float alpha;
};

TEST_F(SpriteDrawPixels, TheTurnedAndScaledQuadCoversWhatItsCornersDo)
{
    const TurnCase cases[] = {
        {0, 1, 1, 0xFFFFFF, 1},        {0.03f, 3, 3, 0xFFFFFF, 1},  {30, 3, 2, 0xFFFFFF, 1},  {90, 2, 3, 0x00FF00, 1},
        {-45, 4, 4, 0x8040FF, 0.5f},   {180, -3, 2, 0xFFFFFF, 1},   {270, 2, -3, 0x0000FF, 0.75f},
        {123.5f, 2.5f, 1.5f, 0xFFFFFF, 1}, {400, 1.5f, 4, 0xFF8000, 1},
    };
    for (const TurnCase& c : cases) {
        GR_D3D_Clear(kBlack, 1.0f, 0, 7);
        sprite.Draw(0, 16, 16, c.xscale, c.yscale, c.degrees, c.colour, c.alpha);
        const std::vector<uint32_t> drawn = Picture();

        // The frame's corners about its origin, scaled, then turned about (16, 16).
        const float radians = c.degrees * kDegToRadF;
        // Below 0.001 radians the corners stay unturned: the 0.03 degree row is about 0.0005
        // radians.
        const bool turned = std::fabs(radians) >= 0.001f;
        const float cs = turned ? std::cos(radians) : 1.0f, sn = turned ? std::sin(radians) : 0.0f;
        const float local[4][2] = {{-1, -2}, {3, -2}, {3, 2}, {-1, 2}};
        float corners[8];
        for (int i = 0; i < 4; ++i) {
            const float px = local[i][0] * c.xscale, py = local[i][1] * c.yscale;
            // With y running down, positive degrees turn counter-clockwise. At 90 degrees and
            // scale 2 x 3 the top-right corner (3, -2) becomes (6, -6) and lands at (10, 10).
            corners[2 * i] = turned ? 16 + px * cs + py * sn : 16 + px;
            corners[2 * i + 1] = turned ? 16 - px * sn + py * cs : 16 + py;
        }
        // The rows with alpha below 1 may blend with what lies beneath, so both draws start from
        // the same black.
        GR_D3D_Clear(kBlack, 1.0f, 0, 7);
        ASSERT_TRUE(GR_TPE_DrawCorners(&entry, corners, c.colour, c.alpha));
        const std::vector<uint32_t> expected = Picture();

        // Two blank pictures would compare equal, so the reference must have changed at least one
        // pixel.
        int covered = 0;
        for (uint32_t p : expected) covered += p != kBlack ? 1 : 0;
        EXPECT_GT(covered, 0) << c.degrees << " degrees";
        EXPECT_EQ(drawn, expected) << c.degrees << " degrees, scale " << c.xscale << " x " << c.yscale;
    }
}

} // namespace
