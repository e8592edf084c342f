// A level room with everything of its kind at once: the player, a
// checkpoint, a potion, a trigger, a portal, the pause menu and the music,
// played through by wendrake_probe with keys from a -playback file.
#include <gtest/gtest.h>

#include "common/PngImage.h"
#include "game/WendrakeProbeRun.h"

namespace wendrake_level {

using namespace wendrake_probe_run;
namespace standin = wendrakeprobe::standin;

constexpr int32_t kDown = 40, kLeft = 37, kEscape = 27;

class LevelProbe : public ProbeGameRun, public testing::Test {};

// A pause with a volume change, a potion drunk, then a death at the
// checkpoint: the shatter's picture is drawn over the view while it runs.
TEST_F(LevelProbe, APauseAPotionAndADeathInOneRoom)
{
    ProbeRoom level;
    level.background = 0xFF603010;
    level.collision = FloorRow();
    level.instances = {Placed(standin::kPause, 100001, 0, 0),           Placed(standin::kMusicController, 100002, 0, 0),
                       Placed(49, 100003, 64, 288),                     Placed(7, 100004, 64, 288),
                       Placed(standin::kPotion, 100005, 400, 288),      Placed(standin::kRoomTrigger, 100006, 600, 288),
                       Placed(standin::kPortal, 100007, 200, 40)};
    const std::string plan = "4 print global pause\n8 print global master_volume\n10 print global pause\n"
                             "12 set 49 player_hp 50\n12 set 49 x 400\n14 count 71\n14 print 49 player_hp\n14 playing 1 4\n"
                             "16 set 49 x 64\n20 call 49 scr_player_get_damage 500\n21 count 46\n21 print 49 x player_hp\n"
                             "24 shot shatter.png\n26 end\n";
    std::vector<PlaybackFrame> input(2);
    for (int32_t key : {kEscape, kDown, kLeft, kEscape}) input.insert(input.end(), {{{key}}, {}});
    const ProbeOutcome run = Play({level}, plan, input);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(4, "global"), "pause=1");
    EXPECT_EQ(run.At(8, "global"), "master_volume=0.90");
    EXPECT_EQ(run.At(10, "global"), "pause=0");
    EXPECT_EQ(run.At(14, "count"), "71=0");
    EXPECT_EQ(run.At(14, "49"), "player_hp=100");
    EXPECT_EQ(run.At(14, "playing"), "1 4");
    EXPECT_EQ(run.At(21, "count"), "46=1");
    EXPECT_EQ(run.At(21, "49"), "x=64 player_hp=100");
    Image picture;
    ASSERT_TRUE(ReadPng(Saved("shatter.png"), &picture)) << run.output;
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 360);
}

} // namespace wendrake_level
