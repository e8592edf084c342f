// Object definitions and paths changed by scripts end to end: the object
// and path built-ins called by name from the bytecode of a data file with
// objects that have parents and a PATH chunk, run by `quarnel` (results
// thrown uncaught and read from the report), and the object direct forms
// called by the compiled fixture module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/Paths.h"
#include "fixturegame/FixtureGame.h"
#include "runner/GameFixture.h"
#include "runner/ThrowingGame.h"

namespace programs_objects_paths {

// Objects "base" <- "child" <- "grandchild" (each the parent of the next);
// "child" is solid and persistent and uses physics.
void AddObjects(datafile::DataFile& file)
{
    datafile::ObjectRecord base, child, grandchild;
    base.name = "base";
    child.name = "child";
    // A parent is given as a position in the list handed to Objects_AddChunk, so 0 means base here
    // and 1 means child below. base leaves the field alone, and object_get_parent reports it as
    // -1.
    child.parent = 0;
    child.solid = true;
    child.persistent = true;
    child.physics.usesPhysics = true;
    grandchild.name = "grandchild";
    grandchild.parent = 1;
    // The order of this list fixes the ids 0, 1 and 2 that the test rows and the parent fields
    // use. Reordering it changes both the ancestry and the meaning of those numbers.
    datafile::Objects_AddChunk(file, {base, child, grandchild}, 17);
}

// The values are calls evaluated in list order within one program, so a getter placed after a
// setter reads the changed state. When a call raises its own error, message is that error's text
// instead of a list of results.
struct ProgramCase {
    const char* title;
    std::vector<Expr> values;
    std::string message; // the report's message
};

// Each case runs as a room's creation code, so instances can be made.
void ExpectMessages(const std::vector<ProgramCase>& cases, void (*addChunks)(datafile::DataFile&))
{
    // A row gets its own game and its own run, so nothing it changes reaches the next row. That is
    // why several path rows can delete path 0 and later rows still find it loaded.
    for (const ProgramCase& row : cases) {
        ThrowingGame game;
        game.global = "exit.i\n";
        game.scripts = {{"qnl_Script_room_code", ThrowValues(row.values)}};
        datafile::RoomRecord room;
        // This is the position in game.scripts of the script that throws the row's values.
        room.creationCode = 0;
        game.rooms = {room};
        game.addChunks = addChunks;
        const ProgramRun run = RunThrowingGame(game);
        // The whole message is compared, so an extra, absent or reordered result fails the row.
        // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the title
        // tells which one failed.
        EXPECT_EQ(MessageOf(ReportOf(run)), row.message) << row.title << "\n" << run.output;
    }
}

// Takes the name without its prefix, so "get_solid" calls object_get_solid.
Expr Object(const char* name, std::vector<Expr> args) { return Call(std::string("object_") + name, args); }

TEST(ObjectsProgram, DefinitionsAreReadAndChanged)
{
    // In the ancestry row object 2 has parent 1 and grandparent 0, so (2, 1) and (2, 0) give 1,
    // while (2, 2) and the two downward questions give 0. Setters return undefined, which fills
    // their places in the expected lists. An unknown id is treated in two ways: object_exists
    // gives 0 and object_get_name gives "<undefined>", but object_get_sprite raises an error. That
    // call therefore stands alone in its row, as the error replaces the results. In the visibility
    // row only object 1 was changed, so the instance of object 0 stays visible.
    const std::vector<ProgramCase> cases = {
        {"ancestry walks the parent chain and excludes the object itself",
         {Object("is_ancestor", {Int(2), Int(2)}), Object("is_ancestor", {Int(2), Int(0)}), Object("is_ancestor", {Int(2), Int(1)}),
          Object("is_ancestor", {Int(0), Int(1)}), Object("is_ancestor", {Int(1), Int(2)})},
         Report("0,1,1,0,0")},
        {"parents, names and existence",
         {Object("get_parent", {Int(0)}), Object("get_parent", {Int(2)}), Object("exists", {Int(-1)}), Object("exists", {Int(1)}),
          Object("exists", {Int(999)}), Object("get_name", {Int(1)}), Object("get_name", {Int(999)})},
         Report("ref object -1,ref object child,0,1,0,\"child\",\"<undefined>\"")},
        {"flags as loaded",
         {Object("get_solid", {Int(1)}), Object("get_persistent", {Int(1)}), Object("get_visible", {Int(1)}), Object("get_physics", {Int(1)}),
          Object("get_solid", {Int(0)}), Object("get_physics", {Int(0)})},
         Report("1,1,1,1,0,0")},
        {"setters change the definition",
         {Object("set_solid", {Int(0), Bool(true)}), Object("get_solid", {Int(0)}), Object("set_persistent", {Int(1), Bool(false)}),
          Object("get_persistent", {Int(1)}), Object("set_sprite", {Int(0), Int(3)}), Object("get_sprite", {Int(0)}),
          Object("set_mask", {Int(2), Int(5)}), Object("get_mask", {Int(2)}), Object("get_mask", {Int(0)})},
         Report("undefined,1,undefined,0,undefined,ref sprite 3,undefined,ref sprite 5,ref sprite -1")},
        {"a new instance takes the changed visibility",
         {Object("set_visible", {Int(1), Bool(false)}), Object("get_visible", {Int(1)}),
          Call("variable_instance_get", {Call("instance_create_depth", {Int(0), Int(0), Int(0), Int(1)}), Str("visible")}),
          Call("variable_instance_get", {Call("instance_create_depth", {Int(0), Int(0), Int(0), Int(0)}), Str("visible")})},
         Report("undefined,0,0,1")},
        {"an object outside the table", {Object("get_sprite", {Int(999)})},
         "object_get_sprite argument 1 invalid reference to (object) - requested 999 max is 4"},
    };
    ExpectMessages(cases, AddObjects);
}

// The compiled fixture calls object_exists and object_is_ancestor directly.
TEST(ObjectsProgram, CompiledCodeCallsTheDirectForms)
{
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, 32, 32);
    AddObjects(file);
    datafile::Rooms_AddChunk(file, {datafile::RoomRecord{}});
    // kObjectAncestry comes from the fixture's own header, so the data file and the fixture
    // executable must agree on it; it selects the compiled code that prints the objects line.
    file.Add("GLOB").U32(1).I32(fixturegame::kObjectAncestry);
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = RunProgram(WENDRAKE_FIXTURE_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-headless", "-jsonErrors"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The digits are the same as the bytecode test's ancestry row, 0,1,1,0,0. The newline in the
    // searched text makes a further value on that line fail the test, while other output around
    // the line is allowed.
    EXPECT_NE(run.output.find("objects 0 1 1 0 0\n"), std::string::npos) << run.output;
}

// Path 0, "pth_line": straight and open, from (0, 0) to (30, 40).
void AddPaths(datafile::DataFile& file)
{
    datafile::PathRecord line;
    line.name = "pth_line";
    // A point is x, y and speed. The numbers make a 3-4-5 triangle, so the length is exactly 50,
    // and halfway along it the position is (15, 20) and the speed (100 + 50) / 2 = 75.
    line.points = {{0, 0, 100}, {30, 40, 50}};
    datafile::Paths_AddChunk(file, {line});
}

// Like Object, but for the path_ built-ins.
Expr Path(const char* name, std::vector<Expr> args) { return Call(std::string("path_") + name, args); }

TEST(PathsProgram, PathsAreMadeQueriedAndReshaped)
{
    // The id of pth_line, the one path AddPaths loads, so the first path a script makes gets id 1.
    const Expr line = Int(0);
    // The editing row, traced: adding and inserting give (-10, 0), (0, 0), (30, 40), (30, 0).
    // Point 1 then becomes (1, 2) with speed 3 and point 3 is deleted, leaving three. Shifting by
    // (5, 6) moves point 1 to y = 2 + 6 = 8, and a precision of 20 is held to 8. A point index
    // past the end, 7 of 2, reads speed 1. A deleted path keeps its place in the table: its number
    // and length read -1, whereas id 99 raises the reference error. Rescaling the assigned copy to
    // 100 leaves the source at 50.
    const std::vector<ProgramCase> cases = {
        {"the loaded path",
         {Path("get_name", {line}), Path("get_length", {line}), Path("get_number", {line}), Path("get_kind", {line}), Path("get_closed", {line}),
          Path("get_precision", {line}), Path("get_point_x", {line, Int(1)}), Path("get_point_y", {line, Int(1)}),
          Path("get_point_speed", {line, Int(1)}), Path("get_point_speed", {line, Int(7)}), Path("get_x", {line, Real(0.5)}),
          Path("get_y", {line, Real(0.5)}), Path("get_speed", {line, Real(0.5)})},
         Report("\"pth_line\",50,2,0,0,4,30,40,50,1,15,20,75")},
        {"made paths: a reference from path_add, a plain number from path_duplicate",
         {Path("add", {}), Path("get_name", {Int(1)}), Path("duplicate", {line}), Path("get_name", {Int(2)}), Path("get_length", {Int(2)}),
          Path("exists", {Int(-1)}), Path("get_name", {Int(99)})},
         Report("ref path __newpath1,\"__newpath1\",2,\"__newpath2\",50,0,\"<undefined>\"")},
        {"appending a path to itself doubles its points",
         {Path("append", {line, line}), Path("get_number", {line}), Path("get_point_x", {line, Int(2)})}, Report("undefined,4,0")},
        {"points edited and the shape moved",
         {Path("add_point", {line, Int(30), Int(0), Int(100)}), Path("insert_point", {line, Int(0), Int(-10), Int(0), Int(100)}),
          Path("change_point", {line, Int(1), Int(1), Int(2), Int(3)}), Path("delete_point", {line, Int(3)}), Path("get_number", {line}),
          Path("get_point_x", {line, Int(0)}), Path("get_point_speed", {line, Int(1)}), Path("shift", {line, Int(5), Int(6)}),
          Path("get_point_y", {line, Int(1)}), Path("set_kind", {line, Int(1)}), Path("set_closed", {line, Bool(true)}),
          Path("set_precision", {line, Int(20)}), Path("get_kind", {line}), Path("get_closed", {line}), Path("get_precision", {line}),
          Path("clear_points", {line}), Path("get_number", {line}), Path("get_length", {line})},
         Report("undefined,undefined,undefined,undefined,3,-10,3,undefined,8,undefined,undefined,undefined,1,1,8,undefined,0,0")},
        {"assigning copies into a new or an existing path",
         {Path("add", {}), Path("assign", {Int(1), line}), Path("get_length", {Int(1)}), Path("rescale", {Int(1), Int(2), Int(2)}),
          Path("get_length", {Int(1)}), Path("get_length", {line})},
         Report("ref path __newpath1,undefined,50,undefined,100,50")},
        {"a deleted path is no path", {Path("delete", {line}), Path("get_number", {line}), Path("exists", {line}), Path("get_length", {line})},
         Report("1,-1,0,-1")},
        {"a second delete", {Path("delete", {line}), Path("delete", {line})}, "Trying to delete non-existing path."},
        {"a path assigned to itself", {Path("assign", {line, line})}, "ERROR: Can not assign a path to itself!"},
        {"assigning from a deleted path", {Path("add", {}), Path("delete", {line}), Path("assign", {Int(1), line})}, "Error assigning a path."},
        {"appending to a deleted path", {Path("delete", {line}), Path("append", {line, line})}, "Appending to non-existing path."},
        {"duplicating a deleted path", {Path("delete", {line}), Path("duplicate", {line})}, "Trying to duplicate non-existing path."},
        {"a path outside the table", {Path("get_number", {Int(99)})}, "path_get_number argument 1 invalid reference to (path) - requested 99 max is 1"},
    };
    ExpectMessages(cases, AddPaths);
}

// The controller counts steps in the global n and, at step `birth`, makes
// a walker that starts path 0 (50 long) at speed 50 with the end action;
// the walker shows how many steps after its birth its first end-of-path
// event came. The game ends 20 steps after the birth.
std::string WalkerGameOutput(int birth, int endAction)
{
    // Adds one to n and stores it back. It runs ahead of both step checks, so n is already 1
    // during the controller's first step event.
    const std::string countStep = Global("n").code + "push.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n";
    // Builds "if n equals step, do then": bf jumps to the label when the comparison is false. The
    // text ends in the label without a newline, so the label attaches to whatever instruction is
    // appended next and something must follow it. Labels within one program have to differ.
    const auto atStep = [](int step, const std::string& label, const std::string& then) {
        return Global("n").code + "push.i " + std::to_string(step) + "\nset.i.v {cmp=eq}\nbf " + label + "\n" + then + label + ": ";
    };
    // The equality test makes one walker, not one per step. Object 1 is the walker, second in the
    // list given to AddEventObjects. With birth 8 the game ends when n is 28, long enough for a
    // late event to print its delay instead of going missing.
    const std::string controlStep = countStep + atStep(birth, "born", Do(Call("instance_create_depth", {Int(0), Int(0), Int(0), Int(1)}))) +
                                    atStep(birth + 20, "over", Do(Call("game_end", {}))) + "exit.i\n";
    // The create event runs inside instance_create_depth, after the controller has counted the
    // step, so born equals birth. A 50 long path at speed 50 is covered in one step.
    const std::string walkerCreate = Store("born", Global("n")) + Store("ends", Int(0)) +
                                     Do(Call("path_start", {Int(0), Int(50), Int(endAction), Bool(true)})) + "exit.i\n";
    // With the restarting end action the walker reaches the end again and again, so ends limits
    // the printing to the first time. Both ways through meet at seen, which sets the flag. The
    // number shown is n minus born.
    const std::string walkerEnd = Global("ends").code + "push.i 0\nset.i.v {cmp=eq}\nbf seen\n" + Show(Str("path end")) +
                                  Show({Global("n").code + Global("born").code + "sub.v.v\n"}) + "seen: " + Store("ends", Int(1)) + "exit.i\n";
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 64);
    datafile::ObjectRecord controller, walker;
    controller.name = "ctl";
    walker.name = "walker";
    // The order gives the controller id 0 and the walker id 1. The number pairs choose the event:
    // 0, 0 is create, 3, 0 is step and 7, 8 is the end of a path.
    AddEventObjects(file, {{controller, {{0, 0, Store("n", Int(0)) + "exit.i\n"}, {3, 0, controlStep}}},
                           {walker, {{0, 0, walkerCreate}, {7, 8, walkerEnd}}}});
    AddPaths(file);
    AddOneInstanceRoom(file, 64, 64);
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-noaudio"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    return run.output;
}

// Every pass stamps on one counter: a walker made late in the game ends
// its path as promptly as one made in the first step.
TEST(PathsProgram, InstancesMadeDuringPlayGetTheirEndOfPathEvent)
{
    // Births at 1 and 8 separate a walker made at the start from one made once counters have moved
    // on. The last row repeats the late birth with the path starting over at its end.
    const struct {
        const char* what;
        int birth;
        int endAction;
    } cases[] = {
        {"made in the first step, stopping at the end", 1, 0},
        {"made after a few steps, stopping at the end", 8, 0},
        {"made after a few steps, restarting at the end", 8, 1},
    };
    for (const auto& c : cases) {
        const std::string output = WalkerGameOutput(c.birth, c.endAction);
        // The 0 must directly follow the text: for birth 8, the event has to come while n is still
        // 8, giving 8 - 8 = 0. An event one step late would print 1 and fail, as would one that
        // never came.
        EXPECT_NE(output.find("path end\n0\n"), std::string::npos) << c.what << "\n" << output;
    }
}

} // namespace programs_objects_paths
