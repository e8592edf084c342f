// Texture pages end to end: `quarnel` runs a data file holding an embedded
// PNG page, a dynamic texture group whose page file lies beside the game
// file, and a "fallbacktexture" image. Draw submits a quad on the embedded
// page turned by a world matrix from matrix_build, and an additive quad on
// the dynamic page; the screen saved at frame 50 is compared with a picture
// worked out by hand, with and without the page file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "common/PixelColours.h"
#include "common/PngImage.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "datafile/Textures.h"
#include "runner/GameFixture.h"

namespace textures_programs {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

std::string Int(int v) { return "push.i " + std::to_string(v) + "\nconv.i.v\n"; }
std::string Global(const std::string& name) { return "push.g.v $" + name + "$ {imm=-5}\n"; }
std::string Call(const std::string& name, int argc) { return "call.i " + name + " {imm=" + std::to_string(argc) + "}\npopz.v\n"; }
std::string CallKeep(const std::string& name, int argc) { return "call.i " + name + " {imm=" + std::to_string(argc) + "}\n"; }

// One vertex of a (position, colour, texcoord) buffer, arguments last first.
std::string Vertex(const std::string& vb, int x, int y, int u, int v)
{
    return Int(y) + Int(x) + Global(vb) + Call("vertex_position", 3) + "push.d 1.000000\nconv.d.v\n" + Int(0xFFFFFF) + Global(vb) +
           Call("vertex_colour", 3) + Int(v) + Int(u) + Global(vb) + Call("vertex_texcoord", 3);
}

// Two triangles over (x0, y0)..(x1, y1), the whole page mapped onto them.
std::string Quad(const std::string& vb, int x0, int y0, int x1, int y1)
{
    return "call.i vertex_create_buffer {imm=0}\npop.v.v $" + vb + "$ {imm=-5 noindex}\n" + Global("fmt") + Global(vb) + Call("vertex_begin", 2) +
           Vertex(vb, x0, y0, 0, 0) + Vertex(vb, x1, y0, 1, 0) + Vertex(vb, x0, y1, 0, 1) + Vertex(vb, x1, y0, 1, 0) + Vertex(vb, x1, y1, 1, 1) +
           Vertex(vb, x0, y1, 0, 1) + Global(vb) + Call("vertex_end", 1);
}

const std::string kCreateCode = Call("vertex_format_begin", 0) + Call("vertex_format_add_position", 0) + Call("vertex_format_add_colour", 0) +
                                Call("vertex_format_add_texcoord", 0) + "call.i vertex_format_end {imm=0}\npop.v.v $fmt$ {imm=-5 noindex}\n" +
                                Int(0) + "pop.v.v $n$ {imm=-5 noindex}\n" + Quad("vba", 0, 0, 16, 8) + Quad("vbb", 12, 16, 40, 32) + "exit.i\n";

// Quad A on page 1, turned by 90 degrees and moved to (8, 24): it covers
// (8, 8)..(16, 24). Then the identity world and quad B on page 2, additive.
const std::string kDrawCode = Int(1) + Int(1) + Int(1) + Int(90) + Int(0) + Int(0) + Int(0) + Int(24) + Int(8) + CallKeep("matrix_build", 9) + Int(2) +
                              Call("matrix_set", 2) + Int(1) + Int(4) + Global("vba") + Call("vertex_submit", 3) +
                              CallKeep("matrix_build_identity", 0) + Int(2) + Call("matrix_set", 2) + Int(1) + Call("gpu_set_blendmode", 1) + Int(2) +
                              Int(4) + Global("vbb") + Call("vertex_submit", 3) + Int(0) + Call("gpu_set_blendmode", 1) + "exit.i\n";

const std::string kStepCode = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n"
                              "push.g.v $n$ {imm=-5}\npush.i 50\nset.i.v {cmp=eq}\nbf notfifty\n"
                              "push.s \"shot.png\"\nconv.s.v\ncall.i screen_save {imm=1}\npopz.v\n"
                              "notfifty: push.g.v $n$ {imm=-5}\npush.i 60\nset.i.v {cmp=eq}\nbf done\n"
                              "call.i game_end {imm=0}\npopz.v\n"
                              "done: exit.i\n";

datafile::GeneralChunk General()
{
    datafile::GeneralChunk general;
    general.windowWidth = kWidth;
    general.windowHeight = kHeight;
    general.roomOrder = {0};
    return general;
}

// Pages: 0 the engine's white page, 1 the embedded red page, 2 the level
// group's page (a file), 3 the blue fallback image.
void WriteTexturedGame(const std::string& path)
{
    datafile::DataFile file;
    AddMinimalGame(file, General());
    datafile::PageEntryRecord fallback;
    fallback.sourceWidth = fallback.sourceHeight = 4;
    fallback.page = 2;
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {fallback});
    datafile::TextureGroupRecord defaults;
    defaults.pages = {0, 2};
    datafile::TextureGroupRecord level;
    level.name = "level";
    level.loadType = 1;
    level.pages = {1};
    datafile::TextureGroups_AddChunk(file, {defaults, level});
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodeFlatPng(4, 4, kRed), 4, 4, 0}, {0, 0, {}, 4, 4, 0}, {0, 0, EncodeFlatPng(4, 4, kBlue), 4, 4, 0}});
    datafile::EmbeddedImages_AddChunk(file, {{"fallbacktexture", 0}}, entries);
    AddOneObjectRoom(file, {kCreateCode, kDrawCode, kStepCode}, kWidth, kHeight);
    file.WriteTo(path);
}

// trail: what earlier frames added under quad B where nothing covers it
// again each frame.
uint32_t Expected(int x, int y, uint32_t second, uint32_t trail)
{
    const bool a = x >= 8 && x < 16 && y >= 8 && y < 24;
    const bool b = x >= 12 && x < 40 && y >= 16 && y < 32;
    if (a && b) return kRed | second; // additive over red
    if (a) return kRed;
    if (b) return second | trail;
    return kBlack;
}

class TexturedProgram : public testing::Test {
protected:
    ProgramRun Run()
    {
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors"});
    }
    int CountWrong(const Image& image, uint32_t second, uint32_t trail = 0)
    {
        return Image_CountWrong(image, [second, trail](int x, int y) { return Expected(x, y, second, trail); });
    }
    TempFolder folder;
};

TEST_F(TexturedProgram, BothPagesAreDrawnTurnedAndAdditivePixelForPixel)
{
    WriteTexturedGame(folder.File("game.win"));
    const std::vector<uint8_t> pageFile = EncodeFlatPng(4, 4, kGreen);
    std::ofstream(folder.File("level_0.png"), std::ios::binary).write(reinterpret_cast<const char*>(pageFile.data()), std::streamsize(pageFile.size()));
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("###game_end###0\n"), std::string::npos) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    // The application surface keeps its pixels from frame to frame, so the
    // frames drawn with the fallback before the page file loaded may have
    // added their blue where quad A does not cover quad B.
    const uint32_t trail = image.At(20, 28) == (kGreen | kBlue) ? kBlue : 0;
    EXPECT_EQ(CountWrong(image, kGreen, trail), 0);
}

TEST_F(TexturedProgram, WithoutThePageFileTheFallbackImageIsDrawn)
{
    WriteTexturedGame(folder.File("game.win"));
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    EXPECT_EQ(CountWrong(image, kBlue), 0);
}

TEST_F(TexturedProgram, TheFiftyFirstMatrixPushEndsTheGameWithItsError)
{
    std::string create;
    for (int i = 0; i < 51; ++i) create += Call("matrix_stack_push", 0);
    create += "exit.i\n";
    datafile::DataFile file;
    AddMinimalGame(file, General());
    AddOneObjectRoom(file, {create, "exit.i\n", "exit.i\n"}, kWidth, kHeight);
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = Run();
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("\"message\":\"matrix_stack_push() - stack is full\""), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("###game_end###"), std::string::npos) << run.output;
}

} // namespace textures_programs
