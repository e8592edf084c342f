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

namespace {

const Expr kSurface{"push.g.v $s$ {imm=-5}\n"};
const Expr kOther{"push.g.v $t$ {imm=-5}\n"};

std::string Do(const Expr& e) { return e.code + "popz.v\n"; }
std::string Store(const char* name, const Expr& e) { return e.code + "pop.v.v $" + name + "$ {imm=-5 noindex}\n"; }
std::string Show(const Expr& e) { return Do(Call("show_debug_message", {e})); }
std::string SetTarget(const Expr& surface) { return Do(Call("surface_set_target", {surface})); }
std::string ResetTarget() { return Do(Call("surface_reset_target", {})); }

// Every Draw event runs the code; each case ends the game at its first
// Draw with an uncaught error, and the Step event ends it at frame 30 if
// not.
ProgramRun RunDraw(const TempFolder& folder, const std::string& draw)
{
    vbprogram::WriteGame(folder.File("game.win"), {vbprogram::CreateCode(true), draw + "exit.i\n", vbprogram::StepCode(1000, 30)});
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors"});
}

std::string MessageField(const std::string& message) { return "\"message\":\"" + message + "\""; }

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
    const struct {
        const char* name;
        std::string draw;
        const char* message;
    } kCases[] = {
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
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const ProgramRun run = RunDraw(folder, c.draw);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(MessageField(c.message)), std::string::npos) << run.output;
    }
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

} // namespace
