// The vector sprites of the end-to-end programs and the pictures they draw.
// "spr_vector" (kind 3) is an 8 x 8 red square beside an 8 x 8 square
// whose points carry colours, blue on the left, green on the right.
// "spr_shape" (kind 1, in twips) shows a frame whose first object masks
// the left half for the green square after it; a red bar at depth 3 lies
// past the mask and draws everywhere.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/PixelColours.h"
#include "common/PngImage.h"
#include "datafile/Sprites.h"
#include "datafile/VectorShapes.h"
#include "runner/ScriptExpr.h"

namespace vector_sprite_pictures {

inline constexpr uint32_t kClear = 0x00000000u;
inline constexpr float kTwips = 20;

inline datafile::VectorFillRecord Solid(uint32_t colour)
{
    datafile::VectorFillRecord f;
    f.colour = colour;
    return f;
}

// Kind 3: the red square at (0, 0), the coloured one at (8, 0), both 8
// pixels wide; a gradient fill with a colour per point.
inline datafile::VectorPayload VectorSquares()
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

inline datafile::SWFItemRecord Square(int32_t id, float x0, float y0, float x1, float y1, uint32_t colour)
{
    datafile::SWFItemRecord item;
    item.id = id;
    item.shape = datafile::Vector_SquareShape(x0 * kTwips, y0 * kTwips, x1 * kTwips, y1 * kTwips, Solid(colour));
    return item;
}

inline datafile::SWFDisplayObjectRecord Place(int32_t item, int32_t depth, int32_t clipDepth)
{
    datafile::SWFDisplayObjectRecord o;
    o.item = item;
    o.depth = depth;
    o.clipDepth = clipDepth;
    return o;
}

// Kind 1, 16 x 16 pixels: the mask (left half), the green square, the red
// bar along the bottom 4 rows.
inline datafile::SWFPayload MaskedFrame()
{
    datafile::SWFPayload p;
    p.items = {Square(1, 0, 0, 8, 16, kWhite), Square(2, 0, 0, 16, 16, kGreen), Square(3, 0, 12, 16, 16, kRed)};
    p.maxX = p.maxY = 16 * kTwips;
    p.frames = {datafile::SWFFrameRecord{0, 16 * kTwips, 0, 16 * kTwips, {Place(0, 1, 2), Place(1, 2, 0), Place(2, 3, 0)}}};
    return p;
}

// A sprite record of kind 1 or 3 holding the payload.
inline datafile::SpriteRecord ShapeSpriteRecord(const char* name, int32_t kind, int32_t shapeVersion, std::vector<uint8_t> payload)
{
    datafile::SpriteRecord sprite;
    sprite.name = name;
    sprite.version = 1;
    sprite.kind = kind;
    sprite.shapeVersion = shapeVersion;
    sprite.shapeBytes = std::move(payload);
    return sprite;
}
inline datafile::SpriteRecord VectorSquaresSprite() { return ShapeSpriteRecord("spr_vector", 3, 4, datafile::Vector_PayloadBytes(VectorSquares())); }
inline datafile::SpriteRecord MaskedFrameSprite() { return ShapeSpriteRecord("spr_shape", 1, 7, datafile::SWF_PayloadBytes(MaskedFrame())); }

// What the cache holds once both sprites are drawn: the vector shape's 12
// vertices and the masked frame's three squares of 6 (the mask's own entry
// serves its second draw), 16 bytes a vertex and 72 an entry.
inline constexpr int kVectorSquaresCacheBytes = 12 * 16 + 72;
inline constexpr int kMaskedFrameCacheBytes = 3 * (6 * 16 + 72);

// ---- the pictures worked out by hand ----

// The coloured square: at pixel centre x + 0.5 the colours mix by
// (x + 0.5 - 8) / 8, blue to green; a channel may be off by rounding.
inline bool Near(uint32_t got, uint32_t expected)
{
    for (int k = 0; k < 4; ++k) {
        const int a = int(got >> (8 * k) & 0xFF), b = int(expected >> (8 * k) & 0xFF);
        if (std::abs(a - b) > 2) return false;
    }
    return true;
}

inline uint32_t Mixed(int x)
{
    const float t = (float(x) + 0.5f - 8) / 8;
    return 0xFF000000u | uint32_t(std::lround(255 * t)) << 8 | uint32_t(std::lround(255 * (1 - t))) << 16;
}

// A pixel the picture asks for: exactly, within rounding (an interpolated
// colour), or left open (an edge whose coverage the rules leave open).
struct WantedPixel {
    enum Match { Exact, Close, Open };
    uint32_t colour;
    Match match = Exact;
};

// "spr_vector" drawn at (0, 0): 16 x 8.
inline WantedPixel VectorSquaresPixel(int x, int y)
{
    if (y >= 8 || x >= 16) return {kClear};
    if (x < 8) return {kRed};
    return {Mixed(x), WantedPixel::Close};
}

// "spr_shape" drawn at (0, 0): 16 x 16.
inline uint32_t MaskedFramePixel(int x, int y)
{
    if (y >= 12) return kRed;
    return x < 8 ? kGreen : kClear;
}

// Pixels that are not as wanted; the first five are reported.
inline int CountWrongPixels(const Image& image, const std::function<WantedPixel(int, int)>& wanted)
{
    int wrong = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const WantedPixel want = wanted(x, y);
            const uint32_t got = image.At(x, y);
            const bool right = want.match == WantedPixel::Open || (want.match == WantedPixel::Close ? Near(got, want.colour) : got == want.colour);
            if (!right && wrong++ < 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << got << " for 0x" << want.colour;
        }
    }
    return wrong;
}

// The PNG the run saved is the picture: its size, then every pixel.
inline void ExpectPicture(const std::string& path, int width, int height, const std::function<WantedPixel(int, int)>& wanted,
                          const std::string& output)
{
    Image image;
    ASSERT_TRUE(ReadPng(path, &image)) << output;
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    EXPECT_EQ(CountWrongPixels(image, wanted), 0);
}

// The code of a step that runs only at the given frame of the counter "n"
// (which the step counts up itself).
inline std::string AtFrame(int frame, const std::string& body)
{
    const std::string skip = "not" + std::to_string(frame);
    return Global("n").code + "push.i " + std::to_string(frame) + "\nset.i.v {cmp=eq}\nbf " + skip + "\n" + body + skip + ": ";
}
inline const std::string kCountFrame = Store("n", {Global("n").code + "push.i 1\nadd.i.v\n"});

} // namespace vector_sprite_pictures
