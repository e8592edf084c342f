// Gamepads end to end: the shipped `quarnel` on games that call the gamepad
// built-ins, and the program's own entry routine run in this process with
// SDL virtual joysticks attached, which no child process could see.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "runner/Runner_Entry.h"
#include "runner/ThrowingGame.h"

namespace {

std::string Statement(const Expr& e) { return e.code + "popz.v\n"; }
std::string Print(const Expr& e) { return Statement(Call("show_debug_message", {e})); }

const std::string kDeadzoneError = "Axis dead zone is outside the accepted range";

// Prints the slot count and slot 4's mapping after a test mapping, then
// sets a dead zone out of range.
std::string CountMappingThenBadDeadzone()
{
    return Print(Call("gamepad_get_device_count", {})) + Statement(Call("gamepad_test_mapping", {Int(4), Str("0300abcd,Test Pad,leftx:-a0~,a:b2")})) +
           Print(Call("gamepad_get_mapping", {Int(4)})) + Print(Call("gamepad_get_guid", {Int(0)})) +
           Print(Call("gamepad_get_mapping", {Int(0)})) + Print(Call("gamepad_button_check", {Int(12), Int(32769)})) +
           Statement(Call("gamepad_set_axis_deadzone", {Int(0), Real(1.5)})) + "exit.i\n";
}

TEST(GamepadProgram, SlotsMappingsAndTheDeadzoneRangeError)
{
    const struct {
        const char* title;
        std::vector<std::string> options;
        std::vector<std::string> lines;
    } cases[] = {
        {"raw joysticks on", {}, {"12", "0300abcd,Test Pad,platform:Windows,a:b2,leftx:-a0~,", "none", "no mapping", "0"}},
        {"-nodirectinput", {"-nodirectinput"}, {"4", "device index out of range", "none", "no mapping", "0"}},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunThrowingGame({CountMappingThenBadDeadzone(), {}, {}, {}, {}}, c.options);
        EXPECT_TRUE(LinesInOrder(run.output, c.lines)) << c.title << "\n" << run.output;
        EXPECT_EQ(MessageOf(ReportOf(run)), kDeadzoneError) << c.title;
    }
}

TEST(GamepadProgram, GetOptionFailsWithItsLineAndReturnsUndefined)
{
    const ProgramRun run = RunThrowingGame({ThrowValues({Call("gamepad_get_option", {Int(0), Str("rumble")}), Call("gamepad_get_description", {Int(0)})}), {}, {}, {}, {}});
    EXPECT_NE(run.output.find("Could not get option 'rumble' for gamepad 0.\n"), std::string::npos) << run.output;
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("undefined,\"\""));
}

} // namespace
