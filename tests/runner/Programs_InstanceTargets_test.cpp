// The instance and collision built-ins over every kind of target, the
// count of instances that changed object in the step, and room requests
// whose error a script caught, run by `quarnel` on data files written here.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/Code.h"
#include "datafile/General.h"
#include "common/AssembledCode.h"
#include "runner/GameFixture.h"
#include "runner/ScriptMembers.h"
#include "runner/ScriptPrint.h"
#include "runner/ScriptTry.h"
#include "runner/ThrowingGame.h"

namespace programs_instance_targets {

// Object 0, "obj", runs `create` in its Create event; one instance of it,
// id 100000, stands at (0, 0) in room 0. Every object shows sprite 0, a
// 4 x 4 block. The further objects follow "obj" with the parents given.
struct TargetsGame {
    std::string create;
    std::vector<std::pair<std::string, int32_t>> objects; // name, parent
    uint64_t optionFlags = 0;
    int roomCount = 1;
    std::string roomCode; // room 0's creation code, none when empty
    bool frames = false;  // run frames (room changes need them), not headless
};

ProgramRun RunTargetsGame(const TargetsGame& game)
{
    TempFolder folder;
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.windowWidth = general.windowHeight = 32;
    for (int i = 0; i < game.roomCount; ++i) general.roomOrder.push_back(uint32_t(i));
    datafile::OptionChunk options;
    options.flags = game.optionFlags;
    AddMinimalGame(file, general, options);
    AddBlockSprite(file, 0xFF0000FFu);
    std::vector<std::string> texts = {game.create};
    std::vector<datafile::CodeEntry> entries = {{"qnl_Object_obj_Create_0", 0, 0, 0, 0}};
    if (!game.roomCode.empty()) {
        texts.push_back(game.roomCode);
        entries.push_back({"qnl_Script_room_code", 1, 1, 0, 0});
    }
    WriteAssembledCode(file, texts, entries, 1);
    std::vector<std::optional<datafile::ObjectRecord>> objects(1);
    objects[0].emplace();
    objects[0]->name = "obj";
    objects[0]->sprite = 0;
    objects[0]->events = {{0, 0, 0}};
    for (const auto& [name, parent] : game.objects) {
        datafile::ObjectRecord object;
        object.name = name;
        object.sprite = 0;
        object.parent = parent;
        object.solid = name.starts_with("solid");
        objects.push_back(object);
    }
    datafile::Objects_AddChunk(file, objects, 17);
    std::vector<std::optional<datafile::RoomRecord>> rooms;
    for (int i = 0; i < game.roomCount; ++i) {
        datafile::RoomRecord room;
        room.name = "room" + std::to_string(i);
        room.width = room.height = 32;
        if (i == 0) room.instances = {PlacedInstance(0, 100000, 0, 0)};
        if (i == 0 && !game.roomCode.empty()) room.creationCode = 1;
        rooms.push_back(room);
    }
    datafile::Rooms_AddChunk(file, rooms);
    file.WriteTo(folder.File("game.win"));
    if (game.frames) return RunProgram("timeout", folder.Path(), {"30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"});
    return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-headless", "-jsonErrors"});
}

std::string ThenEnd(const std::string& code) { return code + Do(Call("game_end", {})) + "exit.i\n"; }

// ---- every kind of target ------------------------------------------------------------

// Self and other (the instance 100000 at (0, 0)), all, noone, global, the
// id of self, a destroyed pawn's id and an index past the last object.
const std::vector<Expr> kTargets = {Int(-1), Int(-2), Int(-3), Int(-4), Int(-5), Int(100000), Global("dead"), Int(2)};

// A pawn (object 1) at (3, 4), one destroyed at (20, 20), a list, a grid
// and a path for the built-ins that need them.
std::string TargetsSetUp()
{
    return Store("dead", Call("instance_create_depth", {Int(20), Int(20), Int(0), Int(1)})) + Do(Call("instance_destroy", {Global("dead")})) +
           Store("pawn", Call("instance_create_depth", {Int(3), Int(4), Int(0), Int(1)})) + Store("list", Call("ds_list_create", {})) +
           Store("grid", Call("mp_grid_create", {Int(0), Int(0), Int(4), Int(4), Int(8), Int(8)})) + Store("path", Call("path_add", {}));
}

struct TargetRow {
    const char* name;
    std::vector<Expr> before; // arguments before the target
    std::vector<Expr> after;  // and after it
    const char* results;      // one per target, in the order of kTargets
    bool movesSelf = false;   // self must be an instance
};

std::vector<TargetRow> QueryRows()
{
    const Expr list = Global("list");
    const Expr f = Bool(false);
    // The pawn is 100002; the point (4, 5) and the place (3, 4) meet only it.
    return {
        {"instance_nearest", {Int(0), Int(0)}, {}, "ref instance -4 ref instance -4 ref instance 100000 ref instance -4 ref instance -4 ref instance -4 ref instance -4 ref instance -4"},
        {"instance_furthest", {Int(0), Int(0)}, {}, "ref instance -4 ref instance -4 ref instance 100002 ref instance -4 ref instance -4 ref instance -4 ref instance -4 ref instance -4"},
        {"instance_exists", {}, {}, "1 1 1 0 0 1 0 0"},
        {"instance_find", {}, {Int(0)}, "ref instance 100000 ref instance 100000 ref instance 100000 ref instance -4 ref instance -4 ref instance 100000 ref instance -4 ref instance -4"},
        {"instance_number", {}, {}, "1 1 2 0 0 1 0 0"},
        {"instance_position", {Int(4), Int(5)}, {}, "ref instance -4 ref instance -4 ref instance 100002 ref instance -4 ref instance -4 ref instance -4 ref instance -4 ref instance -4"},
        {"collision_point", {Int(4), Int(5)}, {f, f}, "ref instance -4 ref instance -4 ref instance 100002 ref instance -4 ref instance -4 ref instance -4 ref instance -4 ref instance -4"},
        {"collision_rectangle", {Int(4), Int(5), Int(5), Int(6)}, {f, f}, "ref instance -4 ref instance -4 ref instance 100002 ref instance -4 ref instance -4 ref instance -4 ref instance -4 ref instance -4"},
        {"collision_line", {Int(4), Int(5), Int(6), Int(7)}, {f, f}, "ref instance -4 ref instance -4 ref instance 100002 ref instance -4 ref instance -4 ref instance -4 ref instance -4 ref instance -4"},
        {"collision_circle", {Int(5), Int(6), Int(1)}, {f, f}, "ref instance -4 ref instance -4 ref instance 100002 ref instance -4 ref instance -4 ref instance -4 ref instance -4 ref instance -4"},
        {"collision_ellipse", {Int(4), Int(5), Int(6), Int(7)}, {f, f}, "ref instance -4 ref instance -4 ref instance 100002 ref instance -4 ref instance -4 ref instance -4 ref instance -4 ref instance -4"},
        {"instance_place", {Int(3), Int(4)}, {}, "ref instance -4 ref instance -4 ref instance 100002 ref instance -4 ref instance -4 ref instance -4 ref instance -4 ref instance -4", true},
        {"place_meeting", {Int(3), Int(4)}, {}, "0 0 1 0 0 0 0 0", true},
        {"place_empty", {Int(3), Int(4)}, {}, "1 1 0 1 1 1 1 1", true},
        {"position_meeting", {Int(4), Int(5)}, {}, "0 0 1 0 0 0 0 0"},
        {"distance_to_object", {}, {}, "1000000 1000000 0 1000000 1000000 1000000 1000000 1000000"},
        {"mp_linear_step_object", {Int(0), Int(0), Int(1)}, {}, "1 1 1 1 1 1 1 1", true},
        {"mp_potential_step_object", {Int(0), Int(0), Int(1)}, {}, "1 1 1 1 1 1 1 1", true},
        // The list forms answer with the number of hits; instance_position_list
        // is registered with four arguments, its ordered flag left out.
        {"instance_position_list", {Int(4), Int(5)}, {list}, "0 0 1 0 0 0 0 0"},
        {"collision_point_list", {Int(4), Int(5)}, {f, f, list, f}, "0 0 1 0 0 0 0 0"},
        {"collision_rectangle_list", {Int(4), Int(5), Int(5), Int(6)}, {f, f, list, f}, "0 0 1 0 0 0 0 0"},
        {"collision_line_list", {Int(4), Int(5), Int(6), Int(7)}, {f, f, list, f}, "0 0 1 0 0 0 0 0"},
        {"collision_circle_list", {Int(5), Int(6), Int(1)}, {f, f, list, f}, "0 0 1 0 0 0 0 0"},
        {"collision_ellipse_list", {Int(4), Int(5), Int(6), Int(7)}, {f, f, list, f}, "0 0 1 0 0 0 0 0"},
        {"instance_place_list", {Int(3), Int(4)}, {list, f}, "0 0 1 0 0 0 0 0", true},
        // Only global holds "dead": -5 names the global object here.
        {"variable_instance_exists", {}, {Str("dead")}, "0 0 0 0 1 0 0 0"},
    };
}

// Prints each row's name and its answers over the targets.
std::string PrintRows(const std::vector<TargetRow>& rows, const std::vector<Expr>& targets)
{
    std::string code;
    for (const TargetRow& row : rows) {
        std::vector<Expr> results;
        for (const Expr& target : targets) {
            std::vector<Expr> args = row.before;
            args.push_back(target);
            args.insert(args.end(), row.after.begin(), row.after.end());
            results.push_back(Call(row.name, args));
        }
        code += Print(row.name, results);
    }
    return code;
}

TEST(InstanceTargetsProgram, EveryTargetKindGivesItsAnswerWithoutEndingTheGame)
{
    const std::vector<TargetRow> rows = QueryRows();
    const std::string code = TargetsSetUp() + PrintRows(rows, kTargets);
    const ProgramRun run = RunTargetsGame({ThenEnd(code), {{"pawn", -1}}, 0, 1, "", false});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const TargetRow& row : rows) EXPECT_NE(run.output.find(std::string(row.name) + " " + row.results + "\n"), std::string::npos) << row.name << "\n" << run.output;
}

// How many instances of "obj" and of the pawn are live, as an array.
Expr LiveCounts() { return Array({Call("instance_number", {Int(0)}), Call("instance_number", {Int(1)})}); }

// The room's creation code runs with a struct as self and other: there
// self and other name no instance, and global names none either. The
// built-ins that move self need an instance and are left out.
TEST(InstanceTargetsProgram, SelfAndOtherThatAreNoInstanceNameNoInstance)
{
    std::vector<TargetRow> rows = QueryRows();
    std::erase_if(rows, [](const TargetRow& row) { return row.movesSelf; });
    const std::vector<Expr> targets = {Int(-1), Int(-2), Int(-5)};
    std::string changes;
    for (const Expr& target : targets) {
        changes += Do(Call("instance_deactivate_object", {target})) + Do(Call("instance_activate_object", {target})) +
                   Do(Call("instance_destroy", {target, Bool(false)})) + Do(Call("mp_grid_add_instances", {Global("grid"), target, Bool(false)}));
    }
    const std::string code = TargetsSetUp() + PrintRows(rows, targets) + changes +
                             Print("after", {LiveCounts(), Call("mp_grid_get_cell", {Global("grid"), Int(0), Int(0)})});
    TargetsGame game{"exit.i\n", {{"pawn", -1}}, 0, 1, ThenEnd(code), false};
    const ProgramRun run = RunTargetsGame(game);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const TargetRow& row : rows) {
        const std::string name = row.name;
        const std::string none = std::string(row.results).starts_with("ref") ? "ref instance -4" : name == "distance_to_object" ? "1000000" : "0";
        // Only global holds "dead".
        const std::string answers = name == "variable_instance_exists" ? "0 0 1" : none + " " + none + " " + none;
        EXPECT_NE(run.output.find(name + " " + answers + "\n"), std::string::npos) << name << "\n" << run.output;
    }
    EXPECT_NE(run.output.find("after [ 1,1 ] 0\n"), std::string::npos) << run.output;
}

// The built-ins that change what they reach: each call over each target
// comes after its preparation and is followed by a probe and then by the
// reset that undoes it.
TEST(InstanceTargetsProgram, EveryTargetKindChangesOnlyTheInstancesItNames)
{
    const Expr grid = Global("grid");
    const struct {
        const char* name;
        std::vector<Expr> before, after;
        std::string prepare;
        Expr probe;
        std::string reset;
        const char* results;
    } rows[] = {
        // Self and the pawn both cover cell (0, 0): -1 marks it blocked.
        {"mp_grid_add_instances", {grid}, {Bool(false)}, "", Call("mp_grid_get_cell", {grid, Int(0), Int(0)}), Do(Call("mp_grid_clear_all", {grid})),
         "-1 -1 -1 0 0 -1 0 0"},
        {"instance_deactivate_object", {}, {}, "", LiveCounts(), Do(Call("instance_activate_all", {})),
         "[ 0,1 ] [ 0,1 ] [ 0,0 ] [ 1,1 ] [ 1,1 ] [ 0,1 ] [ 1,1 ] [ 1,1 ]"},
        {"instance_activate_object", {}, {}, Do(Call("instance_deactivate_all", {Bool(false)})), LiveCounts(), Do(Call("instance_activate_all", {})),
         "[ 1,0 ] [ 1,0 ] [ 1,1 ] [ 0,0 ] [ 0,0 ] [ 1,0 ] [ 0,0 ] [ 0,0 ]"},
    };
    std::string code = TargetsSetUp();
    for (const auto& row : rows) {
        code += Do(Call("$PRINT", {Str(row.name)}));
        for (const Expr& target : kTargets) {
            std::vector<Expr> args = row.before;
            args.push_back(target);
            args.insert(args.end(), row.after.begin(), row.after.end());
            code += row.prepare + Do(Call(row.name, args)) + Do(Call("$PRINT", {Str(" ")})) + Do(Call("$PRINT", {row.probe})) + row.reset;
        }
        code += Do(Call("$PRINT", {Str("\\n")}));
    }
    const ProgramRun run = RunTargetsGame({ThenEnd(code), {{"pawn", -1}}, 0, 1, "", false});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const auto& row : rows) EXPECT_NE(run.output.find(std::string(row.name) + " " + row.results + "\n"), std::string::npos) << row.name << "\n" << run.output;
}

// instance_destroy over each target in a game of its own: what is left.
TEST(InstanceTargetsProgram, InstanceDestroyOverEveryTargetKindDestroysOnlyWhatItNames)
{
    const char* const left[] = {"[ 0,1 ]", "[ 0,1 ]", "[ 0,0 ]", "[ 1,1 ]", "[ 1,1 ]", "[ 0,1 ]", "[ 1,1 ]", "[ 1,1 ]"};
    for (size_t i = 0; i < kTargets.size(); ++i) {
        const std::string code = TargetsSetUp() + Do(Call("instance_destroy", {kTargets[i], Bool(false)})) + Print("left", {LiveCounts()});
        const ProgramRun run = RunTargetsGame({ThenEnd(code), {{"pawn", -1}}, 0, 1, "", false});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find(std::string("left ") + left[i] + "\n"), std::string::npos) << i << "\n" << run.output;
    }
}

} // namespace programs_instance_targets

namespace programs_instance_targets {

// ---- instances that changed object in this step ----------------------------------------

constexpr uint64_t kInstanceChangeAllowed = 1ull << 34;

// Objects 1 "x", 2 "p" and 3 "c", a child of "p". Each row makes one
// instance, changes it in the same step and counts every object; the
// instance is destroyed before the next row.
TEST(InstanceTargetsProgram, AnInstanceThatChangedObjectCountsOnceUnderItsNewObject)
{
    const struct {
        int from, to;
        const char* counts; // of x, p and c
    } rows[] = {
        {1, 3, "0 1 1"}, // into a child of p: no longer an x
        {2, 3, "0 1 1"}, // a p into its child: still one p
        {3, 2, "0 1 0"},
        {1, 2, "0 1 0"},
        {2, 1, "1 0 0"},
    };
    std::string code;
    for (size_t i = 0; i < std::size(rows); ++i) {
        const std::string n = std::to_string(i);
        code += Store("made", Call("instance_create_depth", {Int(0), Int(0), Int(0), Int(rows[i].from)})) + Global("made").code + "push.i -9\npushenv wend" +
                n + "\nwbody" + n + ": " + Do(Call("instance_change", {Int(rows[i].to), Bool(false)})) + "wend" + n + ": popenv wbody" + n + "\n" +
                Print("counts" + n, {Call("instance_number", {Int(1)}), Call("instance_number", {Int(2)}), Call("instance_number", {Int(3)})}) +
                Do(Call("instance_destroy", {Global("made")}));
    }
    const ProgramRun run = RunTargetsGame({ThenEnd(code), {{"x", -1}, {"p", -1}, {"c", 2}}, kInstanceChangeAllowed, 1, "", false});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_NE(run.output.find("counts" + std::to_string(i) + " " + rows[i].counts + "\n"), std::string::npos) << i << "\n" << run.output;
}

} // namespace programs_instance_targets

namespace programs_instance_targets {

// ---- room requests whose error was caught --------------------------------------------

// Room 0 catches the refused requests and then moves on; room 1, the last,
// catches its own and goes back; room 0 ends the game the second time.
TEST(InstanceTargetsProgram, ACaughtRoomErrorLeavesTheGameGoing)
{
    const struct {
        Expr request;
        const char* message;
    } first[] = {
        {Call("room_goto", {Int(99)}), "Unexisting room number: 99"},
        {Call("room_goto_previous", {}), "Moving to previous room before the first room."},
    };
    const Expr lastRequest = Call("room_goto_next", {});
    std::string room0 = Store("visits", {Global("visits").code + "push.i 1\nadd.i.v\n"}) + Global("visits").code +
                        "push.i 2\nset.i.v {cmp=eq}\nbf firstvisit\n" + Print("back in room 0", {}) + Do(Call("game_end", {})) +
                        "exit.i\nfirstvisit: ";
    for (size_t i = 0; i < std::size(first); ++i) room0 = PrintCaughtMessage(room0, Do(first[i].request), "caught", "end" + std::to_string(i));
    room0 += Do(Call("room_goto_next", {})) + "exit.i\n";
    const std::string room1 = PrintCaughtMessage(Print("room 1", {}), Do(lastRequest), "caught", "end") + Do(Call("room_goto", {Int(0)})) + "exit.i\n";
    ThrowingGame game;
    game.global = Store("visits", Int(0)) + "exit.i\n";
    game.scripts = {{"qnl_Script_room0", room0}, {"qnl_Script_room1", room1}};
    for (int i = 0; i < 2; ++i) {
        datafile::RoomRecord room;
        room.name = "room" + std::to_string(i);
        room.creationCode = i;
        game.rooms.push_back(room);
    }
    datafile::GeneralChunk general;
    general.roomOrder = {0, 1};
    TempFolder folder;
    WriteThrowingGame(folder.File("game.win"), game, general);
    // Frames run: the way back to room 0 is taken by the frame loop.
    const ProgramRun run = RunProgram("timeout", folder.Path(), {"30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {std::string("caught ") + first[0].message, std::string("caught ") + first[1].message, "room 1",
                                          "caught Moving to next room after the last room.", "back in room 0"}))
        << run.output;
    EXPECT_EQ(run.output.find("Unable to change room when exiting the game"), std::string::npos) << run.output;
}

} // namespace programs_instance_targets

namespace programs_instance_targets {

// Solid pawns (object 1) as far apart as floats go: their tree's split
// meets areas too large for a float.
TEST(InstanceTargetsProgram, InstancesFarApartShareTheirTreeWithTheNearOnes)
{
    // 10^30 and -10^31 as powers: their texts do not fit a pushed real.
    const Expr far = Call("power", {Int(10), Int(30)}), near = Call("power", {Int(-10), Int(31)}), huge = Call("power", {Int(10), Int(38)});
    const Expr xs[] = {far, near, far, near, Int(0), far, near, huge, Int(0)};
    const Expr ys[] = {far, near, near, far, Int(0), Int(0), Int(0), huge, huge};
    std::string code;
    for (size_t i = 0; i < std::size(xs); ++i) code += Store("made" + std::to_string(i), Call("instance_create_depth", {xs[i], ys[i], Int(0), Int(1)}));
    // The pawn at (0, 0) is made fifth: 100005.
    code += Print("answers", {Call("place_free", {Int(0), Int(0)}), Call("place_free", {Int(16), Int(16)}), Call("instance_number", {Int(1)}),
                              Call("collision_rectangle", {Int(-1), Int(-1), Int(1), Int(1), Int(1), Bool(false), Bool(false)})});
    const ProgramRun run = RunTargetsGame({ThenEnd(code), {{"solidpawn", -1}}, 0, 1, "", false});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("answers 0 1 9 ref instance 100005\n"), std::string::npos) << run.output;
}

} // namespace programs_instance_targets

namespace programs_instance_targets {

// Room 0's creation code adds a room with records of "obj", a pawn and
// object -1 (which makes nothing) and goes there; "obj" ends the game when
// it is made in the added room. An added record has no creation code of
// its own: room 0's code must not run again there.
TEST(InstanceTargetsProgram, AnAddedInstanceRecordRunsNoCreationCode)
{
    const std::string create = Print("create", {Call("variable_global_exists", {Str("entered")})}) +
                               Call("variable_global_exists", {Str("entered")}).code + "conv.v.b\nbf first\n" +
                               Print("arrived", {Call("instance_number", {Int(-3)})}) + Do(Call("game_end", {})) + "first: exit.i\n";
    std::string code = Store("entered", Int(1)) + Store("r", Call("room_add", {}));
    for (int object : {0, 1, -1}) code += Do(Call("room_instance_add", {Global("r"), Int(0), Int(0), Int(object)}));
    code += Do(Call("room_goto", {Global("r")})) + Print("went", {Global("r")}) + "exit.i\n";
    const ProgramRun run = RunTargetsGame({create, {{"pawn", -1}}, 0, 1, code, true});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"create 0", "went ref room __newroom1", "create 1", "arrived 2"})) << run.output;
    EXPECT_EQ(run.output.find("went"), run.output.rfind("went")) << run.output;
}

} // namespace programs_instance_targets

namespace programs_instance_targets {

// ---- variables read and written on their targets ---------------------------------------

// The variable hp of the instance a value names (an instance, or a number
// taken as the target of the access), and the store into it.
Expr HpOf(const Expr& instance) { return {instance.code + "push.v $hp$ {imm=-9 noindex}\n"}; }
std::string SetHpOf(const Expr& instance, const Expr& value) { return instance.code + value.code + "pop.v.v $hp$ {imm=-9 noindex}\n"; }
std::string SetHpTo(int target, const Expr& value) { return value.code + "pop.v.v $hp$ {imm=" + std::to_string(target) + " noindex}\n"; }

// Three pawns (object 1, ids 100002 to 100004, after the destroyed one at
// 100001) beside "obj" (100000); object 2, "empty", has no instance until
// the last row changes a pawn into one. Each row's code runs in a try that
// prints the row's label with "none" or the message of the error the code
// raised, then what the row reads.
TEST(InstanceTargetsProgram, VariablesAreWrittenAndReadOnTheInstancesTheirTargetNames)
{
    const Expr p1 = Global("p1"), p2 = Global("p2"), p3 = Global("p3");
    const std::vector<Expr> everyHp = {HpOf(Int(100000)), HpOf(p1), HpOf(p2), HpOf(p3)};
    const struct {
        const char* label;
        std::string code;
        std::vector<Expr> read;
        const char* printed;
        bool wholeLine = true; // else the line starts so
    } rows[] = {
        {"index", SetHpTo(1, Int(5)), everyHp, "index none\nindex 0 5 5 5"},
        {"first", SetHpOf(p1, Int(6)) + SetHpOf(p2, Int(7)), {Expr{"push.v $hp$ {imm=1 noindex}\n"}}, "first none\nfirst 6"},
        {"passed over", Do(Call("instance_deactivate_object", {p1})), {Expr{"push.v $hp$ {imm=1 noindex}\n"}}, "passed over none\npassed over 7"},
        // All active instances: the deactivated pawn keeps its value.
        {"all", SetHpOf(Int(-3), Int(8)) + Do(Call("instance_activate_object", {p1})), everyHp, "all none\nall 8 6 8 8"},
        {"id", SetHpOf(Int(100003), Int(9)), {HpOf(p2)}, "id none\nid 9"},
        {"none of the index", SetHpTo(2, Int(1)), {}, "none of the index Unable to find any instance for object index '2' name 'empty'"},
        {"no such object", SetHpTo(77, Int(1)), {}, "no such object Unable to find any instance for object index '77' name '(null)'"},
        {"no such id", SetHpOf(Int(100050), Int(1)), {}, "no such id Unable to find any instance for object index '100050'"},
        {"destroyed", SetHpOf(Global("dead"), Int(1)), {}, "destroyed Unable to find any instance for object index '100001'"},
        // Built-in variables by name go through their setters.
        {"setter", Do(Call("variable_instance_set", {Int(-1), Str("x"), Real(2.5)})), {Expr{"push.v $x$ {imm=-1 noindex}\n"}}, "setter none\nsetter 2.50"},
        {"read-only", Do(Call("variable_instance_set", {Int(-1), Str("id"), Int(5)})), {}, "read-only unable to set built in variable id\n"},
        // An unset global named like a built-in function reads as that
        // function through the generic read (push.g reads the slot alone).
        {"built-in", "", {Call("typeof", {Expr{"push.v $show_debug_message$ {imm=-5 noindex}\n"}})}, "built-in none\nbuilt-in method"},
        // A struct and the elements of an array member.
        {"struct", Store("s", Call("@@NewQNLObject@@", {})) + Do(SetMember(Global("s"), "hp", Int(3))), {Member(Global("s"), "hp")}, "struct none\nstruct 3"},
        {"element", Do(SetElement(Global("s"), "list", 2, Int(7))), {Element(Global("s"), "list", 2), Element(Global("s"), "list", 0)}, "element none\nelement 7 0"},
        {"past the end", Do(Element(Global("s"), "list", 5)), {}, "past the end Push :: Execution Error - Variable Index [5] out of range [3] - -9.list(", false},
        {"missing member", Do(Member(Global("s"), "mp")), {}, "missing member Push :: Execution Error - Variable Get -9.mp(", false},
        // What only the prototype holds is read there; a write makes the struct's own.
        {"prototype",
         Store("proto", Call("@@NewQNLObject@@", {})) + Do(SetMember(Global("proto"), "k", Int(5))) + Store("t", Call("@@NewQNLObject@@", {})) +
             Do(Call("static_set", {Global("t"), Global("proto")})),
         {Member(Global("t"), "k")},
         "prototype none\nprototype 5"},
        {"own over prototype", Do(SetMember(Global("t"), "k", Int(6))), {Member(Global("t"), "k"), Member(Global("proto"), "k")},
         "own over prototype none\nown over prototype 6 5"},
        // Noone holds no variables, named in the code or by a number.
        {"noone", SetHpTo(-4, Int(1)), {}, "noone Pop :: Execution Error - Variable references invalid object (-4).hp"},
        {"noone by number", SetHpOf(Int(-4), Int(1)), {}, "noone by number Pop :: Execution Error - Variable set failed hp - read only variable?"},
        // A pawn changed into "empty" in this step is one of its instances.
        {"changed",
         p3.code + "push.i -9\npushenv wend\nwbody: " + Do(Call("instance_change", {Int(2), Bool(false)})) + "wend: popenv wbody\n" + SetHpTo(2, Int(4)),
         {HpOf(p3), Expr{"push.v $hp$ {imm=2 noindex}\n"}},
         "changed none\nchanged 4 4"},
    };
    std::string code = Store("dead", Call("instance_create_depth", {Int(20), Int(20), Int(0), Int(1)})) + Do(Call("instance_destroy", {Global("dead")})) +
                       SetHpTo(-1, Int(0));
    for (const char* name : {"p1", "p2", "p3"}) code += Store(name, Call("instance_create_depth", {Int(0), Int(0), Int(0), Int(1)}));
    for (size_t i = 0; i < std::size(rows); ++i) {
        code = PrintCaughtMessage(code, rows[i].code, rows[i].label, "end" + std::to_string(i));
        if (!rows[i].read.empty()) code += Print(rows[i].label, rows[i].read);
    }
    const ProgramRun run = RunTargetsGame({ThenEnd(code), {{"pawn", -1}, {"empty", -1}}, kInstanceChangeAllowed, 1, "", false});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const auto& row : rows)
        EXPECT_NE(run.output.find(std::string(row.printed) + (row.wholeLine ? "\n" : "")), std::string::npos) << row.label << "\n" << run.output;
}

} // namespace programs_instance_targets
