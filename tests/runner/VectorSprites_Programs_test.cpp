// Vector sprites in one game run of `quarnel`: sprite 0 is "spr_vector"
// and sprite 1 "spr_shape" of VectorSpritePictures.h. The same kind-1
// payload, saved as "shape.zbs" in the save area, comes back through
// sprite_add. The Draw event draws all three into a surface that the Step
// event saves; the events print what the cache built-ins answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/AssembledCode.h"
#include "common/PixelColours.h"
#include "datafile/Objects.h"
#include "datafile/Rooms.h"
#include "datafile/Sprites.h"
#include "datafile/VectorShapes.h"
#include "runner/GameFixture.h"
#include "runner/ScriptPrint.h"
#include "runner/VectorSpritePictures.h"

namespace vector_sprites_programs {

using namespace vector_sprite_pictures;

void AddVectorSprites(datafile::DataFile& file) { datafile::Sprites_AddChunk(file, {VectorSquaresSprite(), MaskedFrameSprite()}, {}); }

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
const std::string kStep = kCountFrame +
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

// "shape.zbs" comes back as the same masked frame.
WantedPixel Expected(int x, int y)
{
    if (x < 20) return VectorSquaresPixel(x, y);
    if (x >= 20 && x < 36) return {MaskedFramePixel(x - 20, y)};
    if (x >= 40) return {MaskedFramePixel(x - 40, y)};
    return {kClear};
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
    // The shape file's sprite shares no shape with the other two.
    const int used = kVectorSquaresCacheBytes + 2 * kMaskedFrameCacheBytes;
    EXPECT_EQ(LinesStartingWith(run.output, {"added ", "empty ", "drawn ", "limited "}),
              (std::vector<std::string>{
                  "added 1 16 16",
                  "empty 0 0 33554432 -1 1800 0.01",
                  "drawn " + std::to_string(used) + " " + std::to_string(used) + " 33554432 1 1800 0.01",
                  "limited " + std::to_string(used) + " 0 0 1 1800 1",
              }))
        << run.output;
    ExpectPicture(folder.File("save/TestGame/vectors.png"), kSurfaceWidth, kSurfaceHeight, Expected, run.output);
}

} // namespace vector_sprites_programs
