// The shader-drawn backgrounds, the cave and level renderers and the CRT
// screen, through wendrake_probe's screenshots and printed variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/PngImage.h"
#include "game/WendrakeProbeRun.h"

namespace wendrake_renderers {

using namespace wendrake_probe_run;
namespace standin = wendrakeprobe::standin;

class RendererProbe : public ProbeGameRun, public testing::Test {
protected:
    Image Shot(const ProbeRoom& room, const std::string& plan = "")
    {
        const ProbeOutcome run = Play({room}, plan + "8 shot shot.png\n9 end\n");
        EXPECT_EQ(run.exitCode, 0) << run.output;
        Image image;
        EXPECT_TRUE(ReadPng(Saved("shot.png"), &image)) << run.output;
        return image;
    }
};

ProbeRoom GreyRoom(std::vector<datafile::RoomInstance> instances)
{
    ProbeRoom room;
    room.background = 0xFF808080;
    room.collision = {{4, 4}}; // a white tile at (64, 64)
    room.instances = std::move(instances);
    return room;
}

// The CRT draws the application surface itself: at weights 0 it gives the
// picture back unchanged; at the game's weights the mask darkens columns.
TEST_F(RendererProbe, TheCrtAtWeightsZeroReturnsItsInput)
{
    const Image plain = Shot(GreyRoom({}));
    const Image flat = Shot(GreyRoom({Placed(standin::kCrtShader, 100001, 0, 0)}),
                            "1 set 47 crt_distortion 0\n1 set 47 crt_scanlines 0\n1 set 47 crt_mask 0\n");
    const Image crt = Shot(GreyRoom({Placed(standin::kCrtShader, 100001, 0, 0)}));
    ASSERT_EQ(plain.width, 640);
    ASSERT_EQ(flat.width, 640);
    EXPECT_EQ(Image_CountWrong(flat, [&](int x, int y) { return plain.At(x, y); }), 0);
    EXPECT_NE(crt.At(320, 181), plain.At(320, 181));
}

// Both backgrounds cover the whole view with their own colours.
TEST_F(RendererProbe, ShaderBackgroundsCoverTheView)
{
    for (int32_t object : {standin::kBackground, standin::kBackgroundAct2}) {
        std::vector<datafile::RoomInstance> instances = {Placed(object, 100001, 0, 0)};
        // Act 2's background reads the gameplay camera, which frames a player.
        objects.realCamera = objects.standInPlayer = object == standin::kBackgroundAct2;
        if (objects.realCamera) instances.insert(instances.begin(), {Placed(49, 100002, 320, 180), Placed(4, 100003, 0, 0)});
        const Image image = Shot(GreyRoom(instances));
        ASSERT_GT(image.width, 0) << object;
        int grey = 0;
        for (int y = 0; y < image.height; y += 7)
            for (int x = 0; x < image.width; x += 7) grey += image.At(x, y) == 0xFF808080u;
        EXPECT_EQ(grey, 0) << object;
    }
}

// A block of ground, 10 x 4 tiles at (160, 224), every other tile mirrored,
// flipped or turned (still solid), and the stand-in player high up on the
// right, away from it.
constexpr int32_t kBlockLeft = 160, kBlockTop = 224, kBlockRight = 320, kBlockBottom = 288;
constexpr int32_t kPlayerX = 480, kPlayerY = 100;

ProbeRoom GroundRoom(int32_t renderer)
{
    ProbeRoom room;
    room.background = 0xFF808080;
    for (int32_t column = kBlockLeft / 16; column < kBlockRight / 16; ++column)
        for (int32_t row = kBlockTop / 16; row < kBlockBottom / 16; ++row) {
            const uint32_t flags[] = {0, 0x10000000u, 0x20000000u, 0x40000000u};
            room.collision.push_back({column, row, 1 | flags[(column + row) % 4]});
        }
    room.instances = {Placed(49, 100001, kPlayerX, kPlayerY), Placed(renderer, 100002, 0, 0)};
    return room;
}

// How many cells a room pixel's cell lies from the block's cells (0 in it).
int CellsFromBlock(int x, int y)
{
    const int column = x / 16, row = y / 16;
    const int dx = std::max({kBlockLeft / 16 - column, 0, column - (kBlockRight / 16 - 1)});
    const int dy = std::max({kBlockTop / 16 - row, 0, row - (kBlockBottom / 16 - 1)});
    return std::max(dx, dy);
}

// Every pixel of a solid cell shows ground, not what lies under the
// renderer (the background, or the collision layer's own tiles where the
// ground is missing); every pixel of an open cell two cells from the
// ground shows the background exactly: in the level
// everywhere, in a cave where the player has cleared the fog (around its
// feet). Far from the player the fog covers the cave: every open cell,
// the ground's neighbours too, in the one colour of fog over open cave,
// and the ground in another (the rock lies under it).
TEST_F(RendererProbe, SolidCellsShowGroundAndOpenCellsTheBackground)
{
    struct Case {
        const char* name;
        int32_t object;
        bool fog;
    };
    const Case cases[] = {{"two-pass cave", standin::kCaveRendererNew, true},
                          {"one-pass cave", standin::kCaveRendererOld, true},
                          {"level", standin::kLevelRenderer, false}};
    objects.standInPlayer = true;
    ProbeRoom bare = GroundRoom(standin::kLevelRenderer);
    bare.instances.pop_back();
    const Image beneath = Shot(bare);
    ASSERT_GT(beneath.width, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProbeOutcome run = Play({GroundRoom(c.object)}, "1 print 49 bbox_left bbox_top bbox_right bbox_bottom\n8 shot shot.png\n9 end\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Image image;
        ASSERT_TRUE(ReadPng(Saved("shot.png"), &image)) << run.output;
        int left = 0, top = 0, right = 0, bottom = 0;
        ASSERT_EQ(std::sscanf(run.At(1, "49").c_str(), "bbox_left=%d bbox_top=%d bbox_right=%d bbox_bottom=%d", &left, &top, &right, &bottom), 4)
            << run.output;
        // The player's own sprite is drawn too.
        auto onPlayer = [&](int x, int y) { return x >= left - 1 && x <= right + 1 && y >= top - 1 && y <= bottom + 1; };
        auto fromFeet = [&](int x, int y) { return std::hypot(x - kPlayerX, y - bottom); };
        constexpr uint32_t kBackground = 0xFF808080u;
        // The room's top left corner lies in the fog, far from the player and the ground.
        const uint32_t openFog = image.At(0, 0);
        if (c.fog) {
            EXPECT_NE(openFog, kBackground);
        }
        int ground = 0, groundWrong = 0, open = 0, openWrong = 0, fogged = 0, foggedWrong = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const uint32_t pixel = image.At(x, y);
                const int cells = CellsFromBlock(x, y);
                if (cells == 0) {
                    ++ground;
                    groundWrong += pixel == beneath.At(x, y) || (c.fog && pixel == openFog);
                } else if (onPlayer(x, y)) {
                    continue;
                } else if (cells >= 2 && (!c.fog || fromFeet(x, y) <= 10)) {
                    ++open;
                    openWrong += pixel != kBackground;
                } else if (c.fog && fromFeet(x, y) >= 60) {
                    ++fogged;
                    foggedWrong += pixel != openFog;
                }
            }
        EXPECT_EQ(ground, 10 * 4 * 16 * 16);
        EXPECT_EQ(groundWrong, 0);
        EXPECT_GT(open, 200);
        EXPECT_EQ(openWrong, 0);
        if (c.fog) {
            EXPECT_GT(fogged, 100000);
            EXPECT_EQ(foggedWrong, 0);
        }
    }
}

// The grass texel under the player's cut: growth 8 a step from black, 0 on
// the step Z is pressed (held on, it cuts no more), the side faced in green
// and blue once cut; a cut facing the other way over the first keeps its
// own green.
TEST_F(RendererProbe, ZCutsTheGrassOnItsPressStepOnly)
{
    objects.standInPlayer = true;
    ProbeRoom room = GroundRoom(standin::kLevelRenderer);
    room.instances[0] = Placed(49, 100001, 320, 200);
    // Texel of room x 328 in the cut's top row (16 above the feet): the
    // filled rectangle stops short of its bottom row.
    std::string plan;
    for (int frame = 2; frame <= 9; ++frame) plan += std::to_string(frame) + " pixel 53 grass_surf 82 BOTTOM\n";
    plan += "5 set 49 x 360\n5 set 49 image_xscale -1\n9 end\n";
    std::vector<PlaybackFrame> input(9);
    for (int frame : {3, 4, 6}) input[size_t(frame - 1)].held = {90};
    // The feet's row comes from the first run; the texel reads need it.
    const ProbeOutcome first = Play({room}, "1 print 49 bbox_bottom\n1 end\n");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const int32_t bottom = std::atoi(first.At(1, "49").substr(std::string("bbox_bottom=").size()).c_str());
    const std::string row = std::to_string((bottom - 16) / 16);
    for (size_t at; (at = plan.find("BOTTOM")) != std::string::npos;) plan.replace(at, 6, row);
    const ProbeOutcome run = Play({room}, plan, input);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    auto texel = [&](int frame) {
        const std::string text = run.At(frame, "pixel");
        return text.starts_with("grass_surf=") ? uint32_t(std::strtoul(text.substr(11).c_str(), nullptr, 10)) : 0xDEADu;
    };
    struct Expect {
        int frame;
        uint32_t abgr;
    };
    const Expect expected[] = {
        {2, 0xFF000010u}, // grown twice from black, never cut
        {3, 0xFFFFFF00u}, // cut facing right: green 255, blue 255
        {4, 0xFFFFFF08u}, // Z still held: no cut, regrowing
        {5, 0xFFFFFF10u},
        {6, 0xFFFF0000u}, // cut facing left from x 360: covers x 304 to 336, green 0
        {7, 0xFFFF0008u},
        {9, 0xFFFF0018u},
    };
    for (const Expect& e : expected) EXPECT_EQ(texel(e.frame), e.abgr) << "frame " << e.frame << "\n" << run.output;
}

// The reveal surface covers the room at a texel per 4 pixels, at least one;
// one fade every 6 steps leaves 5 % after 3 seconds at the room's speed,
// the opacity never below 0.02.
TEST_F(RendererProbe, TheRevealFadeFollowsTheRoomSpeed)
{
    struct Case {
        int32_t speed, width, height;
        const char* expected;
    };
    const Case cases[] = {
        {60, 640, 360, "reveal_w=160 reveal_h=90 reveal_decay_alpha=0.10"},
        {2, 640, 360, "reveal_w=160 reveal_h=90 reveal_decay_alpha=0.95"},
        {600, 640, 360, "reveal_w=160 reveal_h=90 reveal_decay_alpha=0.02"},
        {60, 1, 1, "reveal_w=1 reveal_h=1 reveal_decay_alpha=0.10"},
    };
    for (const Case& c : cases) {
        ProbeRoom room;
        room.width = c.width;
        room.height = c.height;
        // The renderer is made after the game's speed is set.
        const ProbeOutcome run = Play({room}, "1 builtin game_set_speed " + std::to_string(c.speed) +
                                                  " 0\n1 create 51 0 0\n2 print 51 reveal_w reveal_h reveal_decay_alpha\n2 end\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.At(2, "51"), c.expected) << c.speed << " " << c.width;
    }
}

// Z in a level without a player is the engine's missing-instance error,
// as the renderer reads the player's position unchecked.
TEST_F(RendererProbe, ZWithoutAPlayerIsTheMissingInstanceError)
{
    ProbeRoom room = GroundRoom(standin::kLevelRenderer);
    room.instances.erase(room.instances.begin());
    const ProbeOutcome run = Play({room}, "5 end\n", {{}, {{90}}});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Unable to find any instance for object index '49' name 'obj_player'"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("qnl_Object_obj_level_renderer_Step_0"), std::string::npos) << run.output;
}

// A room without the collision layer: the renderers make no surface and
// draw nothing; the background shows everywhere.
TEST_F(RendererProbe, WithoutTheCollisionLayerTheRenderersDrawNothing)
{
    for (int32_t object : {standin::kCaveRendererNew, standin::kCaveRendererOld, standin::kLevelRenderer}) {
        ProbeRoom room;
        room.background = 0xFF808080;
        room.instances = {Placed(object, 100001, 0, 0)};
        room.collisionLayer = false;
        const ProbeOutcome run = Play({room}, "2 print " + std::to_string(object) + " tile_size collision_surf\n8 shot shot.png\n9 end\n");
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.At(2, std::to_string(object)), "tile_size=-1 collision_surf=-1") << object;
        Image image;
        ASSERT_TRUE(ReadPng(Saved("shot.png"), &image)) << run.output;
        EXPECT_EQ(Image_CountWrong(image, [](int, int) { return 0xFF808080u; }), 0) << object;
    }
}

// Every uniform and sampler the scripts look up is live in its program: a
// name the GLSL compiler dropped would read -1 and its value go nowhere.
TEST_F(RendererProbe, EveryInputTheScriptsLookUpIsLiveInItsShader)
{
    struct Lookup {
        int32_t shader;
        const char* kind;
        const char* name;
    };
    const Lookup lookups[] = {
        {17, "shader_get_uniform", "iTime"},       {17, "shader_get_uniform", "u_camPos"},     {17, "shader_get_uniform", "u_camSize"},
        {17, "shader_get_uniform", "u_mapSize"},   {17, "shader_get_uniform", "u_tileSize"},   {17, "shader_get_uniform", "u_playerPos"},
        {17, "shader_get_uniform", "u_revealDiv"}, {17, "shader_get_uniform", "u_revealSize"}, {17, "shader_get_sampler_index", "u_maskTex"},
        {17, "shader_get_sampler_index", "u_revealTex"},
        {18, "shader_get_uniform", "iTime"},       {18, "shader_get_uniform", "u_camPos"},     {18, "shader_get_uniform", "u_camSize"},
        {18, "shader_get_uniform", "u_mapSize"},   {18, "shader_get_uniform", "u_tileSize"},   {18, "shader_get_uniform", "u_playerPos"},
        {18, "shader_get_uniform", "u_revealDiv"}, {18, "shader_get_uniform", "u_revealSize"}, {18, "shader_get_sampler_index", "u_maskTex"},
        {18, "shader_get_sampler_index", "u_revealTex"},
        {27, "shader_get_uniform", "iTime"},       {27, "shader_get_uniform", "u_camPos"},     {27, "shader_get_uniform", "u_mapSize"},
        {27, "shader_get_uniform", "u_camSize"},   {27, "shader_get_uniform", "u_playerPos"},  {27, "shader_get_sampler_index", "u_maskTex"},
        {27, "shader_get_sampler_index", "u_grassTex"},
        {25, "shader_get_uniform", "u_resolution"}, {25, "shader_get_uniform", "u_time"},      {25, "shader_get_uniform", "u_appear"},
        {55, "shader_get_uniform", "u_time"},       {55, "shader_get_uniform", "u_dissolve_progress"},
    };
    // One lookup a frame: the probe prints each under its frame.
    std::string plan;
    int frame = 0;
    for (const Lookup& l : lookups) plan += std::to_string(++frame) + " builtin " + l.kind + " " + std::to_string(l.shader) + " " + l.name + "\n";
    plan += std::to_string(frame) + " end\n";
    const ProbeOutcome run = Play({GreyRoom({})}, plan);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    frame = 0;
    for (const Lookup& l : lookups) {
        const std::string answer = run.At(++frame, "builtin");
        const std::string prefix = std::string(l.kind) + "=";
        ASSERT_TRUE(answer.starts_with(prefix)) << answer;
        EXPECT_GE(std::atoi(answer.substr(prefix.size()).c_str()), 0) << "shader " << l.shader << " " << l.name;
    }
}

} // namespace wendrake_renderers
