// Cameras through a frame end to end: a view camera follows its target and
// runs its begin and end scripts once per frame (the default camera too,
// with views off), and the camera and view built-ins answer scripts with
// the camera's own matrices, with and without a running room.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "datafile/Rooms.h"
#include "runner/GameFixture.h"
#include "runner/ScriptPrint.h"
#include "runner/ThrowingGame.h"

namespace programs_cameras {

Expr Add(const Expr& a, int b) { return {a.code + "push.i " + std::to_string(b) + "\nadd.i.v\n"}; }
Expr Times(const Expr& a, int b) { return {a.code + "push.i " + std::to_string(b) + "\nmul.i.v\n"}; }
std::string Count(const std::string& name) { return Store(name, Add(Global(name), 1)) + "exit.i\n"; }
Expr ScriptMethod(int script) { return Call("method", {Undefined(), Int(100000 + script)}); }

// The numbers of the line after its label.
std::vector<double> Numbers(const std::string& line)
{
    std::istringstream in(line.substr(line.find(' ')));
    std::vector<double> numbers;
    for (double x; in >> x;) numbers.push_back(x);
    return numbers;
}

// The controller's create event gets the camera (an expression) and gives
// it the two counting scripts; its step shows the camera's x and the two
// counts at steps 4 and 5, and ends the game at 5. The target sits at x
// 1000 of a room 2000 wide.
std::vector<std::string> CameraLines(bool viewsOn, const Expr& camera)
{
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 48);
    const std::string create = Store("begins", Int(0)) + Store("ends", Int(0)) + Store("steps", Int(0)) + Store("cam", camera) +
                               Do(Call("camera_set_begin_script", {Global("cam"), ScriptMethod(0)})) +
                               Do(Call("camera_set_end_script", {Global("cam"), ScriptMethod(1)})) + "exit.i\n";
    const Expr shown = Call("camera_get_view_x", {Global("cam")});
    std::string step = Store("steps", Add(Global("steps"), 1));
    for (int at : {4, 5}) {
        const std::string skip = "not" + std::to_string(at);
        step += Global("steps").code + "push.i " + std::to_string(at) + "\nset.i.v {cmp=eq}\nbf " + skip + "\n" +
                Print("camera", {shown, Global("begins"), Global("ends")}) + skip + ": ";
    }
    step += Global("steps").code + "push.i 5\nset.i.v {cmp=eq}\nbf done\n" + Do(Call("game_end", {})) + "done: exit.i\n";
    WriteAssembledCode(file, {Count("begins"), Count("ends"), create, step},
                       {{"qnl_Script_begin", 0, 0, 0, 0}, {"qnl_Script_end", 1, 0, 0, 0}, {"qnl_Object_ctl_Create_0", 2, 0, 0, 0},
                        {"qnl_Object_ctl_Step_0", 3, 0, 0, 0}},
                       1);
    datafile::WriteScriptChunk(file, {"qnl_Script_begin", "qnl_Script_end"});
    datafile::ObjectRecord controller, target;
    controller.name = "ctl";
    controller.events = {{0, 0, 2}, {3, 0, 3}};
    target.name = "target";
    datafile::Objects_AddChunk(file, {controller, target}, 17);
    datafile::RoomRecord room;
    room.width = 2000;
    room.height = 480;
    room.flags = viewsOn ? 1 : 0;
    room.views[0].visible = true;
    room.views[0].object = 1;
    room.views[0].speedH = 10;
    room.instances = {PlacedInstance(1, 100001, 1000, 100), PlacedInstance(0, 100002, 0)};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-noaudio"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return LinesStartingWith(run.output, {"camera "});
}

// Between two steps one frame is drawn: the camera follows once, and each
// script runs once.
TEST(CamerasProgram, CamerasFollowAndRunTheirScriptsOncePerFrame)
{
    const struct {
        const char* what;
        bool viewsOn;
        Expr camera;
        double moved;
    } cases[] = {
        {"a view's camera following at speed 10", true, Call("view_get_camera", {Int(0)}), 10},
        {"the default camera with views off", false, Call("camera_get_default", {}), 0},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> lines = CameraLines(c.viewsOn, c.camera);
        ASSERT_EQ(lines.size(), 2u) << c.what;
        const std::vector<double> before = Numbers(lines[0]), after = Numbers(lines[1]);
        ASSERT_EQ(before.size(), 3u) << lines[0];
        ASSERT_EQ(after.size(), 3u) << lines[1];
        EXPECT_EQ(after[0] - before[0], c.moved) << c.what << ": " << lines[0] << " / " << lines[1];
        EXPECT_EQ(after[1] - before[1], 1) << c.what << ": begin script, " << lines[0] << " / " << lines[1];
        EXPECT_EQ(after[2] - before[2], 1) << c.what << ": end script, " << lines[0] << " / " << lines[1];
    }
}

// Each case throws its values from a global script (no room runs yet) or
// from the creation code of a room whose view 0 shows 320 x 240.
TEST(CamerasProgram, ScriptsReadTheCamerasOwnMatricesAndNoSurfaceWithoutARoom)
{
    const Expr projection = Call("camera_get_proj_mat", {Call("view_get_camera", {Int(0)})});
    const struct {
        const char* what;
        bool inRoom;
        std::vector<Expr> values;
        std::string message;
    } cases[] = {
        {"the projection's y scale is +2 / height, its x scale 2 / width", true,
         {Times(Call("array_get", {projection, Int(5)}), 240), Times(Call("array_get", {projection, Int(0)}), 320)}, Report("2.00,2.00")},
        {"a view's surface in a running room is a surface reference", true, {Call("view_get_surface_id", {Int(0)})}, Report("ref surface -1")},
        {"without a running room a view has no surface", false, {Call("view_get_surface_id", {Int(0)}), Call("view_get_surface_id", {Int(3)})},
         Report("-1,-1")},
    };
    for (const auto& c : cases) {
        ThrowingGame game;
        game.global = c.inRoom ? "exit.i\n" : ThrowValues(c.values);
        if (c.inRoom) {
            game.scripts = {{"qnl_Script_room_code", ThrowValues(c.values)}};
            datafile::RoomRecord room;
            room.creationCode = 0;
            room.flags = 1;
            room.views[0].visible = true;
            room.views[0].width = 320;
            room.views[0].height = 240;
            game.rooms = {room};
        }
        const ProgramRun run = RunThrowingGame(game);
        EXPECT_EQ(MessageOf(ReportOf(run)), c.message) << c.what << "\n" << run.output;
    }
}

} // namespace programs_cameras
