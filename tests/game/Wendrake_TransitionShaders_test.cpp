// The transition programs from "laser" to "portal", driven straight through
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

namespace wendrake_transition_shaders {

using namespace wendrake_probe_run;

constexpr int kWidth = 640, kHeight = 360, kStretch = 20;

struct Program {
    const char* type;
    int shader;
    // Every input the catalogue uploads but the progress, at its default
    // (angles converted as the catalogue converts them); "@" a sampler,
    // "#" an integer.
    const char* inputs;
    // The sampler of the new room's capture; null where the program has none.
    const char* newRoom;
    // "page_peel": the program gets 1 - progress and the two pictures swapped.
    bool reversed = false;
    // "zoom_blur": past the middle the transition draws the new room's
    // capture through the program too, all but opaque at the end.
    bool liveBaseAtEnd = false;
};

const Program kPrograms[] = {
    {"laser", 37,
     "u_resolution=640,360 u_time=1.5 u_angle=55 u_laser_color=1.5,0.5,1.1 u_shape_mode=0 u_glow_intensity=2 u_glow_pos=0 u_direction=0",
     nullptr},
    {"zoom_blur", 40, "u_resolution=640,360 u_max_blur=0.1 u_zoom_power=0.2 u_blur_center=0.5,0.5", nullptr, false, true},
    {"shards", 24,
     "u_resolution=640,360 u_mode=0 u_angle=45 u_strip_width=0.1 u_crystal_type=0 u_crystal_scale=71 u_refract_power=0.5 "
     "u_border_glow=0.1 u_crystal_color=0,0,0",
     "u_tex_new_room"},
    {"page_flip", 44,
     "u_resolution=640,360 u_corner=0 u_pattern=7 u_pattern_scale=5 u_shadow_back_w=0.7 u_shadow_back_a=1 u_shadow_front_w=0.2 "
     "u_shadow_front_a=0.35 u_back_color_1=0,0,0 u_back_color_2=0,0,0",
     "u_texture_new"},
    {"page_peel", 44,
     "u_resolution=640,360 u_corner=2 u_pattern=7 u_pattern_scale=2 u_shadow_back_w=0.7 u_shadow_back_a=1 u_shadow_front_w=0.2 "
     "u_shadow_front_a=0.35 u_back_color_1=0,0,0 u_back_color_2=0,0,0",
     "u_texture_new", true},
    {"cinema_bokeh", 20,
     "u_resolution=640,360 u_max_radius=55 u_threshold=0.5 u_boost=0.5 u_distortion=7.7 u_bias=0.2 u_flash_brightness=0.1 "
     "u_flash_color=1,1,1 u_lens_phase_1=0",
     "u_texture_new"},
    {"dither_wave", 26,
     "u_resolution=640,360 u_wave_width=0.2 u_glow_power=1 u_dither_scale=1 u_dither_pattern=2 u_wave_mode=1 u_wave_angle=0.785398 "
     "u_glow_color=5,0.2,0",
     "u_texture_new"},
    {"black_hole", 13, "u_resolution=640,360 u_center=320,180 u_force=1 u_swirl=10 u_time=1.5 u_color_plasma=1,1,1,1", "u_texture_new"},
    {"hollow_purple", 35,
     "u_resolution=640,360 u_time=1.5 u_shake_strength=0.25 u_orbit_speed=5 u_distort=0.15 u_wave_width=0.2 u_ball_size=0.3 "
     "u_color_a=0.9,0.1,0.3 u_color_b=0.2,0.4,0.9 u_color_merge=0.7,0.4,0.9 u_orbit_count=5 u_orbit_size=0.05 u_orbit_radius=0.25 "
     "u_spiral_mode=0 u_spiral_turns=1.5 u_trail_width=1 u_fog_density=1 u_noise_ball_params=2.1,0.5,1.5 u_noise_fog_params=1.4,1,1.1 "
     "@u_noise_tex=78",
     "u_new_room"},
    {"fire_tornado", 28, "iResolution=640,360 iTime=1.5", "u_texture_new"},
    {"plasma_lightning", 48, "iResolution=640,360 iTime=1.5 u_mode=2 u_angle=0.785398 u_color=1.15,0.55,1.0", "u_new_room"},
    {"neon_zatvor", 42, "iResolution=640,360 iTime=1.5 u_count=5 u_spin=0.575959 u_color=0.1,0.45,0.3 u_metal_color=0.3,0,0.1", "u_new_room"},
    {"neon_gate", 41,
     "iResolution=640,360 iTime=1.5 u_blades_num=7 u_metal_color=0.1,0.3,0.1 u_plate_grooves=5 u_max_delay=0.35 "
     "u_phase_timings=0.42,0.58 u_mech_steps=4,3 u_neon_power=1 u_smoke_power=1 u_neon_mode=0 u_neon_color=1,1,1",
     "u_new_room"},
    {"blizzard", 14,
     "u_resolution=640,360 u_time=1.5 u_wind_angle=0.785398 u_density=1.4 u_flake_scale=1 u_whiteout_power=0.15 u_snow_color=1,1.5,2 "
     "u_crossfade_width=0.7",
     "u_new_room"},
    {"hole", 34,
     "u_time=1.5 u_resolution=640,360 u_color_wall1=0,0,0.1 u_color_edges=0.1,0,0 u_color_glow=0.3,0,0 u_color_bg=1,1,1 "
     "u_params=1.5,4.5 u_phases=0.2,0.8 u_styles=5,0",
     "u_tex_live"},
    {"organic_roots", 43,
     "u_resolution=640,360 u_time=1.5 u_mode=0 u_angle=-270 u_scale=10 u_distort=1.5 u_color=0.03,0.2,0.03 u_glow=0.3,0,0", "u_new_room"},
    {"crt_collapse", 22, "u_resolution=640,360 u_scanline_intensity=0.25 u_aberration=0.1 u_bend=0.22", "u_texture_new"},
    {"shredder_snap", 54, "u_resolution=640,360 u_wind_strength=0.35 u_mode=0 u_angle=0 u_num_strips=35", "u_texture_new"},
    {"gears_mesh", 31,
     "u_resolution=640,360 u_mode=0 u_teeth_count=20 u_metal_color=0.4,0.1,0.1 u_metal_dark=0,0,0 u_echo_width=0.5 u_body_style=2 "
     "u_use_custom_texture=1 u_heat_intensity=0.5 u_heat_radius=1 u_texture_scale=2 @u_texture_metal=55",
     "u_texture_new"},
    {"portal", 49,
     "u_time=1.5 u_resolution=640,360 u_color_edge=0,0,0,2 u_color_inner=0.3,0.05,0,0.5 #u_movement_type=1 u_movement_angle=0.785398 "
     "@u_noise_texture=78",
     "u_texture_new"},
};

void PrintTo(const Program& p, std::ostream* out) { *out << p.type; }

std::string ProgressText(double progress)
{
    std::ostringstream text;
    text << progress;
    return text.str();
}

// A "shade" line at the given progress, the new room's sampler bound to
// `newRoom` ("new", "old" or "none"); `inputs` replaces the defaults.
std::string Shade(const Program& p, double progress, const std::string& newRoom, const std::string& inputs)
{
    const double uploaded = p.reversed ? 1 - progress : progress;
    const bool newBase = p.reversed || (p.liveBaseAtEnd && progress > 0.5);
    std::string line = std::to_string(p.shader) + (newBase ? " new " : " old ") + "u_progress=" + ProgressText(uploaded) + " " + inputs;
    if (p.newRoom != nullptr) line += std::string(" @") + p.newRoom + "=" + newRoom;
    return line;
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
    for (const Program& p : kPrograms)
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

INSTANTIATE_TEST_SUITE_P(Types, TransitionProgram, testing::ValuesIn(kPrograms), TypeName);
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
    for (const Program& p : kPrograms) {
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
        for (const Program& p : kPrograms)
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
