// Vector sprites in one game run of `quarnel`. Sprite 0 (kind 3) is an 8 x 8
// red square beside an 8 x 8 square whose points carry colours, blue on
// the left, green on the right. Sprite 1 (kind 1, in twips) shows a frame
// whose first object masks the left half for the green square after it; a
// red bar at depth 3 lies past the mask and draws everywhere. The same
// kind-1 payload, saved as "shape.zbs" in the save area, comes back through
// sprite_add. The Draw event draws all three into a surface that the Step
// event saves; the events print what the cache built-ins answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "common/PixelColours.h"
#include "common/PngImage.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "datafile/Sprites.h"
#include "datafile/VectorShapes.h"
#include "runner/GameFixture.h"
#include "runner/ScriptPrint.h"

namespace vector_sprites_programs {

constexpr uint32_t kClear = 0x00000000u;
constexpr float kTwips = 20;

datafile::VectorFillRecord Solid(uint32_t colour)
{
    datafile::VectorFillRecord f;
    f.colour = colour;
    return f;
}

// Kind 3: the red square at (0, 0), the coloured one at (8, 0), both 8
// pixels wide; a gradient fill with a colour per point.
datafile::VectorPayload VectorSquares()
{
    datafile::VectorShapeRecord shape = datafile::Vector_SquareShape(0, 0, 8, 8, Solid(kRed));
    datafile::VectorFillRecord gradient;
    gradient.type = 2;
    gradient.stops = {{0, kBlue}, {255, kGreen}};
    datafile::VectorSubshapeRecord coloured = datafile::Vector_SquareShape(8, 0, 16, 8, gradient).groups[0].subshapes[0];
    coloured.fillStyle = 1;
    coloured.colours = {kBlue, kGreen, kGreen, kBlue};
    shape.maxX = 16;
    shape.groups[0].fills.push_back(gradient);
    shape.groups[0].subshapes.push_back(coloured);
    datafile::VectorPayload p;
    p.frameShapes = {0};
    p.shapes = {shape};
    return p;
}

datafile::SWFItemRecord Square(int32_t id, float x0, float y0, float x1, float y1, uint32_t colour)
{
    datafile::SWFItemRecord item;
    item.id = id;
    item.shape = datafile::Vector_SquareShape(x0 * kTwips, y0 * kTwips, x1 * kTwips, y1 * kTwips, Solid(colour));
    return item;
}

datafile::SWFDisplayObjectRecord Place(int32_t item, int32_t depth, int32_t clipDepth)
{
    datafile::SWFDisplayObjectRecord o;
    o.item = item;
    o.depth = depth;
    o.clipDepth = clipDepth;
    return o;
}

// Kind 1, 16 x 16 pixels: the mask (left half), the green square, the red
// bar along the bottom 4 rows.
datafile::SWFPayload MaskedFrame()
{
    datafile::SWFPayload p;
    p.items = {Square(1, 0, 0, 8, 16, kWhite), Square(2, 0, 0, 16, 16, kGreen), Square(3, 0, 12, 16, 16, kRed)};
    p.maxX = p.maxY = 16 * kTwips;
    p.frames = {datafile::SWFFrameRecord{0, 16 * kTwips, 0, 16 * kTwips, {Place(0, 1, 2), Place(1, 2, 0), Place(2, 3, 0)}}};
    return p;
}

void AddVectorSprites(datafile::DataFile& file)
{
    datafile::SpriteRecord vector, shape;
    vector.name = "spr_vector";
    vector.version = shape.version = 1;
    vector.kind = 3;
    vector.shapeVersion = 4;
    vector.shapeBytes = datafile::Vector_PayloadBytes(VectorSquares());
    shape.name = "spr_shape";
    shape.kind = 1;
    shape.shapeVersion = 7;
    shape.shapeBytes = datafile::SWF_PayloadBytes(MaskedFrame());
    datafile::Sprites_AddChunk(file, {vector, shape}, {});
}

// ---- the code ----

const Expr kSurface = Global("s");
const Expr kAdded = Global("zbs");

std::string PrintCache(const std::string& label)
{
    return Print(label, {Call("vector_sprite_cache_get_used", {}), Call("vector_sprite_cache_get_max_used", {}),
                         Call("vector_sprite_cache_get_limit", {}), Call("vector_sprite_cache_get_oldest_entry_age", {}),
                         Call("vector_sprite_cache_get_prune_age", {}), Call("vector_sprite_cache_get_prune_fraction", {})});
}

constexpr int kSurfaceWidth = 56;
constexpr int kSurfaceHeight = 16;

const std::string kCreate =
    Store("n", Int(0)) + Store("s", Call("surface_create", {Int(kSurfaceWidth), Int(kSurfaceHeight)})) +
    Store("zbs", Call("sprite_add", {Str("shape.zbs"), Int(1), Bool(false), Bool(false), Int(0), Int(0)})) +
    Print("added", {Call("sprite_get_number", {kAdded}), Call("sprite_get_width", {kAdded}), Call("sprite_get_height", {kAdded})}) +
    PrintCache("empty") + "exit.i\n";

const std::string kDraw = Do(Call("surface_set_target", {kSurface})) + Do(Call("draw_clear_alpha", {Int(0), Int(0)})) +
                          Do(Call("draw_sprite", {Int(0), Int(0), Int(0), Int(0)})) + Do(Call("draw_sprite", {Int(1), Int(0), Int(20), Int(0)})) +
                          Do(Call("draw_sprite", {kAdded, Int(0), Int(40), Int(0)})) + Do(Call("surface_reset_target", {})) + "exit.i\n";

// At frame 3: the save and the cache; frame 4: the limit and fraction set
// out of range; frame 5 ends the game.
std::string AtFrame(int frame, const std::string& body)
{
    const std::string skip = "not" + std::to_string(frame);
    return Global("n").code + "push.i " + std::to_string(frame) + "\nset.i.v {cmp=eq}\nbf " + skip + "\n" + body + skip + ": ";
}

const std::string kStep = Store("n", {Global("n").code + "push.i 1\nadd.i.v\n"}) +
                          AtFrame(3, Do(Call("surface_save", {kSurface, Str("vectors.png")})) + PrintCache("drawn")) +
                          AtFrame(4, Do(Call("vector_sprite_cache_limit", {Int(-5)})) +
                                         Do(Call("vector_sprite_cache_prune_fraction", {Int(2)})) + PrintCache("limited")) +
                          AtFrame(5, Do(Call("game_end", {}))) + "exit.i\n";

void WriteGame(const std::string& path)
{
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 32);
    AddVectorSprites(file);
    AddOneObjectRoom(file, {kCreate, kDraw, kStep}, 64, 32);
    file.WriteTo(path);
}

// ---- the picture worked out by hand ----

// The coloured square: at pixel centre x + 0.5 the colours mix by
// (x + 0.5 - 8) / 8, blue to green; a channel may be off by rounding.
bool Near(uint32_t got, uint32_t expected)
{
    for (int k = 0; k < 4; ++k) {
        const int a = int(got >> (8 * k) & 0xFF), b = int(expected >> (8 * k) & 0xFF);
        if (std::abs(a - b) > 2) return false;
    }
    return true;
}

uint32_t Mixed(int x)
{
    const float t = (float(x) + 0.5f - 8) / 8;
    return 0xFF000000u | uint32_t(std::lround(255 * t)) << 8 | uint32_t(std::lround(255 * (1 - t))) << 16;
}

uint32_t MaskedPixel(int x, int y)
{
    if (y >= 12) return kRed;
    return x < 8 ? kGreen : kClear;
}

uint32_t Expected(int x, int y)
{
    if (x < 16) return y >= 8 ? kClear : x < 8 ? kRed : Mixed(x);
    if (x >= 20 && x < 36) return MaskedPixel(x - 20, y);
    if (x >= 40) return MaskedPixel(x - 40, y);
    return kClear;
}

TEST(VectorSpritesProgram, ShapesMasksAndTheCacheInOneRun)
{
    TempFolder folder;
    WriteGame(folder.File("game.win"));
    std::filesystem::create_directories(folder.File("save/TestGame"));
    const std::vector<uint8_t> zbs = datafile::SWF_PayloadBytes(MaskedFrame());
    std::ofstream(folder.File("save/TestGame/shape.zbs"), std::ios::binary).write(reinterpret_cast<const char*>(zbs.data()), std::streamsize(zbs.size()));
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    const ProgramRun run = RunProgram("timeout", folder.Path(), {"30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-noaudio"},
                                      folder.File("errors.txt"));
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    // Cached: the vector shape's 12 vertices, the three kind-1 squares' 6
    // each (the mask's own entry serves its second draw), 16 bytes a vertex
    // and 72 an entry; the shape file's sprite shares no shape with them.
    const int used = (12 * 16 + 72) + 6 * (6 * 16 + 72);
    EXPECT_EQ(LinesStartingWith(run.output, {"added ", "empty ", "drawn ", "limited "}),
              (std::vector<std::string>{
                  "added 1 16 16",
                  "empty 0 0 33554432 -1 1800 0.01",
                  "drawn " + std::to_string(used) + " " + std::to_string(used) + " 33554432 1 1800 0.01",
                  "limited " + std::to_string(used) + " 0 0 1 1800 1",
              }))
        << run.output;
    Image surface;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/vectors.png"), &surface)) << run.output;
    ASSERT_EQ(surface.width, kSurfaceWidth);
    ASSERT_EQ(surface.height, kSurfaceHeight);
    int wrong = 0;
    for (int y = 0; y < surface.height; ++y) {
        for (int x = 0; x < surface.width; ++x) {
            const bool mixed = x >= 8 && x < 16 && y < 8;
            const uint32_t got = surface.At(x, y), expected = Expected(x, y);
            if (mixed ? Near(got, expected) : got == expected) continue;
            if (wrong++ < 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << got << " for 0x" << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

} // namespace vector_sprites_programs
