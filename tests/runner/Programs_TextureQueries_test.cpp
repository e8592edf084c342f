// Texture and tile-set queries end to end: a global script reads where a
// trimmed frame lies on its page through its sprite and through its texture
// handle, the fallbacks of values that name no texture, and a tile set's
// description, a skeleton sprite's atlas, names, bones and slots, and stops
// at the queries' errors.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "datafile/Backgrounds.h"
#include "datafile/Sprites.h"
#include "datafile/Textures.h"
#include "runner/GameFixture.h"
#include "runner/ThrowingProgram.h"

namespace programs_texture_queries {

// Sprite 0: one 20 x 20 frame whose 16 x 16 trimmed image sits at (2, 3)
// and lies at (32, 0) on a 64 x 32 page; sprite 1 has no frames. Tile set 0: six tiles of three
// frames each; tiles 3 and 4 are animated.
void AddTextures(datafile::DataFile& file)
{
    datafile::PageEntryRecord frame;
    frame.sourceX = 32;
    frame.sourceWidth = frame.sourceHeight = 16;
    frame.targetX = 2;
    frame.targetY = 3;
    frame.targetWidth = frame.targetHeight = 16;
    frame.boundingWidth = frame.boundingHeight = 20;
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {frame});
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodeFlatPng(64, 32, 0xFF0000FFu), 64, 32, 0}});
    datafile::SpriteRecord sprite;
    sprite.name = "spr_trimmed";
    sprite.width = sprite.height = 20;
    sprite.bboxRight = sprite.bboxBottom = 19;
    sprite.frames = {0};
    datafile::SpriteRecord empty;
    empty.name = "spr_empty";
    empty.width = empty.height = 8;
    datafile::Sprites_AddChunk(file, {sprite, empty}, entries);
    datafile::TileSetRecord tiles;
    tiles.name = "ts_animated";
    tiles.tileWidth = tiles.tileHeight = 8;
    tiles.columns = 3;
    tiles.tileCount = 6;
    tiles.frameCount = 3;
    tiles.frameLength = 250000;
    tiles.frameTable = {0, 0, 0, 1, 1, 1, 2, 2, 0, 3, 1, 0, 4, 5, 0, 5, 0, 0};
    datafile::Backgrounds_AddChunk(file, {tiles});
}

std::string RunQueries(const std::vector<Expr>& values) { return MessageOf(ReportOf(RunThrowingGame({ThrowValues(values), {}, {}, {}, AddTextures}))); }

Expr Field(const Expr& s, const std::string& key) { return Call("variable_struct_get", {s, Str(key)}); }

TEST(TextureQueriesProgram, FramesAndTexturesTellWhereTheyLieOnTheirPage)
{
    const Expr handle = Call("sprite_get_texture", {Int(0), Int(0)});
    EXPECT_EQ(RunQueries({Call("sprite_get_uvs", {Int(0), Int(0)}), Call("texture_get_uvs", {handle}),
                   // A page index is no entry; -1 and a number the runtime
                   // never handed out name no texture.
                   Call("texture_get_uvs", {Int(0)}), Call("texture_get_uvs", {Int(123456)}), Call("texture_get_width", {Int(-1)}),
                   Call("texture_get_height", {Int(-1)}), Call("texture_get_width", {Real(123456789)}),
                   Call("texture_preload", {Int(123456789)}), Call("texture_set_priority", {Int(99), Int(2)}), Call("texture_global_scale", {Int(4)})}),
              Report("[ 0.50,0,0.75,0.50,2,3,0.80,0.80 ],[ 0.50,0,0.75,0.50,2,3,0.80,0.80 ],[ 0,0,1,1,0,0,1,1 ],[ 0,0,1,1,0,0,1,1 ],1,1,1,"
                     "undefined,undefined,undefined"));
}

TEST(TextureQueriesProgram, SpriteInfoListsTheKeysInOrderWithTheFramesPlacement)
{
    // Every key of the table, in its order (the struct's own order is not
    // visible to scripts); the data file's defaults give speed 30 and
    // precise masks, and the first page is texture 1.
    const Expr info = Call("sprite_get_info", {Int(0)});
    std::vector<Expr> values;
    for (const char* key : {"width", "height", "xoffset", "yoffset", "transparent", "smooth", "preload", "type", "bbox_left", "bbox_top",
                            "bbox_right", "bbox_bottom", "name", "num_subimages", "frame_speed", "frame_type", "use_mask", "rotated_bounds",
                            "num_masks", "frames", "nineslice", "messages", "frame_info"})
        values.push_back(Field(info, key));
    EXPECT_EQ(RunQueries(values), Report("20,20,0,0,1,0,1,0,0,0,19,19,\"spr_trimmed\",1,30,0,1,0,0,[ { x : 32, y : 0, w : 16, h : 16, x_offset : 2, "
                                         "y_offset : 3, crop_width : 16, crop_height : 16, original_width : 20, original_height : 20, texture : 1 } ],"
                                         "undefined,undefined,undefined"));
    // A bitmap sprite without frames: no frame structs, the real 0.
    const Expr empty = Call("sprite_get_info", {Int(1)});
    EXPECT_EQ(RunQueries({Field(empty, "num_subimages"), Field(empty, "frames"), Field(empty, "messages")}), Report("0,0,undefined"));
    // A sprite made at run time and deleted again.
    const std::string deleted = Do(Call("sprite_duplicate", {Int(0)})) + Do(Call("sprite_delete", {Int(2)})) + ThrowValues({Call("sprite_get_info", {Int(2)})});
    const std::string refused = "sprite_get_info argument 1 invalid reference to (sprite) - requested 2 max is 3";
    EXPECT_EQ(MessageOf(ReportOf(RunThrowingGame({deleted, {}, {}, {}, AddTextures}))).substr(0, refused.size()), refused);
}

// Sprite 0 "spr_skel": a skeleton on two atlas pages (the second
// premultiplied), drawn from page entries on the data file's pages 1 and 0;
// bones, slots and skins cover a root, a dark colour, a slot without a
// setup attachment and entry names shared by two skins. Sprite 1
// "spr_bare": one root bone and nothing else.
constexpr char kTwoPageAtlas[] =
    "one.png\n"
    "size: 4, 4\n"
    "red\n"
    "  xy: 0, 0\n"
    "  size: 4, 4\n"
    "\n"
    "two.png\n"
    "size: 4, 4\n"
    "pma: true\n"
    "green\n"
    "  xy: 0, 0\n"
    "  size: 4, 4\n";

constexpr char kInfoSkeleton[] = R"({
  "bones": [ {"name": "root", "length": 3},
             {"name": "arm", "parent": "root", "length": 5, "x": 8, "y": -2, "rotation": 30, "scaleX": 2, "scaleY": 0.5} ],
  "slots": [ {"name": "body", "bone": "root", "attachment": "red", "color": "ff000080", "blend": "additive"},
             {"name": "hand", "bone": "arm", "dark": "00ff00", "blend": "screen"},
             {"name": "spare", "bone": "arm"} ],
  "skins": [ {"name": "default", "attachments": {"body": {"red": {}, "blue": {"path": "red"}}, "hand": {"green": {}}}},
             {"name": "alt", "attachments": {"body": {"red": {"path": "green"}, "Zed": {"path": "red"}}}} ],
  "animations": { "zap": {}, "idle": {} }
})";

void AddSkeletons(datafile::DataFile& file)
{
    datafile::PageEntryRecord first, second;
    first.sourceWidth = first.sourceHeight = first.targetWidth = first.targetHeight = first.boundingWidth = first.boundingHeight = 4;
    second = first;
    first.page = 1;
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, {first, second});
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodeFlatPng(4, 4, 0xFF00FF00u), 4, 4, 0},
                                           {0, 0, EncodeFlatPng(4, 4, 0xFF0000FFu), 4, 4, 0}});
    // Atlas page i is drawn from frame i's page entry.
    auto skeleton = [](const char* name, const char* json, const std::string& atlas, std::vector<int32_t> frames) {
        datafile::SpriteRecord sprite;
        sprite.name = name;
        sprite.version = 3;
        sprite.kind = 2;
        datafile::SkeletonPayload payload;
        payload.json = json;
        payload.atlas = atlas;
        payload.pages.assign(frames.size(), {4, 4, 0});
        sprite.frames = std::move(frames);
        sprite.skeleton = payload;
        return sprite;
    };
    const std::string twoPages = kTwoPageAtlas;
    const std::string onePage = twoPages.substr(0, twoPages.find("\n\n") + 1);
    datafile::Sprites_AddChunk(file,
                               {skeleton("spr_skel", kInfoSkeleton, twoPages, {0, 1}),
                                skeleton("spr_bare", R"({"bones": [{"name": "root"}]})", onePage, {1})},
                               entries);
}

// The values of the keys, in their order, of each struct; first how many
// keys it has (so a key set to undefined counts, and no key is extra).
std::vector<Expr> Fields(const Expr& s, const std::vector<const char*>& keys)
{
    std::vector<Expr> values = {Call("variable_struct_names_count", {s})};
    for (const char* key : keys) values.push_back(Field(s, key));
    return values;
}

TEST(TextureQueriesProgram, SpriteInfoOfASkeletonListsItsAtlasAnimationsSkinsBonesAndSlots)
{
    const Expr skel = Call("sprite_get_info", {Int(0)});
    const Expr bare = Call("sprite_get_info", {Int(1)});
    auto element = [](const Expr& info, const char* list, int i) { return Call("array_get", {Field(info, list), Int(i)}); };
    const std::vector<const char*> bone = {"parent", "name",    "index",   "length",  "x",       "y",
                                           "rotation", "scale_x", "scale_y", "shear_x", "shear_y", "transform_mode"};
    const std::vector<const char*> slot = {"name", "index", "bone", "attachment", "red", "green", "blue", "alpha", "blend_mode"};
    const std::vector<const char*> dark = {"dark_red", "dark_green", "dark_blue", "dark_alpha", "attachments"};
    std::vector<const char*> darkSlot = slot, plainSlot = slot;
    darkSlot.insert(darkSlot.end(), dark.begin(), dark.end());
    plainSlot.push_back("attachments");
    // The whole message of an uncaught error is kept to 1 KB: one run for
    // each part.
    const struct {
        const char* part;
        std::vector<Expr> values;
        std::string results;
    } cases[] = {
        {"skeleton keys",
         {Field(skel, "type"), Field(skel, "num_subimages"), Field(skel, "frames"), Field(skel, "num_atlas"), Field(skel, "atlas_textures"),
          Field(skel, "premultiplied"), Field(skel, "animation_names"), Field(skel, "skin_names"), Length(Field(skel, "bones")),
          Length(Field(skel, "slots"))},
         "2,2147483647,undefined,2,[ 2,1 ],1,[ \"zap\",\"idle\" ],[ \"default\",\"alt\" ],2,3"},
        {"bones", Fields(element(skel, "bones", 0), bone), "12,undefined,\"root\",0,3,0,0,0,1,1,0,0,0"},
        {"child bone", Fields(element(skel, "bones", 1), bone), "12,\"root\",\"arm\",1,5,8,-2,30,2,0.50,0,0,0"},
        {"slot", Fields(element(skel, "slots", 0), plainSlot), "10,\"body\",0,\"root\",\"red\",1,0,0,0.50,1,[ \"Zed\",\"blue\",\"red\" ]"},
        {"dark slot", Fields(element(skel, "slots", 1), darkSlot), "14,\"hand\",1,\"arm\",\"\",1,1,1,1,3,0,1,0,1,[ \"green\" ]"},
        {"slot without attachments", Fields(element(skel, "slots", 2), plainSlot), "10,\"spare\",2,\"arm\",\"\",1,1,1,1,0,[  ]"},
        {"bare skeleton",
         {Field(bare, "num_atlas"), Field(bare, "atlas_textures"), Field(bare, "premultiplied"), Field(bare, "animation_names"),
          Field(bare, "skin_names"), Length(Field(bare, "bones")), Field(bare, "slots"), Field(element(bare, "bones", 0), "name")},
         "1,[ 1 ],0,0,0,1,0,\"root\""},
    };
    for (const auto& c : cases) {
        const ProgramRun run = RunThrowingGame({ThrowValues(c.values), {}, {}, {}, AddSkeletons});
        EXPECT_EQ(MessageOf(ReportOf(run)), Report(c.results)) << c.part << "\n" << run.output;
    }
}

TEST(TextureQueriesProgram, TileSetsDescribeTheirAnimatedTiles)
{
    const Expr info = Call("tileset_get_info", {Int(0)});
    EXPECT_EQ(RunQueries({Call("tileset_get_name", {Int(0)}), Call("tileset_get_name", {Int(9)}), Call("tileset_get_info", {Int(9)}),
                   Field(info, "tile_count"), Field(info, "frame_count"), Field(info, "frame_length_ms"), Field(info, "tile_columns"),
                   Field(info, "frames"), Call("tileset_get_uvs", {Int(0)})}),
              Report("\"ts_animated\",\"<undefined>\",undefined,6,3,250,3,{ 3 : [ 3,1 ], 4 : [ 4,5 ] },[ 0,0,1,1,0,0,1,1 ]"));
}

TEST(TextureQueriesProgram, QueriesStopAtTheirErrors)
{
    const struct {
        Expr call;
        std::string message;
    } cases[] = {
        {Call("tileset_get_texture", {Int(99)}), "Trying to get texture from non-existing tileset."},
        {Call("tileset_get_uvs", {Int(-1)}), "Trying to get texture from non-existing tileset."},
        {Call("texture_global_scale", {Int(3)}), "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)"},
        {Call("texture_global_scale", {Int(0)}), "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)"},
    };
    for (const auto& c : cases) EXPECT_EQ(RunQueries({c.call}).substr(0, c.message.size()), c.message) << c.call.code;
}

} // namespace programs_texture_queries
