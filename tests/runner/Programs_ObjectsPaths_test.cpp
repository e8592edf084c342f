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
#include "runner/ThrowingGame.h"

namespace programs_objects_paths {

// Objects "base" <- "child" <- "grandchild" (each the parent of the next);
// "child" is solid and persistent and uses physics.
void AddObjects(datafile::DataFile& file)
{
    datafile::ObjectRecord base, child, grandchild;
    base.name = "base";
    child.name = "child";
    child.parent = 0;
    child.solid = true;
    child.persistent = true;
    child.physics.usesPhysics = true;
    grandchild.name = "grandchild";
    grandchild.parent = 1;
    datafile::Objects_AddChunk(file, {base, child, grandchild}, 17);
}

struct ProgramCase {
    const char* title;
    std::vector<Expr> values;
    std::string message; // the report's message
};

// Each case runs as a room's creation code, so instances can be made.
void ExpectMessages(const std::vector<ProgramCase>& cases, void (*addChunks)(datafile::DataFile&))
{
    for (const ProgramCase& row : cases) {
        ThrowingGame game;
        game.global = "exit.i\n";
        game.scripts = {{"qnl_Script_room_code", ThrowValues(row.values)}};
        datafile::RoomRecord room;
        room.creationCode = 0;
        game.rooms = {room};
        game.addChunks = addChunks;
        const ProgramRun run = RunThrowingGame(game);
        EXPECT_EQ(MessageOf(ReportOf(run)), row.message) << row.title << "\n" << run.output;
    }
}

Expr Object(const char* name, std::vector<Expr> args) { return Call(std::string("object_") + name, args); }

TEST(ObjectsProgram, DefinitionsAreReadAndChanged)
{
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
    file.Add("GLOB").U32(1).I32(fixturegame::kObjectAncestry);
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = RunProgram(WENDRAKE_FIXTURE_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-headless", "-jsonErrors"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("objects 0 1 1 0 0\n"), std::string::npos) << run.output;
}

} // namespace programs_objects_paths
