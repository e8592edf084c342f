// 32-bit bitmaps: blank fills, the platform bitmap's pixels with background
// removal and edge smoothing, copies, bounds, alpha transfer and resizing.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/Graphics_Bitmap32.h"
#include "platform/TBitmap.h"

namespace {

// A format-7 platform bitmap of the given pixel words (bytes from bit 0 up).
TBitmap* MakeBitmap(int32_t width, int32_t height, const std::vector<uint32_t>& pixels)
{
    // The caller owns the returned bitmap and deletes it. Format and size are set before Lock,
    // which hands back the address of row 0 and the distance to the next row.
    auto* bitmap = new TBitmap;
    bitmap->SetFormat(7);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    bitmap->Lock(0, &row, &stride);
    // Rows are stepped by the stride that Lock reported, so nothing here relies on them being
    // width * 4 bytes apart. The source words are packed: pixel (x, y) is word y * width + x.
    for (int32_t y = 0; y < height; ++y, row += stride)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t b = 0; b < 4; ++b) row[x * 4 + b] = uint8_t(pixels[size_t(y * width + x)] >> (8 * b));
    return bitmap;
}

// Reads the packed pixel array without a bounds check, so x and y must lie inside the bitmap.
uint32_t At(const CBitmap32& b, int32_t x, int32_t y) { return b.Pixels()[y * b.GetWidth() + x]; }

TEST(Bitmap32, BlankBitmapsSwapRedAndBlueAndAreAtLeastOnePixel)
{
    // The fill's low byte ends up in bits 16 to 23 and alpha becomes 0xFF: 0x0000FF turns into
    // 0xFFFF0000.
    const CBitmap32 red(2, 1, 0x0000FF);
    EXPECT_EQ(At(red, 1, 0), 0xFFFF0000u);
    // A width of 0 and a height of -5 are both raised to 1, so the bitmap is still valid.
    const CBitmap32 tiny(0, -5, 0);
    EXPECT_EQ(tiny.GetWidth(), 1);
    EXPECT_EQ(tiny.GetHeight(), 1);
    EXPECT_TRUE(tiny.IsValid());
}

TEST(Bitmap32, BackgroundKeyedByTheBottomLeftPixelTurnsTransparentAndTakesANeighboursColour)
{
    const uint32_t magenta = 0xFFFF00FF, red = 0xFF0000FF;
    // Words run row by row, so the bottom left pixel is word 3, magenta. That makes magenta the
    // key and leaves (0, 0) as the one pixel that is kept.
    TBitmap* source = MakeBitmap(3, 2, {red, magenta, magenta, magenta, magenta, magenta});
    const CBitmap32 keyed(source, true, false, false);
    EXPECT_EQ(At(keyed, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(At(keyed, 1, 0), 0x000000FFu); // red, transparent
    EXPECT_EQ(At(keyed, 0, 1), 0x000000FFu); // its neighbour above is red
    delete source;
}

TEST(Bitmap32, SmoothingLowersAPixelOnceForEveryTransparentNeighbour)
{
    const uint32_t white = 0xFFFFFFFF, key = 0xFF00FF00;
    TBitmap* source = MakeBitmap(3, 1, {key, white, key});
    const CBitmap32 smoothed(source, true, true, false);
    // The white pixel has a transparent neighbour on its left and on its right. Its alpha falls by
    // 0x20 for each: 0xFF - 0x40 = 0xBF.
    EXPECT_EQ(At(smoothed, 1, 0) >> 24, 0xBFu);
    delete source;
}

TEST(Bitmap32, KeepingAlphaNeedsThirtyTwoBitPixels)
{
    TBitmap* source = MakeBitmap(1, 1, {0x40112233});
    const CBitmap32 kept(source, false, false, true);
    EXPECT_EQ(At(kept, 0, 0), 0x40112233u);
    // Without the last flag the source's alpha of 0x40 is replaced by 0xFF, while the colour bytes
    // stay as they are.
    const CBitmap32 opaque(source, false, false, false);
    EXPECT_EQ(At(opaque, 0, 0), 0xFF112233u);
    delete source;
    // A null source is accepted and gives a bitmap that reports itself as not valid.
    const CBitmap32 none(nullptr, false, false, false);
    EXPECT_FALSE(none.IsValid());
}

TEST(Bitmap32, RectangleCopiesStayInsideTheSource)
{
    const CBitmap32 source(4, 4, 0x123456);
    // The arguments are left, top, width and height. Here 1 + 3 = 4 just reaches the source's edge
    // and is allowed.
    const CBitmap32 inside(source, 1, 1, 3, 3);
    EXPECT_TRUE(inside.IsValid());
    EXPECT_EQ(inside.GetWidth(), 3);
    // 2 + 3 = 5 passes the width of 4. The copy is refused as a whole and not trimmed to fit.
    const CBitmap32 past(source, 2, 0, 3, 1);
    EXPECT_FALSE(past.IsValid());
}

TEST(Bitmap32, OpaqueBoundsAreZeroWithoutOpaquePixels)
{
    // In rows of 4, the opaque words 6 and 9 are the pixels (2, 1) and (1, 2). The bounds are
    // therefore 1, 1, 2, 2, with the right and bottom edges naming the last opaque pixel and not
    // the one after it.
    TBitmap* source = MakeBitmap(4, 3, {0, 0, 0, 0, 0, 0, 0xFF000000, 0, 0, 0xFF000000, 0, 0});
    const CBitmap32 some(source, false, false, true);
    float rect[4];
    some.GetOpaqueBounds(rect);
    EXPECT_EQ(rect[0], 1);
    EXPECT_EQ(rect[1], 1);
    EXPECT_EQ(rect[2], 2);
    EXPECT_EQ(rect[3], 2);
    delete source;
    source = MakeBitmap(2, 2, {0, 0, 0, 0});
    const CBitmap32 clear(source, false, false, true);
    // The array still holds 1, 1, 2, 2 from the first bitmap, so the zero sum also shows that the
    // call writes its result when nothing is opaque.
    clear.GetOpaqueBounds(rect);
    EXPECT_EQ(rect[0] + rect[1] + rect[2] + rect[3], 0);
    delete source;
}

TEST(Bitmap32, ResizingSamplesTheNearestPixelAndAlphaFollowsBrightness)
{
    std::vector<uint32_t> pixels(16);
    // The low byte carries the pixel's own index, y * 4 + x, so a resized pixel tells which source
    // pixel it was taken from.
    for (uint32_t i = 0; i < 16; ++i) pixels[i] = 0xFF000000u | i;
    TBitmap* source = MakeBitmap(4, 4, pixels);
    CBitmap32 image(source, false, false, true);
    image.Resize(2, 2);
    // Halving 4 x 4 reads source pixel (2x, 2y) for each result pixel, which gives the indices 0,
    // 2, 8 and 10.
    EXPECT_EQ(At(image, 0, 0) & 0xFF, 0u);
    EXPECT_EQ(At(image, 1, 0) & 0xFF, 2u);
    EXPECT_EQ(At(image, 0, 1) & 0xFF, 8u);
    EXPECT_EQ(At(image, 1, 1) & 0xFF, 10u);
    EXPECT_EQ(image.GetBits()->byteSize, 16u);
    // With equal red, green and blue the brightness is 0x30 however the channels are weighted. The
    // 1 x 1 source overlaps pixel (0, 0) alone.
    const CBitmap32 grey(1, 1, 0x303030);
    image.ApplyAlphaFrom(grey);
    EXPECT_EQ(At(image, 0, 0) >> 24, 0x30u);
    EXPECT_EQ(At(image, 1, 1) >> 24, 0xFFu); // outside the overlap
    delete source;
}

} // namespace
