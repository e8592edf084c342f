// The 12 x 12 frame of the nine-slice tests' panel sprite, borders of 4:
// red corners, green left, top and bottom edges, a yellow right edge (so
// that mirroring shows), a blue centre; and what it looks like stretched.
#pragma once

#include <cstdint>
#include <vector>

#include "common/PixelColours.h"

namespace nineslicepanel {

constexpr int kSide = 12;
constexpr int kBorder = 4;

inline uint32_t FramePixel(int x, int y)
{
    const bool left = x < kBorder, right = x >= kSide - kBorder, top = y < kBorder, bottom = y >= kSide - kBorder;
    if ((left || right) && (top || bottom)) return kRed;
    if (right) return kYellow;
    if (left || top || bottom) return kGreen;
    return kBlue;
}

inline std::vector<uint32_t> FramePixels()
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) pixels.push_back(FramePixel(x, y));
    return pixels;
}

// The frame pixel that lands at (u, v) of a width x height draw: borders
// unscaled, the centre stretched over the rest (point-sampled; the sizes
// the tests use stretch the centre by a whole factor).
inline uint32_t StretchedPixel(int u, int v, int width, int height)
{
    const int centre = kSide - 2 * kBorder;
    const auto source = [&](int t, int size) {
        if (t < kBorder) return t;
        if (t >= size - kBorder) return t - (size - kSide);
        return kBorder + (t - kBorder) * centre / (size - 2 * kBorder);
    };
    return FramePixel(source(u, width), source(v, height));
}

} // namespace nineslicepanel
