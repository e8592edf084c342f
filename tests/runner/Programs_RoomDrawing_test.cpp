// A room drawn from its data, end to end: `quarnel` runs a data file whose
// one page holds a two-colour sprite, a tile set of three tiles animated
// over two frames and a background frame. The room's layers, back to front:
// "Sky", the background tiled and scrolling one pixel a step; "Map", a tile
// map of tile 1, tile 1 mirrored and tile 2; "Instances", three instances of
// an object with the sprite and no Draw event (plain, mirrored, turned by 90
// degrees) and one outside the room, beside the controller. The controller
// saves the screen after the first and the third present and ends the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/PixelColours.h"
#include "datafile/Backgrounds.h"
#include "runner/GameFixture.h"

namespace programs_room_drawing {

constexpr int kWidth = 32;
constexpr int kHeight = 16;
constexpr uint32_t kGrey = 0xFF808080u;

// The page, 20 x 4: the sprite (x 0-3: two red columns, two green), the
// tile set's three 4 x 4 tiles (x 4-15: tile 0 white and never shown, tile
// 1 two blue columns then two yellow, tile 2 cyan) and the background frame
// (x 16-19: a magenta column, then grey).
uint32_t PagePixel(int x)
{
    if (x < 4) return x < 2 ? kRed : kGreen;
    if (x < 8) return kWhite;
    if (x < 12) return x < 10 ? kBlue : kYellow;
    if (x < 16) return kCyan;
    return x == 16 ? kMagenta : kGrey;
}

datafile::PageEntryRecord Region(int16_t x, int16_t width)
{
    datafile::PageEntryRecord entry;
    entry.sourceX = x;
    entry.sourceWidth = entry.targetWidth = entry.boundingWidth = width;
    entry.sourceHeight = entry.targetHeight = entry.boundingHeight = 4;
    return entry;
}

void AddAssets(datafile::DataFile& file)
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 20; ++x) pixels.push_back(PagePixel(x));
    }
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {Region(0, 4), Region(4, 12), Region(16, 4)});
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodePng(20, 4, pixels), 20, 4, 0}});
    datafile::SpriteRecord arrow;
    arrow.name = "spr_arrow";
    arrow.width = arrow.height = 4;
    arrow.bboxRight = arrow.bboxBottom = 3;
    arrow.frames = {0};
    datafile::SpriteRecord sky = arrow;
    sky.name = "spr_sky";
    sky.frames = {2};
    datafile::Sprites_AddChunk(file, {arrow, sky}, entries);
    datafile::TileSetRecord tiles;
    tiles.pageEntry = entries[1];
    tiles.tileWidth = tiles.tileHeight = 4;
    tiles.columns = 3;
    tiles.tileCount = 3;
    tiles.frameCount = 2;
    // Half a frame a step at 60 steps a second.
    tiles.frameLength = 33333;
    // Tile 1 shows tile 2 on its second frame, tile 2 shows tile 1.
    tiles.frameTable = {0, 0, 1, 2, 2, 1};
    datafile::Backgrounds_AddChunk(file, {tiles});
}

std::vector<datafile::LayerRecord> Layers()
{
    datafile::LayerRecord instances;
    instances.name = "Instances";
    instances.id = 1;
    instances.type = 2;
    instances.depth = 0;
    instances.instances = {100001, 100002, 100003, 100004, 100005};
    datafile::LayerRecord map;
    map.name = "Map";
    map.id = 2;
    map.type = 4;
    map.depth = 100;
    map.tileset = 0;
    map.tilemapWidth = 3;
    map.tilemapHeight = 1;
    // Three literal words: tile 1, tile 1 mirrored (bit 28), tile 2.
    map.packedCells = {0x03, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x10, 0x02, 0x00, 0x00, 0x00};
    datafile::LayerRecord sky;
    sky.name = "Sky";
    sky.id = 3;
    sky.type = 1;
    sky.depth = 200;
    sky.hspeed = 1;
    sky.background.sprite = 1;
    sky.background.htiled = sky.background.vtiled = true;
    return {instances, map, sky};
}

datafile::RoomInstance Arrow(int32_t id, int32_t x, int32_t y, float xscale, float angle)
{
    datafile::RoomInstance placed = PlacedInstance(0, id, x, y, xscale);
    placed.angle = angle;
    return placed;
}

// The controller counts steps in the global n; it saves "first.png" and
// "third.png" at the steps after the first and third present and ends the
// game at step 5.
std::string ControllerStep()
{
    const auto shotAt = [](int step, const char* name) {
        const std::string skip = "not" + std::to_string(step);
        return "push.g.v $n$ {imm=-5}\npush.i " + std::to_string(step) + "\nset.i.v {cmp=eq}\nbf " + skip + "\npush.s \"" + name +
               "\"\nconv.s.v\ncall.i screen_save {imm=1}\npopz.v\n" + skip + ": ";
    };
    return "push.g.v $n$ {imm=-5}\npush.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n" + shotAt(2, "first.png") + shotAt(4, "third.png") +
           "push.g.v $n$ {imm=-5}\npush.i 5\nset.i.v {cmp=eq}\nbf done\ncall.i game_end {imm=0}\npopz.v\ndone: exit.i\n";
}

void WriteGame(const std::string& path)
{
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    AddAssets(file);
    const std::string create = "push.i 0\nconv.i.v\npop.v.v $n$ {imm=-5 noindex}\nexit.i\n";
    WriteAssembledCode(file, {create, ControllerStep()}, {{"qnl_Object_ctl_Create_0", 0, 0, 0, 0}, {"qnl_Object_ctl_Step_0", 1, 0, 0, 0}}, 1);
    datafile::ObjectRecord arrow;
    arrow.name = "obj_arrow";
    arrow.sprite = 0;
    datafile::ObjectRecord controller;
    controller.name = "ctl";
    controller.events = {{0, 0, 0}, {3, 0, 1}};
    datafile::Objects_AddChunk(file, {arrow, controller}, 17);
    datafile::RoomRecord room;
    room.width = kWidth;
    room.height = kHeight;
    room.layerList = true;
    room.layers = Layers();
    room.instances = {Arrow(100001, 4, 8, 1, 0), Arrow(100002, 16, 8, -1, 0), Arrow(100003, 24, 12, 1, 90), Arrow(100004, 200, 200, 1, 0),
                      PlacedInstance(1, 100005, 0, 0)};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

// The picture of present k: the sky scrolled by k pixels, the map on tile
// frame floor(k / 2) mod 2, the arrows over both.
uint32_t Expected(int present, int x, int y)
{
    if (y >= 8 && y < 12) {
        if (x >= 4 && x < 8) return x < 6 ? kRed : kGreen;     // plain
        if (x >= 12 && x < 16) return x < 14 ? kGreen : kRed;  // mirrored about x = 16
        if (x >= 24 && x < 28) return y >= 10 ? kRed : kGreen; // its left columns turned to the bottom rows
    }
    if (y < 4 && x < 12) {
        const bool nextFrame = (present / 2) % 2 == 1;
        const uint32_t tile1[4] = {kBlue, kBlue, kYellow, kYellow};
        const int cell = x / 4;
        const int column = x % 4;
        const bool showsTile2 = (cell == 2) != nextFrame;
        if (showsTile2) return kCyan;
        return cell == 1 ? tile1[3 - column] : tile1[column];
    }
    return ((x - present) % 4 + 4) % 4 == 0 ? kMagenta : kGrey;
}

TEST(RoomDrawingProgram, LayersAndDefaultDrawsShowTheRoomAsItScrollsAndAnimates)
{
    TempFolder folder;
    WriteGame(folder.File("game.win"));
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    const ProgramRun run = RunProgram("timeout", folder.Path(), {"30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("###game_end###0\n"), std::string::npos) << run.output;
    for (const auto& [present, name] : {std::pair{1, "first.png"}, std::pair{3, "third.png"}}) {
        SCOPED_TRACE(name);
        Image image;
        ASSERT_TRUE(ReadPng(folder.File(std::string("save/TestGame/") + name), &image)) << run.output;
        ASSERT_EQ(image.width, kWidth);
        ASSERT_EQ(image.height, kHeight);
        // Every quad is unscaled and point-sampled: the picture is exact.
        EXPECT_EQ(Image_CountWrong(image, [frame = present](int x, int y) { return Expected(frame, x, y); }), 0);
    }
}

} // namespace programs_room_drawing
