// The enemies: the parent's hit feedback, the walkers, the wizard and its
// bolt, run by wendrake_probe on rooms written here; the printed values are
// the ones the enemies' rules give for each case.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/PngImage.h"

#include "game/WendrakeProbeRun.h"

namespace wendrake_enemies {

using namespace wendrake_probe_run;

constexpr int32_t kPlayer = 49, kFlyer = 25, kShot = 24, kWalker = 29, kUnbreak = 31, kWizard = 32, kBolt = 28, kStandIn = 27, kSpike = 13;

class EnemyProbe : public ProbeGameRun, public testing::Test {};

// "<frame> print <target> <variables>" for each frame of the range.
std::string PrintEach(int first, int last, const std::string& what)
{
    std::string plan;
    for (int f = first; f <= last; ++f) plan += std::to_string(f) + " print " + what + "\n";
    return plan;
}

// A floor of columns [0, columns) along row 20 (its top at y 320).
std::vector<Cell> Floor(int32_t columns)
{
    std::vector<Cell> floor;
    for (int32_t c = 0; c < columns; ++c) floor.push_back({c, 20});
    return floor;
}

// A hit with the defaults, one Step after it, the fade to the remainder that
// never goes below 0, a second hit, the boss's strength, and a pause that
// freezes the values while the animation goes on.
TEST_F(EnemyProbe, AHitFlashesAndSquashesTheParentAndEachStepRelaxesIt)
{
    ProbeRoom room;
    room.instances = {Placed(kStandIn, 100001, 200, 100), Placed(kStandIn, 100002, 300, 100)};
    const std::string values = "27:0 hit_flash juice_xscale juice_yscale";
    std::string plan = "1 call 27:0 trigger_hit_juice\n1 set 27:1 flash_power 0.4\n1 set 27:1 juice_power 0.12\n1 call 27:1 trigger_hit_juice\n" +
                       PrintEach(1, 2, values) + "1 print 27:1 hit_flash juice_xscale juice_yscale\n" + PrintEach(10, 13, values) +
                       "13 call 27:0 trigger_hit_juice\n14 print " + values + "\n14 set global pause 1\n" +
                       "15 print 27:0 hit_flash juice_xscale image_index\n16 print 27:0 hit_flash juice_xscale image_index\n16 end\n";
    const ProbeOutcome run = Play({room}, plan);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const struct {
        int frame;
        const char* expected;
    } rows[] = {{1, "hit_flash=1 juice_xscale=1.40 juice_yscale=0.60"},  {2, "hit_flash=0.90 juice_xscale=1.34 juice_yscale=0.66"},
                {10, "hit_flash=0.10 juice_xscale=1.09 juice_yscale=0.91"}, {11, "hit_flash=0.00 juice_xscale=1.08 juice_yscale=0.92"},
                {13, "hit_flash=0.00 juice_xscale=1.06 juice_yscale=0.94"}, {14, "hit_flash=0.90 juice_xscale=1.34 juice_yscale=0.66"}};
    for (const auto& row : rows) EXPECT_EQ(run.At(row.frame, "27:0"), row.expected) << "frame " << row.frame;
    EXPECT_EQ(run.At(1, "27:1"), "hit_flash=0.40 juice_xscale=1.05 juice_yscale=0.95");
    // Paused: the feedback stands, the sprite's animation goes on.
    EXPECT_EQ(run.At(15, "27:0"), "hit_flash=0.90 juice_xscale=1.34 image_index=3.50");
    EXPECT_EQ(run.At(16, "27:0"), "hit_flash=0.90 juice_xscale=1.34 image_index=0");
}

// Falling it turns every step (no ground ahead); on the floor it walks left
// to the wall 8 ahead and right to the ledge 16 ahead, the step of the turn
// still moving the old way. A new walker is drawn 0.7 by 0.7 until its
// first Step.
TEST_F(EnemyProbe, AWalkerTurnsAtWallsAndBeforeLedges)
{
    ProbeRoom room;
    room.collision = Floor(16);
    room.collision.push_back({3, 19});
    room.collision.push_back({3, 18});
    room.instances = {Placed(kWalker, 100001, 100, 290)};
    const ProbeOutcome run = Play({room}, "1 create 29 400 100\n1 print 29:1 image_xscale image_yscale\n2 print 29:1 image_xscale image_yscale dir\n" +
                                              PrintEach(1, 200, "29:0 x dir") + "200 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "29:1"), "image_xscale=0.70 image_yscale=0.70");
    EXPECT_EQ(run.At(2, "29:1"), "image_xscale=1 image_yscale=0.70 dir=-1");
    std::vector<std::string> turns;
    std::string before = "dir=1";
    for (int f = 1; f <= 200; ++f) {
        const std::string now = run.At(f, "29:0");
        const std::string dir = now.substr(now.find("dir="));
        if (dir != before) turns.push_back(std::to_string(f) + " " + now);
        before = dir;
    }
    EXPECT_EQ(turns, (std::vector<std::string>{"1 x=101 dir=-1", "2 x=100 dir=1", "3 x=101 dir=-1", "4 x=100 dir=1", "5 x=101 dir=-1",
                                               "20 x=86 dir=1", "175 x=241 dir=-1"}));
}

// A player 35 ahead draws a swing that lands on frames 4 to 6, on each
// step of them (with the player's own cooldown cleared: 6 blows); three hits of 1 at least 20
// steps apart stagger twice and kill, and a hit within 20 steps is ignored;
// the killed walker hangs where it is until its death animation ends.
TEST_F(EnemyProbe, AWalkerSwingsAtAPlayerInReachAndDiesAtTheThirdHit)
{
    ProbeRoom room;
    room.collision = FloorRow();
    room.instances = {Placed(kWalker, 100001, 100, 297), Placed(kPlayer, 100002, 65, 288), Placed(kWalker, 100003, 400, 100)};
    std::string plan = PrintEach(1, 14, "29:0 state image_index") + PrintEach(1, 14, "49 player_hp") + "15 print 49 player_hp\n" + "20 call 29:0 take_damage 1\n20 print 29:0 hp state image_index\n" +
                       "30 call 29:0 take_damage 1\n30 print 29:0 hp state\n41 call 29:0 take_damage 1\n41 print 29:0 hp state\n" +
                       "62 call 29:0 take_damage 1\n62 print 29:0 hp state\n" + "1 call 29:1 take_damage 3\n" + PrintEach(2, 4, "29:1 y vsp state") +
                       "62 end\n";
    for (int f = 9; f <= 15; ++f) plan += std::to_string(f) + " set 49 player_hurt_cooldown 0\n";
    const ProbeOutcome run = Play({room}, plan);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "29:0"), "state=attack image_index=0");
    EXPECT_EQ(run.At(8, "29:0"), "state=attack image_index=3.50");
    EXPECT_EQ(run.At(8, "49"), "player_hp=100");
    EXPECT_EQ(run.At(9, "29:0"), "state=attack image_index=4");
    EXPECT_EQ(run.At(9, "49"), "player_hp=90");
    EXPECT_EQ(run.At(14, "49"), "player_hp=40");
    EXPECT_EQ(run.At(15, "49"), "player_hp=40");
    EXPECT_EQ(run.At(20, "29:0"), "hp=2 state=hurt image_index=0");
    // Ignored: the stagger is over and a new swing has begun.
    EXPECT_EQ(run.At(30, "29:0"), "hp=2 state=attack");
    EXPECT_EQ(run.At(41, "29:0"), "hp=1 state=hurt");
    EXPECT_EQ(run.At(62, "29:0"), "hp=0 state=death");
    EXPECT_EQ(run.At(2, "29:1"), "y=100.50 vsp=0 state=death");
    EXPECT_EQ(run.At(4, "29:1"), "y=100.50 vsp=0 state=death");
}

// Created with player_check_timer 0 it looks on its first Step and then
// every fifth; it falls 0.5 faster a step up to 12 and lands flush; a hit
// leaves the swing going, and one swing hurts the player once.
TEST_F(EnemyProbe, TheUnstaggerableWalkerLooksEveryFifthStepFallsToTwelveAndHurtsOnceASwing)
{
    ProbeRoom room;
    room.collision = FloorRow();
    room.instances = {Placed(kUnbreak, 100001, 500, 0), Placed(kPlayer, 100002, 135, 288)};
    std::string plan = "1 create 31 100 298\n1 set 31:1 player_check_timer 0\n" + PrintEach(2, 8, "31:1 player_check_timer state") +
                       PrintEach(23, 26, "31:0 vsp") + PrintEach(35, 38, "31:0 y vsp") + PrintEach(2, 20, "49 player_hp") +
                       "8 call 31:1 take_damage 1\n8 print 31:1 hp state\n38 end\n";
    for (int f = 2; f <= 20; ++f) plan += std::to_string(f) + " set 49 player_hurt_cooldown 0\n";
    const ProbeOutcome run = Play({room}, plan);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(2, "31:1"), "player_check_timer=5 state=2");
    EXPECT_EQ(run.At(6, "31:1"), "player_check_timer=1 state=2");
    EXPECT_EQ(run.At(7, "31:1"), "player_check_timer=5 state=2");
    EXPECT_EQ(run.At(8, "31:1"), "hp=2 state=2");
    EXPECT_EQ(run.At(23, "31:0"), "vsp=11.50");
    EXPECT_EQ(run.At(24, "31:0"), "vsp=12");
    EXPECT_EQ(run.At(26, "31:0"), "vsp=12");
    EXPECT_EQ(run.At(36, "31:0"), "y=294 vsp=12");
    EXPECT_EQ(run.At(37, "31:0"), "y=298 vsp=0");
    EXPECT_EQ(run.At(20, "49"), "player_hp=90");
}

// Placed mirrored it faces left for good and is drawn at -0.7 by 0.7, placed
// at scale 0 it faces right; each casts on its 121st Step and the bolt
// leaves 10 ahead and 10 up on frame 9. The left one flies 2 a step for 800
// pixels; the right one meets the player, hurts once and bursts where it
// is; one made inside a tile bursts on its first Step. A burst ends with
// the impact animation.
TEST_F(EnemyProbe, AWizardsBoltFliesTwoAStepAndBurstsAtItsEndInATileOrOnThePlayer)
{
    ProbeRoom room;
    room.width = 1000;
    room.collision = FloorRow(63);
    room.instances = {Placed(kWizard, 100001, 900, 297), Placed(kWizard, 100002, 300, 297), Placed(kPlayer, 100003, 950, 288)};
    room.instances[0].xscale = -1;
    room.instances[1].xscale = 0;
    std::string plan = "1 print 32:0 dir image_xscale image_yscale\n1 print 32:1 dir image_xscale\n" + PrintEach(120, 121, "32:0 state") +
                       "1 create 28 100 330\n1 set 28:0 dir 1\n2 print 28:0 x state sprite_index\n" + "141 call 32:0 take_damage 2\n141 call 32:1 take_damage 2\n" +
                       PrintEach(139, 141, "28:0 x y dir state") + PrintEach(139, 141, "28:1 x y dir state") + PrintEach(449, 452, "28:1 x state") +
                       "150 count 32\n452 print 49 player_hp\n538 print 28:0 x state\n539 print 28:0 x state sprite_index\n560 count 28\n560 end\n";
    for (int f = 445; f <= 452; ++f) plan += std::to_string(f) + " set 49 player_hurt_cooldown 0\n";
    const ProbeOutcome run = Play({room}, plan);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "32:0"), "dir=-1 image_xscale=-0.70 image_yscale=0.70");
    EXPECT_EQ(run.At(1, "32:1"), "dir=1 image_xscale=0.70");
    EXPECT_EQ(run.At(2, "28:0"), "x=102 state=hit sprite_index=ref sprite spr_42");
    EXPECT_EQ(run.At(120, "32:0"), "state=idle");
    EXPECT_EQ(run.At(121, "32:0"), "state=attack");
    const struct {
        int frame;
        const char* bolt;
        const char* expected;
    } rows[] = {{139, "28:0", "x=890 y=287.50 dir=-1 state=fly"}, {140, "28:0", "x=888 y=287.50 dir=-1 state=fly"},
                {139, "28:1", "x=310 y=287.50 dir=1 state=fly"},  {451, "28:1", "x=934 state=fly"},
                {452, "28:1", "x=936 state=hit"},                 {538, "28:0", "x=92 state=fly"},
                {539, "28:0", "x=90 state=hit sprite_index=ref sprite spr_42"}};
    for (const auto& row : rows) EXPECT_EQ(run.At(row.frame, row.bolt), row.expected) << "frame " << row.frame;
    EXPECT_EQ(run.At(452, "49"), "player_hp=90");
    EXPECT_EQ(run.At(150, "count"), "32=0");
    EXPECT_EQ(run.At(560, "count"), "28=0");
}

// A player exactly 250 away leaves it asleep, 249.9 wakes it for good.
TEST_F(EnemyProbe, AFlyerWakesBelowItsSightRangeAndStaysAwake)
{
    ProbeRoom room;
    room.collision = FloorRow();
    room.instances = {Placed(kPlayer, 100001, 150, 288), Placed(kFlyer, 100002, 400, 288)};
    const ProbeOutcome run = Play({room}, "1 print 25 activated x y\n1 set 49 x 150.1\n2 print 25 activated\n2 set 49 x 0\n3 print 25 activated\n3 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "25"), "activated=0 x=400 y=288");
    EXPECT_EQ(run.At(2, "25"), "activated=1");
    EXPECT_EQ(run.At(3, "25"), "activated=1");
}

// Straight above the player, on or over the hover line: at 150 and 158 it
// attacks, at 158.1 it first closes 1.5, at 100 it backs off 1.5; with the
// cooldown running it closes from 200 but holds at 100. The shot leaves
// once, on the step the frame floors to 3, straight at the player at 2 a
// step with one of the launch sounds.
TEST_F(EnemyProbe, AFlyerKeepsItsRangeAndShootsOnceAnAttack)
{
    ProbeRoom room;
    room.collision = FloorRow();
    room.instances = {Placed(kPlayer, 100001, 100, 300)}; // at rest on the floor
    for (int32_t i = 0; i < 6; ++i) room.instances.push_back(Placed(kFlyer, 100002 + i, 100, 100));
    const double heights[] = {150, 158, 158.1, 100, 200, 100};
    std::string plan;
    for (int i = 0; i < 6; ++i) plan += "1 set 25:" + std::to_string(i) + " y " + std::to_string(300 - heights[i]) + "\n";
    plan += "1 set 25:4 attack_cooldown_timer 100\n1 set 25:5 attack_cooldown_timer 100\n";
    for (int i = 0; i < 6; ++i) plan += "2 print 25:" + std::to_string(i) + " state y\n";
    plan += PrintEach(6, 9, "25:0 image_index shot_fired") + "8 count 24\n8 print 24:0 x y direction speed image_angle lifetime\n8 playing 21 22 23 24 25\n" +
            "9 count 24\n9 print 24:0 y\n" + "12 end\n";
    const ProbeOutcome run = Play({room}, plan);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const char* afterOneStep[] = {"state=attack y=150", "state=attack y=142", "state=fly y=143.40",
                                  "state=fly y=198.50", "state=fly y=101.50", "state=fly y=200"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(run.At(2, "25:" + std::to_string(i)), afterOneStep[i]) << "flyer " << i;
    EXPECT_EQ(run.At(7, "25:0"), "image_index=2.50 shot_fired=0");
    EXPECT_EQ(run.At(8, "25:0"), "image_index=3 shot_fired=1");
    EXPECT_EQ(run.At(8, "24:0"), "x=100 y=152 direction=270 speed=2 image_angle=270 lifetime=400");
    // The two flyers in the band each fire, each shot with a sound of its own choice.
    EXPECT_EQ(run.At(8, "count"), "24=2");
    std::istringstream sounds(run.At(8, "playing"));
    int heard = 0;
    for (int sound; sounds >> sound; ++heard) EXPECT_TRUE(sound >= 21 && sound <= 25) << sound;
    EXPECT_GE(heard, 1);
    EXPECT_EQ(run.At(9, "24:0"), "y=154");
    EXPECT_EQ(run.At(9, "25:0"), "image_index=3.50 shot_fired=1");
}

// take_damage(5) on a fresh flyer kills it at once; sound 26 plays at the
// end of its death animation. Paused, a shot moves on while its lifetime
// stands. With the player removed mid-attack the shot is not fired, yet
// counted as fired, and nothing fails.
TEST_F(EnemyProbe, AFlyerDiesWithItsSoundAPausedShotMovesAndAMissingPlayerIsNotShotAt)
{
    ProbeRoom room;
    room.collision = FloorRow();
    room.instances = {Placed(kPlayer, 100001, 100, 300), Placed(kFlyer, 100002, 100, 150), Placed(kFlyer, 100003, 500, 100)};
    const ProbeOutcome run = Play({room}, "1 call 25:1 take_damage 5\n1 print 25:1 hp state\n" + PrintEach(8, 9, "25:1 state") + "9 playing 26\n" +
                                              "8 set global pause 1\n9 print 24:0 y lifetime\n10 print 24:0 y lifetime\n10 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "25:1"), "hp=-2 state=death");
    EXPECT_EQ(run.At(8, "25:1"), "state=death");
    EXPECT_EQ(run.At(9, "25:1"), "state=undefined");
    EXPECT_EQ(run.At(9, "playing"), "26");
    EXPECT_EQ(run.At(9, "24:0"), "y=156 lifetime=399");
    EXPECT_EQ(run.At(10, "24:0"), "y=158 lifetime=399");

    const ProbeOutcome gone = Play({room}, "1 print 25:0 state\n4 builtin instance_destroy 49\n" + PrintEach(7, 8, "25:0 state image_index shot_fired") +
                                               "8 count 24 49\n8 end\n");
    ASSERT_EQ(gone.exitCode, 0) << gone.output;
    EXPECT_EQ(gone.At(1, "25:0"), "state=attack");
    EXPECT_EQ(gone.At(7, "25:0"), "state=attack image_index=3 shot_fired=1");
    EXPECT_EQ(gone.At(8, "count"), "24=0 49=0");
}

// The cursed player's pool places a spike 15 above the point, faded and
// harmless; it turns 2 degrees a step (not while paused) and arms on its
// 60th step, during a pause too. The eleventh placement takes the first
// spike away again.
TEST_F(EnemyProbe, APlacedSpikeTurnsAndArmsOnItsSixtiethStepEvenPaused)
{
    ProbeRoom room;
    room.collision = FloorRow();
    room.instances = {Placed(kPlayer, 100001, 400, 300)};
    std::string plan = "1 print 13:1 light_color light_radius light_ignore_walls is_active damage is_in_pool\n1 call 49 scr_spawn_spike_from_pool 100 200\n" +
                       PrintEach(1, 2, "13:0 x y image_alpha is_active image_angle") + "30 set global pause 1\n" +
                       PrintEach(59, 61, "13:0 image_alpha is_active image_angle") + "61 set global pause 0\n";
    for (int i = 0; i < 10; ++i) plan += "62 call 49 scr_spawn_spike_from_pool " + std::to_string(10 * i) + " 100\n";
    plan += "62 print 13:0 x y image_alpha is_active\n62 print 13:1 x y\n62 print 49 spike_pool_index\n62 end\n";
    const ProbeOutcome run = Play({room}, plan);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "13:1"), "light_color=4294967295 light_radius=50 light_ignore_walls=1 is_active=0 damage=10 is_in_pool=1");
    EXPECT_EQ(run.At(1, "13:0"), "x=100 y=185 image_alpha=0.40 is_active=0 image_angle=2");
    EXPECT_EQ(run.At(2, "13:0"), "x=100 y=185 image_alpha=0.40 is_active=0 image_angle=4");
    // Paused from frame 30: the angle stands at 58 + 2, the alarm runs on.
    EXPECT_EQ(run.At(60, "13:0"), "image_alpha=0.40 is_active=0 image_angle=60");
    EXPECT_EQ(run.At(61, "13:0"), "image_alpha=1 is_active=1 image_angle=60");
    EXPECT_EQ(run.At(62, "13:1"), "x=0 y=85");
    EXPECT_EQ(run.At(62, "49"), "spike_pool_index=1");
    EXPECT_EQ(run.At(62, "13:0"), "x=90 y=85 image_alpha=0.40 is_active=0");
}

// Where the game saved a file of that name, wherever its save area is.
std::string SavedFile(const std::string& folder, const std::string& name)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename() == name) return entry.path().string();
    return "";
}

// Drawn red, the enemy that was hit comes out near white while its flash
// lasts (the white copy over the red sprite), the other stays red; once
// the flash is over both are red again.
TEST_F(EnemyProbe, AHitEnemyIsDrawnWhiteWhileItsFlashLasts)
{
    ProbeRoom room;
    room.instances = {Placed(kStandIn, 100001, 100, 100), Placed(kStandIn, 100002, 200, 100)};
    const ProbeOutcome run = Play({room}, "1 set 27:0 image_blend 255\n1 set 27:1 image_blend 255\n1 call 27:0 trigger_hit_juice\n"
                                          "2 shot flash.png\n20 shot after.png\n20 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Image flash, after;
    ASSERT_TRUE(ReadPng(SavedFile(folder.Path(), "flash.png"), &flash)) << run.output;
    ASSERT_TRUE(ReadPng(SavedFile(folder.Path(), "after.png"), &after)) << run.output;
    const auto rgb = [](uint32_t pixel) { return pixel & 0xFFFFFFu; };
    const uint32_t hit = flash.At(108, 116);
    EXPECT_EQ(hit & 0xFFu, 0xFFu);
    EXPECT_GE((hit >> 8) & 0xFFu, 200u) << std::hex << hit;
    EXPECT_GE((hit >> 16) & 0xFFu, 200u) << std::hex << hit;
    EXPECT_EQ(rgb(flash.At(208, 116)), 0x0000FFu);
    EXPECT_EQ(rgb(after.At(108, 116)), 0x0000FFu);
    EXPECT_EQ(rgb(after.At(208, 116)), 0x0000FFu);
}

} // namespace wendrake_enemies
