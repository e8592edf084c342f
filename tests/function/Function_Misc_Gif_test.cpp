// The GIF quantiser and the fixed colour cube, on frames built here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "function/Function_Misc_Gif.h"

namespace {

// Surface pixels: red in bits 0..7, green 8..15, blue 16..23.
uint32_t Pixel(int r, int g, int b) { return 0xFF000000u | uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r); }

int Difference(const uint8_t* rgb, uint32_t pixel)
{
    return std::abs(rgb[0] - int(pixel & 0xFF)) + std::abs(rgb[1] - int((pixel >> 8) & 0xFF)) + std::abs(rgb[2] - int((pixel >> 16) & 0xFF));
}

// Every pixel maps to a palette colour near its own, whatever the frame's
// size does to the learning schedule; black and white, which the palette
// reserves, come back exactly.
TEST(GifQuantiser, PixelsMapToNearbyPaletteColours)
{
    const struct {
        const char* title;
        int width, height;
        std::vector<uint32_t> bands; // vertical bands of flat colour
        int tolerance;               // summed over the three channels
    } cases[] = {
        {"four flat colours", 128, 64, {Pixel(0, 0, 0), Pixel(255, 255, 255), Pixel(200, 40, 10), Pixel(10, 90, 220)}, 6},
        {"below 3000 pixels", 32, 32, {Pixel(255, 255, 255), Pixel(30, 160, 60)}, 6},
        {"a grey ramp", 256, 16, {}, 12},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.title);
        const int n = row.width * row.height;
        std::vector<uint32_t> pixels(static_cast<size_t>(n));
        for (int y = 0; y < row.height; ++y) {
            for (int x = 0; x < row.width; ++x) {
                const uint32_t grey = Pixel(x % 256, x % 256, x % 256);
                pixels[size_t(y * row.width + x)] = row.bands.empty() ? grey : row.bands[size_t(x * int(row.bands.size()) / row.width)];
            }
        }
        uint8_t palette[256][3];
        std::vector<uint8_t> raster(static_cast<size_t>(n));
        Gif_QuantiseFrame(pixels.data(), n, palette, raster.data());
        int worst = 0;
        for (int i = 0; i < n; ++i) worst = std::max(worst, Difference(palette[raster[size_t(i)]], pixels[size_t(i)]));
        EXPECT_LE(worst, row.tolerance);
        for (const uint32_t reserved : {Pixel(0, 0, 0), Pixel(255, 255, 255)}) {
            for (int i = 0; i < n; ++i) {
                if (pixels[size_t(i)] == reserved) {
                    EXPECT_EQ(Difference(palette[raster[size_t(i)]], reserved), 0);
                    break;
                }
            }
        }
    }
}

TEST(GifCube, ColoursMapToTheirCells)
{
    const struct {
        uint32_t pixel;
        int entry;
        int red, green, blue; // the entry's colour
    } cases[] = {
        {Pixel(0, 0, 0), 0, 15, 15, 31},
        {Pixel(255, 0, 0), 224, 239, 15, 31},
        {Pixel(0, 255, 0), 28, 15, 239, 31},
        {Pixel(0, 0, 255), 3, 15, 15, 223},
        {Pixel(255, 255, 255), 255, 239, 239, 223},
        {Pixel(31, 32, 63), 4, 15, 47, 31},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(Gif_CubeEntry(row.pixel), row.entry) << std::hex << row.pixel;
        uint8_t rgb[3];
        Gif_CubeColour(row.entry, rgb);
        EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{row.red, row.green, row.blue})) << row.entry;
    }
}

} // namespace
