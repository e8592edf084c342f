// The player's creation, step, damage, states, checkpoints and platforms,
// run by wendrake_probe on rooms written here: the printed values are the
// ones the game's rules give for each case.
#include <gtest/gtest.h>

#include "game/WendrakeProbeRun.h"

namespace wendrake_player {

using namespace wendrake_probe_run;
using wendrakeprobe::ProbeCodeIndex;

constexpr int32_t kPlayer = 49;

// The player stands at (64, 288) on the floor (its box reaches y 319).
ProbeRoom RoomWithPlayer(int32_t preCreation = -1)
{
    ProbeRoom room;
    room.collision = FloorRow();
    room.instances = {Placed(kPlayer, 100001, 64, 288, preCreation)};
    return room;
}

class PlayerProbe : public ProbeGameRun, public testing::Test {};

TEST_F(PlayerProbe, ACursedPlayerParksTenPooledSpikesAndAnUncursedOneHasNoPool)
{
    const ProbeOutcome cursed = Play({RoomWithPlayer()}, "1 print 49 is_cursed spike_pool_index spike_pool_size player_hp room_start_x room_start_y "
                                                         "spr_player_cursed_attack_combo spr_player_attack_combo all_collisions\n"
                                                         "1 count 13\n1 print 13:0 x y is_in_pool\n1 print 13:9 x y is_in_pool\n1 end\n");
    ASSERT_EQ(cursed.exitCode, 0) << cursed.output;
    EXPECT_EQ(cursed.At(1, "49"), "is_cursed=1 spike_pool_index=0 spike_pool_size=10 player_hp=100 room_start_x=64 room_start_y=288 "
                                  "spr_player_cursed_attack_combo=[ 65,63,64 ] spr_player_attack_combo=[ 57,58 ] "
                                  "all_collisions=[ ref tilemap 3,ref tilemap 2,57 ]");
    EXPECT_EQ(cursed.At(1, "count"), "13=10");
    EXPECT_EQ(cursed.At(1, "13:0"), "x=-1000 y=-1000 is_in_pool=1");
    EXPECT_EQ(cursed.At(1, "13:9"), "x=-1000 y=-1000 is_in_pool=1");

    ProbeRoom noSpikes = RoomWithPlayer(ProbeCodeIndex(wendrakeprobe::kUncursed));
    noSpikes.spikesLayer = false;
    const ProbeOutcome uncursed =
        Play({noSpikes}, "1 print 49 is_cursed spike_pool spike_pool_index scr_spawn_spike_from_pool spikes_tilemap collision_tilemap\n1 count 13\n1 end\n");
    ASSERT_EQ(uncursed.exitCode, 0) << uncursed.output;
    EXPECT_EQ(uncursed.At(1, "49"), "is_cursed=0 spike_pool=undefined spike_pool_index=undefined scr_spawn_spike_from_pool=undefined "
                                    "spikes_tilemap=[ ref tilemap -1 ] collision_tilemap=[ ref tilemap 3,ref tilemap 2,ref tilemap -1 ]");
    EXPECT_EQ(uncursed.At(1, "count"), "13=0");
    EXPECT_NE(uncursed.output.find("layer_tilemap_get_id() - specified tilemap not found"), std::string::npos) << uncursed.output;
}

TEST_F(PlayerProbe, TheGlobalsStartWithNoCheckpointUnpausedAtFullVolume)
{
    const ProbeOutcome run = Play({RoomWithPlayer()},
                                  "1 print global checkpoint_room checkpoint_x checkpoint_y checkpoint_living_enemies checkpoint_living_destructibles pause master_volume\n1 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "global"),
              "checkpoint_room=-4 checkpoint_x=0 checkpoint_y=0 checkpoint_living_enemies=undefined checkpoint_living_destructibles=undefined pause=0 master_volume=1");
}

// While paused, or while a dialogue or the death effect runs, the step does
// nothing: the player hangs in the air and its timers stand.
TEST_F(PlayerProbe, APauseADialogueOrTheDeathEffectFreezesTheStep)
{
    struct Case {
        const char* name;
        std::string setUp;
        int32_t object; // placed beside the player, or -1
        const char* frozen;
    };
    // The pause comes after the first step has added gravity once.
    const Case cases[] = {{"pause", "1 set global pause 1\n", -1, "y=100.15 vsp=0.15 player_hurt_cooldown=10 dash_invul_timer=5"},
                          {"dialogue", "", 22, "y=100 vsp=0 player_hurt_cooldown=10 dash_invul_timer=5"},
                          {"death effect", "", 46, "y=100 vsp=0 player_hurt_cooldown=10 dash_invul_timer=5"}};
    for (const Case& c : cases) {
        ProbeRoom room;
        room.instances = {Placed(kPlayer, 100001, 64, 100)};
        if (c.object >= 0) room.instances.push_back(Placed(c.object, 100002, 0, 0));
        const ProbeOutcome run = Play({room}, c.setUp + "1 set 49 player_hurt_cooldown 10\n1 set 49 dash_invul_timer 5\n"
                                                        "2 print 49 y vsp player_hurt_cooldown dash_invul_timer\n"
                                                        "4 print 49 y vsp player_hurt_cooldown dash_invul_timer\n4 end\n");
        ASSERT_EQ(run.exitCode, 0) << c.name << run.output;
        EXPECT_EQ(run.At(2, "49"), c.frozen) << c.name;
        EXPECT_EQ(run.At(4, "49"), c.frozen) << c.name;
    }
}

constexpr int32_t kKeyRight = 39, kKeyDown = 40, kKeyC = 67;

// A dash takes the held direction, the facing when none is held, and the
// diagonal at the speed of a straight dash.
TEST_F(PlayerProbe, TheDashKeySetsTheDashDirectionFromTheKeysOrTheFacing)
{
    struct Case {
        const char* name;
        std::vector<int32_t> held;
        const char* direction;
    };
    const Case cases[] = {{"no direction", {kKeyC}, "dash_dir_x=1 dash_dir_y=0"},
                          {"right and down", {kKeyRight, kKeyDown, kKeyC}, "dash_dir_x=0.71 dash_dir_y=0.71"}};
    for (const Case& c : cases) {
        const ProbeOutcome run = Play({RoomWithPlayer()}, "2 print 49 dash_dir_x dash_dir_y\n2 end\n", {{}, {c.held}});
        ASSERT_EQ(run.exitCode, 0) << c.name << run.output;
        EXPECT_EQ(run.At(2, "49"), c.direction) << c.name;
    }
}

// With nothing below, gravity adds 0.15 a step up to the limit of 12: the
// sum of eighty steps is within the epsilon of 12 and stays, the next one is
// cut to 12 exactly. In "DASH" gravity adds nothing.
TEST_F(PlayerProbe, TheFallSpeedStopsAtTwelveAndADashAddsNoGravity)
{
    ProbeRoom tall;
    tall.height = 2000;
    tall.instances = {Placed(kPlayer, 100001, 64, 0)};
    const ProbeOutcome fall = Play({tall}, "79 print 49 vsp\n80 print 49 vsp\n90 print 49 vsp\n90 end\n");
    ASSERT_EQ(fall.exitCode, 0) << fall.output;
    EXPECT_EQ(fall.At(79, "49"), "vsp=11.85");
    EXPECT_EQ(fall.At(80, "49"), "vsp=12.00");
    EXPECT_EQ(fall.At(90, "49"), "vsp=12");

    const ProbeOutcome dash = Play({tall}, "1 set 49 dash_timer 50\n1 set 49 state DASH\n3 print 49 y vsp\n5 print 49 y vsp\n5 end\n");
    ASSERT_EQ(dash.exitCode, 0) << dash.output;
    EXPECT_EQ(dash.At(3, "49"), dash.At(5, "49"));
    EXPECT_EQ(dash.At(5, "49").substr(dash.At(5, "49").find(' ')), " vsp=0");
}

// Four pixels above the floor the player does not touch it, but the probe
// five pixels down does: it stands, with its coyote time full.
TEST_F(PlayerProbe, TheFivePixelProbeCountsAsGround)
{
    ProbeRoom room = RoomWithPlayer();
    room.instances = {Placed(kPlayer, 100001, 64, 284)};
    const ProbeOutcome run = Play({room}, "1 print 49 vsp coyote_timer state\n1 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "49"), "vsp=0 coyote_timer=15 state=IDLE");
}

// Falling from y 300, the box's top passes the room's bottom (360) in the
// 28th step: y = 300 + 0.15 x 28 x 29 / 2 = 360.9; the next step falls anew.
TEST_F(PlayerProbe, LeavingTheRoomPutsThePlayerAndTheCameraBackAtTheStart)
{
    ProbeRoom room;
    room.instances = {Placed(kPlayer, 100001, 64, 300), Placed(4, 100002, 0, 0)};
    const ProbeOutcome run =
        Play({room}, "1 set 49 player_hp 50\n27 print 49 x y state\n28 print 49 x y vsp hsp state player_hp\n28 print 4 x y\n"
                     "29 print 49 y vsp state\n29 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(27, "49"), "x=64 y=356.70 state=AIR_DOWN");
    EXPECT_EQ(run.At(28, "49"), "x=64 y=300 vsp=0 hsp=0 state=IDLE player_hp=50");
    EXPECT_EQ(run.At(28, "4"), "x=64 y=300");
    EXPECT_EQ(run.At(29, "49"), "y=300.15 vsp=0.15 state=AIR_DOWN");
}

// A spike tile under the player: 10 damage, 45 steps of protection, one of
// the hurt sounds, and the next hit when the protection has run out.
TEST_F(PlayerProbe, ASpikeTileHurtsOnceAndAgainWhenTheProtectionEnds)
{
    ProbeRoom room = RoomWithPlayer();
    room.spikes = {{4, 19}};
    const ProbeOutcome run = Play({room}, "1 print 49 player_hp player_hurt_cooldown\n1 playing 61 62 63 64 65 66\n"
                                          "2 print 49 player_hp player_hurt_cooldown\n45 print 49 player_hp player_hurt_cooldown\n"
                                          "46 print 49 player_hp player_hurt_cooldown\n46 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "49"), "player_hp=90 player_hurt_cooldown=45");
    EXPECT_EQ(run.At(1, "playing").size(), 2u) << run.At(1, "playing");
    EXPECT_EQ(run.At(2, "49"), "player_hp=90 player_hurt_cooldown=44");
    EXPECT_EQ(run.At(45, "49"), "player_hp=90 player_hurt_cooldown=1");
    EXPECT_EQ(run.At(46, "49"), "player_hp=80 player_hurt_cooldown=45");
}

constexpr int32_t kCamera = 4, kTransition = 60, kDeathEffect = 46, kSpike = 13, kSword = 14;

// Hits go through the protection: at cooldown 1 nothing, at 0 the full hit,
// never below 0 health; a hit shakes the camera by 6.
TEST_F(PlayerProbe, AHitCountsOnlyWithoutProtectionAndHealthStopsAtZero)
{
    ProbeRoom room = RoomWithPlayer();
    room.instances.push_back(Placed(kCamera, 100002, 0, 0));
    const ProbeOutcome run = Play({room}, "1 set 49 player_hurt_cooldown 2\n"
                                          "2 call 49 scr_player_get_damage 10\n2 print 49 player_hp player_hurt_cooldown\n"
                                          "3 call 49 scr_player_get_damage 10\n3 print 49 player_hp player_hurt_cooldown\n3 print 4 shake_intensity shake_timer\n"
                                          "3 playing 61 62 63 64 65 66\n"
                                          "4 set 49 player_hurt_cooldown 0\n4 call 49 scr_player_get_damage 500\n4 print 49 player_hp\n4 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(2, "49"), "player_hp=100 player_hurt_cooldown=1");
    EXPECT_EQ(run.At(3, "49"), "player_hp=90 player_hurt_cooldown=45");
    EXPECT_EQ(run.At(3, "4"), "shake_intensity=6 shake_timer=0");
    EXPECT_EQ(run.At(3, "playing").size(), 2u) << run.At(3, "playing");
    EXPECT_EQ(run.At(4, "49"), "player_hp=0");
}

// Death with the checkpoint in this room: back at it at full health in the
// same step, under one death effect, the camera there too.
TEST_F(PlayerProbe, DeathWithACheckpointHereRespawnsAtItAtOnce)
{
    ProbeRoom room = RoomWithPlayer();
    room.instances.push_back(Placed(kCamera, 100002, 0, 0));
    const ProbeOutcome run = Play({room}, "1 set global checkpoint_room 0\n1 set global checkpoint_x 200\n1 set global checkpoint_y 100\n"
                                          "1 set 49 player_hp 5\n1 call 49 scr_player_get_damage 10\n1 print 49 x y player_hp\n"
                                          "1 print 4 x y\n1 count 46\n1 print 46 depth\n1 playing 16\n1 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "49"), "x=200 y=100 player_hp=100");
    EXPECT_EQ(run.At(1, "4"), "x=200 y=100");
    EXPECT_EQ(run.At(1, "count"), "46=1");
    EXPECT_EQ(run.At(1, "46"), "depth=-9999");
    EXPECT_EQ(run.At(1, "playing"), "16");
}

// Death without one: the checkpoint is forgotten and one "shatter"
// transition of 120 steps restarts the room at the next step; the game is
// unpaused when its 120 steps have run.
TEST_F(PlayerProbe, DeathWithoutACheckpointRestartsTheRoomThroughOneTransition)
{
    const ProbeOutcome run = Play({RoomWithPlayer()}, "1 set global checkpoint_room 3\n1 set global checkpoint_x 9\n1 set global pause 1\n"
                                                      "1 set 49 player_hp 5\n1 call 49 scr_player_get_damage 10\n"
                                                      "1 print global checkpoint_room checkpoint_x checkpoint_y checkpoint_living_enemies\n"
                                                      "1 print 49 player_hp\n1 count 60\n1 print 60 depth target_room type fade_speed\n"
                                                      "1 set 49 player_hurt_cooldown 0\n1 call 49 scr_player_get_damage 10\n1 count 60\n"
                                                      "3 count 60\n3 print 49 player_hp\n120 count 60\n120 print global pause\n"
                                                      "121 count 60\n121 print global pause\n121 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "global"), "checkpoint_room=-4 checkpoint_x=0 checkpoint_y=0 checkpoint_living_enemies=undefined");
    EXPECT_EQ(run.At(1, "49"), "player_hp=0");
    EXPECT_EQ(run.At(1, "60"), "depth=-9999 target_room=ref room rm_probe type=shatter fade_speed=0.01");
    EXPECT_EQ(run.At(1, "count"), "60=1");
    EXPECT_EQ(run.At(3, "count"), "60=1");
    EXPECT_EQ(run.At(3, "49"), "player_hp=100");
    EXPECT_EQ(run.At(120, "count"), "60=1");
    EXPECT_EQ(run.At(120, "global"), "pause=1");
    EXPECT_EQ(run.At(121, "count"), "60=0");
    EXPECT_EQ(run.At(121, "global"), "pause=0");
}

TEST_F(PlayerProbe, HealingStopsAtTheMaximum)
{
    const struct {
        int health;
        const char* healed;
    } cases[] = {{80, "player_hp=100"}, {30, "player_hp=80"}};
    for (const auto& c : cases) {
        const ProbeOutcome run =
            Play({RoomWithPlayer()}, "1 set 49 player_hp " + std::to_string(c.health) + "\n1 call 49 scr_player_heal 50\n1 print 49 player_hp\n1 end\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.At(1, "49"), c.healed) << c.health;
    }
}

// The pool is a ring of ten: the eleventh spawn takes the first spike again,
// 15 pixels above the point, arming for 60 steps at alpha 0.4.
TEST_F(PlayerProbe, TheEleventhSpikeSpawnReusesTheFirstSpike)
{
    std::string plan;
    for (int i = 0; i < 10; ++i) plan += "1 call 49 scr_spawn_spike_from_pool 100 200\n";
    plan += "1 call 49 scr_spawn_spike_from_pool 300 250\n1 print 13:0 x y image_alpha is_active\n1 print 13:1 x y\n1 print 49 spike_pool_index\n"
            "60 print 13:0 is_active\n61 print 13:0 is_active image_alpha\n61 end\n";
    const ProbeOutcome run = Play({RoomWithPlayer()}, plan);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "13:0"), "x=300 y=235 image_alpha=0.40 is_active=0");
    EXPECT_EQ(run.At(1, "13:1"), "x=100 y=185");
    EXPECT_EQ(run.At(1, "49"), "spike_pool_index=1");
    EXPECT_EQ(run.At(60, "13:0"), "is_active=0");
    EXPECT_EQ(run.At(61, "13:0"), "is_active=1 image_alpha=1");
}

// An active cursed spike under the player hurts it, is parked inactive at
// (-1000, -1000), and is parked so even when the hit is blocked.
TEST_F(PlayerProbe, AnActiveCursedSpikeIsSpentEvenWhenTheHitIsBlocked)
{
    for (int cooldown : {0, 30}) {
        ProbeRoom room = RoomWithPlayer(ProbeCodeIndex(wendrakeprobe::kUncursed));
        room.instances.push_back(Placed(kSpike, 100002, 64, 290));
        const ProbeOutcome run = Play({room}, "1 set 49 player_hurt_cooldown " + std::to_string(cooldown) +
                                                  "\n1 set 13 is_active 1\n2 print 49 player_hp\n2 print 13 x y is_active\n2 end\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.At(2, "49"), cooldown == 0 ? "player_hp=90" : "player_hp=100") << cooldown;
        EXPECT_EQ(run.At(2, "13"), "x=-1000 y=-1000 is_active=0") << cooldown;
    }
}

// A flying sword hurts through the dash protection; one that aims never.
TEST_F(PlayerProbe, AFlyingSwordHurtsThroughTheDashProtectionAndAnAimingOneNever)
{
    const struct {
        int32_t sword;
        int protection;
        const char* health;
    } cases[] = {{wendrakeprobe::standin::kSwordFly, 10, "player_hp=90"}, {kSword, 10, "player_hp=100"}, {kSword, 0, "player_hp=100"}};
    for (const auto& c : cases) {
        ProbeRoom room = RoomWithPlayer();
        room.instances.push_back(Placed(c.sword, 100002, 300, 0));
        const std::string sword = std::to_string(c.sword);
        // Moved onto the player unturned: its aim from where it was placed does not matter here.
        const ProbeOutcome run = Play({room}, "1 set " + sword + " x 64\n1 set " + sword + " y 290\n1 set " + sword + " image_angle 0\n1 set 49 dash_invul_timer " +
                                                  std::to_string(c.protection) + "\n2 print 49 player_hp\n2 end\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.At(2, "49"), c.health) << c.sword << " " << c.protection;
    }
}

} // namespace wendrake_player
