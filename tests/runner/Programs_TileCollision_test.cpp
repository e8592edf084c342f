// Collision queries against a tile map end to end: `quarnel` runs a room
// with a tile layer of 4 x 2 cells of 16 x 16 pixels, of which cell (1, 0)
// alone is solid, and one 16 x 16 box instance whose Create event prints
// what each query answers and ends the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/Backgrounds.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"
#include "runner/ScriptPrint.h"

namespace programs_tile_collision {

constexpr int kTile = 16;
constexpr int kColumns = 4;
constexpr int kRows = 2;

std::vector<uint8_t> PackedCells(const std::vector<uint32_t>& cells)
{
    std::vector<uint8_t> packed = {uint8_t(cells.size())};
    for (uint32_t cell : cells) {
        for (int b = 0; b < 4; ++b) packed.push_back(uint8_t(cell >> (8 * b)));
    }
    return packed;
}

void AddSprites(datafile::DataFile& file)
{
    datafile::PageEntryRecord frame;
    frame.sourceWidth = frame.sourceHeight = kTile;
    frame.targetWidth = frame.targetHeight = kTile;
    frame.boundingWidth = frame.boundingHeight = kTile;
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {frame});
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodeFlatPng(kTile, kTile, 0xFF0000FFu), kTile, kTile, 0}});
    datafile::SpriteRecord box;
    box.name = "spr_box";
    box.width = box.height = kTile;
    box.bboxRight = box.bboxBottom = kTile - 1;
    box.collisionKind = 0;
    box.frames = {0};
    datafile::SpriteRecord tiles = box;
    tiles.name = "spr_tiles";
    tiles.width = 2 * kTile;
    tiles.bboxRight = 2 * kTile - 1;
    datafile::Sprites_AddChunk(file, {box, tiles}, entries);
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
    tileset.tileCount = 2;
    tileset.spriteIndex = 1;
    tileset.frameTable = {0, 1};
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

// Each query form meets the one solid cell where it lies, and nothing for
// places far beyond the map on either side: a position past the range of a
// cell index must not walk cells that are not there nor wrap to the map's
// first column.
TEST(TileCollisionProgram, QueriesMeetTheSolidCellAndNothingFarBeyondTheMap)
{
    const double kFar = 1e12;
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
    TempFolder folder;
    WriteTileGame(folder.File("game.win"), create);
    // A crash report would go to the save area: keep it inside the folder.
    const ProgramRun run = RunProgram("env", folder.Path(),
                                      {"XDG_DATA_HOME=" + folder.File("data"), QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-headless", "-noaudio"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, expected)) << run.output;
}

} // namespace programs_tile_collision
