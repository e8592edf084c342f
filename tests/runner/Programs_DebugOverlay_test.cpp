// The debug overlay end to end: the control built-ins' results and errors
// (headless), and a game that builds a tuning panel, which the playback
// file's clicks operate and whose pixels a screenshot shows (offscreen).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/PngImage.h"
#include "runner/GameFixture.h"
#include "runner/ThrowingProgram.h"

namespace programs_debugoverlay {

const Expr kSpeedRef{"push.g.v $r$ {imm=-5}\n"};
const std::string kRefs = Store("speed", Int(4)) + Store("r", Call("ref_create", {Global(), Str("speed")}));

TEST(DebugControlBuiltins, CreatorsQueriesAndFunctionHoldersAnswerAsScriptsSee)
{
    const Expr checkbox{"push.g.v $c$ {imm=-5}\n"};
    const Expr view{"push.g.v $v$ {imm=-5}\n"};
    const std::string setup = kRefs + Store("open0", Call("is_debug_overlay_open", {})) +
                              Store("c", Call("dbg_checkbox", {Array({kSpeedRef, kSpeedRef, kSpeedRef}), Str("three")})) +
                              Store("v", Call("dbg_view", {Str("Other"), Bool(true)}));
    const std::vector<Expr> values = {
        Call("dbg_get_gamepad_input", {}),
        Global("open0"),
        Call("is_debug_overlay_open", {}), // made visible by the first control
        Call("dbg_control_exists", {checkbox}),
        Call("dbg_control_delete", {checkbox}),
        Call("dbg_control_delete", {checkbox}), // gone: the stale pointer is not followed
        Call("dbg_control_exists", {checkbox}),
        Call("dbg_view_delete", {Int(5)}), // not a pointer
        Call("dbg_view_exists", {view}),
        Call("dbg_view_delete", {view}),
        Call("dbg_view_exists", {view}),
        Call("dbg_set_view", {view}),
        // Functions are kept in numbered globals shared by both button kinds.
        Length(Array({Call("dbg_button", {Str("go"), Real(kArrayLength)})})),
        Call("variable_global_get", {Str("@@DbgRef0@@")}),
        Length(Array({Call("dbg_sprite_button", {Real(kArrayLength), kSpeedRef, kSpeedRef})})),
        Call("variable_global_get", {Str("@@DbgRef1@@")}),
        // A callback of another kind makes no button.
        Call("dbg_button", {Str("none"), Str("text")}),
    };
    const ThrowingGame game = {setup + ThrowValues(values), {}, {}, {}, {}};
    const std::string message = MessageOf(ReportOf(RunThrowingGame(game)));
    const std::string id = std::to_string(kArrayLength);
    EXPECT_NE(message.find("results : [ -3,0,1,1,1,0,0,0,1,1,0,0,1," + id + ",1," + id + ",undefined ]"), std::string::npos) << message;
}

// A dbgref's text parses back while its index names an entry of the table
// (entries are never released); past the last one it parses to -1.
TEST(DebugControlBuiltins, ParsedDebugReferencesAreValidBelowTheTablesCount)
{
    const std::vector<Expr> values = {
        Call("handle_parse", {Str("ref dbgref 0")}),
        Call("handle_parse", {Str("ref dbgref 1")}),
        Call("handle_parse", {Str("ref dbgref -3")}),
    };
    const ThrowingGame game = {kRefs + ThrowValues(values), {}, {}, {}, {}};
    const std::string message = MessageOf(ReportOf(RunThrowingGame(game)));
    EXPECT_NE(message.find("results : [ ref dbgref 0,ref dbgref -1,ref dbgref -3 ]"), std::string::npos) << message;
}

TEST(DebugControlBuiltins, BadTargetsAndReferencesRaiseTheirMessages)
{
    const Expr map = Call("ds_map_create", {});
    const struct {
        std::string code;
        std::string message;
    } cases[] = {
        {Do(Call("ref_create", {map, Str("x")})), "argument 0 invalid handle, expecting dbgref got ds_map"},
        {kRefs + Do(Call("ref_create", {kSpeedRef, map})), "argument 1 invalid handle, expecting dbgref got ds_map"},
        // Another kind of reference cannot index a variable.
        {kRefs + Do(Call("ref_create", {Global(), Str("speed"), map})), "Unable to create a ref"},
        {Do(Call("ref_create", {Int(-4), Str("x")})), "Unable to create a ref"}, // noone
        {Do(Call("dbg_checkbox", {Int(7)})), "dbg_checkbox argument 1 invalid reference to (dbgref) - requested 7 max is 0"},
        {kRefs + Do(Call("dbg_button", {Str("x"), Real(-5)})), "argument 1 needs to be function"},
    };
    for (const auto& c : cases) EXPECT_EQ(MessageOf(RunThrowing(c.code + "exit.i\n")), c.message) << c.code;
}

// ---- the tuning panel -----------------------------------------------------------------------

constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr int kRecordBytes = 5138;
constexpr int kMouseDownAt = 4960; // device 0, then one byte per button
constexpr int kMousePressedAt = 5060;
constexpr int kMouseReleasedAt = 5010;
constexpr int kMouseXAt = 5130;
constexpr int kMouseYAt = 5134;
constexpr int kLeftButton = 0; // mb_left, stored at its number less one

struct Click {
    int frame, x, y;
};

// Frames with the mouse resting at each click's place before it, pressed
// at its frame and released at the next.
std::string RecordFile(int frames, const std::vector<Click>& clicks)
{
    std::string bytes(size_t(frames) * kRecordBytes, '\0');
    int x = 0, y = 0;
    for (int f = 0; f < frames; ++f) {
        char* record = &bytes[size_t(f) * kRecordBytes];
        for (const Click& c : clicks) {
            if (f >= c.frame - 3 && f <= c.frame + 1) x = c.x, y = c.y;
            if (f == c.frame) record[kMouseDownAt + kLeftButton] = record[kMousePressedAt + kLeftButton] = 1;
            if (f == c.frame + 1) record[kMouseReleasedAt + kLeftButton] = 1;
        }
        std::memcpy(record + kMouseXAt, &x, 4);
        std::memcpy(record + kMouseYAt, &y, 4);
    }
    return bytes;
}

const Expr kFrame{"push.g.v $n$ {imm=-5}\n"};

std::string AtFrame(int frame, const std::string& code, const std::string& label)
{
    return kFrame.code + "push.i " + std::to_string(frame) + "\nset.i.v {cmp=eq}\nbf " + label + "\n" + code + label + ": ";
}

class TuningPanelProgram : public testing::Test {
protected:
    // Create: globals, dbgrefs on them, a view at (10, 40) with a section,
    // a button, a check box, a slider and a drop-down; the overlay shown
    // expanded. Step: print [n, flag, speed, level]; a picture at frame 60.
    ProgramRun Run(const std::vector<Click>& clicks)
    {
        const std::string create =
            Store("n", Int(0)) + Store("flag", Bool(false)) + Store("speed", Int(4)) + Store("level", Int(0)) +
            Store("rf", Call("ref_create", {Global(), Str("flag")})) + Store("rs", Call("ref_create", {Global(), Str("speed")})) +
            Do(Call("dbg_view", {Str("Tuning"), Bool(true), Int(10), Int(40), Int(300), Int(200)})) + Do(Call("dbg_section", {Str("Main")})) +
            Do(Call("dbg_button", {Str("Press"), Real(100000)})) + Do(Call("dbg_checkbox", {Global("rf")})) +
            Do(Call("dbg_slider", {Global("rs"), Int(0), Int(10), Undefined(), Int(2)})) +
            Do(Call("dbg_drop_down", {Call("ref_create", {Global(), Str("level")}), Str("low,mid:10,high")})) +
            Do(Call("show_debug_overlay", {Bool(true), Bool(false)})) + "exit.i\n";
        std::string stepCode = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n";
        stepCode += Do(Call("show_debug_message", {Array({kFrame, Global("flag"), Global("speed"), Global("level")})}));
        stepCode += AtFrame(50, Do(Call("show_debug_message", {Call("clipboard_get_text", {})})) + Store("speed", Int(3)) + Store("flag", Bool(false)),
                            "copied");
        stepCode += AtFrame(60, Do(Call("screen_save", {Str("shot.png")})), "shot");
        stepCode += AtFrame(62, Do(Call("game_end", {})), "end");
        stepCode += "exit.i\n";
        datafile::DataFile file;
        datafile::GeneralChunk general;
        general.windowWidth = kWidth;
        general.windowHeight = kHeight;
        general.roomOrder = {0};
        AddMinimalGame(file, general);
        const std::string pressed = Do(Call("show_debug_message", {Str("button pressed")})) + "exit.i\n";
        // Script i is code entry i.
        WriteAssembledCode(file, {pressed, create, "exit.i\n", stepCode},
                           {{"qnl_Script_pressed", 0, 1, 0, 0}, {"qnl_Object_obj_Create_0", 1, 0, 0, 0}, {"qnl_Object_obj_Draw_0", 2, 0, 0, 0},
                            {"qnl_Object_obj_Step_0", 3, 0, 0, 0}},
                           1);
        datafile::WriteScriptChunk(file, {"qnl_Script_pressed"});
        datafile::ObjectRecord object;
        object.name = "obj";
        object.events = {{0, 0, 1}, {8, 0, 2}, {3, 0, 3}};
        datafile::Objects_AddChunk(file, {object}, 17);
        datafile::RoomRecord room;
        room.width = kWidth;
        room.height = kHeight;
        datafile::RoomInstance placed;
        placed.objectIndex = 0;
        room.instances = {placed};
        datafile::Rooms_AddChunk(file, {room});
        file.WriteTo(folder.File("game.win"));
        std::ofstream(folder.File("input.bin"), std::ios::binary) << RecordFile(64, clicks);
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-noaudio", "-playback", "input.bin", "-jsonErrors"});
    }
    std::string Saved(const std::string& name) const { return folder.File("save/TestGame/" + name); }
    TempFolder folder;
};

TEST_F(TuningPanelProgram, ClicksReachTheBoundGlobalsAndTheButtonsScriptAndThePictureShowsThePanel)
{
    // Both before the FPS window shows (after five frames) over the view.
    // Then the drop-down "low,mid:10,high": opened and "high" chosen (11),
    // opened again and "mid" chosen (10).
    // Last the stepped slider (0 to 10 by 2) at its right end: the sixth
    // position, 10.
    // Then Copy; the script prints the clipboard and changes two globals;
    // Paste writes the copied values back.
    const ProgramRun run = Run({{2, 176, 127}, {8, 30, 103}, {14, 200, 173}, {20, 190, 233}, {26, 200, 173}, {32, 190, 216}, {38, 258, 150},
                                {44, 210, 77}, {56, 270, 77}});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"[ 1,0,4,0 ]", "[ 9,1,4,0 ]", "[ 12,1,4,0 ]", "button pressed", "[ 13,1,4,0 ]", "[ 30,1,4,11 ]",
                                          "[ 37,1,4,10 ]", "[ 43,1,10,10 ]", "[ 51,0,3,10 ]", "[ 61,1,10,10 ]"}))
        << run.output;
    // The clipboard held the view's controls as JSON.
    EXPECT_NE(run.output.find("\"flag\":true"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("\"speed\":10"), std::string::npos) << run.output;
    Image shot;
    ASSERT_TRUE(ReadPng(Saved("shot.png"), &shot)) << run.output;
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    const auto channel = [&](int x, int y, int shift) { return int((shot.At(x, y) >> shift) & 0xFF); };
    const auto black = [&](int x, int y) { return (shot.At(x, y) & 0xFFFFFF) == 0; };
    // The menu bar's grey along the top, over the black room.
    EXPECT_GT(channel(2, 2, 0), 20);
    EXPECT_EQ(channel(2, 2, 0), channel(2, 2, 16));
    // The clicked view is focused: its blue title bar starts at (10, 40).
    for (const auto& [x, y] : {std::pair{11, 41}, {200, 45}, {308, 57}}) EXPECT_GT(channel(x, y, 16), channel(x, y, 0) + 40) << x << "," << y;
    for (const auto& [x, y] : {std::pair{8, 45}, {200, 37}, {5, 100}}) EXPECT_TRUE(black(x, y)) << x << "," << y;
}

} // namespace programs_debugoverlay
