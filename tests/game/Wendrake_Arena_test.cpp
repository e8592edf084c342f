// The whole cast in one 1350 x 810 arena: both walkers, the wizard, the
// flyer, the boss (started by the probe as the boss dialogue would) and a
// trigger column, with the player driven by a -playback file that runs
// right through the column, attacks and dashes. The probe prints the
// enemies each step; a picture shows the attack box, a white flash and the
// beam.
#include <gtest/gtest.h>

#include <cmath>

#include "common/PngImage.h"

#include "game/WendrakeProbeRun.h"

namespace wendrake_arena {

using namespace wendrake_probe_run;

constexpr int32_t kPlayer = 49, kWalker = 29, kUnbreak = 31, kWizard = 32, kFlyer = 25, kBoss = 3, kColumn = 55, kSword = 14;
constexpr int32_t kKeyRight = 39, kKeyC = 67, kKeyZ = 90;
constexpr int kFrames = 120;

class ArenaProbe : public ProbeGameRun, public testing::Test {};

// A floor along row 48 (its top at y 768) with a ledge (a gap at columns
// 60 to 62) and a wall at column 40; the layers the boss and the column
// need.
ProbeRoom Arena()
{
    ProbeRoom room;
    room.width = 1350;
    room.height = 810;
    for (int32_t column = 0; column < 85; ++column)
        if (column < 60 || column > 62) room.collision.push_back({column, 48});
    room.collision.push_back({40, 47});
    room.collision.push_back({40, 46});
    room.instances = {Placed(kPlayer, 100001, 64, 736), Placed(kColumn, 100002, 160, 736), Placed(kWalker, 100003, 500, 745),
                      Placed(kUnbreak, 100004, 900, 746), Placed(kWizard, 100005, 1100, 745), Placed(kFlyer, 100006, 1200, 600),
                      Placed(kBoss, 100007, 675, 300)};
    room.layers = {datafile::LayerOf("Instances_1", 6, 2, -10), datafile::LayerOf("text", 7, 2, -20)};
    return room;
}

// Right held from the 6th frame to the 40th, an attack at the 30th, a dash
// at the 50th.
std::vector<PlaybackFrame> Input()
{
    std::vector<PlaybackFrame> frames(kFrames);
    for (int f = 6; f <= 40; ++f) frames[size_t(f - 1)].held.push_back(kKeyRight);
    frames[29].held.push_back(kKeyZ);
    frames[49].held.push_back(kKeyC);
    return frames;
}

struct Colours {
    int beam = 0, box = 0, red = 0;
};
// Beam light is blue over the black room; the attack box yellow; the
// walker, blended red, red unless it flashes.
Colours Count(const Image& shot)
{
    Colours counted;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint32_t p = shot.At(x, y);
            const int r = int(p & 0xFF), g = int((p >> 8) & 0xFF), b = int((p >> 16) & 0xFF);
            if (b > 60 && b > r + 30 && b >= g) ++counted.beam;
            if (r > 40 && g > 40 && std::abs(r - g) < 20 && b < r / 2) ++counted.box;
            if (r > 150 && g < 40 && b < 40) ++counted.red;
        }
    return counted;
}

TEST_F(ArenaProbe, TheCastPlaysTogetherThroughOneRun)
{
    std::string plan = "1 set 3 state 1\n1 set 29 image_blend 255\n";
    for (int f = 1; f <= kFrames; ++f) {
        const std::string at = std::to_string(f);
        plan += at + " print 3 y vsp state\n" + at + " print 29 x dir state\n" + at + " print 31 x state\n" + at + " print 49 x\n" + at +
                " count 54 14 28\n";
    }
    plan += "90 set 29 state attack\n90 set 29 image_index 0\n91 call 29 trigger_hit_juice\n92 shot arena.png\n115 shot later.png\n";
    plan += std::to_string(kFrames) + " end\n";
    const ProbeOutcome run = Play({Arena()}, plan, Input());
    ASSERT_EQ(run.exitCode, 0) << run.output;

    // The boss: the jump of -8 and +0.4 a step until it is 100 below the room.
    double y = 300, vsp = -8;
    for (int f = 2; f <= kFrames; ++f) {
        vsp += 0.4;
        y += vsp;
        const std::string boss = run.At(f, "3");
        if (y > 910) {
            EXPECT_EQ(ProbeNumber(boss, "state"), 2) << f << ": " << boss;
            break;
        }
        EXPECT_NEAR(ProbeNumber(boss, "y"), y, 0.006) << f << ": " << boss;
        EXPECT_NEAR(ProbeNumber(boss, "vsp"), vsp, 0.006) << f << ": " << boss;
        EXPECT_EQ(ProbeNumber(boss, "state"), 1) << f;
    }
    // The walker patrols a step of 1 at a time, turning only at the wall
    // or the ledge; the unstaggerable walker's state stays a walk (1)
    // while nobody is near.
    for (int f = 2; f < 90; ++f) {
        const double step = ProbeNumber(run.At(f, "29"), "x") - ProbeNumber(run.At(f - 1, "29"), "x");
        EXPECT_EQ(std::fabs(step), 1) << f << ": " << run.At(f, "29");
        EXPECT_EQ(run.At(f, "31").substr(run.At(f, "31").find("state")), "state=1") << f;
    }
    // The player walks through the column: one shadow once it is past; its
    // cursed dash leaves a sword.
    const int crossed = [&run] {
        for (int f = 1; f <= kFrames; ++f)
            if (run.At(f, "count").starts_with("54=1")) return f;
        return -1;
    }();
    ASSERT_GT(crossed, 0) << run.At(kFrames, "count");
    EXPECT_GT(ProbeNumber(run.At(crossed, "49"), "x"), 168) << "past the middle: " << run.At(crossed, "49");
    EXPECT_NE(run.At(55, "count").find("14=1"), std::string::npos) << run.At(55, "count");
    EXPECT_NE(run.At(kFrames, "count").find("54=1"), std::string::npos) << run.At(kFrames, "count");

    Image shot, later;
    ASSERT_TRUE(ReadPng(Saved("arena.png"), &shot)) << run.output;
    ASSERT_TRUE(ReadPng(Saved("later.png"), &later)) << run.output;
    const Colours flashing = Count(shot), after = Count(later);
    EXPECT_GT(flashing.beam, 0);
    EXPECT_GT(flashing.box, 0);
    // The white copy covers the red walker while the flash lasts.
    EXPECT_LT(flashing.red, after.red);
}

} // namespace wendrake_arena
