// room_goto_transition and obj_transition through wendrake_probe: the call,
// the room change one step later, the captures, the end in the target room.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "common/PngImage.h"
#include "game/WendrakeProbeRun.h"
#include "game/Wendrake_Names.h"

namespace wendrake_transition {

using namespace wendrake_probe_run;

constexpr uint32_t kRed = 0xFF0000FF, kBlue = 0xFFFF0000; // colour layers, 0xAABBGGRR

// Pixels more than two levels away from the other picture in any channel.
int CountDiffering(const Image& image, const std::function<uint32_t(int, int)>& other)
{
    int differing = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint32_t a = image.At(x, y), b = other(x, y);
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) {
                    ++differing;
                    break;
                }
        }
    return differing;
}

class TransitionProbe : public ProbeGameRun, public testing::Test {
protected:
    // Room 0 red, its background half transparent unless a test says; room 1 blue.
    ProbeOutcome Run(const std::string& plan, uint32_t oldBackground = 0x800000FF)
    {
        ProbeRoom a, b;
        a.background = oldBackground;
        b.name = "rm_probe_b";
        b.background = kBlue;
        const ProbeOutcome run = Play({a, b}, plan);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return run;
    }
};

// The first capture holds room 0's last frame, opaque everywhere; the room
// changes at the next step, which ends there (the probe's frames skip it);
// after ten steps in room 1 the transition is gone and the game unpaused.
// An unknown type draws nothing over room 1.
TEST_F(TransitionProbe, AnUnknownTypeChangesTheRoomAndDrawsNothing)
{
    const ProbeOutcome run = Run("1 set global pause 1\n1 call 61 room_goto_transition 1 none_such 10\n1 print 60 progress capture_gui\n"
                                 "2 surface 60 surf_screenshot first.png\n2 shot old.png\n2 print 60 progress\n5 shot new.png\n"
                                 "10 count 60\n10 print global pause\n11 count 60\n11 print global pause\n11 end\n");
    EXPECT_EQ(run.At(1, "60"), "progress=0 capture_gui=1");
    EXPECT_EQ(run.At(2, "60"), "progress=0.10");
    EXPECT_EQ(run.At(10, "count"), "60=1");
    EXPECT_EQ(run.At(10, "global"), "pause=1");
    EXPECT_EQ(run.At(11, "count"), "60=0");
    EXPECT_EQ(run.At(11, "global"), "pause=0");

    Image first, old, now;
    ASSERT_TRUE(ReadPng(Saved("first.png"), &first)) << run.output;
    ASSERT_TRUE(ReadPng(Saved("old.png"), &old));
    ASSERT_TRUE(ReadPng(Saved("new.png"), &now));
    ASSERT_EQ(first.width, 640);
    ASSERT_EQ(first.height, 360);
    EXPECT_EQ(Image_CountWrong(first, [&](int x, int y) { return old.At(x, y) | 0xFF000000u; }), 0);
    EXPECT_NE(first.At(0, 0) & 0xFFFFFFu, kBlue & 0xFFFFFFu);
    EXPECT_EQ(Image_CountWrong(now, [](int, int) { return kBlue; }), 0);
}

// One transition at a time: a second call in the same step changes
// nothing; a member of the parameter struct overrides the speed the
// duration gives, and one no type uses still becomes a variable.
TEST_F(TransitionProbe, ASecondCallIsIgnoredAndTheParametersOverride)
{
    const ProbeOutcome run = Run("1 call 61 room_goto_transition 1 shatter 10 {fade_speed=0.5,p_unused=7}\n"
                                 "1 call 61 room_goto_transition 0 wave 20\n1 count 60\n1 print 60 target_room type fade_speed p_unused\n"
                                 "2 print 60 progress\n3 count 60\n3 end\n");
    EXPECT_EQ(run.At(1, "count"), "60=1");
    EXPECT_EQ(run.At(1, "60"), "target_room=1 type=shatter fade_speed=0.50 p_unused=7");
    EXPECT_EQ(run.At(2, "60"), "progress=0.50");
    EXPECT_EQ(run.At(3, "count"), "60=0");
}

// A room that does not exist makes no transition, which would never end and
// never unpause; a negative duration counts as 0, ending the transition at
// its first step in the target room.
TEST_F(TransitionProbe, AMissingRoomMakesNoneAndANegativeDurationEndsAtOnce)
{
    const struct {
        const char* call;
        const char* afterCall;
        const char* firstStepInRoom;
        const char* pause;
    } cases[] = {
        {"-4 shatter 120", "60=0", "60=0", "pause=1"},
        {"7 shatter 120", "60=0", "60=0", "pause=1"},
        {"1 shatter -5", "60=1", "60=0", "pause=0"},
    };
    for (const auto& c : cases) {
        const ProbeOutcome run = Run(std::string("1 set global pause 1\n1 call 61 room_goto_transition ") + c.call +
                                     "\n1 count 60\n2 count 60\n2 print global pause\n2 end\n");
        EXPECT_EQ(run.At(1, "count"), c.afterCall) << c.call;
        EXPECT_EQ(run.At(2, "count"), c.firstStepInRoom) << c.call;
        EXPECT_EQ(run.At(2, "global"), c.pause) << c.call;
    }
}

// The live capture is made at the GUI size once it reaches the target room,
// and made again when the GUI size changes.
TEST_F(TransitionProbe, TheLiveCaptureFollowsTheGuiSize)
{
    const ProbeOutcome run = Run("1 call 61 room_goto_transition 1 none_such 20\n1 print 60 live_w live_h\n3 print 60 live_w live_h\n"
                                 "4 builtin display_set_gui_size 320 180\n6 print 60 live_w live_h\n6 end\n");
    EXPECT_EQ(run.At(1, "60"), "live_w=0 live_h=0");
    EXPECT_EQ(run.At(3, "60"), "live_w=640 live_h=360");
    EXPECT_EQ(run.At(6, "60"), "live_w=320 live_h=180");
}

// Every type of the catalogue through room_goto_transition, from a red
// room to a blue one: the old room at the first capture, a picture that is
// neither room in the middle, the new room alone after the end, and the
// pause held until then.
TEST_F(TransitionProbe, EveryTypePlaysFromTheOldRoomToTheNewOne)
{
    const char* types[] = {"wave", "shatter", "spiral", "fire_vortex", "matrix", "glitch", "ink", "pixel_blur", "pattern_wave",
                           "classic_fade", "laser", "zoom_blur", "shards", "page_flip", "page_peel", "cinema_bokeh", "dither_wave",
                           "black_hole", "hollow_purple", "fire_tornado", "plasma_lightning", "neon_zatvor", "neon_gate", "blizzard",
                           "hole", "organic_roots", "crt_collapse", "shredder_snap", "gears_mesh", "portal"};
    for (const char* type : types) {
        const ProbeOutcome run = Run(std::string("1 set global pause 1\n5 call 61 room_goto_transition 1 ") + type +
                                     " 20\n4 shot plain.png\n6 shot first.png\n15 print 60 progress\n16 shot middle.png\n30 shot last.png\n30 print global pause\n"
                                     "30 count 60\n30 end\n",
                                     kRed);
        EXPECT_EQ(run.At(15, "60"), "progress=0.50") << type;
        EXPECT_EQ(run.At(30, "global"), "pause=0") << type;
        EXPECT_EQ(run.At(30, "count"), "60=0") << type;
        Image plain, first, middle, last;
        ASSERT_TRUE(ReadPng(Saved("plain.png"), &plain)) << type << run.output;
        ASSERT_TRUE(ReadPng(Saved("first.png"), &first)) << type;
        ASSERT_TRUE(ReadPng(Saved("middle.png"), &middle)) << type;
        ASSERT_TRUE(ReadPng(Saved("last.png"), &last)) << type;
        const int tenth = middle.width * middle.height / 10;
        EXPECT_EQ(CountDiffering(first, [&](int x, int y) { return plain.At(x, y); }), 0) << type;
        EXPECT_EQ(Image_CountWrong(last, [](int, int) { return kBlue; }), 0) << type;
        EXPECT_GE(CountDiffering(middle, [](int, int) { return kBlue; }), tenth) << type;
        // zoom_blur's middle is the old room blurred with the new one at
        // alpha 0: a flat room blurs into itself.
        if (std::string(type) != "zoom_blur") {
            EXPECT_GE(CountDiffering(middle, [&](int x, int y) { return first.At(x, y); }), tenth) << type;
        }
    }
}

// "pattern_wave" into a blue room whose hint is white: halfway, the front
// has crossed part of the view and each pixel shows the old red room or
// the new room's own picture, hint and all, save a narrow edge; the new
// room's text never shows through the old room.
TEST_F(TransitionProbe, ThePatternWaveShowsEachPointAsTheOldRoomOrTheNewOne)
{
    ProbeRoom a, b;
    a.background = kRed;
    b.name = "rm_probe_b";
    b.background = kBlue;
    b.instances = {Placed(wendrakeprobe::standin::kSmokeText, 100010, 200, 150), Placed(wendrakeprobe::standin::kSmokeText, 100011, 420, 150)};
    const ProbeOutcome run = Play({a, b}, "5 call 61 room_goto_transition 1 pattern_wave 200\n104 print 60 progress\n104 shot middle.png\n"
                                          "300 shot new.png\n300 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(104, "60"), "progress=0.50");
    Image middle, now;
    ASSERT_TRUE(ReadPng(Saved("middle.png"), &middle)) << run.output;
    ASSERT_TRUE(ReadPng(Saved("new.png"), &now));
    const auto near = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 8) return false;
        return true;
    };
    int old = 0, fresh = 0, mixed = 0;
    for (int y = 0; y < middle.height; ++y)
        for (int x = 0; x < middle.width; ++x) {
            const uint32_t p = middle.At(x, y);
            if (near(p, kRed)) ++old;
            else if (near(p, now.At(x, y))) ++fresh;
            else ++mixed;
        }
    const int all = middle.width * middle.height;
    EXPECT_GT(old, all / 10) << "old " << old << ", new " << fresh << ", mixed " << mixed;
    EXPECT_GT(fresh, all / 10) << "old " << old << ", new " << fresh << ", mixed " << mixed;
    EXPECT_LT(mixed, all / 10) << "old " << old << ", new " << fresh << ", mixed " << mixed;
}

// The halves types draw the old room until progress reaches 0.5 and the
// new room from then: with 120 steps, the 60th step in the new room.
TEST_F(TransitionProbe, TheHalvesTypesSwitchToTheNewRoomAtTheMiddle)
{
    for (const char* type : {"pixel_blur", "classic_fade"}) {
        const ProbeOutcome run = Run(std::string("5 call 61 room_goto_transition 1 ") + type +
                                         " 120\n64 print 60 progress\n65 shot before.png\n65 print 60 progress\n66 shot after.png\n66 end\n",
                                     kRed);
        EXPECT_EQ(run.At(64, "60"), "progress=0.49") << type;
        EXPECT_EQ(run.At(65, "60"), "progress=0.50") << type;
        Image before, after;
        ASSERT_TRUE(ReadPng(Saved("before.png"), &before)) << type << run.output;
        ASSERT_TRUE(ReadPng(Saved("after.png"), &after)) << type;
        const uint32_t old = before.At(320, 180), now = after.At(320, 180);
        EXPECT_GT(old & 0xFF, (old >> 16) & 0xFF) << type << std::hex << " 0x" << old;
        EXPECT_GT((now >> 16) & 0xFF, now & 0xFF) << type << std::hex << " 0x" << now;
    }
}

// A struct field replaces its default; the black hole's centre is half the
// GUI size at Create and stays there when the GUI size changes.
TEST_F(TransitionProbe, ParametersTakeTheirDefaultsAtCreateAndTheStructOverrides)
{
    const ProbeOutcome run = Run("1 call 61 room_goto_transition 1 black_hole 20 {p_zatvor_count=2}\n"
                                 "1 print 60 p_zatvor_count p_wave_wave_angle p_bh_center_x p_bh_center_y p_hole_phases\n"
                                 "4 builtin display_set_gui_size 320 180\n6 print 60 p_bh_center_x p_bh_center_y live_w\n6 end\n");
    EXPECT_EQ(run.At(1, "60"), "p_zatvor_count=2 p_wave_wave_angle=45 p_bh_center_x=320 p_bh_center_y=180 p_hole_phases=[ 0.20,0.80 ]");
    EXPECT_EQ(run.At(6, "60"), "p_bh_center_x=320 p_bh_center_y=180 live_w=320");
}

// An array parameter replaced by a number or by an empty array stops the
// upload with the built-in's error. A data file whose programs end before
// "wave"'s 59 stops the game at Create, whose look-ups meet the missing
// shader before any shader_set could; shader_set itself raises "Illegal
// shader handle" for it.
TEST_F(TransitionProbe, ABadArrayParameterOrAMissingShaderRaisesTheBuiltinsError)
{
    const struct {
        const char* plan;
        int32_t shaderCount;
        const char* message;
    } cases[] = {
        {"1 call 61 room_goto_transition 1 shatter 20\n1 set 60 p_shatter_highlight 5\n", -1, "Illegal argument type"},
        {"1 call 61 room_goto_transition 1 shatter 20\n1 json 60 p_shatter_highlight []\n", -1, "Illegal array count"},
        {"1 call 61 room_goto_transition 1 wave 20\n", 59,
         "of Create Event for object obj_transition:\\nshader_get_uniform argument 1 invalid reference to (shader) - requested 59 max is 59"},
        {"1 builtin shader_set 59\n", 59, "Illegal shader handle"},
    };
    for (const auto& c : cases) {
        ProbeRoom a, b;
        b.name = "rm_probe_b";
        objects.shaderCount = c.shaderCount;
        const ProbeOutcome run = Play({a, b}, std::string(c.plan) + "3 end\n");
        EXPECT_NE(run.exitCode, 0) << c.message;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

#define WENDRAKE_TRANSITION_NAME(name) #name,
const std::vector<std::string> kCatalogueNames = {WENDRAKE_TRANSITION_VARIABLES(WENDRAKE_TRANSITION_NAME)};
#undef WENDRAKE_TRANSITION_NAME

// Every handle Create looks up names a uniform or sampler the game's program
// keeps active: a dropped one would read -1 and its uploads would vanish.
TEST_F(TransitionProbe, EveryHandleFindsItsUniform)
{
    std::string plan = "1 call 61 room_goto_transition 1 wave 20\n";
    std::vector<std::string> handles;
    for (const std::string& name : kCatalogueNames)
        if (name.starts_with("u_")) handles.push_back(name);
    for (const std::string& name : handles) plan += "1 print 60 " + name + "\n";
    plan += "1 end\n";
    const ProbeOutcome run = Run(plan);
    size_t printed = 0;
    for (const std::string& line : Lines(run.output)) {
        if (!line.starts_with("probe 1 60 ")) continue;
        ++printed;
        EXPECT_FALSE(line.ends_with("=-1")) << line;
    }
    EXPECT_EQ(printed, handles.size());
}

} // namespace wendrake_transition
