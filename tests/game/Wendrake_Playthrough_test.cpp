// A short play through a room like the game's: the player runs, jumps,
// dashes, attacks, takes a checkpoint and dies on the spike, driven by a
// -playback file; the probe prints the player every frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <sstream>

#include "game/WendrakeProbeRun.h"

namespace wendrake_playthrough {

using namespace wendrake_probe_run;
namespace standin = wendrakeprobe::standin;

constexpr int32_t kKeyRight = 39, kKeySpace = 32, kKeyC = 67, kKeyZ = 90;
constexpr int kFrames = 150;

ProbeRoom PlayRoom()
{
    ProbeRoom room;
    room.collision = FloorRow();
    for (int32_t row = 14; row < 20; ++row) room.collision.push_back({30, row});
    room.spikes = {{27, 19}};
    room.instances = {Placed(49, 100001, 64, 288),          Placed(57, 100002, 300, 150), Placed(7, 100003, 200, 288),
                      Placed(7, 100004, 380, 288),          Placed(standin::kEnemy, 100005, 560, 100),
                      Placed(4, 100006, 0, 0)};
    return room;
}

std::vector<PlaybackFrame> Input()
{
    std::vector<PlaybackFrame> frames(kFrames);
    for (int f = 6; f <= 40; ++f) frames[size_t(f - 1)].held.push_back(kKeyRight);
    frames[19].held.push_back(kKeySpace);
    frames[44].held.push_back(kKeyC);
    frames[69].held.push_back(kKeyZ);
    for (int f = 90; f <= kFrames; ++f) frames[size_t(f - 1)].held.push_back(kKeyRight);
    return frames;
}

std::string Line(double x, double y, const char* state, double hsp, double vsp, int hp, int sprite, int cooldown)
{
    char text[200];
    std::snprintf(text, sizeof text, "x=%.2f y=%.2f state=%s hsp=%.2f vsp=%.2f player_hp=%d sprite_index=ref sprite spr_%d player_hurt_cooldown=%d", x, y,
                  state, hsp, vsp, hp, sprite, cooldown);
    std::string line = text;
    // Whole numbers print without decimals.
    return std::regex_replace(line, std::regex("\\.00( |$)"), "$1");
}

// The cursed player: it runs from the 7th step (the 6th enters "RUN"), jumps
// at the 20th (-4, then 0.15 a step less), lets go of right after the 40th,
// dashes right at the 45th (its facing: no direction held) for 20 steps at 8
// a step with no gravity and at least 2 steps of protection, falls from the
// 65th at 2.5 for one step, attacks in the air from the 70th until its four
// frames at half a frame a step are done in the 76th, lands in the 90th,
// runs again, sounds its footstep at the 20th step of running (the 111th),
// takes the checkpoint at x 380 in the 114th (healed, sound 7), is left 10
// health after the 120th and dies on the spike at x 432 in the 135th: back at
// the checkpoint at once with full health, under the death effect, which
// freezes it (its protection stays 45).
TEST(Playthrough, RunJumpDashAttackCheckpointAndDeathOnTheSpike)
{
    ProbeGameRun probe;
    std::string plan;
    for (int f = 1; f <= kFrames; ++f) {
        plan += std::to_string(f) + " print 49 x y state hsp vsp player_hp sprite_index player_hurt_cooldown\n";
        plan += std::to_string(f) + " playing 7 10 11 12 13 14 15 16 27 28 29 30 31 38 39 40 41 42 43 55 56 57 58 59 60 61 62 63 64 65 66\n";
    }
    plan += "120 set 49 player_hp 10\n135 count 46 14\n" + std::to_string(kFrames) + " end\n";
    const ProbeOutcome run = probe.Play({PlayRoom()}, plan, Input());
    ASSERT_EQ(run.exitCode, 0) << run.output;

    const struct {
        int frame;
        std::string line;
    } rows[] = {
        {5, Line(64, 288.49, "IDLE", 0, 0, 100, 74, 0)},
        {6, Line(64, 288.49, "RUN", 0, 0, 100, 72, 0)},
        {7, Line(64, 288.49, "RUN", 2.5, 0, 100, 72, 0)},
        {20, Line(95.72, 288.17, "JUMP", 2.5, -4, 100, 70, 0)},
        {21, Line(98.22, 284.32, "AIR_UP", 2.5, -3.85, 100, 70, 0)},
        // Twenty steps of 0.15 after -4 miss -1 by a rounding: not a whole number.
        {40, std::regex_replace(Line(145.72, 239.67, "AIR_UP", 2.5, -1, 100, 70, 0), std::regex("vsp=-1 "), "vsp=-1.00 ")},
        {41, Line(148.22, 238.82, "AIR_UP", 0, -0.85, 100, 70, 0)},
        {45, Line(148.22, 236.92, "DASH", 8, 0, 100, 68, 0)},
        {46, Line(156.22, 236.92, "DASH", 8, 0, 100, 68, 2)},
        {64, Line(300.22, 236.92, "DASH", 8, 0, 100, 68, 2)},
        {65, Line(308.22, 236.92, "AIR_DOWN", 2.5, 0, 100, 62, 2)},
        {66, Line(310.72, 237.07, "AIR_DOWN", 0, 0.15, 100, 62, 1)},
        {70, Line(310.72, 239.17, "AIR_ATTACK", 0, 0.75, 100, 64, 0)},
        {75, Line(310.72, 245.17, "AIR_ATTACK", 0, 1.5, 100, 64, 0)},
        {76, Line(310.72, 246.82, "AIR_DOWN", 0, 1.65, 100, 62, 0)},
        {90, Line(310.72, 285.67, "LAND", 0, 0, 100, 71, 0)},
        {91, Line(310.72, 285.82, "RUN", 0, 0, 100, 72, 0)},
        {92, Line(310.72, 285.97, "RUN", 2.5, 0, 100, 72, 0)},
        {93, Line(313.22, 286.12, "RUN", 2.5, 0, 100, 72, 0)},
        {114, Line(365.40, 288.37, "RUN", 2.5, 0, 100, 72, 0)},
        {121, Line(382.43, 288.06, "RUN", 2.5, 0, 10, 72, 0)},
        {135, Line(380, 288, "RUN", 2.5, 0, 100, 72, 45)},
        {150, Line(380, 288, "RUN", 2.5, 0, 100, 72, 45)},
    };
    for (const auto& row : rows) EXPECT_EQ(run.At(row.frame, "49"), row.line) << "frame " << row.frame;

    // The sound each event starts: one of its list, first heard in its step.
    const struct {
        int frame;
        std::vector<std::string> oneOf;
    } sounds[] = {{20, {"27", "28", "29", "30", "31"}},         {45, {"10", "11", "12", "13", "14", "15"}},
                  {70, {"55", "56", "57", "58", "59", "60"}},   {90, {"38", "39", "40", "41", "42", "43"}},
                  {111, {"27", "28", "29", "30", "31"}},        {114, {"7"}},
                  {135, {"16", "61", "62", "63", "64", "65", "66"}}};
    auto words = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string w; in >> w;) out.push_back(w);
        return out;
    };
    for (const auto& event : sounds) {
        const std::vector<std::string> before = words(run.At(event.frame - 1, "playing")), after = words(run.At(event.frame, "playing"));
        std::vector<std::string> started;
        for (const std::string& sound : after)
            if (std::find(before.begin(), before.end(), sound) == before.end()) started.push_back(sound);
        const size_t expected = event.frame == 135 ? 2 : 1; // the hurt sound and the death sound
        ASSERT_EQ(started.size(), expected) << "frame " << event.frame << ": " << run.At(event.frame, "playing");
        for (const std::string& sound : started)
            EXPECT_NE(std::find(event.oneOf.begin(), event.oneOf.end(), sound), event.oneOf.end()) << "frame " << event.frame << ": " << sound;
    }
    // The cursed dash left its sword; the death left one death effect.
    EXPECT_EQ(run.At(135, "count"), "46=1 14=1");
}

} // namespace wendrake_playthrough
