// The menu scene (the figure, the three items, the rain background), run
// by wendrake_probe with keys from -playback files.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/PngImage.h"
#include "game/WendrakeProbeRun.h"

namespace wendrake_menu {

using namespace wendrake_probe_run;
namespace standin = wendrakeprobe::standin;

constexpr int32_t kFigure = 48, kPlatform = 57;
constexpr int32_t kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kX = 88;

// The platform's box is 64 x 16 from its origin; the figure (16 x 32)
// stands on it with its feet one pixel above.
ProbeRoom MenuRoom(std::vector<datafile::RoomInstance> more = {}, bool figure = true)
{
    ProbeRoom room;
    room.width = 720;
    room.height = 405;
    room.instances = {Placed(kPlatform, 100001, 300, 200)};
    if (figure) room.instances.push_back(Placed(kFigure, 100002, 310, 168));
    room.instances.insert(room.instances.end(), more.begin(), more.end());
    return room;
}

// The platform stands still from the first step on.
const std::string kStill = "1 set 57 move_type 9\n";

std::vector<PlaybackFrame> Hold(const std::vector<std::vector<int32_t>>& frames)
{
    std::vector<PlaybackFrame> held;
    for (const std::vector<int32_t>& keys : frames) held.push_back({keys});
    return held;
}
std::vector<PlaybackFrame> Repeat(int count, std::vector<int32_t> keys = {}) { return std::vector<PlaybackFrame>(size_t(count), {keys}); }
std::vector<PlaybackFrame> Then(std::vector<PlaybackFrame> a, const std::vector<PlaybackFrame>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class MenuProbe : public ProbeGameRun, public testing::Test {
protected:
    ProbeOutcome Run(const std::vector<ProbeRoom>& rooms, const std::string& plan, const std::vector<PlaybackFrame>& input = {})
    {
        ProbeOutcome run = Play(rooms, plan, input);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run;
    }
};

// Both arrows held: no move, the standing sprite, the facing kept; walking
// shows the walking sprite, which the first airborne step keeps while
// gravity starts.
TEST_F(MenuProbe, TheFigureWalksStandsAndFalls)
{
    const ProbeOutcome run = Run({MenuRoom()}, kStill + "20 print 48 x y v_speed sprite_index image_xscale\n40 print 48 x sprite_index image_xscale\n"
                                                        "150 print 48 sprite_index v_speed\n151 print 48 sprite_index v_speed\n151 end\n",
                                 Then(Then(Repeat(10, {kLeft}), Repeat(10, {kLeft, kRight})), Repeat(140, {kRight})));
    EXPECT_EQ(run.At(20, "48"), "x=305 y=168 v_speed=0 sprite_index=ref sprite spr_52 image_xscale=-1");
    EXPECT_EQ(run.At(40, "48"), "x=315 sprite_index=ref sprite spr_53 image_xscale=1");
    // Off the edge (x 366 passes the platform's right side at 365).
    EXPECT_EQ(run.At(150, "48").substr(0, 30), "sprite_index=ref sprite spr_53");
    const double before = std::stod(run.At(150, "48").substr(run.At(150, "48").find("v_speed=") + 8));
    const double after = std::stod(run.At(151, "48").substr(run.At(151, "48").find("v_speed=") + 8));
    EXPECT_GT(before, 0);
    EXPECT_NEAR(after - before, 0.1, 1e-9);
}

// Near an item its alpha reaches 1 in 15 steps; away it is 0 in 15 more;
// the radius itself counts as near, one pixel more does not.
TEST_F(MenuProbe, AnItemFadesInNearTheFigureAndOutAway)
{
    const ProbeOutcome run =
        Run({MenuRoom({Placed(standin::kMenuStart, 100003, 310 + 15, 168), Placed(standin::kMenuExit, 100004, 310 - 16, 168)})},
            kStill + "14 print 10 alpha\n15 print 10 alpha\n15 print 11 alpha\n15 set 48 x 500\n29 print 10 alpha\n30 print 10 alpha\n30 end\n");
    EXPECT_EQ(run.At(14, "10"), "alpha=0.98");
    EXPECT_EQ(run.At(15, "10"), "alpha=1");
    EXPECT_EQ(run.At(15, "11"), "alpha=0");
    EXPECT_EQ(run.At(29, "10"), "alpha=0.02");
    EXPECT_EQ(run.At(30, "10"), "alpha=0");
}

// Without the figure no item is near: X starts nothing.
TEST_F(MenuProbe, WithoutTheFigureItemsTakeNoKeys)
{
    const ProbeOutcome run = Run({MenuRoom({Placed(standin::kMenuStart, 100003, 310, 168)}, false)},
                                 "5 print 10 alpha\n5 count 60\n5 playing 44\n5 end\n", Repeat(5, {kX}));
    EXPECT_EQ(run.At(5, "10"), "alpha=0");
    EXPECT_EQ(run.At(5, "count"), "60=0");
    EXPECT_EQ(run.At(5, "playing"), "");
}

// X at the start item: sound 44, then the bokeh transition into room 0.
TEST_F(MenuProbe, StartPlaysItsSoundAndChangesRoomThroughTheBokeh)
{
    const ProbeOutcome run = Run({MenuRoom({Placed(standin::kMenuStart, 100003, 310, 168)})},
                                 kStill + "2 print 60 target_room type fade_speed\n2 playing 44\n2 end\n", Hold({{}, {kX}}));
    EXPECT_EQ(run.At(2, "60"), "target_room=0 type=cinema_bokeh fade_speed=0.01");
    EXPECT_EQ(run.At(2, "playing"), "44");
}

// X at the exit item ends the game at once.
TEST_F(MenuProbe, ExitEndsTheGame)
{
    const ProbeOutcome run = Run({MenuRoom({Placed(standin::kMenuExit, 100003, 310, 168)})}, kStill + "1 print 11 alpha\n9 print 11 alpha\n9 end\n",
                                 Hold({{}, {kX}}));
    EXPECT_EQ(run.At(1, "11"), "alpha=0.07");
    EXPECT_EQ(run.At(9, "11"), "<none>");
}

// Up at full volume stays full but sets the gain; Down takes 5 % a press.
TEST_F(MenuProbe, TheVolumeItemStepsByFivePercentAndSetsTheGain)
{
    const ProbeOutcome run =
        Run({MenuRoom({Placed(standin::kMenuVolume, 100003, 310, 168)})},
            kStill + "1 builtin audio_set_master_gain 0 0.5\n3 print global master_volume\n"
                     "3 builtin audio_get_master_gain 0\n13 print global master_volume\n13 builtin audio_get_master_gain 0\n13 end\n",
            Then(Hold({{}, {}, {kUp}}), {{{kDown}}, {{}}, {{kDown}}, {{}}, {{83}}, {{}}, {{kDown}}}));
    EXPECT_EQ(run.At(3, "global"), "master_volume=1");
    EXPECT_EQ(run.At(3, "builtin"), "audio_get_master_gain=1");
    EXPECT_EQ(run.At(13, "global"), "master_volume=0.80");
    EXPECT_EQ(run.At(13, "builtin"), "audio_get_master_gain=0.80");
}

// A faded-out item still selects its font (3, "fnt_menu") in its GUI draw.
TEST_F(MenuProbe, AFadedItemStillSelectsItsFont)
{
    for (int32_t item : {standin::kMenuExit, standin::kMenuVolume}) {
        const ProbeOutcome run = Run({MenuRoom({Placed(item, 100003, 600, 100)})}, kStill + "3 print " + std::to_string(item) + " alpha\n3 builtin draw_get_font\n3 end\n");
        EXPECT_EQ(run.At(3, std::to_string(item)), "alpha=0");
        EXPECT_EQ(run.At(3, "builtin"), "draw_get_font=ref font fnt_menu") << item;
    }
}

} // namespace wendrake_menu

namespace wendrake_menu {

// Pixels of a box of the picture near a colour, each channel within 40.
int CountNear(const Image& image, int x0, int y0, int x1, int y1, uint32_t colour)
{
    int count = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const uint32_t p = image.At(x, y);
            bool near = true;
            for (int shift : {0, 8, 16}) near = near && std::abs(int((p >> shift) & 0xFF) - int((colour >> shift) & 0xFF)) <= 40;
            count += near;
        }
    return count;
}

// The whole menu: the rain, the figure on a row of platforms, the three
// items; the figure lowers the volume by four presses, walks to the start
// item and presses X. The labels are drawn in font 3 at their GUI points
// (GUI 720 x 405 over the 640 x 360 window, so 8/9 of them on the picture).
TEST_F(MenuProbe, TheMenuSceneLowersTheVolumeAndStartsTheGame)
{
    objects.heldTransition = true;
    ProbeRoom room = MenuRoom({}, false);
    room.instances = {Placed(standin::kMenuBackground, 100001, 0, 0)};
    for (int i = 0; i < 5; ++i) room.instances.push_back(Placed(kPlatform, 100010 + i, 150 + 64 * i, 200));
    room.instances.insert(room.instances.end(), {Placed(standin::kMenuVolume, 100002, 170, 168), Placed(standin::kMenuExit, 100003, 50, 168),
                                                 Placed(standin::kMenuStart, 100004, 300, 168), Placed(kFigure, 100005, 160, 168)});
    std::string plan = "1 builtin display_set_gui_size 720 405\n";
    for (int i = 0; i < 5; ++i) plan += "1 set 57:" + std::to_string(i) + " move_type 9\n";
    plan += "30 print 12 alpha\n30 print global master_volume\n30 shot volume.png\n"
            "330 print 10 alpha\n330 print 12 alpha\n330 shot start.png\n332 print 60 target_room type\n332 playing 44\n332 end\n";
    std::vector<PlaybackFrame> input = Repeat(18);
    for (int i = 0; i < 4; ++i) input = Then(input, {{{kDown}}, {{}}});
    input = Then(Then(input, Repeat(280, {kRight})), Repeat(20));
    input = Then(input, {{{kX}}});
    const ProbeOutcome run = Run({room}, plan, input);
    EXPECT_EQ(run.At(30, "12"), "alpha=1");
    EXPECT_EQ(run.At(30, "global"), "master_volume=0.80");
    EXPECT_EQ(run.At(330, "10"), "alpha=1");
    EXPECT_EQ(run.At(330, "12"), "alpha=0");
    EXPECT_EQ(run.At(332, "60"), "target_room=0 type=cinema_bokeh");
    EXPECT_EQ(run.At(332, "playing"), "44");

    const uint32_t black = 0xFF000000, orange = 0xFF40A0FF;
    Image volume, start;
    ASSERT_TRUE(ReadPng(Saved("volume.png"), &volume));
    ASSERT_TRUE(ReadPng(Saved("start.png"), &start));
    // "Звук: 80%" centred on (455, 175); "X - Начать игру" centred over (600, 250).
    EXPECT_GT(CountNear(volume, 350, 145, 460, 170, black), 40);
    EXPECT_GT(CountNear(volume, 350, 145, 460, 170, orange), 40);
    EXPECT_GT(CountNear(start, 470, 200, 600, 225, black), 40);
    EXPECT_GT(CountNear(start, 470, 200, 600, 225, orange), 40);
    // The start label is not shown while the figure stands at the volume.
    EXPECT_EQ(CountNear(volume, 470, 200, 600, 225, orange), 0);
}

} // namespace wendrake_menu
