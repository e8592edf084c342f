// Moving against walls end to end: `quarnel` runs a room with a tile layer
// (a floor row and a wall column of 16 x 16 tiles) and a wall instance. A
// mover falls with a speed that grows by one each step, moving with
// move_and_collide against [tile map, wall object] in steps of one pixel,
// lands on the floor, then walks right four pixels a step until the wall
// stops it. Each step prints its position, the hits of the move, whether
// place_meeting sees the wall a pixel ahead, and how many of the two a
// rectangle reaching 22 px right and 17 px down meets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "datafile/Backgrounds.h"
#include "datafile/Paths.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"
#include "runner/TileGame.h"

namespace programs_motion {

constexpr int kTileSize = 16;
constexpr int kColumns = 8;
constexpr int kRows = 6;
constexpr int kFloorRow = 5;
constexpr int kWallColumn = 7;

Expr SelfVar(const std::string& name) { return {"push.v $" + name + "$ {imm=-1 noindex}\n"}; }
std::string Discard(const Expr& e) { return e.code + "popz.v\n"; }
Expr Add(const Expr& a, const Expr& b) { return {a.code + b.code + "add.v.v\n"}; }
std::string PrintLine(const std::vector<Expr>& values)
{
    std::string code;
    for (size_t i = 0; i < values.size(); ++i) {
        code += Discard(Call("$PRINT", {values[i]}));
        code += Discard(Call("$PRINT", {Str(i + 1 < values.size() ? " " : "\\n")}));
    }
    return code;
}

// Objects: 0 mover, 1 wall, 2 a follower of path 0 (slot 1 is a gap).
void WriteGame(const std::string& path)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    // Rectangle collision: boxes decide, with the pixel-centre rule.
    AddTileSprites(file, kTileSize, BoxAndTileSprites(kTileSize));
    datafile::TileSetRecord tileset;
    tileset.tileWidth = tileset.tileHeight = kTileSize;
    tileset.tileCount = 2;
    tileset.spriteIndex = 1;
    tileset.frameTable = {0, 1};
    datafile::Backgrounds_AddChunk(file, {tileset});

    const Expr targets = Array({Call("layer_tilemap_get_id", {Str("Tiles_Collision")}), Int(1)});
    const std::string create = Store("step", Int(0)) + Store("vy", Int(0)) + Store("list", Call("ds_list_create", {})) + "exit.i\n";
    const std::string step =
        Store("step", Add(Global("step"), Int(1))) +
        // Falling for eight steps, moving right after.
        Global("step").code + "push.i 8\nset.i.v {cmp=le}\nbf walk\n" + Store("vy", Add(Global("vy"), Int(1))) +
        Store("hits", Call("move_and_collide", {Int(0), Global("vy"), targets, Global("vy")})) + "b report\n" +
        "walk: " + Store("hits", Call("move_and_collide", {Int(4), Int(0), targets})) +
        "report: " + Discard(Call("ds_list_clear", {Global("list")})) +
        PrintLine({Global("step"), SelfVar("x"), SelfVar("y"), Call("array_length", {Global("hits")}),
                   Call("place_meeting", {Add(SelfVar("x"), Int(1)), SelfVar("y"), Int(1)}),
                   Call("collision_rectangle_list", {SelfVar("x"), SelfVar("y"), Add(SelfVar("x"), Int(22)), Add(SelfVar("y"), Int(17)), targets,
                                                     Bool(false), Bool(true), Global("list"), Bool(true)})}) +
        PrintLine({Str("first"), Call("ds_list_find_value", {Global("list"), Int(0)})}) + Global("step").code + "push.i 13\nset.i.v {cmp=eq}\nbf done\n" + Discard(Call("game_end", {})) + "done: exit.i\n";
    const std::string followerCreate = Discard(Call("path_start", {Int(0), Int(2), Int(0), Bool(true)})) + "exit.i\n";
    const std::string followerStep = PrintLine({Str("p"), SelfVar("x"), SelfVar("y")}) + "exit.i\n";
    WriteAssembledCode(file, {create, step, followerCreate, followerStep},
                       {{"qnl_Object_mover_Create_0", 0, 0, 0, 0},
                        {"qnl_Object_mover_Step_0", 1, 0, 0, 0},
                        {"qnl_Object_follower_Create_0", 2, 0, 0, 0},
                        {"qnl_Object_follower_Step_0", 3, 0, 0, 0}},
                       1);
    datafile::PathRecord straight;
    straight.points = {{10, 20, 100}, {110, 20, 100}};
    datafile::Paths_AddChunk(file, {straight, std::nullopt});
    datafile::ObjectRecord mover, wall, follower;
    mover.name = "mover";
    mover.sprite = 0;
    mover.events = {{0, 0, 0}, {3, 0, 1}};
    wall.name = "wall";
    wall.sprite = 0;
    follower.name = "follower";
    follower.events = {{0, 0, 2}, {3, 0, 3}};
    datafile::Objects_AddChunk(file, {mover, wall, follower}, 17);

    std::vector<uint32_t> cells(kColumns * kRows, 0);
    for (int c = 0; c < kColumns; ++c) cells[kFloorRow * kColumns + c] = 1;
    for (int r = 0; r < kRows; ++r) cells[r * kColumns + kWallColumn] = 1;
    datafile::LayerRecord tilesLayer;
    tilesLayer.name = "Tiles_Collision";
    tilesLayer.id = 2;
    tilesLayer.type = 4;
    tilesLayer.visible = false;
    tilesLayer.tileset = 0;
    tilesLayer.tilemapWidth = kColumns;
    tilesLayer.tilemapHeight = kRows;
    tilesLayer.packedCells = PackedCells(cells);
    datafile::RoomRecord room;
    room.width = kColumns * kTileSize;
    room.height = kRows * kTileSize;
    room.layerList = true;
    room.layers = {tilesLayer};
    datafile::RoomInstance placedMover, placedWall;
    placedMover.objectIndex = 0;
    placedMover.x = 8;
    placedMover.y = 40;
    placedWall.objectIndex = 1;
    placedWall.id = 100002;
    placedWall.x = 40;
    placedWall.y = 56;
    datafile::RoomInstance placedFollower;
    placedFollower.objectIndex = 2;
    placedFollower.id = 100003;
    room.instances = {placedMover, placedWall, placedFollower};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

// The lines of the mover (six numbers), or those that begin with a prefix.
std::vector<std::string> StepLines(const std::string& output, const std::string& prefix = "")
{
    std::vector<std::string> lines;
    for (const std::string& line : Lines(output)) {
        const bool isMover = !line.empty() && line[0] >= '1' && line[0] <= '9' && std::count(line.begin(), line.end(), ' ') == 5;
        if (prefix.empty() ? isMover : line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
}

TEST(MotionProgram, TheMoverLandsOnTheTileFloorAndStopsAtTheWall)
{
    // Falling: y = 40 + n(n + 1) / 2 while free. In step 7 the move from 61
    // reaches 64, where the box's bottom touches the floor (a touch is no
    // hit); 65 meets row 5, and every slide candidate sinks 0.707 px into
    // it too, so the mover stays at 64 with the tile map as its one hit.
    // Walking: 4 px a step until x = 24, where the box touches the wall at
    // 40; in step 13 the first pixel on meets the wall, the slides meet the
    // wall and (downwards) the floor: two hits. The rectangle reaches the
    // floor from y = 63 on and the wall from x = 19 on.
    const std::vector<std::string> expected = {
        "1 8 41 0 0 0",  "2 8 43 0 0 0",  "3 8 46 0 0 0",  "4 8 50 0 0 0",  "5 8 55 0 0 0",  "6 8 61 0 0 0",  "7 8 64 1 0 1",
        "8 8 64 1 0 1",  "9 12 64 0 0 1", "10 16 64 0 0 1", "11 20 64 0 0 2", "12 24 64 0 1 2", "13 24 64 2 1 2",
    };
    TempFolder folder;
    WriteGame(folder.File("game.win"));
    const ProgramRun run = RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win")});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(StepLines(run.output), expected) << run.output;
    // The ordered list holds the nearer first: the wall once the rectangle
    // reaches it, the tile map before, nothing while falling free.
    const std::vector<std::string> firsts = StepLines(run.output, "first ");
    ASSERT_EQ(firsts.size(), expected.size()) << run.output;
    for (size_t n = 0; n < firsts.size(); ++n) {
        const char* want = n < 6 ? "first undefined" : (n < 10 ? "first ref tilemap" : "first ref instance 100002");
        EXPECT_EQ(firsts[n].rfind(want, 0), 0u) << n << ": " << firsts[n];
    }
    // The follower starts on the path's first point (an absolute path) and
    // moves 2 px a step along it after each step event (the step that ends
    // the game may or may not print).
    // Positions along the path accumulate in single precision, so they are
    // compared to within a thousandth.
    const std::vector<std::string> followed = StepLines(run.output, "p ");
    ASSERT_GE(followed.size(), 12u) << run.output;
    for (size_t n = 0; n < 12; ++n) {
        double x = 0, y = 0;
        ASSERT_EQ(std::sscanf(followed[n].c_str(), "p %lf %lf", &x, &y), 2) << followed[n];
        EXPECT_NEAR(x, 10 + 2.0 * double(n), 1e-3) << followed[n];
        EXPECT_EQ(y, 20) << followed[n];
    }
}

} // namespace programs_motion
