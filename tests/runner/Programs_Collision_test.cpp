// Collisions end to end: `quarnel` runs frames of a room where two 16 x 16
// instances walk towards each other, 4 pixels a step each. Each object has
// a collision event for the other that prints its position; one of them is
// solid, so from the step they first overlap both are put back where the
// step began before the events run, and they stay stuck there step after
// step. A controller ends the game after six steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "common/PngImage.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "datafile/Sprites.h"
#include "datafile/Textures.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"

namespace programs_collision {

Expr Self(const std::string& name) { return {"push.v $" + name + "$ {imm=-1 noindex}\n"}; }
std::string SetSelf(const std::string& name, const Expr& value) { return value.code + "pop.v.v $" + name + "$ {imm=-1 noindex}\n"; }
Expr Plus(const Expr& a, int n) { return {a.code + "push.i " + std::to_string(n) + "\nadd.i.v\n"}; }

// "<label> <step> <x>" on a line of its own.
std::string PrintHit(const std::string& label)
{
    return Do(Call("$PRINT", {Str(label + " ")})) + Do(Call("$PRINT", {Global("steps")})) + Do(Call("$PRINT", {Str(" ")})) +
           Do(Call("$PRINT", {Self("x")})) + Do(Call("$PRINT", {Str("\\n")}));
}

// Objects: 0 walker (right), 1 wall (left, solid), 2 controller.
void WriteGame(const std::string& path, bool wallSolid)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.windowWidth = 64;
    general.windowHeight = 32;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    datafile::SpriteRecord sprite;
    sprite.name = "spr_box";
    AddSquareSprite(file, sprite, 16, 0xFF0000FFu);

    const std::vector<std::string> codes = {
        SetSelf("x", Plus(Self("x"), 4)) + "exit.i\n",                // 0 walker step
        SetSelf("x", Plus(Self("x"), -4)) + "exit.i\n",               // 1 wall step
        PrintHit("walker") + "exit.i\n",                              // 2 walker meets wall
        PrintHit("wall") + "exit.i\n",                                // 3 wall meets walker
        Store("steps", Int(0)) + "exit.i\n",                      // 4 controller create
        Store("steps", Plus(Global("steps"), 1)) +             // 5 controller end step
            Global("steps").code + "push.i 6\nset.i.v {cmp=eq}\nbf done\n" + Do(Call("game_end", {})) + "done: exit.i\n",
    };
    WriteAssembledCode(file, codes,
                       {{"qnl_Object_walker_Step_0", 0, 0, 0, 0},
                        {"qnl_Object_wall_Step_0", 1, 0, 0, 0},
                        {"qnl_Object_walker_Collision_wall", 2, 0, 0, 0},
                        {"qnl_Object_wall_Collision_walker", 3, 0, 0, 0},
                        {"qnl_Object_ctl_Create_0", 4, 0, 0, 0},
                        {"qnl_Object_ctl_Step_2", 5, 0, 0, 0}},
                       1);
    datafile::ObjectRecord walker, wall, controller;
    walker.name = "walker";
    walker.sprite = 0;
    walker.events = {{3, 0, 0}, {4, 1, 2}};
    wall.name = "wall";
    wall.sprite = 0;
    wall.solid = wallSolid;
    wall.events = {{3, 0, 1}, {4, 0, 3}};
    controller.name = "ctl";
    controller.events = {{0, 0, 4}, {3, 2, 5}};
    datafile::Objects_AddChunk(file, {walker, wall, controller}, 17);
    datafile::RoomRecord room;
    room.width = 64;
    room.height = 32;
    room.instances = {PlacedInstance(0, 100001, 0), PlacedInstance(1, 100002, 24), PlacedInstance(2, 100003, 0)};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

std::vector<std::string> HitLines(const std::string& output) { return LinesStartingWith(output, {"walker ", "wall "}); }

TEST(CollisionProgram, OverlappingInstancesGetTheirEventsEveryStepAndASolidOneSendsBothBack)
{
    // Step n (counted before the controller's end step adds one) moves the
    // walker to 4n + 4 and the wall to 20 - 4n: they first overlap in step 1
    // (8 and 16). With the wall solid both go back to 4 and 20 before the
    // events and meet there again every step; without it they pass through,
    // meeting while their boxes overlap (at 20 and 4 the walker's box starts
    // where the wall's ends).
    struct Case {
        bool solid;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {true,
         {"walker 1 4", "wall 1 20", "walker 2 4", "wall 2 20", "walker 3 4", "wall 3 20", "walker 4 4", "wall 4 20", "walker 5 4",
          "wall 5 20"}},
        {false, {"walker 1 8", "wall 1 16", "walker 2 12", "wall 2 12", "walker 3 16", "wall 3 8"}},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        WriteGame(folder.File("game.win"), c.solid);
        const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win")});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::vector<std::string> lines = HitLines(run.output);
        // One event each per step; the order within a step is the pass's.
        for (size_t i = 0; i + 1 < lines.size(); i += 2) {
            if (lines[i].rfind("wall ", 0) == 0) std::swap(lines[i], lines[i + 1]);
        }
        EXPECT_EQ(lines, c.lines) << "solid " << c.solid << "\n" << run.output;
    }
}

} // namespace programs_collision
