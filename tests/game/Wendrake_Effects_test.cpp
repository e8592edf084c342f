// The player's sprite and health bar, the death shatter and the menu's
// rain, through wendrake_probe's pictures and prints.
#include <gtest/gtest.h>

#include "common/PngImage.h"
#include "game/WendrakeProbeRun.h"

namespace wendrake_effects {

using namespace wendrake_probe_run;
namespace standin = wendrakeprobe::standin;

constexpr int32_t kPlayer = 49, kCamera = 4;
constexpr uint32_t kBlack = 0xFF000000;

uint32_t Rgb(int r, int g, int b) { return 0xFF000000u | uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r); }

// The player at (300, 200) over black, frozen by the pause so the plan's
// state holds; a stand-in camera over view 0 at zoom 1 when asked.
ProbeRoom PlayerRoom(bool camera)
{
    ProbeRoom room;
    room.background = kBlack;
    room.collision = FloorRow();
    room.instances = {Placed(kPlayer, 100001, 300, 200)};
    if (camera) room.instances.push_back(Placed(kCamera, 100002, 0, 0));
    return room;
}

class PlayerEffectsProbe : public ProbeGameRun, public testing::Test {
protected:
    Image Shot(const ProbeRoom& room, const std::string& plan)
    {
        const ProbeOutcome run = Play({room}, "1 set global pause 1\n" + plan + "6 shot shot.png\n7 end\n");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        Image image;
        EXPECT_TRUE(ReadPng(Saved("shot.png"), &image)) << run.output;
        return image;
    }
    static std::string Sets(const std::string& variables)
    {
        std::string plan;
        std::istringstream words(variables);
        for (std::string name, value; words >> name >> value;) plan += "2 set 49 " + name + " " + value + "\n";
        return plan;
    }
};

// Grey, never untinted; red at 0.75 over black while hurt, but not in the
// last four steps of the protection nor during a dash's protection.
TEST_F(PlayerEffectsProbe, ThePlayersTintFollowsTheHurtCooldown)
{
    struct Case {
        const char* sets;
        uint32_t colour;
    };
    const Case cases[] = {{"player_hurt_cooldown 0", Rgb(192, 192, 192)},
                          {"player_hurt_cooldown 5", Rgb(191, 0, 0)},
                          {"player_hurt_cooldown 4", Rgb(192, 192, 192)},
                          {"player_hurt_cooldown 30 dash_invul_timer 10 is_dashing_invulnerable 1", Rgb(192, 192, 192)}};
    for (const Case& c : cases) {
        const Image image = Shot(PlayerRoom(false), Sets(c.sets));
        ASSERT_EQ(image.width, 640) << c.sets;
        EXPECT_EQ(image.At(308, 216), c.colour) << c.sets;
    }
}

// A dash turns the sprite along its direction: straight left while
// mirrored is no turn at all, up and right is 45 degrees; outside "DASH"
// the direction turns nothing.
TEST_F(PlayerEffectsProbe, ADashTurnsTheSpriteAlongItsDirection)
{
    const Image mirrored = Shot(PlayerRoom(false), Sets("image_xscale -1"));
    const Image left = Shot(PlayerRoom(false), Sets("image_xscale -1 state DASH dash_dir_x -1 dash_dir_y 0"));
    const Image upright = Shot(PlayerRoom(false), Sets("image_xscale 1 state DASH dash_dir_x 0.7071 dash_dir_y -0.7071"));
    const Image idle = Shot(PlayerRoom(false), Sets("image_xscale 1 state IDLE dash_dir_x 0.7071 dash_dir_y -0.7071"));
    const Image plain = Shot(PlayerRoom(false), Sets("image_xscale 1"));
    EXPECT_EQ(Image_CountWrong(left, [&](int x, int y) { return mirrored.At(x, y); }), 0);
    EXPECT_EQ(Image_CountWrong(idle, [&](int x, int y) { return plain.At(x, y); }), 0);
    // Turned 45 degrees about its origin, the sprite's foot leaves (308, 228)
    // and its top corner reaches up and right of the origin.
    EXPECT_EQ(plain.At(308, 228), Rgb(192, 192, 192));
    EXPECT_EQ(upright.At(308, 228), kBlack);
    EXPECT_EQ(upright.At(310, 195), Rgb(192, 192, 192));
}

// The health bar over view 0: (25, 45) to (145, 60) at zoom 1, 1.5 times
// that at a zoom of 1.5, filled in proportion, none without a camera.
TEST_F(PlayerEffectsProbe, TheHealthBarScalesWithTheZoomAndFollowsTheHealth)
{
    struct Case {
        const char* plan;
        bool camera;
        uint32_t at60, at140, at200; // on the zoom-1 bar's middle row (y 52), and inside the zoom-1.5 bar only (200, 80)
    };
    const uint32_t green = Rgb(0, 128, 0), back = Rgb(128, 0, 0);
    const Case cases[] = {{"", true, green, green, kBlack},
                          {"2 set 49 player_hp 50\n", true, Rgb(0, 64, 0), back, kBlack},
                          {"2 set 49 player_hp 0\n", true, back, back, kBlack},
                          {"2 set 4 poi_zoom_current 1.5\n", true, kBlack, kBlack, green},
                          {"", false, kBlack, kBlack, kBlack}};
    for (const Case& c : cases) {
        const Image image = Shot(PlayerRoom(c.camera), c.plan);
        ASSERT_EQ(image.width, 640) << c.plan;
        EXPECT_EQ(image.At(60, 52), c.at60) << c.plan;
        EXPECT_EQ(image.At(140, 52), c.at140) << c.plan;
        EXPECT_EQ(image.At(200, 80), c.at200) << c.plan;
    }
    ProbeRoom grey = PlayerRoom(true);
    grey.background = 0xFF808080;
    const Image full = Shot(grey, "");
    // The black border around the bar, over a grey room.
    EXPECT_EQ(full.At(23, 52), 0xFF808080u);
    EXPECT_EQ(full.At(24, 52), kBlack);
    EXPECT_EQ(full.At(60, 45), kBlack);
    EXPECT_EQ(full.At(60, 60), kBlack);
    EXPECT_EQ(full.At(60, 61), 0xFF808080u);
}

// The effect counts 0.01 a step while unpaused and, on its 100th such step,
// frees its picture, respawns the player (here through the room's shatter
// transition) and ends.
TEST_F(PlayerEffectsProbe, TheShatterRunsAHundredUnpausedStepsThenRespawns)
{
    objects.heldTransition = true;
    ProbeRoom room = PlayerRoom(false);
    room.instances.clear();
    const ProbeOutcome run = Play({room}, "1 create 46 0 0\n1 set global pause 1\n10 print 46 progress capture_frame\n"
                                          "10 builtin surface_exists =46/surf_screenshot\n10 set global pause 0\n"
                                          "109 print 46 progress\n110 count 46 60\n110 print 60 type\n110 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(10, "46"), "progress=0 capture_frame=0");
    EXPECT_EQ(run.At(10, "builtin"), "surface_exists=1");
    EXPECT_EQ(run.At(109, "46"), "progress=0.99");
    EXPECT_EQ(run.At(110, "count"), "46=0 60=1");
    EXPECT_EQ(run.At(110, "60"), "type=shatter");
}

// The break starts where the player stands in the view, else at the
// middle; the capture is opaque; the depth settings come back as they were;
// a listed GUI object that is no instance is skipped.
TEST_F(PlayerEffectsProbe, TheShatterStartsAtThePlayerAndCapturesOpaquely)
{
    ProbeRoom room = PlayerRoom(false);
    room.instances = {Placed(kPlayer, 100001, 160, 270)};
    const ProbeOutcome withPlayer = Play({room}, "1 set global pause 1\n1 array global gui_objects 12345 -4\n1 builtin gpu_set_ztestenable 1\n"
                                                 "1 create 46 0 0\n3 print 46 p_shatter_epicenter\n3 builtin gpu_get_ztestenable\n"
                                                 "4 builtin surface_getpixel_ext =46/surf_screenshot 600 20\n4 shot shatter.png\n5 end\n");
    ASSERT_EQ(withPlayer.exitCode, 0) << withPlayer.output;
    EXPECT_EQ(withPlayer.At(3, "46"), "p_shatter_epicenter=[ 0.25,0.75 ]");
    EXPECT_EQ(withPlayer.At(3, "builtin"), "gpu_get_ztestenable=1");
    EXPECT_EQ(withPlayer.At(4, "builtin"), "surface_getpixel_ext=4278190080"); // black, alpha 255
    Image picture;
    ASSERT_TRUE(ReadPng(Saved("shatter.png"), &picture));
    EXPECT_EQ(picture.width, 640);
    // The picture of the player, drawn back over the view, keeps it in place.
    EXPECT_EQ(picture.At(168, 286), Rgb(192, 192, 192));

    room.instances.clear();
    const ProbeOutcome alone = Play({room}, "1 create 46 0 0\n2 print 46 p_shatter_epicenter\n2 builtin gpu_get_zwriteenable\n2 end\n");
    ASSERT_EQ(alone.exitCode, 0) << alone.output;
    EXPECT_EQ(alone.At(2, "46"), "p_shatter_epicenter=[ 0.50,0.50 ]");
    EXPECT_EQ(alone.At(2, "builtin"), "gpu_get_zwriteenable=1");
}

// A grid that is no array ends the game at the draw with the index error.
TEST_F(PlayerEffectsProbe, AShatterGridThatIsNoArrayIsAFatalError)
{
    const ProbeOutcome run = Play({PlayerRoom(false)}, "1 create 46 0 0\n1 set 46 p_shatter_grid 3\n5 end\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("FATAL ERROR:"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("trying to index variable that is not an array"), std::string::npos) << run.output;
}

// The rain's clock counts seconds at the room speed; the mask starts black
// and holds only this frame's brush (the subtract pass of white clears it),
// and a lost mask comes back black.
TEST_F(PlayerEffectsProbe, TheRainMaskHoldsOnlyTheCurrentBrush)
{
    ProbeRoom room;
    room.instances = {Placed(standin::kMenuBackground, 100001, 0, 0)};
    const ProbeOutcome run = Play({room}, "2 builtin surface_getpixel =9/wipe_surface 300 300\n3 builtin window_mouse_set 400 200\n"
                                          "5 builtin surface_getpixel =9/wipe_surface 2 2\n6 builtin surface_getpixel =9/wipe_surface 400 200\n"
                                          "7 builtin surface_free =9/wipe_surface\n8 builtin surface_getpixel =9/wipe_surface 400 300\n"
                                          "61 print 9 timer\n60 builtin draw_get_alpha\n62 builtin gpu_get_blendmode\n63 builtin shader_current\n"
                                          "63 shot rain.png\n64 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(2, "builtin"), "surface_getpixel=0");
    EXPECT_EQ(run.At(5, "builtin"), "surface_getpixel=0");
    EXPECT_NE(run.At(6, "builtin"), "surface_getpixel=0");
    EXPECT_EQ(run.At(8, "builtin"), "surface_getpixel=0");
    EXPECT_EQ(run.At(61, "9"), "timer=1.00"); // 60 frames drawn, sixtieths summed
    EXPECT_EQ(run.At(60, "builtin"), "draw_get_alpha=1");
    EXPECT_EQ(run.At(62, "builtin"), "gpu_get_blendmode=0");
    EXPECT_EQ(run.At(63, "builtin"), "shader_current=-1");
    Image rain;
    ASSERT_TRUE(ReadPng(Saved("rain.png"), &rain));
    // The shader covers the room: no pixel keeps the clear colour.
    EXPECT_EQ(Image_CountWrong(rain, [&](int x, int y) { return rain.At(x, y) == kBlack ? 0u : rain.At(x, y); }), 0);
}

} // namespace wendrake_effects
