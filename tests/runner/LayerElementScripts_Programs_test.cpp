// Scripts edit layer elements end to end: `quarnel` runs a room with a
// "Tiles_Collision" tile map, an asset layer holding a text of the room data
// and the room's "Sequence" layer. The controller reads cells by cell and by
// pixel, sets cells, makes a tile and a text element, pauses, seeks and
// plays a sequence, and saves the screen, which is compared pixel for pixel;
// a game saved, changed and loaded shows the saved layers again in the next
// frame; a bad font index and a physics room's save end the run with their
// errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/PixelColours.h"
#include "common/PngImage.h"
#include "datafile/Backgrounds.h"
#include "datafile/Fonts.h"
#include "datafile/RoomLayers.h"
#include "datafile/Sequences.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"
#include "runner/ScriptPrint.h"

namespace layer_element_scripts {

constexpr int kWidth = 32;
constexpr int kHeight = 16;
constexpr uint32_t kSkyColour = 0x402010; // 0xBBGGRR
constexpr uint32_t kSky = 0xFF000000u | kSkyColour;
// The tile map's cells of 4 x 4, 8 x 2, as the room data gives them.
const uint32_t kCells[2][8] = {{1, 0, 2, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 1}};

// Page 0: a white 4 x 4 square (sprite 0) and, at (8, 2), the red 3 x 4
// glyph of "A" with a clear border; page 1: the tile set, tiles 0 clear, 1
// green, 2 blue.
void AddArt(datafile::DataFile& file)
{
    std::vector<uint32_t> page0(16 * 8, 0u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) page0[size_t(y * 16 + x)] = kWhite;
    for (int y = 2; y < 6; ++y)
        for (int x = 8; x < 11; ++x) page0[size_t(y * 16 + x)] = kRed;
    std::vector<uint32_t> page1;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x) page1.push_back(x < 4 ? 0u : (x < 8 ? kGreen : kBlue));
    std::vector<datafile::PageEntryRecord> entries(3);
    entries[0].sourceWidth = entries[0].targetWidth = entries[0].boundingWidth = 4;
    entries[0].sourceHeight = entries[0].targetHeight = entries[0].boundingHeight = 4;
    entries[1].sourceWidth = entries[1].targetWidth = entries[1].boundingWidth = 16;
    entries[1].sourceHeight = entries[1].targetHeight = entries[1].boundingHeight = 8;
    entries[2].sourceWidth = entries[2].targetWidth = entries[2].boundingWidth = 12;
    entries[2].sourceHeight = entries[2].targetHeight = entries[2].boundingHeight = 4;
    entries[2].page = 1;
    const std::vector<datafile::Label> labels = datafile::PageEntries_AddChunk(file, entries);
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodePng(16, 8, page0), 16, 8, 0}, {0, 0, EncodePng(12, 4, page1), 12, 4, 0}});
    datafile::SpriteRecord white;
    white.name = "spr_white";
    white.width = white.height = 4;
    white.bboxRight = white.bboxBottom = 3;
    white.frames = {0};
    datafile::Sprites_AddChunk(file, {white}, labels);
    datafile::TileSetRecord tileset;
    tileset.pageEntry = labels[2];
    tileset.tileWidth = tileset.tileHeight = 4;
    tileset.columns = 3;
    tileset.tileCount = 3;
    tileset.frameTable = {0, 1, 2};
    datafile::Backgrounds_AddChunk(file, {tileset});
    datafile::FontRecord font;
    font.name = "fnt_a";
    font.entry = 1;
    font.glyphs = {datafile::GlyphRecord{'A', 8, 2, 3, 4, 4, 0, 0, {}}};
    datafile::Fonts_AddChunk(file, {font}, labels);
    // Ten frames long, a frame a game frame, played once.
    datafile::SequenceAsset sequence;
    sequence.name = "seq_door";
    sequence.length = 10;
    sequence.playbackSpeed = 1;
    sequence.playbackSpeedType = 1;
    datafile::Sequences_AddChunk(file, {sequence});
}

datafile::LayerRecord TilesLayer()
{
    datafile::LayerRecord map = datafile::LayerOf("Tiles_Collision", 41, 4, 50);
    map.tileset = 0;
    map.tilemapWidth = 8;
    map.tilemapHeight = 2;
    map.packedCells.push_back(16);
    for (const auto& row : kCells)
        for (uint32_t word : row)
            for (int b = 0; b < 4; ++b) map.packedCells.push_back(uint8_t(word >> (8 * b)));
    return map;
}

datafile::LayerRecord AssetLayer()
{
    datafile::LayerRecord assets = datafile::LayerOf("Assets", 42, 3, 20);
    datafile::LayerText text;
    text.x = 20;
    text.y = 10;
    text.text = "A";
    assets.texts = {text};
    return assets;
}

// `code` when the global n (the frames counted so far) is `frame`.
std::string AtFrame(int frame, const std::string& code)
{
    const std::string skip = "notframe" + std::to_string(frame);
    return "push.g.v $n$ {imm=-5}\npush.i " + std::to_string(frame) + "\nset.i.v {cmp=eq}\nbf " + skip + "\n" + code + skip + ": ";
}

struct Game {
    std::string create;
    std::string step;
    bool physics = false;
};

ProgramRun RunRoom(const TempFolder& folder, const Game& game)
{
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    AddArt(file);
    WriteAssembledCode(file, {Store("n", Int(0)) + game.create + "exit.i\n", game.step + ShotThenEndStep(3, 6)},
                       {{"qnl_Object_ctl_Create_0", 0, 0, 0, 0}, {"qnl_Object_ctl_Step_0", 1, 0, 0, 0}}, 1);
    datafile::ObjectRecord controller;
    controller.name = "ctl";
    controller.events = {{0, 0, 0}, {3, 0, 1}};
    datafile::Objects_AddChunk(file, {controller}, 17);
    datafile::RoomRecord room;
    room.width = kWidth;
    room.height = kHeight;
    room.layerList = true;
    room.physics.enabled = game.physics;
    datafile::LayerRecord instances = datafile::LayerOf("Instances", 39, 2, 0);
    instances.instances = {100001};
    datafile::LayerRecord sky = datafile::LayerOf("Sky", 40, 1, 100);
    sky.background.sprite = -1;
    sky.background.colour = kSky;
    room.layers = {instances, AssetLayer(), TilesLayer(), sky};
    room.sequences = std::vector<int32_t>{0};
    datafile::RoomInstance placed;
    placed.objectIndex = 0;
    placed.id = 100001;
    room.instances = {placed};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(folder.File("game.win"));
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    return RunProgram("timeout", folder.Path(), {"30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"});
}

const Expr kMap = Global("map");
const Expr kSeq = Global("seq");

std::string FindMap() { return Store("map", Call("layer_tilemap_get_id", {Str("Tiles_Collision")})); }

std::string SequenceState(const std::string& label)
{
    return Print(label, {Call("layer_sequence_get_headpos", {kSeq}), Call("layer_sequence_is_paused", {kSeq}),
                         Call("layer_sequence_is_finished", {kSeq})});
}

bool In(int x, int y, int left, int top, int width, int height) { return x >= left && x < left + width && y >= top && y < top + height; }

TEST(LayerElementScripts, CellsTilesTextsAndASequenceAreReadEditedAndDrawn)
{
    Game game;
    game.create =
        FindMap() +
        Print("cells", {Call("tilemap_get", {kMap, Int(0), Int(0)}), Call("tilemap_get", {kMap, Int(2), Int(0)}),
                        Call("tilemap_get", {kMap, Int(8), Int(0)}), Call("tilemap_get_at_pixel", {kMap, Int(9), Int(1)}),
                        Call("tilemap_get_cell_x_at_pixel", {kMap, Int(30), Int(5)}), Call("tilemap_get_cell_y_at_pixel", {kMap, Int(30), Int(5)}),
                        Call("tilemap_get_cell_x_at_pixel", {kMap, Int(30), Int(8)}), Call("tilemap_get_tile_width", {kMap})}) +
        // Tile 3 is past the tile set's three: refused with a warning.
        Store("refused", Call("tilemap_set", {kMap, Int(3), Int(0), Int(0)})) +
        Print("set", {Call("tilemap_set", {kMap, Int(1), Int(4), Int(0)}), Call("tilemap_set_at_pixel", {kMap, Int(2), Int(21), Int(6)}),
                      Global("refused")}) +
        Do(Call("layer_tile_create", {Str("Assets"), Int(0), Int(10), Int(0), Int(0), Int(0), Int(4), Int(4)})) +
        Do(Call("layer_text_create", {Str("Assets"), Int(26), Int(10), Int(0), Str("A")})) +
        Store("seq", Call("layer_sequence_create", {Str("Assets"), Int(0), Int(0), Str("seq_door")})) +
        Do(Call("layer_sequence_pause", {kSeq})) + Do(Call("layer_sequence_headpos", {kSeq, Int(8)})) + SequenceState("paused") +
        // Made in the room's asset, which does not run: no instance plays it.
        Do(Call("layer_set_target_room", {Int(0)})) +
        Store("elsewhere", Call("layer_sequence_create", {Str("Assets"), Int(0), Int(0), Str("seq_door")})) +
        Print("elsewhere", {Call("layer_sequence_is_paused", {Global("elsewhere")}), Call("layer_sequence_get_headpos", {Global("elsewhere")}),
                            Call("layer_sequence_exists", {Str("Assets"), Global("elsewhere")})}) +
        Do(Call("layer_reset_target_room", {}));
    // Played at frame 1 from 8: one frame of the step, then the end and the
    // finish of a play once.
    game.step = AtFrame(1, SequenceState("held") + Do(Call("layer_sequence_play", {kSeq})) + SequenceState("playing")) +
                AtFrame(4, SequenceState("ended") + Do(Call("layer_sequence_play", {kSeq})) + SequenceState("again"));
    TempFolder folder;
    const ProgramRun run = RunRoom(folder, game);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"cells 1 2 -1 2 7 1 -1 4", "set 1 1 0", "paused 8 1 0", "elsewhere -1 -1 1", "held 8 1 0", "playing 8 0 0",
                                          "ended 10 0 1", "again 0 0 0"}))
        << run.output;
    EXPECT_NE(run.output.find("tilemap_set() - tile index outside tile set size"), std::string::npos) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    EXPECT_EQ(Image_CountWrong(image,
                               [](int x, int y) {
                                   if (y < 8) {
                                       uint32_t word = kCells[y / 4][x / 4];
                                       if (y < 4 && x / 4 == 4) word = 1;
                                       if (y >= 4 && x / 4 == 5) word = 2;
                                       return word == 1 ? kGreen : (word == 2 ? kBlue : kSky);
                                   }
                                   if (In(x, y, 0, 10, 4, 4)) return kWhite;
                                   if (In(x, y, 20, 10, 3, 4) || In(x, y, 26, 10, 3, 4)) return kRed;
                                   return kSky;
                               }),
              0);
}

// Saved, then changed, then loaded: the next frame shows the saved layer
// position and cell, on a map found again (element ids are not saved).
TEST(LayerElementScripts, ALoadedGameBringsTheLayersBackAsSaved)
{
    Game game;
    game.create = FindMap() + Do(Call("tilemap_set", {kMap, Int(2), Int(1), Int(0)})) + Do(Call("layer_x", {Str("Assets"), Int(3)})) +
                  Do(Call("game_save", {Str("save.dat")})) + Do(Call("layer_x", {Str("Assets"), Int(8)})) +
                  Do(Call("tilemap_set", {kMap, Int(0), Int(1), Int(0)})) + Do(Call("layer_text_create", {Str("Assets"), Int(0), Int(0), Int(0), Str("A")})) +
                  Print("changed", {Call("layer_get_x", {Str("Assets")}), Call("tilemap_get", {kMap, Int(1), Int(0)})}) +
                  Do(Call("game_load", {Str("save.dat")}));
    game.step = AtFrame(0, FindMap() + Print("restored", {Call("layer_get_x", {Str("Assets")}), Call("tilemap_get", {kMap, Int(1), Int(0)}),
                                                         Call("tilemap_get", {kMap, Int(7), Int(1)})}));
    TempFolder folder;
    const ProgramRun run = RunRoom(folder, game);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"changed 8 0", "restored 3 2 1"})) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    // A save keeps no text elements: the one made after the save and the
    // room data's are both gone.
    EXPECT_EQ(Image_CountWrong(image,
                               [](int x, int y) {
                                   if (y < 8) {
                                       const uint32_t word = (y < 4 && x / 4 == 1) ? 2 : kCells[y / 4][x / 4];
                                       return word == 1 ? kGreen : (word == 2 ? kBlue : kSky);
                                   }
                                   return kSky;
                               }),
              0);
}

TEST(LayerElementScripts, ABadFontIndexAndAPhysicsRoomsSaveEndTheRunWithTheirErrors)
{
    const struct {
        const char* what;
        Game game;
        const char* message;
    } cases[] = {
        {"font", {Do(Call("layer_text_create", {Str("Assets"), Int(0), Int(0), Int(1), Str("A")})), "", false},
         "layer_text_create argument 4 invalid reference to (font) - requested 1 max is 1"},
        {"physics", {Do(Call("game_save", {Str("save.dat")})), "", true}, "ERROR: game_save unavailable for rooms using physics"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const ProgramRun run = RunRoom(folder, c.game);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(std::string("\"message\":\"") + c.message), std::string::npos) << run.output;
    }
}

} // namespace layer_element_scripts
