#include "sprite/Sprite_ConvexHull.h"

#include <algorithm>
#include <cmath>

#include "graphics/Graphics_Bitmap32.h"
#include "sprite/Sprite_Main.h"

namespace {

struct Candidate {
    HullPoint point;
    float key; // the sort key: the angle seen from the pivot
};

constexpr float kPivotKey = 8.0f;
// The pivot's own row sorts last.
constexpr float kPivotRowKey = -6.2831855f;

// The frame's bitmap, building the sprite's frame bitmaps on first use.
const CBitmap32* FrameBitmap(CSprite* sprite, int32_t frame)
{
    if (sprite->m_kind != 0 || frame < 0 || frame >= sprite->m_numb) return nullptr;
    if (sprite->m_bitmapCount < sprite->m_numb && !sprite->GenerateBitmaps()) return nullptr;
    return frame < sprite->m_bitmapCount ? sprite->m_bitmaps[frame] : nullptr;
}

// Each row's rightmost then leftmost opaque pixel (one point when they
// coincide), from the bottom row up.
std::vector<Candidate> CollectCandidates(const CBitmap32& bitmap, int32_t xorigin, int32_t yorigin)
{
    std::vector<Candidate> out;
    const int32_t width = bitmap.GetWidth();
    const uint32_t* pixels = bitmap.Pixels();
    for (int32_t row = bitmap.GetHeight() - 1; row >= 0; --row) {
        const uint32_t* line = pixels + size_t(row) * size_t(width);
        int32_t left = -1, right = -1;
        for (int32_t x = 0; x < width; ++x) {
            if ((line[x] >> 24) == 0) continue;
            if (left < 0) left = x;
            right = x;
        }
        if (left < 0) continue;
        const float y = float(row) - float(yorigin);
        if (right != left) out.push_back({{float(right - xorigin), y}, 0});
        out.push_back({{float(left - xorigin), y}, 0});
    }
    return out;
}

std::vector<HullPoint> GrahamScan(std::vector<Candidate>& candidates)
{
    const HullPoint pivot = candidates[0].point;
    candidates[0].key = kPivotKey;
    for (size_t i = 1; i < candidates.size(); ++i) {
        const HullPoint& p = candidates[i].point;
        candidates[i].key = p.y == pivot.y ? kPivotRowKey : std::atan2(p.y - pivot.y, p.x - pivot.x);
    }
    // Stable: points on one ray from the pivot stay nearer first.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) { return a.key > b.key; });
    std::vector<HullPoint> hull;
    for (const Candidate& c : candidates) {
        const HullPoint& s = c.point;
        while (hull.size() >= 2) {
            const HullPoint& top = hull[hull.size() - 1];
            const HullPoint& below = hull[hull.size() - 2];
            const float cross = (s.y - top.y) * (top.x - below.x) - (top.y - below.y) * (s.x - top.x);
            if (!(cross >= 0)) break;
            hull.pop_back();
        }
        hull.push_back(s);
    }
    return hull;
}

float SquaredLength(const HullPoint& a, const HullPoint& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return dx * dx + dy * dy;
}

// Entry i: the edge from point i to the next, the last the closing edge.
float EdgeLength(const std::vector<HullPoint>& hull, size_t i) { return SquaredLength(hull[i], hull[(i + 1) % hull.size()]); }

void Simplify(std::vector<HullPoint>& hull, size_t maxPoints)
{
    std::vector<float> lengths(hull.size());
    for (size_t i = 0; i < hull.size(); ++i) lengths[i] = EdgeLength(hull, i);
    while (hull.size() > maxPoints) {
        const size_t shortest = size_t(std::min_element(lengths.begin(), lengths.end()) - lengths.begin());
        const size_t last = hull.size() - 1;
        size_t merged;
        if (shortest != last) {
            hull[shortest] = {(hull[shortest + 1].x + hull[shortest].x) * 0.5f, (hull[shortest + 1].y + hull[shortest].y) * 0.5f};
            hull.erase(hull.begin() + std::ptrdiff_t(shortest) + 1);
            lengths.erase(lengths.begin() + std::ptrdiff_t(shortest));
            merged = shortest;
        } else {
            // The closing edge: the merged point becomes the last one and
            // the hull starts at the former second point.
            hull[last] = {(hull[0].x + hull[last].x) * 0.5f, (hull[0].y + hull[last].y) * 0.5f};
            hull.erase(hull.begin());
            lengths.erase(lengths.begin());
            merged = hull.size() - 1;
        }
        const size_t n = hull.size();
        lengths[(merged + n - 1) % n] = EdgeLength(hull, (merged + n - 1) % n);
        lengths[merged] = EdgeLength(hull, merged);
    }
}

} // namespace

std::vector<HullPoint> Sprite_ConvexHull(int32_t index, int32_t maxPoints, int32_t frame)
{
    CSprite* sprite = Sprite_Get(index);
    const CBitmap32* bitmap = sprite != nullptr ? FrameBitmap(sprite, frame) : nullptr;
    if (bitmap == nullptr) return {};
    std::vector<Candidate> candidates = CollectCandidates(*bitmap, sprite->m_xorigin, sprite->m_yorigin);
    if (candidates.empty()) return {};
    std::vector<HullPoint> hull = GrahamScan(candidates);
    if (maxPoints > 0 && hull.size() > size_t(maxPoints)) Simplify(hull, size_t(maxPoints));
    return hull;
}
