// Texture and tile-set queries end to end: a global script reads where a
// trimmed frame lies on its page through its sprite and through its texture
// handle, the fallbacks of values that name no texture, and a tile set's
// description, and stops at the queries' errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/Backgrounds.h"
#include "datafile/Sprites.h"
#include "datafile/Textures.h"
#include "runner/GameFixture.h"
#include "runner/ThrowingProgram.h"

namespace programs_texture_queries {

// Sprite 1: one 20 x 20 frame whose 16 x 16 trimmed image sits at (2, 3)
// and lies at (32, 0) on a 64 x 32 page; sprite 0 has no frames. Tile set 0: six tiles of three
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
    // The frameless sprite goes first: as the chunk's last record its empty
    // frame list would end the chunk.
    datafile::Sprites_AddChunk(file, {empty, sprite}, entries);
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
    const Expr handle = Call("sprite_get_texture", {Int(1), Int(0)});
    EXPECT_EQ(RunQueries({Call("sprite_get_uvs", {Int(1), Int(0)}), Call("texture_get_uvs", {handle}),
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
    const Expr info = Call("sprite_get_info", {Int(1)});
    std::vector<Expr> values;
    for (const char* key : {"width", "height", "xoffset", "yoffset", "transparent", "smooth", "preload", "type", "bbox_left", "bbox_top",
                            "bbox_right", "bbox_bottom", "name", "num_subimages", "frame_speed", "frame_type", "use_mask", "rotated_bounds",
                            "num_masks", "frames", "nineslice", "messages", "frame_info"})
        values.push_back(Field(info, key));
    EXPECT_EQ(RunQueries(values), Report("20,20,0,0,1,0,1,0,0,0,19,19,\"spr_trimmed\",1,30,0,1,0,0,[ { x : 32, y : 0, w : 16, h : 16, x_offset : 2, "
                                         "y_offset : 3, crop_width : 16, crop_height : 16, original_width : 20, original_height : 20, texture : 1 } ],"
                                         "undefined,undefined,undefined"));
    // A bitmap sprite without frames: no frame structs, the real 0.
    const Expr empty = Call("sprite_get_info", {Int(0)});
    EXPECT_EQ(RunQueries({Field(empty, "num_subimages"), Field(empty, "frames"), Field(empty, "messages")}), Report("0,0,undefined"));
    // A sprite made at run time and deleted again.
    const std::string deleted = Do(Call("sprite_duplicate", {Int(1)})) + Do(Call("sprite_delete", {Int(2)})) + ThrowValues({Call("sprite_get_info", {Int(2)})});
    const std::string refused = "sprite_get_info argument 1 invalid reference to (sprite) - requested 2 max is 3";
    EXPECT_EQ(MessageOf(ReportOf(RunThrowingGame({deleted, {}, {}, {}, AddTextures}))).substr(0, refused.size()), refused);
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
