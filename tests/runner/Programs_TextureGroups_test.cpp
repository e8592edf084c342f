// Texture groups added at run time end to end: `quarnel` runs a data file
// whose Create event adds a group from a PNG in the save area (or from a
// buffer) with a JSON or struct definition, and whose Draw event draws the
// new sprite's two frames into a surface that is saved as a PNG; another run
// gives an instance an added sprite and reads its collisions and animation
// step by step; other runs read the definition's settings back or end with
// the built-in's errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/PngImage.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"
#include "runner/ScriptPrint.h"
#include "runner/ThrowingGame.h"

namespace programs_texture_groups {

constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kBlue = 0xFFFF0000u;

// An 8 x 4 image: red on the left half, blue on the right.
std::vector<uint8_t> TwoColourPng()
{
    std::vector<uint32_t> pixels(8 * 4);
    for (int i = 0; i < 32; ++i) pixels[size_t(i)] = i % 8 < 4 ? kRed : kBlue;
    return EncodePng(8, 4, pixels);
}

const std::string kTwoFrames = "{\"sprites\": {\"spr_new\": {\"width\": 4, \"height\": 4, \"frames\": [{}, {\"x\": 4}]}}}";

// Draw: frames 0 and 1 of sprite 0 (the only sprite) side by side into $s$;
// at the fourth frame the surface is saved, at the fifth the game ends.
std::string DrawFrames()
{
    const Expr surface = Global("s");
    return Do(Call("surface_set_target", {surface})) + Do(Call("draw_clear_alpha", {Int(0), Int(0)})) +
           Do(Call("draw_sprite", {Int(0), Int(0), Int(0), Int(0)})) + Do(Call("draw_sprite", {Int(0), Int(1), Int(4), Int(0)})) +
           Do(Call("surface_reset_target", {})) +
           "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n"
           "push.g.v $n$ {imm=-5}\npush.i 4\nset.i.v {cmp=eq}\nbf notfour\n" +
           Do(Call("surface_save", {surface, Str("out.png")})) +
           "notfour: push.g.v $n$ {imm=-5}\npush.i 5\nset.i.v {cmp=eq}\nbf done\n" + Do(Call("game_end", {})) + "done: exit.i\n";
}

ProgramRun RunDrawing(const TempFolder& folder, const Expr& source, const std::string& before = "")
{
    std::filesystem::create_directories(folder.File("save/TestGame"));
    const std::vector<uint8_t> png = TwoColourPng();
    folder.Write("save/TestGame/tex.png", std::string(png.begin(), png.end()));
    const std::string create = before + Store("n", Int(0)) + Store("s", Call("surface_create", {Int(8), Int(4)})) +
                               Do(Call("texturegroup_add", {Str("grp"), source, Str(kTwoFrames)})) + "exit.i\n";
    datafile::DataFile file;
    AddOneRoomGame(file, 32, 32);
    AddOneObjectRoom(file, {create, DrawFrames(), "exit.i\n"}, 32, 32);
    file.WriteTo(folder.File("game.win"));
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors", "-noaudio"});
}

uint32_t ExpectedFrames(int x, int) { return x < 4 ? kRed : kBlue; }

// The sprite's frames come from the group's texture, loaded when first
// drawn, from a file named by one string or from a buffer in an array.
TEST(TextureGroupsProgram, AddedSpritesDrawFromTheGroupsTexture)
{
    const struct {
        const char* title;
        std::string before; // Create code run first
        Expr source;
    } cases[] = {
        {"a file named by one string", "", Str("tex.png")},
        {"a buffer in an array", Store("b", Call("buffer_load", {Str("tex.png")})), Array({Global("b")})},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.title);
        TempFolder folder;
        const ProgramRun run = RunDrawing(folder, row.source, row.before);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Image out;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/out.png"), &out)) << run.output;
        ASSERT_EQ(out.width, 8);
        EXPECT_EQ(Image_CountWrong(out, &ExpectedFrames), 0) << run.output;
    }
}

// Three frames whose timing runs backwards: frame 0 shows image 2 for two
// frames, blending towards image 0, which frame 2 shows. The box is columns
// 1 and 2 of the 4 x 4 frame only. One frame a game frame.
const std::string kBackwardsTimed = "{\"sprites\": {\"spr_timed\": {\"width\": 4, \"height\": 4, \"bbox_left\": 1, \"bbox_right\": 2,"
                                    " \"frame_type\": 1, \"frame_speed\": 1, \"frames\": [{}, {}, {}], \"frame_info\": ["
                                    "{\"frame\": 0, \"duration\": 2, \"image_index\": 2}, {\"frame\": 2, \"duration\": 1, \"image_index\": 0}]}}}";

// The instance at (0, 0) takes the added sprite as its sprite or as its mask;
// each step prints the step, its image index and what collision_point finds
// at columns 0 to 3 of row 1, and the game ends at the fifth step. Nothing
// draws, so the group's (empty) image is never loaded.
ProgramRun RunTimedInstance(const TempFolder& folder, const char* variable)
{
    const Expr self{"push.v $id$ {imm=-1 noindex}\n"};
    const std::string create = Store("n", Int(0)) + Do(Call("texturegroup_add", {Str("grp"), Call("buffer_create", {Int(4), Int(1), Int(1)}), Str(kBackwardsTimed)})) +
                               Int(0).code + "pop.v.v $" + variable + "$ {imm=-1 noindex}\nexit.i\n";
    std::vector<Expr> printed = {Global("n"), {"push.v $image_index$ {imm=-1 noindex}\n"}};
    for (int x = 0; x < 4; ++x) printed.push_back(Call("collision_point", {Int(x), Int(1), Int(0), Bool(false), Bool(false)}));
    const std::string step = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n" + Print("step", printed) +
                             "push.g.v $n$ {imm=-5}\npush.i 5\nset.i.v {cmp=eq}\nbf done\n" + Do(Call("game_end", {})) + "done: exit.i\n";
    datafile::DataFile file;
    AddOneRoomGame(file, 32, 32);
    AddOneObjectRoom(file, {create, "exit.i\n", step}, 32, 32);
    file.WriteTo(folder.File("game.win"));
    return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors", "-noaudio"});
}

// An added sprite collides by its definition's box, as a sprite and as a
// mask, and animates by its frame timing while the game runs. The step
// events print after each step's animation. As a sprite: the first move
// takes the head from 0 to 1, halfway from image 2 to 0; the third reaches
// the sequence's end, where its play-once head stops and no key holds, so
// the image stays; the next step finds the image away from the head's and
// starts it again from the image's place, frame 0. As a mask only, the image
// index counts steps, as without a sprite.
TEST(TextureGroupsProgram, AddedSpritesCollideByTheirBoxAndAnimateByTheirFrameTiming)
{
    const struct {
        const char* variable;
        std::vector<int> images; // after steps 1 to 5
    } cases[] = {
        {"sprite_index", {1, 0, 0, 1, 0}},
        {"mask_index", {1, 2, 3, 4, 5}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.variable);
        TempFolder folder;
        const ProgramRun run = RunTimedInstance(folder, row.variable);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::vector<std::string> expected;
        for (size_t step = 0; step < row.images.size(); ++step)
            expected.push_back("step " + std::to_string(step + 1) + " " + std::to_string(row.images[step]) +
                               " ref instance -4 ref instance 100001 ref instance 100001 ref instance -4");
        EXPECT_EQ(LinesStartingWith(run.output, {"step "}), expected) << run.output;
    }
}

// Evaluates a value, keeps it in a global and leaves it on the stack.
Expr Remember(const std::string& name, const Expr& value) { return {value.code + "dup.v\npop.v.v $" + name + "$ {imm=-5 noindex}\n"}; }

Expr Sprite(const char* query) { return Call(std::string("sprite_get_") + query, {Int(0)}); }

ThrowingGame GroupGame(const std::vector<Expr>& values)
{
    ThrowingGame game;
    game.global = ThrowValues(values);
    return game;
}

// An empty buffer stands in for the image: these runs read settings only.
Expr AddFromBuffer(const char* name, const std::string& definition)
{
    return Call("texturegroup_add", {Str(name), Call("buffer_create", {Int(4), Int(1), Int(1)}), Str(definition)});
}

std::string Json(const std::string& sprite) { return "{\"sprites\": {\"spr_new\": " + sprite + "}}"; }

TEST(TextureGroupsProgram, DefinitionsSetTheSpritesAndDeletingRemovesThem)
{
    const struct {
        const char* title;
        std::vector<Expr> values;
        std::string message;
        std::vector<std::string> console; // debug lines, in order
    } cases[] = {
        // The box is the definition's; the mode stays a new sprite's (automatic).
        {"defaults and a swapped box",
         {AddFromBuffer("grp", Json("{\"width\": 6, \"height\": 5, \"bbox_top\": 3, \"bbox_bottom\": 1, \"frames\": [{}, {}, 7]}")),
          Sprite("name"), Sprite("number"), Sprite("width"), Sprite("bbox_left"), Sprite("bbox_top"), Sprite("bbox_right"), Sprite("bbox_bottom"),
          Sprite("speed"), Sprite("bbox_mode")},
         Report("undefined,\"spr_new\",2,6,0,1,5,3,30,0"),
         {}},
        {"deleting an added group deletes its sprites; data-file and unknown groups stay",
         {AddFromBuffer("grp", Json("{\"width\": 2, \"height\": 2}")), Call("sprite_exists", {Int(0)}),
          Call("texturegroup_delete", {Str("GRP")}), Call("sprite_exists", {Int(0)}), Call("texturegroup_delete", {Str("grp")}),
          Call("texturegroup_delete", {Str("Default")})},
         Report("undefined,1,1,0,0,0"),
         {}},
        {"console lines for kinds, keys, masks and pages; frame_info of the wrong kind is silent",
         {AddFromBuffer("grp", Json("{\"width\": 5, \"height\": 5, \"frame_info\": 3, \"frames\": [{\"tp\": 2}, {\"q\": 1}],"
                                    " \"collision_mask\": [1, 2, 3, 4, 5, 6], \"nineslice\": 1, \"colour\": 1}")),
          AddFromBuffer("grp2", Json("{\"width\": 5, \"height\": 5, \"bbox_kind\": 4}")), Sprite("number")},
         Report("undefined,undefined,1"),
         {"error texture index 2 for sprite \"spr_new\" expected 0 to 0", "unknown frame definition key \"q\" for sprite \"spr_new\"",
          "error unexpected size of mask 0 for sprite \"spr_new\" expected 5 got 6", "error unable to set a spine collision for sprite \"spr_new\""}},
        {"a definition given as a struct", {Call("texturegroup_add", {Str("grp"), Call("buffer_create", {Int(4), Int(1), Int(1)}), Call("json_parse", {Str(Json("{\"width\": 3, \"height\": 3}"))})}), Sprite("width")},
         Report("undefined,3"),
         {}},
        {"a missing file", {Call("texturegroup_add", {Str("grp"), Str("nothing.png"), Str("{}")})}, "unable to find texture nothing.png\n", {}},
        {"a deleted buffer",
         {Call("buffer_delete", {Remember("b", Call("buffer_create", {Int(4), Int(1), Int(1)}))}),
          Call("texturegroup_add", {Str("grp"), Global("b"), Str("{}")})},
         "invalid buffer reference", {}},
        {"a name taken in another case", {AddFromBuffer("grp", "{}"), AddFromBuffer("GRP", "{}")},
         "texturegroup_add(): error - texture group with name \"GRP\" already exists\n", {}},
        {"an unknown top-level key, after the sprites", {AddFromBuffer("grp", "{\"style\": 1, \"sprites\": {}}")}, "unknown texture group style key style",
         {}},
        {"JSON that does not parse", {AddFromBuffer("grp", "{\"sprites\": ")}, "json parsing error - unexpected end of data", {}},
    };
    for (const auto& row : cases) {
        const ProgramRun run = RunThrowingGame(GroupGame(row.values));
        EXPECT_EQ(MessageOf(ReportOf(run)), row.message) << row.title << "\n" << run.output;
        EXPECT_TRUE(LinesInOrder(run.output, row.console)) << row.title;
    }
}

// A name too long for a path buffer is no texture (the message is cut to
// the error text's size).
TEST(TextureGroupsProgram, ANameTooLongForAPathIsNoTexture)
{
    const std::string name(1100, 'a');
    const std::string message = MessageOf(ReportOf(RunThrowingGame(GroupGame({Call("texturegroup_add", {Str("grp"), Str(name), Str("{}")})}))));
    EXPECT_EQ(message.rfind("unable to find texture aaaa", 0), 0u) << message;
}

} // namespace programs_texture_groups
