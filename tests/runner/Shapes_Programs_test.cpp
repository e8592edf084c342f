// Shapes end to end: `quarnel` runs a data file whose object draws filled
// rectangles, a point, a line, a script-built primitive and a half-alpha
// rectangle in its Draw event and saves the screen in Draw GUI End; the
// step after ends the game. The picture is compared pixel for pixel with
// one worked out from the shapes' coverage. Errors of the shape built-ins
// come out of a headless run as the uncaught report.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/PngImage.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kYellow = 0xFF00FFFFu;

std::string Do(const Expr& call) { return call.code + "popz.v\n"; }

// One vertex of the primitive, opaque.
std::string Vertex(double x, double y, int colour) { return Do(Call("draw_vertex_colour", {Real(x), Real(y), Int(colour), Real(1)})); }

// The game has no primitive offset, so shapes cover exactly what they span.
// The room keeps the last frame's pixels: the event clears them first.
const std::string kDrawCode =
    Do(Call("draw_clear", {Int(0)})) + Do(Call("draw_set_colour", {Int(0x0000FF)})) + Do(Call("draw_rectangle", {Real(2), Real(2), Real(10), Real(10), Bool(false)})) +
    Do(Call("draw_point_colour", {Real(20.5), Real(5.5), Int(0x00FF00)})) + Do(Call("draw_set_colour", {Int(0xFF0000)})) +
    Do(Call("draw_line", {Real(30.5), Real(2.5), Real(40.5), Real(2.5)})) + Do(Call("draw_primitive_begin", {Int(4)})) +
    Vertex(44, 2, 0x00FFFF) + Vertex(60, 2, 0x00FFFF) + Vertex(60, 10, 0x00FFFF) + Vertex(60, 10, 0x00FFFF) + Vertex(44, 10, 0x00FFFF) +
    Vertex(44, 2, 0x00FFFF) + Do(Call("draw_primitive_end", {})) + Do(Call("draw_set_colour", {Int(0xFFFFFF)})) +
    Do(Call("draw_set_alpha", {Real(0.5)})) + Do(Call("draw_rectangle", {Real(2), Real(20), Real(18), Real(30), Bool(false)})) +
    Do(Call("draw_set_alpha", {Real(1)})) + "exit.i\n";

const std::string kGuiEndCode = Do(Call("screen_save", {Str("shot.png")})) + "exit.i\n";

// Counts steps in $n$; the third ends the game, after two drawn frames.
const std::string kStepCode = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n"
                              "push.g.v $n$ {imm=-5}\npush.i 3\nset.i.v {cmp=eq}\nbf done\n"
                              "call.i game_end {imm=0}\npopz.v\n"
                              "done: exit.i\n";

// One object with Create, Draw, Draw GUI End and Step in a 64 x 48 room.
void WriteGame(const std::string& path, const std::string& createCode, const std::string& drawCode = kDrawCode,
               const datafile::OptionChunk& options = {})
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.windowWidth = kWidth;
    general.windowHeight = kHeight;
    general.roomOrder = {0};
    datafile::WriteGeneralChunk(file, general);
    datafile::WriteOptionChunk(file, options);
    AddEventObjectRoom(file, {{0, 0, createCode}, {8, 0, drawCode}, {8, 75, kGuiEndCode}, {3, 0, kStepCode}}, kWidth, kHeight);
    file.WriteTo(path);
}

const std::string kCountFromZero = SetGlobal("n", Int(0));

bool In(int x, int y, int left, int top, int right, int bottom) { return x >= left && x < right && y >= top && y < bottom; }

// The picture, or 0 where a line's end pixels may go either way.
uint32_t Expected(int x, int y)
{
    if (In(x, y, 2, 2, 10, 10)) return kRed;
    if (x == 20 && y == 5) return kGreen;
    if (y == 2 && (x == 30 || x == 39 || x == 40)) return 0;
    if (y == 2 && x > 30 && x < 39) return kBlue;
    if (In(x, y, 44, 2, 60, 10)) return kYellow;
    // White at alpha byte 127 over black.
    if (In(x, y, 2, 20, 18, 30)) return 0xFF7F7F7Fu;
    return kBlack;
}

class ShapesProgram : public testing::Test {
protected:
    ProgramRun Run(const std::vector<std::string>& options)
    {
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        std::vector<std::string> arguments = {"-game", folder.File("game.win"), "-jsonErrors"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), arguments);
    }
    TempFolder folder;
};

TEST_F(ShapesProgram, TheShapesOfTheDrawEventAreSavedPixelForPixel)
{
    WriteGame(folder.File("game.win"), kCountFromZero + "exit.i\n");
    const ProgramRun run = Run({});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Function_Add being called twice"), std::string::npos) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t expected = Expected(x, y);
            if (expected != 0 && image.At(x, y) != expected && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << image.At(x, y);
        }
    }
    EXPECT_EQ(wrong, 0);
}

// With the options' primitive-offset flag a filled rectangle reaches one
// pixel further right and down; without it, it covers what it spans.
TEST_F(ShapesProgram, ThePrimitiveOffsetFlagGrowsRectanglesByOnePixel)
{
    const std::string draw = Do(Call("draw_clear", {Int(0)})) + Do(Call("draw_set_colour", {Int(0x0000FF)})) +
                             Do(Call("draw_rectangle", {Real(10), Real(10), Real(20), Real(20), Bool(false)})) + "exit.i\n";
    const struct {
        uint64_t flags;
        int end;
    } cases[] = {{0, 20}, {1ull << 35, 21}};
    for (const auto& c : cases) {
        datafile::OptionChunk options;
        options.flags = c.flags;
        WriteGame(folder.File("game.win"), kCountFromZero + "exit.i\n", draw, options);
        const ProgramRun run = Run({});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Image image;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
        const int end = c.end;
        EXPECT_EQ(Image_CountWrong(image, [end](int x, int y) { return In(x, y, 10, 10, end, end) ? kRed : kBlack; }), 0) << c.flags;
    }
}

// Each create code raises one error of a shape built-in, uncaught.
TEST_F(ShapesProgram, ShapeErrorsAreReportedWordForWord)
{
    const struct {
        Expr call;
        const char* message;
    } cases[] = {
        {Call("draw_primitive_begin_texture", {Int(4), Int(5000)}), "Illegal texture supplied."},
        {Call("draw_clear_ext", {Int(0)}), "draw_clear_ext() - argument alpha must be specified if argument col is not undefined"},
        {Call("draw_clear_ext", {Undefined(), Real(1)}), "draw_clear_ext() - argument col must be specified if argument alpha is not undefined"},
        {Call("draw_clear_depth", {}), "draw_clear_depth() - should be passed a single parameter"},
        {Call("draw_clear_stencil", {Int(1), Int(2)}), "draw_clear_stencil() - should be passed a single parameter"},
        {Call("draw_path", {Int(3), Real(0), Real(0), Bool(true)}), "Trying to drawn non-existing path."},
    };
    for (const auto& c : cases) {
        WriteGame(folder.File("game.win"), kCountFromZero + Do(c.call) + "exit.i\n");
        const ProgramRun run = Run({"-headless"});
        EXPECT_EQ(run.exitCode, 1) << c.message << "\n" << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

// The draw state read back through the uncaught report of a thrown array.
TEST_F(ShapesProgram, DrawStateReadsBackAsTheRulesSay)
{
    const std::vector<Expr> values = {
        Call("draw_get_alpha", {}),
        Call("draw_get_circle_precision", {}),
        Call("merge_colour", {Int(0), Int(0xFFFFFF), Real(0.5)}),
        Call("make_colour_rgb", {Int(256), Int(0), Int(0)}),
        Call("colour_get_hue", {Int(0xFF0000)}),
        Call("draw_get_colour", {}),
    };
    const std::string setUp = Do(Call("draw_set_alpha", {Real(0.5)})) + Do(Call("draw_set_circle_precision", {Int(63)})) +
                              Do(Call("draw_set_colour", {Int(0x123456)}));
    WriteGame(folder.File("game.win"), setUp + ThrowValues(values));
    const ProgramRun run = Run({"-headless"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("[ 0.50,60,8421504,256,170,1193046 ]"), std::string::npos) << run.output;
}

// The draw colour is white once the built-ins are registered, unless the
// options' "@@DrawColour" names another, which game preparation applies.
TEST_F(ShapesProgram, TheOptionsDrawColourIsTheColourAtTheStart)
{
    const struct {
        std::vector<std::pair<std::string, std::string>> constants;
        const char* reading;
    } cases[] = {{{}, "[ 16777215 ]"}, {{{"@@DrawColour", "4278190335"}}, "[ 255 ]"}};
    for (const auto& c : cases) {
        datafile::OptionChunk options;
        options.constants = c.constants;
        WriteGame(folder.File("game.win"), ThrowValues({Call("draw_get_colour", {})}), kDrawCode, options);
        const ProgramRun run = Run({"-headless"});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(c.reading), std::string::npos) << run.output;
    }
}

// A restart puts back the default colour at full alpha; the globals
// outlive it, so the second start sees that it is the second. The restart
// is taken at the end of the first step, so frames must run.
TEST_F(ShapesProgram, ARestartPutsTheDrawColourAndAlphaBack)
{
    const std::string create = "push.s \"restarted\"\nconv.s.v\ncall.i variable_global_exists {imm=1}\nconv.v.b\nbt second\n" +
                               SetGlobal("restarted", Int(1)) + kCountFromZero + Do(Call("draw_set_alpha", {Real(0.5)})) +
                               Do(Call("draw_set_colour", {Int(0x00FF00)})) + Do(Call("game_restart", {})) + "exit.i\n" +
                               "second: " + ThrowValues({Call("draw_get_alpha", {}), Call("draw_get_colour", {})});
    WriteGame(folder.File("game.win"), create);
    const ProgramRun run = Run({});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("[ 1,16777215 ]"), std::string::npos) << run.output;
}

} // namespace
