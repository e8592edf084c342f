// The outlined text, the interactables and the dialogue manager, through
// wendrake_probe: pictures the game saves, the variables the plan prints.
#include <gtest/gtest.h>

#include "common/PngImage.h"
#include "game/WendrakeProbeRun.h"

namespace wendrake_dialogue {

using namespace wendrake_probe_run;
namespace standin = wendrakeprobe::standin;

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

// ---- interactables ------------------------------------------------------------------------

constexpr int32_t kPlayer = 49, kManager = 22, kKeyX = 88;
constexpr const char* kTwoNodes = "[{\"text\":\"Привет\"},{\"text\":\"Пока\"}]";

class InteractableProbe : public DialogueProbe {
protected:
    InteractableProbe() { objects.standInPlayer = true; }
    // A talker at (100, 100), its box 16 x 32, and the player beside it to the right.
    static ProbeRoom Room(bool player = true)
    {
        std::vector<datafile::RoomInstance> instances = {Placed(standin::kTalker, 100001, 100, 100)};
        if (player) instances.push_back(Placed(kPlayer, 100002, 160, 100));
        return BlackRoom(instances);
    }
    // X held in the given frames.
    static std::vector<PlaybackFrame> PressX(std::initializer_list<int> frames)
    {
        std::vector<PlaybackFrame> input(12);
        for (int f : frames) input[size_t(f - 1)].held = {kKeyX};
        return input;
    }
};

// The reach is the gap between the boxes, the radius included.
TEST_F(InteractableProbe, ThePromptShowsWithinTheRadius)
{
    struct Case {
        const char* playerX;
        const char* prompt;
    };
    for (const Case& c : {Case{"138", "1"}, Case{"138.5", "0"}, Case{"105", "1"}, Case{"80", "1"}, Case{"50", "0"}}) {
        const ProbeOutcome run = Play({Room()}, std::string("1 set 49 x ") + c.playerX + "\n2 print 63 show_prompt\n2 end\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.At(2, "63"), std::string("show_prompt=") + c.prompt) << c.playerX;
    }
    const ProbeOutcome alone = Play({Room(false)}, "1 set 63 show_prompt 1\n2 print 63 show_prompt\n2 end\n");
    EXPECT_EQ(alone.At(2, "63"), "show_prompt=0");
}

TEST_F(InteractableProbe, XStartsTheConversationElseTheScript)
{
    const std::string nearby = "1 set 49 x 130\n";
    const ProbeOutcome talk = Play({Room()}, nearby + "1 json 63 my_dialogue_data " + kTwoNodes + "\n1 set 63 start_node 1\n" +
                                                 "4 count 22\n4 print 63 show_prompt uses\n4 print 22 current_node\n4 end\n",
                                   PressX({3}));
    ASSERT_EQ(talk.exitCode, 0) << talk.output;
    EXPECT_EQ(talk.At(4, "count"), "22=1");
    EXPECT_EQ(talk.At(4, "63"), "show_prompt=0 uses=0");
    EXPECT_EQ(talk.At(4, "22"), "current_node=1");

    const ProbeOutcome use = Play({Room()}, nearby + "4 count 22\n4 print 63 show_prompt uses\n4 end\n", PressX({3}));
    ASSERT_EQ(use.exitCode, 0) << use.output;
    EXPECT_EQ(use.At(4, "count"), "22=0");
    EXPECT_EQ(use.At(4, "63"), "show_prompt=1 uses=1");

    const ProbeOutcome paused = Play({Room()}, nearby + "1 set global pause 1\n4 print 63 uses\n4 end\n", PressX({3}));
    EXPECT_EQ(paused.At(4, "63"), "uses=0");
    const ProbeOutcome away = Play({Room()}, "4 print 63 uses\n4 end\n", PressX({3}));
    EXPECT_EQ(away.At(4, "63"), "uses=0");
}

// The prompt: the bubble (sprite 17, 16 x 32 here) at (x - 28, y - 44) and
// "[ X ]" centred on x with its bottom at y - 10, in font 1.
TEST_F(InteractableProbe, ThePromptIsTheBubbleAndTheKeyAboveTheObject)
{
    auto inked = [](const Image& image, int left, int top, int right, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) n += image.At(x, y) != kBlack;
        return n;
    };
    const Image near = Shot(Room(), "1 set 49 x 130\n", 3);
    const Image far = Shot(Room(), "", 3);
    ASSERT_EQ(near.width, 640);
    EXPECT_EQ(inked(near, 72, 56, 88, 88), 16 * 32);
    EXPECT_EQ(inked(far, 72, 56, 88, 88), 0);
    EXPECT_GT(inked(near, 88, 74, 116, 90), 20);          // the text's right part, beside the bubble
    EXPECT_EQ(inked(near, 60, 90, 100, 100), 0);           // nothing below its bottom
    EXPECT_EQ(inked(near, 118, 56, 128, 100), 0);          // its right end within 18 of x
    EXPECT_EQ(inked(near, 100, 100, 116, 132), 16 * 32);   // the object's own sprite
}

} // namespace wendrake_dialogue
