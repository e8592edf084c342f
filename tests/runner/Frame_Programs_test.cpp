// The frame end to end: `quarnel` runs a room of two views side by side,
// each showing the same room rectangle, so the block placed in it appears
// once in each port of the saved picture; an object whose draw events each
// print their name shows the order of the frame's passes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "common/PixelColours.h"
#include "common/PngImage.h"
#include "datafile/Code.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "datafile/Sprites.h"
#include "datafile/Textures.h"
#include "runner/GameFixture.h"
#include "runner/ScriptPrint.h"

namespace frame_programs {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

std::string PrintCode(const std::string& text) { return "push.s \"" + text + "\"\nconv.s.v\ncall.i show_debug_message {imm=1}\npopz.v\nexit.i\n"; }

struct DrawEvent {
    int32_t number;
    const char* name;
};
const DrawEvent kDrawEvents[] = {{76, "pre draw"}, {72, "draw begin"}, {0, "draw"},     {73, "draw end"},
                                 {77, "post draw"}, {74, "gui begin"}, {64, "draw gui"}, {75, "gui end"}};

// Both views show the room's (0, 0)..(32, 48) at scale 1, one in each half
// of the window.
datafile::RoomView HalfView(int32_t portX)
{
    datafile::RoomView view;
    view.visible = true;
    view.x = view.y = 0;
    view.width = view.portWidth = kWidth / 2;
    view.height = view.portHeight = kHeight;
    view.portX = portX;
    view.portY = 0;
    return view;
}

void WriteGame(const std::string& path)
{
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    AddBlockSprite(file, kRed);
    std::vector<std::string> code = {"push.i 0\nconv.i.v\npop.v.v $n$ {imm=-5 noindex}\nexit.i\n", kShotAtThreeEndAtFiveStep};
    std::vector<datafile::CodeEntry> names = {{"qnl_Object_ctl_Create_0", 0, 0, 0, 0}, {"qnl_Object_ctl_Step_0", 1, 0, 0, 0}};
    datafile::ObjectRecord logger;
    logger.name = "obj_log";
    for (const DrawEvent& event : kDrawEvents) {
        const int32_t index = int32_t(code.size());
        code.push_back(PrintCode(event.name));
        names.push_back({"qnl_Object_obj_log_Draw_" + std::to_string(event.number), index, 0, 0, 0});
        logger.events.push_back({8, event.number, index});
    }
    WriteAssembledCode(file, code, names, 1);
    datafile::ObjectRecord block;
    block.name = "obj_block";
    block.sprite = 0;
    datafile::ObjectRecord controller;
    controller.name = "ctl";
    controller.events = {{0, 0, 0}, {3, 0, 1}};
    datafile::Objects_AddChunk(file, {block, controller, logger}, 17);
    datafile::RoomRecord room;
    room.width = kWidth / 2;
    room.height = kHeight;
    room.flags = 1; // views enabled
    room.views[0] = HalfView(0);
    room.views[1] = HalfView(kWidth / 2);
    room.instances = {PlacedInstance(0, 100001, 8, 8), PlacedInstance(1, 100002, 0, 0), PlacedInstance(2, 100003, 0, 0)};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

uint32_t Expected(int x, int y)
{
    const bool inBlock = y >= 8 && y < 12 && ((x >= 8 && x < 12) || (x >= 40 && x < 44));
    return inBlock ? kRed : kBlack;
}

class FrameProgram : public testing::Test {
protected:
    ProgramRun Run()
    {
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-jsonErrors"});
    }
    TempFolder folder;
};

TEST_F(FrameProgram, TwoViewsShowTheRoomSideBySideAndTheDrawEventsRunInTheFramesOrder)
{
    WriteGame(folder.File("game.win"));
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Draw Begin, Draw and Draw End once per view; the rest once per frame.
    const std::string frame = "pre draw\ndraw begin\ndraw\ndraw end\ndraw begin\ndraw\ndraw end\npost draw\ngui begin\ndraw gui\ngui end\n";
    EXPECT_NE(run.output.find(frame + frame), std::string::npos) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    ASSERT_EQ(image.width, kWidth);
    ASSERT_EQ(image.height, kHeight);
    EXPECT_EQ(Image_CountWrong(image, &Expected), 0);
}

// A 64 x 48 game of one object "obj" whose events run the texts, placed
// once at each x (at y 0).
void WriteObjectGame(const std::string& path, const std::vector<ObjectEventCode>& events, const std::vector<int32_t>& xs)
{
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    AddEventObject(file, events);
    datafile::RoomRecord room;
    room.width = kWidth;
    room.height = kHeight;
    for (size_t i = 0; i < xs.size(); ++i) room.instances.push_back(PlacedInstance(0, 100001 + int32_t(i), xs[i], 0));
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

// Pre Draw draws straight into the window, and with the surface's copy off
// the saved picture shows what it left. The room clears the display buffer:
// once, just before the first Pre Draw event, so every instance's square
// stays, whether one instance runs the event alone or several share it.
TEST_F(FrameProgram, PreDrawClearsTheWindowOnceBeforeTheFirstEvent)
{
    const Expr x{"push.v $x$ {imm=-1 noindex}\n"};
    const Expr right{x.code + "push.i 4\nadd.i.v\n"};
    const std::string preDraw =
        Do(Call("draw_set_colour", {Int(0x0000FF)})) + Do(Call("draw_rectangle", {x, Int(0), right, Int(4), Bool(false)})) + "exit.i\n";
    const std::string create = Store("n", Int(0)) + Do(Call("application_surface_draw_enable", {Bool(false)})) + "exit.i\n";
    const std::string step = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n"
                             "push.g.v $n$ {imm=-5}\npush.i 6\nset.i.v {cmp=eq}\nbf done\ncall.i game_end {imm=0}\npopz.v\ndone: exit.i\n";
    const std::string save = Do(Call("screen_save", {Str("shot.png")})) + "exit.i\n";
    for (const int count : {1, 2}) {
        SCOPED_TRACE(count);
        WriteObjectGame(folder.File("game.win"), {{0, 0, create}, {8, 76, preDraw}, {8, 75, save}, {3, 0, step}},
                        count == 2 ? std::vector<int32_t>{8, 24} : std::vector<int32_t>{8});
        std::filesystem::remove_all(folder.File("save"));
        const ProgramRun run = Run();
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Image image;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
        ASSERT_EQ(image.width, kWidth);
        EXPECT_EQ(Image_CountWrong(image,
                                   [count](int px, int py) {
                                       const bool first = px >= 8 && px < 12 && py < 4;
                                       const bool second = count == 2 && px >= 24 && px < 28 && py < 4;
                                       return first || second ? kRed : kBlack;
                                   }),
                  0);
    }
}

// Layer scripts 0 and 1 (the bodies of the object's first two events)
// become the begin and end scripts of a new layer that the instance moves
// to at the first step; each prints its word and the event it runs for. Every draw-event
// pass that reaches the layer and the layer walk put them around the
// layer's events.
TEST_F(FrameProgram, LayerScriptsRunAroundTheLayerInEveryPassAsThatPassesEvent)
{
    const auto print = [](const Expr& value) { return Do(Call("show_debug_message", {value})); };
    const Expr eventNumber{"push.v $event_number$ {imm=-6 noindex}\n"};
    const Expr self{"push.v $id$ {imm=-1 noindex}\n"};
    // The instance moves onto a layer of its own, which gets the scripts.
    const std::string setScripts = Do(Call("layer_create", {Int(0), Str("Scripted")})) + Do(Call("layer_add_instance", {Str("Scripted"), self})) +
                                   Do(Call("layer_script_begin", {Str("Scripted"), Int(0)})) +
                                   Do(Call("layer_script_end", {Str("Scripted"), Int(1)}));
    const std::string step = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n"
                             "push.g.v $n$ {imm=-5}\npush.i 1\nset.i.v {cmp=eq}\nbf later\n" +
                             setScripts + "exit.i\nlater: call.i game_end {imm=0}\npopz.v\nexit.i\n";
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    datafile::WriteScriptChunk(file, {"scr_begin", "scr_end"});
    AddEventObjectRoom(file,
                       {{7, 10, print(Str("begin")) + print(eventNumber) + "exit.i\n"},
                        {7, 11, print(Str("end")) + print(eventNumber) + "exit.i\n"},
                        {0, 0, Store("n", Int(0)) + "exit.i\n"},
                        {8, 0, print(Str("draw")) + "exit.i\n"},
                        {8, 64, print(Str("gui")) + "exit.i\n"},
                        {3, 0, step}},
                       kWidth, kHeight);
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> expected;
    const auto around = [&](const std::string& number, const std::vector<std::string>& inside) {
        expected.insert(expected.end(), {"begin", number});
        expected.insert(expected.end(), inside.begin(), inside.end());
        expected.insert(expected.end(), {"end", number});
    };
    around("76", {});
    around("72", {});
    around("0", {"draw"});
    around("73", {});
    around("77", {});
    around("74", {});
    around("64", {"gui"});
    around("75", {});
    std::vector<std::string> printed;
    for (const std::string& line : Lines(run.output)) {
        if (line == "begin" || line == "end" || line == "draw" || line == "gui" || (!line.empty() && std::isdigit(uint8_t(line[0])) != 0))
            printed.push_back(line);
    }
    EXPECT_EQ(printed, expected) << run.output;
}

// Each instance moves itself onto the layer "Moved" at every step, which
// the case hides or not; Draw GUI prints a line. One instance takes the
// single-instance shortcut, two the full walk: on a hidden layer neither
// runs the event.
TEST_F(FrameProgram, ADrawEventReachesNoInstanceOnAnInvisibleLayer)
{
    const Expr self{"push.v $id$ {imm=-1 noindex}\n"};
    const auto move = [&](bool visible) {
        return Call("layer_exists", {Str("Moved")}).code + "conv.v.b\nbt made\n" + Do(Call("layer_create", {Int(0), Str("Moved")})) +
               "made:\n" + Do(Call("layer_add_instance", {Str("Moved"), self})) +
               Do(Call("layer_set_visible", {Str("Moved"), Bool(visible)}));
    };
    for (const int count : {1, 2}) {
        for (const bool visible : {true, false}) {
            SCOPED_TRACE(std::to_string(count) + (visible ? " shown" : " hidden"));
            // Two frames are drawn before the game ends.
            const std::string step = move(visible) + "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n"
                                                     "push.g.v $n$ {imm=-5}\npush.i " +
                                     std::to_string(3 * count) + "\nset.i.v {cmp=eq}\nbf done\ncall.i game_end {imm=0}\npopz.v\ndone: exit.i\n";
            WriteObjectGame(folder.File("game.win"), {{0, 0, Store("n", Int(0)) + "exit.i\n"}, {8, 64, PrintCode("gui")}, {3, 0, step}},
                            count == 2 ? std::vector<int32_t>{0, 8} : std::vector<int32_t>{0});
            const ProgramRun run = Run();
            ASSERT_EQ(run.exitCode, 0) << run.output;
            const std::vector<std::string> lines = LinesStartingWith(run.output, {"gui"});
            EXPECT_EQ(lines.size(), visible ? size_t(2 * count) : 0u) << run.output;
        }
    }
}

// At the first step the instance moves onto a new layer whose name makes
// it an ordinary layer, a UI layer drawn in the views or one drawn in the
// GUI pass; every draw event prints its name. The GUI-pass layer gets only
// Pre Draw, Draw Begin, its element drawing and Draw End; the other two
// every pass.
TEST_F(FrameProgram, TheDrawEventsReachEachKindOfLayerByItsMask)
{
    const Expr self{"push.v $id$ {imm=-1 noindex}\n"};
    const std::vector<std::string> everyPass = {"pre draw", "draw begin", "draw", "draw end", "post draw", "gui begin", "draw gui", "gui end"};
    const struct {
        const char* layer;
        std::vector<std::string> events;
    } kCases[] = {
        {"ordinary", everyPass},
        {"view_gui_layer", everyPass},
        {"screen_gui_gui_layer", {"pre draw", "draw begin", "draw", "draw end"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.layer);
        const std::string move = Do(Call("layer_create", {Int(0), Str(c.layer)})) + Do(Call("layer_add_instance", {Str(c.layer), self}));
        const std::string step = "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n"
                                 "push.g.v $n$ {imm=-5}\npush.i 1\nset.i.v {cmp=eq}\nbf later\n" +
                                 move + "exit.i\nlater: call.i game_end {imm=0}\npopz.v\nexit.i\n";
        std::vector<ObjectEventCode> events = {{0, 0, Store("n", Int(0)) + "exit.i\n"}, {3, 0, step}};
        for (const DrawEvent& event : kDrawEvents) events.push_back({8, event.number, PrintCode(event.name)});
        datafile::DataFile file;
        AddOneRoomGame(file, kWidth, kHeight);
        AddEventObjectRoom(file, events, kWidth, kHeight);
        file.WriteTo(folder.File("game.win"));
        const ProgramRun run = Run();
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::vector<std::string> names;
        for (const DrawEvent& event : kDrawEvents) names.push_back(event.name);
        EXPECT_EQ(LinesStartingWith(run.output, names), c.events) << run.output;
    }
}

// View 0 shows the room's 32 x 24 corner over the whole 64 x 48 window. Its
// Create event may give the view a surface and free it again: a view whose
// surface no longer exists draws into its port, as one without a surface.
TEST_F(FrameProgram, AViewWhoseSurfaceIsGoneDrawsIntoItsPort)
{
    const std::string draw = Do(Call("draw_clear", {Int(0)})) + Do(Call("draw_set_colour", {Int(0x0000FF)})) +
                             Do(Call("draw_rectangle", {Int(2), Int(2), Int(6), Int(6), Bool(false)})) + "exit.i\n";
    const std::string goneSurface = Store("s", Call("surface_create", {Int(16), Int(16)})) +
                                    Do(Call("view_set_surface_id", {Int(0), Global("s")})) + Do(Call("surface_free", {Global("s")}));
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "surface freed" : "no surface");
        datafile::DataFile file;
        AddOneRoomGame(file, kWidth, kHeight);
        AddEventObject(file, {{0, 0, Store("n", Int(0)) + (gone ? goneSurface : "") + "exit.i\n"},
                              {8, 0, draw},
                              {3, 0, kShotAtThreeEndAtFiveStep}});
        datafile::RoomRecord room;
        room.width = kWidth / 2;
        room.height = kHeight / 2;
        room.flags = 1; // views enabled
        room.views[0].visible = true;
        room.views[0].width = kWidth / 2;
        room.views[0].height = kHeight / 2;
        room.views[0].portWidth = kWidth;
        room.views[0].portHeight = kHeight;
        room.instances = {PlacedInstance(0, 100001, 0, 0)};
        datafile::Rooms_AddChunk(file, {room});
        file.WriteTo(folder.File("game.win"));
        std::filesystem::remove_all(folder.File("save"));
        const ProgramRun run = Run();
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Image image;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
        EXPECT_EQ(Image_CountWrong(image, [](int x, int y) { return x >= 4 && x < 12 && y >= 4 && y < 12 ? kRed : kBlack; }), 0);
    }
}

} // namespace frame_programs
