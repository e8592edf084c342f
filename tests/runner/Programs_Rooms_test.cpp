// Rooms of the interpreted program end to end: record versions 1, 3 and 4
// played in an order other than their index order, a view camera following
// its target, and the camera and view built-ins called by name from
// bytecode. The console shows what the last room's camera saw.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "runner/GameFixture.h"

namespace programs_rooms {

constexpr int32_t kFormatVersion = 17;

// The step of the controller: counts frames in a global and, on the second,
// ends the game with the x of view 0's camera.
const std::string kControllerStep =
    "push.g.v $frames$ {imm=-5}\npush.i 1\nconv.i.v\nadd.v.v\npop.v.v $frames$ {imm=-5 noindex}\n"
    "push.g.v $frames$ {imm=-5}\npush.i 2\nconv.i.v\nset.v.v {cmp=eq}\nbf done\n"
    "push.i 0\nconv.i.v\ncall.i view_get_camera {imm=1}\ncall.i camera_get_view_x {imm=1}\ncall.i game_end {imm=1}\npopz.v\n"
    "done:\nexit.i\n";

// Room creation code that goes to another room through the room variable.
std::string GoTo(int room, const std::string& before = "")
{
    return before + "push.i " + std::to_string(room) + "\nconv.i.v\npop.v.v $room$ {imm=-6 noindex}\nexit.i\n";
}

const std::string kReadViewWidth = "push.i 0\nconv.i.v\ncall.i view_get_camera {imm=1}\ncall.i camera_get_view_width {imm=1}\npopz.v\n";
const std::string kStartFrames = "push.i 0\nconv.i.v\npop.v.v $frames$ {imm=-5 noindex}\nexit.i\n";

struct RoomsGame {
    std::vector<std::string> codes; // code entry i runs codes[i]
    std::vector<std::optional<datafile::RoomRecord>> rooms;
    std::vector<uint32_t> order;
};

// Entries: 0 the controller's step, 1 room 2's creation code (to room 0),
// 2 room 0's (to room 1), 3 room 1's (starts the frame count).
RoomsGame FollowingGame()
{
    RoomsGame game;
    game.codes = {kControllerStep, GoTo(0, kReadViewWidth), GoTo(1), kStartFrames};
    datafile::RoomRecord sequences;
    sequences.name = "rm_sequences";
    sequences.version = 3;
    sequences.layerList = true;
    sequences.sequences = std::vector<int32_t>{0};
    sequences.creationCode = 2;
    datafile::RoomRecord following;
    following.name = "rm_following";
    following.version = 4;
    following.width = 2000;
    following.flags = 1; // views enabled
    following.views[0].visible = true;
    following.views[0].object = 1;
    following.creationCode = 3;
    datafile::RoomInstance controller;
    controller.objectIndex = 0;
    controller.id = 100001;
    datafile::RoomInstance target;
    target.objectIndex = 1;
    target.id = 100002;
    target.x = 1000;
    target.y = 100;
    following.instances = {controller, target};
    following.creationOrder = std::vector<int32_t>{100002, 100001};
    datafile::RoomRecord first;
    first.name = "rm_first";
    first.version = 1;
    first.creationCode = 1;
    game.rooms = {sequences, following, first};
    game.order = {2, 0, 1};
    return game;
}

ProgramRun RunGame(const TempFolder& folder, const RoomsGame& game)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = game.order;
    AddMinimalGame(file, general);
    std::vector<datafile::CodeEntry> entries;
    for (size_t i = 0; i < game.codes.size(); ++i) entries.push_back({"qnl_Code_" + std::to_string(i), int(i), 1, 0, 0});
    WriteAssembledCode(file, game.codes, entries, 1);
    datafile::ObjectRecord controller;
    controller.name = "obj_controller";
    controller.events = {{3, 0, 0}};
    datafile::ObjectRecord target;
    target.name = "obj_target";
    datafile::Objects_AddChunk(file, {controller, target}, kFormatVersion);
    datafile::Rooms_AddChunk(file, game.rooms);
    file.WriteTo(folder.File("game.win"));
    // Frames run under SDL's offscreen window; the time-out bounds a run that
    // never ends.
    return RunProgram("timeout", folder.Path(), {"30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"});
}

TEST(InterpretedRooms, TheLastRoomsViewFollowsItsTargetAndTheGameEndsWithItsX)
{
    TempFolder folder;
    const ProgramRun run = RunGame(folder, FollowingGame());
    // 1000 + border 32 - view width 640.
    EXPECT_NE(run.output.find("###game_end###392\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
    EXPECT_EQ(run.exitCode, 392 & 0xFF) << run.output;
}

TEST(InterpretedRooms, LoadAndBuiltinFailuresEndTheRunWithTheirMessages)
{
    struct Case {
        const char* title;
        void (*change)(RoomsGame&);
        std::string report; // as the error report shows it
    };
    const Case cases[] = {
        {"camera_create_view with three arguments",
         [](RoomsGame& game) {
             game.codes[1] = "push.i 0\nconv.i.v\npush.i 0\nconv.i.v\npush.i 0\nconv.i.v\ncall.i camera_create_view {imm=3}\npopz.v\nexit.i\n";
         },
         "\"message\":\"camera_create_view() - must have at least 4 arguments\""},
        // A load error is reported before any code runs.
        {"a room record with a background", [](RoomsGame& game) { game.rooms[0]->backgroundCount = 1; },
         "of Create Event for object <undefined>:\nBackground found\n\nFailed to load the game\n"},
        {"a room record with tiles", [](RoomsGame& game) { game.rooms[1]->tileCount = 1; },
         "of Create Event for object <undefined>:\nRoom tiles found\n\n\nFailed to load the game\n"},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        RoomsGame game = FollowingGame();
        c.change(game);
        const ProgramRun run = RunGame(folder, game);
        EXPECT_EQ(run.exitCode, 1) << c.title << "\n" << run.output;
        EXPECT_NE(run.output.find(c.report), std::string::npos) << c.title << "\n" << run.output;
        EXPECT_EQ(run.output.find("###game_end###"), std::string::npos) << c.title;
    }
}

} // namespace programs_rooms
