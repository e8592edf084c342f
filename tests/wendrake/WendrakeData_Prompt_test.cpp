// The interactables' key prompt against the figures it is drawn over, from
// the game's own sprites, fonts and rooms: the prompt's bubble is drawn from
// (x - 28, y - 44) and its "[ X ]" ends at y - 10, centred on x, in font 1;
// the boss's own Draw raises both by 20 and keeps whatever font is set. Each
// interactable placed in a room draws its sprite from its origin at (x, y),
// and the prompt shows only while the player stands within reach of it.
// The text lies inside the bubble, and neither crosses the interactable's
// figure, the player standing on its floor anywhere within reach, another
// figure placed in the room, or another interactable's prompt there. Room
// pixels: the view is scaled as a whole at either window size.
#include <gtest/gtest.h>

#include <algorithm>

#include "wendrake/Generator.h"
#include "wendrake/Rooms.h"

namespace wendrake_data_prompt {

constexpr int32_t kBubbleSprite = 17, kPromptFont = 1, kAnyFont = -1;
constexpr double kBubbleLeft = 28, kBubbleAbove = 44, kTextAbove = 10, kReach = 22;

// How each child of the interactable draws its prompt.
struct Prompter {
    const char* object;
    double raise;
    int32_t font; // kAnyFont: the font is not set, so it may be any
};
const Prompter kPrompters[] = {
    {"obj_enter_cave", 0, kPromptFont},      {"obj_dialog_throne", 0, kPromptFont}, {"obj_dialog_tree", 0, kPromptFont},
    {"obj_dialog_boss", 20, kAnyFont},       {"obj_dialog_girl", 0, kPromptFont},   {"obj_dialog_shturval", 0, kPromptFont},
    {"obj_dialog_skrip", 0, kPromptFont},
};

struct Box {
    double left, top, right, bottom;
    bool Within(const Box& outer) const { return left >= outer.left && right <= outer.right && top >= outer.top && bottom <= outer.bottom; }
    bool Crosses(const Box& other) const { return left < other.right && other.left < right && top < other.bottom && other.top < bottom; }
};

std::ostream& operator<<(std::ostream& out, const Box& b)
{
    return out << "(" << b.left << ", " << b.top << ") - (" << b.right << ", " << b.bottom << ")";
}

// A sprite drawn with its origin at (x, y), scaled (a negative scale mirrors
// it about the origin).
Box SpriteBox(const datafile::SpriteRecord& sprite, double x, double y, double xscale = 1, double yscale = 1)
{
    const double x0 = x - sprite.originX * xscale, x1 = x0 + sprite.width * xscale;
    const double y0 = y - sprite.originY * yscale, y1 = y0 + sprite.height * yscale;
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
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

struct Figure {
    std::string name;
    Box box;
};

class InteractablePrompt : public ::testing::Test {
protected:
    wendrakegen::Images images;
    const wendrakegen::GenerateOptions options{};
    const std::vector<std::optional<datafile::FontRecord>> fonts = wendrakegen::Fonts_Draw(images, options.fontFile);
    const std::vector<std::optional<datafile::SpriteRecord>> sprites = wendrakegen::Sprites_Draw(images, wendrakegen::Tiles_Draw(images));
    const wendrakegen::ObjectTable objects = wendrakegen::Objects_Build();

    const datafile::ObjectRecord& Object(int32_t index) const { return *objects.records.at(size_t(index)); }
    const datafile::SpriteRecord* SpriteOf(int32_t object) const
    {
        const int32_t sprite = Object(object).sprite;
        return sprite < 0 ? nullptr : &*sprites.at(size_t(sprite));
    }
    const Prompter* PrompterOf(int32_t object) const
    {
        for (const Prompter& row : kPrompters)
            if (objects.Find(row.object) == object) return &row;
        return nullptr;
    }

    // The visible figures placed in the room, where they are placed.
    std::vector<Figure> Figures(const datafile::RoomRecord& room) const
    {
        std::vector<Figure> figures;
        for (const datafile::RoomInstance& at : room.instances)
            if (const datafile::SpriteRecord* sprite = SpriteOf(at.objectIndex); sprite && Object(at.objectIndex).visible)
                figures.push_back({*Object(at.objectIndex).name + " at " + std::to_string(at.x) + ", " + std::to_string(at.y),
                                   SpriteBox(*sprite, at.x, at.y, at.xscale, at.yscale)});
        return figures;
    }

    // The player standing on the floor under the interactable's figure,
    // anywhere from just within reach on its left to just within on its right.
    Figure PlayerInReach(const Box& body) const
    {
        const datafile::SpriteRecord& player = *SpriteOf(objects.Find("obj_player"));
        return {"the player in reach",
                {body.left - kReach - player.width, body.bottom - player.height, body.right + kReach + player.width, body.bottom}};
    }

    std::vector<const datafile::FontRecord*> FontsOf(const Prompter& prompter) const
    {
        std::vector<const datafile::FontRecord*> chosen;
        for (size_t i = 0; i < fonts.size(); ++i)
            if (fonts[i] && (prompter.font == kAnyFont || int32_t(i) == prompter.font)) chosen.push_back(&*fonts[i]);
        return chosen;
    }
};

TEST_F(InteractablePrompt, EveryInteractableHasARow)
{
    const int32_t parent = objects.Find("obj_interactable");
    for (size_t i = 0; i < objects.records.size(); ++i)
        if (objects.records[i] && objects.records[i]->parent == parent) {
            EXPECT_NE(PrompterOf(int32_t(i)), nullptr) << *objects.records[i]->name << " has no row of how it draws its prompt";
        }
}

TEST_F(InteractablePrompt, StandsClearOfTheFiguresAndOtherPrompts)
{
    uint32_t lastId = 0;
    const auto rooms = wendrakegen::Rooms_Read(WENDRAKE_ROOMS_DIR, objects, &lastId);
    ASSERT_TRUE(sprites.at(kBubbleSprite));
    std::map<std::string, int> placed;
    for (const auto& room : rooms) {
        if (!room) continue;
        const std::vector<Figure> figures = Figures(*room);
        std::vector<Figure> bubbles;
        for (const datafile::RoomInstance& at : room->instances) {
            const Prompter* prompter = PrompterOf(at.objectIndex);
            if (!prompter) continue;
            ++placed[prompter->object];
            const std::string where = std::string(prompter->object) + " in " + room->name;
            const Box body = SpriteBox(*SpriteOf(at.objectIndex), at.x, at.y);
            const double y = at.y - prompter->raise;
            const Box bubble = SpriteBox(*sprites[kBubbleSprite], at.x - kBubbleLeft, y - kBubbleAbove);
            std::vector<Figure> around = figures;
            around.push_back(PlayerInReach(body));
            for (const datafile::FontRecord* font : FontsOf(*prompter)) {
                const Box text = TextBox(*font, "[ X ]", at.x, y - kTextAbove);
                EXPECT_TRUE(text.Within(bubble)) << where << ": the text " << text << " in " << font->name << " leaves the bubble " << bubble;
                for (const Figure& figure : around)
                    EXPECT_FALSE(text.Crosses(figure.box))
                        << where << ": the text " << text << " in " << font->name << " crosses " << figure.name << " " << figure.box;
            }
            for (const Figure& figure : around)
                EXPECT_FALSE(bubble.Crosses(figure.box)) << where << ": the bubble " << bubble << " crosses " << figure.name << " " << figure.box;
            for (const Figure& other : bubbles)
                EXPECT_FALSE(bubble.Crosses(other.box)) << where << ": the bubble " << bubble << " crosses that of " << other.name;
            bubbles.push_back({where, bubble});
        }
    }
    for (const Prompter& row : kPrompters) EXPECT_EQ(placed[row.object], 1) << row.object << " stands in one room";
}

} // namespace wendrake_data_prompt
