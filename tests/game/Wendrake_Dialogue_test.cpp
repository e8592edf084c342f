// The outlined text, the interactables and the dialogue manager, through
// wendrake_probe: pictures the game saves, the variables the plan prints.
#include <gtest/gtest.h>

#include <map>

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

// ---- the dialogue manager ---------------------------------------------------------------

constexpr int32_t kKeyUp = 38, kKeyDown = 40;

// A conversation the talker starts with X in frame 3; keys by frame after that.
class ManagerProbe : public InteractableProbe {
protected:
    ProbeOutcome Talk(const std::string& nodes, std::map<int, std::vector<int32_t>> keys, const std::string& plan, int last = 20)
    {
        std::vector<PlaybackFrame> input(static_cast<size_t>(last));
        keys[3].push_back(kKeyX);
        for (const auto& [frame, held] : keys) input[size_t(frame - 1)].held = held;
        const ProbeOutcome run = Play({Room()}, "1 set 49 x 130\n1 json 63 my_dialogue_data " + nodes + "\n" + plan + std::to_string(last) + " end\n", input);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run;
    }
    // The picture of the frame before `frame`, X having started the talk in frame 3.
    Image TalkShot(const ProbeRoom& room, const std::string& nodes, const std::string& plan, int frame)
    {
        std::vector<PlaybackFrame> input(static_cast<size_t>(frame));
        input[2].held = {kKeyX};
        const std::string at = std::to_string(frame);
        const ProbeOutcome run = Play({room}, "1 set 49 x 130\n1 json 63 my_dialogue_data " + nodes + "\n" + plan + at + " shot talk.png\n" + at + " end\n", input);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        Image shot;
        EXPECT_TRUE(ReadPng(Saved("talk.png"), &shot)) << run.output;
        return shot;
    }
    static std::string Each(int from, int to, const std::string& what)
    {
        std::string plan;
        for (int f = from; f <= to; ++f) plan += std::to_string(f) + " " + what + "\n";
        return plan;
    }
};

// 0.4 characters a step: five characters show in the 13th step after the
// load; the press that opened the conversation skips nothing.
TEST_F(ManagerProbe, TypingRevealsCharactersAtItsSpeed)
{
    const ProbeOutcome run = Talk(R"([{"text":"абвгд"},{"text":"е"}])", {}, Each(3, 16, "print 22 is_typing text_current"));
    EXPECT_EQ(run.At(3, "22"), "is_typing=1 text_current=");
    EXPECT_EQ(run.At(5, "22"), "is_typing=1 text_current=");
    EXPECT_EQ(run.At(6, "22"), "is_typing=1 text_current=а");
    EXPECT_EQ(run.At(10, "22"), "is_typing=1 text_current=аб");
    EXPECT_EQ(run.At(15, "22"), "is_typing=1 text_current=абвг");
    EXPECT_EQ(run.At(16, "22"), "is_typing=0 text_current=абвгд");
}

// X while typing shows the whole line and is used up: the press in the step
// the last character shows moves nothing on, and neither does a skip; the
// next press does.
TEST_F(ManagerProbe, XSkipsTheTypingOrMovesOnNeverBoth)
{
    struct Case {
        int press;        // X while typing "аб", done in frame 8
        const char* then; // frame 8
    };
    for (const Case& c : {Case{8, "current_node=0 is_typing=0 text_current=аб char_index=2"},
                          Case{5, "current_node=0 is_typing=0 text_current=аб char_index=0.80"}}) {
        const ProbeOutcome run = Talk(R"([{"text":"аб"},{"text":"в"}])", {{c.press, {kKeyX}}, {10, {kKeyX}}},
                                      "8 print 22 current_node is_typing text_current char_index\n10 print 22 current_node is_typing\n");
        EXPECT_EQ(run.At(8, "22"), c.then) << c.press;
        EXPECT_EQ(run.At(10, "22"), "current_node=1 is_typing=1") << c.press;
    }
}

// The ways a conversation goes on or ends, X in frame 5 after an empty
// first line (done in frame 4); Down first in the row that asks for it.
// The talker stays within reach: the press that ends a conversation does
// not start it again.
TEST_F(ManagerProbe, XFollowsNextNodeChoicesAndEnds)
{
    struct Case {
        const char* nodes;
        bool down;
        const char* after; // frame 6
    };
    const char* kChoices = R"([{"text":"","choices":[{"text":"а","next_node":2},{"text":"б","next_node":-1}]},{"text":""},{"text":""}])";
    const Case cases[] = {
        {R"([{"text":""},{"text":""}])", false, "22=1 current_node=1"},
        {R"([{"text":""}])", false, "22=0"},
        {R"([{"text":"","next_node":-1},{"text":""}])", false, "22=0"},
        {R"([{"text":"","next_node":2},{"text":""},{"text":""}])", false, "22=1 current_node=2"},
        {R"([{"text":"","is_end":true,"next_node":1},{"text":""}])", false, "22=0"},
        {R"([{"text":"","is_end":false},{"text":""}])", false, "22=1 current_node=1"},
        {R"([{"text":"","choices":[{"text":"а","next_node":1}],"next_node":-1,"is_end":true},{"text":""}])", false, "22=1 current_node=1"},
        {kChoices, false, "22=1 current_node=2"},
        {kChoices, true, "22=0"},
    };
    for (const Case& c : cases) {
        std::map<int, std::vector<int32_t>> keys = {{5, {kKeyX}}};
        if (c.down) keys = {{5, {kKeyDown}}, {6, {kKeyX}}};
        const int at = c.down ? 7 : 6;
        const ProbeOutcome run = Talk(c.nodes, keys, std::to_string(at) + " count 22\n" + std::to_string(at) + " print 22 current_node\n");
        const std::string count = run.At(at, "count");
        EXPECT_EQ(count == "22=0" ? count : count + " " + run.At(at, "22"), c.after) << c.nodes << " " << c.down;
    }
}

// Up and Down wrap within the choices, each press playing sound 67, also
// with one choice.
TEST_F(ManagerProbe, TheHighlightWrapsAndEveryMoveSounds)
{
    struct Case {
        int choices;
        int32_t key;
        const char* highlight;
    };
    for (const Case& c : {Case{3, kKeyUp, "2"}, Case{3, kKeyDown, "1"}, Case{1, kKeyUp, "0"}, Case{1, kKeyDown, "0"}}) {
        std::string list;
        for (int k = 0; k < c.choices; ++k) list += std::string(k ? "," : "") + R"({"text":"в","next_node":1})";
        const ProbeOutcome run = Talk(R"([{"text":"","choices":[)" + list + "]}]", {{5, {c.key}}},
                                      "4 playing 67\n5 print 22 current_choice\n5 playing 67 68\n");
        EXPECT_EQ(run.At(4, "playing"), "") << c.choices << " " << c.key;
        EXPECT_EQ(run.At(5, "22"), std::string("current_choice=") + c.highlight) << c.choices << " " << c.key;
        EXPECT_EQ(run.At(5, "playing"), "67") << c.choices << " " << c.key;
    }
}

// Every non-space character blips with one of sounds 67 to 70; spaces never.
TEST_F(ManagerProbe, LettersBlipSpacesDoNot)
{
    const ProbeOutcome letters = Talk(R"([{"text":"жжжжж"}])", {}, "16 playing 67 68 69 70\n");
    EXPECT_NE(letters.At(16, "playing"), "");
    const ProbeOutcome spaces = Talk(R"([{"text":"\u0020\u0020\u0020\u0020\u0020"}])", {}, Each(4, 16, "playing 67 68 69 70"));
    for (int f = 4; f <= 16; ++f) EXPECT_EQ(spaces.At(f, "playing"), "") << f;
}

// A paused game stops the letters and every key; the conversation goes on
// from where it stood.
TEST_F(ManagerProbe, PauseFreezesTypingAndKeys)
{
    const ProbeOutcome run = Talk(R"([{"text":"абвгд"},{"text":""}])", {{8, {kKeyX}}, {12, {kKeyX}}},
                                  "5 set global pause 1\n5 print 22 char_index\n9 print 22 char_index is_typing\n10 set global pause 0\n"
                                  "11 print 22 char_index\n12 print 22 is_typing text_current\n");
    EXPECT_EQ(run.At(5, "22"), "char_index=0.80");
    EXPECT_EQ(run.At(9, "22"), "char_index=0.80 is_typing=1");
    EXPECT_EQ(run.At(11, "22"), "char_index=1.20");
    EXPECT_EQ(run.At(12, "22"), "is_typing=0 text_current=абвгд");
}

// The box covers the view's lower half (640 x 360 here: h 180, top 180);
// without obj_camera the portrait is a square of h - 70 at 30 from the left
// and 10 below the box's top, the white sprite tinted to 192 grey; a camera
// zoom of 1.5 shrinks it to h - 105 at 45 and 15.
TEST_F(ManagerProbe, ThePortraitIsASquareOfTheBoxLessItsMargins)
{
    struct Case {
        bool camera;
        int left, top, side;
    };
    for (const Case& c : {Case{false, 30, 190, 110}, Case{true, 45, 195, 75}}) {
        ProbeRoom room = Room();
        if (c.camera) room.instances.push_back(Placed(4, 100003, 0, 0));
        const Image shot = TalkShot(room, R"([{"text":"","sprite":9}])", c.camera ? "1 set 4 poi_zoom_current 1.5\n" : "", 6);
        ASSERT_EQ(shot.width, 640);
        const uint32_t kGrey = 0xFFC0C0C0u;
        const uint32_t box = shot.At(320, 350);
        EXPECT_NE(box, kBlack);
        EXPECT_EQ(shot.At(320, 170), kBlack);
        EXPECT_EQ(shot.At(5, 181), box);
        EXPECT_EQ(Image_CountWrong(shot,
                                   [&](int x, int y) {
                                       const bool inside = x >= c.left && x < c.left + c.side && y >= c.top && y < c.top + c.side;
                                       return inside ? kGrey : shot.At(x, y) == kGrey ? 0u : shot.At(x, y);
                                   }),
                  0)
            << c.camera;
    }
}

// The hint at the box's top right names what X does: skip while typing,
// even with choices waiting; choose; go on. The longer the hint, the
// further left it starts.
TEST_F(ManagerProbe, TheHintFollowsTheState)
{
    const char* kChoice = R"(,"choices":[{"text":"а","next_node":1}]})";
    const std::string nodes[] = {std::string(R"([{"text":"абвгдежзийклмнопрстуфхцчшщ")") + kChoice + "]",
                                 std::string(R"([{"text":"")") + kChoice + "]", R"([{"text":""}])"};
    int lefts[3] = {};
    for (int k = 0; k < 3; ++k) {
        const Image shot = TalkShot(Room(), nodes[k], "", 7);
        ASSERT_EQ(shot.width, 640);
        const uint32_t box = shot.At(320, 350);
        lefts[k] = 640;
        int right = 0;
        for (int y = 180; y < 200; ++y)
            for (int x = 300; x < 640; ++x)
                if (shot.At(x, y) != box) lefts[k] = std::min(lefts[k], x), right = std::max(right, x);
        EXPECT_NEAR(right, 600, 3) << k;
    }
    EXPECT_LT(lefts[0], lefts[1]);
    EXPECT_LT(lefts[1], lefts[2]);
    EXPECT_LT(lefts[2], 560);
}

} // namespace wendrake_dialogue
