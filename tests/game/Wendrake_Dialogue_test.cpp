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
public:
    static ProbeRoom BlackRoom(std::vector<datafile::RoomInstance> instances = {})
    {
        ProbeRoom room;
        room.background = kBlack;
        room.spikesLayer = false;
        room.instances = std::move(instances);
        return room;
    }

protected:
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
        EXPECT_NE(shot.At(320, 350), kBlack);
        EXPECT_EQ(shot.At(320, 170), kBlack);
        EXPECT_EQ(shot.At(5, 181), shot.At(320, 181));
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
        lefts[k] = 640;
        int right = 0;
        // The box's own look may change from row to row, not along one.
        for (int y = 180; y < 200; ++y)
            for (int x = 300; x < 640; ++x)
                if (shot.At(x, y) != shot.At(635, y)) lefts[k] = std::min(lefts[k], x), right = std::max(right, x);
        EXPECT_NEAR(right, 600, 3) << k;
    }
    EXPECT_LT(lefts[0], lefts[1]);
    EXPECT_LT(lefts[1], lefts[2]);
    EXPECT_LT(lefts[2], 560);
}

// ---- conversations -------------------------------------------------------------------------

// A dialogue object at (100, 100) with the player beside it; the keys are a
// token every second frame from frame 3: X, D (Down) or nothing (.).
class ConversationProbe : public InteractableProbe {
protected:
    struct Talk {
        std::vector<int> path; // the nodes shown, in order, a -1 where the manager went
        std::map<int, std::string> portraits; // speaker_sprite by node
        ProbeOutcome run;
    };
    Talk Converse(std::vector<ProbeRoom> rooms, const std::string& keys, const std::string& plan = "")
    {
        const int last = 3 + 2 * int(keys.size()) + 4;
        std::vector<PlaybackFrame> input(static_cast<size_t>(last));
        for (size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == 'X') input[2 + 2 * i].held = {kKeyX};
            if (keys[i] == 'D') input[2 + 2 * i].held = {40};
        }
        std::string prints;
        for (int f = 2; f <= last; ++f) prints += std::to_string(f) + " print 22 current_node speaker_sprite\n";
        Talk talk{{}, {}, Play(rooms, "1 set 49 x 130\n" + plan + prints + std::to_string(last) + " end\n", input)};
        EXPECT_EQ(talk.run.exitCode, 0) << talk.run.output;
        for (int f = 2; f <= last; ++f) {
            const std::string at = talk.run.At(f, "22");
            const int node = at.starts_with("current_node=") && !at.starts_with("current_node=undefined") ? std::stoi(at.substr(13)) : -1;
            if (talk.path.empty() ? node != -1 : node != talk.path.back()) talk.path.push_back(node);
            if (node != -1) talk.portraits[node] = at.substr(at.find("speaker_sprite=") + 15);
        }
        return talk;
    }
    static ProbeRoom With(int32_t object, std::vector<datafile::RoomInstance> more = {})
    {
        ProbeRoom room = BlackRoom({Placed(object, 100001, 100, 100), Placed(kPlayer, 100002, 160, 100)});
        room.instances.insert(room.instances.end(), more.begin(), more.end());
        return room;
    }
    static std::string Twice(int nodes) { return std::string(size_t(2 * nodes), 'X'); }
};

using Path = std::vector<int>;

// Each node with text takes two presses (skip, go on), an empty one one.
TEST_F(ConversationProbe, ThePathsOfTheShipsConversations)
{
    struct Case {
        int32_t object;
        std::string keys;
        Path path;
    };
    const Case cases[] = {
        {standin::kDialogTree, "X" + Twice(2), {0, 1, -1}},
        {standin::kDialogShturval, "X" + Twice(1), {0, -1}},
        {standin::kDialogGirl, "X" + Twice(1) + "XX" + Twice(3), {0, 1, 2, 3, 4, -1}},
        {standin::kDialogGirl, "X" + Twice(1) + "XDX" + Twice(2), {0, 1, 5, 6, -1}}, // past the last node
        {standin::kDialogSkrip, "X" + Twice(1) + "XX" + Twice(4) + "XX", {0, 1, 2, 3, 4, 5, 6, -1}},
        {standin::kDialogSkrip, "X" + Twice(1) + "XX" + Twice(4) + "XDX" + Twice(1), {0, 1, 2, 3, 4, 5, 6, 17, -1}},
        {standin::kDialogSkrip, "X" + Twice(1) + "XDX" + Twice(5), {0, 1, 7, 8, 9, 10, 11, -1}},
        {standin::kDialogSkrip, "X" + Twice(1) + "XDDX" + Twice(5), {0, 1, 12, 13, 14, 15, 16, -1}},
    };
    for (const Case& c : cases) EXPECT_EQ(Converse({With(c.object)}, c.keys).path, c.path) << c.object << " " << c.keys;
}

// The poster shows as the portrait of the tree's second node; the
// violinist's narration carries his portrait except on nodes 0 and 12.
TEST_F(ConversationProbe, PortraitsByNode)
{
    const Talk tree = Converse({With(standin::kDialogTree)}, "X" + Twice(2));
    EXPECT_EQ(tree.portraits, (std::map<int, std::string>{{0, "-1"}, {1, "7"}}));
    const Talk skrip = Converse({With(standin::kDialogSkrip)}, "X" + Twice(1) + "XDDX" + Twice(2));
    EXPECT_EQ(skrip.portraits, (std::map<int, std::string>{{0, "-1"}, {1, "9"}, {12, "-1"}, {13, "11"}, {14, "11"}}));
}

// Rooms 0 to 9, the scene in room 0: the throne's blade leads to room 7,
// the boss's offer to room 9.
std::vector<ProbeRoom> Rooms(const ProbeRoom& scene)
{
    std::vector<ProbeRoom> rooms(10, DialogueProbe::BlackRoom());
    rooms[0] = scene;
    for (size_t i = 1; i < rooms.size(); ++i) rooms[i].name = "rm_" + std::to_string(i);
    return rooms;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The skull falls as node 7 starts typing and X closes; the next talk starts
// at node 6 and offers the blade alone.
TEST_F(ConversationProbe, TheThronesSkullStaysDown)
{
    const Talk talk = Converse(Rooms(With(standin::kDialogThrone)), "X" + Twice(6) + "XX" + "XX" + "X",
                               "29 print 64 image_speed skull_rubbed\n31 print 64 image_index image_speed skull_rubbed\n31 print 22:0 is_typing\n37 print 22:0 choices\n");
    EXPECT_EQ(talk.path, (Path{0, 1, 2, 3, 4, 5, 6, 7, -1, 6}));
    EXPECT_EQ(talk.run.At(29, "64"), "image_speed=1 skull_rubbed=0");
    EXPECT_EQ(talk.run.At(31, "64"), "image_index=1 image_speed=0 skull_rubbed=1");
    EXPECT_EQ(talk.run.At(31, "22:0"), "is_typing=1");
    const std::string choices = talk.run.At(37, "22:0");
    EXPECT_EQ(CountOf(choices, "next_node"), 1u) << choices;
    EXPECT_NE(choices.find("next_node : 8"), std::string::npos) << choices;
}

// The blade: nodes 8 to 10, then node 11's action leaves for room 7 and the
// throne's room end plays sound 71.
TEST_F(ConversationProbe, TheThronesBladeLeavesForRoomSeven)
{
    std::string plan = "1 set 64 skull_rubbed 1\n";
    for (int f = 19; f <= 27; ++f) plan += std::to_string(f) + " playing 71\n";
    const Talk talk = Converse(Rooms(With(standin::kDialogThrone)), "X" + std::string("XX") + Twice(3) + "....",
                               plan + "19 print 60 target_room type fade_speed\n27 count 64\n");
    EXPECT_EQ(talk.path, (Path{6, 8, 9, 10, 11, -1}));
    EXPECT_EQ(talk.run.At(19, "60"), "target_room=7 type=crt_collapse fade_speed=0.01"); // 1 / 120
    EXPECT_EQ(talk.run.At(27, "count"), "64=0");
    int heard = 0;
    for (int f = 19; f <= 27; ++f) heard += talk.run.At(f, "playing") == "71";
    EXPECT_GT(heard, 0) << talk.run.output;
}

// The refusal is choice 0, highlighted as node 4 opens; node 8 starts the
// fight: every obj_boss to state 1, the manager and object 16 gone. Without
// a boss node 8 waits for X. The offer leaves for room 9.
TEST_F(ConversationProbe, TheBossesTwoEndings)
{
    const std::vector<datafile::RoomInstance> fight = {Placed(3, 100003, 400, 100), Placed(3, 100004, 450, 100), Placed(16, 100005, 500, 100)};
    const std::string refuse = "X" + Twice(4) + "XX" + Twice(1);
    const Talk fought = Converse(Rooms(With(standin::kDialogBoss, fight)), refuse, "31 print 3:0 state\n31 print 3:1 state\n31 count 16 22\n");
    EXPECT_EQ(fought.path, (Path{0, 1, 2, 3, 4, 7, -1}));
    EXPECT_EQ(fought.run.At(31, "3:0"), "state=1");
    EXPECT_EQ(fought.run.At(31, "3:1"), "state=1");
    EXPECT_EQ(fought.run.At(31, "count"), "16=0 22=0");

    const Talk alone = Converse(Rooms(With(standin::kDialogBoss)), refuse + "X");
    EXPECT_EQ(alone.path, (Path{0, 1, 2, 3, 4, 7, 8, -1}));

    const Talk accepted = Converse(Rooms(With(standin::kDialogBoss, fight)), "X" + Twice(4) + "XDX" + Twice(1) + "....",
                                   "29 print 60 target_room type fade_speed\n35 count 66 3\n");
    EXPECT_EQ(accepted.path, (Path{0, 1, 2, 3, 4, 5, 6, -1}));
    EXPECT_EQ(accepted.run.At(29, "60"), "target_room=9 type=wave fade_speed=0.01");
    EXPECT_EQ(accepted.run.At(35, "count"), "66=0 3=0");
}

// Rebuilding the boss's tree leaves the same nine nodes (and two choices);
// its prompt sits 20 pixels above the parent's.
TEST_F(ConversationProbe, TheBossesTreeAndPrompt)
{
    const ProbeOutcome run = Play({With(standin::kDialogBoss)}, "1 call 66 update_boss_dialogue\n2 call 66 update_boss_dialogue\n"
                                                                "3 print 66 my_dialogue_data\n3 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(CountOf(run.At(3, "66"), "text :"), 11u) << run.At(3, "66");

    const Image shot = Shot(With(standin::kDialogBoss), "1 set 49 x 130\n", 3);
    ASSERT_EQ(shot.width, 640);
    int bubble = 0, below = 0;
    for (int y = 36; y < 68; ++y)
        for (int x = 72; x < 88; ++x) bubble += shot.At(x, y) == kWhite;
    for (int y = 68; y < 88; ++y)
        for (int x = 72; x < 80; ++x) below += shot.At(x, y) != kBlack;
    EXPECT_EQ(bubble, 16 * 32);
    EXPECT_EQ(below, 0);
}

// The tree's first line typing: the box over the lower half, the hint at
// its top right, and the line growing from the box's left edge, a letter
// at a time; above the box the room is untouched.
TEST_F(ManagerProbe, TheBoxShowsTheLineAsItTypes)
{
    ProbeRoom room = BlackRoom({Placed(standin::kDialogTree, 100001, 100, 100), Placed(kPlayer, 100002, 130, 100)});
    auto inkedColumns = [](const Image& shot, int top, int bottom, int from, int to) {
        int last = -1;
        for (int x = from; x < to; ++x)
            for (int y = top; y < bottom; ++y)
                if (shot.At(x, y) != shot.At(635, y)) last = x; // the box's look may change from row to row
        return last;
    };
    struct Case {
        int frame;
        const char* typed; // 0.4 characters in each step since frame 3
    };
    int previous = -1;
    for (const auto& [frame, typed] : {Case{10, "На"}, Case{20, "На дер"}, Case{30, "На дереве "}}) {
        std::vector<PlaybackFrame> input(static_cast<size_t>(frame));
        input[2].held = {kKeyX};
        const std::string at = std::to_string(frame);
        const ProbeOutcome run = Play({room}, at + " shot line.png\n" + at + " print 22 text_current\n" + at + " end\n", input);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Image shot;
        ASSERT_TRUE(ReadPng(Saved("line.png"), &shot));
        int above = 0;
        for (int y = 0; y < 180; ++y)
            for (int x = 0; x < 640; ++x) above += shot.At(x, y) != kBlack && !(x >= 100 && x < 146 && y >= 100 && y < 132);
        EXPECT_EQ(above, 0) << frame;
        EXPECT_GT(inkedColumns(shot, 180, 199, 500, 640), 590) << frame; // the hint, right-aligned at 600
        const int lineEnd = inkedColumns(shot, 200, 225, 0, 500);
        EXPECT_GT(lineEnd, previous) << frame << " " << run.At(frame, "22");
        previous = lineEnd;
        EXPECT_EQ(run.At(frame, "22"), std::string("text_current=") + typed);
    }
}

} // namespace wendrake_dialogue