// Collision masks and nine-slice sprites end to end, in `quarnel`.
//
// Collisions: a 16 x 16 sprite whose stored mask is solid on its left half
// only. A still instance stands at x 20 (solid 20..28); a walker starts at
// x 34, its box already over the still one's, and walks left 2 pixels a
// step. Its collision event prints the step and its x: only once the solid
// halves meet (x 26), unless the controller first makes the sprite's masks
// rectangles with sprite_collision_mask.
//
// Nine-slices: a 12 x 12 sprite whose settings come with the sprite record
// (borders of 4, all stretched), drawn by two instances scaled to 36 x 24,
// the second mirrored; the screen saved and compared with the slices worked
// out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "common/PixelColours.h"
#include "common/PngImage.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "datafile/Sprites.h"
#include "datafile/Textures.h"
#include "runner/GameFixture.h"
#include "runner/NineSlicePanel.h"
#include "runner/ScriptExpr.h"

namespace masks_programs {

Expr Self(const std::string& name) { return {"push.v $" + name + "$ {imm=-1 noindex}\n"}; }
std::string SetSelf(const std::string& name, const Expr& value) { return value.code + "pop.v.v $" + name + "$ {imm=-1 noindex}\n"; }
Expr Plus(const Expr& a, int n) { return {a.code + "push.i " + std::to_string(n) + "\nadd.i.v\n"}; }
std::string SetMember(const Expr& object, const std::string& name, const Expr& value)
{
    return object.code + value.code + "pop.v.v $" + name + "$ {imm=-9 noindex}\n";
}

class MaskProgram : public testing::Test {
protected:
    ProgramRun Run()
    {
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        return RunProgram("timeout", folder.Path(),
                          {"30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-noaudio", "-jsonErrors"}, folder.File("errors.txt"));
    }
    TempFolder folder;
};

// ---- collisions ----

void AddHalfSolidSprite(datafile::DataFile& file)
{
    datafile::SpriteRecord sprite;
    sprite.name = "spr_half";
    sprite.maskCount = 1;
    for (int row = 0; row < 16; ++row) sprite.maskBytes.insert(sprite.maskBytes.end(), {0xFF, 0x00});
    AddSquareSprite(file, sprite, 16, 0xFF0000FFu);
}

// Objects: 0 still, 1 walker, 2 controller (ends the game after 5 steps).
void WriteCollisionGame(const std::string& path, const std::string& controllerCreate, const std::string& walkerCreate)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.windowWidth = 64;
    general.windowHeight = 32;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    AddHalfSolidSprite(file);
    const std::vector<std::string> codes = {
        SetSelf("x", Plus(Self("x"), -2)) + "exit.i\n", // 0 walker step
        Do(Call("$PRINT", {Str("hit ")})) + Do(Call("$PRINT", {Global("steps")})) + Do(Call("$PRINT", {Str(" ")})) +
            Do(Call("$PRINT", {Self("x")})) + Do(Call("$PRINT", {Str("\\n")})) + "exit.i\n", // 1 walker meets still
        Store("steps", Int(0)) + controllerCreate + "exit.i\n",                           // 2 controller create
        Store("steps", Plus(Global("steps"), 1)) + Global("steps").code +            // 3 controller end step
            "push.i 5\nset.i.v {cmp=eq}\nbf done\n" + Do(Call("game_end", {})) + "done: exit.i\n",
        walkerCreate + "exit.i\n", // 4 walker create
    };
    WriteAssembledCode(file, codes,
                       {{"qnl_Object_walker_Step_0", 0, 0, 0, 0},
                        {"qnl_Object_walker_Collision_still", 1, 0, 0, 0},
                        {"qnl_Object_ctl_Create_0", 2, 0, 0, 0},
                        {"qnl_Object_ctl_Step_2", 3, 0, 0, 0},
                        {"qnl_Object_walker_Create_0", 4, 0, 0, 0}},
                       1);
    datafile::ObjectRecord still, walker, controller;
    still.name = "still";
    still.sprite = 0;
    walker.name = "walker";
    walker.sprite = 0;
    walker.events = {{0, 0, 4}, {3, 0, 0}, {4, 0, 1}};
    controller.name = "ctl";
    controller.events = {{0, 0, 2}, {3, 2, 3}};
    datafile::Objects_AddChunk(file, {still, walker, controller}, 17);
    datafile::RoomRecord room;
    room.width = 64;
    room.height = 32;
    room.instances = {PlacedInstance(0, 100001, 20), PlacedInstance(1, 100002, 34), PlacedInstance(2, 100003, 0)};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

std::vector<std::string> HitLines(const std::string& output) { return LinesStartingWith(output, {"hit "}); }

TEST_F(MaskProgram, OverlappingBoxesCollideOnlyWhereTheMasksMeet)
{
    // The walker is at its start - 2 (steps + 1) when the collision pass
    // runs; the still instance's solid half ends at x 28. Reals print with
    // two decimals.
    const std::string halfPixelBack = SetSelf("x", {Self("x").code + "push.d 0.5\nsub.d.v\n"});
    const std::string rectangles =
        Do(Call("sprite_collision_mask", {Int(0), Bool(false), Int(2), Int(0), Int(0), Int(15), Int(15), Int(1), Int(0)}));
    const struct {
        const char* what;
        std::string controllerCreate, walkerCreate;
        std::vector<std::string> hits;
    } rows[] = {
        {"whole pixels: from x 26, where the solid halves meet", "", "", {"hit 3 26", "hit 4 24"}},
        {"half a pixel over: the shared pixel centre at 27.5 is solid in both", "", halfPixelBack, {"hit 2 27.50", "hit 3 25.50", "hit 4 23.50"}},
        {"rectangle masks from sprite_collision_mask: wherever the boxes overlap", rectangles, "",
         {"hit 0 32", "hit 1 30", "hit 2 28", "hit 3 26", "hit 4 24"}},
    };
    for (const auto& row : rows) {
        WriteCollisionGame(folder.File("game.win"), row.controllerCreate, row.walkerCreate);
        const ProgramRun run = Run();
        ASSERT_EQ(run.exitCode, 0) << row.what << run.output << folder.Read("errors.txt");
        EXPECT_EQ(HitLines(run.output), row.hits) << row.what << run.output;
    }
}

// ---- nine-slices ----

constexpr int kScreenWidth = 96;
constexpr int kScreenHeight = 40;
using nineslicepanel::FramePixels;

// The frame drawn 36 x 24 with unscaled borders, at drawn (u, v).
uint32_t SlicedPixel(int u, int v) { return nineslicepanel::StretchedPixel(u, v, 36, 24); }

// The plain panel at (8, 8) and the mirrored one whose origin, its top-left
// corner, is at (92, 8): it covers 56..92 with its image's left at 92.
uint32_t ExpectedScreen(int x, int y)
{
    if (y < 8 || y >= 32) return kBlack;
    if (x >= 8 && x < 44) return SlicedPixel(x - 8, y - 8);
    if (x >= 56 && x < 92) return SlicedPixel(91 - x, y - 8);
    return kBlack;
}

// The controller draws with `controllerDraw` when one is given.
void WriteNineSliceGame(const std::string& path, const std::string& controllerDraw = "")
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.windowWidth = kScreenWidth;
    general.windowHeight = kScreenHeight;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    datafile::PageEntryRecord frame;
    frame.sourceWidth = frame.sourceHeight = 12;
    frame.targetWidth = frame.targetHeight = 12;
    frame.boundingWidth = frame.boundingHeight = 12;
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {frame});
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodePng(12, 12, FramePixels()), 12, 12, 0}});
    datafile::SpriteRecord sprite;
    sprite.name = "spr_panel";
    sprite.width = sprite.height = 12;
    sprite.bboxRight = sprite.bboxBottom = 11;
    sprite.frames = {0};
    sprite.version = 3;
    sprite.nineSlice = datafile::NineSliceRecord{4, 4, 4, 4, true, {0, 0, 0, 0, 0}};
    datafile::Sprites_AddChunk(file, {sprite}, entries);
    const std::string createCode = "push.i 0\nconv.i.v\npop.v.v $n$ {imm=-5 noindex}\nexit.i\n";
    std::vector<std::string> texts = {createCode, kShotAtThreeEndAtFiveStep};
    std::vector<datafile::CodeEntry> code = {{"qnl_Object_ctl_Create_0", 0, 0, 0, 0}, {"qnl_Object_ctl_Step_0", 1, 0, 0, 0}};
    datafile::ObjectRecord panel, controller;
    panel.name = "obj_panel";
    panel.sprite = 0;
    controller.name = "ctl";
    controller.events = {{0, 0, 0}, {3, 0, 1}};
    if (!controllerDraw.empty()) {
        texts.push_back(controllerDraw);
        code.push_back({"qnl_Object_ctl_Draw_0", 2, 0, 0, 0});
        controller.events.push_back({8, 0, 2});
    }
    WriteAssembledCode(file, texts, code, 1);
    datafile::Objects_AddChunk(file, {panel, controller}, 17);
    datafile::RoomRecord room;
    room.width = kScreenWidth;
    room.height = kScreenHeight;
    room.instances = {PlacedInstance(0, 100001, 8, 8, 3, 2), PlacedInstance(0, 100002, 92, 8, -3, 2), PlacedInstance(1, 100003, 0, 0)};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

TEST_F(MaskProgram, ANineSliceSpriteDrawnStretchedKeepsItsBordersAndMirrorsAboutItsOrigin)
{
    WriteNineSliceGame(folder.File("game.win"));
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    ASSERT_EQ(image.width, kScreenWidth);
    ASSERT_EQ(image.height, kScreenHeight);
    EXPECT_EQ(Image_CountWrong(image, &ExpectedScreen), 0);
}

// The draws that place a frame by its parts or corners refuse a sprite
// whose nine-slice drawing is on, as an uncaught error.
TEST_F(MaskProgram, DrawsByPartsOrCornersRefuseANineSliceSprite)
{
    const Expr s = Int(0), f = Int(0);
    const struct {
        const char* draw;
        Expr call;
    } rows[] = {
        {"draw_sprite_part", Call("draw_sprite_part", {s, f, Int(0), Int(0), Int(4), Int(4), Int(0), Int(0)})},
        {"draw_sprite_tiled", Call("draw_sprite_tiled", {s, f, Int(0), Int(0)})},
        {"draw_sprite_general", Call("draw_sprite_general", {s, f, Int(0), Int(0), Int(4), Int(4), Int(0), Int(0), Int(1), Int(1), Int(0),
                                                             Int(0xFFFFFF), Int(0xFFFFFF), Int(0xFFFFFF), Int(0xFFFFFF), Int(1)})},
        {"draw_sprite_pos", Call("draw_sprite_pos", {s, f, Int(0), Int(0), Int(8), Int(0), Int(8), Int(8), Int(0), Int(8), Int(1)})},
    };
    for (const auto& row : rows) {
        WriteNineSliceGame(folder.File("game.win"), Do(row.call) + "exit.i\n");
        const ProgramRun run = Run();
        EXPECT_EQ(run.exitCode, 1) << row.draw << run.output;
        const std::string errors = folder.Read("errors.txt");
        EXPECT_NE(errors.find("FATAL ERROR:\n{\n  \"message\":\"This function can't be used to draw sprites that have nine-slice drawing enabled\""),
                  std::string::npos)
            << row.draw << errors;
    }
}

TEST_F(MaskProgram, ATileModeArrayOfThreeIsAnUncaughtError)
{
    // A controller's create event sets the tile modes of sprite 0's settings.
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    AddHalfSolidSprite(file);
    const std::string create = SetMember(Call("sprite_get_nineslice", {Int(0)}), "tilemode", Array({Int(0), Int(1), Int(2)})) + "exit.i\n";
    WriteAssembledCode(file, {create}, {{"qnl_Object_ctl_Create_0", 0, 0, 0, 0}}, 1);
    datafile::ObjectRecord controller;
    controller.name = "ctl";
    controller.events = {{0, 0, 0}};
    datafile::Objects_AddChunk(file, {controller}, 17);
    datafile::RoomRecord room;
    room.instances = {PlacedInstance(0, 100001, 0)};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = Run();
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string errors = folder.Read("errors.txt");
    EXPECT_NE(errors.find("FATAL ERROR:\n{\n  \"message\":\"Array passed to tilemode property is too small - should have 5 elements\""),
              std::string::npos)
        << errors;
}

} // namespace masks_programs
