// The transition programs of the catalogue, driven straight through
// wendrake_probe's "shade" lines: each draws a tiny old/new pair (old red
// and yellow columns, new blue and cyan rows, a white marker at the top
// left of both) stretched over the 640 x 360 room, the new picture first as
// the new room's own drawing, then the base picture through the program
// with the catalogue's default inputs. The rule the programs keep, whatever
// they look like: at progress 0 the old picture exactly, at 0.99 the new
// one, halfway a picture unlike either.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/PngImage.h"
#include "game/WendrakeProbeRun.h"
#include "wendrakeprobe/TransitionInputs.h"

namespace wendrakeprobe {
// The type names the test (gtest finds this beside the struct).
void PrintTo(const TransitionProgram& p, std::ostream* out) { *out << p.type; }
} // namespace wendrakeprobe

namespace wendrake_transition_shaders {

using namespace wendrake_probe_run;

constexpr int kWidth = 640, kHeight = 360, kStretch = 20;

using wendrakeprobe::kTransitionPrograms;
using Program = wendrakeprobe::TransitionProgram;

std::string Shade(const Program& p, double progress, const std::string& newRoom, const std::string& inputs)
{
    return wendrakeprobe::TransitionShade(p, progress, newRoom, inputs);
}

std::string NewRoom(const Program& p) { return p.reversed ? "old" : "new"; }

int Level(uint32_t pixel, int channel) { return int(pixel >> (8 * channel) & 0xFF); }

bool Near(uint32_t a, uint32_t b, int levels)
{
    for (int channel = 0; channel < 3; ++channel)
        if (std::abs(Level(a, channel) - Level(b, channel)) > levels) return false;
    return true;
}

// Pixels further than `levels` from the reference in a colour channel.
int CountApart(const Image& image, const Image& reference, int levels)
{
    int apart = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) apart += Near(image.At(x, y), reference.At(x, y), levels) ? 0 : 1;
    return apart;
}

// The pair's pictures at the centre of each of their texels (0xAABBGGRR).
uint32_t OldTexel(int x, int y)
{
    if (x < 4 && y < 4) return 0xFFFFFFFFu;
    return x % 16 >= 8 ? 0xFF00FFFFu : 0xFF0000FFu;
}
uint32_t NewTexel(int x, int y)
{
    if (x < 4 && y < 4) return 0xFFFFFFFFu;
    return y >= 8 && y < 14 ? 0xFFFFFF00u : 0xFFFF0000u;
}

class TransitionShaders : public ProbeGameRun, public testing::Test {
protected:
    // Each "shade" line draws in its frame; the next frame's End Step saves
    // that picture. The pictures come back in the order of the lines.
    std::vector<Image> Shots(const std::vector<std::string>& shades)
    {
        std::string plan;
        for (size_t i = 0; i < shades.size(); ++i) {
            plan += std::to_string(i + 1) + " shade " + shades[i] + "\n";
            plan += std::to_string(i + 2) + " shot " + std::to_string(i) + ".png\n";
        }
        plan += std::to_string(shades.size() + 2) + " end\n";
        ProbeRoom room;
        room.collisionLayer = false;
        room.spikesLayer = false;
        const ProbeOutcome run = Play({room}, plan);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        std::vector<Image> images(shades.size());
        for (size_t i = 0; i < shades.size(); ++i) {
            EXPECT_TRUE(ReadPng(Saved(std::to_string(i) + ".png"), &images[i])) << run.output;
            EXPECT_EQ(images[i].width, kWidth);
            EXPECT_EQ(images[i].height, kHeight);
        }
        return images;
    }
};

class TransitionProgram : public TransitionShaders, public testing::WithParamInterface<Program> {};
class TransitionNewRoomStage : public TransitionProgram {};

// The programs that sample the new room's capture on a stage of their own.
std::vector<Program> WithNewRoomStage()
{
    std::vector<Program> programs;
    for (const Program& p : kTransitionPrograms)
        if (p.newRoom != nullptr && !p.reversed) programs.push_back(p);
    return programs;
}

std::string TypeName(const testing::TestParamInfo<Program>& info) { return info.param.type; }

// The references show the pair upright (the marker at the top left); the
// program gives the old picture at 0, the new one at 0.99 and neither
// halfway, where each picture differs on at least a tenth of the view.
TEST_P(TransitionProgram, ShowsTheOldRoomAtTheStartTheNewOneAtTheEndAndNeitherHalfway)
{
    const Program& p = GetParam();
    const std::vector<Image> shots =
        Shots({"-1 old", "-1 new", Shade(p, 0, NewRoom(p), p.inputs), Shade(p, 0.5, NewRoom(p), p.inputs), Shade(p, 0.99, NewRoom(p), p.inputs)});
    ASSERT_FALSE(HasFailure());
    const Image &oldRoom = shots[0], &newRoom = shots[1], &start = shots[2], &middle = shots[3], &end = shots[4];
    for (int y = 0; y < kHeight / kStretch; ++y)
        for (int x = 0; x < kWidth / kStretch; ++x) {
            const int px = x * kStretch + kStretch / 2, py = y * kStretch + kStretch / 2;
            ASSERT_EQ(oldRoom.At(px, py), OldTexel(x, y)) << x << ", " << y;
            ASSERT_EQ(newRoom.At(px, py), NewTexel(x, y)) << x << ", " << y;
        }
    EXPECT_EQ(CountApart(start, oldRoom, 2), 0);
    EXPECT_EQ(CountApart(end, newRoom, 2), 0);
    const int tenth = kWidth * kHeight / 10;
    EXPECT_GE(CountApart(middle, oldRoom, 8), tenth);
    EXPECT_GE(CountApart(middle, newRoom, 8), tenth);
}

// With nothing on the new room's stage (the first frames of "portal", before
// the room has changed) the picture is still the old room at the start and
// at the end one flat colour: what the empty unit gives, no garbage.
TEST_P(TransitionNewRoomStage, AnEmptyOneGivesADefinedPicture)
{
    const Program& p = GetParam();
    const std::vector<Image> shots = Shots({"-1 old", Shade(p, 0, "none", p.inputs), Shade(p, 0.99, "none", p.inputs)});
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(CountApart(shots[1], shots[0], 2), 0);
    const Image& end = shots[2];
    EXPECT_EQ(Image_CountWrong(end, [&](int, int) { return end.At(0, 0); }), 0);
}

INSTANTIATE_TEST_SUITE_P(Types, TransitionProgram, testing::ValuesIn(kTransitionPrograms), TypeName);
INSTANTIATE_TEST_SUITE_P(Types, TransitionNewRoomStage, testing::ValuesIn(WithNewRoomStage()), TypeName);

// Every uniform and sampler the catalogue looks up is live in its program
// (one the GLSL compiler dropped would read -1 and its value go nowhere),
// among them "iResolution" and "iTime" in 28, 48, 42 and 41.
TEST_F(TransitionShaders, EveryInputTheCatalogueLooksUpIsLive)
{
    struct Lookup {
        int shader;
        std::string kind, name;
    };
    std::vector<Lookup> lookups;
    for (const Program& p : kTransitionPrograms) {
        if (p.reversed) continue; // the same program and names as "page_flip"
        std::istringstream inputs(std::string("u_progress=0 ") + p.inputs + (p.newRoom != nullptr ? std::string(" @") + p.newRoom + "=new" : ""));
        for (std::string input; inputs >> input;) {
            const bool sampler = input[0] == '@';
            const size_t first = sampler || input[0] == '#' ? 1 : 0;
            lookups.push_back({p.shader, sampler ? "shader_get_sampler_index" : "shader_get_uniform", input.substr(first, input.find('=') - first)});
        }
    }
    // One lookup a frame: the probe prints each under its frame.
    std::string plan;
    int frame = 0;
    for (const Lookup& l : lookups) plan += std::to_string(++frame) + " builtin " + l.kind + " " + std::to_string(l.shader) + " " + l.name + "\n";
    plan += std::to_string(frame) + " end\n";
    ProbeRoom room;
    const ProbeOutcome run = Play({room}, plan);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    frame = 0;
    for (const Lookup& l : lookups) {
        const std::string answer = run.At(++frame, "builtin");
        ASSERT_TRUE(answer.starts_with(l.kind + "=")) << answer;
        EXPECT_GE(std::atoi(answer.substr(l.kind.size() + 1).c_str()), 0) << "shader " << l.shader << " " << l.name;
    }
}

// A count a trigger's parameters make zero or negative is taken as the
// least the program draws with: the same picture halfway, and still the
// old room at the start and the new one at the end (a NaN would break
// both).
TEST_F(TransitionShaders, ZeroOrNegativeCountsDrawAsTheLeastCount)
{
    const struct {
        const char* type;
        const char* count;
        const char* least;
    } kCounts[] = {
        {"shredder_snap", "u_num_strips", "1"},
        {"gears_mesh", "u_teeth_count", "1"},
        {"neon_gate", "u_blades_num", "1"},
        {"neon_zatvor", "u_count", "3"},
    };
    for (const auto& c : kCounts) {
        SCOPED_TRACE(c.type);
        const Program* found = nullptr;
        for (const Program& p : kTransitionPrograms)
            if (std::string(p.type) == c.type) found = &p;
        ASSERT_NE(found, nullptr);
        const Program& p = *found;
        const std::string defaults = p.inputs;
        const auto with = [&](const std::string& value) {
            const size_t at = defaults.find(std::string(c.count) + "=");
            const size_t end = defaults.find(' ', at);
            return defaults.substr(0, at) + c.count + "=" + value + (end == std::string::npos ? "" : defaults.substr(end));
        };
        std::vector<std::string> shades = {"-1 old", "-1 new", Shade(p, 0.5, "new", with(c.least))};
        for (const char* value : {"0", "-3"})
            for (double progress : {0.0, 0.5, 0.99}) shades.push_back(Shade(p, progress, "new", with(value)));
        const std::vector<Image> shots = Shots(shades);
        ASSERT_FALSE(HasFailure());
        for (size_t first = 3; first < shots.size(); first += 3) {
            EXPECT_EQ(CountApart(shots[first], shots[0], 2), 0);
            EXPECT_EQ(CountApart(shots[first + 1], shots[2], 0), 0);
            EXPECT_EQ(CountApart(shots[first + 2], shots[1], 2), 0);
        }
    }
}

} // namespace wendrake_transition_shaders
