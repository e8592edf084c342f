// Sprite and surface draws, captures and the window, end to end: `quarnel`
// runs a data file whose object draws its 4 x 4 red sprite in the sprite
// built-ins' forms, and a surface in the surface built-ins' forms; its
// Step event saves the screen, a part of it and a half-transparent surface
// at frame 3 and ends the game at frame 5. The pictures are compared with
// ones worked out by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "common/PixelColours.h"
#include "common/PngImage.h"
#include "fixturegame/FixtureGame.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"

namespace capture_programs {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

const Expr kSurface = Global("s");
const Expr kHalf = Global("t");
const Expr kSprite = Int(0);

// The Step event: the frame count in $n$; at frames 3 and 4 the extra
// code, at frame 5 game_end.
std::string StepCode(const std::string& atThree, const std::string& atFour = "")
{
    return std::string("push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n") + "push.g.v $n$ {imm=-5}\npush.i 3\nset.i.v {cmp=eq}\nbf notthree\n" + atThree +
           "notthree: push.g.v $n$ {imm=-5}\npush.i 4\nset.i.v {cmp=eq}\nbf notfour\n" + atFour +
           "notfour: push.g.v $n$ {imm=-5}\npush.i 5\nset.i.v {cmp=eq}\nbf done\n" + Do(Call("game_end", {})) + "done: exit.i\n";
}

// $s$: 8 x 8 filled with the sprite stretched; $t$: 4 x 4 holding the
// sprite at half alpha over transparent black.
const std::string kCreateSurfaces =
    Store("n", Int(0)) + Store("s", Call("surface_create", {Int(8), Int(8)})) + Store("t", Call("surface_create", {Int(4), Int(4)}));

const std::string kDrawSurfaces =
    Do(Call("surface_set_target", {kSurface})) + Do(Call("draw_sprite_stretched", {kSprite, Int(0), Int(0), Int(0), Int(8), Int(8)})) +
    Do(Call("surface_reset_target", {})) + Do(Call("surface_set_target", {kHalf})) +
    Do(Call("draw_sprite_ext", {kSprite, Int(0), Int(0), Int(0), Int(1), Int(1), Int(0), Int(0xFFFFFF), Real(0.5)})) +
    Do(Call("surface_reset_target", {}));

// Each form at its own place (see Expected).
const std::string kDrawEverything =
    kDrawSurfaces + Do(Call("draw_sprite", {kSprite, Int(0), Int(8), Int(8)})) +
    Do(Call("draw_sprite_ext", {kSprite, Int(0), Int(20), Int(8), Int(2), Int(2), Int(0), Int(0xFFFFFF), Int(1)})) +
    Do(Call("draw_sprite_stretched", {kSprite, Int(0), Int(32), Int(8), Int(8), Int(4)})) +
    Do(Call("draw_sprite_part", {kSprite, Int(0), Int(0), Int(0), Int(2), Int(2), Int(44), Int(8)})) +
    Do(Call("draw_sprite_general", {kSprite, Int(0), Int(1), Int(1), Int(3), Int(3), Int(50), Int(8), Int(1), Int(1), Int(0), Int(0xFFFFFF),
                                    Int(0xFFFFFF), Int(0xFFFFFF), Int(0xFFFFFF), Int(1)})) +
    Do(Call("draw_sprite_pos", {kSprite, Int(0), Int(56), Int(8), Int(62), Int(8), Int(62), Int(14), Int(56), Int(14), Int(1)})) +
    Do(Call("draw_surface", {kSurface, Int(8), Int(24)})) + Do(Call("draw_surface_stretched", {kSurface, Int(20), Int(24), Int(4), Int(4)})) +
    Do(Call("draw_surface_part", {kSurface, Int(0), Int(0), Int(2), Int(2), Int(30), Int(24)})) +
    Do(Call("draw_surface_ext", {kSurface, Int(36), Int(24), Real(0.5), Real(0.5), Int(0), Int(0xFFFFFF), Int(1)})) +
    Do(Call("draw_surface_general", {kSurface, Int(2), Int(2), Int(3), Int(2), Int(44), Int(24), Int(2), Int(1), Int(0), Int(0xFFFFFF),
                                     Int(0xFFFFFF), Int(0xFFFFFF), Int(0xFFFFFF), Int(1)})) +
    "exit.i\n";

const std::string kCaptureAtThree = Do(Call("screen_save", {Str("shot.png")})) +
                                    Do(Call("screen_save_part", {Str("part.png"), Int(-10), Int(-10), Int(50), Int(50)})) +
                                    Do(Call("screen_save_part", {Str("none.png"), Int(kWidth + 5), Int(0), Int(10), Int(10)})) +
                                    Do(Call("surface_save", {kHalf, Str("half.png")})) +
                                    Do(Call("surface_save_part", {kHalf, Str("corner.png"), Int(2), Int(2), Int(4), Int(4)})) +
                                    Store("b", Call("buffer_create", {Int(0), Int(1), Int(1)})) +
                                    Do(Call("surface_save", {kHalf, Global("b")})) +
                                    Show(Call("buffer_peek", {Global("b"), Int(1), Int(1)})) +
                                    Show(Call("surface_getpixel_ext", {kHalf, Int(1), Int(1)})) + Show(Call("draw_getpixel", {Int(9), Int(9)}));

bool Inside(int x, int y, int left, int top, int right, int bottom) { return x >= left && x < right && y >= top && y < bottom; }

uint32_t Expected(int x, int y)
{
    const bool red = Inside(x, y, 8, 8, 12, 12) ||  // draw_sprite
                     Inside(x, y, 20, 8, 28, 16) || // draw_sprite_ext, scale 2
                     Inside(x, y, 32, 8, 40, 12) || // stretched to 8 x 4
                     Inside(x, y, 44, 8, 46, 10) || // the 2 x 2 part
                     Inside(x, y, 50, 8, 53, 11) || // the general 3 x 3 part
                     Inside(x, y, 56, 8, 62, 14) || // on four free corners
                     Inside(x, y, 8, 24, 16, 32) || // draw_surface
                     Inside(x, y, 20, 24, 24, 28) || // stretched to 4 x 4
                     Inside(x, y, 30, 24, 32, 26) || // the 2 x 2 part
                     Inside(x, y, 36, 24, 40, 28) || // scaled by a half
                     Inside(x, y, 44, 24, 50, 26);  // the general 3 x 2 part, doubled across
    return red ? kRed : kBlack;
}

ProgramRun RunIn(const TempFolder& folder, const std::string& create, const std::string& draw, const std::string& atThree,
                 const std::string& atFour = "", uint32_t windowFlags = 0)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.windowWidth = kWidth;
    general.windowHeight = kHeight;
    general.windowFlags = windowFlags;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    AddBlockSprite(file, kRed);
    AddOneObjectRoom(file, {create + "exit.i\n", draw, StepCode(atThree, atFour)}, kWidth, kHeight);
    file.WriteTo(folder.File("game.win"));
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors"});
}

class CaptureProgram : public testing::Test {
protected:
    ProgramRun Run(const std::string& create, const std::string& draw, const std::string& atThree, const std::string& atFour = "",
                   uint32_t windowFlags = 0)
    {
        return RunIn(folder, create, draw, atThree, atFour, windowFlags);
    }
    std::string Saved(const std::string& name) const { return folder.File("save/TestGame/" + name); }
    TempFolder folder;
};
TEST_F(CaptureProgram, SpriteAndSurfaceFormsDrawWhereTheirArgumentsSay)
{
    const ProgramRun run = Run(kCreateSurfaces, kDrawEverything, kCaptureAtThree);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Image shot;
    ASSERT_TRUE(ReadPng(Saved("shot.png"), &shot)) << run.output;
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    EXPECT_EQ(Image_CountWrong(shot, &Expected), 0);
    // The part from (-10, -10) is the 40 x 40 rectangle at the origin; a
    // part beyond the client area writes nothing.
    Image part;
    ASSERT_TRUE(ReadPng(Saved("part.png"), &part)) << run.output;
    ASSERT_EQ(part.width, 40);
    ASSERT_EQ(part.height, 40);
    EXPECT_EQ(Image_CountWrong(part, &Expected), 0);
    EXPECT_FALSE(std::filesystem::exists(Saved("none.png")));
    // The half-alpha surface keeps the alpha it holds; the drawn frame
    // reads back red without its alpha.
    Image half;
    ASSERT_TRUE(ReadPng(Saved("half.png"), &half)) << run.output;
    ASSERT_EQ(half.width, 4);
    const uint32_t stored = half.At(1, 1);
    EXPECT_GT(stored >> 24, 0u);
    EXPECT_LT(stored >> 24, 255u);
    // The part reaching past the surface keeps its size, transparent black
    // outside; into a buffer the same image goes as PNG bytes ("\x89PNG").
    Image corner;
    ASSERT_TRUE(ReadPng(Saved("corner.png"), &corner)) << run.output;
    ASSERT_EQ(corner.width, 4);
    ASSERT_EQ(corner.height, 4);
    EXPECT_EQ(corner.At(1, 1), stored);
    EXPECT_EQ(corner.At(2, 2), 0u);
    EXPECT_EQ(corner.At(3, 0), 0u);
    EXPECT_NE(run.output.find("\n80\n" + std::to_string(stored) + "\n255\n"), std::string::npos) << run.output;
}

// A script's rectangle may ask for any size; one no texture of the device
// could hold is refused with a message instead of being allocated.
TEST_F(CaptureProgram, ASurfaceRectangleLargerThanATextureIsNotSaved)
{
    const struct {
        const char* file;
        int width;
        int height;
        bool saved;
    } kCases[] = {
        {"wide.png", 1 << 20, 1, false},
        {"tall.png", 1, 1 << 20, false},
        {"both.png", 1 << 20, 1 << 20, false},
        {"fits.png", 64, 2, true},
    };
    std::string atThree;
    for (const auto& c : kCases) atThree += Do(Call("surface_save_part", {kHalf, Str(c.file), Int(0), Int(0), Int(c.width), Int(c.height)}));
    const ProgramRun run = Run(kCreateSurfaces, "exit.i\n", atThree);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(std::filesystem::exists(Saved(c.file)), c.saved) << run.output;
        const std::string message = "a " + std::to_string(c.width) + " x " + std::to_string(c.height) + " rectangle is larger than a texture can be";
        EXPECT_EQ(run.output.find(message) != std::string::npos, !c.saved) << run.output;
    }
    Image fits;
    ASSERT_TRUE(ReadPng(Saved("fits.png"), &fits)) << run.output;
    EXPECT_EQ(fits.width, 64);
    EXPECT_EQ(fits.height, 2);
}

// With anti-aliasing on, a surface and the depth texture it draws with are
// both multisampled: what is drawn into the surface reads back.
TEST_F(CaptureProgram, ASurfaceDrawnWithAntiAliasingHoldsWhatWasDrawn)
{
    const struct {
        const char* name;
        int level;
        bool depth;
    } kCases[] = {{"anti-aliased with depth", 4, true}, {"anti-aliased without depth", 4, false}, {"plain with depth", 0, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder caseFolder;
        const std::string create = kCreateSurfaces + Do(Call("display_reset", {Int(c.level), Bool(false)})) +
                                   Do(Call("surface_depth_disable", {Bool(!c.depth)}));
        const std::string atThree = Store("u", Call("surface_create", {Int(8), Int(8)})) + Do(Call("surface_set_target", {Global("u")})) +
                                    Do(Call("draw_clear", {Int(255)})) + Do(Call("draw_rectangle", {Int(0), Int(0), Int(3), Int(3), Bool(false)})) +
                                    Do(Call("surface_reset_target", {})) +
                                    Show(Call("surface_getpixel", {Global("u"), Int(1), Int(1)})) +
                                    Show(Call("surface_getpixel", {Global("u"), Int(6), Int(6)}));
        const ProgramRun run = RunIn(caseFolder, create, "exit.i\n", atThree);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("\n16777215\n255\n"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("OpenGL call failed"), std::string::npos) << run.output;
    }
}

TEST_F(CaptureProgram, AWindowSizedAtCreateIsCapturedAtThatSize)
{
    const std::string create = kCreateSurfaces + Do(Call("window_set_size", {Int(320), Int(180)})) +
                               Do(Call("window_set_colour", {Int(0x123456)})) + Show(Call("window_get_colour", {})) +
                               Do(Call("display_set_timing_method", {Int(7)})) + Show(Call("display_get_timing_method", {})) +
                               Show(Call("display_set_ui_visibility", {Int(5)}));
    const std::string atThree = Do(Call("screen_save", {Str("shot.png")})) + Show(Call("window_get_width", {})) + Show(Call("window_get_height", {}));
    const ProgramRun run = Run(create, "exit.i\n", atThree);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("1193046\n1\n0\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\n320\n180\n"), std::string::npos) << run.output;
    Image shot;
    ASSERT_TRUE(ReadPng(Saved("shot.png"), &shot)) << run.output;
    EXPECT_EQ(shot.width, 320);
    EXPECT_EQ(shot.height, 180);
}

TEST(CaptureProgramErrors, MisusedDrawsEndTheGameWithTheirMessage)
{
    const struct {
        const char* name;
        std::string draw;
        const char* message;
    } kCases[] = {
        {"a freed surface drawn", Do(Call("surface_free", {kSurface})) + Do(Call("draw_surface", {kSurface, Int(0), Int(0)})),
         "Trying to use non-existing surface."},
        {"a float surface saved", Store("s", Call("surface_create", {Int(4), Int(4), Int(10)})) + Do(Call("surface_save", {kSurface, Str("f.png")})),
         "F_SurfaceSave: surface format is surface_r32float but must be surface_rgba8unorm"},
        {"a surface too large", Do(Call("surface_resize", {kSurface, Int(8193), Int(10)})), "Invalid surface dimensions"},
        {"surface_create_ext", Do(Call("surface_create_ext", {Int(1), Int(1), Int(1)})), "surface_create_ext() not supported"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder caseFolder;
        const ProgramRun run = RunIn(caseFolder, kCreateSurfaces, c.draw + "exit.i\n", "");
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(std::string("\"message\":\"") + c.message + "\""), std::string::npos) << run.output;
    }
}

} // namespace capture_programs

namespace capture_programs {

// The same values thrown uncaught at frame 3 and reported with -jsonErrors:
// a drawn red pixel without its alpha and with it, and the window's
// colour, size, border and mode.
TEST_F(CaptureProgram, ReadBacksThrownUncaughtShowTheirValues)
{
    const std::string create = kCreateSurfaces + Do(Call("window_set_colour", {Int(0x123456)}));
    const std::string atThree = ThrowValues({Call("draw_getpixel", {Int(9), Int(9)}), Call("draw_getpixel_ext", {Int(9), Int(9)}),
                                             Call("window_get_colour", {}), Call("window_get_width", {}), Call("window_get_height", {}),
                                             Call("window_get_showborder", {}), Call("window_get_fullscreen", {}),
                                             Call("display_get_orientation", {})});
    const ProgramRun run = Run(create, kDrawEverything, atThree);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("results : [ 255,4278190335,1193046,64,48,1,0,0 ]"), std::string::npos) << run.output;
}

} // namespace capture_programs

namespace capture_programs {

using fixturegame::kDirectDraws;
using fixturegame::kDirectFromGlobal;
using fixturegame::kShotStep;

// The compiled module's Draw event draws through the direct forms; the
// same sprite as above.
ProgramRun RunCompiled(const TempFolder& folder, const GameAssets& game)
{
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    AddBlockSprite(file, kRed);
    AddGameAssets(file, game, 17);
    file.WriteTo(folder.File("game.win"));
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    return RunProgram(WENDRAKE_FIXTURE_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors"});
}

GameAssets DirectDrawGame()
{
    GameAssets game;
    datafile::ObjectRecord block;
    block.name = "obj_block";
    block.sprite = 0;
    block.events = {{8, 0, kDirectDraws}};
    datafile::ObjectRecord controller;
    controller.name = "ctl";
    controller.events = {{3, 0, kShotStep}};
    game.objects = {block, controller};
    datafile::RoomRecord room;
    room.width = kWidth;
    room.height = kHeight;
    room.instances = {PlacedInstance(0, 100001, 8, 8), PlacedInstance(1, 100002, 0, 0)};
    game.rooms = {room};
    return game;
}

// draw_self at (8, 8); draw_sprite's -1 is the instance's frame, at
// (16, 8); draw_sprite_ext doubled across at (24, 8).
uint32_t ExpectedDirect(int x, int y)
{
    const bool red = Inside(x, y, 8, 8, 12, 12) || Inside(x, y, 16, 8, 20, 12) || Inside(x, y, 24, 8, 32, 12);
    return red ? kRed : kBlack;
}

TEST(CaptureCompiled, CompiledCodeDrawsThroughTheDirectForms)
{
    TempFolder folder;
    const ProgramRun run = RunCompiled(folder, DirectDrawGame());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Image shot;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &shot)) << run.output;
    ASSERT_EQ(shot.width, kWidth);
    EXPECT_EQ(Image_CountWrong(shot, &ExpectedDirect), 0);
}

TEST(CaptureCompiled, ADirectFormOutsideAnInstanceRefusesANegativeSubImage)
{
    TempFolder folder;
    GameAssets game = DirectDrawGame();
    game.globalScripts = {kDirectFromGlobal};
    const ProgramRun run = RunCompiled(folder, game);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("draw_sprite() can only be called with a negative index from an instance\\n"), std::string::npos) << run.output;
}

// The text, target and texture direct forms as compiled Draw code calls
// them: what they set reads back through the built-ins, and a missing
// sprite's texture ends the game with its message.
TEST(CaptureCompiled, TheStateDirectFormsSetWhatTheBuiltinsReadBack)
{
    TempFolder folder;
    GameAssets game = DirectDrawGame();
    game.objects[0]->events = {{8, 0, fixturegame::kDirectState}};
    const ProgramRun run = RunCompiled(folder, game);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("\n2|1|ref font -1|1|1|ref surface 1|ptr|\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"message\":\"Trying to get texture from non-existing sprite.\""), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("gml_Object_fixture_direct_state"), std::string::npos) << run.output;
}

} // namespace capture_programs

namespace capture_programs {

void ExpectFullScreenThenWindowed(const TempFolder& folder, const std::string& create, uint32_t windowFlags)
{
    const std::string atThree = Do(Call("screen_save", {Str("shot.png")})) + Show(Call("window_get_fullscreen", {})) +
                                Show(Call("display_get_width", {})) + Show(Call("display_get_height", {})) +
                                Show(Call("window_get_width", {})) + Show(Call("window_get_height", {})) +
                                Do(Call("window_set_fullscreen", {Bool(false)}));
    const std::string atFour = Do(Call("screen_save", {Str("back.png")})) + Show(Call("window_get_fullscreen", {})) +
                               Show(Call("window_get_width", {})) + Show(Call("window_get_height", {}));
    const ProgramRun run = RunIn(folder, create, "exit.i\n", atThree, atFour, windowFlags);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Image shot, back;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &shot)) << run.output;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/back.png"), &back)) << run.output;
    const std::string size = std::to_string(shot.width) + "\n" + std::to_string(shot.height) + "\n";
    EXPECT_NE(run.output.find("\n1\n" + size + size + "0\n64\n48\n"), std::string::npos) << size << run.output;
    EXPECT_EQ(back.width, kWidth);
    EXPECT_EQ(back.height, kHeight);
}

// Full screen takes the display's size at the next reset, which the
// screenshot and the window report; leaving it gives the window its size
// back.
TEST(CaptureFullScreen, TakesTheDisplaysSizeAndLeavingItGivesTheWindowsBack)
{
    // Switched on by the game, or asked for by its settings (window flag 1).
    const struct {
        const char* name;
        std::string create;
        uint32_t windowFlags;
    } kStarts[] = {
        {"window_set_fullscreen", kCreateSurfaces + Do(Call("window_set_fullscreen", {Bool(true)})), 0},
        {"started full screen", kCreateSurfaces, 1},
    };
    for (const auto& start : kStarts) {
        SCOPED_TRACE(start.name);
        TempFolder caseFolder;
        ExpectFullScreenThenWindowed(caseFolder, start.create, start.windowFlags);
    }
}

} // namespace capture_programs
