// Precise collisions, nine-slices and the layer built-ins in one game run
// of `quarnel`. The room holds an instance layer with the controller, a
// still instance and a probe (both of a 16 x 16 sprite whose stored mask is
// solid on its left half only), an asset layer with a sprite, a tile-map
// layer and a background layer. The probe's Create event prints what
// place_meeting and collision_point answer at whole and half pixels, before
// and after sprite_collision_mask makes the masks rectangles, and what the
// layer and background built-ins answer. The controller's Draw event draws
// the nine-slice sprite stretched and a mirrored tile into a surface, which
// its Step event saves with surface_save.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "common/PngImage.h"
#include "datafile/Backgrounds.h"
#include "datafile/Objects.h"
#include "datafile/RoomLayers.h"
#include "datafile/Rooms.h"
#include "datafile/Sprites.h"
#include "datafile/Textures.h"
#include "runner/GameFixture.h"
#include "runner/NineSlicePanel.h"
#include "runner/ScriptPrint.h"

namespace masks_layers_programs {

constexpr uint32_t kClear = 0x00000000u;

// ---- the texture page: the 16 x 16 red sprite at (0, 0), the 12 x 12
// panel at (16, 0), the two 4 x 4 tiles at (28, 0) ----

constexpr int kPageWidth = 36;
constexpr int kPageHeight = 16;

// Tile 0 red; tile 1 two green columns, then two blue ones.
uint32_t TilePixel(int x) { return x < 4 ? kRed : x < 6 ? kGreen : kBlue; }

uint32_t PagePixel(int x, int y)
{
    if (x < 16) return kRed;
    if (x < 28) return y < 12 ? nineslicepanel::FramePixel(x - 16, y) : kClear;
    return y < 4 ? TilePixel(x - 28) : kClear;
}

datafile::PageEntryRecord Entry(int16_t x, int16_t width, int16_t height)
{
    datafile::PageEntryRecord entry;
    entry.sourceX = x;
    entry.sourceWidth = entry.targetWidth = entry.boundingWidth = width;
    entry.sourceHeight = entry.targetHeight = entry.boundingHeight = height;
    return entry;
}

// Sprite 0 "spr_half" (mask solid on the left 8 columns), sprite 1
// "spr_panel" (nine-slice, borders of 4, all stretched), tile set 0.
void AddSpritesAndTiles(datafile::DataFile& file)
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kPageHeight; ++y)
        for (int x = 0; x < kPageWidth; ++x) pixels.push_back(PagePixel(x, y));
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {Entry(0, 16, 16), Entry(16, 12, 12), Entry(28, 8, 4)});
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodePng(kPageWidth, kPageHeight, pixels), kPageWidth, kPageHeight, 0}});
    datafile::SpriteRecord half;
    half.name = "spr_half";
    half.width = half.height = 16;
    half.bboxRight = half.bboxBottom = 15;
    half.frames = {0};
    half.maskCount = 1;
    for (int row = 0; row < 16; ++row) half.maskBytes.insert(half.maskBytes.end(), {0xFF, 0x00});
    datafile::SpriteRecord panel;
    panel.name = "spr_panel";
    panel.width = panel.height = 12;
    panel.bboxRight = panel.bboxBottom = 11;
    panel.frames = {1};
    panel.version = 3;
    panel.nineSlice = datafile::NineSliceRecord{4, 4, 4, 4, true, {0, 0, 0, 0, 0}};
    datafile::Sprites_AddChunk(file, {half, panel}, entries);
    datafile::TileSetRecord tiles;
    tiles.pageEntry = entries[2];
    tiles.tileWidth = tiles.tileHeight = 4;
    tiles.columns = 2;
    tiles.tileCount = 2;
    tiles.frameTable = {0, 1};
    datafile::Backgrounds_AddChunk(file, {tiles});
}

// ---- the room: "Props" (id 41, depth -10, a panel sprite), "Instances"
// (id 39, depth 0), "Map" (id 42, depth 50, two cells) and "Sky" (id 40,
// depth 100, a background of sprite 0) ----

std::vector<datafile::LayerRecord> RoomLayers()
{
    datafile::LayerRecord props = datafile::LayerOf("Props", 41, 3, -10);
    datafile::LayerSprite graphic;
    graphic.sprite = 1;
    graphic.x = 40;
    graphic.y = 16;
    props.sprites = {graphic};
    datafile::LayerRecord instances = datafile::LayerOf("Instances", 39, 2, 0);
    instances.instances = {100001, 100002, 100003};
    datafile::LayerRecord map = datafile::LayerOf("Map", 42, 4, 50);
    map.tileset = 0;
    map.tilemapWidth = 2;
    map.tilemapHeight = 1;
    map.packedCells = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x10};
    datafile::LayerRecord sky = datafile::LayerOf("Sky", 40, 1, 100);
    sky.background.sprite = 0;
    return {props, instances, map, sky};
}

// ---- the code ----

Expr Place(double x) { return Call("place_meeting", {Real(x), Int(0), Int(1)}); }
Expr Point(double x) { return Call("collision_point", {Real(x), Int(4), Int(1), Bool(true), Bool(false)}); }

// The still instance stands at x 20, solid from 20 to 28. The probe is
// placed at 26 and 28 (whole pixels), 27.5 and 28.5 (half pixels); points
// are asked at the same x.
std::string PrintCollisions(const std::string& when)
{
    return Print("place " + when, {Place(26), Place(28), Place(27.5), Place(28.5)}) +
           Print("point " + when, {Point(27), Point(28), Point(27.5), Point(28.5)});
}

Expr FirstElement(const char* layer) { return Call("array_get", {Call("layer_get_all_elements", {Str(layer)}), Int(0)}); }

const Expr kBackground = Global("bg");

const std::string kProbeCreate =
    PrintCollisions("precise") +
    Do(Call("sprite_collision_mask", {Int(0), Bool(false), Int(2), Int(0), Int(0), Int(15), Int(15), Int(1), Int(0)})) +
    PrintCollisions("rectangles") +
    Print("elements", {Call("layer_get_element_type", {FirstElement("Props")}), Call("layer_get_element_type", {FirstElement("Map")}),
                       Call("array_length", {Call("layer_get_all_elements", {Str("Instances")})}),
                       Call("layer_get_id_at_depth", {Int(-10)}), Call("layer_get_depth", {Str("map")})}) +
    Store("bg", Call("layer_background_get_id", {Str("Sky")})) + Do(Call("layer_background_alpha", {kBackground, Int(3)})) +
    Do(Call("layer_background_visible", {kBackground, Real(0.4)})) +
    Print("background", {Call("layer_get_element_type", {kBackground}), Call("layer_background_get_sprite", {kBackground}),
                         Call("layer_background_get_alpha", {kBackground}), Call("layer_background_get_visible", {kBackground})}) +
    "exit.i\n";

// The surface: the panel stretched to 36 x 16 at the origin and tile 1
// mirrored at (40, 0), over transparent black.
constexpr int kSurfaceWidth = 48;
constexpr int kSurfaceHeight = 16;

const std::string kControllerCreate =
    Store("n", Int(0)) + Store("s", Call("surface_create", {Int(kSurfaceWidth), Int(kSurfaceHeight)})) + "exit.i\n";

const std::string kControllerDraw =
    Do(Call("surface_set_target", {Global("s")})) + Do(Call("draw_clear_alpha", {Int(0), Int(0)})) +
    Do(Call("draw_sprite_stretched", {Int(1), Int(0), Int(0), Int(0), Int(36), Int(16)})) +
    Do(Call("draw_tile", {Int(0), Int(0x10000001), Int(0), Int(40), Int(0)})) + Do(Call("surface_reset_target", {})) + "exit.i\n";

// Counts frames: saves the surface at the third, ends the game at the fifth.
const std::string kControllerStep =
    Store("n", {Global("n").code + "push.i 1\nadd.i.v\n"}) + Global("n").code + "push.i 3\nset.i.v {cmp=eq}\nbf notthree\n" +
    Do(Call("surface_save", {Global("s"), Str("panel.png")})) + "notthree: " + Global("n").code + "push.i 5\nset.i.v {cmp=eq}\nbf done\n" +
    Do(Call("game_end", {})) + "done: exit.i\n";

void WriteGame(const std::string& path)
{
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 32);
    AddSpritesAndTiles(file);
    WriteAssembledCode(file, {kControllerCreate, kControllerDraw, kControllerStep, kProbeCreate},
                       {{"qnl_Object_ctl_Create_0", 0, 0, 0, 0},
                        {"qnl_Object_ctl_Draw_0", 1, 0, 0, 0},
                        {"qnl_Object_ctl_Step_0", 2, 0, 0, 0},
                        {"qnl_Object_probe_Create_0", 3, 0, 0, 0}},
                       1);
    datafile::ObjectRecord controller, still, probe;
    controller.name = "ctl";
    controller.events = {{0, 0, 0}, {8, 0, 1}, {3, 0, 2}};
    still.name = "still";
    still.sprite = 0;
    probe.name = "probe";
    probe.sprite = 0;
    probe.events = {{0, 0, 3}};
    datafile::Objects_AddChunk(file, {controller, still, probe}, 17);
    datafile::RoomRecord room;
    room.width = 64;
    room.height = 32;
    room.layerList = true;
    room.layers = RoomLayers();
    // The probe comes last, so the still instance is there when it asks.
    room.instances = {PlacedInstance(0, 100001, 0), PlacedInstance(1, 100002, 20), PlacedInstance(2, 100003, 0, 16)};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(path);
}

uint32_t ExpectedSurface(int x, int y)
{
    if (x < 36) return nineslicepanel::StretchedPixel(x, y, 36, 16);
    // Tile 1 mirrored: its blue columns first.
    if (x >= 40 && x < 44 && y < 4) return TilePixel(4 + 43 - x);
    return kClear;
}

TEST(MasksLayersProgram, CollisionsLayersAndANineSliceSurfaceInOneRun)
{
    TempFolder folder;
    WriteGame(folder.File("game.win"));
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    const ProgramRun run = RunProgram("timeout", folder.Path(), {"30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-noaudio"},
                                      folder.File("errors.txt"));
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    // Precise: the probe at 26 and at 27.5 shares solid pixels with the still
    // instance, at 28 and 28.5 only boxes meet; rectangles meet wherever the
    // boxes do. A point hits where the still instance's mask is solid (no
    // instance is -4). The background keeps the alpha 3 it was given and
    // reads 0.4 as not visible.
    EXPECT_EQ(LinesStartingWith(run.output, {"place ", "point ", "elements ", "background "}),
              (std::vector<std::string>{
                  "place precise 1 0 1 0",
                  "point precise ref instance 100002 ref instance -4 ref instance 100002 ref instance -4",
                  "place rectangles 1 1 1 1",
                  "point rectangles ref instance 100002 ref instance 100002 ref instance 100002 ref instance 100002",
                  "elements 4 5 3 [ ref layer 41 ] 50",
                  "background 1 ref sprite spr_half 3 0",
              }))
        << run.output;
    Image surface;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/panel.png"), &surface)) << run.output;
    ASSERT_EQ(surface.width, kSurfaceWidth);
    ASSERT_EQ(surface.height, kSurfaceHeight);
    EXPECT_EQ(Image_CountWrong(surface, &ExpectedSurface), 0);
}

} // namespace masks_layers_programs
