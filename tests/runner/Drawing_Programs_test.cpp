// The drawing program end to end: `quarnel` runs a data file whose object
// builds a vertex buffer in its Create event, submits it in Draw, saves the
// screen at frame 3 and ends the game at frame 5, with the offscreen video
// driver and without -headless. The saved picture is compared with one
// worked out by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "common/PngImage.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "runner/GameFixture.h"
#include "runner/VertexBufferProgram.h"

namespace drawing_programs {

using namespace vbprogram;

constexpr int kWidth = kWindowWidth;
constexpr int kHeight = kWindowHeight;

const std::string kDrawCode = kSubmit + "exit.i\n";

// Pixel centres strictly inside: the diagonal 3x + 4y = 96 never passes
// through a centre, so each pixel of the rectangle belongs to one triangle.
uint32_t ExpectedPixel(int x, int y)
{
    if (x >= 32 || y >= 24) return 0xFF000000u; // the black window colour
    const double cx = x + 0.5;
    const double cy = y + 0.5;
    return 3 * cx + 4 * cy < 96 ? 0xFF0000FFu : 0xFF00FF00u;
}

class DrawingProgram : public testing::Test {
protected:
    ProgramRun Run(bool endTheBuffer)
    {
        WriteGame(folder.File("game.win"), {CreateCode(endTheBuffer), kDrawCode, ShotThenEndStep(3, 5)});
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors"});
    }
    TempFolder folder;
};

TEST_F(DrawingProgram, TwoTrianglesOfAVertexBufferAreSavedPixelForPixel)
{
    const ProgramRun run = Run(true);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("###game_end###0\n"), std::string::npos) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    EXPECT_EQ(Image_CountWrong(image, &ExpectedPixel), 0);
}

TEST_F(DrawingProgram, SubmittingBeforeTheBufferEndsIsAnUncaughtError)
{
    const ProgramRun run = Run(false);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("\"message\":\"vertex_submit: Must finish with vertex_end() before submitting.\""), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("###game_end###"), std::string::npos) << run.output;
}

} // namespace drawing_programs
