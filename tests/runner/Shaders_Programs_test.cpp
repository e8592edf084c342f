// Game shaders end to end: `quarnel` runs a data file whose SHDR chunk
// holds blobs from the blob writer; the object draws its vertex buffer
// under a game shader whose colour uniform the script sets, and the saved
// screen is compared with the picture worked out by hand. Refused programs
// end the game with the fatal shader error when the shader is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "common/PngImage.h"
#include "datafile/Shaders.h"
#include "runner/GameFixture.h"
#include "runner/VertexBufferProgram.h"
#include "shaderblob/ShaderBlob.h"

namespace shaders_programs {

// The string-building forms, over the expression forms of the same names.
using vbprogram::Call;
using vbprogram::CreateCode;
using vbprogram::Int;
using vbprogram::Real;
using vbprogram::Text;
using vbprogram::Vertex;
using vbprogram::WriteGame;
using vbprogram::kSubmit;
using vbprogram::kWindowHeight;
using vbprogram::kWindowWidth;

constexpr int kWidth = kWindowWidth;
constexpr int kHeight = kWindowHeight;

const std::string kVertexText = "#version 330 core\n"
                                "layout(location = 0) in vec3 in_Position;\n"
                                "layout(std140) uniform VertexConstants { mat4 qn_Matrices[5]; };\n"
                                "void main() { gl_Position = vec4(in_Position, 1.0) * qn_Matrices[4]; }\n";
const std::string kPixelText = "#version 330 core\n"
                               "layout(std140) uniform PixelConstants { vec4 u_Colour; };\n"
                               "out vec4 o_Colour;\n"
                               "void main() { o_Colour = u_Colour; }\n";

shaderblob::Pair LinkedPair(const std::string& vertexText = kVertexText, const std::string& pixelText = kPixelText)
{
    shaderblob::Pair pair;
    std::string error;
    EXPECT_TRUE(shaderblob::Blob_FromGLSL(vertexText, pixelText, &pair, &error)) << error;
    return pair;
}

// One linker's context serves link after link: each pair's blobs are the
// ones a context of its own gives, also after a text that fails to compile.
TEST(ShaderLinker, PairsLinkedInOneContextMatchPairsLinkedAlone)
{
    const std::string otherPixel = "#version 330 core\n"
                                   "uniform sampler2D gm_Texture;\n"
                                   "layout(std140) uniform PixelConstants { vec2 u_Offset; float u_Scale; };\n"
                                   "out vec4 o_Colour;\n"
                                   "void main() { o_Colour = texture(gm_Texture, u_Offset) * u_Scale; }\n";
    shaderblob::Linker linker;
    const struct {
        std::string pixel;
        bool links;
    } rows[] = {{kPixelText, true}, {"#version 330 core\nvoid main() { undeclared = 1; }\n", false}, {otherPixel, true}, {kPixelText, true}};
    for (const auto& row : rows) {
        shaderblob::Pair shared;
        std::string error;
        EXPECT_EQ(linker.Link(kVertexText, row.pixel, &shared, &error), row.links) << row.pixel << error;
        if (!row.links) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        const shaderblob::Pair alone = LinkedPair(kVertexText, row.pixel);
        EXPECT_EQ(shared.vertex, alone.vertex) << row.pixel;
        EXPECT_EQ(shared.pixel, alone.pixel) << row.pixel;
    }
}

// Draw: the buffer under shader 0 with u_Colour = blue, then the built-in
// shaders again.
const std::string kShadedDraw = Int(0) + Call("shader_set", 1) + Text("u_Colour") + Int(0) +
                                "call.i shader_get_uniform {imm=2}\npop.v.v $u$ {imm=-5 noindex}\n" + Real(1) + Real(1) + Real(0) +
                                Real(0) + "push.g.v $u$ {imm=-5}\n" + Call("shader_set_uniform_f", 5) + kSubmit +
                                Call("shader_reset", 0) + "exit.i\n";

class ShadersProgram : public testing::Test {
protected:
    ProgramRun Run(const std::vector<datafile::ShaderRecord>& shaders, std::vector<std::string> extra = {})
    {
        WriteGame(folder.File("game.win"), {CreateCode(true), kShadedDraw, ShotThenEndStep(3, 5)},
                  [&](datafile::DataFile& file) { datafile::Shaders_AddChunk(file, shaders); });
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        std::vector<std::string> arguments = {"-game", folder.File("game.win"), "-jsonErrors"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), arguments);
    }
    TempFolder folder;
};

// The whole rectangle takes the uniform's colour; the vertex colours are
// not read by the shader.
uint32_t ExpectedPixel(int x, int y) { return x < 32 && y < 24 ? 0xFFFF0000u : 0xFF000000u; }

TEST_F(ShadersProgram, AQuadDrawnUnderAGameShaderTakesTheColourTheScriptSets)
{
    const shaderblob::Pair pair = LinkedPair();
    const ProgramRun run = Run({{false, "sh_colour", 1, pair.vertex, pair.pixel, {"in_Position"}}});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    EXPECT_EQ(Image_CountWrong(image, &ExpectedPixel), 0);
}

// The shader also reads texture coordinates, which the buffer's format
// lacks: the layout cannot be made, the line comes once for the format, and
// each draw, skipped on every frame, says it failed.
TEST_F(ShadersProgram, AFormatThatCannotFeedTheShaderIsReportedOnceAndNotDrawn)
{
    const std::string vertexText = "#version 330 core\n"
                                   "layout(location = 0) in vec3 in_Position;\n"
                                   "layout(location = 1) in vec2 in_TextureCoord;\n"
                                   "layout(std140) uniform VertexConstants { mat4 qn_Matrices[5]; };\n"
                                   "out vec2 v_uv;\n"
                                   "void main() { v_uv = in_TextureCoord; gl_Position = vec4(in_Position, 1.0) * qn_Matrices[4]; }\n";
    const std::string pixelText = "#version 330 core\nin vec2 v_uv;\nout vec4 o_Colour;\nvoid main() { o_Colour = vec4(v_uv, 1.0, 1.0); }\n";
    const shaderblob::Pair pair = LinkedPair(vertexText, pixelText);
    const ProgramRun run = Run({{false, "sh_uv", 1, pair.vertex, pair.pixel, {"in_Position", "in_TextureCoord"}}}, {"-debugoutput", folder.File("debug.log")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string line = "Could not generate input layout (is there a mismatch between your shader and vertex format?)\n";
    const size_t first = run.output.find(line);
    EXPECT_NE(first, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find(line, first + 1), std::string::npos) << run.output;
    // Each draw without a layout says so.
    EXPECT_NE(run.output.find("Draw failed due to invalid input layout\n", first), std::string::npos) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    EXPECT_EQ(Image_CountWrong(image, [](int, int) { return 0xFF000000u; }), 0);
}

// The room shows two views, each the whole room in a quarter of the window
// (top left and bottom right), so a clear in the draw event covers only the
// view's port, by a quad. Under a game shader that draws red the quad is
// still the built-in pipeline's: the port turns blue, and the shader draws
// red again after the clear.
TEST_F(ShadersProgram, AClearOfAPartOfTheTargetIsNotDrawnByTheGameShader)
{
    const shaderblob::Pair pair = LinkedPair();
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.windowWidth = kWidth;
    general.windowHeight = kHeight;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    datafile::Shaders_AddChunk(file, {{false, "sh_colour", 1, pair.vertex, pair.pixel, {"in_Position"}}});
    // The draw event clears to blue under the shader, then submits the
    // buffer's top-left 32 x 24 through it, which lies over the port's
    // top-left quarter (the view shows the room at half size).
    const std::string draw = Int(0) + Call("shader_set", 1) + Text("u_Colour") + Int(0) +
                             "call.i shader_get_uniform {imm=2}\npop.v.v $u$ {imm=-5 noindex}\n" + Real(1) + Real(0) + Real(0) + Real(1) +
                             "push.g.v $u$ {imm=-5}\n" + Call("shader_set_uniform_f", 5) + Int(0xFF0000) + Call("draw_clear", 1) + kSubmit +
                             Call("shader_reset", 0) + "exit.i\n";
    WriteAssembledCode(file, {CreateCode(true), draw, ShotThenEndStep(3, 5)},
                       {{"qnl_Object_obj_Create_0", 0, 0, 0, 0}, {"qnl_Object_obj_Draw_0", 1, 0, 0, 0}, {"qnl_Object_obj_Step_0", 2, 0, 0, 0}}, 1);
    datafile::ObjectRecord object;
    object.name = "obj";
    object.events = {{0, 0, 0}, {8, 0, 1}, {3, 0, 2}};
    datafile::Objects_AddChunk(file, {object}, 17);
    datafile::RoomRecord room;
    room.width = kWidth;
    room.height = kHeight;
    room.flags = 1;
    room.views[0] = {true, 0, 0, kWidth, kHeight, 0, 0, kWidth / 2, kHeight / 2};
    room.views[1] = {true, 0, 0, kWidth, kHeight, kWidth / 2, kHeight / 2, kWidth / 2, kHeight / 2};
    room.instances = {PlacedInstance(0, 100001, 0, 0)};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(folder.File("game.win"));
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    ASSERT_EQ(image.width, kWidth);
    EXPECT_EQ(Image_CountWrong(image,
                               [](int x, int y) {
                                   const bool first = x < kWidth / 2 && y < kHeight / 2, second = x >= kWidth / 2 && y >= kHeight / 2;
                                   if (!first && !second) return 0xFF000000u;
                                   const int u = x % (kWidth / 2), v = y % (kHeight / 2);
                                   return u < kWidth / 4 && v < kHeight / 4 ? 0xFF0000FFu : 0xFFFF0000u;
                               }),
              0);
}

TEST_F(ShadersProgram, HeadlessRunsNoFrameAndSavesNothing)
{
    const shaderblob::Pair pair = LinkedPair();
    const ProgramRun run = Run({{false, "sh_colour", 1, pair.vertex, pair.pixel, {"in_Position"}}}, {"-headless"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    Image image;
    EXPECT_FALSE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
}

TEST_F(ShadersProgram, ARefusedProgramIsTheFatalShaderErrorWhenTheShaderIsSet)
{
    const shaderblob::Pair good = LinkedPair();
    const std::vector<uint8_t> dxbc = shaderblob::Blob_Build({}, "DXBC\x01\x02\x03\x04");
    const std::vector<uint8_t> brokenVertex = shaderblob::Blob_Build({}, "#version 330 core\nvoid main() { gl_Position = oops; }\n");
    const std::vector<uint8_t> brokenPixel = shaderblob::Blob_Build({}, "#version 330 core\nout vec4 c;\nvoid main() { c = oops; }\n");
    // A variable count no memory could hold, in an otherwise sound blob.
    std::vector<uint8_t> hugeCount = good.vertex;
    const uint32_t kHugeCount = 0x7FFFFFFFu;
    std::memcpy(hugeCount.data() + 8, &kHugeCount, 4);
    const struct {
        const char* name;
        std::vector<uint8_t> vertex, pixel;
        const char* header;
        const char* message;
    } kCases[] = {
        {"bytecode vertex", dxbc, good.pixel, "FATAL ERROR in Vertex Shader compilation", "Vertex shader not compatible with this device"},
        {"uncompiled vertex", brokenVertex, good.pixel, "FATAL ERROR in Vertex Shader compilation",
         "Vertex shader not compatible with this device"},
        {"vertex counting more variables than it holds", hugeCount, good.pixel, "FATAL ERROR in Vertex Shader compilation",
         "Vertex shader not compatible with this device"},
        {"uncompiled pixel", good.vertex, brokenPixel, "FATAL ERROR in Fragment Shader compilation",
         "Pixel shader not compatible with this device"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = Run({{false, "sh_bad", 1, c.vertex, c.pixel, {"in_Position"}}});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(std::string("\"message\":\"") + c.message + "\""), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(std::string(c.header) + "\\n\\nShaderName: sh_bad\\n\\n\\n" + c.message), std::string::npos) << run.output;
    }
}

TEST_F(ShadersProgram, ARecordWithoutBlobsIsAnInvalidShader)
{
    const ProgramRun run = Run({{false, "sh_none", 1, {}, {}, {}}}, {"-debugoutput", folder.File("debug.log")});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Invalid shader (is it marked as incompatible type for this target?) \"sh_none\":\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("\"message\":\"Invalid shader\""), std::string::npos) << run.output;
}

} // namespace shaders_programs

namespace shaders_programs {

// A rectangle drawn under a game shader whose colour comes from the input
// it names: the engine's own colour format feeds its colour to every
// colour input, whatever its semantic index.
TEST_F(ShadersProgram, TheEnginesFormatsFeedEveryInputOfTheirSemantics)
{
    const struct {
        const char* name;
        const char* input;
    } kCases[] = {{"first colour", "in_Colour"}, {"second colour", "in_Colour1"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string input = c.input;
        const std::string vertexText = "#version 330 core\n"
                                       "layout(location = 0) in vec3 in_Position;\n"
                                       "layout(location = 1) in vec4 " + input + ";\n"
                                       "layout(std140) uniform VertexConstants { mat4 qn_Matrices[5]; };\n"
                                       "out vec4 v_colour;\n"
                                       "void main() { v_colour = " + input + "; gl_Position = vec4(in_Position, 1.0) * qn_Matrices[4]; }\n";
        const std::string pixelText = "#version 330 core\nin vec4 v_colour;\nout vec4 o_Colour;\nvoid main() { o_Colour = v_colour; }\n";
        const shaderblob::Pair pair = LinkedPair(vertexText, pixelText);
        const std::string draw = Int(0) + Call("shader_set", 1) + Int(0x0000FF) + Call("draw_set_colour", 1) + Int(0) + Int(23) + Int(31) +
                                 Int(0) + Int(0) + Call("draw_rectangle", 5) + Call("shader_reset", 0) + "exit.i\n";
        WriteGame(folder.File("game.win"), {CreateCode(true), draw, ShotThenEndStep(3, 5)}, [&](datafile::DataFile& file) {
            datafile::Shaders_AddChunk(file, {{false, "sh_colour", 1, pair.vertex, pair.pixel, {"in_Position", input}}});
        });
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Image image;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
        EXPECT_EQ(image.At(16, 12), 0xFF0000FFu) << run.output;
        EXPECT_EQ(image.At(48, 36), 0xFF000000u);
    }
}

} // namespace shaders_programs
