// The boss fight: the boss's states, its damage and spawns, its death and
// health bar, and the two hands' patterns, carrying and pushing, run by
// wendrake_probe in a 1350 x 810 arena; the printed values are the ones the
// boss's rules give for each case.
#include <gtest/gtest.h>

#include <cmath>

#include "common/PngImage.h"

#include "game/WendrakeProbeRun.h"

namespace wendrake_boss {

using namespace wendrake_probe_run;

constexpr int32_t kBoss = 3, kHand = 2, kSpawn = 25, kCamera = 4, kTransition = 60, kPlayer = 49;
constexpr double kStartY = 300;

class BossProbe : public ProbeGameRun, public testing::Test {};

// "<frame> <command>" for each frame of the range.
std::string EachFrame(int first, int last, const std::string& command)
{
    std::string plan;
    for (int f = first; f <= last; ++f) plan += std::to_string(f) + " " + command + "\n";
    return plan;
}
std::string PrintEach(int first, int last, const std::string& what) { return EachFrame(first, last, "print " + what); }


// The arena with its "text" layer; rooms 1 to 10 after it, room 10 the
// one the boss's death leads to.
std::vector<ProbeRoom> Arena(std::vector<datafile::RoomInstance> instances)
{
    ProbeRoom arena;
    arena.width = 1350;
    arena.height = 810;
    arena.instances = std::move(instances);
    arena.layers = {datafile::LayerOf("text", 6, 2, -10)};
    std::vector<ProbeRoom> rooms(11);
    rooms[0] = arena;
    return rooms;
}

// A value as the probe prints a real: whole numbers bare, else two decimals.
std::string Shown(double value)
{
    char text[64];
    if (value == std::floor(value)) std::snprintf(text, sizeof text, "%.0f", value);
    else std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The first frame of the range whose printed line holds the text.
int FirstWith(const ProbeOutcome& run, int first, int last, const std::string& what, const std::string& text)
{
    for (int f = first; f <= last; ++f)
        if (run.At(f, what).find(text) != std::string::npos) return f;
    return -1;
}

// The probe prints two decimals.
constexpr double kPrinted = 0.006;

// The dialogue's state 1 makes it jump by -8 once, fall by +0.4 a step out
// of the room, rise back in sprite 12 at its start easing 5 % a step, push
// the arms out 8 a step and make the two hands once. The steps are worked
// out here with the same arithmetic; the states change on the frames it
// gives.
TEST_F(BossProbe, TheBossJumpsOutRisesPushesItsArmsOutAndHandsOver)
{
    constexpr int kLast = 300;
    const ProbeOutcome run = Play(Arena({Placed(kBoss, 100001, 675, 300)}),
                                  "1 set 3 state 1\n" + PrintEach(1, kLast, "3 x y vsp state sprite_index arm_left_x arm_right_x arm_y") +
                                      EachFrame(1, kLast, "count 2") + "81 playing 2 3\n130 playing 2 3\n" + std::to_string(kLast) + " end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "3"), "x=675 y=300 vsp=0 state=1 sprite_index=ref sprite spr_1 arm_left_x=675 arm_right_x=675 arm_y=300");
    const auto expectStep = [&run](int frame, double y, double vsp, int state, double left, double right) {
        const std::string line = run.At(frame, "3");
        EXPECT_NEAR(ProbeNumber(line, "y"), y, kPrinted) << "frame " << frame << ": " << line;
        EXPECT_NEAR(ProbeNumber(line, "vsp"), vsp, kPrinted) << "frame " << frame << ": " << line;
        EXPECT_EQ(ProbeNumber(line, "state"), state) << "frame " << frame << ": " << line;
        EXPECT_EQ(ProbeNumber(line, "x"), 675) << "frame " << frame << ": " << line;
        EXPECT_NEAR(ProbeNumber(line, "arm_left_x"), left, kPrinted) << "frame " << frame << ": " << line;
        EXPECT_NEAR(ProbeNumber(line, "arm_right_x"), right, kPrinted) << "frame " << frame << ": " << line;
        if (state >= 2) {
            EXPECT_NE(line.find("sprite_index=ref sprite spr_12 "), std::string::npos) << "frame " << frame << ": " << line;
        }
    };
    // The model: one jump, then gravity, until below the room by 100.
    double y = kStartY, vsp = -8;
    int frame = 1;
    while (true) {
        ++frame;
        vsp += 0.4;
        y += vsp;
        if (y > 810 + 100) break;
        expectStep(frame, y, vsp, 1, 675, 675);
    }
    expectStep(frame, y, 0, 2, 525, 825);
    // The rise: 5 % of the way each step, until within 2; the arms follow.
    while (true) {
        ++frame;
        y += (kStartY - y) * 0.05;
        if (std::fabs(y - kStartY) < 2) break;
        expectStep(frame, y, 0, 2, 525, 825);
        EXPECT_NEAR(ProbeNumber(run.At(frame, "3"), "arm_y"), y, kPrinted) << frame;
    }
    const int vulnerable = frame;
    expectStep(vulnerable, kStartY, 0, 3, 525, 825);
    // The arms keep the last rising step's height, within 2 of the start.
    EXPECT_LT(std::fabs(ProbeNumber(run.At(vulnerable, "3"), "arm_y") - kStartY), 2);
    // 79 steps of 8 take the arms past -100 and 1450.
    expectStep(vulnerable + 78, kStartY, 0, 3, -99, 1449);
    expectStep(vulnerable + 79, kStartY, 0, 4, -107, 1457);
    EXPECT_EQ(FirstWith(run, 1, kLast, "count", "2=2"), vulnerable + 80);
    EXPECT_EQ(run.At(vulnerable + 79, "count"), "2=0");
    EXPECT_EQ(run.At(kLast, "count"), "2=2");
    // Sound 2 once, sound 3 looping on after it.
    EXPECT_EQ(run.At(81, "playing"), "2 3");
    EXPECT_EQ(run.At(130, "playing"), "3");
}

// Before the end of the rise a hit changes nothing: no loss, no flash, no
// spawn.
TEST_F(BossProbe, HitsBeforeTheEndOfTheRiseChangeNothing)
{
    for (int state : {0, 1, 2}) {
        const ProbeOutcome run = Play(Arena({Placed(kBoss, 100001, 675, 300)}),
                                      "1 set 3 state " + std::to_string(state) + "\n1 set 3 start_y 100\n2 call 3 take_damage 25\n"
                                      "2 print 3 boss_hp hit_flash hp_thresholds_passed is_vulnerable\n2 count 25\n2 end\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.At(2, "3"), "boss_hp=200 hit_flash=0 hp_thresholds_passed=0 is_vulnerable=0") << state;
        EXPECT_EQ(run.At(2, "count"), "25=0") << state;
    }
}

// From full health hits
// of 1 spawn the first enemy at the 10th and the 20th at the 200th, which
// also clamps to 0, plays 16 and leaves for room 10; a hit of 25 passes two
// steps at once. Each spawn stands 50 to 150 from the boss on "text" with
// hp 1, set before its Create.
TEST_F(BossProbe, HitsSpawnAnEnemyEachTenPointsAndTheLastLeavesForRoomTen)
{
    {
        std::string plan = "3 set 3 is_vulnerable 1\n";
        for (int hit = 1; hit <= 200; ++hit) plan += std::to_string(hit + 3) + " call 3 take_damage 1\n";
        plan += "12 print 3 boss_hp hp_thresholds_passed\n12 count 25\n13 print 3 boss_hp hp_thresholds_passed x y\n13 count 25\n"
                "13 print 25:0 hp x y\n"
                "202 count 25 60\n203 print 3 boss_hp hp_thresholds_passed\n203 count 25 60\n203 playing 16 3\n205 count 3 60\n205 end\n";
        const ProbeOutcome run = Play(Arena({Placed(kBoss, 100001, 675, 300)}), plan);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.At(12, "3"), "boss_hp=191 hp_thresholds_passed=0");
        EXPECT_EQ(run.At(12, "count"), "25=0");
        EXPECT_EQ(run.At(13, "3").substr(0, 34), "boss_hp=190 hp_thresholds_passed=1");
        EXPECT_EQ(run.At(13, "count"), "25=1");
        EXPECT_EQ(run.At(202, "count"), "25=19 60=0");
        EXPECT_EQ(run.At(203, "3"), "boss_hp=0 hp_thresholds_passed=20");
        EXPECT_EQ(run.At(203, "count"), "25=20 60=1");
        EXPECT_EQ(run.At(203, "playing"), "16");
        // Room 10: the boss stayed behind; the transition, persistent, plays
        // on over the new room.
        EXPECT_EQ(run.At(205, "count"), "3=0 60=1");
        double sx = 0, sy = 0, bx = 0, by = 0;
        ASSERT_EQ(std::sscanf(run.At(13, "25:0").c_str(), "hp=1 x=%lf y=%lf", &sx, &sy), 2) << run.At(13, "25:0");
        ASSERT_EQ(std::sscanf(run.At(13, "3").c_str(), "boss_hp=190 hp_thresholds_passed=1 x=%lf y=%lf", &bx, &by), 2) << run.At(13, "3");
        const double distance = std::hypot(sx - bx, sy - by);
        EXPECT_GE(distance, 50 - 0.01);
        EXPECT_LE(distance, 150 + 0.01);
    }
    {
        const ProbeOutcome run = Play(Arena({Placed(kBoss, 100001, 675, 300)}),
                                      "1 set 3 is_vulnerable 1\n2 call 3 take_damage 25\n2 print 3 boss_hp hp_thresholds_passed hit_flash\n"
                                      "2 count 25\n2 end\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.At(2, "3"), "boss_hp=175 hp_thresholds_passed=2 hit_flash=0.40");
        EXPECT_EQ(run.At(2, "count"), "25=2");
    }
}

// After death each hit plays 16 again and asks for the transition again,
// which the running one ignores; the boss stays.
TEST_F(BossProbe, HitsAfterDeathReplayTheSoundAndAskAgain)
{
    const ProbeOutcome run = Play(Arena({Placed(kBoss, 100001, 675, 300)}),
                                  "1 set 3 is_vulnerable 1\n1 set 3 boss_hp 1\n1 set 3 max_boss_hp 1\n2 set global pause 1\n"
                                  "2 call 3 take_damage 1\n2 call 3 take_damage 1\n2 print 3 boss_hp\n2 count 60 3\n2 playing 16\n2 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(2, "3"), "boss_hp=0");
    EXPECT_EQ(run.At(2, "count"), "60=1 3=1");
    EXPECT_EQ(run.At(2, "playing"), "16");
}

// Room End stops the boss's loop.
TEST_F(BossProbe, LeavingTheRoomStopsTheBossLoop)
{
    const ProbeOutcome run = Play(Arena({Placed(kBoss, 100001, 675, 300)}),
                                  "1 set 3 state 2\n1 set 3 y 299\n3 playing 3\n3 builtin room_goto 1\n5 playing 3\n5 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(3, "playing"), "3");
    EXPECT_EQ(run.At(5, "playing"), "");
}

// The bar's red fill in a 640 x 360 view: none in state 0, 400 x 20 ten
// above the view's bottom from state 2 at zoom 1, 800 x 40 (wider than
// the view) twenty above it at zoom 2; without a camera none.
TEST_F(BossProbe, TheHealthBarKeepsItsScreenSizeAtTheCameraZoom)
{
    const struct {
        const char* name;
        bool camera;
        int state;
        double zoom;
        int left, top, right, bottom; // the fill's expected box, or all 0
    } cases[] = {{"waiting", true, 0, 1, 0, 0, 0, 0},
                 {"rising", true, 2, 1, 120, 330, 520, 350},
                 {"zoom 2", true, 4, 2, -80, 300, 720, 340},
                 {"no camera", false, 4, 1, 0, 0, 0, 0}};
    for (const auto& c : cases) {
        std::vector<datafile::RoomInstance> placed = {Placed(kBoss, 100001, 320, 100)};
        if (c.camera) placed.push_back(Placed(kCamera, 100002, 0, 0));
        std::string plan = "1 set 3 state " + std::to_string(c.state) + "\n1 set 3 hands_spawned 1\n";
        if (c.camera) plan += "1 set 4 poi_zoom_current " + Shown(c.zoom) + "\n";
        plan += "3 shot bar.png\n3 end\n";
        ProbeRoom room;
        room.instances = placed;
        const ProbeOutcome run = Play({room}, plan);
        ASSERT_EQ(run.exitCode, 0) << c.name << run.output;
        Image shot;
        ASSERT_TRUE(ReadPng(Saved("bar.png"), &shot)) << c.name << run.output;
        ASSERT_EQ(shot.width, 640) << c.name;
        ASSERT_EQ(shot.height, 360) << c.name;
        const auto red = [&shot](int x, int y) { return (shot.At(x, y) & 0xFFFFFFu) == 0x0000FFu; };
        if (c.right == 0) {
            for (int y = 295; y < 355; y += 5) EXPECT_FALSE(red(320, y)) << c.name << " " << y;
            continue;
        }
        // Inside its corners (within the picture), and just outside each side.
        const int left = std::max(c.left + 3, 2), right = std::min(c.right - 3, 637);
        EXPECT_TRUE(red(left, c.top + 3)) << c.name;
        EXPECT_TRUE(red(right, c.bottom - 3)) << c.name;
        EXPECT_FALSE(red(320, c.top - 3)) << c.name;
        EXPECT_FALSE(red(320, c.bottom + 3)) << c.name;
        if (c.left > 0) {
            EXPECT_FALSE(red(c.left - 3, c.top + 3)) << c.name;
        }
        if (c.right < 640) {
            EXPECT_FALSE(red(c.right + 3, c.top + 3)) << c.name;
        }
    }
}

// The hands' moves, frame to frame, from their creation by the boss's
// state 4: the left one along y 400 to 950, the right one along y 300 to
// 415, at the sweep's speed 5 plus the boss's lost steps, then the wait of
// 60 and the return at 8 plus them.
TEST_F(BossProbe, TheHandsSweepAtTheirSpeedPlusTheLostStepsAndWaitSixty)
{
    for (int lost : {0, 19}) {
        constexpr int kLast = 330;
        const ProbeOutcome run = Play(Arena({Placed(kBoss, 100001, 675, 300)}),
                                      "1 set 3 state 4\n1 set 3 hp_thresholds_passed " + std::to_string(lost) + "\n" +
                                          PrintEach(2, kLast, "2:0 x y image_xscale") + PrintEach(2, kLast, "2:1 x y image_xscale") +
                                          std::to_string(kLast) + " end\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const double sweep = 5 + lost, back = 8 + lost;
        const struct {
            const char* hand;
            double x0, y0, tx, dx, dyBack, xscale;
        } hands[] = {{"2:0", 0, 400, 950, sweep, -back, 1}, {"2:1", 1350, 300, 415, -sweep, back, -1}};
        for (const auto& h : hands) {
            // The model: the sweep, the landing on the point, the wait, the first step back.
            std::vector<std::string> expected;
            double x = h.x0, y = h.y0;
            while (std::fabs(h.tx - x) > sweep) {
                x += h.dx;
                expected.push_back("x=" + Shown(x) + " y=" + Shown(y));
            }
            x = h.tx;
            for (int i = 0; i <= 60; ++i) expected.push_back("x=" + Shown(x) + " y=" + Shown(y));
            y += h.dyBack;
            expected.push_back("x=" + Shown(x) + " y=" + Shown(y));
            const int first = FirstWith(run, 2, kLast, h.hand, "x=" + Shown(h.x0 + h.dx) + " ");
            ASSERT_GT(first, 0) << h.hand << " " << lost;
            for (size_t i = 0; i < expected.size(); ++i) {
                const std::string line = run.At(first + int(i), h.hand);
                EXPECT_EQ(line.substr(0, line.find(" image_xscale")), expected[i]) << h.hand << " lost " << lost << " step " << i;
            }
            EXPECT_NE(run.At(first, h.hand).find("image_xscale=" + Shown(h.xscale)), std::string::npos) << h.hand;
        }
    }
}

// A player standing on the left hand rides its moves, sideways and up; one
// in front of it is pushed flush with its leading edge; while the hand
// waits neither. The hands are made on frame 2 and first move on frame 3,
// which leaves the left one at (5, 400), its box 64 x 16; the player's box
// is 16 x 32 from its origin.
TEST_F(BossProbe, AHandCarriesThePlayerOnTopAndPushesOneInFront)
{
    objects.standInPlayer = true;
    const struct {
        const char* name;
        const char* hand; // plan lines for the hand on frame 3
        int px, py;       // the player's place, set on frame 3
        const char* expected;
    } cases[] = {{"on top", "", 15, 368, "x=20 y=368"},
                 {"on top going up", "3 set 2:0 x 950\n3 set 2:0 current_step 1\n", 960, 368, "x=960 y=360"},
                 {"in front", "", 71, 400, "flush"},
                 {"in front of a waiting hand", "3 set 2:0 wait_timer 30\n", 71, 400, "x=71 y=400"},
                 {"on top of a waiting hand", "3 set 2:0 wait_timer 30\n", 15, 368, "x=15 y=368"}};
    for (const auto& c : cases) {
        const std::string plan = std::string("1 set 3 state 4\n") + c.hand + "3 set 49 x " + std::to_string(c.px) + "\n3 set 49 y " +
                                 std::to_string(c.py) + "\n3 print 2:0 x y\n4 print 2:0 bbox_right\n4 print 49 x y bbox_left\n4 end\n";
        const ProbeOutcome run = Play(Arena({Placed(kBoss, 100001, 675, 300), Placed(kPlayer, 100002, 600, 100)}), plan);
        ASSERT_EQ(run.exitCode, 0) << c.name << run.output;
        if (*c.hand == 0) {
            EXPECT_EQ(run.At(3, "2:0"), "x=5 y=400") << c.name;
        }
        const std::string player = run.At(4, "49");
        if (std::string(c.expected) == "flush") {
            EXPECT_EQ(ProbeNumber(player, "bbox_left"), ProbeNumber(run.At(4, "2:0"), "bbox_right")) << c.name << ": " << player;
            EXPECT_GT(ProbeNumber(player, "x"), c.px) << c.name;
        } else {
            EXPECT_EQ(player.substr(0, player.find(" bbox_left")), c.expected) << c.name;
        }
    }
}

// A current_step past the pattern is the engine's index error, which ends
// the game.
TEST_F(BossProbe, AHandStepPastItsPatternEndsTheGame)
{
    const ProbeOutcome run = Play(Arena({Placed(kBoss, 100001, 675, 300)}), "1 set 3 state 4\n3 set 2:0 current_step 9\n9 end\n");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("FATAL ERROR:"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("index out of bounds request 9 maximum size is 8"), std::string::npos) << run.output;
}

} // namespace wendrake_boss
