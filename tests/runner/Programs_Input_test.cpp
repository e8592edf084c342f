// The interaction built-ins and the raw input record file end to end:
// `quarnel` runs data files whose code checks keys and buttons, presses keys
// on its own schedule and prints what it sees each frame, with the offscreen
// video driver when frames must run.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <zlib.h>

#include "common/AssembledCode.h"
#include "runner/ChildProcess.h"
#include "runner/GameFixture.h"
#include "runner/ScriptPrint.h"
#include "runner/ThrowingProgram.h"

namespace programs_input {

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

// keyboard_lastchar keeps the first byte of a text, as a signed byte; any
// other value leaves it alone, and an empty text makes it 0 (which reads
// back as an empty text). The text read back is that byte's code as UTF-8:
// a byte of 128 or more is negative, so "é" (0xC3 0xA9) reads back as the
// four-byte form of -61 (whose first byte is 0xF7).
TEST(InteractionProgram, LastCharKeepsTheFirstByteOfATextAndAnEmptyTextClearsIt)
{
    const auto set = [](const Expr& value, const Expr& then) { return Expr{value.code + "pop.v.v $keyboard_lastchar$ {imm=-6 noindex}\n" + then.code}; };
    const Expr lastChar{"push.v $keyboard_lastchar$ {imm=-6 noindex}\n"};
    const Expr bytes = Call("string_byte_length", {lastChar});
    const Expr firstByte = Call("string_byte_at", {lastChar, Int(1)});
    const std::vector<Expr> values = {
        set(Str("abc"), firstByte),           // 97: "a"
        set(Int(5), firstByte),               // not a text: still "a"
        set(Str(""), bytes),                  // 0
        set(Str("\u00e9"), bytes),           // -61 as four bytes
        firstByte,                            // 0xF7
        set(Str("z"), Call("ord", {lastChar})),
    };
    const ProgramRun run = RunThrowingGame({ThrowValues(values), {}, {}, {}, {}});
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("97,97,0,4,247,122")) << run.output;
}

// Times are set in seconds and kept in microseconds.
TEST(InteractionProgram, GestureSettingsStartAtTheirDefaultsAndKeepWhatTheScriptSets)
{
    const std::vector<Expr> values = {
        Call("gesture_get_drag_time", {}),
        Call("gesture_get_drag_distance", {}),
        Call("gesture_get_flick_speed", {}),
        Call("gesture_get_double_tap_time", {}),
        Call("gesture_get_pinch_angle_away", {}),
        Call("gesture_get_rotate_angle", {}),
        Call("gesture_get_tap_count", {}),
        Call("gesture_drag_time", {Real(0.25)}),
        Call("gesture_get_drag_time", {}),
        Call("gesture_double_tap_time", {Real(0.000016)}),
        Distinct(Call("gesture_get_double_tap_time", {}), Real(0.000016)),
        Call("gesture_flick_speed", {Real(3.5)}),
        Call("gesture_get_flick_speed", {}),
        Call("gesture_tap_count", {Int(0)}),
        Call("gesture_get_tap_count", {}),
    };
    const ProgramRun run = RunThrowingGame({ThrowValues(values), {}, {}, {}, {}});
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("0.16,0.10,2,0.10,45,5,1,undefined,0.25,undefined,1,undefined,3.50,undefined,0")) << run.output;
}

TEST(WindowProgram, CaptionColourAndCursorKeepWhatTheScriptGave)
{
    const std::vector<Expr> values = {
        Call("window_get_caption", {}),
        Call("window_set_caption", {Str("Level 1")}),
        Call("window_get_caption", {}),
        Call("window_set_colour", {Int(0x123456)}),
        Call("window_get_colour", {}),
        Call("window_set_cursor", {Int(-20)}), // no cursor of its own: only stored
        Call("window_get_cursor", {}),
        Call("window_set_cursor", {Int(5)}),
        Call("window_get_cursor", {}),
        Call("window_view_mouse_get_x", {Int(40)}), // no such view port
    };
    const ProgramRun run = RunThrowingGame({ThrowValues(values), {}, {}, {}, {}});
    EXPECT_EQ(MessageOf(ReportOf(run)), Report(R"("Made with Quarnel",undefined,"Level 1",undefined,1193046,undefined,-20,undefined,5,0)"))
        << run.output;
}

TEST(InteractionProgram, ShowErrorRaisesItsTextWhateverTheAbortFlag)
{
    for (bool abort : {false, true}) {
        const Expr call = Call("show_error", {Str("no way on"), Bool(abort)});
        EXPECT_EQ(MessageOf(RunThrowing(call.code + "popz.v\nexit.i\n")), "no way on") << abort;
    }
}

TEST(InteractionProgram, ModalDialogsTakeTheirAnswersAtOnceOrCancelWithoutAnyone)
{
    TempFolder answers;
    answers.Write("answers.txt", "ok:hello\ncancel\nok:7.25\nok:\n");
    const std::vector<Expr> values = {Call("get_string", {Str("name?"), Str("x")}), Call("get_string", {Str("name?"), Str("x")}),
                                      Call("get_integer", {Str("count?"), Int(4)}), Call("show_question", {Str("sure?")}),
                                      Call("show_question", {Str("and now?")})};
    const ThrowingGame game = {ThrowValues(values), {}, {}, {}, {}};
    const ProgramRun scripted = RunThrowingGame(game, {}, "QUARNEL_DIALOG_ANSWERS=" + answers.File("answers.txt"));
    EXPECT_EQ(MessageOf(ReportOf(scripted)), Report(R"("hello","",7.25,1,0)")) << scripted.output;
    EXPECT_TRUE(LinesInOrder(scripted.output, {"Finished dialog - IDOK", "Finished dialog - IDCANCEL"})) << scripted.output;

    const ProgramRun alone = RunThrowingGame({ThrowValues({Call("get_string", {Str("name?"), Str("x")})}), {}, {}, {}, {}});
    EXPECT_EQ(MessageOf(ReportOf(alone)), Report(R"("")")) << alone.output;
    EXPECT_NE(alone.output.find("Dialog cancelled: no dialog can be shown here\n"), std::string::npos) << alone.output;
}

// With a display and no stand-in, a modal dialog waits in the game window
// for the player; SIGTERM and SIGINT cancel it, and the game ends through its
// usual shutdown.
TEST(InteractionProgram, AQuitSignalCancelsAModalDialogInTheWindow)
{
    const child_process::VirtualDisplay display;
    if (display.Name().empty()) GTEST_SKIP() << "no Xvfb on this machine: the dialog needs a display";
    const std::vector<child_process::Setting> settings = {{"SDL_VIDEODRIVER", std::nullopt}, {"DISPLAY", display.Name()}};
    for (const int signal : {SIGTERM, SIGINT}) {
        TempFolder folder;
        datafile::DataFile file;
        AddOneRoomGame(file, 64, 64);
        const std::string ask = Show(Str("asking")) + Show(Call("get_string", {Str("name?"), Str("x")})) + "exit.i\n";
        WriteAssembledCode(file, {ask}, {{"qnl_GlobalScript_ask", 0, 1, 0, 0}}, 1);
        file.Add("GLOB").U32(1).U32(0);
        file.WriteTo(folder.File("game.win"));
        child_process::ChildRun run(folder, {"-noaudio"}, settings);
        ASSERT_TRUE(run.WaitForOutput("asking\n", std::chrono::seconds(30))) << run.Output() << run.Errors();
        // Held by the dialog until it is answered.
        EXPECT_FALSE(run.WaitFor(std::chrono::milliseconds(300)).has_value()) << run.Output();
        run.Signal(signal);
        const std::optional<int> status = run.WaitFor(std::chrono::seconds(5));
        ASSERT_TRUE(status.has_value()) << "signal " << signal << ": still running five seconds after it";
        EXPECT_EQ(child_process::ExitCodeOf(*status), 0) << run.Output();
    }
}

// The step code: count the frame in n, run each action at its frame, print
// [n, A down, A pressed, A released, B down] and end the game at the last
// frame.
struct Action {
    int frame;
    Expr call;
};
struct Schedule {
    std::vector<Action> actions;
    int lastFrame;
};

Action Press(int frame, int key) { return {frame, Call("keyboard_key_press", {Int(key)})}; }
Action Release(int frame, int key) { return {frame, Call("keyboard_key_release", {Int(key)})}; }

std::string AtFrame(int frame, const std::string& code, const std::string& label)
{
    return "push.g.v $n$ {imm=-5}\npush.i " + std::to_string(frame) + "\nset.i.v {cmp=eq}\nbf " + label + "\n" + code + label + ": ";
}

std::string StepCode(const Schedule& s)
{
    const Expr n{"push.g.v $n$ {imm=-5}\n"};
    std::string code = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n";
    for (size_t i = 0; i < s.actions.size(); ++i) code += AtFrame(s.actions[i].frame, Do(s.actions[i].call), "a" + std::to_string(i));
    code += Do(Call("show_debug_message", {Array({n, Call("keyboard_check", {Int(kKeyA)}), Call("keyboard_check_pressed", {Int(kKeyA)}),
                                                          Call("keyboard_check_released", {Int(kKeyA)}), Call("keyboard_check", {Int(kKeyB)})})}));
    code += AtFrame(s.lastFrame, Do(Call("game_end", {})), "end");
    return code + "exit.i\n";
}

// The asynchronous event prints the frame and the event's "event_type".
const std::string kAsyncCode =
    Do(Call("show_debug_message", {Array({Expr{"push.g.v $n$ {imm=-5}\n"},
                                                  Call("ds_map_find_value", {Expr{"push.v $async_load$ {imm=-6 noindex}\n"}, Str("event_type")})})})) +
    "exit.i\n";

class RecordFileProgram : public testing::Test {
protected:
    // The instance's Create code, its asynchronous event and its code, and
    // an environment entry for the program (VAR=value) can be changed.
    std::string create = "push.i 0\nconv.i.v\npop.v.v $n$ {imm=-5 noindex}\nexit.i\n";
    int asyncEvent = 75;
    std::string asyncCode = kAsyncCode;
    std::string environment;
    // A draw event of the instance when set.
    std::string drawCode;

    ProgramRun Run(const Schedule& schedule, const std::vector<std::string>& options)
    {
        datafile::DataFile file;
        datafile::GeneralChunk general;
        general.windowWidth = 32;
        general.windowHeight = 24;
        general.roomOrder = {0};
        AddMinimalGame(file, general);
        std::vector<std::string> codes = {create, StepCode(schedule), asyncCode};
        std::vector<datafile::CodeEntry> entries = {
            {"qnl_Object_obj_Create_0", 0, 0, 0, 0}, {"qnl_Object_obj_Step_0", 1, 0, 0, 0}, {"qnl_Object_obj_Other_" + std::to_string(asyncEvent), 2, 0, 0, 0}};
        datafile::ObjectRecord object;
        object.name = "obj";
        object.events = {{0, 0, 0}, {3, 0, 1}, {7, asyncEvent, 2}};
        if (!drawCode.empty()) {
            codes.push_back(drawCode);
            entries.push_back({"qnl_Object_obj_Draw_0", 3, 0, 0, 0});
            object.events.push_back({8, 0, 3});
        }
        WriteAssembledCode(file, codes, entries, 1);
        datafile::Objects_AddChunk(file, {object}, 17);
        datafile::RoomRecord room;
        room.width = 32;
        room.height = 24;
        datafile::RoomInstance placed;
        placed.objectIndex = 0;
        room.instances = {placed};
        datafile::Rooms_AddChunk(file, {room});
        file.WriteTo(folder.File("game.win"));
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        std::vector<std::string> arguments = {"20", "env", environment.empty() ? "QUARNEL_TEST=1" : environment, QUARNEL_EXECUTABLE,
                                              "-game",    folder.File("game.win"), "-jsonErrors"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return RunProgram("timeout", folder.Path(), arguments);
    }
    // The lines the game printed, without the audio system's own
    // asynchronous event (of the same number) at the start.
    static std::vector<std::string> Frames(const std::string& output)
    {
        std::vector<std::string> frames;
        for (const std::string& line : Lines(output)) {
            if (line.starts_with("[ ") && line.find("audio_system_status") == std::string::npos) frames.push_back(line);
        }
        return frames;
    }
    TempFolder folder;
};

TEST_F(RecordFileProgram, APlaybackShowsTheRecordedKeysAndNoLiveInputEvenAfterItsEnd)
{
    const ProgramRun recorded = Run({{Press(2, kKeyA), Release(4, kKeyA)}, 6}, {"-record", "input.rec"});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.output;
    const std::vector<std::string> expected = {"[ 1,0,0,0,0 ]", "[ 2,0,0,0,0 ]", "[ 3,1,1,0,0 ]",
                                               "[ 4,1,0,0,0 ]", "[ 5,0,0,1,0 ]", "[ 6,0,0,0,0 ]"};
    EXPECT_EQ(Frames(recorded.output), expected) << recorded.output;
    EXPECT_EQ(std::filesystem::file_size(folder.File("input.rec")), uintmax_t(6 * kRecordFrameBytes));

    // The game now presses B on its own, and only after the recording ends.
    const ProgramRun replayed = Run({{Press(7, kKeyB)}, 9}, {"-playback", "input.rec"});
    ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
    std::vector<std::string> replayedExpected = expected;
    for (const char* line : {"[ 7,0,0,0,0 ]", "[ 8,0,0,0,0 ]", "[ 9,0,0,0,0 ]"}) replayedExpected.push_back(line);
    EXPECT_EQ(Frames(replayed.output), replayedExpected) << replayed.output;
}

TEST_F(RecordFileProgram, WithoutPlaybackTheGamesOwnPressesReachIt)
{
    const ProgramRun run = Run({{Press(1, kKeyB)}, 2}, {});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Frames(run.output), (std::vector<std::string>{"[ 1,0,0,0,0 ]", "[ 2,0,0,0,1 ]"})) << run.output;
}

// A key the first room's Create presses is held at once for the direct
// check, and the first step sees it pressed; its release in step 2 shows in
// step 3.
TEST_F(RecordFileProgram, AKeyPressedInTheFirstRoomsCreateIsHeldAtOnceAndPressedInTheFirstStep)
{
    create = "push.i 0\nconv.i.v\npop.v.v $n$ {imm=-5 noindex}\n" + Do(Call("keyboard_key_press", {Int(kKeyA)})) +
             Print("direct", {Call("keyboard_check_direct", {Int(kKeyA)}), Call("keyboard_check_direct", {Int(1)}),
                              Call("keyboard_check_direct", {Int(kKeyB)})}) +
             "exit.i\n";
    const ProgramRun run = Run({{Release(2, kKeyA)}, 3}, {});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"direct 1 1 0"})) << run.output;
    EXPECT_EQ(Frames(run.output), (std::vector<std::string>{"[ 1,1,1,0,0 ]", "[ 2,1,0,0,0 ]", "[ 3,0,0,1,0 ]"})) << run.output;
}

TEST_F(RecordFileProgram, AHeadlessRunRecordsNoFrame)
{
    const ProgramRun run = Run({{}, 1}, {"-headless", "-record", "input.rec"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(std::filesystem::file_size(folder.File("input.rec")), uintmax_t(0));
}

// The recorder of the debug_input_* calls: recorded frames replay exactly,
// then the end is announced once and live input is back.
TEST_F(RecordFileProgram, TheInputRecorderReplaysItsFramesThenAnnouncesTheEndOnce)
{
    const Expr record = Call("debug_input_record", {Int(4)});
    const Expr save = Call("debug_input_save", {Str("run.rec")});
    const ProgramRun recorded = Run({{{1, record}, Press(2, kKeyA), Release(4, kKeyA), {6, save}}, 6}, {});
    ASSERT_EQ(recorded.exitCode, 0) << recorded.output;
    const std::vector<std::string> expected = {"[ 1,0,0,0,0 ]", "[ 2,0,0,0,0 ]", "[ 3,1,1,0,0 ]",
                                               "[ 4,1,0,0,0 ]", "[ 5,0,0,1,0 ]", "[ 6,0,0,0,0 ]"};
    ASSERT_EQ(Frames(recorded.output), expected) << recorded.output;

    const ProgramRun replayed = Run({{{1, Call("debug_input_playback", {Str("run.rec")})}, Press(8, kKeyB)}, 10}, {});
    ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
    EXPECT_NE(replayed.output.find("Found input playback of 5 frames \n"), std::string::npos) << replayed.output;
    std::vector<std::string> replayedExpected = expected;
    for (const char* line : {"[ 7,0,0,0,0 ]", "[ 7,\"debug_input_playback_stopped\" ]", "[ 8,0,0,0,0 ]", "[ 9,0,0,0,1 ]", "[ 10,0,0,0,1 ]"})
        replayedExpected.push_back(line);
    EXPECT_EQ(Frames(replayed.output), replayedExpected) << replayed.output;
    const std::string ending = "Ending playback as we have reached the end of the buffer ";
    const size_t at = replayed.output.find(ending);
    EXPECT_NE(at, std::string::npos) << replayed.output;
    EXPECT_EQ(replayed.output.find(ending, at + 1), std::string::npos) << replayed.output;
}

// A recording of another version is not played: no input of it reaches the
// game, and every frame says there is nothing to play.
TEST_F(RecordFileProgram, ARecordingOfAnotherVersionIsRefused)
{
    const int32_t header[] = {20834, 0, 0};
    uLongf length = compressBound(sizeof(header));
    std::string packed(length, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(header), sizeof(header), 6), Z_OK);
    packed.resize(length);
    std::filesystem::create_directories(folder.File("save/TestGame"));
    folder.Write("save/TestGame/old.rec", packed);
    const ProgramRun run = Run({{{1, Call("debug_input_playback", {Str("old.rec")})}, Press(1, kKeyA)}, 3}, {});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"Version mismatch in input playback 20834 to 20833 ", "[ 1,0,0,0,0 ]",
                                          "Unable to find PlayBuffer, can't playback frame", "[ 2,1,1,0,0 ]"}));
}

// A recording whose frame claims more typed characters than it holds is
// played from what it holds: the game goes on, the characters there reach
// keyboard_string at the next poll, and the key tables the cut frame lacks
// read as up.
TEST_F(RecordFileProgram, ARecordingClaimingMoreCharactersThanItHoldsPlaysWhatItHolds)
{
    std::vector<int32_t> words = {20833};
    words.resize(words.size() + 18, 0); // seed, index, 16 state words
    for (const int32_t word : {0, 1, 4}) words.push_back(word); // reserved, frames, keyboard only
    std::string image(reinterpret_cast<const char*>(words.data()), words.size() * 4);
    image += '\0'; // the name
    const int32_t frame[] = {0, 0, 'x', 0x7FFFFFFF, 'h', 'i'};
    image.append(reinterpret_cast<const char*>(frame), sizeof frame);
    image.append(64, '\0');
    uLongf length = compressBound(uLong(image.size()));
    std::string packed(length, '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(image.data()), uLong(image.size()), 6),
              Z_OK);
    packed.resize(length);
    std::filesystem::create_directories(folder.File("save/TestGame"));
    folder.Write("save/TestGame/long.rec", packed);
    const Expr typed{"push.v $keyboard_string$ {imm=-6 noindex}\n"};
    const ProgramRun run =
        Run({{{1, Call("debug_input_playback", {Str("long.rec")})}, {3, Call("show_debug_message", {Call("string_copy", {typed, Int(1), Int(2)})})}}, 3},
            {});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"Found input playback of 1 frames ", "[ 1,0,0,0,0 ]", "[ 2,0,0,0,0 ]", "hi", "[ 3,0,0,0,0 ]"}))
        << run.output;
}

// The dialog event prints the frame and the map's fields (undefined where
// the kind has none).
std::string DialogEventCode()
{
    std::vector<Expr> fields = {Expr{"push.g.v $n$ {imm=-5}\n"}};
    for (const char* key : {"id", "status", "result", "value", "username", "password"})
        fields.push_back(Call("ds_map_find_value", {Expr{"push.v $async_load$ {imm=-6 noindex}\n"}, Str(key)}));
    return Do(Call("show_debug_message", {Array(fields)})) + "exit.i\n";
}

// Asynchronous dialogs open one at a time, the game stepping on beside
// them, and answer in opening order through the scripted stand-in.
TEST_F(RecordFileProgram, AsynchronousDialogsAnswerInOrderWithTheirOwnMaps)
{
    folder.Write("answers.txt", "ok:\nok:\nok:12.5\ncancel\nok:ab#secret\nok:#x\n");
    environment = "QUARNEL_DIALOG_ANSWERS=" + folder.File("answers.txt");
    asyncEvent = 63;
    asyncCode = DialogEventCode();
    create = "push.i 0\nconv.i.v\npop.v.v $n$ {imm=-5 noindex}\n" + Do(Call("show_message_async", {Str("first")})) +
             Do(Call("show_message_async", {Str("second")})) + Do(Call("get_integer_async", {Str("how many?"), Int(3)})) +
             Do(Call("get_integer_async", {Str("again?"), Int(3)})) + Do(Call("get_login_async", {Str("ab"), Str("")})) +
             Do(Call("get_login_async", {Str(""), Str("")})) + "exit.i\n";
    const ProgramRun run = Run({{}, 30}, {});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> events;
    std::vector<int> frames;
    for (const std::string& line : Frames(run.output)) {
        if (std::count(line.begin(), line.end(), ',') != 6) continue; // the step's own lines
        const size_t comma = line.find(',');
        frames.push_back(std::stoi(line.substr(2, comma - 2)));
        events.push_back(line.substr(comma + 1));
    }
    EXPECT_EQ(events, (std::vector<std::string>{"0,1,undefined,undefined,undefined,undefined ]", "1,1,undefined,undefined,undefined,undefined ]",
                                                R"(2,1,"12.5",12.50,undefined,undefined ])", R"(3,0,"",0,undefined,undefined ])",
                                                R"(4,3,undefined,undefined,"ab","secret" ])", R"(5,0,undefined,undefined,"","x" ])"}))
        << run.output;
    ASSERT_EQ(frames.size(), 6u);
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_GT(frames[i], frames[i - 1]) << "a dialog opens once the one before it is answered";
}

} // namespace programs_input

namespace programs_input {

// The replay game: a square moves right while A is held; told by its last
// parameter "press" the game presses and releases A itself. It saves the
// screen at its last frame, so that what the input did shows in the picture.
class ReplayProgram : public RecordFileProgram {
protected:
    ReplayProgram()
    {
        const Expr last = Call("parameter_string", {Expr{Call("parameter_count", {}).code + "push.i 1\nsub.i.v\n"}});
        create = "push.i 0\nconv.i.v\npop.v.v $n$ {imm=-5 noindex}\npush.i 0\nconv.i.v\npop.v.v $x$ {imm=-5 noindex}\n" + last.code +
                 Str("press").code + "set.v.v {cmp=eq}\nconv.b.v\npop.v.v $press$ {imm=-5 noindex}\nexit.i\n";
        drawCode = Do(Call("draw_clear", {Int(0)})) + Do(Call("draw_set_colour", {Int(0xFFFFFF)})) +
                   Do(Call("draw_rectangle", {Global("x"), Int(4), Expr{Global("x").code + "push.i 5\nadd.i.v\n"}, Int(9), Bool(false)})) +
                   "exit.i\n";
    }
    // A key call that runs only when the game was told to press.
    static Action IfTold(int frame, const std::string& name)
    {
        const std::string skip = "told" + std::to_string(frame);
        const std::string call = Do(Call(name, {Int(kKeyA)}));
        return {frame, {"push.g.v $press$ {imm=-5}\nconv.v.b\nbf " + skip + "\n" + call + skip + ": push.i 0\nconv.i.v\n"}};
    }
    // Moves the square while A is held, saves the screen at the last frame.
    static Action Move(int frame)
    {
        const std::string skip = "still" + std::to_string(frame);
        return {frame, {Call("keyboard_check", {Int(kKeyA)}).code + "conv.v.b\nbf " + skip + "\n" +
                        Store("x", Expr{Global("x").code + "push.i 3\nadd.i.v\n"}) + skip + ": push.i 0\nconv.i.v\n"}};
    }
    static Schedule Game(const std::vector<Action>& extra)
    {
        Schedule game{{IfTold(2, "keyboard_key_press"), IfTold(6, "keyboard_key_release")}, 9};
        for (int frame = 1; frame <= 9; ++frame) game.actions.push_back(Move(frame));
        game.actions.push_back({9, Call("screen_save", {Str("shot.png")})});
        game.actions.insert(game.actions.end(), extra.begin(), extra.end());
        return game;
    }
    std::string Shot() { return folder.Read("save/TestGame/shot.png"); }
};

struct ReplayCase {
    const char* name;
    std::vector<Action> recordActions;
    std::vector<std::string> recordOptions;
    std::vector<Action> replayActions;
    std::vector<std::string> replayOptions;
};

// Both ways of recording replay the keys exactly: the replayed run, which
// presses nothing itself, prints the same frames and saves the same picture.
TEST_F(ReplayProgram, ARecordedRunReplaysToTheSameFramesAndTheSamePicture)
{
    const std::vector<ReplayCase> cases = {
        {"record file", {}, {"-record", "input.rec", "press"}, {}, {"-playback", "input.rec"}},
        {"input recorder",
         {{1, Call("debug_input_record", {Int(4)})}, {9, Call("debug_input_save", {Str("run.rec")})}},
         {"press"},
         {{1, Call("debug_input_playback", {Str("run.rec")})}},
         {}},
    };
    for (const ReplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun recorded = Run(Game(c.recordActions), c.recordOptions);
        ASSERT_EQ(recorded.exitCode, 0) << recorded.output;
        const std::string recordedShot = Shot();
        const std::vector<std::string> frames = Frames(recorded.output);
        ASSERT_EQ(frames.size(), 9u) << recorded.output;
        EXPECT_EQ(frames[2], "[ 3,1,1,0,0 ]") << "the game's own press reached it";

        std::filesystem::remove(folder.File("save/TestGame/shot.png"));
        const ProgramRun replayed = Run(Game(c.replayActions), c.replayOptions);
        ASSERT_EQ(replayed.exitCode, 0) << replayed.output;
        EXPECT_EQ(Frames(replayed.output), frames) << replayed.output;
        ASSERT_FALSE(recordedShot.empty());
        EXPECT_TRUE(Shot() == recordedShot) << "the replayed picture differs";
    }
}

// Without the parameter and without a recording the square stays, so the
// pictures above show the replayed input.
TEST_F(ReplayProgram, UntoldTheGamePressesNothingAndItsPictureDiffers)
{
    const ProgramRun told = Run(Game({}), {"press"});
    ASSERT_EQ(told.exitCode, 0) << told.output;
    const std::string moved = Shot();
    const ProgramRun untold = Run(Game({}), {});
    ASSERT_EQ(untold.exitCode, 0) << untold.output;
    EXPECT_EQ(Frames(untold.output)[2], "[ 3,0,0,0,0 ]") << untold.output;
    EXPECT_FALSE(Shot() == moved);
}

} // namespace programs_input
