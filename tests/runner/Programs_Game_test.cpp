// The game family end to end: instance commands, region deactivation, room
// flow and game end, run by `quarnel` on data files written here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/Code.h"
#include "datafile/General.h"
#include "runner/RestartGame.h"
#include "runner/ScriptMembers.h"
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

namespace programs_game {

// The step counter $n$ as an expression, and a test of it against a number.
std::string StepCountIs(int count, const char* comparison, const std::string& otherwise)
{
    return "push.g.v $n$ {imm=-5}\npush.i " + std::to_string(count) + "\nset.i.v {cmp=" + comparison + "}\nbf " + otherwise + "\n";
}

// Structs and pawns enough that, with no time for a slice, a collection's
// marking spans frames, so a restart may come in the middle of one.
std::string Crowd()
{
    std::string code;
    for (int i = 0; i < 200; ++i) code += Do(Call("array_push", {Global("crowd"), Call("@@NewQNLObject@@", {})}));
    for (int i = 0; i < 50; ++i) code += Do(Call("array_push", {Global("crowd"), Call("instance_create_depth", {Int(0), Int(0), Int(0), Int(1)})}));
    return code;
}

// A restart frees the room's instances while globals, structs, methods
// bound to those instances and time sources that call them live on: the
// collections and frames after it must find nothing that was freed. Each
// start makes its own set, so the game's end frees the second one too.
TEST(GameProgram, TheGameRunsOnThroughCollectionsAfterARestart)
{
    const Expr tick = Int(100000);
    const Expr pawn = Global("pawn");
    const Expr bound = Method(pawn, tick);
    const std::string create =
        Store("pawn", Call("instance_create_depth", {Int(0), Int(0), Int(0), Int(1)})) + Store("s", Call("@@NewQNLObject@@", {})) +
        Do(SetMember(Global("s"), "who", pawn)) + Do(SetMember(Global("s"), "call", bound)) + Store("m", bound) +
        Store("self_method", Method(Call("@@This@@", {}), tick)) +
        Store("game_source", Call("time_source_create", {Int(0), Int(1), Int(1), Global("m"), Array({Global("s")}), Int(-1)})) +
        Do(Call("time_source_start", {Global("game_source")})) +
        Store("global_source", Call("time_source_create", {Int(1), Int(1), Int(1), Global("self_method"), Array({}), Int(-1)})) +
        Do(Call("time_source_start", {Global("global_source")})) + Do(Call("call_later", {Int(1), Int(1), Global("self_method"), Bool(true)})) +
        Do(Call("gc_target_frame_time", {Int(0)})) + Store("crowd", Array({})) + Crowd() + "exit.i\n";
    const std::string step = Global("n").code + "push.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n" + StepCountIs(30, "eq", "after") +
                             Do(Call("game_restart", {})) + "exit.i\n" + "after: " + StepCountIs(30, "gt", "done") +
                             Do(Call("gc_collect", {})) + StepCountIs(90, "eq", "done") + Show(Str("restarted and ran on")) +
                             Do(Call("game_end", {})) + "done: exit.i\n";
    TempFolder folder;
    const std::string counters = "push.s \"n\"\nconv.s.v\ncall.i variable_global_exists {imm=1}\nconv.v.b\nbt counting\n" +
                                 Store("n", Int(0)) + Store("ticks", Int(0)) + "counting: ";
    WriteRestartGame(folder.File("game.win"), counters + create, step);
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    const ProgramRun run = RunProgram("timeout", folder.Path(), {"60", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("restarted and ran on"), std::string::npos) << run.output;
}

} // namespace programs_game
