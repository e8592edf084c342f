// Sprite outlines end to end: sprite_get_convex_hull called by name from the
// bytecode of a data file whose sprites have alpha shapes, run by
// `quarnel`; the results are thrown uncaught and read from the report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/ThrowingGame.h"

namespace programs_convex_hull {

constexpr uint32_t kOpaque = 0xFFFFFFFFu;
constexpr int kPageWidth = 32;
constexpr int kHeight = 5;

struct Shape {
    const char* name;
    int left, width, height; // the frame on the page
    int origin;              // at (origin, origin)
    bool (*opaque)(int x, int y);
};

// Sprites 0 to 4 side by side on one 32 x 5 page: a plus sign of one-pixel
// arms (origin at its centre), one opaque pixel, a clear square, a
// trapezoid whose bottom edge (the hull's closing edge) is its shortest,
// and a solid 10 x 5 rectangle.
const Shape kShapes[] = {
    {"spr_plus", 0, 5, 5, 2, [](int x, int y) { return x == 2 || y == 2; }},
    {"spr_dot", 6, 1, 1, 0, [](int, int) { return true; }},
    {"spr_clear", 8, 5, 5, 0, [](int, int) { return false; }},
    {"spr_trapezoid", 14, 6, 5, 0, [](int x, int y) { return y < 4 || x == 2 || x == 3; }},
    {"spr_rectangle", 21, 10, 5, 0, [](int, int) { return true; }},
};

void AddShapeSprites(datafile::DataFile& file)
{
    std::vector<uint32_t> pixels(size_t(kPageWidth * kHeight), 0);
    std::vector<datafile::PageEntryRecord> frames;
    std::vector<std::optional<datafile::SpriteRecord>> sprites;
    for (const Shape& shape : kShapes) {
        for (int y = 0; y < shape.height; ++y) {
            for (int x = 0; x < shape.width; ++x) pixels[size_t(y * kPageWidth + shape.left + x)] = shape.opaque(x, y) ? kOpaque : 0;
        }
        datafile::PageEntryRecord frame;
        frame.sourceX = int16_t(shape.left);
        frame.sourceWidth = frame.targetWidth = frame.boundingWidth = int16_t(shape.width);
        frame.sourceHeight = frame.targetHeight = frame.boundingHeight = int16_t(shape.height);
        frames.push_back(frame);
        datafile::SpriteRecord sprite;
        sprite.name = shape.name;
        sprite.width = shape.width;
        sprite.height = shape.height;
        sprite.bboxRight = shape.width - 1;
        sprite.bboxBottom = shape.height - 1;
        sprite.originX = sprite.originY = shape.origin;
        sprite.frames = {int(sprites.size())};
        sprites.push_back(sprite);
    }
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(file, frames);
    datafile::TexturePages_AddChunk(file, {{0, 0, EncodePng(kPageWidth, kHeight, pixels), kPageWidth, kHeight, 0}});
    datafile::Sprites_AddChunk(file, sprites, entries);
}

Expr Hull(std::vector<Expr> args) { return Call("sprite_get_convex_hull", args); }

TEST(ConvexHullProgram, OutlinesOfOpaquePixelsRelativeToTheOrigin)
{
    const struct {
        const char* title;
        std::vector<Expr> values;
        std::string message;
    } cases[] = {
        {"a single pixel at the origin, the plus sign's corners, merged to three points",
         {Hull({Int(1)}), Hull({Int(0)}), Hull({Int(0), Int(3)}), Hull({Int(0), Int(4)}), Hull({Int(0), Int(0)})},
         Report("[ 0,0 ],[ 0,2,2,0,0,-2,-2,0 ],[ 1,1,0,-2,-2,0 ],[ 0,2,2,0,0,-2,-2,0 ],[ 0,2,2,0,0,-2,-2,0 ]")},
        {"points along an edge are left out; the first of equal shortest edges merges",
         {Hull({Int(4)}), Hull({Int(4), Int(3)})}, Report("[ 9,4,9,0,0,0,0,4 ],[ 9,2,0,0,0,4 ]")},
        {"a shortest closing edge merges into the last point, and the edges beside it are measured again",
         {Hull({Int(3)}), Hull({Int(3), Int(5)}), Hull({Int(3), Int(4)})},
         Report("[ 3,4,5,3,5,0,0,0,0,3,2,4 ],[ 5,3,5,0,0,0,0,3,2.50,4 ],[ 5,3,5,0,0,0,1.25,3.50 ]")},
        {"undefined arguments count as absent",
         {Hull({Int(0), Undefined(), Undefined()}), Hull({Int(0), Undefined(), Int(0)})}, Report("[ 0,2,2,0,0,-2,-2,0 ],[ 0,2,2,0,0,-2,-2,0 ]")},
        {"no outline: a clear frame, a missing sprite, a frame outside the sprite's",
         {Hull({Int(2)}), Hull({Int(99)}), Hull({Int(-1)}), Hull({Int(0), Int(-1), Int(1)}), Hull({Int(0), Int(-1), Int(-1)})},
         Report("[  ],[  ],[  ],[  ],[  ]")},
        {"five arguments", {Hull({Int(0), Int(0), Int(0), Int(0), Int(0)})}, "sprite_get_convex_hull takes 1,2 or 3 parameters, called with 5\n"},
        {"no argument", {Hull({})}, "sprite_get_convex_hull takes 1,2 or 3 parameters, called with 0\n"},
    };
    for (const auto& row : cases) {
        ThrowingGame game;
        game.global = ThrowValues(row.values);
        game.addChunks = AddShapeSprites;
        const ProgramRun run = RunThrowingGame(game);
        EXPECT_EQ(MessageOf(ReportOf(run)), row.message) << row.title << "\n" << run.output;
    }
}

} // namespace programs_convex_hull
