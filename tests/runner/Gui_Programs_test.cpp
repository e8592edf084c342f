// The GUI space and the application-surface switches end to end: `quarnel`
// runs a 64 x 48 room without views whose object draws two small squares in
// its Draw event and one in Draw GUI, and saves the screen at the end of the
// GUI pass. Each case changes the GUI size or the application surface in its
// Create event (or during the GUI pass) and the picture is compared pixel
// for pixel with the one the GUI matrices and the surface copy give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/PixelColours.h"
#include "common/PngImage.h"
#include "runner/GameFixture.h"
#include "runner/ScriptPrint.h"

namespace gui_programs {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

const Expr kApplicationSurface{"push.v $application_surface$ {imm=-6 noindex}\n"};

// Two squares too small to survive every scale: (2.6..3.4) holds no pixel
// centre of the room but covers one of a half-size surface; (5.2..5.8)
// holds one of the room but none of a half-size surface.
const std::string kDrawCode = Do(Call("draw_clear", {Int(0)})) + Do(Call("draw_set_colour", {Int(0x0000FF)})) +
                              Do(Call("draw_rectangle", {Real(2.6), Real(2.6), Real(3.4), Real(3.4), Bool(false)})) +
                              Do(Call("draw_rectangle", {Real(5.2), Real(5.2), Real(5.8), Real(5.8), Bool(false)})) + "exit.i\n";

// The window is cleared before the room draws, so a frame that does not copy
// the application surface shows black under the GUI.
const std::string kPreDrawCode = Do(Call("draw_clear", {Int(0)})) + "exit.i\n";

const std::string kGuiCode = Do(Call("draw_set_colour", {Int(0x00FF00)})) +
                             Do(Call("draw_rectangle", {Real(2), Real(2), Real(10), Real(10), Bool(false)})) + "exit.i\n";

const std::string kGuiEndCode =
    Do(Call("screen_save", {Str("shot.png")})) + Show(Call("display_get_gui_width", {})) + Show(Call("display_get_gui_height", {}));

// Counts steps in $n$; the third ends the game, after two drawn frames.
const std::string kStepCode = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n"
                              "push.g.v $n$ {imm=-5}\npush.i 3\nset.i.v {cmp=eq}\nbf done\n"
                              "call.i game_end {imm=0}\npopz.v\n"
                              "done: exit.i\n";

void WriteGame(const std::string& path, const std::string& createCode, const std::string& guiBeginCode, const std::string& guiEndCode)
{
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    AddEventObjectRoom(file,
                       {{0, 0, Store("n", Int(0)) + createCode + "exit.i\n"},
                        {8, 76, kPreDrawCode},
                        {8, 0, kDrawCode},
                        {8, 74, guiBeginCode + "exit.i\n"},
                        {8, 64, kGuiCode},
                        {8, 75, kGuiEndCode + guiEndCode + "exit.i\n"},
                        {3, 0, kStepCode}},
                       kWidth, kHeight);
    file.WriteTo(path);
}

struct PixelRect {
    int left, top, right, bottom;
    bool Holds(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

struct GuiCase {
    const char* name;
    std::string createCode;
    std::string guiBeginCode;
    std::string guiEndCode; // after the picture is saved
    bool roomDoubled; // the room went through a half-size surface
    bool roomShown;   // the application surface reached the window
    PixelRect gui;    // where the GUI square lands in the window
    const char* guiSize;
};

const PixelRect kGuiAtOne{2, 2, 10, 10};
const PixelRect kGuiAtTwo{4, 4, 20, 20};

std::string HalfSizeSurface() { return Do(Call("surface_resize", {kApplicationSurface, Int(32), Int(24)})); }

const std::vector<GuiCase>& Cases()
{
    static const std::vector<GuiCase> cases = {
        {"the GUI follows the application surface", "", "", "", false, true, kGuiAtOne, "64\n48\n"},
        {"a GUI size scales the GUI onto the window", Do(Call("display_set_gui_size", {Int(32), Int(24)})), "", "", false, true,
         kGuiAtTwo, "32\n24\n"},
        // Every frame starts without a GUI size: the change is seen in the
        // pass that made it.
        {"a GUI size set during the GUI pass applies at once", "", Do(Call("display_set_gui_size", {Int(32), Int(24)})),
         Do(Call("display_set_gui_size", {Int(-1), Int(-1)})), false, true, kGuiAtTwo, "32\n24\n"},
        {"a maximised GUI draws at its scale from the window's corner", Do(Call("display_set_gui_maximise", {Real(2), Real(2)})), "",
         "", false, true, kGuiAtTwo, "32\n24\n"},
        {"a maximised GUI's offsets move it", Do(Call("display_set_gui_maximise", {Real(1), Real(1), Real(8), Real(4)})), "", "", false, true,
         PixelRect{10, 6, 18, 14}, "64\n48\n"},
        {"a half-size surface doubles the room and the GUI follows it", HalfSizeSurface(), "", "", true, true, kGuiAtTwo, "32\n24\n"},
        {"without the surface the room draws unscaled into the window",
         HalfSizeSurface() + Do(Call("application_surface_enable", {Bool(false)})), "", "", false, true, kGuiAtOne, "64\n48\n"},
        {"with its drawing off the surface never reaches the window",
         HalfSizeSurface() + Do(Call("application_surface_draw_enable", {Bool(false)})), "", "", true, false, kGuiAtTwo, "32\n24\n"},
    };
    return cases;
}

uint32_t Expected(const GuiCase& c, int x, int y)
{
    if (c.gui.Holds(x, y)) return kGreen;
    if (!c.roomShown) return kBlack;
    const bool red = c.roomDoubled ? PixelRect{2, 2, 4, 4}.Holds(x, y) : (x == 5 && y == 5);
    return red ? kRed : kBlack;
}

class GuiProgram : public testing::Test {
protected:
    ProgramRun Run()
    {
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors"});
    }
    TempFolder folder;
};

TEST_F(GuiProgram, TheGuiSizeAndTheApplicationSurfaceShapeTheSavedPicture)
{
    for (const GuiCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        WriteGame(folder.File("game.win"), c.createCode, c.guiBeginCode, c.guiEndCode);
        std::filesystem::remove_all(folder.File("save"));
        const ProgramRun run = Run();
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(c.guiSize), std::string::npos) << run.output;
        Image image;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
        ASSERT_EQ(image.width, kWidth);
        ASSERT_EQ(image.height, kHeight);
        EXPECT_EQ(Image_CountWrong(image, [&c](int x, int y) { return Expected(c, x, y); }), 0);
    }
}

// The step turns the surface off and on again and prints what scripts see
// in between: the surface is gone the frame after it was disabled and comes
// back at the size it had.
TEST_F(GuiProgram, ADisabledSurfaceIsFreedAtTheNextFrameAndComesBackAtItsOldSize)
{
    const Expr n = Global("n");
    auto at = [&](int frame, const std::string& code) {
        const std::string label = "not" + std::to_string(frame);
        return n.code + "push.i " + std::to_string(frame) + "\nset.i.v {cmp=eq}\nbf " + label + "\n" + code + label + ":\n";
    };
    const std::string width = Show(Call("surface_get_width", {kApplicationSurface}));
    const std::string exists = Show(Call("surface_exists", {kApplicationSurface}));
    const std::string step = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n" + at(1, HalfSizeSurface()) +
                             at(2, width + Do(Call("application_surface_enable", {Bool(false)})) +
                                       Show(Call("application_surface_is_enabled", {}))) +
                             at(3, exists + Do(Call("application_surface_enable", {Bool(true)}))) +
                             at(4, width + exists + Do(Call("game_end", {}))) + "exit.i\n";
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    AddEventObjectRoom(file, {{0, 0, Store("n", Int(0)) + "exit.i\n"}, {3, 0, step}}, kWidth, kHeight);
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"32", "0", "0", "32", "1"}));
}

// A game that sizes its window in its first step still draws its rooms at
// the size it was made for: the surface, made when the first frame draws,
// keeps the game's window size and is stretched over the larger window.
TEST_F(GuiProgram, AWindowSizedBeforeTheFirstFrameLeavesTheSurfaceAtTheGamesSize)
{
    const std::string sizes = Show(Call("surface_get_width", {kApplicationSurface})) + Show(Call("surface_get_height", {kApplicationSurface})) +
                              Show(Call("window_get_width", {})) + Show(Call("window_get_height", {}));
    const std::string step = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n"
                             "push.g.v $n$ {imm=-5}\npush.i 3\nset.i.v {cmp=eq}\nbf later\n" +
                             sizes + Do(Call("game_end", {})) + "later: exit.i\n";
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    AddEventObjectRoom(file, {{0, 0, Store("n", Int(0)) + Do(Call("window_set_size", {Int(kWidth * 2), Int(kHeight * 2)})) + "exit.i\n"}, {3, 0, step}},
                       kWidth, kHeight);
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"64", "48", "128", "96"})) << run.output;
}

// The mouse stays at the window's corner: through the maximised GUI at scale
// 2 moved by (8, 4) it is at GUI (-4, -2). Device 10 is no mouse.
TEST_F(GuiProgram, MousePositionsMapIntoTheGuiOfTheLastGuiPass)
{
    const std::string guiEnd = Show(Call("device_mouse_x_to_gui", {Int(0)})) + Show(Call("device_mouse_y_to_gui", {Int(0)})) +
                               Show(Call("device_mouse_x_to_gui", {Int(10)})) + "exit.i\n";
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    AddEventObjectRoom(file,
                       {{0, 0, Store("n", Int(0)) + Do(Call("display_set_gui_maximise", {Real(2), Real(2), Real(8), Real(4)})) + "exit.i\n"},
                        {8, 75, guiEnd},
                        {3, 0, kStepCode}},
                       kWidth, kHeight);
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"-4", "-2", "undefined", "-4", "-2", "undefined"})) << run.output;
}

} // namespace gui_programs
