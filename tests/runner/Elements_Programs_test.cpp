// Layer elements end to end: `quarnel` runs a room whose layers hold a
// background colour, a tile map of mirrored, flipped and turned tiles,
// sprite elements (scaled, turned, blended, animated) and a tile of the room
// data; a controller saves the screen at its third step and ends the game,
// and the picture is compared pixel for pixel with one worked out from the
// elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/PixelColours.h"
#include "common/PngImage.h"
#include "datafile/Backgrounds.h"
#include "datafile/RoomLayers.h"
#include "datafile/Shaders.h"
#include "runner/GameFixture.h"
#include "runner/ScriptExpr.h"
#include "runner/ScriptPrint.h"
#include "shaderblob/ShaderBlob.h"

namespace elements_programs {

constexpr int kWidth = 24;
constexpr int kHeight = 16;
// The room's background colour, 0xBBGGRR as layers store it.
constexpr uint32_t kSkyColour = 0x402010;
constexpr uint32_t kSky = 0xFF000000u | kSkyColour;

// A texel of the 4 x 4 tile: every one its own colour.
uint32_t TileTexel(int u, int v) { return 0xFF000000u | uint32_t(u * 60 + 20) | uint32_t(v * 60 + 20) << 8 | 0x80u << 16; }

// The texel a pixel (i, j) of a cell shows for a tile word: unturned, the
// mirror and flip reverse u and v; turned, the cell's x runs up the tile's v
// and its y along the tile's u, before mirror and flip.
uint32_t ShownTexel(uint32_t word, int i, int j)
{
    const bool mirror = (word & 0x10000000u) != 0;
    const bool flip = (word & 0x20000000u) != 0;
    int u = i, v = j;
    if ((word & 0x40000000u) != 0) {
        u = j;
        v = 3 - i;
    }
    if (mirror) u = 3 - u;
    if (flip) v = 3 - v;
    return TileTexel(u, v);
}

const uint32_t kWords[] = {0x00000001u, 0x10000001u, 0x20000001u, 0x40000001u, 0x70000001u, 0x50000001u};

// Page 0: white, red and green 4 x 4 squares side by side (sprites);
// page 1: the tile set, an empty tile 0 and tile 1 beside it. Trimmed, the
// tile set's entry keeps only tile 1's texels, which only the part draw
// can place; untrimmed it is the whole page, drawn straight from the page.
void AddPagesSpritesAndTiles(datafile::DataFile& file, bool trimmed = false)
{
    std::vector<uint32_t> squares;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 12; ++x) squares.push_back(x < 4 ? kWhite : (x < 8 ? kRed : kGreen));
    std::vector<uint32_t> tiles;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) tiles.push_back(x < 4 ? 0u : TileTexel(x - 4, y));
    std::vector<datafile::PageEntryRecord> entries(4);
    for (int i = 0; i < 3; ++i) {
        entries[size_t(i)].sourceX = int16_t(4 * i);
        entries[size_t(i)].sourceWidth = entries[size_t(i)].sourceHeight = 4;
        entries[size_t(i)].targetWidth = entries[size_t(i)].targetHeight = 4;
        entries[size_t(i)].boundingWidth = entries[size_t(i)].boundingHeight = 4;
    }
    entries[3].sourceWidth = entries[3].targetWidth = entries[3].boundingWidth = 8;
    entries[3].sourceHeight = entries[3].targetHeight = entries[3].boundingHeight = 4;
    entries[3].page = 1;
    if (trimmed) {
        entries[3].sourceX = entries[3].targetX = 4;
        entries[3].sourceWidth = entries[3].targetWidth = 4;
    }
    const std::vector<datafile::Label> labels = datafile::PageEntries_AddChunk(file, entries);
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodePng(12, 4, squares), 12, 4, 0}, {0, 0, EncodePng(8, 4, tiles), 8, 4, 0}});
    datafile::SpriteRecord white;
    white.name = "spr_white";
    white.width = white.height = 4;
    white.bboxRight = white.bboxBottom = 3;
    white.frames = {0};
    datafile::SpriteRecord twoFrames = white;
    twoFrames.name = "spr_red_green";
    twoFrames.frames = {1, 2};
    // One frame a game frame, whatever the game's speed.
    twoFrames.version = 1;
    twoFrames.playbackSpeed = 1;
    twoFrames.playbackSpeedType = 1;
    datafile::Sprites_AddChunk(file, {white, twoFrames}, labels);
    datafile::TileSetRecord tileset;
    tileset.pageEntry = labels[3];
    tileset.tileWidth = tileset.tileHeight = 4;
    tileset.columns = 2;
    tileset.tileCount = 2;
    tileset.frameTable = {0, 1};
    datafile::Backgrounds_AddChunk(file, {tileset});
}

// A layer record of a type (1 background, 2 instances, 3 assets, 4 tile map).
datafile::LayerRecord Layer(const char* name, int32_t id, int32_t type, int32_t depth)
{
    datafile::LayerRecord layer;
    layer.name = name;
    layer.id = id;
    layer.type = type;
    layer.depth = depth;
    return layer;
}

// The tile row: one cell a word, from (0, 0).
datafile::LayerRecord TileLayer()
{
    datafile::LayerRecord map = Layer("Tiles", 41, 4, 50);
    map.tileset = 0;
    map.tilemapWidth = int32_t(std::size(kWords));
    map.tilemapHeight = 1;
    map.packedCells.push_back(uint8_t(std::size(kWords)));
    for (uint32_t word : kWords)
        for (int b = 0; b < 4; ++b) map.packedCells.push_back(uint8_t(word >> (8 * b)));
    return map;
}

datafile::LayerRecord SkyLayer()
{
    datafile::LayerRecord sky = Layer("Sky", 40, 1, 100);
    sky.background.sprite = -1;
    sky.background.colour = 0xFF000000u | kSkyColour;
    return sky;
}

datafile::LayerSprite SpriteElement(int32_t sprite, int32_t x, int32_t y)
{
    datafile::LayerSprite element;
    element.sprite = sprite;
    element.x = x;
    element.y = y;
    element.imageSpeed = 0;
    return element;
}

// The white square scaled to 8 x 4 and blended red; the
// white square turned a quarter (counter-clockwise about its origin, so it
// covers the 4 x 4 above its position); the two-frame sprite animating half
// a frame a step.
datafile::LayerRecord SpriteLayer()
{
    datafile::LayerRecord assets = Layer("Assets", 42, 3, 20);
    datafile::LayerSprite scaled = SpriteElement(0, 0, 6);
    scaled.xscale = 2;
    scaled.colour = 0xFF0000FFu;
    datafile::LayerSprite turned = SpriteElement(0, 10, 14);
    turned.angle = 90;
    datafile::LayerSprite animated = SpriteElement(1, 16, 8);
    animated.imageSpeed = 0.5f;
    assets.sprites = {scaled, turned, animated};
    // A tile of the room data: the 2 x 2 lower-right part of the white square
    // blended green, doubled, at (20, 0).
    datafile::LayerTile tile;
    tile.x = 20;
    tile.sprite = 0;
    tile.left = tile.top = 2;
    tile.width = tile.height = 2;
    tile.xscale = tile.yscale = 2;
    tile.colour = 0xFF00FF00u;
    assets.tiles = {tile};
    return assets;
}

ProgramRun RunRoom(const TempFolder& folder, const std::vector<datafile::LayerRecord>& layers, bool trimmedTiles = false,
                   const std::string& create = "", const std::vector<datafile::ShaderRecord>& shaders = {})
{
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    AddPagesSpritesAndTiles(file, trimmedTiles);
    if (!shaders.empty()) datafile::Shaders_AddChunk(file, shaders);
    WriteAssembledCode(file, {Store("n", Int(0)) + create + "exit.i\n", kShotAtThreeEndAtFiveStep},
                       {{"qnl_Object_ctl_Create_0", 0, 0, 0, 0}, {"qnl_Object_ctl_Step_0", 1, 0, 0, 0}}, 1);
    datafile::ObjectRecord controller;
    controller.name = "ctl";
    controller.events = {{0, 0, 0}, {3, 0, 1}};
    datafile::Objects_AddChunk(file, {controller}, 17);
    datafile::RoomRecord room;
    room.width = kWidth;
    room.height = kHeight;
    room.layerList = true;
    datafile::LayerRecord instances = Layer("Instances", 39, 2, 0);
    instances.instances = {100001};
    room.layers = {instances};
    room.layers.insert(room.layers.end(), layers.begin(), layers.end());
    datafile::RoomInstance placed;
    placed.objectIndex = 0;
    placed.id = 100001;
    room.instances = {placed};
    datafile::Rooms_AddChunk(file, {room});
    file.WriteTo(folder.File("game.win"));
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    return RunProgram("timeout", folder.Path(), {"30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-jsonErrors"});
}

bool In(int x, int y, int left, int top, int right, int bottom) { return x >= left && x < right && y >= top && y < bottom; }

// The batched path draws the whole-page tile set, the part draw the trimmed
// one: both give the one picture.
TEST(ElementsProgram, ABackgroundColourAndMirroredFlippedAndTurnedTilesAreSavedPixelForPixel)
{
    for (const bool trimmed : {false, true}) {
        SCOPED_TRACE(trimmed ? "trimmed tile set" : "whole-page tile set");
        TempFolder folder;
        const ProgramRun run = RunRoom(folder, {TileLayer(), SkyLayer()}, trimmed);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Image image;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
        ASSERT_EQ(image.width, kWidth);
        ASSERT_EQ(image.height, kHeight);
        EXPECT_EQ(Image_CountWrong(image, [](int x, int y) { return y < 4 ? ShownTexel(kWords[x / 4], x % 4, y) : kSky; }), 0);
    }
}

TEST(ElementsProgram, SpriteAndTileElementsDrawScaledTurnedBlendedAndAnimated)
{
    TempFolder folder;
    const ProgramRun run = RunRoom(folder, {SpriteLayer(), SkyLayer()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    // The picture saved at the third step was drawn after two steps: the
    // animated sprite has moved on to its second frame, green.
    EXPECT_EQ(Image_CountWrong(image,
                               [](int x, int y) {
                                   if (In(x, y, 0, 6, 8, 10)) return kRed;
                                   if (In(x, y, 10, 10, 14, 14)) return kWhite;
                                   if (In(x, y, 16, 8, 20, 12)) return kGreen;
                                   if (In(x, y, 20, 0, 24, 4)) return kGreen;
                                   return kSky;
                               }),
              0);
}

// Scripts make, edit, query and destroy sprite elements; the one made is
// drawn where and as it was set. A destroyed element and one of another
// kind read as the getters' second defaults.
TEST(ElementsProgram, SpriteElementsMadeByScriptsAnswerAndDrawAsSet)
{
    const Expr made = Global("s");
    const Expr gone = Global("t");
    const Expr background = Call("layer_background_get_id", {Str("Sky")});
    const std::string create =
        Store("s", Call("layer_sprite_create", {Str("Assets"), Int(4), Int(2), Int(0)})) +
        Do(Call("layer_sprite_xscale", {made, Int(2)})) + Do(Call("layer_sprite_blend", {made, Int(0x00FF00)})) +
        Store("t", Call("layer_sprite_create", {Str("Assets"), Int(0), Int(12), Int(0)})) + Do(Call("layer_sprite_destroy", {gone})) +
        Print("made", {Call("layer_sprite_get_xscale", {made}), Call("layer_sprite_get_blend", {made}), Call("layer_sprite_get_x", {made}),
                       Call("layer_sprite_exists", {Str("Assets"), made}), Call("layer_sprite_exists", {Str("Sky"), made})}) +
        Print("new", {Call("layer_sprite_get_blend", {gone}), Call("layer_sprite_exists", {Str("Assets"), gone}),
                      Call("layer_sprite_get_x", {gone})}) +
        Print("not a sprite", {Call("layer_sprite_get_x", {background}), Call("layer_sprite_get_index", {background}),
                               Call("layer_sprite_get_xscale", {background})});
    TempFolder folder;
    const ProgramRun run = RunRoom(folder, {Layer("Assets", 42, 3, 20), SkyLayer()}, false, create);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"made 2 65280 4 1 0", "new 0 0 0", "not a sprite 0 -1 1"}));
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    EXPECT_EQ(Image_CountWrong(image, [](int x, int y) { return In(x, y, 4, 2, 12, 6) ? kGreen : kSky; }), 0);
}

// A background colour nearer than the sprites: opaque and laid as it is, it
// covers every sprite; half transparent, or opaque but added to what lies
// under it, it lets the white square show through.
TEST(ElementsProgram, ABackgroundColourOverSpritesCoversThemOnlyWhenItLaysItsColourAsItIs)
{
    struct Case {
        const char* name;
        uint32_t alpha;
        int32_t blendMode; // set in the controller's Create and kept by the frames; -1 for none
        bool covers;
    };
    const Case cases[] = {
        {"opaque", 0xFF, -1, true},
        {"half transparent", 0x80, -1, false},
        {"opaque, added", 0xFF, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        datafile::LayerRecord sky = SkyLayer();
        sky.depth = 10;
        sky.background.colour = c.alpha << 24 | kSkyColour;
        const std::string create = c.blendMode >= 0 ? Do(Call("gpu_set_blendmode", {Int(c.blendMode)})) : "";
        TempFolder folder;
        const ProgramRun run = RunRoom(folder, {sky, SpriteLayer()}, false, create);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Image image;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
        // (11, 11) lies in the turned white square, (1, 1) under no sprite.
        EXPECT_EQ(image.At(11, 11) == image.At(1, 1), c.covers) << std::hex << image.At(11, 11) << " " << image.At(1, 1);
        if (c.covers) {
            EXPECT_EQ(image.At(1, 1), kSky);
        }
    }
}

// A layer shader that draws its texture times the vertex colour, its
// texture coordinates at the location given; without the colour read, GL
// drops the colour input and the coordinates come second of the inputs.
datafile::ShaderRecord TexturedShader(int texcoordLocation, bool readsColour)
{
    const std::string vertexText = "#version 330 core\n"
                                   "layout(location = 0) in vec3 in_Position;\n"
                                   "layout(location = 1) in vec4 in_Colour;\n"
                                   "layout(location = " + std::to_string(texcoordLocation) + ") in vec2 in_TextureCoord;\n"
                                   "layout(std140) uniform VertexConstants { mat4 qn_Matrices[5]; };\n"
                                   "out vec4 v_colour;\nout vec2 v_uv;\n"
                                   "void main() { v_colour = " + (readsColour ? "in_Colour" : "vec4(1.0)") + "; v_uv = in_TextureCoord;"
                                   " gl_Position = vec4(in_Position, 1.0) * qn_Matrices[4]; }\n";
    const std::string pixelText = "#version 330 core\nuniform sampler2D qn_BaseTexture;\nin vec4 v_colour;\nin vec2 v_uv;\n"
                                  "out vec4 o_Colour;\nvoid main() { o_Colour = texture(qn_BaseTexture, v_uv) * v_colour; }\n";
    shaderblob::Pair pair;
    std::string error;
    EXPECT_TRUE(shaderblob::Blob_FromGLSL(vertexText, pixelText, &pair, &error)) << error;
    return {false, "sh_textured", 1, pair.vertex, pair.pixel, {"in_Position", "in_Colour", "in_TextureCoord"}};
}

// Under a layer shader the flat colour goes through the shader as a
// textured strip on the white page: a shader that multiplies its texture by
// the vertex colour shows the background's colour over the whole view.
TEST(ElementsProgram, ABackgroundColourUnderALayerShaderIsDrawnThroughIt)
{
    const datafile::ShaderRecord shader = TexturedShader(2, true);
    TempFolder folder;
    const ProgramRun run = RunRoom(folder, {SkyLayer()}, false, Do(Call("layer_shader", {Str("Sky"), Int(0)})), {shader});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Could not generate input layout"), std::string::npos) << run.output;
    Image image;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
    EXPECT_EQ(Image_CountWrong(image, [](int, int) { return kSky; }), 0);
}

// A game shader's inputs are fed in the order of their locations, wherever
// its text puts them: texture coordinates at the built-in pipelines'
// location 3, or at 2 with no colour read (GL then drops the colour input),
// still sample each tile texel.
TEST(ElementsProgram, TilesUnderALayerShaderSampleTheirOwnTexels)
{
    struct Case {
        const char* name;
        int texcoordLocation;
        bool readsColour;
    };
    const Case cases[] = {{"colour and texcoord 3", 3, true}, {"texcoord 3 alone", 3, false}, {"texcoord 2 alone", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const datafile::ShaderRecord shader = TexturedShader(c.texcoordLocation, c.readsColour);
        TempFolder folder;
        const ProgramRun run = RunRoom(folder, {TileLayer(), SkyLayer()}, false, Do(Call("layer_shader", {Str("Tiles"), Int(0)})), {shader});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("Could not generate input layout"), std::string::npos) << run.output;
        Image image;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &image)) << run.output;
        EXPECT_EQ(Image_CountWrong(image, [](int x, int y) { return y < 4 ? ShownTexel(kWords[x / 4], x % 4, y) : kSky; }), 0);
    }
}

TEST(ElementsProgram, ASpriteElementOnAMissingLayerIsAnError)
{
    TempFolder folder;
    const ProgramRun run =
        RunRoom(folder, {SkyLayer()}, false, Do(Call("layer_sprite_create", {Str("Nowhere"), Int(0), Int(0), Int(0)})));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.output.find("layer_sprite_create() - could not find specified layer in current room"), std::string::npos) << run.output;
}

} // namespace elements_programs
