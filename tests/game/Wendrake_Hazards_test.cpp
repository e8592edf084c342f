// The trigger column and the shadow it releases, and the cursed sword, run
// by wendrake_probe on rooms written here; the printed values are the ones
// their rules give for each case.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/PngImage.h"

#include "game/WendrakeProbeRun.h"

namespace wendrake_hazards {

using namespace wendrake_probe_run;

constexpr int32_t kPlayer = 49, kColumn = 55, kShadow = 54, kSword = 14;

class HazardProbe : public ProbeGameRun, public testing::Test {};

// The player on the floor, a column at (200, 288): its box 200 to 216,
// its middle 208; the player's box is 16 wide from its x. The shadows'
// layer "Instances_1".
ProbeRoom ColumnRoom()
{
    ProbeRoom room;
    room.collision = FloorRow();
    room.instances = {Placed(kPlayer, 100001, 100, 288), Placed(kColumn, 100002, 200, 288)};
    room.layers = {datafile::LayerOf("Instances_1", 6, 2, -10)};
    return room;
}

// The player's x, set on each frame of the path from frame 1 on.
std::string Walk(const std::vector<double>& path)
{
    std::string plan;
    for (size_t i = 0; i < path.size(); ++i) {
        char x[32];
        std::snprintf(x, sizeof x, "%g", path[i]);
        plan += std::to_string(i + 1) + " set 49 x " + x + "\n";
    }
    return plan;
}

// The "time : <t>" members of a printed history, in order.
std::vector<double> SampleTimes(const std::string& history)
{
    std::vector<double> times;
    for (size_t at = history.find("time : "); at != std::string::npos; at = history.find("time : ", at + 1))
        times.push_back(std::strtod(history.c_str() + at + 7, nullptr));
    return times;
}

// Entries and exits: in from the left and back out leaves no shadow and
// the recording off and empty; a first touch on the middle is no side, so
// neither exit counts; a full crossing releases the shadow at the entry
// and starts the recording with the entry pose stamped two seconds back.
TEST_F(HazardProbe, OnlyAFullCrossingOfAColumnReleasesAShadow)
{
    const struct {
        const char* name;
        std::vector<double> path; // frames 1, 2, 3: outside, inside, outside
        const char* column;       // on frame 2
        int shadows;              // on frame 3
        const char* recording;    // on frame 3
    } cases[] = {{"backing out", {180, 190, 180}, "player_inside=1 entry_side=-1", 0, "record_movement=0 movement_history=[  ]"},
                 {"middle, out right", {180, 208, 230}, "player_inside=1 entry_side=0", 0, "record_movement=0 movement_history=[  ]"},
                 {"middle, out left", {230, 208, 180}, "player_inside=1 entry_side=0", 0, "record_movement=0 movement_history=[  ]"},
                 {"crossing", {180, 190, 230}, "player_inside=1 entry_side=-1", 1, "record_movement=1"}};
    for (const auto& c : cases) {
        const ProbeOutcome run = Play({ColumnRoom()}, Walk(c.path) + "3 print 55 player_inside entry_side\n4 print 55 player_inside\n"
                                                                     "4 count 54\n4 print 49 record_movement movement_history\n"
                                                                     "5 print 54 x y is_moving spawn_safe_timer\n5 end\n");
        ASSERT_EQ(run.exitCode, 0) << c.name << run.output;
        EXPECT_EQ(run.At(3, "55"), c.column) << c.name;
        EXPECT_EQ(run.At(4, "55"), "player_inside=0") << c.name;
        EXPECT_EQ(run.At(4, "count"), "54=" + std::to_string(c.shadows)) << c.name;
        const std::string recording = run.At(4, "49");
        EXPECT_EQ(recording.substr(0, std::string(c.recording).size()), c.recording) << c.name << ": " << recording;
        if (c.shadows == 0) continue;
        // The entry sample first, then the player's own samples of the
        // steps since, two seconds and a step younger.
        EXPECT_NE(recording.find("x : 190"), std::string::npos) << recording;
        const std::vector<double> times = SampleTimes(recording);
        ASSERT_GE(times.size(), 1u) << recording;
        EXPECT_EQ(run.At(5, "54").substr(0, 5), "x=190") << run.At(5, "54");
        EXPECT_NE(run.At(5, "54").find("is_moving=1 spawn_safe_timer=29"), std::string::npos) << run.At(5, "54");
        const ProbeOutcome later = Play({ColumnRoom()}, Walk(c.path) + "6 print 49 movement_history\n6 end\n");
        const std::vector<double> after = SampleTimes(later.At(6, "49"));
        ASSERT_GE(after.size(), 2u) << later.output;
        EXPECT_NEAR(after[1] - after[0], 2.0, 0.2) << later.At(6, "49");
    }
}

// Crossings 1, 2 and 3, the second the other way: spawn, remove with the
// recording off, spawn again.
TEST_F(HazardProbe, CrossingsAlternatelyReleaseAndRemoveTheShadow)
{
    const ProbeOutcome run = Play({ColumnRoom()}, Walk({180, 190, 230, 210, 180, 190, 230}) +
                                                      "4 count 54\n4 print 49 record_movement\n6 count 54\n6 print 49 record_movement movement_history\n"
                                                      "8 count 54\n8 print 49 record_movement\n9 print 54 x\n9 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(4, "count"), "54=1");
    EXPECT_EQ(run.At(4, "49"), "record_movement=1");
    EXPECT_EQ(run.At(6, "count"), "54=0");
    EXPECT_EQ(run.At(6, "49"), "record_movement=0 movement_history=[  ]");
    EXPECT_EQ(run.At(8, "count"), "54=1");
    EXPECT_EQ(run.At(8, "49"), "record_movement=1");
    EXPECT_EQ(run.At(9, "54"), "x=190");
}

// The shadow is harmless for its first 29 steps; on its 30th a touch plays
// 16 and sends the player to the checkpoint, and the catch gives the shadow
// its grace again. Destroying it stops the recording.
TEST_F(HazardProbe, TheShadowTurnsDeadlyOnItsThirtiethStepAndItsDestroyStopsTheRecording)
{
    // The column sees each place a frame after it is set: the shadow is made
    // on frame 4 and first steps on frame 5. 176 touches its box (190 to
    // 206) and not the column's.
    const ProbeOutcome run = Play({ColumnRoom()}, Walk({180, 190, 230}) +
                                                      "1 set global checkpoint_room 0\n1 set global checkpoint_x 500\n1 set global checkpoint_y 288\n"
                                                      "31 set 49 x 176\n33 print 54 spawn_safe_timer\n33 print 49 x\n34 print 54 spawn_safe_timer\n"
                                                      "34 print 49 x\n34 playing 16\n35 builtin instance_destroy 54\n36 count 54\n"
                                                      "36 print 49 record_movement movement_history\n36 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(33, "54"), "spawn_safe_timer=1");
    EXPECT_EQ(run.At(33, "49"), "x=176");
    EXPECT_EQ(run.At(34, "54"), "spawn_safe_timer=30");
    EXPECT_EQ(run.At(34, "49"), "x=500");
    EXPECT_EQ(run.At(34, "playing"), "16");
    EXPECT_EQ(run.At(36, "count"), "54=0");
    EXPECT_EQ(run.At(36, "49"), "record_movement=0 movement_history=[  ]");
}

// The player crosses the column and stands still at the checkpoint (300);
// the shadow walks the path to it. Each catch forgets the path: the shadow
// stands harmless until the first sample after the respawn is two seconds
// old, then has its 30 steps of grace again, so a player who stands still
// is caught about once per 2.5 s and never on two steps in a row. The plan
// lowers the health after each step and a catch shows as health full again.
TEST_F(HazardProbe, ACatchStartsTheChaseAfresh)
{
    constexpr int kLast = 640;
    std::string plan = Walk({180, 190, 230, 300}) + "1 set global checkpoint_room 0\n1 set global checkpoint_x 300\n1 set global checkpoint_y 288\n"
                                                    "4 set 49 player_hp 1\n";
    for (int f = 5; f <= kLast; ++f) {
        const std::string at = std::to_string(f);
        plan += at + " print 49 player_hp\n" + at + " print 54 is_moving spawn_safe_timer\n" + at + " builtin get_timer\n" + at + " set 49 player_hp 1\n";
    }
    const ProbeOutcome run = Play({ColumnRoom()}, plan + std::to_string(kLast) + " end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<int> catches;
    for (int f = 5; f <= kLast; ++f)
        if (run.At(f, "49") == "player_hp=100") catches.push_back(f);
    ASSERT_GE(catches.size(), 3u) << "caught on frames " << testing::PrintToString(catches);
    ASSERT_LE(catches.size(), 5u) << "caught on frames " << testing::PrintToString(catches);
    // The first catch comes when the shadow reaches the checkpoint, two
    // seconds after the player did.
    EXPECT_NEAR(catches.front(), 124, 10);
    const auto seconds = [&run](int f) { return ProbeNumber(run.At(f, "builtin"), "get_timer") / 1e6; };
    for (size_t i = 0; i < catches.size(); ++i) {
        const int f = catches[i];
        // Caught: the shadow waits with its grace whole.
        EXPECT_EQ(run.At(f, "54"), "is_moving=0 spawn_safe_timer=30") << f;
        if (i == 0) continue;
        EXPECT_GT(f - catches[i - 1], 30) << "caught on frames " << catches[i - 1] << " and " << f;
        EXPECT_NEAR(seconds(f) - seconds(catches[i - 1]), 2.5, 0.15) << "caught on frames " << catches[i - 1] << " and " << f;
    }
}

// Two seconds on, the shadow follows the player's path two seconds late:
// at 60 steps a second it stands about 120 steps behind a player walking
// 1 a step, and the sample it shows leads the history, the older ones
// gone.
TEST_F(HazardProbe, TheShadowReplaysThePathTwoSecondsLate)
{
    std::vector<double> path = {180, 190, 230};
    for (int i = 0; i < 250; ++i) path.push_back(231 + i);
    const ProbeOutcome run = Play({ColumnRoom()}, Walk(path) + "253 print 54 x\n253 print 49 x movement_history\n253 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const double shadow = std::strtod(run.At(253, "54").c_str() + 2, nullptr);
    const std::string history = run.At(253, "49");
    const double player = std::strtod(history.c_str() + 2, nullptr);
    EXPECT_GT(player - shadow, 100) << run.At(253, "54") << " " << player;
    EXPECT_LT(player - shadow, 140) << run.At(253, "54") << " " << player;
    char first[32];
    std::snprintf(first, sizeof first, "{ x : %g,", shadow);
    EXPECT_EQ(history.find("{ x : "), history.find(first)) << history.substr(0, 160);
}

// With the player gone mid-crossing the column only forgets the entry;
// with it gone after a crossing the shadow stands and the beam draws.
TEST_F(HazardProbe, WithoutAPlayerTheColumnResetsAndTheShadowStands)
{
    {
        const ProbeOutcome run =
            Play({ColumnRoom()}, Walk({180, 190}) + "3 print 55 player_inside\n3 builtin instance_destroy 49\n4 print 55 player_inside entry_side\n4 count 54\n6 end\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.At(3, "55"), "player_inside=1");
        EXPECT_EQ(run.At(4, "55"), "player_inside=0 entry_side=-1");
        EXPECT_EQ(run.At(4, "count"), "54=0");
    }
    {
        const ProbeOutcome run = Play({ColumnRoom()}, Walk({180, 190, 230}) + "5 builtin instance_destroy 49\n6 print 54 x is_moving\n"
                                                                               "9 print 54 x is_moving\n9 shot beam.png\n10 end\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.At(6, "54"), "x=190 is_moving=1");
        EXPECT_EQ(run.At(9, "54"), "x=190 is_moving=1");
    }
}

// The beam covers the 64 columns from the column's x down past the room's
// bottom and nothing beside it; it glows brighter where the player stands
// than with no player at all.
TEST_F(HazardProbe, TheBeamCoversItsRectangleAndGlowsAtThePlayer)
{
    const auto brightness = [](uint32_t pixel) { return int(pixel & 0xFF) + int((pixel >> 8) & 0xFF) + int((pixel >> 16) & 0xFF); };
    int near[2] = {0, 0};
    for (bool player : {true, false}) {
        ProbeRoom room;
        room.instances = {Placed(kColumn, 100002, 300, 100)};
        if (player) room.instances.push_back(Placed(kPlayer, 100001, 332, 250));
        const ProbeOutcome run = Play({room}, "1 builtin shader_is_compiled 12\n3 shot beam.png\n3 end\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.At(1, "builtin"), "shader_is_compiled=1");
        Image shot;
        ASSERT_TRUE(ReadPng(Saved("beam.png"), &shot)) << run.output;
        // In the beam, off its edge, above its top.
        EXPECT_GT(brightness(shot.At(332, 150)), 0) << player;
        EXPECT_EQ(brightness(shot.At(296, 150)), 0) << player;
        EXPECT_EQ(brightness(shot.At(332, 96)), 0) << player;
        near[player ? 0 : 1] = brightness(shot.At(330, 226));
    }
    EXPECT_GT(near[0], near[1]);
}

// The sword aims at the player from its Create; a jump of the player's
// direction by 90 turns it 18 then 14.4; its glow stays in 0.45 to 0.55
// while it aims; on step 30 it flies straight at the player at 8, its
// angle snapped; each flying step adds one after-image; a pause stops its
// lifetime, not its flight; its 180th step destroys it and frees the trail.
TEST_F(HazardProbe, TheSwordAimsThenFliesAtThePlayerAndGoesAtItsLifetime)
{
    objects.standInPlayer = true;
    ProbeRoom room;
    room.width = 640;
    room.height = 2000;
    room.instances = {Placed(kPlayer, 100001, 300, 1800), Placed(kSword, 100002, 100, 1800)};
    std::string plan = "1 print 14 image_angle state part_sys part_type\n1 set 49 x 100\n1 set 49 y 1600\n";
    for (int f = 2; f <= 31; ++f) plan += std::to_string(f) + " print 14 image_angle laser_progress state timer direction speed y\n";
    plan += "29 set 49 x 150\n";
    for (int f = 32; f <= 45; ++f) plan += std::to_string(f) + " print 14 y lifetime\n";
    plan += "40 set global pause 1\n43 set global pause 0\n";
    plan += "182 count 14\n183 count 14\n183 end\n";
    const ProbeOutcome run = Play({room}, plan);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "14").substr(0, 27), "image_angle=0 state=AIM par");
    EXPECT_EQ(run.At(2, "14").substr(0, 14), "image_angle=18");
    EXPECT_EQ(run.At(3, "14").substr(0, 17), "image_angle=32.40") << run.At(3, "14");
    for (int f = 2; f <= 29; ++f) {
        const std::string line = run.At(f, "14");
        const double glow = std::strtod(line.c_str() + line.find("laser_progress=") + 15, nullptr);
        EXPECT_GE(glow, 0.45) << f;
        EXPECT_LE(glow, 0.55) << f;
        EXPECT_NE(line.find("state=AIM"), std::string::npos) << f;
    }
    // Step 30: toward the player at (150, 1600) from (100, 1800).
    const std::string launch = run.At(30, "14");
    EXPECT_NE(launch.find("state=FLY timer=0 direction=75.96 speed=8"), std::string::npos) << launch;
    EXPECT_EQ(launch.substr(0, 18), "image_angle=75.96 ") << launch;
    // Flying: 8 a step along 75.96 degrees, up the screen.
    const auto yAt = [&run](int f) { return std::strtod(run.At(f, "14").c_str() + 2, nullptr); };
    EXPECT_NEAR(yAt(32) - yAt(33), 8 * 0.9701425, 0.02);
    // Paused on frames 41 and 42: it moves, its lifetime stands.
    EXPECT_NEAR(yAt(41) - yAt(42), 8 * 0.9701425, 0.02);
    EXPECT_EQ(run.At(41, "14").substr(run.At(41, "14").find("lifetime")), run.At(42, "14").substr(run.At(42, "14").find("lifetime")));
    // Three paused steps put its 180th on frame 183.
    EXPECT_EQ(run.At(182, "count"), "14=1");
    EXPECT_EQ(run.At(183, "count"), "14=0");
}

// One after-image a flying step, alive 10 to 15 steps; the system and the
// type are gone with the sword.
TEST_F(HazardProbe, AFlyingSwordLeavesOneAfterImageAStepAndItsCleanUpFreesTheTrail)
{
    objects.standInPlayer = true;
    ProbeRoom room;
    room.instances = {Placed(kPlayer, 100001, 600, 100), Placed(kSword, 100002, 100, 100)};
    const ProbeOutcome look = Play({room}, "1 print 14 part_sys part_type\n1 builtin shader_is_compiled 57\n1 end\n");
    ASSERT_EQ(look.exitCode, 0) << look.output;
    EXPECT_EQ(look.At(1, "builtin"), "shader_is_compiled=1");
    int system = -1, type = -1;
    ASSERT_EQ(std::sscanf(look.At(1, "14").c_str(), "part_sys=ref particle_system_instance %d part_type=ref particle_type %d", &system, &type), 2) << look.At(1, "14");
    const std::string sys = std::to_string(system), typ = std::to_string(type);
    std::string plan;
    for (int f = 29; f <= 60; ++f) plan += std::to_string(f) + " builtin part_particles_count " + sys + "\n";
    plan += "179 builtin part_system_exists " + sys + "\n181 builtin part_system_exists " + sys + "\n182 builtin part_type_exists " + typ +
            "\n182 end\n";
    const ProbeOutcome run = Play({room}, plan);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Counted after the particles' own update of the frame.
    std::vector<int> counts;
    for (int f = 29; f <= 60; ++f) counts.push_back(std::atoi(run.At(f, "builtin").substr(21).c_str()));
    // Frames 29 and 30 (the launch) leave none; the flying steps from 31 on one each.
    EXPECT_EQ(counts[0], 0);
    EXPECT_EQ(counts[1], 0);
    for (int n = 1; n <= 9; ++n) EXPECT_EQ(counts[size_t(n + 1)], n) << "flying step " << n;
    for (size_t i = 17; i < counts.size(); ++i) {
        EXPECT_GE(counts[i], 10) << i;
        EXPECT_LE(counts[i], 15) << i;
    }
    EXPECT_EQ(run.At(179, "builtin"), "part_system_exists=1");
    EXPECT_EQ(run.At(181, "builtin"), "part_system_exists=0");
    EXPECT_EQ(run.At(182, "builtin"), "part_type_exists=0");
}

} // namespace wendrake_hazards
