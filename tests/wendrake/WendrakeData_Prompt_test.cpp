// The talkers' key prompt against the figures it is drawn over, from the
// game's own sprites, font and rooms: the prompt's bubble is drawn from
// (x - 28, y - 44) and its "[ X ]" ends at y - 10, centred on x, in font 1;
// each talker placed in a room draws its sprite from its origin at (x, y).
// The text lies inside the bubble, and neither the text nor the bubble
// crosses the talker's figure.
#include <gtest/gtest.h>

#include <algorithm>

#include "wendrake/Generator.h"
#include "wendrake/Rooms.h"

namespace wendrake_data_prompt {

constexpr int32_t kBubbleSprite = 17, kPromptFont = 1;
constexpr double kBubbleLeft = 28, kBubbleAbove = 44, kTextAbove = 10;
const char* const kTalkers[] = {"obj_dialog_throne", "obj_dialog_tree", "obj_dialog_girl", "obj_dialog_shturval", "obj_dialog_skrip"};

struct Box {
    double left, top, right, bottom;
    bool Within(const Box& outer) const { return left >= outer.left && right <= outer.right && top >= outer.top && bottom <= outer.bottom; }
    bool Crosses(const Box& other) const { return left < other.right && other.left < right && top < other.bottom && other.top < bottom; }
};

std::ostream& operator<<(std::ostream& out, const Box& b)
{
    return out << "(" << b.left << ", " << b.top << ") - (" << b.right << ", " << b.bottom << ")";
}

// A sprite drawn unscaled with its origin at (x, y).
Box SpriteBox(const datafile::SpriteRecord& sprite, double x, double y)
{
    return {x - sprite.originX, y - sprite.originY, x - sprite.originX + sprite.width, y - sprite.originY + sprite.height};
}

// A line's advance and the tallest glyph, the font's line height.
Box TextBox(const datafile::FontRecord& font, const std::string& text, double centreX, double bottom)
{
    double width = 0, height = 0;
    for (char ch : text)
        for (const datafile::GlyphRecord& glyph : font.glyphs)
            if (glyph.ch == uint16_t(ch)) width += glyph.shift;
    for (const datafile::GlyphRecord& glyph : font.glyphs) height = std::max<double>(height, glyph.h);
    return {centreX - width / 2, bottom - height, centreX + width / 2, bottom};
}

TEST(WendrakeData, TheTalkersPromptStandsClearOfTheirFigures)
{
    wendrakegen::Images images;
    const wendrakegen::GenerateOptions options;
    const auto fonts = wendrakegen::Fonts_Draw(images, options.fontFile);
    const auto sprites = wendrakegen::Sprites_Draw(images, wendrakegen::Tiles_Draw(images));
    const wendrakegen::ObjectTable objects = wendrakegen::Objects_Build();
    uint32_t lastId = 0;
    const auto rooms = wendrakegen::Rooms_Read(WENDRAKE_ROOMS_DIR, objects, &lastId);
    ASSERT_TRUE(fonts.at(kPromptFont) && sprites.at(kBubbleSprite));
    size_t placed = 0;
    for (const char* talker : kTalkers) {
        const int32_t index = objects.Find(talker);
        const datafile::SpriteRecord& figure = *sprites.at(size_t(objects.records.at(size_t(index))->sprite));
        for (const auto& room : rooms) {
            if (!room) continue;
            for (const datafile::RoomInstance& at : room->instances) {
                if (at.objectIndex != index) continue;
                ++placed;
                const Box body = SpriteBox(figure, at.x, at.y);
                const Box bubble = SpriteBox(*sprites[kBubbleSprite], at.x - kBubbleLeft, at.y - kBubbleAbove);
                const Box text = TextBox(*fonts[kPromptFont], "[ X ]", at.x, at.y - kTextAbove);
                EXPECT_TRUE(text.Within(bubble)) << talker << ": the text " << text << " leaves the bubble " << bubble;
                EXPECT_FALSE(text.Crosses(body)) << talker << ": the text " << text << " crosses the figure " << body;
                EXPECT_FALSE(bubble.Crosses(body)) << talker << ": the bubble " << bubble << " crosses the figure " << body;
            }
        }
    }
    EXPECT_EQ(placed, std::size(kTalkers)) << "each talker stands in one room";
}

} // namespace wendrake_data_prompt
