// GIF capture end to end: `quarnel` runs a data file whose Draw event fills
// surfaces, records them into captures with gif_open and gif_add_surface
// and saves them with gif_save and gif_save_buffer; the test decodes the
// files with giflib's decoder. Refusals show on the console; errors end the
// game with their message.
#include <gtest/gtest.h>
#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"
#include "runner/ThrowingGame.h"

namespace programs_gif {

constexpr int kWidth = 32;
constexpr int kHeight = 40; // taller than the surfaces: the last 8 rows are uncovered
constexpr int kGreenEntry = 28; // the cube entry of 0x00FF00
constexpr int kRedEntry = 224;
constexpr int kBlueEntry = 3;

const Expr kStripes = Global("s"); // 64 x 32: green, columns 0..4 red
const Expr kBlue = Global("u");    // 32 x 32 blue
const Expr kFloat = Global("f");   // a surface of another format
const Expr kCapture = Global("g");

std::string FillSurfaces()
{
    return Store("s", Call("surface_create", {Int(64), Int(32)})) + Do(Call("surface_set_target", {kStripes})) +
           Do(Call("draw_clear", {Int(0x00FF00)})) + Do(Call("draw_set_colour", {Int(0x0000FF)})) +
           Do(Call("draw_rectangle", {Int(0), Int(0), Int(4), Int(31), Bool(false)})) + Do(Call("surface_reset_target", {})) +
           Store("u", Call("surface_create", {Int(32), Int(32)})) + Do(Call("surface_set_target", {kBlue})) +
           Do(Call("draw_clear", {Int(0xFF0000)})) + Do(Call("surface_reset_target", {})) +
           Store("f", Call("surface_create", {Int(4), Int(4), Int(10)}));
}

// The Draw event: four frames into "cap.gif" (the cube palette, the cube
// palette 10 columns in, quantised, the blue surface on the cube palette)
// with delays 5, 7, 9 and 11; refusals; an empty capture into
// "empty.gif"; a one-frame capture through a buffer into "buf.gif".
std::string CaptureDraw()
{
    return FillSurfaces() + Store("g", Call("gif_open", {Int(kWidth), Int(kHeight), Int(0x00FF00)})) + Show(kCapture) +
           Show(Call("gif_add_surface", {kCapture, kStripes, Int(5), Int(0), Int(0), Int(0)})) +
           Show(Call("gif_add_surface", {kCapture, kStripes, Int(7), Int(10), Int(0), Int(0)})) +
           Show(Call("gif_add_surface", {kCapture, kStripes, Int(9)})) +
           Show(Call("gif_add_surface", {kCapture, kBlue, Int(11), Int(0), Int(0), Int(0)})) +
           Show(Call("gif_add_surface", {kCapture, kFloat, Int(1)})) + Show(Call("gif_add_surface", {Int(99), kStripes, Int(1)})) +
           Show(Call("gif_save", {kCapture, Str("cap.gif")})) + Show(Call("gif_save", {kCapture, Str("cap.gif")})) +
           Show(Call("gif_save", {Call("gif_open", {Int(8), Int(8)}), Str("empty.gif")})) + Show(Call("gif_open", {Int(0), Int(5)})) +
           Show(Call("gif_open", {Int(70000), Int(5)})) + Store("h", Call("gif_open", {Int(kWidth), Int(kWidth)})) +
           Do(Call("gif_add_surface", {Global("h"), kBlue, Int(3), Int(0), Int(0), Int(0)})) +
           Do(Call("buffer_save", {Call("gif_save_buffer", {Global("h")}), Str("buf.gif")})) + Do(Call("game_end", {})) + "exit.i\n";
}

ProgramRun RunCapture(const TempFolder& folder)
{
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 48);
    AddOneObjectRoom(file, {"exit.i\n", CaptureDraw(), "exit.i\n"}, 64, 48);
    file.WriteTo(folder.File("game.win"));
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors", "-noaudio"});
}

struct GifCloser {
    void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
using Gif = std::unique_ptr<GifFileType, GifCloser>;

Gif Decode(const std::string& path)
{
    int error = 0;
    Gif gif(DGifOpenFileName(path.c_str(), &error));
    if (gif != nullptr && DGifSlurp(gif.get()) != GIF_OK) gif.reset();
    return gif;
}

int Index(const SavedImage& image, int x, int y) { return image.RasterBits[y * image.ImageDesc.Width + x]; }
GifColorType Colour(const SavedImage& image, int x, int y) { return image.ImageDesc.ColorMap->Colors[Index(image, x, y)]; }

class GifProgram : public testing::Test {
protected:
    void SetUp() override { run = RunCapture(folder); }
    std::string Saved(const std::string& name) const { return folder.File("save/TestGame/" + name); }
    TempFolder folder;
    ProgramRun run;
};

TEST_F(GifProgram, FramesAreSavedWithTheLoopBlockTheirDelaysAndPalettes)
{
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"0", "0", "0", "0", "0",
                                          "gif_add_surface - can't add surface with format surface_r32float, must be surface_rgba8unorm", "-1",
                                          "-1", "0", "-1", "0", "-1", "-1"}))
        << run.output;
    EXPECT_EQ(folder.Read("save/TestGame/cap.gif").substr(0, 6), "GIF89a");
    const Gif gif = Decode(Saved("cap.gif"));
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->SWidth, kWidth);
    EXPECT_EQ(gif->SHeight, kHeight);
    EXPECT_EQ(gif->SBackGroundColor, kGreenEntry);
    ASSERT_EQ(gif->ImageCount, 4);
    const int delays[] = {5, 7, 9, 11};
    for (int k = 0; k < 4; ++k) {
        const SavedImage& image = gif->SavedImages[k];
        ASSERT_EQ(image.ExtensionBlockCount, 3) << k;
        EXPECT_EQ(image.ExtensionBlocks[0].Function, APPLICATION_EXT_FUNC_CODE);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(image.ExtensionBlocks[0].Bytes), size_t(image.ExtensionBlocks[0].ByteCount)), "NETSCAPE2.0");
        ASSERT_EQ(image.ExtensionBlocks[1].ByteCount, 3);
        EXPECT_EQ(std::vector<int>(image.ExtensionBlocks[1].Bytes, image.ExtensionBlocks[1].Bytes + 3), (std::vector<int>{1, 0, 0}));
        GraphicsControlBlock control;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif.get(), k, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, delays[k]) << k;
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
        ASSERT_NE(image.ImageDesc.ColorMap, nullptr);
        EXPECT_EQ(image.ImageDesc.Width, kWidth);
    }
    // The cube palette: red and green stripes, the uncovered rows at the
    // background entry; 10 columns in, column 0 is green.
    const SavedImage& cube = gif->SavedImages[0];
    EXPECT_EQ(Index(cube, 0, 0), kRedEntry);
    EXPECT_EQ(Index(cube, 20, 0), kGreenEntry);
    EXPECT_EQ(Index(cube, 0, 35), kGreenEntry);
    EXPECT_EQ(Index(gif->SavedImages[1], 0, 0), kGreenEntry);
    const SavedImage& blue = gif->SavedImages[3];
    EXPECT_EQ(Index(blue, 5, 5), kBlueEntry);
    const GifColorType entry = blue.ImageDesc.ColorMap->Colors[kBlueEntry];
    EXPECT_EQ((std::vector<int>{entry.Red, entry.Green, entry.Blue}), (std::vector<int>{15, 15, 223}));
    // Quantised (a frame of fewer than 3000 pixels): red is the first
    // sampled colour and kept exactly, the uncovered rows read black.
    const SavedImage& quantised = gif->SavedImages[2];
    const GifColorType red = Colour(quantised, 0, 0), green = Colour(quantised, 20, 0), black = Colour(quantised, 0, 35);
    EXPECT_EQ((std::vector<int>{red.Red, red.Green, red.Blue}), (std::vector<int>{255, 0, 0}));
    EXPECT_EQ((std::vector<int>{black.Red, black.Green, black.Blue}), (std::vector<int>{0, 0, 0}));
    EXPECT_LE(green.Red, 8);
    EXPECT_GE(green.Green, 247);
    EXPECT_LE(green.Blue, 8);
}

TEST_F(GifProgram, EmptyAndBufferedCapturesAreValidFiles)
{
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // giflib's slurp refuses a file without images, so the records are
    // read one by one: the screen and its map, then at once the trailer.
    int error = 0;
    const Gif empty(DGifOpenFileName(Saved("empty.gif").c_str(), &error));
    ASSERT_NE(empty, nullptr) << error;
    EXPECT_EQ(empty->SWidth, 8);
    ASSERT_NE(empty->SColorMap, nullptr);
    EXPECT_EQ(empty->SColorMap->ColorCount, 256);
    GifRecordType record;
    ASSERT_EQ(DGifGetRecordType(empty.get(), &record), GIF_OK);
    EXPECT_EQ(record, TERMINATE_RECORD_TYPE);
    const Gif buffered = Decode(Saved("buf.gif"));
    ASSERT_NE(buffered, nullptr);
    ASSERT_EQ(buffered->ImageCount, 1);
    EXPECT_EQ(Index(buffered->SavedImages[0], 31, 31), kBlueEntry);
}

// Offsets at the end of the integers: every frame position lies past the
// surface and keeps the background entry, with no sum of offset and
// position running past the largest integer. The last frame, 31 columns
// and rows in, shows the surface's last pixel at its first.
const int kLargest = 2147483647;
const std::pair<int, int> kFarOffsets[] = {{kLargest, 0}, {0, kLargest}, {kLargest, kLargest}, {31, 31}};

std::string FarOffsetsDraw()
{
    std::string code = FillSurfaces() + Store("g", Call("gif_open", {Int(kWidth), Int(kWidth), Int(0x00FF00)}));
    for (const auto& [x, y] : kFarOffsets) code += Show(Call("gif_add_surface", {kCapture, kBlue, Int(1), Int(x), Int(y), Int(0)}));
    return code + Show(Call("gif_save", {kCapture, Str("far.gif")})) + Do(Call("game_end", {})) + "exit.i\n";
}

TEST(GifProgramOffsets, FramesFarPastTheSurfaceHoldTheBackground)
{
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 48);
    AddOneObjectRoom(file, {"exit.i\n", FarOffsetsDraw(), "exit.i\n"}, 64, 48);
    file.WriteTo(folder.File("game.win"));
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors", "-noaudio"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"0", "0", "0", "0", "0"})) << run.output;
    const Gif gif = Decode(folder.File("save/TestGame/far.gif"));
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(gif->ImageCount, int(std::size(kFarOffsets)));
    for (size_t k = 0; k < std::size(kFarOffsets); ++k) {
        const SavedImage& image = gif->SavedImages[k];
        const bool shown = kFarOffsets[k].first == 31;
        EXPECT_EQ(Index(image, 0, 0), shown ? kBlueEntry : kGreenEntry) << k;
        EXPECT_EQ(Index(image, 1, 1), kGreenEntry) << k;
        EXPECT_EQ(Index(image, kWidth - 1, kWidth - 1), kGreenEntry) << k;
    }
}

// A capture's frame is counted in 32-bit pixels: a size whose count does
// not fit is refused when the capture is opened, before any frame of it
// is made.
TEST(GifProgramErrors, CapturesHoldOnlyFramesWhosePixelsCanBeCounted)
{
    ThrowingGame game;
    game.global = ThrowValues({Call("gif_open", {Int(65535), Int(32768)}), Call("gif_open", {Int(65535), Int(32769)}),
                               Call("gif_open", {Int(46341), Int(46341)}), Call("gif_open", {Int(46340), Int(46340)})});
    EXPECT_EQ(MessageOf(ReportOf(RunThrowingGame(game))), Report("0,-1,-1,1"));
}

TEST(GifProgramErrors, RaisedWithTheirMessages)
{
    const struct {
        const char* title;
        std::vector<Expr> values;
        const char* message;
    } cases[] = {
        {"no height", {Call("gif_open", {Int(32)})}, "gif_open: must specify dimensions for gif"},
        {"a frame too small to quantise",
         {Call("gif_add_surface", {Call("gif_open", {Int(20), Int(20)}), Call("surface_create", {Int(20), Int(20)}), Int(1)})}, "Gif too small"},
    };
    for (const auto& row : cases) {
        ThrowingGame game;
        game.global = ThrowValues(row.values);
        EXPECT_EQ(MessageOf(ReportOf(RunThrowingGame(game))), row.message) << row.title;
    }
}

} // namespace programs_gif
