// Collision queries against a tile map end to end: `quarnel` runs a room
// with a tile layer of 4 x 2 cells of 16 x 16 pixels, of which cell (1, 0)
// alone is solid (cell (2, 0) holds an index without a frame), and one 16 x 16 box instance whose Create event prints
// what each query answers and ends the game.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "datafile/Backgrounds.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"
#include "runner/ScriptPrint.h"
#include "runner/TileGame.h"

namespace programs_tile_collision {

constexpr int kTile = 16;
constexpr int kColumns = 4;
constexpr int kRows = 2;

void AddSprites(datafile::DataFile& file)
{
    std::vector<datafile::SpriteRecord> sprites = BoxAndTileSprites(kTile);
    // Same size as the tile image, precise: tile 1 (x 16..31) solid in its left half only.
    datafile::SpriteRecord halves = sprites[1];
    halves.name = "spr_halves";
    halves.collisionKind = 1;
    halves.maskCount = 1;
    halves.maskBytes.assign(4 * kTile, 0);
    for (int row = 0; row < kTile; ++row) halves.maskBytes[size_t(row) * 4 + 2] = 0xFF;
    sprites.push_back(halves);
    AddTileSprites(file, kTile, sprites);
}

// The game: the instance at (0, 40), below the map, runs `create`.
void WriteTileGame(const std::string& path, const std::string& create)
{
    datafile::DataFile file;
    datafile::GeneralChunk general;
    general.roomOrder = {0};
    AddMinimalGame(file, general);
    AddSprites(file);
    datafile::TileSetRecord tileset;
    tileset.tileWidth = tileset.tileHeight = kTile;
    // Index 1 is tile 1 of the image; index 2 has no frame.
    tileset.tileCount = 3;
    tileset.spriteIndex = 1;
    tileset.frameTable = {0, 1, 0};
    datafile::Backgrounds_AddChunk(file, {tileset});
    WriteAssembledCode(file, {Store("map", Call("layer_tilemap_get_id", {Str("Tiles")})) + create + Do(Call("game_end", {})) + "exit.i\n"},
                       {{"qnl_Object_obj_Create_0", 0, 0, 0, 0}}, 1);
    datafile::ObjectRecord object;
    object.name = "obj";
    object.sprite = 0;
    object.events = {{0, 0, 0}};
    datafile::Objects_AddChunk(file, {object}, 17);
    std::vector<uint32_t> cells(kColumns * kRows, 0);
    cells[1] = 1;
    cells[2] = 2;
    datafile::LayerRecord layer;
    layer.name = "Tiles";
    layer.id = 2;
    layer.type = 4;
    layer.tileset = 0;
    layer.tilemapWidth = kColumns;
    layer.tilemapHeight = kRows;
    layer.packedCells = PackedCells(cells);
    datafile::RoomRecord room;
    room.width = kColumns * kTile;
    room.height = kRows * kTile;
    room.layerList = true;
    room.layers = {layer};
    datafile::RoomInstance placed;
    placed.objectIndex = 0;
    placed.x = 0;
    placed.y = 40;
    room.instances = {placed};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

struct TileQuery {
    const char* label;
    const char* builtin;
    std::vector<double> place;
    bool hit;
};

// The tile game with this create code, run headless. A crash report would
// go to the save area: it is kept inside the game's folder.
ProgramRun RunTileGame(const std::string& create)
{
    TempFolder folder;
    WriteTileGame(folder.File("game.win"), create);
    return RunProgram("env", folder.Path(),
                      {"XDG_DATA_HOME=" + folder.File("data"), QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-headless", "-noaudio"});
}

// Each query form meets the one solid cell where it lies, and nothing for
// places far beyond the map on either side: a position past the range of a
// cell index must not walk cells that are not there nor wrap to the map's
// first column; a place that is not a number meets nothing.
TEST(TileCollisionProgram, QueriesMeetTheSolidCellAndNothingFarBeyondTheMap)
{
    const double kFar = 1e12, kNaN = std::nan("");
    const TileQuery kQueries[] = {
        {"point on the tile", "collision_point", {20, 8}, true},
        {"point far right", "collision_point", {kFar, 8}, false},
        {"point far below", "collision_point", {20, kFar}, false},
        {"point far left and above", "collision_point", {-kFar, -kFar}, false},
        {"rectangle on the tile", "collision_rectangle", {18, 2, 22, 6}, true},
        {"rectangle far right", "collision_rectangle", {kFar, 2, kFar + 4, 6}, false},
        {"rectangle far below", "collision_rectangle", {18, kFar, 22, kFar + 4}, false},
        {"rectangle from far left to far right", "collision_rectangle", {-kFar, 2, kFar, 6}, true},
        {"line across the tile", "collision_line", {0, 8, 40, 8}, true},
        {"line far right", "collision_line", {kFar, 8, kFar + 40, 8}, false},
        {"line far below", "collision_line", {18, kFar, 22, kFar + 4}, false},
        {"ellipse round the tile", "collision_ellipse", {14, -2, 34, 18}, true},
        {"ellipse far right", "collision_ellipse", {kFar, 2, kFar + 4, 6}, false},
        {"ellipse far below", "collision_ellipse", {18, kFar, 22, kFar + 4}, false},
        {"instance on the tile", "place_meeting", {16, 0}, true},
        {"instance far right", "place_meeting", {kFar, 0}, false},
        {"instance far below", "place_meeting", {16, kFar}, false},
        {"instance placed on the tile", "instance_place", {16, 0}, true},
        {"instance placed far right", "instance_place", {kFar, 0}, false},
        {"position on the tile", "position_meeting", {20, 8}, true},
        {"position far below", "position_meeting", {20, kFar}, false},
        {"circle on the tile", "collision_circle", {24, 8, 3}, true},
        {"circle far right", "collision_circle", {kFar, 8, 3}, false},
        {"point not a number", "collision_point", {kNaN, 8}, false},
        {"rectangle from not a number", "collision_rectangle", {kNaN, 2, 22, 6}, false},
        {"line from not a number", "collision_line", {0, kNaN, 40, 8}, false},
    };
    std::string create;
    std::vector<std::string> expected;
    for (const TileQuery& query : kQueries) {
        std::vector<Expr> args;
        for (double value : query.place) args.push_back(Real(value));
        args.push_back(Global("map"));
        const std::string name = query.builtin;
        const bool placed = name == "place_meeting" || name == "instance_place" || name == "position_meeting";
        if (!placed) {
            args.push_back(Bool(true));
            args.push_back(Bool(false));
        }
        create += Print(query.label, {Call(name, args)});
        const bool answersBool = name == "place_meeting" || name == "position_meeting";
        const char* answer = answersBool ? (query.hit ? "1" : "0") : (query.hit ? "ref tilemap 0" : "ref instance -4");
        expected.push_back(std::string(query.label) + " " + answer);
    }
    const ProgramRun run = RunTileGame(create);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, expected)) << run.output;
}

struct MapChange {
    const char* label;
    std::string change; // made before the query, undone after it
    std::string undo;
    Expr query;
    bool hit;
};

// What makes a cell solid and where it lies: the masks of the map and of
// all maps, the frames table, the map's and its layer's position, and the
// collision mask put in place of the tile set's image.
TEST(TileCollisionProgram, MasksFramesPositionsAndTheCollisionMaskDecideTheSolidCells)
{
    const Expr map = Global("map");
    const auto point = [&](double x, double y) { return Call("collision_point", {Real(x), Real(y), map, Bool(true), Bool(false)}); };
    const auto rect = [&](double x1, double x2, bool precise) {
        return Call("collision_rectangle", {Real(x1), Real(7), Real(x2), Real(9), map, Bool(precise), Bool(false)});
    };
    const std::string keepMask = Store("kept", Call("tilemap_get_mask", {map}));
    const std::string colmask = Do(Call("layer_tilemap_set_colmask", {map, Int(2)}));
    const std::string plainMask = Do(Call("layer_tilemap_set_colmask", {map, Int(1)}));
    const MapChange kChanges[] = {
        {"plain", "", "", point(20, 8), true},
        {"an index without a frame", "", "", point(36, 8), false},
        {"masked by the map", keepMask + Do(Call("tilemap_set_mask", {map, Int(0x7FFFFFFE)})), Do(Call("tilemap_set_mask", {map, Global("kept")})),
         point(20, 8), false},
        {"the map's mask undone", "", "", point(20, 8), true},
        {"masked for all maps", Do(Call("tilemap_set_global_mask", {Int(0x7FFFFFFE)})), Do(Call("tilemap_set_global_mask", {Int(0x7FFFFFFF)})),
         point(20, 8), false},
        {"the map moved off the place", Do(Call("tilemap_x", {map, Int(16)})), Do(Call("tilemap_x", {map, Int(0)})), point(20, 8), false},
        {"the map moved onto a place", Do(Call("tilemap_x", {map, Int(16)})), Do(Call("tilemap_x", {map, Int(0)})), point(36, 8), true},
        {"the layer moved onto a place", Do(Call("layer_x", {Str("Tiles"), Int(16)})), Do(Call("layer_x", {Str("Tiles"), Int(0)})), point(36, 8), true},
        {"the whole tile without a collision mask", "", "", point(28, 8), true},
        {"the collision mask's solid half", colmask, plainMask, point(20, 8), true},
        {"the collision mask's empty half", colmask, plainMask, point(28, 8), false},
        {"a precise rectangle in the empty half", colmask, plainMask, rect(27, 29, true), false},
        {"a rectangle in the empty half, not precise", colmask, plainMask, rect(27, 29, false), true},
    };
    std::string create;
    std::vector<std::string> expected;
    for (const MapChange& c : kChanges) {
        create += c.change + Print(c.label, {c.query}) + c.undo;
        expected.push_back(std::string(c.label) + " " + (c.hit ? "ref tilemap 0" : "ref instance -4"));
    }
    const ProgramRun run = RunTileGame(create);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, expected)) << run.output;
}

} // namespace programs_tile_collision
