// Texture residency and texture groups end to end: `quarnel` runs a game
// with the default group (an embedded page) and a dynamic group "level"
// whose page is a file beside the data file. The instance loads the group,
// prints its status each frame, flushes it and asks again; a global script
// throws what the group queries answer. Sprites move the pages of their
// frames the same way.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "datafile/Sprites.h"
#include "datafile/Textures.h"
#include "runner/GameFixture.h"
#include "runner/SkeletonPage.h"
#include "runner/ThrowingProgram.h"

namespace programs_texture_residency {

// Pages: 0 embedded in group "Default", 1 the file level_0.png of "level".
void AddGroupsWith(datafile::DataFile& file, const std::vector<uint8_t>& embedded)
{
    datafile::TextureGroupRecord defaults;
    defaults.pages = {0};
    defaults.sprites = {0};
    datafile::TextureGroupRecord level;
    level.name = "level";
    level.loadType = 1;
    level.pages = {1};
    datafile::TextureGroups_AddChunk(file, {defaults, level});
    datafile::TexturePages_AddChunk(file, {{0, 0, embedded, 4, 4, 0}, {0, 0, {}, 4, 4, 0}});
}

void AddGroups(datafile::DataFile& file) { AddGroupsWith(file, EncodeFlatPng(4, 4, 0xFF0000FFu)); }

void WritePageFile(const TempFolder& folder, const std::vector<uint8_t>& page)
{
    std::ofstream(folder.File("level_0.png"), std::ios::binary).write(reinterpret_cast<const char*>(page.data()), std::streamsize(page.size()));
}

// Builds the game, writes the level page beside it and runs it.
ProgramRun RunGame(const TempFolder& folder, datafile::DataFile& file, const std::vector<uint8_t>& page = EncodeFlatPng(4, 4, 0xFF00FF00u))
{
    file.WriteTo(folder.File("game.win"));
    WritePageFile(folder, page);
    setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
    return RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-noaudio"});
}

// The Step event's count of frames, in the global n.
const Expr kFrame = Global("n");
const std::string kCountFrame = kFrame.code + "push.i 1\nadd.i.v\npop.v.v $n$ {imm=-5 noindex}\n";

// Jumps to label unless this is the given frame.
std::string AtFrame(int frame, const std::string& label)
{
    return kFrame.code + "push.i " + std::to_string(frame) + "\nset.i.v {cmp=eq}\nbf " + label + "\n";
}

std::string Print(const std::vector<Expr>& values)
{
    std::string code;
    for (const Expr& v : values) code += Do(Call("$PRINT", {v})) + Do(Call("$PRINT", {Str(" ")}));
    return code + Do(Call("$PRINT", {Str("\\n")}));
}

TEST(TextureResidencyProgram, ADynamicGroupLoadsStepByStepAndAFlushTakesItOffTheDevice)
{
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 64);
    AddGroups(file);
    const Expr level = Str("level");
    const Expr n = Global("n");
    const std::string create = Print({Str("before"), Call("texturegroup_get_status", {level})}) + Store("n", Int(0)) +
                               Print({Str("load"), Call("texturegroup_load", {level})}) + "exit.i\n";
    const std::string step = kCountFrame +
                             Print({Str("status"), Call("texturegroup_get_status", {level}), Call("texture_is_ready", {level})}) + n.code +
                             "push.i 20\nset.i.v {cmp=eq}\nbf done\n" + Do(Call("texture_flush", {level})) +
                             Print({Str("flushed"), Call("texture_is_ready", {level}), Call("texture_is_ready", {Int(2)})}) +
                             Do(Call("game_end", {})) + "done: exit.i\n";
    AddOneObjectRoom(file, {create, "exit.i\n", step}, 64, 64);
    const ProgramRun run = RunGame(folder, file);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("before 0 \nload 0 \n"), std::string::npos) << run.output;
    // The statuses frame by frame, each change once: loading, loaded, then
    // fetched to the device, where the group is ready.
    std::vector<std::string> statuses;
    for (const std::string& line : Lines(run.output)) {
        if (line.rfind("status ", 0) != 0) continue;
        if (statuses.empty() || statuses.back() != line) statuses.push_back(line);
    }
    ASSERT_FALSE(statuses.empty()) << run.output;
    EXPECT_EQ(statuses.back(), "status 3 1 ") << run.output;
    for (size_t i = 1; i < statuses.size(); ++i) EXPECT_LT(statuses[i - 1], statuses[i]) << run.output;
    EXPECT_NE(run.output.find("flushed 0 0 \n"), std::string::npos) << run.output;
}

// With texture debug messages on, device textures made and dropped are
// logged: those of a group's page from level 1, those of no group's page
// (a surface) only above it.
TEST(TextureResidencyProgram, TextureDebugMessagesLogDeviceTexturesOfPagesMadeAndDropped)
{
    const std::string unpackedLevel = "Texture unpacked - Group: \"level\", Texture ID: 2, Width: 4, Height 4\n";
    const std::string flushedLevel = "Texture flushed - Group: \"level\", Texture ID: 2, Width: 4, Height 4\n";
    const std::string unpackedSurface = "Texture unpacked - Group: None, Texture ID: 3, Width: 6, Height 5\n";
    const struct {
        int level;
        bool grouped;
        bool ungrouped;
    } kCases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.level);
        TempFolder folder;
        datafile::DataFile file;
        AddOneRoomGame(file, 64, 64);
        AddGroups(file);
        const Expr level = Str("level");
        const std::string create = Do(Call("texture_debug_messages", {Int(c.level)})) + Store("n", Int(0)) +
                                   Do(Call("texturegroup_load", {level})) + Store("s", Call("surface_create", {Int(6), Int(5)})) + "exit.i\n";
        const std::string step = kCountFrame + AtFrame(20, "done") + Do(Call("texture_flush", {level})) +
                                 Do(Call("surface_set_target", {Global("s")})) + Do(Call("draw_clear", {Int(255)})) +
                                 Do(Call("surface_reset_target", {})) + Do(Call("game_end", {})) + "done: exit.i\n";
        AddOneObjectRoom(file, {create, "exit.i\n", step}, 64, 64);
        const ProgramRun run = RunGame(folder, file);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find(unpackedLevel) != std::string::npos, c.grouped) << run.output;
        EXPECT_EQ(run.output.find(flushedLevel) != std::string::npos, c.grouped) << run.output;
        EXPECT_EQ(run.output.find(unpackedSurface) != std::string::npos, c.ungrouped) << run.output;
        if (c.level == 0) {
            EXPECT_EQ(run.output.find("Texture "), std::string::npos) << run.output;
        }
    }
}

std::string Results(const std::vector<Expr>& values)
{
    return MessageOf(ReportOf(RunThrowingGame({ThrowValues(values), {}, {}, {}, AddGroups})));
}

TEST(TextureResidencyProgram, GroupQueriesAnswerByName)
{
    EXPECT_EQ(Results({Call("texturegroup_exists", {Str("LEVEL")}), Call("texturegroup_exists", {Str("nope")}), Call("texturegroup_exists", {Int(0)}),
                       Call("texturegroup_get_names", {}), Call("texturegroup_get_textures", {Str("level")}), Call("texturegroup_get_sprites", {Str("Default")}),
                       Call("texturegroup_get_fonts", {Str("nope")}), Call("texturegroup_get_status", {Int(3)}), Call("texture_is_ready", {Str("nope")}),
                       Call("texture_prefetch", {Int(123456789)}), Call("texture_flush", {Int(-1)}), Call("texturegroup_load", {Int(1)}),
                       Call("texturegroup_set_mode", {Bool(true), Bool(false), Int(99)}), Call("texture_debug_messages", {Int(1)})}),
              // The level page is table page 2: the engine's own page comes first.
              Report("1,0,0,[ \"Default\",\"level\" ],[ 0x2 ],[ ref sprite 0 ],[  ],-1,0,-1,-1,-1,-1,-1"));
    const ProgramRun run = RunThrowingGame({ThrowValues({Call("texture_is_ready", {Str("nope")}), Call("texturegroup_set_mode", {Bool(true), Bool(false), Int(99)})}),
                                            {}, {}, {}, AddGroups});
    EXPECT_NE(run.output.find("texture_is_ready(): Texture group nope not found\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("texturegroup_mode: Specified sprite 99 does not exist, switching back to default\n"), std::string::npos) << run.output;
    const std::string needsName = MessageOf(ReportOf(RunThrowingGame({ThrowValues({Call("texturegroup_get_sprites", {})}), {}, {}, {}, AddGroups})));
    const std::string expected = "texturegroup_get_sprites() - needs the name of the texture group";
    EXPECT_EQ(needsName.substr(0, expected.size()), expected);
}

// Sprite 0: one frame on the embedded page; sprite 1: a vector sprite,
// whose pages are not its frames'.
void AddSprites(datafile::DataFile& file)
{
    // The entries come before the pages, as in a game's file, so the pages
    // renumber them.
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {datafile::PageEntryRecord{}});
    AddGroups(file);
    datafile::SpriteRecord level;
    level.name = "spr_level";
    level.frames = {0};
    datafile::SpriteRecord vector;
    vector.name = "spr_vector";
    vector.version = 1;
    vector.kind = 3;
    datafile::Sprites_AddChunk(file, {level, vector}, entries);
}

TEST(TextureResidencyProgram, ASpriteFlushesThePageOfItsFrameAndFetchesItAgain)
{
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 64);
    AddSprites(file);
    const Expr info = Call("sprite_get_info", {Int(0)});
    const Expr page = Call("variable_struct_get", {Call("array_get", {Call("variable_struct_get", {info, Str("frames")}), Int(0)}), Str("texture")});
    const std::string create = Store("n", Int(0)) + "exit.i\n";
    // The first frames draw the sprite, which puts its page on the device;
    // frame 5 flushes, frame 10 fetches again, frame 30 ends the game.
    const std::string draw = kFrame.code + "push.i 5\nset.i.v {cmp=lt}\nbf skip\n" + Do(Call("draw_sprite", {Int(0), Int(0), Int(0), Int(0)})) + "skip: exit.i\n";
    const std::string step = kCountFrame + Print({Str("ready"), Call("texture_is_ready", {page})}) +
                             AtFrame(5, "fetch") + Print({Str("flush"), Call("sprite_flush", {Int(0)}), Call("texture_is_ready", {page})}) +
                             Print({Str("flush_multi"), Call("sprite_flush_multi", {Call("array_create", {Int(1), Int(0)})})}) + "fetch: " +
                             AtFrame(10, "end") + Print({Str("prefetch"), Call("sprite_prefetch_multi", {Call("array_create", {Int(1), Int(0)})}),
                                                         Call("sprite_prefetch", {Int(0)})}) +
                             "end: " + AtFrame(30, "done") + Do(Call("game_end", {})) + "done: exit.i\n";
    AddOneObjectRoom(file, {create, draw, step}, 64, 64);
    const ProgramRun run = RunGame(folder, file);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    // Off the device at once and until the fetch, on it again from there.
    const size_t flushed = run.output.find("ready 1 \nflush 0 0 \nflush_multi 0 \nready 0 \n");
    const size_t fetched = run.output.find("ready 0 \nprefetch 0 0 \nready 1 \n");
    ASSERT_NE(flushed, std::string::npos) << run.output;
    ASSERT_NE(fetched, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("ready 1 \n", flushed + 9), fetched + 23) << run.output;
}

TEST(TextureResidencyProgram, SpriteResidencyRefusesVectorSpritesAndValuesThatAreNoArray)
{
    const Expr justVector = Call("array_create", {Int(1), Int(1)});
    const ProgramRun run = RunThrowingGame({ThrowValues({Call("sprite_flush", {Int(0)}), Call("sprite_flush", {Int(1)}), Call("sprite_prefetch", {Int(1)}),
                                                         Call("sprite_prefetch_multi", {Int(0)}), Call("sprite_flush_multi", {Str("spr_level")}),
                                                         Call("sprite_flush_multi", {justVector}), Call("sprite_prefetch_multi", {justVector})}),
                                            {}, {}, {}, AddSprites});
    EXPECT_EQ(MessageOf(ReportOf(run)), Report("0,-1,-1,-1,-1,-1,-1"));
    for (const char* line : {"sprite_flush: not supported for vector sprites (sprite id 1)\n",
                             "sprite_prefetch: not supported for vector sprites (sprite id 1)\n",
                             "sprite_prefetch_multi: parameter should be array of sprite indices\n",
                             "sprite_flush_multi: parameter should be array of sprite indices\n",
                             "sprite_flush_multi: not supported for vector sprites (sprite id 1)\n",
                             "sprite_prefetch_multi: not supported for vector sprites (sprite id 1)\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
    // An element that names no sprite is the argument error of a sprite.
    const std::string missing = MessageOf(ReportOf(RunThrowingGame({ThrowValues({Call("sprite_flush_multi", {Call("array_create", {Int(2), Int(7)})})}),
                                                                    {}, {}, {}, AddSprites})));
    const std::string refused = "sprite_flush_multi argument 1 invalid reference to (sprite) - requested 7 max is 2";
    EXPECT_EQ(missing.substr(0, refused.size()), refused) << missing;
}

// Sprite 0 "spr_skel": a skeleton whose one atlas page is table page 1;
// sprite 1 "spr_block": a bitmap frame on table page 2; sprite 2
// "spr_empty": a skeleton sprite whose skeleton did not load.
void AddSkeletonSprites(datafile::DataFile& file)
{
    datafile::PageEntryRecord body, block;
    body.sourceWidth = body.targetWidth = body.boundingWidth = 8;
    body.sourceHeight = body.targetHeight = body.boundingHeight = block.sourceWidth = block.targetWidth = block.boundingWidth =
        block.sourceHeight = block.targetHeight = block.boundingHeight = 4;
    block.page = 1;
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {body, block});
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodeFlatPng(8, 4, 0xFF0000FFu), 8, 4, 0}, {0, 0, EncodeFlatPng(4, 4, 0xFF00FF00u), 4, 4, 0}});
    datafile::SpriteRecord bitmap = HatSpriteRecord();
    bitmap.name = "spr_block";
    datafile::SpriteRecord empty = SkeletonSpriteRecord({}, 30, 0);
    empty.name = "spr_empty";
    datafile::Sprites_AddChunk(file, {SkeletonSpriteRecord(SkeletonOnPage(), 30, 0), bitmap, empty}, entries);
}

// A skeleton sprite moves its atlas pages and answers -1; an array form
// handles the first skeleton sprite so and stops there.
TEST(TextureResidencyProgram, ASkeletonSpriteMovesItsAtlasPages)
{
    const Expr atlas = Call("texture_is_ready", {Int(1)});
    const Expr block = Call("texture_is_ready", {Int(2)});
    const std::vector<Expr> steps = {
        Call("sprite_prefetch", {Int(1)}), Call("sprite_prefetch", {Int(0)}), atlas, block,
        Call("sprite_flush", {Int(0)}), atlas, block,
        Call("sprite_prefetch", {Int(0)}), atlas,
        Call("sprite_flush_multi", {Global("both")}), atlas, block,
        Call("sprite_prefetch_multi", {Global("both")}), atlas,
        Call("sprite_flush", {Int(2)}), Call("sprite_prefetch_multi", {Call("array_create", {Int(1), Int(2)})}),
    };
    const std::string both = Store("both", Call("array_create", {Int(1), Int(0)})) + Do(Call("array_push", {Global("both"), Int(1)}));
    const ProgramRun run = RunThrowingGame({both + ThrowValues(steps), {}, {}, {}, AddSkeletonSprites});
    EXPECT_EQ(MessageOf(ReportOf(run)), "Unable to find a handler for exception { both : [ 0,1 ], results : [ 0,-1,1,1,-1,0,1,-1,1,-1,0,1,-1,1,-1,-1 ] }\n") << run.output;
    for (const char* line : {"sprite_flush: spine sprite does not have skeleton (sprite id 2)\n",
                             "sprite_prefetch_multi: spine sprite does not have skeleton (sprite id 2)\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
    EXPECT_EQ(run.output.find("have skeleton (sprite id 0)"), std::string::npos) << run.output;
}

// Render targets stay on the device through a flush of their page.
TEST(TextureResidencyProgram, ATextureFlushLeavesASurfaceItsPixels)
{
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 64);
    AddGroups(file);
    const Expr surface = Global("s");
    const Expr page = Call("surface_get_texture", {surface});
    const std::string draw = Store("s", Call("surface_create", {Int(4), Int(4)})) + Do(Call("surface_set_target", {surface})) +
                             Do(Call("draw_clear", {Int(255)})) + Do(Call("surface_reset_target", {})) +
                             Print({Str("before"), Call("surface_getpixel", {surface, Int(1), Int(1)}), Call("texture_is_ready", {page})}) +
                             Do(Call("texture_flush", {page})) +
                             Print({Str("after"), Call("surface_getpixel", {surface, Int(1), Int(1)}), Call("texture_is_ready", {page})}) +
                             Do(Call("game_end", {})) + "exit.i\n";
    AddOneObjectRoom(file, {"exit.i\n", draw, "exit.i\n"}, 64, 64);
    const ProgramRun run = RunGame(folder, file);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("before 255 1 \nafter 255 1 \n"), std::string::npos) << run.output;
}

// A 4 x 4 checker of red and blue, red at the top left.
std::vector<uint8_t> CheckerPng()
{
    std::vector<uint32_t> checker(16);
    for (size_t i = 0; i < checker.size(); ++i) checker[i] = (i + i / 4) % 2 == 0 ? 0xFF0000FFu : 0xFFFF0000u;
    return EncodePng(4, 4, checker);
}

// Sprite 0 lies on the embedded page, sprite 1 on the level page; both
// pages are the checker.
void AddCheckerSprites(datafile::DataFile& file)
{
    datafile::PageEntryRecord frame;
    frame.sourceWidth = frame.sourceHeight = frame.targetWidth = frame.targetHeight = frame.boundingWidth = frame.boundingHeight = 4;
    datafile::PageEntryRecord late = frame;
    late.page = 1;
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {frame, late});
    AddGroupsWith(file, CheckerPng());
    datafile::SpriteRecord early;
    early.name = "spr_early";
    early.width = early.height = 4;
    early.frames = {0};
    datafile::SpriteRecord scaled = early;
    scaled.name = "spr_late";
    scaled.frames = {1};
    datafile::Sprites_AddChunk(file, {early, scaled}, entries);
}

// A page decoded after texture_global_scale(4) holds a quarter of the
// pixels each way: the 4 x 4 checker becomes one texel of both colours,
// while the page decoded before keeps every texel.
TEST(TextureResidencyProgram, APageDecodedAfterTheGlobalScaleIsAQuarterAsWideAndHigh)
{
    TempFolder folder;
    datafile::DataFile file;
    AddOneRoomGame(file, 64, 64);
    AddCheckerSprites(file);
    // Draws a sprite into a new 4 x 4 surface and prints its first two pixels.
    auto drawn = [&](const std::string& label, int sprite) {
        const Expr surface = Global("s");
        return Store("s", Call("surface_create", {Int(4), Int(4)})) + Do(Call("surface_set_target", {surface})) +
               Do(Call("draw_clear_alpha", {Int(0), Int(0)})) + Do(Call("draw_sprite", {Int(sprite), Int(0), Int(0), Int(0)})) +
               Do(Call("surface_reset_target", {})) +
               Print({Str(label), Call("surface_getpixel", {surface, Int(0), Int(0)}), Call("surface_getpixel", {surface, Int(1), Int(0)})});
    };
    const std::string create = Store("n", Int(0)) + "exit.i\n";
    const std::string step = kCountFrame + AtFrame(3, "wait") +
                             Do(Call("texture_global_scale", {Int(4)})) + Do(Call("texturegroup_load", {Str("level")})) + "wait: " + AtFrame(30, "done") +
                             Do(Call("game_end", {})) + "done: exit.i\n";
    const std::string draw = AtFrame(1, "later") + drawn("early", 0) + "later: " + AtFrame(29, "done") + drawn("late", 1) + drawn("again", 0) +
                             "done: exit.i\n";
    AddOneObjectRoom(file, {create, draw, step}, 64, 64);
    const ProgramRun run = RunGame(folder, file, CheckerPng());
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("early 255 16711680 \n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("again 255 16711680 \n"), std::string::npos) << run.output;
    // The one texel left of the later page is the mean of red and blue.
    EXPECT_NE(run.output.find("late 8323199 8323199 \n"), std::string::npos) << run.output;
}

// A DXT5 DDS of the size with a chain of mip levels, zero blocks; each
// level of the chain takes half the last size rounded up.
std::vector<uint8_t> DdsChain(int side, int levels)
{
    size_t bytes = 0;
    for (int level = 0, s = side; level < levels; ++level, s = (s + 1) / 2) bytes += size_t((s + 3) / 4) * size_t((s + 3) / 4) * 16;
    std::vector<uint8_t> dds(128 + bytes, 0);
    const auto put = [&dds](size_t at, uint32_t v) { std::memcpy(&dds[at], &v, 4); };
    std::memcpy(dds.data(), "DDS ", 4);
    const uint32_t header[][2] = {{4, 124}, {12, uint32_t(side)}, {16, uint32_t(side)}, {28, uint32_t(levels)}, {76, 32}, {80, 4}};
    for (const auto& field : header) put(field[0], field[1]);
    std::memcpy(&dds[84], "DXT5", 4);
    return dds;
}

// The device's levels halve the size rounded down: every level of a chain
// of an odd size reaches the device, whose level is filled from the top
// left of the chain's.
TEST(TextureResidencyProgram, ADdsChainOfAnyOddSizeGoesToTheDeviceWhole)
{
    const struct {
        int side;
        int levels;
    } kCases[] = {{8, 4}, {5, 3}, {9, 4}, {17, 5}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.side);
        TempFolder folder;
        datafile::DataFile file;
        AddOneRoomGame(file, 64, 64);
        datafile::PageEntryRecord frame;
        frame.sourceWidth = frame.sourceHeight = frame.targetWidth = frame.targetHeight = frame.boundingWidth = frame.boundingHeight = int16_t(c.side);
        const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {frame});
        AddGroupsWith(file, DdsChain(c.side, c.levels));
        datafile::SpriteRecord sprite;
        sprite.name = "spr_chain";
        sprite.frames = {0};
        datafile::Sprites_AddChunk(file, {sprite}, entries);
        const std::string draw = Do(Call("draw_sprite", {Int(0), Int(0), Int(0), Int(0)})) + Do(Call("game_end", {})) + "exit.i\n";
        AddOneObjectRoom(file, {"exit.i\n", draw, "exit.i\n"}, 64, 64);
        const ProgramRun run = RunGame(folder, file);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("OpenGL call failed"), std::string::npos) << run.output;
    }
}

} // namespace programs_texture_residency

namespace programs_texture_residency {

// Sprite 0 on the embedded page, which the default group lists or, in a
// file without groups, no group does.
void AddSpriteOnPage(datafile::DataFile& file, bool grouped)
{
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {datafile::PageEntryRecord{}});
    if (grouped) {
        datafile::TextureGroupRecord defaults;
        defaults.pages = {0};
        defaults.sprites = {0};
        datafile::TextureGroups_AddChunk(file, {defaults});
    }
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodeFlatPng(4, 4, 0xFF0000FFu), 4, 4, 0}});
    datafile::SpriteRecord sprite;
    sprite.name = "spr_page";
    sprite.frames = {0};
    datafile::Sprites_AddChunk(file, {sprite}, entries);
}

// The texture debug level names the page a sprite's first draw puts on the
// device and a flush takes off it; a page no group lists only from level 2.
// The sprite's page is texture 1; at level 2 the application surface's
// pages, of no group either, are named too and left out here.
TEST(TextureResidencyProgram, TheTextureDebugLevelNamesPagesPutOnAndTakenOffTheDevice)
{
    const std::string grouped = "Group: \"Default\", Texture ID: 1, Width: 4, Height 4\n";
    const std::string none = "Group: None, Texture ID: 1, Width: 4, Height 4\n";
    const struct {
        const char* name;
        int level;
        bool grouped;
        std::string lines;
    } kCases[] = {
        {"off", 0, true, ""},
        {"a grouped page", 1, true, "Texture unpacked - " + grouped + "Texture flushed - " + grouped},
        {"a page of no group at level 1", 1, false, ""},
        {"a page of no group at level 2", 2, false, "Texture unpacked - " + none + "Texture flushed - " + none},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        datafile::DataFile file;
        AddOneRoomGame(file, 64, 64);
        AddSpriteOnPage(file, c.grouped);
        const std::string create = Store("n", Int(0)) + Do(Call("texture_debug_messages", {Int(c.level)})) + "exit.i\n";
        const std::string draw =
            kFrame.code + "push.i 5\nset.i.v {cmp=lt}\nbf skip\n" + Do(Call("draw_sprite", {Int(0), Int(0), Int(0), Int(0)})) + "skip: exit.i\n";
        const std::string step = kCountFrame + AtFrame(5, "end") + Do(Call("sprite_flush", {Int(0)})) + "end: " + AtFrame(10, "done") +
                                 Do(Call("game_end", {})) + "done: exit.i\n";
        AddOneObjectRoom(file, {create, draw, step}, 64, 64);
        file.WriteTo(folder.File("game.win"));
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        const ProgramRun run =
            RunProgram(QUARNEL_EXECUTABLE, folder.Path(), {"-game", folder.File("game.win"), "-noaudio", "-debugoutput", folder.File("debug.log")});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::string lines;
        for (const std::string& line : LinesStartingWith(folder.Read("debug.log"), {"Texture "}))
            if (line.find("Texture ID: 1,") != std::string::npos) lines += line + "\n";
        EXPECT_EQ(lines, c.lines) << run.output;
    }
}

} // namespace programs_texture_residency
