// The curse banner, the smoke texts and the comics through wendrake_probe,
// on fonts of solid boxes whose texts measure exactly.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/PngImage.h"
#include "game/WendrakeProbeRun.h"

namespace wendrake_screen_effects {

using namespace wendrake_probe_run;
namespace standin = wendrakeprobe::standin;

constexpr int32_t kKeyX = 88;
constexpr int32_t kMarker = 10; // an object of no events, placed in room 3

class EffectsProbe : public ProbeGameRun, public testing::Test {
protected:
    EffectsProbe() { objects.boxFonts = true; }
};

// Keys held over frames first..last (counted from 1).
std::vector<PlaybackFrame> Held(int32_t key, int first, int last)
{
    std::vector<PlaybackFrame> input(size_t(last + 1));
    for (int f = first; f <= last; ++f) input[size_t(f - 1)].held = {key};
    return input;
}

int CountColour(const Image& image, uint32_t rgb)
{
    int n = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) n += (image.At(x, y) & 0xFFFFFFu) == rgb;
    return n;
}

// The banner in room 0 of rooms 0 to 3, the marker in room 3.
std::vector<ProbeRoom> BannerRooms()
{
    std::vector<ProbeRoom> rooms(4);
    rooms[0].instances = {Placed(standin::kCurseBanner, 100001, 0, 0)};
    rooms[3].name = "rm_after_banner";
    rooms[3].instances = {Placed(kMarker, 100002, 0, 0)};
    return rooms;
}

// At game speed 30: three silent seconds, the sound at step 90, then 200 steps of 0.005: the
// texts from step 151 (past 0.3), at full alpha from step 250 (0.8); X held
// over step 290 from before does not count.
TEST_F(EffectsProbe, TheBannerAppearsOnItsTimelineAndIgnoresAHeldX)
{
    objects.gameSpeed = 30;
    const ProbeOutcome run = Play(BannerRooms(),
                                  "89 playing 0\n90 playing 0\n90 print 33 delay_timer shader_appear\n91 print 33 shader_appear\n"
                                  "150 print 33 shader_appear\n151 print 33 shader_appear\n150 shot before.png\n260 shot shown.png\n"
                                  "290 print 33 shader_appear\n294 count 60\n294 end\n",
                                  Held(kKeyX, 280, 293));
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(89, "playing"), "");
    EXPECT_EQ(run.At(90, "playing"), "0");
    EXPECT_EQ(run.At(90, "33"), "delay_timer=0 shader_appear=0");
    EXPECT_EQ(run.At(91, "33"), "shader_appear=0.01");
    EXPECT_EQ(run.At(150, "33"), "shader_appear=0.30");
    EXPECT_EQ(run.At(151, "33"), "shader_appear=0.31");
    EXPECT_EQ(run.At(290, "33"), "shader_appear=1.00"); // 200 steps of 0.005 sum to a little over 1
    EXPECT_EQ(run.At(294, "count"), "60=0");

    // The title (172, 50, 50) and the description (255, 160, 64) in their
    // own colours once the appearance passes 0.8, nothing before 0.3.
    Image before, shown;
    ASSERT_TRUE(ReadPng(Saved("before.png"), &before)) << run.output;
    ASSERT_TRUE(ReadPng(Saved("shown.png"), &shown));
    for (uint32_t colour : {0x3232ACu, 0x40A0FFu}) {
        EXPECT_EQ(CountColour(before, colour), 0) << std::hex << colour;
        EXPECT_GT(CountColour(shown, colour), 0) << std::hex << colour;
    }
}

// X pressed in the step that completes the appearance starts the portal
// transition, which reaches room 3.
TEST_F(EffectsProbe, XInStep290LeavesForRoomThree)
{
    objects.gameSpeed = 30;
    std::vector<PlaybackFrame> input(290);
    input[289].held = {kKeyX};
    const ProbeOutcome run = Play(BannerRooms(), "290 count 60\n290 print 60 type target_room fade_speed\n296 count 10 60\n296 end\n", input);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(290, "count"), "60=1");
    EXPECT_EQ(run.At(290, "60"), "type=portal target_room=3 fade_speed=0.01");
    EXPECT_EQ(run.At(296, "count"), "10=1 60=1");
}

// One quad (six vertices) for every opaque pixel: sizes that are powers of
// two read row after row, a width of 37 skips the rest of each 64-pixel row,
// one of 21 the rest of each 32-pixel row; a later text changes nothing.
TEST_F(EffectsProbe, TheCloudHasAQuadForEveryOpaquePixel)
{
    const struct {
        const char* text;
        int pixels;
    } cases[] = {{"abcd", 32 * 16}, {"a", 8 * 16}, {"abcd.", 37 * 16}, {"a.a", 21 * 16}};
    for (const auto& c : cases) {
        const ProbeOutcome run = Play({ProbeRoom{}}, std::string("1 create 34 200 100 text ") + c.text +
                                                         "\n1 vertices 34 v_buffer\n1 set 34 text abcdefgh\n3 vertices 34 v_buffer\n3 end\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.At(1, "vertices"), "v_buffer=" + std::to_string(6 * c.pixels)) << c.text;
        EXPECT_EQ(run.At(3, "vertices"), run.At(1, "vertices")) << c.text;
    }
}

// A text that measures nothing logs the message and the instance goes.
TEST_F(EffectsProbe, ATextOfNoWidthDestroysItsInstance)
{
    const ProbeOutcome run = Play({ProbeRoom{}}, "1 create 34 200 100 text ~\n2 count 34\n2 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("ОШИБКА: Текст пустой или шрифт не найден!"), std::string::npos) << run.output;
    EXPECT_EQ(run.At(2, "count"), "34=0");
}

// Whole from 100 pixels (150 for the lined hint), gone within 40, in
// proportion between; the text forms again without a player.
TEST_F(EffectsProbe, TheDissolveTargetFollowsThePlayersDistance)
{
    objects.standInPlayer = true;
    const struct {
        int32_t object;
        int32_t playerX; // 0: no player
        const char* values;
    } cases[] = {
        {standin::kSmokeText, 270, "target_progress=0.50 dissolve_progress=0.04"},
        {standin::kSmokeTextLine, 295, "target_progress=0.50 dissolve_progress=0.04"},
        {standin::kSmokeText, 230, "target_progress=1 dissolve_progress=0.08"},
        {standin::kSmokeText, 310, "target_progress=0 dissolve_progress=0"},
        {standin::kSmokeText, 0, "target_progress=0 dissolve_progress=0"},
    };
    for (const auto& c : cases) {
        ProbeRoom room;
        room.instances = {Placed(c.object, 100001, 200, 100)};
        if (c.playerX != 0) room.instances.push_back(Placed(49, 100002, c.playerX, 100));
        const std::string target = std::to_string(c.object);
        const ProbeOutcome run = Play({room}, "1 print " + target + " target_progress dissolve_progress\n1 end\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.At(1, target), c.values) << c.object << " " << c.playerX;
    }
}

// The cloud is centred on the instance: 37 x 16 pixels at (100, 50) cover
// x 81.5 to 118.5 and y 42 to 58. The lined hint (158 x 16) has quads of 2
// that reach one pixel further right and down than its pixels.
TEST_F(EffectsProbe, TheCloudIsCentredOnTheInstance)
{
    const struct {
        std::string create;
        int left, top, right, bottom;
    } cases[] = {{"34 100 50 text abcd.", 81, 42, 117, 57}, {"37 100 50", 21, 42, 179, 58}};
    for (const auto& c : cases) {
        ProbeRoom room;
        room.background = 0xFF808080;
        const ProbeOutcome run = Play({room}, "1 create " + c.create + "\n3 shot cloud.png\n3 end\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Image image;
        ASSERT_TRUE(ReadPng(Saved("cloud.png"), &image)) << run.output;
        int left = image.width, top = image.height, right = -1, bottom = -1;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x)
                if (image.At(x, y) == 0xFFFFFFFFu) left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
        EXPECT_EQ(left, c.left) << c.create;
        EXPECT_EQ(top, c.top) << c.create;
        EXPECT_EQ(right, c.right) << c.create;
        EXPECT_EQ(bottom, c.bottom) << c.create;
    }
}

// At 60 steps a second: the marry comic holds page 1 for 180 steps and fades
// page 2 in over 50; the together comic waits 120 steps first, then fades
// page 1 in.
TEST_F(EffectsProbe, TheComicsHoldAndFadeOnTheirTimelines)
{
    ProbeRoom room;
    room.instances = {Placed(standin::kComicMarry, 100001, 0, 0), Placed(standin::kComicTogether, 100002, 0, 0)};
    const std::string values = " current_frame current_alpha is_fading\n";
    const ProbeOutcome run = Play({room}, "119 print 39" + values + "120 print 39" + values + "170 print 39" + values + "179 print 38" + values +
                                              "180 print 38" + values + "229 print 38" + values + "230 print 38" + values + "230 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(119, "39"), "current_frame=0 current_alpha=0 is_fading=0");
    EXPECT_EQ(run.At(120, "39"), "current_frame=0 current_alpha=0 is_fading=1");
    EXPECT_EQ(run.At(170, "39"), "current_frame=0 current_alpha=1 is_fading=0");
    EXPECT_EQ(run.At(179, "38"), "current_frame=0 current_alpha=1 is_fading=0");
    EXPECT_EQ(run.At(180, "38"), "current_frame=1 current_alpha=0 is_fading=1");
    EXPECT_EQ(run.At(229, "38"), "current_frame=1 current_alpha=0.98 is_fading=1");
    EXPECT_EQ(run.At(230, "38"), "current_frame=1 current_alpha=1 is_fading=0");
}

// With holds of 3 steps the fifth page is held by step 215; X held from
// before then does nothing, a fresh press ends the game.
TEST_F(EffectsProbe, OnlyAFreshXAfterTheLastPageEndsTheGame)
{
    ProbeRoom room;
    room.instances = {Placed(standin::kComicMarry, 100001, 0, 0)};
    std::vector<PlaybackFrame> input = Held(kKeyX, 100, 230);
    input.resize(260);
    input[249].held = {kKeyX};
    const ProbeOutcome run = Play({room}, "1 set 38 hold_duration 3\n1 set 38 hold_timer 3\n230 print 38 current_frame comic_finished\n"
                                          "249 count 38\n300 count 38\n300 end\n",
                                  input);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(230, "38"), "current_frame=4 comic_finished=1");
    EXPECT_EQ(run.At(249, "count"), "38=1");
    EXPECT_EQ(run.At(300, "count"), "<none>");
    EXPECT_NE(run.output.find("###game_end###0"), std::string::npos) << run.output;
}

} // namespace wendrake_screen_effects
