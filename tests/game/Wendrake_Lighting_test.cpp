// The lighting system: its constructors and shared methods, the ambient
// light, the shadow edges of walls and tiles, and the light map, through
// wendrake_probe.
#include <gtest/gtest.h>

#include "common/PngImage.h"
#include "game/WendrakeProbeRun.h"

namespace wendrake_lighting {

using namespace wendrake_probe_run;
namespace standin = wendrakeprobe::standin;

constexpr int32_t kWall = 30, kLightPar = 36;
constexpr int32_t kModifierShader = 9, kLightShader = 38;

ProbeRoom LitRoom()
{
    ProbeRoom room;
    room.instances = {Placed(standin::kLightingSystem, 100001, 0, 0)};
    return room;
}

class LightingProbe : public ProbeGameRun, public testing::Test {};

TEST_F(LightingProbe, TheGameLightingStartsWithItsAmbientAndSharesMethods)
{
    const ProbeOutcome run = Play({LitRoom()}, "1 print global.lighting render_scale blur_amount surf_temp lights_processed\n"
                                               "1 print global.lighting.ambient alpha modifier modifier_intensity modifier_reveal\n"
                                               "1 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "global.lighting"), "render_scale=0.10 blur_amount=0 surf_temp=-1 lights_processed=0");
    EXPECT_EQ(run.At(1, "global.lighting.ambient"), "alpha=0.55 modifier=desaturate modifier_intensity=1 modifier_reveal=1");
}

// The ambient light's setters clamp; SetRGB truncates each component.
TEST_F(LightingProbe, AmbientSettersClampAlphaAndTruncateColours)
{
    const ProbeOutcome run = Play({LitRoom()}, "1 call global.lighting.ambient SetAlpha -0.2\n1 print global.lighting.ambient alpha\n"
                                               "2 set global.lighting.ambient alpha 0.95\n2 call global.lighting.ambient AdjustAlpha 0.1\n"
                                               "2 call global.lighting.ambient SetRGB 10.9 0 0\n2 print global.lighting.ambient alpha color\n"
                                               "3 call global.lighting.ambient SetModifier none 0.3\n"
                                               "3 print global.lighting.ambient modifier modifier_intensity\n3 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "global.lighting.ambient"), "alpha=0");
    EXPECT_EQ(run.At(2, "global.lighting.ambient"), "alpha=1 color=10");
    EXPECT_EQ(run.At(3, "global.lighting.ambient"), "modifier=none modifier_intensity=0.30");
}

// A second lighting object replaces global.lighting; the new struct finds
// the methods the first one attached, and each object releases the struct
// it made, once, at the end.
TEST_F(LightingProbe, EachLightingObjectReleasesTheStructItMade)
{
    const ProbeOutcome run = Play({LitRoom()}, "1 print global.lighting vb_static\n1 create 40 0 0\n"
                                               "2 print global.lighting vb_static\n2 call global.lighting.ambient SetAlpha 0.25\n"
                                               "2 print global.lighting.ambient alpha\n2 count 40\n3 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.At(1, "global.lighting"), run.At(2, "global.lighting"));
    EXPECT_EQ(run.At(2, "global.lighting.ambient"), "alpha=0.25");
    EXPECT_EQ(run.At(2, "count"), "40=2");
    EXPECT_EQ(run.output.find("vertex_delete_buffer"), std::string::npos) << run.output;
}

// Solid tiles merge greedily into rectangles of four edges (24 vertices):
// a 2 x 3 block is one, an L of three tiles two.
TEST_F(LightingProbe, SolidTilesMergeIntoRectanglesOfFourEdges)
{
    struct Case {
        const char* name;
        std::vector<Cell> cells;
        const char* vertices;
    };
    const Case cases[] = {
        {"block", {{5, 5}, {6, 5}, {5, 6}, {6, 6}, {5, 7}, {6, 7}}, "vb_static=24"},
        {"L", {{10, 5}, {11, 5}, {10, 6}}, "vb_static=48"},
        {"none", {}, "vb_static=0"},
    };
    for (const Case& c : cases) {
        ProbeRoom room = LitRoom();
        room.collision = c.cells;
        const ProbeOutcome run = Play({room}, "1 vertices global.lighting vb_static vb_dynamic\n1 end\n");
        ASSERT_EQ(run.exitCode, 0) << c.name << run.output;
        EXPECT_EQ(run.At(1, "vertices"), std::string(c.vertices) + " vb_dynamic=0") << c.name;
    }
}

// The view is 640 x 360 at the origin, so the region starts at x -640 and a
// wall takes part when its box ends no more than 20 pixels before that.
TEST_F(LightingProbe, WallsWithinTwentyPixelsOfTheRegionCastShadows)
{
    ProbeRoom room = LitRoom();
    room.instances.push_back(Placed(kWall, 100002, -677, 0)); // ends 21 px out
    room.instances.push_back(Placed(kWall, 100003, -676, 0)); // ends 20 px out
    const ProbeOutcome run = Play({room}, "1 vertices global.lighting vb_static\n1 print global.lighting region_x1 region_y1 region_x2 region_y2\n1 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "vertices"), "vb_static=24");
    EXPECT_EQ(run.At(1, "global.lighting"), "region_x1=-640 region_y1=-360 region_x2=1280 region_y2=720");
}

// Circles are inscribed polygons of wall_segments edges (12 by default,
// clamped to 3..64, a fraction kept: 7.5 draws 8); triangles take three.
TEST_F(LightingProbe, WallShapesGiveTheirEdgeCounts)
{
    ProbeRoom room = LitRoom();
    room.instances.push_back(Placed(kWall, 100002, 100, 50));
    const ProbeOutcome run = Play({room}, "1 set 30 wall_shape circle\n1 call global.lighting ForceRebuildStatic\n"
                                          "2 vertices global.lighting vb_static\n2 set 30 wall_segments 7.5\n2 call global.lighting ForceRebuildStatic\n"
                                          "3 vertices global.lighting vb_static\n3 set 30 wall_segments 2\n3 call global.lighting ForceRebuildStatic\n"
                                          "4 vertices global.lighting vb_static\n4 set 30 wall_segments 100\n4 call global.lighting ForceRebuildStatic\n"
                                          "5 vertices global.lighting vb_static\n5 set 30 wall_shape triangle\n5 call global.lighting ForceRebuildStatic\n"
                                          "6 vertices global.lighting vb_static\n6 print global.lighting force_rebuild_static\n6 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(2, "vertices"), "vb_static=72");
    EXPECT_EQ(run.At(3, "vertices"), "vb_static=48");
    EXPECT_EQ(run.At(4, "vertices"), "vb_static=18");
    EXPECT_EQ(run.At(5, "vertices"), "vb_static=384");
    EXPECT_EQ(run.At(6, "vertices"), "vb_static=18");
    EXPECT_EQ(run.At(6, "global.lighting"), "force_rebuild_static=0");
}

// The corners are kept until the wall moves, turns or scales: a new sprite
// alone leaves them as they were.
TEST_F(LightingProbe, AnUnmovedWallKeepsItsCornersThroughASpriteChange)
{
    ProbeRoom room = LitRoom();
    room.instances.push_back(Placed(kWall, 100002, 100, 50));
    const ProbeOutcome run = Play({room}, "1 print 30 cache_corners\n1 set 30 sprite_index 2\n1 call global.lighting ForceRebuildStatic\n"
                                          "2 print 30 cache_corners\n2 set 30 x 101\n2 call global.lighting ForceRebuildStatic\n"
                                          "3 print 30 cache_corners\n3 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "30"), "cache_corners=[ [ 100,50 ],[ 116,50 ],[ 116,82 ],[ 100,82 ] ]");
    EXPECT_EQ(run.At(2, "30"), run.At(1, "30"));
    EXPECT_EQ(run.At(3, "30"), "cache_corners=[ [ 101,50 ],[ 165,50 ],[ 165,66 ],[ 101,66 ] ]");
}

// The blur surface is made only for a blur above 0.01.
TEST_F(LightingProbe, OnlyABlurAboveOneHundredthMakesTheBlurSurface)
{
    const ProbeOutcome run = Play({LitRoom()}, "1 set global.lighting blur_amount 0.01\n2 print global.lighting surf_temp\n"
                                               "2 set global.lighting blur_amount 0.02\n"
                                               "3 print global.lighting surf_temp\n3 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(2, "global.lighting"), "surf_temp=-1");
    EXPECT_NE(run.At(3, "global.lighting"), "surf_temp=-1");
}

// A cookie of 15 frames a second at game speed 60 moves a quarter frame a
// step and wraps from 4 to 0 on its four frames; the light map draws it.
TEST_F(LightingProbe, ACookieAnimatesAtItsSpriteSpeed)
{
    ProbeRoom room = LitRoom();
    room.instances.push_back(Placed(kLightPar, 100002, 200, 100));
    std::string plan = "2 builtin game_get_speed 0\n1 builtin sprite_set_speed 0 15 0\n1 set 36 light_cookie_sprite 0\n1 set 36 cookie_index 3\n";
    for (int f = 2; f <= 6; ++f) plan += std::to_string(f) + " print 36 cookie_index\n";
    plan += "3 builtin sprite_get_uvs 0 5\n4 builtin game_get_speed 1\n";
    const ProbeOutcome run = Play({room}, plan + "6 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(2, "builtin"), "game_get_speed=60");
    EXPECT_EQ(run.At(3, "builtin"), "sprite_get_uvs=[ 0,0,0.25,1,0,0,1,1 ]"); // frame 5 of 4 is frame 1, a 16 x 32 corner of the 64 x 32 page
    EXPECT_EQ(run.At(4, "builtin"), "game_get_speed=16666.67");
    const char* expected[] = {"3.25", "3.50", "3.75", "0", "0.25"};
    for (int f = 2; f <= 6; ++f) EXPECT_EQ(run.At(f, "36"), std::string("cookie_index=") + expected[f - 2]) << "frame " << f;
}

// The player's light hangs 15 units above the player; without a player
// its step stops the game with the engine's error.
TEST_F(LightingProbe, ThePlayerLightFollowsThePlayerAndNeedsOne)
{
    ProbeRoom room = LitRoom();
    room.collision = FloorRow();
    room.instances.push_back(Placed(49, 100002, 64, 288));
    room.instances.push_back(Placed(standin::kPlayerLight, 100003, 0, 0));
    const ProbeOutcome run = Play({room}, "1 print 41 x y light_radius light_color light_fov\n1 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(1, "41"), "x=64 y=273 light_radius=150 light_color=4294967295 light_fov=360");

    ProbeRoom alone = LitRoom();
    alone.instances.push_back(Placed(standin::kPlayerLight, 100003, 0, 0));
    const ProbeOutcome lost = Play({alone}, "3 end\n");
    EXPECT_EQ(lost.exitCode, 1) << lost.output;
    EXPECT_NE(lost.output.find("Unable to find any instance for object index '49' name 'obj_player'"), std::string::npos) << lost.output;
    EXPECT_NE(lost.output.find("qnl_Object_obj_player_light_Step_0"), std::string::npos) << lost.output;
}

// A grey scene lit through the game's "desaturate" modifier at alpha 0.55:
// unlit and shadowed pixels show the scene's luma times the ambient level
// 114/255, lit ones more; a wall column at x 320..336 shadows a light left
// of it, and a second light right of the wall lights its side.
TEST_F(LightingProbe, TheLightMapShadowsEachLightByItsOwnWalls)
{
    ProbeRoom room = LitRoom();
    room.background = 0xFF808080;
    for (int32_t row = 0; row < 23; ++row) room.collision.push_back({20, row});
    room.instances.push_back(Placed(kLightPar, 100002, 290, 180));
    const ProbeOutcome one = Play({room}, "3 shot one.png\n4 end\n");
    ASSERT_EQ(one.exitCode, 0) << one.output;
    room.instances.push_back(Placed(kLightPar, 100003, 380, 180));
    const ProbeOutcome two = Play({room}, "3 shot two.png\n4 end\n");
    ASSERT_EQ(two.exitCode, 0) << two.output;
    Image first, second;
    ASSERT_TRUE(ReadPng(Saved("one.png"), &first));
    ASSERT_TRUE(ReadPng(Saved("two.png"), &second));
    ASSERT_EQ(first.width, 640);
    auto red = [](const Image& image, int x, int y) { return int(image.At(x, y) & 0xFF); };
    const int ambient = int(128 * 114 / 255.0); // the grey's luma under the unlit light map
    EXPECT_NEAR(red(first, 20, 20), ambient, 2);
    EXPECT_GT(red(first, 280, 180), ambient + 40);
    EXPECT_NEAR(red(first, 360, 180), ambient, 2); // behind the wall, seen from the light
    EXPECT_GT(red(second, 360, 180), ambient + 40);  // the second light's own side
    EXPECT_NEAR(red(second, 20, 20), ambient, 2);
}

// The modifier pass over a coloured scene (red 224, green 128, blue 32)
// under a white light at (480, 240): a name that is none of the modifiers
// gives scene x light, "desaturate" the scene's luma (146) x light, both at
// the unlit level 114/255 far from the light; at the light's full centre
// reveal 1 sheds the modifier and shows the scene unchanged.
TEST_F(LightingProbe, TheModifierRecoloursTheUnlitSceneAndFullLightRevealsIt)
{
    struct Case {
        const char* modifier;
        int unlit[3];
    };
    const Case cases[] = {{"Desaturate", {100, 57, 14}}, {"desaturate", {65, 65, 65}}};
    ProbeRoom room = LitRoom();
    room.background = 0xFF2080E0;
    room.instances.push_back(Placed(kLightPar, 100002, 480, 240));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modifier);
        const ProbeOutcome run = Play({room}, std::string("1 call global.lighting.ambient SetModifier ") + c.modifier +
                                                  " 1\n1 set 36 light_color 4294967295\n3 shot lit.png\n4 end\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Image image;
        ASSERT_TRUE(ReadPng(Saved("lit.png"), &image)) << run.output;
        auto channel = [&](int x, int y, int c) { return int(image.At(x, y) >> (8 * c) & 0xFF); };
        const int scene[3] = {224, 128, 32};
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(channel(40, 40, k), c.unlit[k], 2) << "channel " << k;
            EXPECT_NEAR(channel(480, 240, k), scene[k], 2) << "channel " << k;
        }
    }
}

// The modifier's pass writes the whole view opaque, so it draws without
// blending (the pixel tests above show what it gives); the light squares
// of the map add up blended, on the frames before and after it.
TEST_F(LightingProbe, TheModifierPassAloneDrawsUnblended)
{
    struct Row {
        int frame, shader;
        const char* blend;
    };
    const Row rows[] = {{3, kLightShader, "on"}, {4, kModifierShader, "off"}, {5, kLightShader, "on"}};
    environment.push_back("WENDRAKE_PROBE_DEVICE=capture");
    ProbeRoom room = LitRoom();
    room.instances.push_back(Placed(kLightPar, 100002, 480, 240));
    std::string plan;
    for (const Row& row : rows) plan += std::to_string(row.frame) + " uniforms " + std::to_string(row.shader) + " !blend\n";
    const ProbeOutcome run = Play({room}, plan + "5 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const Row& row : rows) EXPECT_EQ(run.At(row.frame, "uniforms"), std::string("batches=1 !blend=") + row.blend) << "frame " << row.frame;
}

} // namespace wendrake_lighting
