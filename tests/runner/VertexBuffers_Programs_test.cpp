// Vertex-buffer copies end to end: `quarnel` runs a data file whose object
// holds the two-triangle vertex buffer ($vb$, 12-byte vertices) and copies
// into it from a byte buffer and from a second vertex buffer. A copy whose
// end does not fit a vertex buffer's 32-bit length (a wrapping byte buffer
// can be read round and round) ends the game with an error instead of
// writing beyond the buffer's memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/PngImage.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"
#include "runner/ScriptPrint.h"
#include "runner/VertexBufferProgram.h"

namespace vertex_buffers_programs {

const Expr kVertexBuffer{vbprogram::kBuffer};
const Expr kBytes{"push.g.v $b$ {imm=-5}\n"};
const Expr kOtherVertices{"push.g.v $o$ {imm=-5}\n"};

// Twelve bytes (one vertex) in $b$, and $o$ a copy of the triangles.
const std::string kSources = Store("b", Call("buffer_create", {Int(12), Int(0), Int(1)})) +
                             Do(Call("buffer_fill", {kBytes, Int(0), Int(1), Int(0), Int(12)})) +
                             Store("o", Call("vertex_create_buffer", {})) +
                             Do(Call("vertex_update_buffer_from_vertex", {kOtherVertices, Int(0), kVertexBuffer}));

ProgramRun RunDraw(const TempFolder& folder, const std::string& draw)
{
    vbprogram::WriteGame(folder.File("game.win"), {vbprogram::CreateCode(true), draw + "exit.i\n", ShotThenEndStep(1000, 30)});
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors"});
}

TEST(VertexBuffersProgram, CopiesWhoseEndPassesTheLargestLengthAreRefused)
{
    // 357913941 vertices of 12 bytes end 4 bytes short of 2^32: one more
    // vertex passes it, and its end would wrap to 8.
    const struct {
        const char* name;
        std::string copy;
        const char* message;
    } kCases[] = {
        {"bytes at the last whole vertex",
         Do(Call("vertex_update_buffer_from_buffer", {kVertexBuffer, Real(357913941.0 * 12), kBytes})),
         "vertex_update_buffer_from_buffer: destination range is too large"},
        {"wrapping bytes past the largest length",
         Store("w", Call("buffer_create", {Int(64), Int(2), Int(1)})) +
             Do(Call("vertex_create_buffer_from_buffer_ext", {Global("w"), Global("fmt"), Int(0), Int(357913942)})),
         "vertex_create_buffer_from_buffer_ext: specified range is too large"},
        {"vertices at the last whole vertex",
         Do(Call("vertex_update_buffer_from_vertex", {kVertexBuffer, Int(357913941), kOtherVertices, Int(0), Int(1)})),
         "vertex_update_buffer_from_vertex: destination range is too large"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const ProgramRun run = RunDraw(folder, kSources + c.copy);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find("\"message\":\"" + std::string(c.message) + "\""), std::string::npos) << run.output;
    }
}

// Vertex numbers too large to count in bytes: a source vertex beyond the
// source copies nothing, a count beyond it copies every vertex there is.
TEST(VertexBuffersProgram, HugeVertexNumbersCountAsVerticesNotBytes)
{
    const Expr huge = Real(4611686018427387904.0); // 2^62: times 12 wraps to 0
    const Expr fresh{"push.g.v $d$ {imm=-5}\n"};
    const struct {
        const char* name;
        std::vector<Expr> args;
        const char* count;
    } kCases[] = {
        {"source vertex", {fresh, Int(0), kVertexBuffer, huge}, "0"},
        {"count", {fresh, Int(0), kVertexBuffer, Int(0), huge}, "6"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string draw = Store("d", Call("vertex_create_buffer", {})) + Do(Call("vertex_update_buffer_from_vertex", c.args)) +
                                 Print("copied", {Call("vertex_get_number", {fresh})}) + Do(Call("vertex_delete_buffer", {fresh}));
        const ProgramRun run = RunDraw(folder, draw);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("copied " + std::string(c.count) + "\n"), std::string::npos) << run.output;
    }
}

TEST(VertexBuffersProgram, CopiesInsideTheLengthGrowTheBuffer)
{
    // One vertex copied just past the six of the triangles, from bytes and
    // from vertices: seven, then eight vertices (every frame repeats the
    // copies, which then change nothing).
    TempFolder folder;
    const std::string draw = kSources + Do(Call("vertex_update_buffer_from_buffer", {kVertexBuffer, Int(6 * 12), kBytes})) +
                             Show(Call("vertex_get_number", {kVertexBuffer})) +
                             Do(Call("vertex_update_buffer_from_vertex", {kVertexBuffer, Int(7), kOtherVertices, Int(0), Int(1)})) +
                             Show(Call("vertex_get_number", {kVertexBuffer}));
    const ProgramRun run = RunDraw(folder, draw);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("\n7\n8\n"), std::string::npos) << run.output;
}

// Release mode leaves out the checks of vertex_submit_ext, so the offset
// reaches the submit unchecked: vertices before the buffer's start are
// never read, and nothing is drawn.
TEST(VertexBuffersProgram, SubmitsFromBeforeTheStartDrawNothingInReleaseMode)
{
    const std::string release = Do(Call("qnl_release_mode", {Bool(true)}));
    const std::string frozen = Store("o", Call("vertex_create_buffer", {})) +
                               Do(Call("vertex_update_buffer_from_vertex", {kOtherVertices, Int(0), kVertexBuffer})) +
                               Do(Call("vertex_freeze", {kOtherVertices}));
    const struct {
        const char* name;
        std::string draw;
    } kCases[] = {
        {"buffer in memory", release + Do(Call("vertex_submit_ext", {kVertexBuffer, Int(4), Int(-1), Int(-100000000), Int(-1)}))},
        {"just before the start", release + Do(Call("vertex_submit_ext", {kVertexBuffer, Int(4), Int(-1), Int(-1), Int(-1)}))},
        {"frozen buffer", frozen + release + Do(Call("vertex_submit_ext", {kOtherVertices, Int(4), Int(-1), Int(-100000000), Int(-1)})) +
                              Do(Call("vertex_delete_buffer", {kOtherVertices}))},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        vbprogram::WriteGame(folder.File("game.win"), {vbprogram::CreateCode(true), c.draw + "exit.i\n", ShotThenEndStep(3, 5)});
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Image screen;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &screen)) << run.output;
        EXPECT_EQ(Image_CountWrong(screen, [](int, int) { return 0xFF000000u; }), 0);
    }
}

} // namespace vertex_buffers_programs

namespace vertex_buffers_programs {

// A format deleted while a buffer is being built with it: the buffer keeps
// what its writers need, so the fast writers go on filling whole vertices,
// and the validating writers say the format is gone.
TEST(VertexBuffersProgram, AFormatDeletedWhileBuildingLeavesTheBufferSound)
{
    const Expr buffer = Global("d");
    const Expr format = Global("f");
    const std::string build =
        Do(Call("vertex_format_begin", {})) + Do(Call("vertex_format_add_position", {})) + Do(Call("vertex_format_add_colour", {})) +
        Store("f", Call("vertex_format_end", {})) + Store("d", Call("vertex_create_buffer", {})) +
        Do(Call("vertex_begin", {buffer, format})) + Do(Call("vertex_format_delete", {format})) +
        Do(Call("vertex_position", {buffer, Int(1), Int(2)})) + Do(Call("vertex_colour", {buffer, Int(0xFF), Int(1)})) +
        Do(Call("vertex_end", {buffer})) + Print("vertices", {Call("vertex_get_number", {buffer})});
    const struct {
        const char* name;
        bool release;
        int exitCode;
        const char* output;
    } kCases[] = {
        {"fast writers", true, 0, "vertices 1\n"},
        {"validating writers", false, 1, "VERTEX BUILDER: vertex format invalid"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string create = Store("n", Int(0)) + Do(Call("qnl_release_mode", {Bool(c.release)})) + build + "exit.i\n";
        vbprogram::WriteGame(folder.File("game.win"), {create, "exit.i\n", ShotThenEndStep(1, 2)});
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors"});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.output), std::string::npos) << run.output;
    }
}

} // namespace vertex_buffers_programs
