// Gamepads end to end: the shipped `quarnel` on games that call the gamepad
// built-ins, and the program's own entry routine run in this process with
// SDL virtual joysticks attached, which no child process could see.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "runner/Runner_Entry.h"
#include "runner/ThrowingGame.h"

namespace programs_gamepad {

// Compared with the whole message of the error report, so any added or changed word fails the
// test.
const std::string kDeadzoneError = "Axis dead zone is outside the accepted range";

// Prints the slot count and slot 4's mapping after a test mapping, then
// sets a dead zone out of range.
std::string CountMappingThenBadDeadzone()
{
    // The order of the calls fixes the order of the expected lines. Slot 4 exists only when there
    // are more than four slots, and button_check asks for slot 12, one past the last of twelve (0
    // to 11), which must read 0. The dead zone of 1.5 comes last because its error ends the
    // script.
    return Show(Call("gamepad_get_device_count", {})) + Do(Call("gamepad_test_mapping", {Int(4), Str("0300abcd,Test Pad,leftx:-a0~,a:b2")})) +
           Show(Call("gamepad_get_mapping", {Int(4)})) + Show(Call("gamepad_get_guid", {Int(0)})) +
           Show(Call("gamepad_get_mapping", {Int(0)})) + Show(Call("gamepad_button_check", {Int(12), Int(32769)})) +
           Do(Call("gamepad_set_axis_deadzone", {Int(0), Real(1.5)})) + "exit.i\n";
}

TEST(GamepadProgram, SlotsMappingsAndTheDeadzoneRangeError)
{
    const struct {
        const char* title;
        std::vector<std::string> options;
        // With 12 slots, slot 4 takes the mapping and gives it back with the platform added and
        // a:b2 moved ahead of leftx. With 4 slots the indices end at 3, so the same calls give the
        // range message instead.
        std::vector<std::string> lines;
    } cases[] = {
        {"raw joysticks on", {}, {"12", "0300abcd,Test Pad,platform:Windows,a:b2,leftx:-a0~,", "none", "no mapping", "0"}},
        {"-nodirectinput", {"-nodirectinput"}, {"4", "device index out of range", "none", "no mapping", "0"}},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunThrowingGame({CountMappingThenBadDeadzone(), {}, {}, {}, {}}, c.options);
        EXPECT_TRUE(LinesInOrder(run.output, c.lines)) << c.title << "\n" << run.output;
        // Also shows that a refused slot 4 does not end the game: the script still reaches its
        // last call.
        EXPECT_EQ(MessageOf(ReportOf(run)), kDeadzoneError) << c.title;
    }
}

TEST(GamepadProgram, GetOptionFailsWithItsLineAndReturnsUndefined)
{
    // The two results are thrown as values, so the report can tell undefined from an empty string,
    // while the failure line goes to the console output.
    const ProgramRun run = RunThrowingGame({ThrowValues({Call("gamepad_get_option", {Int(0), Str("rumble")}), Call("gamepad_get_description", {Int(0)})}), {}, {}, {}, {}});
    EXPECT_NE(run.output.find("Could not get option 'rumble' for gamepad 0.\n"), std::string::npos) << run.output;
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("undefined,\"\""));
}

TEST(GamepadProgram, EnvironmentBeatsTheFileWhichBeatsTheTable)
{
    TempFolder folder;
    WriteThrowingGame(folder.File("game.win"), {Show(Call("gamepad_get_hardware_mappings", {})) + "exit.i\n", {}, {}, {}, {}});
    // The same id as the entry in the environment, with another name and button, so the listing
    // shows which source each entry came from.
    folder.Write("gamecontrollerdb.txt", "# pads of the test\n030000006d040000d2ca000000000000,File Pad,a:b1\n");
    // Started through env, so the variable is set for the game alone and not for the test's own
    // process.
    const ProgramRun run = RunProgram("env", folder.Path(),
                                      {"SDL_GAMECONTROLLERCONFIG=030000006d040000d2ca000000000000,Env Pad,a:b2", QUARNEL_EXECUTABLE, "-game",
                                       folder.File("game.win"), "-headless"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Both entries of the shared id stay in the list; precedence shows as their order, with the
    // built-in xinput entry after them.
    EXPECT_TRUE(LinesInOrder(run.output, {"030000006d040000d2ca000000000000,Env Pad,platform:Windows,a:b2,",
                                          "030000006d040000d2ca000000000000,File Pad,platform:Windows,a:b1,",
                                          "xinput,XInput Controller,platform:Windows,a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,rightshoulder:b5,"
                                          "lefttrigger:a2,righttrigger:a5,guide:b10,start:b7,leftstick:b8,rightstick:b9,dpup:h0.1,dpdown:h0.4,"
                                          "dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a3,righty:a4,back:b6,"}))
        << run.output;
}

} // namespace programs_gamepad
