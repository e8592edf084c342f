// Surfaces end to end: `quarnel` runs a data file whose object draws its
// vertex buffer into a surface set twice, reads the surface's pixels back
// and misuses the target stack; each misuse ends the game with its error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"
#include "runner/VertexBufferProgram.h"

namespace surfaces_programs {

const Expr kSurface{"push.g.v $s$ {imm=-5}\n"};
const Expr kOther{"push.g.v $t$ {imm=-5}\n"};

std::string SetTarget(const Expr& surface) { return Do(Call("surface_set_target", {surface})); }
std::string ResetTarget() { return Do(Call("surface_reset_target", {})); }

// Every Draw event runs the code; each case ends the game at its first
// Draw with an uncaught error, and the Step event ends it at frame 30 if
// not.
ProgramRun RunDraw(const TempFolder& folder, const std::string& draw)
{
    vbprogram::WriteGame(folder.File("game.win"), {vbprogram::CreateCode(true), draw + "exit.i\n", ShotThenEndStep(1000, 30)});
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors"});
}

std::string MessageField(const std::string& message) { return "\"message\":\"" + message + "\""; }

// Draw code that ends the game at its first Draw with the message.
struct ErrorCase {
    const char* name;
    std::string draw;
    const char* message;
};

template <size_t N> void ExpectEachEndsTheGameWith(const ErrorCase (&cases)[N])
{
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const ProgramRun run = RunDraw(folder, c.draw);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(MessageField(c.message)), std::string::npos) << run.output;
    }
}

TEST(SurfacesProgram, ASurfaceSetTwiceIsDrawnIntoAndNeedsTwoResets)
{
    TempFolder folder;
    const std::string draw =
        Store("s", Call("surface_create", {Int(32), Int(24)})) + SetTarget(kSurface) + SetTarget(kSurface) +
        Show(Call("surface_getpixel_ext", {kSurface, Int(0), Int(0)})) + vbprogram::kSubmit + ResetTarget() +
        Show(Call("surface_get_target", {})) + Show(Call("surface_get_target_ext", {Int(0)})) +
        Show(Call("surface_get_target_ext", {Int(4)})) + ResetTarget() + Show(Call("surface_get_target", {})) +
        Show(Call("surface_getpixel_ext", {kSurface, Int(1), Int(1)})) + Show(Call("surface_getpixel", {kSurface, Int(30), Int(22)})) +
        ResetTarget();
    const ProgramRun run = RunDraw(folder, draw);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // Transparent black before anything is drawn; the red triangle at the
    // top left, the green one at the bottom right (without its alpha). The
    // application surface (id 0) is the target beneath the Draw event's own
    // sets, so the script's surface is 1 and the extra reset pops the
    // application surface, leaving the frame's own reset unbalanced.
    EXPECT_NE(run.output.find("loop.\n**********************************.\n0\n1\n1\n-1\n0\n4278190335\n65280\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(MessageField("Unbalanced surface stack. you are trying to pop a surface that has not been set.")), std::string::npos)
        << run.output;
}

// Float formats read back as arrays of four reals; surface_getpixel keeps
// the first three.
TEST(SurfacesProgram, FloatSurfacesReadBackAsArrays)
{
    TempFolder folder;
    std::string draw;
    for (int format : {14, 15}) {
        draw += Store("s", Call("surface_create", {Int(32), Int(24), Int(format)})) + SetTarget(kSurface) + vbprogram::kSubmit + ResetTarget() +
                Show(Call("surface_getpixel_ext", {kSurface, Int(1), Int(1)})) + Show(Call("surface_getpixel", {kSurface, Int(30), Int(22)}));
    }
    const ProgramRun run = RunDraw(folder, draw + ResetTarget());
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("[ 1,0,0,1 ]\n[ 0,1,0 ]\n[ 1,0,0,1 ]\n[ 0,1,0 ]\n"), std::string::npos) << run.output;
}

// A copy places the source rectangle 1:1 and clips it to the destination.
TEST(SurfacesProgram, CopiesCarryTheSourcePixels)
{
    TempFolder folder;
    const std::string draw = Store("s", Call("surface_create", {Int(32), Int(24)})) + SetTarget(kSurface) + vbprogram::kSubmit + ResetTarget() +
                             Store("t", Call("surface_create", {Int(8), Int(8)})) +
                             Do(Call("surface_copy_part", {kOther, Int(0), Int(0), kSurface, Int(28), Int(20), Int(4), Int(4)})) +
                             Do(Call("surface_copy", {kOther, Int(4), Int(4), kSurface})) +
                             Show(Call("surface_getpixel_ext", {kOther, Int(1), Int(1)})) +
                             Show(Call("surface_getpixel_ext", {kOther, Int(5), Int(5)})) +
                             Show(Call("surface_getpixel_ext", {kOther, Int(7), Int(0)})) + ResetTarget();
    const ProgramRun run = RunDraw(folder, draw);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    // Green from the bottom right corner, red from the top left, and the
    // part neither copy reached still transparent black.
    EXPECT_NE(run.output.find("\n4278255360\n4278190335\n0\n"), std::string::npos) << run.output;
}

TEST(SurfacesProgram, MisusingTheTargetStackEndsTheGameWithItsError)
{
    std::string eighteenSets;
    for (int i = 0; i < 18; ++i) eighteenSets += SetTarget(kSurface);
    const std::string twoSurfaces = Store("s", Call("surface_create", {Int(16), Int(16)})) + Store("t", Call("surface_create", {Int(8), Int(8)}));
    const ErrorCase kCases[] = {
        {"eighteenth nested set", twoSurfaces + eighteenSets,
         "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."},
        {"resize of a stacked surface",
         twoSurfaces + SetTarget(kSurface) + SetTarget(kOther) + Do(Call("surface_resize", {kSurface, Int(32), Int(32)})),
         "Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface stack."},
        {"free of the bound surface", twoSurfaces + SetTarget(kOther) + Do(Call("surface_free", {kOther})),
         "Surface in use via surface_set_target(). It can not be freed until it has been removed from the surface stack."},
        {"set of a freed surface", twoSurfaces + Do(Call("surface_free", {kOther})) + SetTarget(kOther),
         "Trying to set a surface target that does not exist."},
        {"a set left at the end of the frame", twoSurfaces + SetTarget(kSurface),
         "Unbalanced surface stack. You MUST use surface_reset_target() for each set. {1}\\n"},
        {"a depth format", Do(Call("surface_create", {Int(8), Int(8), Int(7)})), "Surface can't be created with format 7\\n"},
        {"a surface of no size", Do(Call("surface_create", {Int(0), Int(10)})),
         "Can't create a surface with either a width or height with a value less than or equal to zero"},
    };
    ExpectEachEndsTheGameWith(kCases);
}

TEST(SurfacesProgram, AResizedSurfaceKeepsItsIdAndTakesTheNewSize)
{
    TempFolder folder;
    const std::string draw = Store("s", Call("surface_create", {Int(16), Int(16)})) + Show(Call("surface_resize", {kSurface, Int(40), Int(20)})) +
                             Show(Call("surface_exists", {kSurface})) + Show(Call("surface_get_width", {kSurface})) +
                             Show(Call("surface_get_height", {kSurface})) + ResetTarget();
    const ProgramRun run = RunDraw(folder, draw);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("1\n1\n40\n20\n"), std::string::npos) << run.output;
}

// Buffers and surfaces: read-backs append whole rows, top row first, at the
// offset; uploads take the whole surface from the offset or change nothing.
const Expr kBuffer{"push.g.v $b$ {imm=-5}\n"};
const Expr kSecond{"push.g.v $c$ {imm=-5}\n"};
constexpr int kFixed = 0, kGrow = 1, kU8 = 1, kU32 = 5, kF32 = 8;
constexpr const char* kRed = "4278190335";
constexpr const char* kGreen = "4278255360";

// A surface of the size with the two triangles drawn into it, in $s$.
std::string DrawnSurface(int width, int height)
{
    return Store("s", Call("surface_create", {Int(width), Int(height)})) + SetTarget(kSurface) + vbprogram::kSubmit + ResetTarget();
}

Expr Peek(const Expr& buffer, int offset, int type) { return Call("buffer_peek", {buffer, Int(offset), Int(type)}); }
// The byte offset of pixel (x, y) of a width-wide rgba8unorm surface.
int PixelOffset(int x, int y, int width) { return (y * width + x) * 4; }

TEST(SurfacesProgram, BufferReadBacksAppendWholeRowsTopFirst)
{
    TempFolder folder;
    const std::string draw =
        DrawnSurface(16, 8) + Store("b", Call("buffer_create", {Int(0), Int(kGrow), Int(1)})) +
        Do(Call("buffer_get_surface", {kBuffer, kSurface, Int(0)})) + Show(Call("buffer_get_size", {kBuffer})) +
        Show(Call("buffer_tell", {kBuffer})) + Show(Peek(kBuffer, PixelOffset(15, 7, 16), kU32)) +
        // A fixed buffer takes the rows that fit and stops at the first that does not.
        Store("c", Call("buffer_create", {Int(100), Int(kFixed), Int(1)})) + Do(Call("buffer_get_surface", {kSecond, kSurface, Int(0)})) +
        Show(Call("buffer_tell", {kSecond})) + Show(Call("buffer_get_used_size", {kSecond})) + Show(Peek(kSecond, 64, kU8)) +
        // A negative offset is refused: nothing is written and the position stays.
        Do(Call("buffer_fill", {kSecond, Int(0), Int(kU8), Int(7), Int(100)})) + Do(Call("buffer_seek", {kSecond, Int(0), Int(80)})) +
        Do(Call("buffer_get_surface", {kSecond, kSurface, Int(-8)})) + Show(Call("buffer_tell", {kSecond})) + Show(Peek(kSecond, 0, kU8)) +
        // On a larger surface the red triangle is at the top left, the green at the bottom right.
        Do(Call("surface_free", {kSurface})) + DrawnSurface(32, 24) + Do(Call("buffer_get_surface", {kBuffer, kSurface, Int(4)})) +
        Show(Call("buffer_tell", {kBuffer})) + Show(Peek(kBuffer, 4 + PixelOffset(1, 1, 32), kU32)) +
        Show(Peek(kBuffer, 4 + PixelOffset(30, 22, 32), kU32)) + ResetTarget();
    const ProgramRun run = RunDraw(folder, draw);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string expected = std::string("\n512\n512\n") + kRed + "\n64\n64\n0\n80\n7\n3076\n" + kRed + "\n" + kGreen + "\n";
    EXPECT_NE(run.output.find(expected), std::string::npos) << run.output;
}

TEST(SurfacesProgram, BufferUploadsReplaceTheWholeSurfaceOrNothing)
{
    TempFolder folder;
    // $b$: 16 x 8 pixels all green but the bottom-left one, which is red.
    const std::string fillGreen = Do(Call("buffer_fill", {kBuffer, Int(0), Int(kU32), Real(4278255360.0), Int(512)}));
    const std::string draw =
        DrawnSurface(16, 8) + Store("b", Call("buffer_create", {Int(512), Int(kFixed), Int(1)})) + fillGreen +
        Do(Call("buffer_poke", {kBuffer, Int(PixelOffset(0, 7, 16)), Int(kU32), Real(4278190335.0)})) +
        Do(Call("buffer_set_surface", {kBuffer, kSurface, Int(0)})) + Show(Call("surface_getpixel_ext", {kSurface, Int(0), Int(0)})) +
        Show(Call("surface_getpixel_ext", {kSurface, Int(0), Int(7)})) +
        // The round trip gives the uploaded bytes back.
        Store("c", Call("buffer_create", {Int(0), Int(kGrow), Int(1)})) + Do(Call("buffer_get_surface", {kSecond, kSurface, Int(0)})) +
        Show(Call("buffer_md5", {kBuffer, Int(0), Int(512)})) + Show(Call("buffer_md5", {kSecond, Int(0), Int(512)})) +
        // Red everywhere in a buffer one byte too small, then at a negative
        // offset into a buffer large enough for the bytes after it: neither
        // is uploaded.
        Store("c", Call("buffer_create", {Int(511), Int(kFixed), Int(1)})) +
        Do(Call("buffer_fill", {kSecond, Int(0), Int(kU32), Real(4278190335.0), Int(511)})) +
        Do(Call("buffer_set_surface", {kSecond, kSurface, Int(0)})) + Store("c", Call("buffer_create", {Int(1024), Int(kFixed), Int(1)})) +
        Do(Call("buffer_fill", {kSecond, Int(0), Int(kU32), Real(4278190335.0), Int(1024)})) +
        Do(Call("buffer_set_surface", {kSecond, kSurface, Int(-4)})) + Show(Call("surface_getpixel_ext", {kSurface, Int(1), Int(0)})) +
        // The upload survives the surface's next use as a target.
        SetTarget(kSurface) + ResetTarget() + Show(Call("surface_getpixel_ext", {kSurface, Int(5), Int(3)})) + ResetTarget();
    const ProgramRun run = RunDraw(folder, draw);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string pixels = std::string("\n") + kGreen + "\n" + kRed + "\n";
    const size_t at = run.output.find(pixels);
    ASSERT_NE(at, std::string::npos) << run.output;
    // The uploaded buffer's digest, then the read-back's, equal; then the
    // pixels neither refused upload touched.
    const size_t digestAt = at + pixels.size();
    const std::string digest = run.output.substr(digestAt, run.output.find('\n', digestAt) + 1 - digestAt);
    EXPECT_EQ(digest.size(), 33u) << run.output;
    EXPECT_EQ(run.output.substr(digestAt, 2 * digest.size() + 2 * 11), digest + digest + kGreen + "\n" + kGreen + "\n") << run.output;
}

TEST(SurfacesProgram, BufferDepthTransfersAnswerWhetherTheyHappened)
{
    TempFolder folder;
    const std::string draw =
        DrawnSurface(16, 8) + Store("b", Call("buffer_create", {Int(512), Int(kFixed), Int(1)})) +
        Do(Call("buffer_fill", {kBuffer, Int(0), Int(kF32), Real(0.25), Int(512)})) +
        Show(Call("buffer_set_surface_depth", {kBuffer, kSurface, Int(0)})) + Show(Call("buffer_set_surface_depth", {kBuffer, kSurface, Int(4)})) +
        Store("c", Call("buffer_create", {Int(0), Int(kGrow), Int(1)})) + Show(Call("buffer_get_surface_depth", {kSecond, kSurface, Int(0)})) +
        Show(Call("buffer_get_size", {kSecond})) + Show(Peek(kSecond, 508, kF32)) +
        // Without a depth buffer both answer false and leave the buffer alone.
        Do(Call("surface_depth_disable", {Bool(true)})) + Store("t", Call("surface_create", {Int(16), Int(8)})) +
        Show(Call("buffer_get_surface_depth", {kSecond, kOther, Int(0)})) + Show(Call("buffer_set_surface_depth", {kBuffer, kOther, Int(0)})) +
        Show(Call("buffer_get_size", {kSecond})) + ResetTarget();
    const ProgramRun run = RunDraw(folder, draw);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("\n1\n0\n1\n512\n0.25\n0\n0\n512\n"), std::string::npos) << run.output;
}

TEST(SurfacesProgram, BufferSurfaceTransfersRefuseAMissingBufferOrSurface)
{
    const std::string made = Store("s", Call("surface_create", {Int(16), Int(8)})) + Store("b", Call("buffer_create", {Int(0), Int(kGrow), Int(1)}));
    // The application surface holds id 0, so the script's surface is 1.
    const ErrorCase kCases[] = {
        {"a buffer past the table", made + Do(Call("buffer_get_surface", {Int(99), kSurface, Int(0)})),
         "buffer_get_surface argument 1 invalid reference to (buffer) - requested 99 max is 32"},
        {"a deleted buffer", made + Do(Call("buffer_delete", {kBuffer})) + Do(Call("buffer_set_surface", {kBuffer, kSurface, Int(0)})),
         "Illegal Buffer Index 0"},
        {"no such surface", made + Do(Call("buffer_get_surface_depth", {kBuffer, Int(77), Int(0)})), "surface does not exist 77"},
        {"a freed surface", made + Do(Call("surface_free", {kSurface})) + Do(Call("buffer_set_surface_depth", {kBuffer, kSurface, Int(0)})),
         "surface does not exist 1"},
    };
    ExpectEachEndsTheGameWith(kCases);
}

} // namespace surfaces_programs

namespace surfaces_programs {

// A surface drawn while it is the target is refused. Without a depth
// buffer the surface itself stands in the set's depth entry, so the refusal
// names the depth buffer; with one it names the surface.
TEST(SurfacesProgram, DrawingASurfaceIntoItselfIsRefusedByWhatItIsBoundAs)
{
    const struct {
        const char* name;
        bool depthDisabled;
        const char* line;
    } kCases[] = {
        {"without a depth buffer", true, "Trying to set texture that is also bound as depth buffer - bailing...\n"},
        {"with a depth buffer", false, "Trying to set texture that is also bound as surface - bailing...\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const std::string draw = Do(Call("surface_depth_disable", {Bool(c.depthDisabled)})) + Store("s", Call("surface_create", {Int(8), Int(8)})) +
                                 SetTarget(kSurface) + Do(Call("draw_surface", {kSurface, Int(0), Int(0)})) + ResetTarget() +
                                 Do(Call("surface_free", {kSurface}));
        const ProgramRun run = RunDraw(folder, draw);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(c.line), std::string::npos) << run.output;
    }
}

} // namespace surfaces_programs
