// Sprites added at run time, end to end in `quarnel`: the create event adds
// sprites from PNG, JPEG and GIF files beside the game and from a "data:"
// text, duplicates and merges them, saves a frame, and prints what the
// queries answer; the draw event draws them, and the screen saved at frame
// 3 is compared with the images the test wrote (the JPEG within a stated
// tolerance). Damaged files, a missing one and a merge into a sprite of the
// game data show their results and messages word for word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "common/ImageEncoders.h"
#include "common/LoopbackHttpServer.h"
#include "common/PixelColours.h"
#include "common/PngImage.h"
#include "runner/GameFixture.h"
#include "runner/ScriptPrint.h"
#include "runner/VectorSpritePictures.h"

namespace dynamic_sprites_programs {

constexpr int kWidth = 64;
constexpr int kHeight = 16;
constexpr uint32_t kBlockColour = 0xFF808000u;
// The JPEG's colour, and how far its decoded pixels may stray from it.
constexpr uint8_t kPhoto[3] = {200, 40, 10};
constexpr int kJpegTolerance = 4;

const uint32_t kStripColours[4] = {kRed, kGreen, kBlue, kYellow};

// The strip: four 8 x 8 frames side by side, one colour each.
std::vector<uint8_t> StripPng()
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) pixels.push_back(kStripColours[x / 8]);
    return EncodePng(32, 8, pixels);
}

std::vector<uint8_t> PhotoJpeg()
{
    std::vector<uint8_t> samples;
    for (int i = 0; i < 64; ++i) samples.insert(samples.end(), kPhoto, kPhoto + 3);
    return EncodeJpeg(8, 8, 3, samples);
}

// The icon: 8 x 8, its left half the transparent index 0, its right half white.
std::vector<uint8_t> IconGif()
{
    std::vector<uint8_t> indices;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) indices.push_back(x < 4 ? 0 : 1);
    return EncodeGif(8, 8, {0x000000, 0xFFFFFF}, indices, 0);
}

std::string DataText(const std::vector<uint8_t>& png)
{
    std::vector<char> text(png.size() * 2 + 8);
    Base64_Encode(png.data(), int32_t(png.size()), text.data(), int32_t(text.size()));
    return std::string("data:image/png;base64,") + text.data();
}

Expr Add(const std::string& file, int frames) { return Call("sprite_add", {Str(file), Int(frames), Int(0), Int(0), Int(0), Int(0)}); }

std::vector<Expr> Sizes(const Expr& sprite)
{
    return {Call("sprite_get_number", {sprite}), Call("sprite_get_width", {sprite}), Call("sprite_get_height", {sprite})};
}

std::string DrawAt(const Expr& sprite, int frame, int x) { return Do(Call("draw_sprite", {sprite, Int(frame), Int(x), Int(0)})); }

class DynamicSprites : public testing::Test {
protected:
    void SetUp() override
    {
        folder.Write("strip.png", Bytes(StripPng()));
        folder.Write("photo.jpg", Bytes(PhotoJpeg()));
        folder.Write("icon.gif", Bytes(IconGif()));
        const std::vector<uint8_t> strip = StripPng();
        // Cut inside the image data, not only its end chunk.
        folder.Write("cut.png", Bytes(std::vector<uint8_t>(strip.begin(), strip.end() - 30)));
        const std::vector<uint8_t> photo = PhotoJpeg();
        folder.Write("cut.jpg", Bytes(std::vector<uint8_t>(photo.begin(), photo.end() - 2)));
    }
    static std::string Bytes(const std::vector<uint8_t>& data) { return std::string(data.begin(), data.end()); }

    // Sprite 0 of the data is a 4 x 4 block; "obj" runs the create, draw
    // and step events, and the sprite-loaded event when one is given.
    void WriteGame(const std::string& create, const std::string& draw, const std::string& loaded = "")
    {
        datafile::DataFile file;
        AddOneRoomGame(file, kWidth, kHeight);
        AddBlockSprite(file, kBlockColour);
        std::vector<ObjectEventCode> events = {
            {0, 0, Store("n", Int(0)) + create + "exit.i\n"}, {8, 0, draw + "exit.i\n"}, {3, 0, kShotAtThreeEndAtFiveStep}};
        if (!loaded.empty()) events.push_back({7, 60, loaded + "exit.i\n"});
        AddEventObjectRoom(file, events, kWidth, kHeight);
        file.WriteTo(folder.File("game.win"));
    }
    ProgramRun Run(bool headless = false)
    {
        setenv("XDG_DATA_HOME", folder.File("save").c_str(), 1);
        std::vector<std::string> arguments = {"30", QUARNEL_EXECUTABLE, "-game", folder.File("game.win"), "-noaudio", "-jsonErrors"};
        if (headless) arguments.push_back("-headless");
        return RunProgram("timeout", folder.Path(), arguments, folder.File("errors.txt"));
    }
    TempFolder folder;
};

// Screen: strip frame 2 at x 0, the photo at 8, the icon at 16, the "data:"
// sprite (2 x 2 magenta) at 24, frame 4 of the merged copy (the icon) at 32,
// the duplicated data block (4 x 4) at 40.
uint32_t ExpectedScreen(int x, int y)
{
    if (y >= 8) return kBlack;
    if (x < 8) return kBlue;
    if (x >= 16 && x < 24) return x < 20 ? kBlack : kWhite;
    if (x >= 24 && x < 26 && y < 2) return kMagenta;
    if (x >= 32 && x < 40) return x < 36 ? kBlack : kWhite;
    if (x >= 40 && x < 44 && y < 4) return kBlockColour;
    return kBlack;
}

bool NearPhoto(uint32_t pixel)
{
    for (int c = 0; c < 3; ++c)
        if (std::abs(int((pixel >> (8 * c)) & 0xFF) - int(kPhoto[c])) > kJpegTolerance) return false;
    return (pixel >> 24) == 0xFF;
}

TEST_F(DynamicSprites, FilesAndDataTextsBecomeSpritesThatDrawCopyMergeAndSave)
{
    const Expr strip = Global("strip"), photo = Global("photo"), icon = Global("icon"), inlined = Global("inline"), copy = Global("copy"),
               block = Global("block"), spare = Global("spare");
    const std::string create = Store("strip", Add("strip.png", 4)) + Store("photo", Add("photo.jpg", 1)) + Store("icon", Add("icon.gif", 1)) +
                               Store("inline", Add(DataText(EncodeFlatPng(2, 2, kMagenta)), 0)) + Print("strip", Sizes(strip)) +
                               Print("photo", Sizes(photo)) + Print("icon", Sizes(icon)) + Print("inline", Sizes(inlined)) +
                               Print("missing", {Add("none.png", 1)}) + Print("no comma", {Add("data:image/png;base64", 1)}) +
                               Store("cutpng", Add("cut.png", 4)) + Print("cut png", {Global("cutpng")}) + Store("cutjpeg", Add("cut.jpg", 1)) + Print("cut jpeg", Sizes(Global("cutjpeg"))) +
                               Store("copy", Call("sprite_duplicate", {strip})) + Do(Call("sprite_merge", {copy, icon})) +
                               Print("merged", Sizes(copy)) + Store("block", Call("sprite_duplicate", {Int(0)})) + Print("block", Sizes(block)) +
                               Do(Call("sprite_save", {icon, Int(0), Str("icon_saved.png")})) +
                               Store("spare", Call("sprite_duplicate", {photo})) +
                               Do(Call("sprite_set_speed", {spare, Int(12), Int(0)})) + Do(Call("sprite_set_offset", {spare, Int(3), Int(4)})) +
                               Do(Call("sprite_set_bbox", {spare, Int(1), Int(2), Int(5), Int(6)})) +
                               Print("automatic box", {Call("sprite_get_bbox_right", {spare})}) +
                               Do(Call("sprite_set_bbox_mode", {spare, Int(2)})) + Do(Call("sprite_set_bbox", {spare, Int(1), Int(2), Int(5), Int(6)})) +
                               Print("settings", {Call("sprite_get_speed", {spare}), Call("sprite_get_speed_type", {spare}),
                                                  Call("sprite_get_xoffset", {spare}), Call("sprite_get_yoffset", {spare}),
                                                  Call("sprite_get_bbox_mode", {spare}), Call("sprite_get_bbox_left", {spare}),
                                                  Call("sprite_get_bbox_top", {spare}), Call("sprite_get_bbox_right", {spare}),
                                                  Call("sprite_get_bbox_bottom", {spare}), Call("sprite_get_tpe", {spare, Int(0)}),
                                                  Call("sprite_set_cache_size", {spare, Int(5)})}) +
                               Print("delete", {Call("sprite_delete", {Int(0)}), Call("sprite_delete", {spare}), Call("sprite_exists", {spare}),
                                                Call("sprite_exists", {Int(0)})});
    const std::string draw = DrawAt(strip, 2, 0) + DrawAt(photo, 0, 8) + DrawAt(icon, 0, 16) + DrawAt(inlined, 0, 24) + DrawAt(copy, 4, 32) +
                             DrawAt(block, 0, 40);
    WriteGame(create, draw);
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, {"strip 4 8 8", "photo 1 8 8", "icon 1 8 8", "inline 1 2 2", "missing ref sprite -1",
                                          "no comma ref sprite -1", "ReadPNG :: a PNG error occured", "cut png ref sprite -1",
                                          "Premature end of JPEG file", "cut jpeg 1 8 8", "merged 5 8 8", "block 1 4 4",
                                          "automatic box 7", "settings 12 0 3 4 2 1 2 5 6 0 0", "delete -1 1 0 1"}));

    Image screen;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &screen)) << run.output;
    ASSERT_EQ(screen.width, kWidth);
    ASSERT_EQ(screen.height, kHeight);
    int wrongPhoto = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 8; x < 16; ++x) wrongPhoto += NearPhoto(screen.At(x, y)) ? 0 : 1;
    EXPECT_EQ(wrongPhoto, 0) << "the JPEG within " << kJpegTolerance << " of its colour";
    EXPECT_EQ(Image_CountWrong(screen, [&](int x, int y) { return x >= 8 && x < 16 && y < 8 ? screen.At(x, y) : ExpectedScreen(x, y); }), 0);

    // The saved frame keeps the GIF's alpha; the transparent column next to
    // the white ones took their colour.
    Image saved;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/icon_saved.png"), &saved));
    ASSERT_EQ(saved.width, 8);
    EXPECT_EQ(Image_CountWrong(saved, [](int x, int) { return x < 3 ? 0u : x == 3 ? 0x00FFFFFFu : kWhite; }), 0);
}

Expr Loaded(const char* key) { return Call("ds_map_find_value", {AsyncLoad(), Str(key)}); }

// The sprite-loaded event's map, and the frame count and width of its sprite.
std::string PrintLoaded()
{
    const Expr id = Loaded("id");
    return Print("loaded", {Loaded("filename"), id, Loaded("http_status"), Loaded("status"), Call("sprite_get_number", {id}),
                            Call("sprite_get_width", {id})});
}

// The frame count that saves the screen and ends the game starts only once
// the expected events have come, however long the workers take.
const std::string kWaitForEvents = Store("n", Int(-1000000)) + Store("seen", Int(0));
std::string CountEvent(int expected)
{
    return Store("seen", {Global("seen").code + "push.i 1\nadd.i.v\n"}) + Global("seen").code + "push.i " + std::to_string(expected) +
           "\nset.i.v {cmp=eq}\nbf notall\n" + Store("n", Int(0)) + "notall: ";
}

// 128 x 32, two frames, one opaque pixel: (70, 5), in frame 1.
std::vector<uint8_t> PairPng()
{
    std::vector<uint32_t> pixels(128 * 32, 0);
    pixels[5 * 128 + 70] = kWhite;
    return EncodePng(128, 32, pixels);
}

TEST_F(DynamicSprites, AsynchronousLoadsEndInTheSpriteLoadedEvent)
{
    folder.Write("pair.png", Bytes(PairPng()));
    // Indices: 1 the prefetched strip, 2 the pair, 3 the strip deleted
    // while its load is pending (the missing file's index is given back).
    const std::string create = Print("missing", {Call("sprite_add_ext", {Str("none.png"), Int(1), Int(0), Int(0), Bool(false)})}) +
                               Store("strip", Call("sprite_add_ext", {Str("strip.png"), Int(4), Int(0), Int(0), Bool(true)})) +
                               Store("pair", Call("sprite_add_ext", {Str("pair.png"), Int(2), Int(0), Int(0), Bool(false)})) +
                               Store("gone", Call("sprite_add_ext", {Str("strip.png"), Int(4), Int(0), Int(0), Bool(false)})) +
                               Do(Call("sprite_delete", {Global("gone")})) +
                               Print("pending", {Call("sprite_get_number", {Global("strip")}), Call("sprite_get_texture", {Global("strip"), Int(0)}),
                                                 Call("sprite_get_uvs", {Global("strip"), Int(0)})});
    // Once every event has come (n counts from 0 again), the loaded strip,
    // whose frames lie on its page only, is duplicated: the copy reads them
    // back. Until then "copy" names the strip itself.
    const std::string duplicate = Global("n").code + "push.i 1\nset.i.v {cmp=eq}\nbf nocopy\n" +
                                  Store("copy", Call("sprite_duplicate", {Global("strip")})) + Print("copy", Sizes(Global("copy"))) + "nocopy: ";
    const std::string draw = duplicate + DrawAt(Global("strip"), 2, 0) + DrawAt(Global("pair"), 1, 16) + DrawAt(Global("copy"), 2, 32);
    WriteGame(kWaitForEvents + create + Store("copy", Global("strip")), draw, PrintLoaded() + CountEvent(4));
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    // A sprite without frames yet names no texture (-1) and lies nowhere on a page.
    EXPECT_TRUE(LinesInOrder(run.output, {"missing ref sprite -1", "pending 0 0xffffffffffffffff [ 0,0,1,1,0,0,1,1 ]", "copy 4 8 8"}));
    std::vector<std::string> events = LinesStartingWith(run.output, {"loaded "});
    std::sort(events.begin(), events.end());
    EXPECT_EQ(events, (std::vector<std::string>{"loaded none.png -1 0 -3 -1 -1", "loaded pair.png 2 200 0 2 64", "loaded strip.png 1 200 0 4 8",
                                                "loaded strip.png 3 200 -2 -1 -1"}))
        << run.output;
    // Frame 1 of the pair is trimmed to its one pixel, placed at (6, 5) of
    // its 64 x 32 frame.
    Image screen;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &screen)) << run.output;
    EXPECT_EQ(Image_CountWrong(screen,
                               [](int x, int y) {
                                   if (y < 8 && (x < 8 || (x >= 32 && x < 40))) return kBlue;
                                   return x == 22 && y == 5 ? kWhite : kBlack;
                               }),
              0);
}

// 16 x 16: an opaque ring over 4..11 whose hole is 6..9, clear around it.
std::vector<uint8_t> RingPng()
{
    std::vector<uint32_t> pixels(16 * 16, 0);
    for (int y = 4; y <= 11; ++y)
        for (int x = 4; x <= 11; ++x)
            if (x < 6 || x > 9 || y < 6 || y > 9) pixels[size_t(y * 16 + x)] = kWhite;
    return EncodePng(16, 16, pixels);
}

std::string SetSelf(const std::string& name, const Expr& value) { return value.code + "pop.v.v $" + name + "$ {imm=-1 noindex}\n"; }

std::vector<Expr> Box(const Expr& s)
{
    return {Call("sprite_get_bbox_left", {s}), Call("sprite_get_bbox_top", {s}), Call("sprite_get_bbox_right", {s}),
            Call("sprite_get_bbox_bottom", {s})};
}

// One 8 x 8 frame filling a page of the given encoded image: the entry's labels.
std::vector<datafile::Label> AddEightByEightPage(datafile::DataFile& file, const std::vector<uint8_t>& page)
{
    datafile::PageEntryRecord frame;
    frame.sourceWidth = frame.sourceHeight = frame.targetWidth = frame.targetHeight = frame.boundingWidth = frame.boundingHeight = 8;
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {frame});
    datafile::TexturePages_AddChunk(file, {{0, 0, page, 8, 8, 0}});
    return entries;
}

// Sprite 0 lies on its page only: 8 x 8, opaque over 1..6, stored with the
// full image's box (mode 1) and its mask; sprite 1 is the vector squares
// (bounds 0..16 x 0..8) on a record of 1 x 1.
void WritePageOnlyGame(const std::string& path, const std::vector<ObjectEventCode>& events)
{
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    std::vector<uint32_t> pixels(64, 0);
    for (int y = 1; y <= 6; ++y)
        for (int x = 1; x <= 6; ++x) pixels[size_t(y * 8 + x)] = kGreen;
    const std::vector<datafile::Label> entries = AddEightByEightPage(file, EncodePng(8, 8, pixels));
    datafile::SpriteRecord page;
    page.name = "spr_page";
    page.width = page.height = 8;
    page.bboxRight = page.bboxBottom = 7;
    page.bboxMode = 1;
    page.frames = {0};
    // One stored mask over the box 0..7: the ink's rows 1..6, columns 1..6.
    page.maskCount = 1;
    page.maskBytes = {0x00, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x7E, 0x00};
    datafile::Sprites_AddChunk(file, {page, vector_sprite_pictures::VectorSquaresSprite()}, entries);
    AddEventObjectRoom(file, events, kWidth, kHeight);
    file.WriteTo(path);
}

// Sprites whose frames lie only on a texture page (loaded by sprite_add_ext,
// or read from the data file) take their automatic boxes and masks from
// the page's pixels, as a sprite_add copy of the same file does from its
// bitmaps; a vector sprite takes the bounds of its shapes.
TEST_F(DynamicSprites, SpritesOnTheirPagesOnlyTakeBoxesAndMasksFromTheirPixels)
{
    folder.Write("ring.png", Bytes(RingPng()));
    const Expr ext = Global("ext"), copy = Global("copy");
    // The instance wears the sprite as its mask: whether the points (1, 1)
    // (outside the ring, inside the data sprite's ink), (5, 5) (on the
    // ring) and (8, 8) (in its hole, outside the data sprite) meet it.
    const auto meets = [](const Expr& s) {
        std::vector<Expr> points;
        for (int p : {1, 5, 8}) points.push_back(Call("collision_point", {Int(p), Int(p), Int(0), Bool(true), Bool(false)}));
        return SetSelf("mask_index", s) + Print("meets", points);
    };
    const auto mask = [](const Expr& s) { return Do(Call("sprite_collision_mask", {s, Bool(false), Int(0), Int(0), Int(0), Int(0), Int(0), Int(0), Int(0)})); };
    const auto mode = [](const Expr& s, int m) { return Do(Call("sprite_set_bbox_mode", {s, Int(m)})); };
    const std::string kHit = "ref instance 100001", kMiss = "ref instance -4";
    const struct {
        const char* what;
        std::string code;
        Expr sprite;
        const char* box;
        std::vector<std::string> met; // at the three points; empty: not asked
    } rows[] = {
        {"loaded", "", ext, "4 4 11 11", {kMiss, kHit, kHit}},
        {"masked", mask(ext), ext, "4 4 11 11", {kMiss, kHit, kMiss}},
        // A new box makes new masks: the page gives none, so the box is solid.
        {"full image", mode(ext, 1), ext, "0 0 15 15", {kHit, kHit, kHit}},
        {"automatic again", mode(ext, 0), ext, "4 4 11 11", {kMiss, kHit, kHit}},
        {"masked again", mask(ext), ext, "4 4 11 11", {kMiss, kHit, kMiss}},
        {"copy masked", mask(copy), copy, "4 4 11 11", {kMiss, kHit, kMiss}},
        {"data sprite stored", "", Int(0), "0 0 7 7", {kHit, kHit, kMiss}},
        // The stored mask was laid over the full image: under the new box
        // it is not read, and the box is solid.
        {"data sprite automatic", mode(Int(0), 0), Int(0), "1 1 6 6", {kHit, kHit, kMiss}},
        {"vector automatic", mode(Int(1), 1) + mode(Int(1), 0), Int(1), "0 0 16 8", {}},
    };
    std::string loaded = Store("ext", Loaded("id")) + SetSelf("x", Int(0)) + SetSelf("y", Int(0));
    std::vector<std::string> expected;
    for (const auto& row : rows) {
        loaded += row.code + Print(row.what, Box(row.sprite));
        expected.push_back(std::string(row.what) + " " + row.box);
        if (row.met.empty()) continue;
        loaded += meets(row.sprite);
        expected.push_back("meets " + row.met[0] + " " + row.met[1] + " " + row.met[2]);
    }
    const std::string create = kWaitForEvents + Store("copy", Add("ring.png", 1)) +
                               Do(Call("sprite_add_ext", {Str("ring.png"), Int(1), Int(0), Int(0), Bool(false)}));
    WritePageOnlyGame(folder.File("game.win"), {{0, 0, create + "exit.i\n"}, {3, 0, kShotAtThreeEndAtFiveStep}, {7, 60, loaded + CountEvent(1) + "exit.i\n"}});
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_EQ(LinesStartingWith(run.output, {"loaded", "masked", "full", "automatic", "copy", "data", "vector", "meets"}), expected) << run.output;
}

// A duplicate takes the source's size, box, flags, origin and frames, but
// starts from a new sprite's playback speed: 30 frames a second.
TEST_F(DynamicSprites, DuplicatesStartAtANewSpritesPlaybackSpeed)
{
    folder.Write("ring.png", Bytes(RingPng()));
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    datafile::SpriteRecord block;
    block.name = "spr_block";
    block.version = 1;
    block.playbackSpeed = 15;
    block.playbackSpeedType = 1;
    block.originX = 1;
    AddSquareSprite(file, block, 4, kBlockColour);
    const Expr added = Global("added");
    const auto speeds = [](const Expr& s) {
        return std::vector<Expr>{Call("sprite_get_speed", {s}), Call("sprite_get_speed_type", {s}), Call("sprite_get_xoffset", {s}),
                                 Call("sprite_get_width", {s})};
    };
    const struct {
        const char* what;
        std::string setup;
        Expr source;
        const char* source_line;
        const char* copy_line;
    } rows[] = {
        {"data sprite", "", Int(0), "15 1 1 4", "30 0 1 4"},
        {"added sprite", Store("added", Add("ring.png", 1)) + Do(Call("sprite_set_speed", {added, Int(12), Int(1)})) +
                             Do(Call("sprite_set_offset", {added, Int(3), Int(0)})), added, "12 1 3 16", "30 0 3 16"},
    };
    std::string create = Store("n", Int(0));
    std::vector<std::string> expected;
    for (const auto& row : rows) {
        create += row.setup + Print(std::string(row.what) + " source", speeds(row.source)) +
                  Print(std::string(row.what) + " copy", speeds(Call("sprite_duplicate", {row.source})));
        expected.push_back(std::string(row.what) + " source " + row.source_line);
        expected.push_back(std::string(row.what) + " copy " + row.copy_line);
    }
    AddEventObjectRoom(file, {{0, 0, create + "exit.i\n"}, {3, 0, kShotAtThreeEndAtFiveStep}}, kWidth, kHeight);
    file.WriteTo(folder.File("game.win"));
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_EQ(LinesStartingWith(run.output, {"data sprite", "added sprite"}), expected) << run.output;
}

TEST_F(DynamicSprites, SurfaceRectanglesBecomeSpritesAndFrames)
{
    // Once, in the first draw: a 4 x 4 surface cleared green with the data
    // block drawn at (2, 2) becomes a sprite; its bottom-right quarter is
    // added as frame 1, stretched to the sprite's 4 x 4.
    const Expr surface = Global("surface"), made = Global("made");
    const std::string once = Store("surface", Call("surface_create", {Int(4), Int(4)})) +
                             Do(Call("surface_set_target", {surface})) + Do(Call("draw_clear", {Int(0x00FF00)})) +
                             Do(Call("draw_sprite", {Int(0), Int(0), Int(2), Int(2)})) + Do(Call("surface_reset_target", {})) +
                             Store("made", Call("sprite_create_from_surface", {surface, Int(0), Int(0), Int(4), Int(4), Int(0), Int(0), Int(0), Int(0)})) +
                             Do(Call("sprite_add_from_surface", {made, surface, Int(2), Int(2), Int(2), Int(2), Int(0), Int(0)})) +
                             Print("made", Sizes(made)) +
                             Print("no width", {Call("sprite_create_from_surface", {surface, Int(0), Int(0), Int(0), Int(4), Int(0), Int(0), Int(0), Int(0)})}) +
                             Store("outside", Call("sprite_create_from_surface", {surface, Int(2), Int(2), Int(4), Int(4), Int(0), Int(0), Int(0), Int(0)})) +
                             Print("outside", Sizes(Global("outside"))) +
                             Store("beyond", Call("sprite_create_from_surface", {surface, Int(10), Int(10), Int(2), Int(3), Int(0), Int(0), Int(0), Int(0)})) +
                             Print("beyond", Sizes(Global("beyond")));
    const std::string draw = Global("made").code + "push.i -1\nset.i.v {cmp=eq}\nbf drawn\n" + once + "drawn: " + DrawAt(made, 0, 0) +
                             DrawAt(made, 1, 8) + DrawAt(Global("outside"), 0, 12);
    WriteGame(Store("made", Int(-1)), draw);
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, {"made 2 4 4", "no width ref sprite -1",
                                          "Trying to grab data from outside surface bounds: x = 2, y = 2, w = 4, h = 4", "outside 1 4 4",
                                          "Trying to grab data from outside surface bounds: x = 10, y = 10, w = 2, h = 3", "beyond 1 2 3"}))
        << run.output;
    Image screen;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &screen)) << run.output;
    // The rectangle sticking out of the surface keeps its size: the block's
    // corner it covers, transparent black beyond the surface's edges (drawn
    // at x 12).
    EXPECT_EQ(Image_CountWrong(screen,
                               [](int x, int y) {
                                   if (y >= 4) return kBlack;
                                   if (x >= 12) return x < 14 && y < 2 ? kBlockColour : kBlack;
                                   if (x >= 8) return kBlockColour;
                                   if (x >= 4) return kBlack;
                                   return x >= 2 && y >= 2 ? kBlockColour : kGreen;
                               }),
              0);
}

// A game whose sprite 0 is one 8 x 8 frame on an embedded page of the
// given encoded image, drawn at (0, 0).
void WritePageGame(const std::string& path, const std::vector<uint8_t>& page)
{
    datafile::DataFile file;
    AddOneRoomGame(file, kWidth, kHeight);
    const std::vector<datafile::Label> entries = AddEightByEightPage(file, page);
    datafile::SpriteRecord sprite;
    sprite.name = "spr_page";
    sprite.width = sprite.height = 8;
    sprite.bboxRight = sprite.bboxBottom = 7;
    sprite.frames = {0};
    datafile::Sprites_AddChunk(file, {sprite}, entries);
    AddOneObjectRoom(file, {Store("n", Int(0)) + "exit.i\n", DrawAt(Int(0), 0, 0) + "exit.i\n", kShotAtThreeEndAtFiveStep}, kWidth, kHeight);
    file.WriteTo(path);
}

TEST_F(DynamicSprites, TexturePagesOfEveryDecodedKindDraw)
{
    std::vector<uint8_t> ops = {0xFE, 0x10, 0x80, 0xF0, 0x7F, 0xFF};
    // A red void-extent ASTC block, four times.
    std::vector<uint8_t> redAstc;
    for (int i = 0; i < 4; ++i) redAstc.insert(redAstc.end(), {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF});
    const struct {
        const char* what;
        std::vector<uint8_t> page;
        uint32_t colour;
        int tolerance;
    } rows[] = {
        {"GIF", EncodeGif(8, 8, {0x000000, 0x30C060}, std::vector<uint8_t>(64, 1), -1), 0xFF30C060u, 0},
        {"compact", CompactImage("fioq", 8, 8, 0, ops), 0xFFF08010u, 0},
        {"compact, bzip2", PackedCompactImage(CompactImage("fioq", 8, 8, 0, ops)), 0xFFF08010u, 0},
        {"JPEG", PhotoJpeg(), 0xFF0A28C8u, kJpegTolerance},
        {"DDS, DXT5", DdsFile("DXT5", 8, 8, EncodeDxt5Blocks(8, 8, std::vector<uint32_t>(64, kRed))), kRed, 0},
        {"DDS, ASTC", DdsFile("\xFF\xFF\xFF\xFF", 8, 8, redAstc), kRed, 0},
    };
    for (const auto& row : rows) {
        WritePageGame(folder.File("game.win"), row.page);
        const ProgramRun run = Run();
        ASSERT_EQ(run.exitCode, 0) << row.what << run.output << folder.Read("errors.txt");
        Image screen;
        ASSERT_TRUE(ReadPng(folder.File("save/TestGame/shot.png"), &screen)) << row.what << run.output;
        int wrong = 0;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t want = x < 8 && y < 8 ? row.colour : kBlack;
                const uint32_t got = screen.At(x, y);
                for (int c = 0; c < 4; ++c) wrong += std::abs(int((got >> (8 * c)) & 0xFF) - int((want >> (8 * c)) & 0xFF)) > row.tolerance ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0) << row.what << " within " << row.tolerance;
    }
}

// The DDS image: 8 x 8, clear left of x 4 and above y 2, red in rows 2
// and 3 and green below them.
uint32_t DdsPixel(int x, int y)
{
    if (x < 4 || y < 2) return 0;
    return y < 4 ? kRed : kGreen;
}

std::vector<uint8_t> Dxt5Dds()
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) pixels.push_back(DdsPixel(x, y));
    return DdsFile("DXT5", 8, 8, EncodeDxt5Blocks(8, 8, pixels));
}

void AnswerImages(const HttpTestRequest& request, int socket)
{
    using Server = LoopbackHttpServer;
    if (request.path == "/strip.png") {
        const std::vector<uint8_t> png = StripPng();
        Server::Send(socket, Server::Response(std::string(png.begin(), png.end())));
    } else if (request.path == "/blocks.dds") {
        const std::vector<uint8_t> dds = Dxt5Dds();
        Server::Send(socket, Server::Response(std::string(dds.begin(), dds.end())));
    } else if (request.path == "/junk") {
        Server::Send(socket, Server::Response("no picture here"));
    } else if (request.path == "/empty") {
        Server::Send(socket, Server::Response(""));
    } else {
        Server::Send(socket, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\nConnection: close\r\n\r\nnot found");
    }
}

TEST_F(DynamicSprites, DownloadsReportLoadedOnlyForAPictureThatCameWithStatus200)
{
    LoopbackHttpServer server(&AnswerImages);
    const std::string base = server.Base();
    // Indices 1..4 from sprite_add, 5 and 6 from sprite_add_ext, 7 a DDS
    // from sprite_add, 8 deleted before its picture came. Failures keep
    // their own statuses, so that a game can tell them from a load.
    const std::string create = Do(Add(base + "/strip.png", 4)) + Do(Add(base + "/junk", 1)) + Do(Add(base + "/missing", 1)) +
                               Do(Add(base + "/empty", 1)) +
                               Do(Call("sprite_add_ext", {Str(base + "/strip.png"), Int(4), Int(0), Int(0), Bool(false)})) +
                               Do(Call("sprite_add_ext", {Str(base + "/missing"), Int(1), Int(0), Int(0), Bool(false)})) +
                               Do(Add(base + "/blocks.dds", 1)) + Store("gone", Add(base + "/strip.png", 4)) +
                               Do(Call("sprite_delete", {Global("gone")}));
    WriteGame(kWaitForEvents + create, "", PrintLoaded() + CountEvent(8));
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    std::vector<std::string> events = LinesStartingWith(run.output, {"loaded "});
    std::sort(events.begin(), events.end());
    const auto line = [&](const std::string& path, const std::string& rest) { return "loaded " + base + path + " " + rest; };
    std::vector<std::string> expected = {line("/strip.png", "1 200 0 4 8"), line("/junk", "2 200 -5 0 1"),     line("/missing", "3 404 -4 0 1"),
                                         line("/empty", "4 200 -1 0 1"),    line("/strip.png", "5 200 0 4 8"), line("/missing", "6 404 -4 0 1"),
                                         line("/blocks.dds", "7 200 0 1 8"), line("/strip.png", "8 200 -3 -1 -1")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(events, expected) << run.output;
    EXPECT_TRUE(LinesInOrder(run.output, {"Failed to decode data in Sprite_Add " + base + "/junk"})) << run.output;
}

TEST_F(DynamicSprites, MergingIntoASpriteOfTheGameDataIsAnUncaughtError)
{
    WriteGame(Store("strip", Add("strip.png", 4)) + Do(Call("sprite_merge", {Int(0), Global("strip")})), "");
    const ProgramRun run = Run();
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string errors = folder.Read("errors.txt");
    EXPECT_NE(errors.find("FATAL ERROR:\n{\n  \"message\":\"sprite_merge() requires the destination sprite to have been either duplicated or "
                          "loaded dynamically\""),
              std::string::npos)
        << errors;
}

// An 8 x 8 ASTC file of 4 x 4 blocks, each a constant colour ("void
// extent" blocks: the marker and no extent, then four 16-bit channels):
// red, green above blue, white.
std::vector<uint8_t> SolidAstc()
{
    std::vector<uint8_t> file = {0x13, 0xAB, 0xA1, 0x5C, 4, 4, 1, 8, 0, 0, 8, 0, 0, 1, 0, 0};
    const uint32_t colours[4] = {kRed, kGreen, kBlue, kWhite};
    for (uint32_t c : colours) {
        file.insert(file.end(), {0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        for (int channel = 0; channel < 4; ++channel) {
            const uint8_t v = uint8_t(c >> (8 * channel));
            file.insert(file.end(), {v, v});
        }
    }
    return file;
}

uint32_t AstcPixel(int x, int y)
{
    const uint32_t colours[4] = {kRed, kGreen, kBlue, kWhite};
    return colours[(y / 4) * 2 + x / 4];
}

// The same image as plain texels under a "DX10" header of another DXGI
// format (28, four bytes a texel), which reads as rgba8.
std::vector<uint8_t> Rgba8Dds()
{
    std::vector<uint8_t> payload(20, 0);
    payload[0] = 28;
    payload[12] = 1;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 4; ++c) payload.push_back(uint8_t(DdsPixel(x, y) >> (8 * c)));
    return DdsFile("DX10", 8, 8, payload);
}

// Without a device (no frames run) the blocks still make the sprite and
// its box; the page waits for a device that never comes.
TEST_F(DynamicSprites, DdsSpritesLoadWithoutADevice)
{
    folder.Write("blocks.dds", Bytes(Dxt5Dds()));
    WriteGame(Store("dds", Add("blocks.dds", 1)) +
                  Print("headless", {Call("sprite_get_width", {Global("dds")}), Call("sprite_get_bbox_left", {Global("dds")}),
                                     Call("sprite_get_bbox_top", {Global("dds")})}),
              "");
    const ProgramRun run = Run(true);
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, {"headless 8 4 2"})) << run.output;
}

// Block data without a decoder here: a "DX10" header naming BC7 (DXGI
// format 98) and four blocks.
std::vector<uint8_t> Bc7Dds()
{
    std::vector<uint8_t> payload(20 + 4 * 16, 0);
    payload[0] = 98;
    payload[12] = 1;
    return DdsFile("DX10", 8, 8, payload);
}

TEST_F(DynamicSprites, DdsAndAstcImagesBecomeSpritesDrawnFromTheirBlocksWithTheBoxOfTheirPixels)
{
    const std::vector<uint8_t> dds = Dxt5Dds();
    folder.Write("blocks.dds", Bytes(dds));
    folder.Write("bptc.dds", Bytes(Bc7Dds()));
    folder.Write("texels.dds", Bytes(Rgba8Dds()));
    folder.Write("solid.astc", Bytes(SolidAstc()));
    // The same blocks in a DDS whose code is the value -1 (format 17).
    const std::vector<uint8_t> astcFile = SolidAstc();
    folder.Write("astc.dds", Bytes(DdsFile("\xFF\xFF\xFF\xFF", 8, 8, std::vector<uint8_t>(astcFile.begin() + 16, astcFile.end()))));
    const Expr sprite = Global("dds"), copy = Global("copy"), bptc = Global("bptc"), texels = Global("texels"), astc = Global("astc"),
               astcDds = Global("astcdds"), surface = Global("surface");
    const auto box = [](const Expr& s) {
        return std::vector<Expr>{Call("sprite_get_number", {s}),      Call("sprite_get_width", {s}),      Call("sprite_get_height", {s}),
                                 Call("sprite_get_bbox_left", {s}),   Call("sprite_get_bbox_top", {s}),   Call("sprite_get_bbox_right", {s}),
                                 Call("sprite_get_bbox_bottom", {s})};
    };
    const std::string create = Store("dds", Add("blocks.dds", 1)) + Print("dds", box(sprite)) + Store("copy", Call("sprite_duplicate", {sprite})) +
                               Print("copy", box(copy)) + Do(Call("sprite_save", {sprite, Int(0), Str("dds_saved.png")})) +
                               Store("bptc", Add("bptc.dds", 1)) + Print("bptc", box(bptc)) +
                               Store("texels", Add("texels.dds", 1)) + Print("texels", box(texels)) +
                               Store("astc", Add("solid.astc", 1)) + Print("astc", box(astc)) + Store("astcdds", Add("astc.dds", 1)) +
                               Print("astc dds", box(astcDds)) +
                               Do(Call("sprite_save", {bptc, Int(0), Str("bptc_saved.png")})) +
                               Do(Call("sprite_collision_mask", {bptc, Bool(true), Int(0), Int(0), Int(0), Int(0), Int(0), Int(0), Int(0)})) +
                               Print("bptc mask", box(bptc)) +
                               Do(Call("sprite_collision_mask", {sprite, Bool(true), Int(0), Int(0), Int(0), Int(0), Int(0), Int(0), Int(0)})) +
                               Print("dds mask", box(sprite)) +
                               Print("replaced", {Call("sprite_replace", {Int(0), Str("blocks.dds"), Int(1), Int(0), Int(0), Int(2), Int(3)})}) +
                               Print("sprite 0", box(Int(0))) + Print("origin", {Call("sprite_get_xoffset", {Int(0)}), Call("sprite_get_yoffset", {Int(0)})}) +
                               Store("surface", Call("surface_create", {Int(40), Int(8)}));
    // Into a surface cleared blue: the DXT5 sprite at 0, its copy at 8, the
    // texels at 16, the ASTC blocks at 24 and the same in a DDS at 32.
    const std::string draw = Do(Call("surface_set_target", {surface})) + Do(Call("draw_clear", {Int(0xFF0000)})) + DrawAt(sprite, 0, 0) +
                             DrawAt(copy, 0, 8) + DrawAt(texels, 0, 16) + DrawAt(astc, 0, 24) + DrawAt(astcDds, 0, 32) +
                             Do(Call("surface_reset_target", {})) +
                             Do(Call("surface_save", {surface, Str("dds_surface.png")}));
    WriteGame(create, draw);
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, {"dds 1 8 8 4 2 7 7", "copy 1 8 8 4 2 7 7", "bptc 1 8 8 0 0 7 7", "texels 1 8 8 4 2 7 7", "astc 1 8 8 0 0 7 7", "astc dds 1 8 8 0 0 7 7",
                                          "sprite_save() failed - no bitmap data available", "bptc mask 1 8 8 0 0 7 7", "dds mask 1 8 8 4 2 7 7",
                                          "replaced ref sprite __newsprite1", "sprite 0 1 8 8 4 2 7 7", "origin 2 3"}))
        << run.output;

    Image drawn;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/dds_surface.png"), &drawn)) << run.output;
    ASSERT_EQ(drawn.width, 40);
    EXPECT_EQ(Image_CountWrong(drawn,
                               [](int x, int y) {
                                   if (x >= 24) return AstcPixel(x % 8, y);
                                   const uint32_t p = DdsPixel(x % 8, y);
                                   return p == 0 ? kBlue : p;
                               }),
              0);
    Image saved;
    ASSERT_TRUE(ReadPng(folder.File("save/TestGame/dds_saved.png"), &saved)) << run.output;
    ASSERT_EQ(saved.width, 8);
    EXPECT_EQ(Image_CountWrong(saved, [](int x, int y) { return DdsPixel(x, y); }), 0);
}

TEST_F(DynamicSprites, DamagedDdsAndUndrawableImagesAreRefusedWithTheIndexGivenBack)
{
    const std::vector<uint8_t> good = Dxt5Dds();
    const auto with = [&good](size_t at, uint32_t value) {
        std::vector<uint8_t> d = good;
        std::memcpy(&d[at], &value, 4);
        return d;
    };
    const std::vector<uint8_t> astc = SolidAstc();
    std::vector<uint8_t> wideBlocks = astc;
    wideBlocks[4] = wideBlocks[5] = 6;
    const struct {
        const char* file;
        std::vector<uint8_t> data;
    } rows[] = {
        {"cut.dds", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"header.dds", std::vector<uint8_t>(good.begin(), good.begin() + 100)},
        {"zero.dds", with(16, 0)},
        {"huge.dds", with(12, 70000)},
        {"mips.dds", with(28, 4)},
        {"dxt1.dds", with(84, 0x31545844u)},
        {"cut.astc", std::vector<uint8_t>(astc.begin(), astc.end() - 1)},
        {"header.astc", std::vector<uint8_t>(astc.begin(), astc.begin() + 15)},
        {"wide.astc", wideBlocks},
    };
    std::string create;
    for (const auto& row : rows) {
        folder.Write(row.file, Bytes(row.data));
        // Loaded before the label, so that a note of the load comes first.
        create += Store("loaded", Add(row.file, 1)) + Print(row.file, {Global("loaded")});
    }
    // Every refused load gave its index back: the next one is the first new.
    // The asynchronous path takes no DDS data: its event says it did not decode.
    folder.Write("blocks.dds", Bytes(good));
    create += Print("next", {Call("sprite_duplicate", {Int(0)})}) +
              Print("ext", {Call("sprite_add_ext", {Str("blocks.dds"), Int(1), Int(0), Int(0), Bool(false)})});
    WriteGame(kWaitForEvents + create, "", PrintLoaded() + CountEvent(1));
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    std::vector<std::string> expected;
    for (const auto& row : rows) expected.push_back(std::string(row.file) + " ref sprite -1");
    expected.insert(expected.end() - 1, "Sprite load :: ASTC images need blocks of 4 x 4 texels");
    expected.insert(expected.end(), {"next ref sprite __newsprite1", "ext ref sprite __newsprite2", "loaded blocks.dds 2 200 -5 0 1"});
    EXPECT_TRUE(LinesInOrder(run.output, expected)) << run.output;
}

TEST_F(DynamicSprites, BuiltinsThatReadPixelsRefuseBlocksWithoutADecoder)
{
    folder.Write("bptc.dds", Bytes(Bc7Dds()));
    const Expr bptc = Global("bptc"), copy = Global("copy");
    const std::string kFormat = "GenerateBitmapDataForFrame() - can't use texture with format surface_unknown, must be surface_rgba8unorm";
    const struct {
        const char* what;
        std::string script;
        std::string message;
    } rows[] = {
        {"merged into a copy", Do(Call("sprite_merge", {copy, bptc})), kFormat},
        {"merged into", Do(Call("sprite_merge", {bptc, copy})), kFormat},
        {"given a frame from a surface",
         Do(Call("sprite_add_from_surface", {bptc, Call("surface_create", {Int(8), Int(8)}), Int(0), Int(0), Int(8), Int(8), Int(0), Int(0)})),
         "sprite_add_from_surface() requires the destination sprite to have been duplicated"},
        {"re-alphaed", Do(Call("sprite_set_alpha_from_sprite", {bptc, copy})),
         "sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated"},
        {"lending its alpha", Do(Call("sprite_set_alpha_from_sprite", {copy, bptc})),
         "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated"},
    };
    for (const auto& row : rows) {
        WriteGame(Store("copy", Call("sprite_duplicate", {Int(0)})) + Store("bptc", Add("bptc.dds", 1)) + row.script, "");
        const ProgramRun run = Run();
        EXPECT_EQ(run.exitCode, 1) << row.what << run.output;
        const std::string errors = folder.Read("errors.txt");
        EXPECT_NE(errors.find("FATAL ERROR:\n{\n  \"message\":\"" + row.message + "\""), std::string::npos) << row.what << errors;
    }
}

// Shape files go to the shape reader, which refuses every payload until
// vector sprites exist; a skeleton file without its atlas, or whose text
// the kit refuses, goes on as an image that does not decode.
TEST_F(DynamicSprites, ShapeFilesAndBrokenSkeletonFilesFailToLoad)
{
    folder.Write("shape.zbs", std::string(64, '\x01'));
    folder.Write("SHAPE.ZBS", std::string(64, '\x01'));
    folder.Write("skeleton.json", "{\"skeleton\":{},\"bones\":[]}");
    // With its atlas beside it the skeleton's texts are read, and the
    // slot's missing bone is the reader's error.
    folder.Write("hero.atlas", "hero.png\nsize: 4,4\n");
    folder.Write("hero.json", "{\"bones\":[],\"slots\":[{\"name\":\"s\",\"bone\":\"x\"}]}");
    const std::string create =
        Print("shape", {Add("shape.zbs", 1)}) + Print("upper case", {Add("SHAPE.ZBS", 1)}) + Print("skeleton", {Add("skeleton.json", 1)}) +
        Print("with atlas", {Add("hero.json", 1)}) +
        Print("shape ext", {Call("sprite_add_ext", {Str("shape.zbs"), Int(1), Int(0), Int(0), Bool(false)})}) +
        Print("next", {Call("sprite_duplicate", {Int(0)})});
    WriteGame(create, "", PrintLoaded());
    const ProgramRun run = Run();
    ASSERT_EQ(run.exitCode, 0) << run.output << folder.Read("errors.txt");
    EXPECT_TRUE(LinesInOrder(run.output, {"shape ref sprite -1", "upper case ref sprite -1", "skeleton ref sprite -1", "shape ext ref sprite -1",
                                          "next ref sprite __newsprite1", "loaded shape.zbs -1 0 -4 -1 -1"}))
        << run.output;
    const std::string error = "Error: slot bone not found: x\n";
    const size_t at = run.output.find(error);
    EXPECT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(at, run.output.rfind(error)) << "only the skeleton with its atlas gets as far as the reader";
    EXPECT_LT(run.output.find("skeleton ref sprite -1"), at);
    EXPECT_GT(run.output.find("shape ext ref sprite -1"), at);
    EXPECT_NE(run.output.find("with atlas"), std::string::npos);
}

} // namespace dynamic_sprites_programs
