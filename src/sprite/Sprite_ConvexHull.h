// The convex outline of the opaque pixels of one sprite frame.
#pragma once

#include <cstdint>
#include <vector>

struct HullPoint {
    float x; // pixels from the sprite's origin
    float y;
};

// The hull in order from the rightmost opaque pixel of the bottom-most
// opaque row, collinear points left out; with maxPoints > 0, shortest edges
// are merged into their midpoints until at most maxPoints remain. Empty for
// a missing or non-bitmap sprite, a frame outside its frames or a fully
// transparent frame. All arithmetic is single precision, as scripts see
// the same outline on every machine.
std::vector<HullPoint> Sprite_ConvexHull(int32_t sprite, int32_t maxPoints, int32_t frame);
