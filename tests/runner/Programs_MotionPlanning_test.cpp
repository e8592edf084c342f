// Planners and grid blocking by instances end to end: a room holds solid
// walls of a 16 x 16 box sprite and, placed last, a mover at (100, 100)
// whose create event plans, and throws what it read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "datafile/Sprites.h"
#include "runner/GameFixture.h"
#include "runner/ThrowingGame.h"

namespace programs_motion_planning {

struct Wall {
    int x;
    int y;
    float yscale = 1;
};

constexpr int kMoverX = 100;
constexpr int kMoverY = 100;

// Object 0 the mover, object 1 the solid wall; both use the box sprite.
std::string RunPlanner(const std::vector<Wall>& walls, const std::string& create, uint64_t optionFlags = 0)
{
    TempFolder folder;
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    datafile::OptionChunk options;
    options.flags = optionFlags;
    AddMinimalGame(file, general, options);
    datafile::SpriteRecord box;
    box.name = "spr_box";
    box.collisionKind = 0;
    AddSquareSprite(file, box, 16, 0xFF0000FFu);
    WriteAssembledCode(file, {create}, {{"qnl_Object_mover_Create_0", 0, 0, 0, 0}}, 1);
    datafile::ObjectRecord mover, wall;
    mover.name = "mover";
    mover.sprite = 0;
    mover.events = {{0, 0, 0}};
    wall.name = "wall";
    wall.sprite = 0;
    wall.solid = true;
    datafile::Objects_AddChunk(file, {mover, wall}, 17);
    datafile::RoomRecord room;
    for (size_t i = 0; i < walls.size(); ++i)
        room.instances.push_back(PlacedInstance(1, 100010 + int32_t(i), walls[i].x, walls[i].y, 1, walls[i].yscale));
    room.instances.push_back(PlacedInstance(0, 100001, kMoverX, kMoverY));
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-headless", "-jsonErrors"});
    return MessageOf(ReportOf(run));
}

Expr Self(const std::string& name) { return {"push.v $" + name + "$ {imm=-1 noindex}\n"}; }
Expr Reals(const std::string& name, const std::vector<double>& args)
{
    std::vector<Expr> values;
    for (double a : args) values.push_back(Real(a));
    return Call(name, values);
}
const Expr kPath = Global("p");
const std::string kNewPath = Store("p", Call("path_add", {}));
Expr Number() { return Call("path_get_number", {kPath}); }
Expr LastX() { return Call("path_get_point_x", {kPath, {Number().code + "push.i 1\nsub.i.v\n"}}); }

struct PlanCase {
    const char* what;
    std::vector<Wall> walls;
    std::string setup;
    std::vector<Expr> values;
    std::string results;
};

// Every run keeps its path in the global p, shown before the results.
std::string Results(const std::string& members, const std::string& globals = "")
{
    return "Unable to find a handler for exception { p : ref path __newpath0, " + (globals.empty() ? "" : globals + ", ") + "results : [ " + members + " ] }\n";
}

TEST(MotionPlanningProgram, LinearPlannersStepAndWalkUpToWalls)
{
    const PlanCase cases[] = {
        {"a goal within the step is reached", {}, "", {Reals("mp_linear_step", {102, 100, 5, 0}), Self("x"), Self("y")}, "1,102,100"},
        {"a blocked goal is still reported reached", {{117, 100}}, "", {Reals("mp_linear_step", {102, 100, 5, 0}), Self("x")}, "1,100"},
        {"a step toward a far goal turns and moves", {}, "", {Reals("mp_linear_step", {100, 50, 5, 0}), Self("y"), Self("direction")}, "0,95,90"},
        {"an object form sees only that object", {{117, 100}}, "",
         {Reals("mp_linear_step_object", {102, 100, 5, 0}), Self("x"), Reals("mp_linear_step_object", {104, 100, 5, 1}), Self("x")}, "1,102,1,102"},
        {"a walk into a wall ends at the last free step, the mover back", {{150, 100}}, "",
         {Call("mp_linear_path", {kPath, Real(200), Real(100), Real(10), Bool(false)}), Number(), LastX(), Self("x"), Self("direction")}, "0,4,130,100,0"},
        {"a free walk ends on the goal", {}, "",
         {Call("mp_linear_path", {kPath, Real(125), Real(100), Real(10), Bool(true)}), Number(), LastX(), Self("x")}, "1,4,125,100"},
        {"a step of 0 walks nowhere", {}, Do(Call("path_add_point", {kPath, Int(1), Int(1), Int(100)})),
         {Call("mp_linear_path", {kPath, Real(125), Real(100), Real(0), Bool(true)}), Number()}, "0,1"},
    };
    for (const auto& c : cases) EXPECT_EQ(RunPlanner(c.walls, kNewPath + c.setup + ThrowValues(c.values)), Results(c.results)) << c.what;
}

// A flat wall 30 px ahead that only the look-ahead of 0 and 10 degrees
// either way meets: 20 degrees either way is free.
const std::vector<Wall> kNarrowWall = {{140, 106, 0.25f}};
// Walls straight ahead from 84 to 131 down: nothing is free within 30
// degrees of the way right.
const std::vector<Wall> kWideWall = {{125, 84}, {125, 100}, {125, 116}};

TEST(MotionPlanningProgram, PotentialPlannersTurnAroundWalls)
{
    const PlanCase cases[] = {
        {"the first free turn is to the right", kNarrowWall, "",
         {Reals("mp_potential_step", {300, 100, 10, 0}), Self("direction"), Call("floor", {Self("x")}), Call("floor", {Self("y")})},
         "0,340,109,103"},
        {"nothing free within the turn: a turn on the spot", kWideWall, "", {Reals("mp_potential_step", {300, 100, 10, 0}), Self("direction"), Self("x")},
         "0,30,100"},
        // Sizes of 0 are raised to 1: the turn on the spot is 1 degree and
        // the search ends.
        {"settings are at least 1", kWideWall, Do(Call("mp_potential_settings", {Real(0), Real(0), Real(0), Bool(true)})),
         {Reals("mp_potential_step", {300, 100, 10, 0}), Self("direction")}, "0,1"},
        {"without the turn on the spot the mover stays", kWideWall, Do(Call("mp_potential_settings", {Real(30), Real(10), Real(3), Bool(false)})),
         {Reals("mp_potential_step", {300, 100, 10, 0}), Self("direction")}, "0,0"},
        {"a goal within the step is reached", {}, "", {Reals("mp_potential_step", {103, 104, 10, 0}), Self("x"), Self("y")}, "1,103,104"},
        {"a factor below 1 leaves the path", {}, Do(Call("path_add_point", {kPath, Int(1), Int(1), Int(100)})),
         {Call("mp_potential_path", {kPath, Real(300), Real(100), Real(10), Real(0.5), Bool(false)}), Number()}, "0,1"},
        {"a walk past the wall reaches the goal, the mover back", kNarrowWall, "",
         {Call("mp_potential_path", {kPath, Real(300), Real(100), Real(10), Real(2), Bool(false)}), LastX(), Self("x"), Self("direction")},
         "1,300,100,0"},
        // Boxed in: 101 idle steps after the first turn, each adding the same
        // point.
        {"a walk that cannot move gives up", kWideWall, Do(Call("mp_potential_settings", {Real(30), Real(10), Real(3), Bool(false)})),
         {Call("mp_potential_path", {kPath, Real(300), Real(100), Real(10), Real(2), Bool(false)}), Number(), LastX()}, "0,102,100"},
    };
    for (const auto& c : cases) EXPECT_EQ(RunPlanner(c.walls, kNewPath + c.setup + ThrowValues(c.values)), Results(c.results)) << c.what;
}

TEST(MotionPlanningProgram, PlannersStopAtTheirErrors)
{
    const struct {
        Expr call;
        std::string message;
    } inRoom[] = {
        {Call("mp_linear_path", {Int(99), Real(1), Real(1), Real(1), Bool(false)}), "Trying to assign to a non-existing path."},
        {Call("mp_potential_path_object", {Int(99), Real(1), Real(1), Real(1), Real(2), Int(1)}), "Trying to assign to a non-existing path."},
    };
    for (const auto& c : inRoom) EXPECT_EQ(RunPlanner({}, ThrowValues({c.call})).substr(0, c.message.size()), c.message);
    // A global script's self is no instance: refused before anything is read.
    const Expr calls[] = {Reals("mp_linear_step", {1, 1, 1, 0}), Reals("mp_potential_step_object", {1, 1, 1, 1}),
                          Reals("mp_linear_path", {99, 1, 1, 1, 0}), Reals("mp_potential_path", {99, 1, 1, 1, 2, 0})};
    for (const Expr& call : calls) EXPECT_EQ(MessageOf(RunThrowing(ThrowValues({call}))).substr(0, 31), "current self is not an instance") << call.code;
}

TEST(MotionPlanningProgram, InstancesBlockTheCellsTheirBoxesCover)
{
    // Cells of 16 px from the origin; walls at (16, 0) and (40, 40).
    const std::vector<Wall> walls = {{16, 0}, {40, 40}};
    const std::string grid = kNewPath + Store("g", Call("mp_grid_create", {Int(0), Int(0), Int(5), Int(5), Int(16), Int(16)}));
    const auto cell = [](int c, int r) { return Call("mp_grid_get_cell", {Global("g"), Int(c), Int(r)}); };
    const std::vector<Expr> values = {Call("mp_grid_add_instances", {Global("g"), Int(1), Bool(false)}),
                                      cell(0, 0), cell(1, 0), cell(2, 0), cell(2, 2), cell(3, 3), cell(2, 3), cell(1, 1)};
    // A box whose right edge lies on the boundary at 32 (a wall at 16, or at
    // 17 in compatibility mode, whose boxes end a pixel sooner) blocks the
    // next column only in compatibility mode.
    EXPECT_EQ(RunPlanner(walls, grid + ThrowValues(values)), Results("undefined,0,-1,0,-1,-1,-1,0", "g : 0"));
    EXPECT_EQ(RunPlanner({{17, 0}, {40, 40}}, grid + ThrowValues(values), 1ull << 27), Results("undefined,0,-1,-1,-1,-1,-1,0", "g : 0"));
    // Precise: the same cells for a full box.
    std::vector<Expr> precise = values;
    precise[0] = Call("mp_grid_add_instances", {Global("g"), Int(1), Bool(true)});
    EXPECT_EQ(RunPlanner(walls, grid + ThrowValues(precise)), Results("undefined,0,-1,0,-1,-1,-1,0", "g : 0"));
}

} // namespace programs_motion_planning
