// Checkpoints, respawn, enemy contact, the cursed-mode key and the moving
// platforms, through wendrake_probe.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/WendrakeProbeRun.h"

namespace wendrake_world {

using namespace wendrake_probe_run;
using wendrakeprobe::ProbeCodeIndex;
namespace standin = wendrakeprobe::standin;

constexpr int32_t kPlayer = 49, kCheckpoint = 7, kPlatform = 57;
constexpr int32_t kKeySpace = 32, kKeyP = 80;

ProbeRoom RoomWithPlayer(int32_t preCreation = -1)
{
    ProbeRoom room;
    room.collision = FloorRow();
    room.instances = {Placed(kPlayer, 100001, 64, 288, preCreation)};
    return room;
}

class WorldProbe : public ProbeGameRun, public testing::Test {};

// A lights up and heals; touched again it ignores the player; B takes over
// and A goes dark; A taken again keeps the light it made.
TEST_F(WorldProbe, OneCheckpointIsActiveAtATimeAndEachLightsOnce)
{
    ProbeRoom room = RoomWithPlayer();
    room.instances.push_back(Placed(kCheckpoint, 100002, 200, 288));
    room.instances.push_back(Placed(kCheckpoint, 100003, 400, 288));
    const ProbeOutcome run = Play({room}, "1 set 49 player_hp 50\n1 set 49 x 200\n"
                                          "2 print 7:0 is_active sprite_index\n2 print 49 player_hp\n2 count 35\n"
                                          "2 print global checkpoint_room checkpoint_x checkpoint_y\n2 playing 7\n2 set 49 player_hp 60\n"
                                          "3 print 49 player_hp\n3 count 35\n3 set 49 x 400\n"
                                          "4 print 7:0 is_active sprite_index\n4 print 7:1 is_active sprite_index\n4 count 35\n4 set 49 x 200\n"
                                          "5 print 7:0 is_active sprite_index\n5 count 35\n5 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(2, "7:0"), "is_active=1 sprite_index=ref sprite spr_18");
    EXPECT_EQ(run.At(2, "49"), "player_hp=100");
    EXPECT_EQ(run.At(2, "count"), "35=1");
    EXPECT_EQ(run.At(2, "global"), "checkpoint_room=ref room rm_probe checkpoint_x=200 checkpoint_y=288");
    EXPECT_EQ(run.At(2, "playing"), "7");
    EXPECT_EQ(run.At(3, "49"), "player_hp=60");
    EXPECT_EQ(run.At(3, "count"), "35=1");
    EXPECT_EQ(run.At(4, "7:0"), "is_active=0 sprite_index=ref sprite spr_19");
    EXPECT_EQ(run.At(4, "7:1"), "is_active=1 sprite_index=ref sprite spr_18");
    EXPECT_EQ(run.At(4, "count"), "35=2");
    EXPECT_EQ(run.At(5, "7:0"), "is_active=1 sprite_index=ref sprite spr_18");
    EXPECT_EQ(run.At(5, "count"), "35=2");
}

// Three enemies saved facing left; two more made later; the respawn leaves
// the three, where they were and as they faced.
TEST_F(WorldProbe, ARespawnRestoresTheEnemiesTheCheckpointSaved)
{
    ProbeRoom room = RoomWithPlayer();
    room.instances.push_back(Placed(kCheckpoint, 100002, 200, 288));
    for (int32_t i = 0; i < 3; ++i) room.instances.push_back(Placed(standin::kEnemy, 100003 + i, 300 + 40 * i, 100));
    std::string plan = "1 set 49 x 200\n";
    for (int i = 0; i < 3; ++i) plan += "1 set 27:" + std::to_string(i) + " image_xscale -1\n";
    plan += "2 create 27 500 100\n2 create 27 540 100\n2 count 27\n2 call 49 scr_player_respawn\n"
            "3 count 27\n3 print 27:0 x image_xscale\n3 print 27:1 x image_xscale\n3 print 27:2 x image_xscale\n3 end\n";
    const ProbeOutcome run = Play({room}, plan);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(2, "count"), "27=5");
    EXPECT_EQ(run.At(3, "count"), "27=3");
    std::vector<std::string> restored = {run.At(3, "27:0"), run.At(3, "27:1"), run.At(3, "27:2")};
    std::sort(restored.begin(), restored.end());
    EXPECT_EQ(restored, (std::vector<std::string>{"x=300 image_xscale=-1", "x=340 image_xscale=-1", "x=380 image_xscale=-1"}));
}

// An enemy moved onto the player hurts by its dmg unless it is hurt or dying
// or is the boss or one of its parts; with a spike tile there as well only
// the spike's hit counts.
TEST_F(WorldProbe, EnemyContactHurtsOnlyFromOrdinaryEnemies)
{
    const struct {
        const char* name;
        int32_t enemy;
        const char* state;
        bool spike;
        const char* health;
    } cases[] = {{"enemy", standin::kEnemy, "idle", false, "player_hp=90"},   {"hurt", standin::kEnemy, "hurt", false, "player_hp=100"},
                 {"dying", standin::kEnemy, "death", false, "player_hp=100"}, {"boss", 3, "idle", false, "player_hp=100"},
                 {"boss part", standin::kBossPart, "idle", false, "player_hp=100"}, {"enemy on a spike", standin::kEnemy, "idle", true, "player_hp=90"}};
    for (const auto& c : cases) {
        ProbeRoom room = RoomWithPlayer();
        if (c.spike) room.spikes = {{20, 19}};
        room.instances.push_back(Placed(c.enemy, 100002, 320, 100));
        const std::string enemy = std::to_string(c.enemy);
        const ProbeOutcome run =
            Play({room}, "1 set " + enemy + " state " + c.state + "\n1 set " + enemy + " dmg 10\n1 set 49 x 320\n1 set " + enemy + " x 320\n1 set " +
                             enemy + " y 288\n2 print 49 player_hp\n2 end\n");
        ASSERT_EQ(run.exitCode, 0) << c.name << run.output;
        EXPECT_EQ(run.At(2, "49"), c.health) << c.name;
    }
}

// The P key on a player made uncursed builds the pool, so its cursed jumps
// place spikes instead of calling a method it lacks. The key acts after the
// state step: a jump of the same step is still uncursed and places none.
TEST_F(WorldProbe, TheCursedKeyOnAnUncursedPlayerBuildsThePoolItsNextJumpsUse)
{
    std::vector<PlaybackFrame> input(70);
    input[1].held = {kKeyP, kKeySpace};
    input[69].held = {kKeySpace};
    const ProbeOutcome run = Play({RoomWithPlayer(ProbeCodeIndex(wendrakeprobe::kUncursed))},
                                  "2 print 49 state is_cursed spike_pool_index\n2 count 13\n70 print 49 state spike_pool_index\n70 end\n", input);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(2, "49"), "state=JUMP is_cursed=1 spike_pool_index=0");
    EXPECT_EQ(run.At(2, "count"), "13=10");
    EXPECT_EQ(run.At(70, "49"), "state=JUMP spike_pool_index=1");
}

// While recording, each unfrozen step adds one sample of the player.
TEST_F(WorldProbe, RecordingAddsOneSamplePerStep)
{
    const ProbeOutcome run = Play({RoomWithPlayer()}, "1 set 49 record_movement 1\n3 print 49 movement_history\n3 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string history = run.At(3, "49");
    size_t samples = 0;
    for (size_t at = history.find("sprite : "); at != std::string::npos; at = history.find("sprite : ", at + 1)) ++samples;
    EXPECT_EQ(samples, 2u) << history;
    EXPECT_NE(history.find("x : 64"), std::string::npos) << history;
    EXPECT_NE(history.find("xscale : 1"), std::string::npos) << history;
}

TEST_F(WorldProbe, ACursedJumpWithAPoolThatIsNoArrayEndsTheGame)
{
    const ProbeOutcome run = Play({RoomWithPlayer()}, "1 set 49 spike_pool 5\n9 end\n", {{}, {{kKeySpace}}});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("FATAL ERROR"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("trying to index variable that is not an array"), std::string::npos) << run.output;
}

// Platforms, placed at (500, 100) away from the player unless a row moves it.
TEST_F(WorldProbe, APlatformTurnsAtTheEndsOfItsPath)
{
    ProbeRoom room = RoomWithPlayer();
    room.instances.push_back(Placed(kPlatform, 100002, 500, 100));
    const ProbeOutcome run = Play({room}, "74 print 57 x move_dir\n75 print 57 x move_dir\n225 print 57 x move_dir\n225 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(74, "57"), "x=648 move_dir=1");
    EXPECT_EQ(run.At(75, "57"), "x=650 move_dir=-1");
    EXPECT_EQ(run.At(225, "57"), "x=350 move_dir=1");
}

TEST_F(WorldProbe, ACirclingPlatformWrapsItsAngleToZero)
{
    ProbeRoom room = RoomWithPlayer();
    room.instances.push_back(Placed(kPlatform, 100002, 500, 100));
    const ProbeOutcome run = Play({room}, "1 set 57 move_type 2\n1 set 57 circle_angle 356\n2 print 57 circle_angle\n3 print 57 circle_angle x y\n3 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(2, "57"), "circle_angle=358");
    EXPECT_EQ(run.At(3, "57"), "circle_angle=0 x=600 y=100");
}

// A step of 4 with 2 pixels left to the end: the platform stops at 650 and
// the player on it moves 2; the player just right of it is pushed so its
// left edge is at the platform's right edge.
TEST_F(WorldProbe, APlatformCarriesThePlayerOnItByTheClampedDistanceAndPushesTheOneBesideIt)
{
    const struct {
        const char* name;
        int32_t x, y;
        const char* after;
    } cases[] = {{"on top", 660, 168, "x=662 bbox_left=662"}, {"beside", 712, 190, "x=714 bbox_left=714"}};
    for (const auto& c : cases) {
        ProbeRoom room = RoomWithPlayer();
        room.width = 800;
        room.instances.push_back(Placed(kPlatform, 100002, 500, 200));
        const ProbeOutcome run = Play({room}, "1 set 57 x 648\n1 set 57 move_speed 4\n1 set 49 x " + std::to_string(c.x) + "\n1 set 49 y " +
                                                  std::to_string(c.y) + "\n1 set 49 vsp 0\n2 print 57 x bbox_right\n2 print 49 x bbox_left\n2 end\n");
        ASSERT_EQ(run.exitCode, 0) << c.name << run.output;
        EXPECT_EQ(run.At(2, "57"), "x=650 bbox_right=714") << c.name;
        EXPECT_EQ(run.At(2, "49"), c.after) << c.name;
    }
}

} // namespace wendrake_world
