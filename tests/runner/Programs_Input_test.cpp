// The interaction built-ins and the raw input record file end to end:
// `quarnel` runs data files whose code checks keys and buttons, presses keys
// on its own schedule and prints what it sees each frame, with the offscreen
// video driver when frames must run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "runner/GameFixture.h"
#include "runner/ThrowingProgram.h"

namespace {

constexpr int kKeyA = 65;
constexpr int kKeyB = 66;
constexpr int kRecordFrameBytes = 5138;

TEST(InteractionProgram, KeyAndButtonChecksReadTheirTablesAndGiveZeroOutsideThem)
{
    const std::vector<Expr> values = {
        Call("keyboard_check", {Int(256)}),
        Call("keyboard_check", {Int(-5)}),
        Call("keyboard_check", {Int(0)}),          // no key is down
        Call("keyboard_check_pressed", {Int(1)}),  // nor any key pressed
        Call("mouse_check_button", {Int(0)}),      // no button held
        Call("mouse_check_button", {Int(-1)}),
        Call("mouse_check_button_released", {Int(6)}),
        Call("device_mouse_check_button", {Int(12), Int(1)}),
        // A synthetic press goes through the pending input: seen at the next frame.
        Call("keyboard_key_press", {Int(kKeyA)}),
        Call("keyboard_check", {Int(kKeyA)}),
        Call("keyboard_set_map", {Int(kKeyA), Int(kKeyB)}),
        Call("keyboard_get_map", {Int(kKeyA)}),
        Call("keyboard_unset_map", {}),
        Call("keyboard_get_map", {Int(kKeyA)}),
        Call("keyboard_virtual_status", {}),
        Call("load_info", {Str("x")}),
    };
    const ProgramRun run = RunThrowingGame({ThrowValues(values), {}, {}, {}, {}});
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("0,0,1,0,1,0,0,0,undefined,0,undefined,66,undefined,65,1,0")) << run.output;
    EXPECT_NE(run.output.find("load_info(str) not supported\n"), std::string::npos) << run.output;
}

TEST(InteractionProgram, ShowErrorRaisesItsTextWhateverTheAbortFlag)
{
    for (bool abort : {false, true}) {
        const Expr call = Call("show_error", {Str("no way on"), Bool(abort)});
        EXPECT_EQ(MessageOf(RunThrowing(call.code + "popz.v\nexit.i\n")), "no way on") << abort;
    }
}

// The step code: count the frame in n, press and release keys on the
// schedule, print [n, A down, A pressed, A released, B down] and end the
// game at the last frame.
struct Schedule {
    int pressA, releaseA, pressB; // frames; 0: never
    int lastFrame;
};

std::string AtFrame(int frame, const std::string& code, const std::string& label)
{
    if (frame == 0) return "";
    return "push.g.v $n$ {imm=-5}\npush.i " + std::to_string(frame) + "\nset.i.v {cmp=eq}\nbf " + label + "\n" + code + label + ": ";
}

std::string Statement(const Expr& e) { return e.code + "popz.v\n"; }

std::string StepCode(const Schedule& s)
{
    const Expr n{"push.g.v $n$ {imm=-5}\n"};
    std::string code = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n";
    code += AtFrame(s.pressA, Statement(Call("keyboard_key_press", {Int(kKeyA)})), "pa");
    code += AtFrame(s.releaseA, Statement(Call("keyboard_key_release", {Int(kKeyA)})), "ra");
    code += AtFrame(s.pressB, Statement(Call("keyboard_key_press", {Int(kKeyB)})), "pb");
    code += Statement(Call("show_debug_message", {Array({n, Call("keyboard_check", {Int(kKeyA)}), Call("keyboard_check_pressed", {Int(kKeyA)}),
                                                          Call("keyboard_check_released", {Int(kKeyA)}), Call("keyboard_check", {Int(kKeyB)})})}));
    code += AtFrame(s.lastFrame, Statement(Call("game_end", {})), "end");
    return code + "exit.i\n";
}

class RecordFileProgram : public testing::Test {
protected:
    ProgramRun Run(const Schedule& schedule, const std::vector<std::string>& options)
    {
        datafile::DataFile file;
        datafile::GeneralChunk general;
        general.windowWidth = 32;
        general.windowHeight = 24;
        general.roomOrder = {0};
        AddMinimalGame(file, general);
        AddOneObjectRoom(file, {"push.i 0\nconv.i.v\npop.v.v $n$ {imm=-5 noindex}\nexit.i\n", "exit.i\n", StepCode(schedule)}, 32, 24);
        file.WriteTo(folder.File("game.win"));
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        std::vector<std::string> arguments = {"20", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return RunProgram("timeout", folder.Path(), arguments);
    }
    // The lines the step printed.
    static std::vector<std::string> Frames(const std::string& output)
    {
        std::vector<std::string> frames;
        for (const std::string& line : Lines(output)) {
            if (line.starts_with("[ ")) frames.push_back(line);
        }
        return frames;
    }
    TempFolder folder;
};

TEST_F(RecordFileProgram, APlaybackShowsTheRecordedKeysAndNoLiveInputEvenAfterItsEnd)
{
    const ProgramRun recorded = Run({2, 4, 0, 6}, {"-record", "input.rec"});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.output;
    const std::vector<std::string> expected = {"[ 1,0,0,0,0 ]", "[ 2,0,0,0,0 ]", "[ 3,1,1,0,0 ]",
                                               "[ 4,1,0,0,0 ]", "[ 5,0,0,1,0 ]", "[ 6,0,0,0,0 ]"};
    EXPECT_EQ(Frames(recorded.output), expected) << recorded.output;
    EXPECT_EQ(std::filesystem::file_size(folder.File("input.rec")), uintmax_t(6 * kRecordFrameBytes));

    // The game now presses B on its own, and only after the recording ends.
    const ProgramRun replayed = Run({0, 0, 7, 9}, {"-playback", "input.rec"});
    ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
    std::vector<std::string> replayedExpected = expected;
    for (const char* line : {"[ 7,0,0,0,0 ]", "[ 8,0,0,0,0 ]", "[ 9,0,0,0,0 ]"}) replayedExpected.push_back(line);
    EXPECT_EQ(Frames(replayed.output), replayedExpected) << replayed.output;
}

TEST_F(RecordFileProgram, WithoutPlaybackTheGamesOwnPressesReachIt)
{
    const ProgramRun run = Run({0, 0, 1, 2}, {});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Frames(run.output), (std::vector<std::string>{"[ 1,0,0,0,0 ]", "[ 2,0,0,0,1 ]"})) << run.output;
}

TEST_F(RecordFileProgram, AHeadlessRunRecordsNoFrame)
{
    const ProgramRun run = Run({0, 0, 0, 1}, {"-headless", "-record", "input.rec"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(std::filesystem::file_size(folder.File("input.rec")), uintmax_t(0));
}

} // namespace
