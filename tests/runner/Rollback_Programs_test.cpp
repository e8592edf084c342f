// Rollback games end to end through the built `quarnel`: a controller
// creates the game, the frame driver runs the session's frames, a managed
// player object per player moves, and the sync test re-runs every frame and
// compares its states.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"
#include "runner/ScriptMembers.h"

namespace rollback_programs {

// The instance number -1 stands for the running instance. It is converted to a variable value
// because the built-ins that receive it here take their arguments in that form.
const Expr kSelf{"push.i -1\nconv.i.v\n"};
// The scope is in `imm`: -1 reads from the running instance, where the codes below use -5 for
// globals and -6 for built-in variables.
Expr SelfVariable(const std::string& name) { return {"push.v $" + name + "$ {imm=-1 noindex}\n"}; }
// The value's code comes first and leaves its result on the stack, and the pop then stores it. The
// value may therefore read the same variable, as in x = x + 1.
std::string SetSelf(const std::string& name, const Expr& value) { return value.code + "pop.v.v $" + name + "$ {imm=-1 noindex}\n"; }
// Both operands must leave variable values on the stack, since the instruction is add.v.v. With
// two strings it joins them, which the "players left: " message relies on.
Expr Add(const Expr& a, const Expr& b) { return {a.code + b.code + "add.v.v\n"}; }
const Expr kCurrentFrame{"push.v $rollback_current_frame$ {imm=-6 noindex}\n"};
const Expr kEventParam{"push.v $rollback_event_param$ {imm=-6 noindex}\n"};

// Ends the game once the rollback frame reaches `frames`.
std::string EndAtFrame(int frames)
{
    // The code ends in exit.i, so it has to be the last part of an event, and nothing appended
    // after it would run. It compares with "ge" and not "eq", so the game still ends if the step
    // first sees a frame past the limit. The label `go` belongs to this piece, so it can be used
    // once per code.
    return kCurrentFrame.code + "push.i " + std::to_string(frames) + "\nset.i.v {cmp=ge}\nbf go\ncall.i game_end {imm=0}\npopz.v\ngo: exit.i\n";
}

// What varies between the test games. The tests fill it by position, so the order of the first
// four members matters. Each code has to finish with exit.i, as the defaults do, which stand for
// an event that does nothing.
struct RollbackGameSetup {
    std::string create;       // the controller's create event
    std::string controlStep;  // the controller's step
    std::string playerStep;   // the managed player's step
    std::string playerCreate = "exit.i\n";
    std::string playerDraw = "exit.i\n";
    std::string playerDestroy = "exit.i\n";
    bool secondRoom = false; // room 1: an empty "Instances" layer
    uint64_t optionFlags = 0;
};

// Object 0 the controller (unmanaged, placed on "Instances"), object 1 the
// managed player; both print the rollback start event's first_start.
void WriteRollbackGame(const std::string& path, const RollbackGameSetup& setup)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.windowWidth = 64;
    general.windowHeight = 48;
    // The room order may name room 1 only when that room is also written below.
    general.roomOrder = setup.secondRoom ? std::vector<uint32_t>{0, 1} : std::vector<uint32_t>{0};
    general.lastObjectId = 100001; // the placed controller's
    datafile::OptionChunk options;
    options.flags = setup.optionFlags;
    AddMinimalGame(file, general, options);
    // One code serves both objects. It prints a heading and then first_start as 1 or 0, so a test
    // can look for "rollback start" followed by the number.
    const std::string start = Show(Str("rollback start")) + Show(Member(kEventParam, "first_start")) + "exit.i\n";
    // The position of a code in this list is its index. The name table and the event lists of both
    // objects refer to codes by that index, so a code inserted in the middle shifts all three. The
    // start code is listed twice, as 2 for the controller and 5 for the player.
    WriteAssembledCode(file, {setup.create, setup.controlStep, start, setup.playerCreate, setup.playerStep, start, setup.playerDraw, setup.playerDestroy},
                       {{"qnl_Object_ctl_Create_0", 0, 0, 0, 0},
                        {"qnl_Object_ctl_Step_0", 1, 0, 0, 0},
                        {"qnl_Object_ctl_Other_77", 2, 0, 0, 0},
                        {"qnl_Object_player_Create_0", 3, 0, 0, 0},
                        {"qnl_Object_player_Step_0", 4, 0, 0, 0},
                        {"qnl_Object_player_Other_77", 5, 0, 0, 0},
                        {"qnl_Object_player_Draw_0", 6, 0, 0, 0},
                        {"qnl_Object_player_Destroy_0", 7, 0, 0, 0}},
                       1);
    datafile::ObjectRecord controller;
    controller.name = "ctl";
    // Each entry is event type, event number and code index: create runs code 0, step code 1, and
    // event 77 of type 7, the rollback start, code 2.
    controller.events = {{0, 0, 0}, {3, 0, 1}, {7, 77, 2}};
    datafile::ObjectRecord player;
    player.name = "player";
    player.managed = true;
    // The order follows the event types, not the codes: destroy (type 1) runs code 7 and draw
    // (type 8) runs code 6.
    player.events = {{0, 0, 3}, {1, 0, 7}, {3, 0, 4}, {7, 77, 5}, {8, 0, 6}};
    datafile::Objects_AddChunk(file, {controller, player}, 17);
    datafile::RoomRecord room;
    room.width = 64;
    room.height = 48;
    room.layerList = true;
    datafile::LayerRecord instances;
    instances.name = "Instances";
    instances.id = 39;
    instances.type = 2;
    // The id 100001 ties three places together: this layer's list, the placed instance below and
    // lastObjectId above. They have to agree for the controller to be found on its layer and for
    // later instances to get ids of their own.
    instances.instances = {100001};
    room.layers = {instances};
    datafile::RoomInstance placed;
    placed.objectIndex = 0;
    placed.id = 100001;
    room.instances = {placed};
    datafile::RoomRecord next = room;
    // The copied room keeps the "Instances" layer but places nothing on it. Both lists are
    // cleared, because the layer would otherwise name an instance that the room no longer has.
    next.layers[0].instances.clear();
    next.instances.clear();
    std::vector<std::optional<datafile::RoomRecord>> rooms = {room};
    if (setup.secondRoom) rooms.push_back(next);
    datafile::Rooms_AddChunk(file, rooms);
    file.WriteTo(path);
}

// Gives each test a temporary folder that holds the game, its save data and its error output. Runs
// within one test reuse the same file names, so Errors() is read before the next Run.
class RollbackProgram : public testing::Test {
protected:
    ProgramRun Run(const RollbackGameSetup& setup, const std::vector<std::string>& options = {})
    {
        WriteRollbackGame(folder.File("game.win"), setup);
        // `env` points the save data into the temporary folder, which keeps runs away from the
        // user's own files. `timeout` ends a game that never reaches its game_end after 60
        // seconds, and its exit code is then neither the 0 nor the 1 that the tests expect.
        std::vector<std::string> arguments = {"XDG_DATA_HOME=" + folder.File("save"), "timeout", "60", QUARNEL_EXECUTABLE, "-game",
                                              folder.File("game.win"), "-jsonErrors"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return RunProgram("env", folder.Path(), arguments, folder.File("stderr.txt"));
    }
    std::string Errors() const { return folder.Read("stderr.txt"); }
    TempFolder folder;
};

std::string CreateGame(const std::vector<Expr>& arguments)
{
    // The player object has to be defined before the game is created, and random input is switched
    // off so that the players' input does not vary from run to run. The closing exit.i and its
    // line break are seven characters, which two tests below cut off in order to add a further
    // call.
    return Do(Call("rollback_define_player", {Int(1)})) + Do(Call("rollback_use_random_input", {Bool(false)})) +
           Do(Call("rollback_create_game", arguments)) + "exit.i\n";
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search resumes one character after the last match, so overlapping matches would count
    // too. `part` must not be empty.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Each player moves one pixel a frame and reads its input.
const std::string kMovingPlayer = Do(Call("rollback_get_input", {})) + SetSelf("x", Add(SelfVariable("x"), Int(1))) + "exit.i\n";

TEST_F(RollbackProgram, ATwoPlayerSyncTestRunsToTheEndWithMatchingStates)
{
    // With only the player count given, the game starts as a local sync test. The controller's
    // step ends it at frame 120, long enough for many frames to be saved, run again and compared.
    const ProgramRun run = Run({CreateGame({Int(2)}), EndAtFrame(120), kMovingPlayer});
    ASSERT_EQ(run.exitCode, 0) << run.output << Errors();
    EXPECT_NE(run.output.find("Starting in local synctest mode, all events will fire twice.\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Creating 2 player objects in room.\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Creating player object for player 1.\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("rollback start\n1\n"), std::string::npos) << "event 77 with first_start true\n" << run.output;
    // A mismatch is reported on the error stream and does not change the exit code, so its absence
    // has to be checked separately from the 0 above.
    EXPECT_EQ(Errors().find("Checksum for frame"), std::string::npos) << Errors();
}

TEST_F(RollbackProgram, AValueOutsideTheStateMakesTheSyncTestReportTheDifference)
{
    // Reads a global (-5), which lives outside the instances that the session saves and restores.
    const Expr counter{"push.g.v $counter$ {imm=-5}\n"};
    // global.counter is not in the state: a re-run frame adds another value.
    const std::string drifting = SetSelf("drift", Add(SelfVariable("drift"), counter)) + Store("counter", Add(counter, Int(1))) + "exit.i\n";
    // The counter only grows, so a replay of a frame always adds more than the first pass did: if
    // that pass added 3, the replay adds at least 4 to the same restored drift, and the two states
    // differ. Both variables are set here because the step reads them before it writes them.
    const std::string create = Store("counter", Int(1)) + SetSelf("drift", Int(0)) + "exit.i\n";
    RollbackGameSetup setup{CreateGame({Int(1)}), EndAtFrame(10), drifting, create};
    const ProgramRun run = Run(setup);
    // The game runs on to its normal end after a mismatch: the sync test reports and does not
    // stop.
    EXPECT_EQ(run.exitCode, 0) << run.output << Errors();
    EXPECT_NE(Errors().find("Checksum for frame 2 does not match saved ("), std::string::npos) << Errors();
    const size_t diff = run.output.find("============= Diff =============");
    ASSERT_NE(diff, std::string::npos) << run.output;
    // The search starts at the heading, so the name has to stand in the diff itself and not in
    // earlier output.
    EXPECT_NE(run.output.find("drift", diff), std::string::npos) << run.output.substr(diff, 2000);
}

// A managed instance destroyed in a frame the sync test runs again waits,
// queued, for the confirmed frame: the re-run finds it again, its destroy
// event runs once, and it is gone before the game ends.
TEST_F(RollbackProgram, ADestroyedPlayerWaitsForTheConfirmedFrameAndIsDestroyedOnce)
{
    // "eq" makes each player ask for its destruction at frame 5 only, though the sync test may run
    // that frame more than once.
    const std::string destroyAtFive = kCurrentFrame.code + "push.i 5\nset.i.v {cmp=eq}\nbf stay\n" + Do(Call("instance_destroy", {})) + "stay: exit.i\n";
    // The count is taken at frame 12, seven frames after the request, which leaves time for frame
    // 5 to be confirmed and the queued destruction to be carried out. The number is turned into a
    // string first, since Add joins two strings here.
    const std::string countAtEnd = kCurrentFrame.code + "push.i 12\nset.i.v {cmp=ge}\nbf go\n" +
                                   Show(Add(Str("players left: "), Call("string", {Call("instance_number", {Int(1)})}))) +
                                   "call.i game_end {imm=0}\npopz.v\ngo: exit.i\n";
    RollbackGameSetup setup{CreateGame({Int(2)}), countAtEnd, destroyAtFive};
    setup.playerDestroy = Show(Str("player destroyed")) + "exit.i\n";
    const ProgramRun run = Run(setup);
    ASSERT_EQ(run.exitCode, 0) << run.output << Errors();
    // Two players with one destroy event each. If the replay ran the event as well, there would be
    // more than two lines.
    EXPECT_EQ(Count(run.output, "player destroyed\n"), 2u) << run.output;
    EXPECT_NE(run.output.find("players left: 0\n"), std::string::npos) << run.output;
    EXPECT_EQ(Errors().find("Checksum for frame"), std::string::npos) << Errors();
}

TEST_F(RollbackProgram, ASinglePlayerGameNamesItsPlayerAndLeavingResetsTheGame)
{
    const Expr name = Member(Call("rollback_get_info", {Int(0)}), "player_name");
    const Expr type = Member(Call("rollback_get_info", {Int(0)}), "player_type");
    // After leaving, the normal frame body runs the step once more, which ends the game.
    const Expr left{"push.g.v $left$ {imm=-5}\n"};
    // The global `left` is tested first, so once the game has been left the step goes straight to
    // game_end and no longer depends on the rollback frame. It is set after rollback_leave_game,
    // in the same step.
    const std::string step = left.code + "conv.v.b\nbf playing\ncall.i game_end {imm=0}\npopz.v\nexit.i\nplaying: " + kCurrentFrame.code +
                             "push.i 3\nset.i.v {cmp=eq}\nbf later\n" + Show(name) + Show(type) + Do(Call("rollback_leave_game", {})) +
                             Store("left", Bool(true)) + "later: exit.i\n";
    // Store comes before CreateGame because CreateGame ends in exit.i, and because the step reads
    // `left` from its first run. The second argument, false, turns the sync test off, so one
    // player gives single player mode.
    const ProgramRun run = Run({Store("left", Bool(false)) + CreateGame({Int(1), Bool(false)}), step, "exit.i\n"});
    ASSERT_EQ(run.exitCode, 0) << run.output << Errors();
    EXPECT_NE(run.output.find("Starting in single player mode.\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("player 0\nUser\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Resetting the game state\n"), std::string::npos) << run.output;
}

TEST_F(RollbackProgram, ThreePlayersAreNamedByNumberAndOnlyTheFirstIsAUser)
{
    std::string step;
    // Players are numbered from 0 here, so three players are 0, 1 and 2. The six lines come out in
    // the order of this loop, and the test looks for them as one block.
    for (int player = 0; player < 3; ++player) {
        const Expr info = Call("rollback_get_info", {Int(player)});
        step += Show(Member(info, "player_name")) + Show(Member(info, "player_type"));
    }
    step += Do(Call("game_end", {})) + "exit.i\n";
    // The players print their info at their first step.
    RollbackGameSetup setup{CreateGame({Int(3)}), "exit.i\n", "exit.i\n"};
    // The controller asks at frame 1, when the game is running. `step` finishes with game_end and
    // its own exit.i, so the label `none` is reached only by the jump on other frames.
    setup.controlStep = kCurrentFrame.code + "push.i 1\nset.i.v {cmp=eq}\nbf none\n" + step + "none: exit.i\n";
    const ProgramRun run = Run(setup);
    ASSERT_EQ(run.exitCode, 0) << run.output << Errors();
    EXPECT_NE(run.output.find("player 0\nUser\nplayer 1\nGuest\nplayer 2\nGuest\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Creating 3 player objects in room.\n"), std::string::npos) << run.output;
}

// Each player's avatar is a placeholder sprite: one 64 x 64 frame of a
// circle, transparent, smoothed, colliding precisely, not preloaded.
TEST_F(RollbackProgram, APlayersAvatarIsAPlaceholderCircle)
{
    const Expr avatar = Member(Call("rollback_get_info", {Int(1)}), "player_avatar_sprite");
    // An expression is code text and not a value, so every Member(info, ...) below repeats both
    // calls, first for the avatar and then for its sprite info.
    const Expr info = Call("sprite_get_info", {avatar});
    std::string step;
    // The order of the names fixes the expected output: width 64, height 64, one frame, then 1 for
    // transparent, 1 for smooth, 0 for preload and 1 for use_mask.
    for (const char* member : {"width", "height", "num_subimages", "transparent", "smooth", "preload", "use_mask"})
        step += Show(Member(info, member));
    step += Do(Call("game_end", {})) + "exit.i\n";
    RollbackGameSetup setup{CreateGame({Int(2)}), "exit.i\n", "exit.i\n"};
    setup.controlStep = kCurrentFrame.code + "push.i 1\nset.i.v {cmp=eq}\nbf none\n" + step + "none: exit.i\n";
    const ProgramRun run = Run(setup);
    ASSERT_EQ(run.exitCode, 0) << run.output << Errors();
    EXPECT_NE(run.output.find("64\n64\n1\n1\n1\n0\n1\n"), std::string::npos) << run.output;
}

TEST_F(RollbackProgram, MisuseRaisesTheBuiltInsMessages)
{
    struct Case {
        std::string create;
        const char* message;
    };
    // The first two cases fail on the arguments alone: five players is past the limit of 4, and
    // two players with the sync test off is a real multiplayer game. The last one cuts the seven
    // characters of exit.i and its line break off CreateGame, so that a second define call runs
    // after creation. It names object 0, not the object 1 defined before.
    const Case cases[] = {
        {Do(Call("rollback_create_game", {Int(5)})) + "exit.i\n", "rollback_create_game, number of players set to 5 but must be in the range 1 to 4."},
        {Do(Call("rollback_create_game", {Int(2), Bool(false)})) + "exit.i\n", "Multiplayer rollback is only supported in the tessarine target."},
        {Do(Call("rollback_get_input", {Int(0)})) + "exit.i\n",
         "Do not read player input before the game has started. Call to rollback_get_input()."},
        {CreateGame({Int(1)}).substr(0, CreateGame({Int(1)}).size() - 7) + Do(Call("rollback_define_player", {Int(0)})) + "exit.i\n",
         "rollback_define_player must be called before rollback_create_game and rollback_join_game."},
    };
    for (const Case& c : cases) {
        // If a call were accepted, the game would end by itself at frame 3 with exit code 0, and
        // the check for 1 would fail without waiting for the timeout.
        const ProgramRun run = Run({c.create, EndAtFrame(3), "exit.i\n"});
        EXPECT_EQ(run.exitCode, 1) << c.message << "\n" << run.output;
        EXPECT_NE((run.output + Errors()).find(c.message), std::string::npos) << run.output << Errors();
    }
}

TEST_F(RollbackProgram, ReadingInputWithoutAPlayerIdNamesTheMissingMember)
{
    // The controller has no player_id; it asks once the game runs.
    const std::string step = kCurrentFrame.code + "push.i 1\nset.i.v {cmp=eq}\nbf none\n" + Do(Call("rollback_get_input", {})) + "none: " + EndAtFrame(3);
    const ProgramRun run = Run({CreateGame({Int(1)}), step, "exit.i\n"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(Errors().find("Could not find player_id on this instance, you need to pass it in to rollback_get_input()."), std::string::npos)
        << run.output << Errors();
}

TEST_F(RollbackProgram, DefiningTheSamePlayerObjectAfterCreationIsAccepted)
{
    // The exit.i of CreateGame is cut off so that the second call is reached. Unlike the refused
    // case in the misuse test, it names object 1 again, which changes nothing.
    const std::string create = CreateGame({Int(1)}).substr(0, CreateGame({Int(1)}).size() - 7) + Do(Call("rollback_define_player", {Int(1)})) +
                               "exit.i\n";
    const ProgramRun run = Run({create, EndAtFrame(3), "exit.i\n"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

// At frame 5 a player asks for room 1: the session agrees, the players are
// made again there and the start event runs with first_start false.
TEST_F(RollbackProgram, ARoomChangeWaitsForTheSessionAndStartsThePlayersAgain)
{
    // The player both asks for the room and ends the game. Room 1 places no controller, so a
    // controller step could not be relied on to end the game there.
    const std::string step = kCurrentFrame.code + "push.i 5\nset.i.v {cmp=eq}\nbf stay\n" + Do(Call("room_goto", {Int(1)})) + "stay: " + EndAtFrame(12);
    RollbackGameSetup setup{CreateGame({Int(1)}), "exit.i\n", step};
    setup.secondRoom = true;
    const ProgramRun run = Run(setup);
    ASSERT_EQ(run.exitCode, 0) << run.output << Errors();
    const size_t change = run.output.find("Success sync_on_frame: 5, change room to 1.\n");
    ASSERT_NE(change, std::string::npos) << run.output;
    // The same line is printed when the game is first created, so the search starts from the room
    // change to find the second creation.
    const size_t again = run.output.find("Creating 1 player objects in room.\n", change);
    ASSERT_NE(again, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("rollback start\n0\n", again), std::string::npos) << run.output.substr(change);
    EXPECT_EQ(Errors().find("Checksum for frame"), std::string::npos) << Errors();
}

TEST_F(RollbackProgram, ManagedObjectsAreReadOnlyInDrawEventsAndPlayersMustBeManaged)
{
    struct Case {
        RollbackGameSetup setup;
        const char* message;
    };
    // The draw event writes a managed variable through the player object's
    // index, through self (a number already there: the bytecode's direct
    // store), a built-in variable of self, through other, and by name
    // through the variable built-ins.
    const std::string drawStores[] = {
        Int(5).code + "pop.v.v $drift$ {imm=1 noindex}\n",
        SetSelf("drift", Int(5)),
        SetSelf("x", Int(5)),
        Int(5).code + "pop.v.v $drift$ {imm=-2 noindex}\n",
        Do(Call("variable_instance_set", {kSelf, Str("drift"), Int(5)})),
        Do(Call("variable_instance_set", {kSelf, Str("x"), Int(5)})),
    };
    std::vector<Case> cases;
    for (const std::string& store : drawStores) {
        RollbackGameSetup drawing{CreateGame({Int(1)}), EndAtFrame(5), "exit.i\n"};
        // `drift` already holds a number when the draw event writes it, so each store meets an
        // existing variable and not a new one.
        drawing.playerCreate = SetSelf("drift", Int(0)) + "exit.i\n";
        drawing.playerDraw = store + "exit.i\n";
        cases.push_back({drawing, "Managed object can't be changed during the draw event"});
    }
    // Object 0 is the controller, which is not managed, so naming it as the player object is what
    // gets refused.
    RollbackGameSetup unmanaged{Do(Call("rollback_define_player", {Int(0)})) + Do(Call("rollback_create_game", {Int(1)})) + "exit.i\n", EndAtFrame(5),
                               "exit.i\n"};
    RollbackGameSetup destroying{CreateGame({Int(1)}), EndAtFrame(5), "exit.i\n"};
    destroying.playerDraw = Do(Call("instance_destroy", {})) + "exit.i\n";
    cases.push_back({destroying, "Unable to destroy managed object during draw or destroy event and before the rollback start event."});
    // Object 1 is the managed player object itself, made at a depth and on a layer.
    const char* const refusedCreation = "Unable to create managed object during draw or destroy event and before the rollback start event. "
                                        "Managed object can't be changed during the draw event";
    // The last argument of both calls is the object to create. The refusal is the same whether the
    // place is given as a depth or as a layer name.
    for (const Expr& made : {Call("instance_create_depth", {Int(0), Int(0), Int(0), Int(1)}),
                             Call("instance_create_layer", {Int(0), Int(0), Str("Instances"), Int(1)})}) {
        RollbackGameSetup creating{CreateGame({Int(1)}), EndAtFrame(5), "exit.i\n"};
        creating.playerDraw = Do(made) + "exit.i\n";
        cases.push_back({creating, refusedCreation});
    }
    RollbackGameSetup changing{CreateGame({Int(1)}), EndAtFrame(5), "exit.i\n"};
    // The option bit has to be set, so that the call gets as far as the check for managed objects.
    changing.optionFlags = 1ull << 34; // instance_change allowed
    changing.playerDraw = Do(Call("instance_change", {Int(0), Bool(false)})) + "exit.i\n";
    cases.push_back({changing, "Unable to change managed object: Managed object can't be changed during the draw event"});
    cases.push_back({unmanaged, "Player objects must be managed when running multiplayer games."});
    // A managed instance may hold no reference to the unmanaged controller.
    RollbackGameSetup referring{CreateGame({Int(1)}), EndAtFrame(5), SetSelf("target", Call("instance_find", {Int(0), Int(0)})) + "exit.i\n"};
    cases.push_back({referring, "Writing reference to unmanaged object 'ctl' to variable 'target' in managed object 'player'."});
    for (const Case& c : cases) {
        const ProgramRun run = Run(c.setup);
        // Each game would otherwise end at frame 5 with exit code 0, so the 1 shows that the error
        // stopped it.
        EXPECT_EQ(run.exitCode, 1) << c.message << "\n" << run.output;
        EXPECT_NE(Errors().find(c.message), std::string::npos) << run.output << Errors();
    }
}

// The lines of the session's log that name saved frames, without the
// time each line starts with.
std::vector<std::string> SavedFrameLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::stringstream in(log);
    // The line is kept from the marker on. The time before it differs between runs and would make
    // equal frames compare as different.
    for (std::string line; std::getline(in, line);)
        if (const size_t at = line.find("=== Saved frame info"); at != std::string::npos) lines.push_back(line.substr(at));
    return lines;
}

pid_t StartLogged(const std::string& game, const std::string& folder, const std::string& log)
{
    // `exec` replaces the shell by the program it starts, so the returned pid is the game's own
    // and SIGSTOP, SIGCONT and waitpid act on the game and not on a waiting shell. The paths are
    // put in single quotes, so they may hold blanks but no single quote. Standard output and
    // errors go to the same log.
    const std::string command = "cd '" + folder + "' && exec env ggpo_log=1 XDG_DATA_HOME='" + folder + "/save' '" + QUARNEL_EXECUTABLE +
                                "' -game '" + game + "' > '" + log + "' 2>&1";
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    // The call returns without waiting for the game, which lets two run side by side. The caller
    // has to collect each pid with waitpid.
    posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ);
    return pid;
}

// The states a sync test saves depend on the game alone: a run held up for
// 200 ms logs the same frames as one that was not.
TEST_F(RollbackProgram, TwoRunsSaveTheSameFramesWhenOneIsHeldUp)
{
    WriteRollbackGame(folder.File("game.win"), {CreateGame({Int(2)}), EndAtFrame(120), kMovingPlayer});
    const pid_t steady = StartLogged(folder.File("game.win"), folder.Path(), folder.File("steady.log"));
    const pid_t held = StartLogged(folder.File("game.win"), folder.Path(), folder.File("held.log"));
    ASSERT_GT(steady, 0);
    ASSERT_GT(held, 0);
    // The pause lets the game get under way, so that the stop falls into its run and not before
    // its start.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(held, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A stopped process cannot exit, so without this signal the waitpid below would never return.
    kill(held, SIGCONT);
    int status = 0;
    for (pid_t pid : {steady, held}) {
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // WIFEXITED comes first because WEXITSTATUS has a meaning only for a process that ended by
        // itself, not for one killed by a signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << folder.Read(pid == steady ? "steady.log" : "held.log");
    }
    const std::vector<std::string> expected = SavedFrameLines(folder.Read("steady.log"));
    // Two empty lists would compare as equal, so the steady run must first show that it logged
    // more than 100 saved frames.
    EXPECT_GT(expected.size(), 100u) << folder.Read("steady.log");
    EXPECT_EQ(SavedFrameLines(folder.Read("held.log")), expected);
}

} // namespace rollback_programs
