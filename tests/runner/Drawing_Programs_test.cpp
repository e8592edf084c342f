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

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

std::string Int(int v) { return "push.i " + std::to_string(v) + "\nconv.i.v\n"; }
const std::string kBuffer = "push.g.v $vb$ {imm=-5}\n";
std::string Call(const std::string& name, int argc) { return "call.i " + name + " {imm=" + std::to_string(argc) + "}\npopz.v\n"; }

// Arguments go on the stack last first.
std::string Vertex(int x, int y, int colour)
{
    return Int(y) + Int(x) + kBuffer + Call("vertex_position", 2 + 1) + "push.d 1.000000\nconv.d.v\n" + Int(colour) + kBuffer +
           Call("vertex_colour", 3);
}

// Create: a (position, colour) format and a buffer of two flat triangles
// over the rectangle (0, 0)..(32, 24): red above its diagonal, green below.
std::string CreateCode(bool endTheBuffer)
{
    std::string code = Call("vertex_format_begin", 0) + Call("vertex_format_add_position", 0) + Call("vertex_format_add_colour", 0) +
                       "call.i vertex_format_end {imm=0}\npop.v.v $fmt$ {imm=-5 noindex}\n" +
                       "call.i vertex_create_buffer {imm=0}\npop.v.v $vb$ {imm=-5 noindex}\n" + Int(0) +
                       "pop.v.v $n$ {imm=-5 noindex}\npush.g.v $fmt$ {imm=-5}\n" + kBuffer + Call("vertex_begin", 2);
    code += Vertex(0, 0, 0x0000FF) + Vertex(32, 0, 0x0000FF) + Vertex(0, 24, 0x0000FF);
    code += Vertex(32, 0, 0x00FF00) + Vertex(32, 24, 0x00FF00) + Vertex(0, 24, 0x00FF00);
    if (endTheBuffer) code += kBuffer + Call("vertex_end", 1);
    return code + "exit.i\n";
}

const std::string kDrawCode = Int(-1) + Int(4) + kBuffer + Call("vertex_submit", 3) + "exit.i\n";

const std::string kStepCode = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n"
                              "push.g.v $n$ {imm=-5}\npush.i 3\nset.i.v {cmp=eq}\nbf notthree\n"
                              "push.s \"shot.png\"\nconv.s.v\ncall.i screen_save {imm=1}\npopz.v\n"
                              "notthree: push.g.v $n$ {imm=-5}\npush.i 5\nset.i.v {cmp=eq}\nbf done\n"
                              "call.i game_end {imm=0}\npopz.v\n"
                              "done: exit.i\n";

void WriteGame(const std::string& path, bool endTheBuffer)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.windowWidth = kWidth;
    general.windowHeight = kHeight;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    AddOneObjectRoom(file, {CreateCode(endTheBuffer), kDrawCode, kStepCode}, kWidth, kHeight);
    file.WriteTo(path);
}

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
        WriteGame(folder.File("game.win"), endTheBuffer);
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

} // namespace
