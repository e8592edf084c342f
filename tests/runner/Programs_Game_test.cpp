// The game family end to end: instance commands, region deactivation, room
// flow and game end, run by `quarnel` on data files written here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/General.h"
#include "runner/ThrowingProgram.h"

namespace programs_game {

const Expr kObject = Int(0);

Expr Create(int x, int y) { return Call("instance_create_depth", {Int(x), Int(y), Int(0), kObject}); }
Expr Number() { return Call("instance_number", {kObject}); }

// The room's creation code: a running room, so the commands have one.
ProgramRun RunInRoom(const std::string& code, int roomCount = 1)
{
    ThrowingGame game;
    game.global = "exit.i\n";
    game.scripts = {{"qnl_Script_room_code", code}};
    game.objects = {"obj"};
    for (int i = 0; i < roomCount; ++i) {
        datafile::RoomRecord room;
        room.name = "room" + std::to_string(i);
        room.creationCode = 0;
        game.rooms.push_back(room);
    }
    return RunThrowingGame(game);
}

TEST(GameProgram, InstanceCommandsCreateCountFindDestroyAndDeactivate)
{
    const Expr first = Global("first");
    const std::string code = Store("first", Create(10, 20)) + Create(100, 0).code + "popz.v\n" + Create(101, 0).code +
                             "popz.v\n" +
                             ThrowValues({Number(),
                                          Call("instance_exists", {first}),
                                          Call("instance_nearest", {Int(0), Int(0), kObject}),
                                          Call("instance_id_get", {Int(0)}),
                                          Call("instance_deactivate_region", {Int(0), Int(0), Int(100), Int(100), Bool(true), Bool(false)}),
                                          Number(),
                                          Call("instance_activate_all", {}),
                                          Number(),
                                          Call("instance_destroy", {first, Bool(false)}),
                                          Number(),
                                          Call("instance_exists", {first})});
    // Region edges are inclusive: the instances at x = 10 and 100 go, 101 stays.
    EXPECT_EQ(MessageOf(ReportOf(RunInRoom(code))),
              "Unable to find a handler for exception { first : ref instance 100001, results : [ "
              "3,1,ref instance 100001,ref instance 100001,undefined,1,undefined,3,undefined,2,0 ] }\n");
}

TEST(GameProgram, CreatorsRefuseWithTheirMessages)
{
    const struct {
        Expr call;
        const char* message;
    } rows[] = {
        {Call("instance_create_depth", {Int(0), Int(0), Int(0)}), "Insufficient arguments for instance_create_depth"},
        {Call("instance_create_depth", {Int(0), Int(0), Int(0), kObject, Int(5)}), "argument 5 needs to be a struct"},
        {Call("instance_create_depth", {Int(0), Int(0), Int(0), Int(7)}), "Creating instance for non-existing object: 7"},
        {Call("instance_create_layer", {Int(0), Int(0), Str("nowhere"), kObject}), "instance_create_layer :: specified layer \"nowhere\" does not exist"},
        {Call("room_goto_next", {}), "Moving to next room after the last room."},
        {Call("instance_change", {kObject, Bool(true)}), "Calling instance_change when it is marked as deprecated"},
    };
    for (const auto& row : rows) {
        const std::string message = MessageOf(ReportOf(RunInRoom(row.call.code + "popz.v\nexit.i\n")));
        EXPECT_NE(message.find(row.message), std::string::npos) << message;
    }
}

TEST(GameProgram, GameEndRunsTheEndCodeOnceAndRefusesLaterRoomChanges)
{
    ThrowingGame game;
    game.global = Call("game_end", {Int(3)}).code + "popz.v\n" + Call("game_end", {}).code + "popz.v\n" +
                  Call("room_goto", {Int(0)}).code + "popz.v\nexit.i\n";
    game.scripts = {{"qnl_Script_end_code", Call("show_debug_message", {Str("end code ran")}).code + "popz.v\nexit.i\n"}};
    datafile::RoomRecord room;
    game.rooms = {room};
    game.addChunks = [](datafile::DataFile& file) { datafile::WriteGameEndChunk(file, {0}); };
    const ProgramRun run = RunThrowingGame(game);
    EXPECT_TRUE(LinesInOrder(run.output, {"end code ran", "###game_end###3", "###game_end###3", "Unable to change room when exiting the game"}))
        << run.output;
    EXPECT_EQ(run.output.find("end code ran"), run.output.rfind("end code ran")) << "the list runs once";
}

} // namespace programs_game

namespace programs_game {

TEST(GameProgram, GameChangeStartsAChildOnAnotherDataFileWithoutAShell)
{
    TempFolder folder;
    ThrowingGame child;
    child.global = Call("show_debug_message", {Str("child ran")}).code + "popz.v\nexit.i\n";
    WriteThrowingGame(folder.File("child.win"), child);
    // The text would run a command through a shell; here it is one argument.
    folder.Write("marker", "");
    ThrowingGame parent;
    parent.global = Call("game_change", {Str(""), Str("-game child.win -headless x;rm${IFS}marker")}).code + "popz.v\nexit.i\n";
    WriteThrowingGame(folder.File("parent.win"), parent);
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("parent.win"), "-headless"});
    EXPECT_NE(run.output.find("child ran"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(folder.File("marker")));
}

} // namespace programs_game
