// The outlined text, the interactables and the dialogue manager, through
// wendrake_probe: pictures the game saves, the variables the plan prints.
#include <gtest/gtest.h>

#include "common/PngImage.h"
#include "game/WendrakeProbeRun.h"

namespace wendrake_dialogue {

using namespace wendrake_probe_run;

constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu, kRed = 0xFF0000FFu;

class DialogueProbe : public ProbeGameRun, public testing::Test {
protected:
    static ProbeRoom BlackRoom(std::vector<datafile::RoomInstance> instances = {})
    {
        ProbeRoom room;
        room.background = kBlack;
        room.spikesLayer = false;
        room.instances = std::move(instances);
        return room;
    }
    Image Shot(const ProbeRoom& room, const std::string& plan, int frame)
    {
        const ProbeOutcome run = Play({room}, plan + std::to_string(frame) + " shot shot.png\n" + std::to_string(frame) + " end\n");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        Image image;
        EXPECT_TRUE(ReadPng(Saved("shot.png"), &image)) << run.output;
        return image;
    }
};

// ---- outlined text ----------------------------------------------------------------------

// Each row draws the same text twice in one frame with font 0, white on
// black: at x 100 with a black outline, which leaves the plain text, and
// 300 pixels to the right with a red one. The red adds nothing to green and
// blue, so those match the plain text everywhere; where the plain text
// leaves black, red shows exactly where a ring copy (the plain text shifted
// by the width along the screen's axes, whatever the scale and angle) has
// ink.
TEST_F(DialogueProbe, TheOutlineIsTheTextShiftedAlongTheScreensAxes)
{
    struct Case {
        const char* function;
        const char* before; // arguments between the text and the colours
        const char* after;  // arguments after the width
        int width;
    };
    const Case cases[] = {
        {"draw_text_stroke", "", "", 3},
        {"draw_text_stroke", "", "", 0},
        {"draw_text_stroke", "", "", -2},
        {"draw_text_ext_stroke", "20 300", "", 2},
        {"draw_text_transformed_stroke", "", "2 2 0", 3},
        {"draw_text_transformed_stroke", "", "2 1 90", 4},
        {"draw_text_ext_transformed_stroke", "20 300", "1 2 90", 3},
    };
    constexpr int kShift = 300;
    const int ring[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (const Case& c : cases) {
        auto draw = [&](int x, int outline) {
            return std::string("2 draw ") + c.function + " " + std::to_string(x) + " 150 ЖI#n " + c.before + " 16777215 " + std::to_string(outline) +
                   " " + std::to_string(c.width) + " " + c.after + "\n";
        };
        const Image shot = Shot(BlackRoom(), "1 builtin draw_set_font 0\n" + draw(100, 0) + draw(100 + kShift, 255), 3);
        ASSERT_EQ(shot.width, 640) << c.function;
        auto plain = [&](int x, int y) { return x >= 0 && y >= 0 && x < kShift && y < shot.height ? shot.At(x, y) : kBlack; };
        int inked = 0, red = 0, wrong = 0;
        for (int y = 0; y < shot.height; ++y) {
            for (int x = 0; x < kShift; ++x) {
                const uint32_t got = shot.At(x + kShift, y), under = plain(x, y);
                bool ring_ink = false;
                for (const auto& [dx, dy] : ring) ring_ink = ring_ink || plain(x - dx * c.width, y - dy * c.width) != kBlack;
                inked += under != kBlack;
                red += under == kBlack && ring_ink;
                const bool ok = (got & 0xFFFF00u) == (under & 0xFFFF00u) && (under != kBlack || ((got & 0xFFu) != 0) == ring_ink);
                if (!ok && wrong++ < 3) ADD_FAILURE() << c.function << " " << c.width << ": (" << x << ", " << y << ") 0x" << std::hex << got;
            }
        }
        EXPECT_GT(inked, 50) << c.function;
        EXPECT_EQ(red > 50, c.width != 0) << c.function << " " << c.width;
    }
}

// A call leaves the draw colour as it found it; a missing colour stops the
// game with the conversion's error.
TEST_F(DialogueProbe, TheOutlineKeepsTheDrawColourAndNeedsItsColours)
{
    const ProbeOutcome run = Play({BlackRoom()}, "1 builtin draw_set_colour 12345\n2 draw draw_text_stroke 10 10 A 255 65280 2\n"
                                                 "3 builtin draw_get_color\n3 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(3, "builtin"), "draw_get_color=12345");

    const ProbeOutcome missing = Play({BlackRoom()}, "2 draw draw_text_stroke 10 10 A\n3 end\n");
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
    EXPECT_NE(missing.output.find("I64 argument is undefined"), std::string::npos) << missing.output;
    EXPECT_NE(missing.output.find("qnl_Script_draw_text_stroke"), std::string::npos) << missing.output;
}

} // namespace wendrake_dialogue
