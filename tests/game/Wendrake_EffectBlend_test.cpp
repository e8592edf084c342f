// The blend-effect package end to end: wendrake_probe runs a room whose
// sprite layer carries the authored effect "_effect_blend" (single layer)
// over a blue background, so the engine's host constructs the package's
// struct and calls its hooks around the layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/PngImage.h"
#include "game/WendrakeProbeRun.h"

namespace wendrake_effect_blend {

using namespace wendrake_probe_run;

constexpr uint32_t kBlue = 0xFF800000;   // 0xAABBGGRR
constexpr uint32_t kOrange = 0xFF004080; // the sprite's blend colour over its white frame
constexpr uint32_t kAdded = 0xFF804080;  // orange added onto blue
constexpr int kSpriteX = 100, kSpriteY = 100, kSpriteW = 16, kSpriteH = 32;

ProbeRoom BlendRoom()
{
    ProbeRoom room;
    datafile::LayerRecord back = datafile::LayerOf("Back", 5, 1, 300);
    back.background.colour = kBlue;
    datafile::LayerRecord blend = datafile::LayerOf("Blend", 6, 3, 200);
    blend.effectEnabled = true;
    blend.effectType = "_effect_blend";
    datafile::LayerSprite sprite;
    sprite.sprite = 0;
    sprite.x = kSpriteX;
    sprite.y = kSpriteY;
    sprite.colour = kOrange;
    sprite.imageSpeed = 0;
    blend.sprites = {sprite};
    room.layers = {back, blend};
    return room;
}

uint32_t Expected(int x, int y, uint32_t onSprite)
{
    const bool inside = x >= kSpriteX && x < kSpriteX + kSpriteW && y >= kSpriteY && y < kSpriteY + kSpriteH;
    return inside ? onSprite : kBlue;
}

class EffectBlendProbe : public testing::Test {
protected:
    void SetUp() override { setenv("XDG_DATA_HOME", game.folder.File("save").c_str(), 1); }
    void TearDown() override { unsetenv("XDG_DATA_HOME"); }
    bool Shot(const std::string& name, Image* image) { return ReadPng(game.folder.File("save/TestGame/" + name), image); }
    ProbeGameRun game;
};

// The layer goes into the package's surface and lands additively. A room
// change frees the surface and both cameras, and the members read -1 until
// the next acting draw makes them again; with the single-layer flag off the
// hooks do nothing and the layer draws plainly; a new target size resizes
// the surface in place and gives the one-to-one camera that view at once.
TEST_F(EffectBlendProbe, TheLayerIsAddedOntoTheTargetAndARoomChangeFreesTheSurfaceAndCameras)
{
    ProbeRoom other;
    other.name = "rm_other";
    // Cameras 25 and 27 are the clone and the one-to-one view the first
    // acting draw makes (the room's own cameras come first).
    const ProbeOutcome run = game.Play({BlendRoom(), other}, "2 shot added.png\n"
                                                            "2 print fx:Blend surf_blend surf_width surf_height clonedcam tempcam g_Blend\n"
                                                            "3 builtin camera_get_view_width 27\n"
                                                            "4 builtin room_goto 1\n"
                                                            "5 builtin surface_exists 1\n"
                                                            "6 builtin camera_get_view_width 25\n"
                                                            "7 builtin camera_get_view_width 27\n"
                                                            "8 builtin room_goto 0\n"
                                                            "9 print fx:Blend surf_blend clonedcam tempcam\n"
                                                            "10 print fx:Blend surf_blend clonedcam tempcam\n"
                                                            "10 set fx:Blend qnAffectsSingleLayerOnly 0\n"
                                                            "12 shot plain.png\n"
                                                            "12 set fx:Blend qnAffectsSingleLayerOnly 1\n"
                                                            "14 builtin surface_resize 0 400 200\n"
                                                            "15 print fx:Blend surf_blend surf_width surf_height\n"
                                                            "15 builtin camera_get_view_width 27\n"
                                                            "16 end\n");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.At(2, "fx:Blend"), "surf_blend=ref surface 1 surf_width=640 surf_height=360 clonedcam=25 tempcam=27 g_Blend=1")
        << run.output;
    EXPECT_EQ(run.At(3, "builtin"), "camera_get_view_width=640");
    EXPECT_EQ(run.At(5, "builtin"), "surface_exists=0");
    EXPECT_EQ(run.At(6, "builtin"), "camera_get_view_width=-1");
    EXPECT_EQ(run.At(7, "builtin"), "camera_get_view_width=-1");
    EXPECT_EQ(run.At(9, "fx:Blend"), "surf_blend=-1 clonedcam=-1 tempcam=-1");
    EXPECT_EQ(run.At(10, "fx:Blend"), "surf_blend=ref surface 2 clonedcam=25 tempcam=27");
    EXPECT_EQ(run.At(15, "fx:Blend"), "surf_blend=ref surface 2 surf_width=400 surf_height=200");
    EXPECT_EQ(run.At(15, "builtin"), "camera_get_view_width=400");
    Image added, plain;
    ASSERT_TRUE(Shot("added.png", &added)) << run.output;
    ASSERT_EQ(added.width, 640);
    EXPECT_EQ(Image_CountWrong(added, [](int x, int y) { return Expected(x, y, kAdded); }), 0);
    ASSERT_TRUE(Shot("plain.png", &plain)) << run.output;
    ASSERT_EQ(plain.width, 640);
    EXPECT_EQ(Image_CountWrong(plain, [](int x, int y) { return Expected(x, y, kOrange); }), 0);
}

} // namespace wendrake_effect_blend
