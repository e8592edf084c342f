// What each transition hands its program, read back with no GPU: the probe
// draws with the capture back end (WENDRAKE_PROBE_DEVICE=capture), which
// keeps every batch's constant buffers and texture stages, and its
// "uniforms" lines print them by the program's own names. The transition is
// called at frame 5 over 20 steps; a frame's line shows what the frame
// before it drew.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/WendrakeProbeRun.h"
#include "wendrakeprobe/TransitionInputs.h"

namespace wendrakeprobe {
void PrintTo(const TransitionProgram& p, std::ostream* out);
} // namespace wendrakeprobe

namespace wendrake_transition_uploads {

using namespace wendrake_probe_run;
using Program = wendrakeprobe::TransitionProgram;

// "name=value ..." words as a map.
std::map<std::string, std::string> Fields(const std::string& line)
{
    std::map<std::string, std::string> fields;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        const size_t equals = word.find('=');
        if (equals != std::string::npos) fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return fields;
}

std::vector<double> Numbers(const std::string& text)
{
    std::vector<double> numbers;
    std::istringstream list(text);
    for (std::string number; std::getline(list, number, ',');) numbers.push_back(std::strtod(number.c_str(), nullptr));
    return numbers;
}

// The printed value of a uniform against the expected numbers (the probe
// prints six digits).
testing::AssertionResult Uploaded(const std::string& printed, const std::string& expected)
{
    const std::vector<double> got = Numbers(printed), want = Numbers(expected);
    bool same = got.size() == want.size();
    for (size_t i = 0; same && i < got.size(); ++i) same = std::abs(got[i] - want[i]) <= 1e-5 * std::max(1.0, std::abs(want[i]));
    if (same) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "uploaded " << printed << ", expected " << expected;
}

// The device texture of a stage ("<texture>/<filter>/<address>").
std::string StageTexture(const std::string& stage) { return stage.substr(0, stage.find('/')); }

class TransitionUploads : public ProbeGameRun, public testing::Test {
protected:
    TransitionUploads() { environment.push_back("WENDRAKE_PROBE_DEVICE=capture"); }

    // Rooms 0 and 1; the plan's transition goes to room 1.
    ProbeOutcome Run(const std::string& plan)
    {
        ProbeRoom a, b;
        b.name = "rm_probe_b";
        const ProbeOutcome run = Play({a, b}, plan);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run;
    }
    static std::string Call(const std::string& type, const std::string& parameters = "")
    {
        return "5 call 61 room_goto_transition 1 " + type + " 20" + (parameters.empty() ? "" : " " + parameters) + "\n";
    }
    // The captures' device textures, printed at frames 17 (screenshot) and
    // 18 (live), while the transition lasts.
    static std::string CaptureTextures() { return "17 devtex surface_get_texture =60/surf_screenshot\n18 devtex surface_get_texture =60/surf_live\n"; }
};

class TypeUploads : public TransitionUploads, public testing::WithParamInterface<Program> {};

std::string TypeName(const testing::TestParamInfo<Program>& info) { return info.param.type; }

bool IsTime(const std::string& name) { return name == "u_time" || name == "iTime"; }

// At the middle (progress 0.5) each type's one batch through its program
// holds the catalogue's default inputs, converted as it converts them (the
// same inputs the pixel tests drive the programs with): a handle looked up
// in another program, or a value converted wrongly, lands elsewhere. The
// base texture is the old room's capture (the new room's for the halves
// types and "page_peel"), the new-room sampler the live capture (the old
// one for "page_peel"), a sprite's sampler frame 0 of that sprite. Time
// runs with the clock: only that it arrives is checked.
TEST_P(TypeUploads, TheMiddleFrameDrawsWithTheCataloguesInputs)
{
    const Program& p = GetParam();
    std::string names = "u_progress @qn_BaseTexture";
    if (p.newRoom != nullptr) names += std::string(" @") + p.newRoom;
    std::map<std::string, std::string> expected;
    std::map<std::string, int> sprites;
    std::string spriteLines;
    std::istringstream inputs(p.inputs);
    for (std::string input; inputs >> input;) {
        const size_t first = input[0] == '#' ? 1 : 0, equals = input.find('=');
        const std::string name = input.substr(first, equals - first), value = input.substr(equals + 1);
        names += " " + name;
        if (name[0] == '@') {
            sprites[name] = std::atoi(value.c_str());
            spriteLines += std::to_string(18 + sprites.size()) + " devtex sprite_get_texture " + value + " 0\n";
        } else {
            expected[name] = value;
        }
    }
    const ProbeOutcome run =
        Run(Call(p.type) + "16 uniforms " + std::to_string(p.shader) + " " + names + "\n" + CaptureTextures() + spriteLines + "22 end\n");
    const std::map<std::string, std::string> drawn = Fields(run.At(16, "uniforms"));
    // zoom_blur draws the live capture through the program too, at alpha 0.
    EXPECT_EQ(drawn.at("batches"), p.liveBaseAtEnd ? "2" : "1");
    EXPECT_TRUE(Uploaded(drawn.at("u_progress"), "0.5"));
    for (const auto& [name, value] : expected) {
        ASSERT_TRUE(drawn.count(name)) << name;
        if (IsTime(name)) EXPECT_EQ(Numbers(drawn.at(name)).size(), 1u) << name << "=" << drawn.at(name);
        else EXPECT_TRUE(Uploaded(drawn.at(name), value)) << name;
    }
    const std::string screenshot = Fields(run.At(17, "devtex")).at("surface_get_texture");
    const std::string live = Fields(run.At(18, "devtex")).at("surface_get_texture");
    ASSERT_NE(screenshot, "0");
    ASSERT_NE(live, "0");
    const bool newBase = p.reversed || p.halves;
    EXPECT_EQ(StageTexture(drawn.at("@qn_BaseTexture")), newBase ? live : screenshot);
    if (p.newRoom != nullptr) {
        EXPECT_EQ(StageTexture(drawn.at(std::string("@") + p.newRoom)), p.reversed ? screenshot : live);
    }
    int n = 0;
    for (const auto& [sampler, sprite] : sprites) {
        const std::string texture = Fields(run.At(19 + n++, "devtex")).at("sprite_get_texture");
        EXPECT_NE(texture, "0") << sampler;
        EXPECT_EQ(StageTexture(drawn.at(sampler)), texture) << sampler << " sprite " << sprite;
    }
}

INSTANTIATE_TEST_SUITE_P(Types, TypeUploads, testing::ValuesIn(wendrakeprobe::kTransitionPrograms), TypeName);

// A parameter's conversion on its way to the program: degrees to radians
// where the catalogue says, "ink" and "laser" in degrees, "organic_roots"
// negated, the zatvor count at least 3, the bokeh phase as its truth.
TEST_F(TransitionUploads, ParametersReachTheProgramConverted)
{
    const struct {
        const char* type;
        const char* parameters;
        int shader;
        const char* uniform;
        const char* uploaded;
    } kRows[] = {
        {"dither_wave", "{p_dither_angle=90}", 26, "u_wave_angle", "1.5708"},
        {"ink", "{p_ink_angle=45}", 36, "u_angle", "45"},
        {"laser", "{p_laser_angle=55}", 37, "u_angle", "55"},
        {"plasma_lightning", "", 48, "u_angle", "0.785398"},
        {"organic_roots", "{p_roots_angle=90}", 43, "u_angle", "-90"},
        {"neon_zatvor", "{p_zatvor_count=8}", 42, "u_count", "8"},
        {"neon_zatvor", "{p_zatvor_count=2}", 42, "u_count", "3"},
        {"cinema_bokeh", "{p_bokeh_lens_phase_1=1}", 20, "u_lens_phase_1", "1"},
        {"cinema_bokeh", "{p_bokeh_lens_phase_1=0.5}", 20, "u_lens_phase_1", "0"},
    };
    for (const auto& row : kRows) {
        const ProbeOutcome run = Run(Call(row.type, row.parameters) + "16 uniforms " + std::to_string(row.shader) + " " + row.uniform + "\n16 end\n");
        const std::map<std::string, std::string> drawn = Fields(run.At(16, "uniforms"));
        ASSERT_EQ(drawn.at("batches"), "1") << row.type << " " << row.parameters;
        EXPECT_TRUE(Uploaded(drawn.at(row.uniform), row.uploaded)) << row.type << " " << row.parameters;
    }
}

// Uploads made only when a parameter says: the spiral's noise (bound with
// repeat when the flag passes 0.5), the pattern's mode or its sprite, the
// gears' metal texture and its scale (only when the flag equals 1; the flag
// itself is uploaded as it is). A texture no row bound never reached the
// device at all.
TEST_F(TransitionUploads, ConditionalUploadsFollowTheirParameters)
{
    const struct {
        const char* type;
        const char* parameters;
        int shader;
        const char* uniforms; // "name=value ..." as uploaded
        const char* sampler;
        int sprite;
        bool bound;
        const char* address; // of the stage, when bound
    } kRows[] = {
        {"spiral", "{p_spiral_use_tex_noise=1}", 56, "u_use_texture_noise=1", "u_noise_tex", 78, true, "repeat"},
        {"spiral", "{p_spiral_use_tex_noise=0.5}", 56, "u_use_texture_noise=0.5", "u_noise_tex", 78, false, ""},
        {"pattern_wave", "{p_pattern_use_custom=0,p_pattern_mode=3}", 46, "u_use_sprite=0 u_mode=3", "u_pattern_texture", 78, false, ""},
        {"pattern_wave", "{p_pattern_mode=3}", 46, "u_use_sprite=1 u_mode=0", "u_pattern_texture", 78, true, "clamp"},
        {"gears_mesh", "{p_gears_use_custom=0}", 31, "u_use_custom_texture=0 u_texture_scale=0", "u_texture_metal", 55, false, ""},
        {"gears_mesh", "{p_gears_use_custom=0.5}", 31, "u_use_custom_texture=0.5 u_texture_scale=0", "u_texture_metal", 55, false, ""},
        {"gears_mesh", "", 31, "u_use_custom_texture=1 u_texture_scale=2", "u_texture_metal", 55, true, "clamp"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(std::string(row.type) + " " + row.parameters);
        const std::map<std::string, std::string> wanted = Fields(row.uniforms);
        std::string names;
        for (const auto& [name, value] : wanted) names += " " + name;
        const ProbeOutcome run = Run(Call(row.type, row.parameters) + "16 uniforms " + std::to_string(row.shader) + names + " @" + row.sampler +
                                     "\n16 devtex sprite_get_texture " + std::to_string(row.sprite) + " 0\n16 end\n");
        const std::map<std::string, std::string> drawn = Fields(run.At(16, "uniforms"));
        ASSERT_EQ(drawn.at("batches"), "1");
        for (const auto& [name, value] : wanted) EXPECT_TRUE(Uploaded(drawn.at(name), value)) << name;
        const std::string texture = Fields(run.At(16, "devtex")).at("sprite_get_texture");
        const std::string stage = drawn.at(std::string("@") + row.sampler);
        if (!row.bound) {
            EXPECT_EQ(texture, "0") << stage;
            continue;
        }
        EXPECT_EQ(StageTexture(stage), texture);
        EXPECT_TRUE(stage.ends_with(std::string("/") + row.address)) << stage;
    }
}

// The first frame, before the room changes, has no live capture: the types
// that need one draw the plain screenshot with no program; "wave" and
// "portal" draw through theirs with the white texture on the new room's
// stage, "shards" with the screenshot on both stages; "laser" samples
// nothing of the new room and draws as always.
TEST_F(TransitionUploads, BeforeTheLiveCaptureTheTypesDrawWhatTheyHave)
{
    const struct {
        const char* type;
        int shader;
        const char* batches;
        const char* stages; // "sampler=screenshot|white ..."
    } kRows[] = {
        {"matrix", 39, "0", ""},
        {"pattern_wave", 46, "0", ""},
        {"page_flip", 44, "0", ""},
        {"wave", 59, "1", "u_texture_new=white qn_BaseTexture=screenshot"},
        {"portal", 49, "1", "u_texture_new=white qn_BaseTexture=screenshot"},
        {"shards", 24, "1", "u_tex_new_room=screenshot qn_BaseTexture=screenshot"},
        {"laser", 37, "1", "qn_BaseTexture=screenshot"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.type);
        const std::map<std::string, std::string> wanted = Fields(row.stages);
        std::string names;
        for (const auto& [name, value] : wanted) names += " @" + name;
        const ProbeOutcome run =
            Run(Call(row.type) + "6 uniforms " + std::to_string(row.shader) + names + "\n6 print 60 live_w\n" + CaptureTextures() + "18 end\n");
        EXPECT_EQ(run.At(6, "60"), "live_w=0");
        const std::map<std::string, std::string> drawn = Fields(run.At(6, "uniforms"));
        EXPECT_EQ(drawn.at("batches"), row.batches);
        const std::string screenshot = Fields(run.At(17, "devtex")).at("surface_get_texture");
        for (const auto& [name, value] : wanted)
            EXPECT_EQ(StageTexture(drawn.at("@" + name)), value == "white" ? "white" : screenshot) << name;
    }
}

// page_peel plays page_flip backwards: 1 - progress each frame, from all
// but 1 at its first frame in the new room, the new room drawn and the old
// one sampled. zoom_blur's second batch, from the middle on, is the live
// capture. The halves types draw the old room up to progress 0.49 and the
// new one from 0.5 (120 steps: the 60th step in the new room).
TEST_F(TransitionUploads, ReversedAndHalvesTypesSwapTheirPictures)
{
    {
        SCOPED_TRACE("page_peel");
        const ProbeOutcome run = Run(Call("page_peel") + "6 print 60 progress\n7 uniforms 44 u_progress @qn_BaseTexture @u_texture_new\n"
                                                         "15 print 60 progress\n16 uniforms 44 u_progress\n" +
                                     CaptureTextures() + "26 end\n");
        const std::string screenshot = Fields(run.At(17, "devtex")).at("surface_get_texture");
        const std::string live = Fields(run.At(18, "devtex")).at("surface_get_texture");
        const std::map<std::string, std::string> first = Fields(run.At(7, "uniforms"));
        EXPECT_EQ(run.At(6, "60"), "progress=0.05");
        EXPECT_TRUE(Uploaded(first.at("u_progress"), "0.95"));
        EXPECT_EQ(StageTexture(first.at("@qn_BaseTexture")), live);
        EXPECT_EQ(StageTexture(first.at("@u_texture_new")), screenshot);
        EXPECT_EQ(run.At(15, "60"), "progress=0.50");
        EXPECT_TRUE(Uploaded(Fields(run.At(16, "uniforms")).at("u_progress"), "0.5"));
    }
    {
        SCOPED_TRACE("zoom_blur");
        const ProbeOutcome run = Run(Call("zoom_blur") + "16 uniforms 40:1 @qn_BaseTexture\n" + CaptureTextures() + "26 end\n");
        EXPECT_EQ(StageTexture(Fields(run.At(16, "uniforms")).at("@qn_BaseTexture")), Fields(run.At(18, "devtex")).at("surface_get_texture"));
    }
    for (const auto& [type, shader] : {std::pair{"pixel_blur", 47}, std::pair{"classic_fade", 21}}) {
        SCOPED_TRACE(type);
        const std::string uniforms = " uniforms " + std::to_string(shader) + " u_progress @qn_BaseTexture\n";
        const ProbeOutcome run = Run("5 call 61 room_goto_transition 1 " + std::string(type) + " 120\n65" + uniforms + "66" + uniforms +
                                     "70 devtex surface_get_texture =60/surf_screenshot\n71 devtex surface_get_texture =60/surf_live\n71 end\n");
        const std::map<std::string, std::string> before = Fields(run.At(65, "uniforms")), after = Fields(run.At(66, "uniforms"));
        EXPECT_TRUE(Uploaded(before.at("u_progress"), "0.491667"));
        EXPECT_TRUE(Uploaded(after.at("u_progress"), "0.5"));
        EXPECT_EQ(StageTexture(before.at("@qn_BaseTexture")), Fields(run.At(70, "devtex")).at("surface_get_texture"));
        EXPECT_EQ(StageTexture(after.at("@qn_BaseTexture")), Fields(run.At(71, "devtex")).at("surface_get_texture"));
    }
}

// What a type leaves set for the drawing after it, read at the next step:
// hollow_purple its noise stage linear and repeating, blizzard and
// fire_tornado their new-room stage linear, spiral its noise repeating;
// portal turns repeat off after each frame although its draw repeats.
TEST_F(TransitionUploads, TypesLeaveTheirStagesAsTheCatalogueLeavesThem)
{
    const struct {
        const char* type;
        const char* parameters;
        const char* handle; // obj_transition's variable holding the stage
        const char* linear;
        const char* repeat;
    } kRows[] = {
        {"hollow_purple", "", "u_purple_noise_tex", "1", "1"},
        {"blizzard", "", "u_snow_new_room", "1", "0"},
        {"fire_tornado", "", "u_torn_new_room", "1", "0"},
        {"spiral", "{p_spiral_use_tex_noise=1}", "u_sp_noise_tex", "0", "1"},
        {"portal", "", "u_noise_texture", "0", "0"},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.type);
        const std::string handle = std::string("=60/") + row.handle;
        const ProbeOutcome run = Run(Call(row.type, row.parameters) + "16 builtin gpu_get_tex_filter_ext " + handle +
                                     "\n17 builtin gpu_get_tex_repeat_ext " + handle + "\n17 end\n");
        EXPECT_EQ(run.At(16, "builtin"), std::string("gpu_get_tex_filter_ext=") + row.linear);
        EXPECT_EQ(run.At(17, "builtin"), std::string("gpu_get_tex_repeat_ext=") + row.repeat);
    }
    const ProbeOutcome run = Run(Call("portal") + "16 uniforms 49 @u_noise_texture\n16 end\n");
    const std::string stage = Fields(run.At(16, "uniforms")).at("@u_noise_texture");
    EXPECT_TRUE(stage.ends_with("/repeat")) << stage;
}

} // namespace wendrake_transition_uploads
