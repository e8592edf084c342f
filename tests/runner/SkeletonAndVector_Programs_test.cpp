// Vector sprites and a skeleton in one game run of `quarnel`: sprite 0 is
// the body-and-arm skeleton of SkeletonPage.h, 1 "spr_hat" (the page's
// white block), 2 and 3 the vector sprites of VectorSpritePictures.h. The
// one instance shows the skeleton at (48, 8). Its step sets "walk", makes
// the attachment "hat" from spr_hat on the spare slot, colours that slot
// yellow, and once drawn prints the cache's size and the arm's bone
// state. The draw event draws the two vector sprites and the instance into
// a surface that the step saves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/PixelColours.h"
#include "datafile/Sprites.h"
#include "runner/GameFixture.h"
#include "runner/ScriptPrint.h"
#include "runner/SkeletonPage.h"
#include "runner/VectorSpritePictures.h"

namespace skeleton_and_vector_programs {

using namespace vector_sprite_pictures;

constexpr int kSurfaceWidth = 64;
constexpr int kSurfaceHeight = 16;
constexpr int kSkeletonX = 48;
constexpr int kSkeletonY = 8;

const Expr kSurface = Global("s");
const Expr kBone = Global("bone");

Expr Key(const Expr& map, const std::string& key) { return Call("ds_map_find_value", {map, Str(key)}); }
std::string SetSelf(const std::string& name, const Expr& value) { return value.code + "pop.v.v $" + name + "$ {imm=-1 noindex}\n"; }

const std::string kCreate = Store("n", Int(0)) + Store("s", Call("surface_create", {Int(kSurfaceWidth), Int(kSurfaceHeight)})) +
                            SetSelf("sprite_index", Int(0)) + SetSelf("x", Int(kSkeletonX)) + SetSelf("y", Int(kSkeletonY)) + "exit.i\n";

const std::string kDraw = Do(Call("surface_set_target", {kSurface})) + Do(Call("draw_clear_alpha", {Int(0), Int(0)})) +
                          Do(Call("draw_sprite", {Int(2), Int(0), Int(0), Int(0)})) + Do(Call("draw_sprite", {Int(3), Int(0), Int(20), Int(0)})) +
                          Do(Call("draw_self", {})) + Do(Call("surface_reset_target", {})) + "exit.i\n";

// 0x00FFFF is yellow: red and green full.
std::string SkeletonStep()
{
    const Expr hat = Call("skeleton_attachment_create", {Str("hat"), Int(1), Int(0), Int(2), Int(2), Int(1), Int(1), Int(0)});
    return Print("animation", {Call("skeleton_animation_set", {Str("walk")}), Call("skeleton_animation_get", {})}) +
           Print("attachment", {hat, Call("skeleton_attachment_set", {Str("extra"), Str("hat")}),
                                Call("skeleton_attachment_get", {Str("extra"), Int(0)})}) +
           Print("colour", {Call("skeleton_slot_colour_set", {Str("extra"), Int(0x00FFFF), Int(1)}), Call("skeleton_slot_colour_get", {Str("extra")})});
}

// Once drawn, the pose is worked out: the arm's world place in the room.
std::string PrintBoneState()
{
    return Store("bone", Call("ds_map_create", {})) +
           Print("bone", {Call("skeleton_bone_state_get", {Str("arm"), kBone}), Key(kBone, "x"), Key(kBone, "worldX"), Key(kBone, "worldY")});
}

const std::string kStep = kCountFrame + AtFrame(1, SkeletonStep()) +
                          AtFrame(3, Do(Call("surface_save", {kSurface, Str("both.png")})) +
                                         Print("cache", {Call("vector_sprite_cache_get_used", {})}) + PrintBoneState()) +
                          AtFrame(4, Do(Call("game_end", {}))) + "exit.i\n";

void WriteGame(const std::string& path)
{
    datafile::DataFile file;
    AddOneRoomGame(file, kSurfaceWidth, kSurfaceHeight);
    const std::vector<datafile::Label> entries = AddSkeletonPage(file, kWhite);
    datafile::Sprites_AddChunk(file, {SkeletonSpriteRecord(SkeletonOnPage(), 30, 0), HatSpriteRecord(), VectorSquaresSprite(), MaskedFrameSprite()},
                               entries);
    AddOneObjectRoom(file, {kCreate, kDraw, kStep}, kSurfaceWidth, kSurfaceHeight);
    file.WriteTo(path);
}

// ---- the picture worked out by hand ----

// The skeleton at (48, 8): the red 16 x 16 body around it, the green 8 x 4
// arm to its right, the yellow 4 x 4 hat on top of the body's centre. Each
// shape's interior is exact; the pixels along its edges are left open.
WantedPixel SkeletonPixel(int x, int y)
{
    struct Shape {
        int left, top, right, bottom;
        uint32_t colour;
    };
    const int cx = kSkeletonX, cy = kSkeletonY;
    const Shape shapes[] = {{cx - 2, cy - 2, cx + 2, cy + 2, kYellow}, {cx - 8, cy - 8, cx + 8, cy + 8, kRed}, {cx + 8, cy - 2, cx + 16, cy + 2, kGreen}};
    for (const Shape& s : shapes) {
        if (x > s.left && x < s.right - 1 && y > s.top && y < s.bottom - 1) return {s.colour};
        if (x >= s.left - 1 && x <= s.right && y >= s.top - 1 && y <= s.bottom) return {0, WantedPixel::Open};
    }
    return {kClear};
}

WantedPixel Expected(int x, int y)
{
    if (x < 20) return VectorSquaresPixel(x, y);
    if (x < 36) return {MaskedFramePixel(x - 20, y)};
    return SkeletonPixel(x, y);
}

TEST(SkeletonAndVectorProgram, ASkeletonWithAnAttachmentDrawsBesideMaskedAndGradientVectorSprites)
{
    TempFolder folder;
    WriteGame(folder.File("game.win"));
    const ProgramRun run = RunSkeletonGame(folder);
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_EQ(LinesStartingWith(run.output, {"animation ", "attachment ", "colour ", "cache ", "bone "}),
              (std::vector<std::string>{
                  "animation 1 walk",
                  "attachment 1 1 hat",
                  // 0xFF00FFFF: opaque yellow as the slot reads it.
                  "colour 1 4278255615",
                  "cache " + std::to_string(kVectorSquaresCacheBytes + kMaskedFrameCacheBytes),
                  "bone 1 8 " + std::to_string(kSkeletonX + 8) + " " + std::to_string(kSkeletonY),
              }))
        << run.output;
    ExpectPicture(folder.File("save/TestGame/both.png"), kSurfaceWidth, kSurfaceHeight, Expected, run.output);
}

} // namespace skeleton_and_vector_programs
