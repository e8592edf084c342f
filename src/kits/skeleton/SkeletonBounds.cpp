// Bounding polygons and triangle clipping. The clip polygon may be concave:
// it is cut into triangles first (ear clipping), and every drawn triangle is
// clipped against each of them (Sutherland-Hodgman).
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "kits/skeleton/SkeletonKit.h"

namespace qnskel {

namespace {

// Twice the signed area of triangle a, b, p: positive when a, b, p turn counter-clockwise with y
// up, zero when they lie on one line. For (0,0), (1,0), (0,1) it is 1.
float Cross(float ax, float ay, float bx, float by, float px, float py) { return (bx - ax) * (py - ay) - (by - ay) * (px - ax); }

// The ends count as part of the segment. When a and b coincide, Cross is 0 for every p, and the
// range tests then accept that one point alone.
bool OnSegment(float ax, float ay, float bx, float by, float px, float py)
{
    return Cross(ax, ay, bx, by, px, py) == 0 && px >= std::min(ax, bx) && px <= std::max(ax, bx) && py >= std::min(ay, by) &&
           py <= std::max(ay, by);
}

bool SegmentsMeet(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy)
{
    const float d1 = Cross(cx, cy, dx, dy, ax, ay), d2 = Cross(cx, cy, dx, dy, bx, by);
    const float d3 = Cross(ax, ay, bx, by, cx, cy), d4 = Cross(ax, ay, bx, by, dx, dy);
    // A proper crossing: each segment has its ends strictly on opposite sides of the other.
    // Touching ends and overlapping segments on one line give a zero here and are left to
    // OnSegment.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    return OnSegment(cx, cy, dx, dy, ax, ay) || OnSegment(cx, cy, dx, dy, bx, by) || OnSegment(ax, ay, bx, by, cx, cy) ||
           OnSegment(ax, ay, bx, by, dx, dy);
}

// Shoelace sum over the edges j to i, positive for a counter-clockwise outline. With no points the
// loop does not run, so the wrapped value of n - 1 is not used.
float SignedArea(const std::vector<float>& p)
{
    float area = 0;
    const size_t n = p.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++) area += p[2 * j] * p[2 * i + 1] - p[2 * i] * p[2 * j + 1];
    return area / 2;
}

// Needs a counter-clockwise triangle. A point on an edge counts as inside, which keeps Triangulate
// from cutting an ear that another corner touches.
bool InTriangle(const float* a, const float* b, const float* c, float px, float py)
{
    return Cross(a[0], a[1], b[0], b[1], px, py) >= 0 && Cross(b[0], b[1], c[0], c[1], px, py) >= 0 && Cross(c[0], c[1], a[0], a[1], px, py) >= 0;
}

// Ear clipping of a simple polygon made counter-clockwise; each result is a
// counter-clockwise triangle.
std::vector<std::vector<float>> Triangulate(std::vector<float> polygon)
{
    std::vector<std::vector<float>> out;
    if (polygon.size() < 6) return out;
    if (SignedArea(polygon) < 0) {
        // Whole points are swapped from both ends, so each x stays with its y while the winding
        // turns round.
        for (size_t i = 0, j = polygon.size() - 2; i < j; i += 2, j -= 2) {
            std::swap(polygon[i], polygon[j]);
            std::swap(polygon[i + 1], polygon[j + 1]);
        }
    }
    std::vector<size_t> left;
    for (size_t i = 0; i < polygon.size() / 2; ++i) left.push_back(i);
    // Each round that finds an ear removes one point. An outline where no ear can be found, such
    // as one that crosses itself, would loop for ever without this limit; the ears cut so far are
    // then the result.
    size_t guard = left.size() * left.size() + 3;
    while (left.size() > 3 && guard-- > 0) {
        const size_t n = left.size();
        for (size_t i = 0; i < n; ++i) {
            const float* a = &polygon[2 * left[(i + n - 1) % n]];
            const float* b = &polygon[2 * left[i]];
            const float* c = &polygon[2 * left[(i + 1) % n]];
            // A reflex or straight corner cannot be an ear.
            if (Cross(a[0], a[1], b[0], b[1], c[0], c[1]) <= 0) continue;
            bool ear = true;
            for (size_t k : left) {
                const float* p = &polygon[2 * k];
                // The ear's own corners would pass InTriangle, so they are left out by comparing
                // addresses.
                if (p != a && p != b && p != c && InTriangle(a, b, c, p[0], p[1])) ear = false;
            }
            if (!ear) continue;
            out.push_back({a[0], a[1], b[0], b[1], c[0], c[1]});
            // Removing the tip joins its neighbours. The indexes in left have now shifted, so the
            // scan starts again from the top.
            left.erase(left.begin() + std::ptrdiff_t(i));
            break;
        }
    }
    if (left.size() == 3) {
        const float* a = &polygon[2 * left[0]];
        const float* b = &polygon[2 * left[1]];
        const float* c = &polygon[2 * left[2]];
        // A flat last triangle is dropped, because ClipPolygon relies on parts with a positive
        // area.
        if (Cross(a[0], a[1], b[0], b[1], c[0], c[1]) > 0) out.push_back({a[0], a[1], b[0], b[1], c[0], c[1]});
    }
    return out;
}

// One Sutherland-Hodgman pass per edge of a counter-clockwise convex clip.
std::vector<float> ClipPolygon(std::vector<float> subject, const std::vector<float>& clip)
{
    const size_t n = clip.size() / 2;
    // Each edge cuts what the edges before it left over, and the loop stops early once nothing
    // remains. The subject may wind either way, but the clip must be counter-clockwise, as its
    // inside is taken to be on the left.
    for (size_t e = 0; e < n && !subject.empty(); ++e) {
        const float ax = clip[2 * e], ay = clip[2 * e + 1];
        const float bx = clip[2 * ((e + 1) % n)], by = clip[2 * ((e + 1) % n) + 1];
        std::vector<float> kept;
        const size_t m = subject.size() / 2;
        for (size_t i = 0; i < m; ++i) {
            const float px = subject[2 * i], py = subject[2 * i + 1];
            const float qx = subject[2 * ((i + 1) % m)], qy = subject[2 * ((i + 1) % m) + 1];
            const float dp = Cross(ax, ay, bx, by, px, py), dq = Cross(ax, ay, bx, by, qx, qy);
            if (dp >= 0) kept.insert(kept.end(), {px, py});
            if ((dp >= 0) != (dq >= 0)) {
                // The signs differ here, so the divisor cannot be zero. With dp = 3 and dq = -1, t
                // is 0.75, three quarters of the way from p to q. The point goes in after p, which
                // keeps the outline in order.
                const float t = dp / (dp - dq);
                kept.insert(kept.end(), {px + (qx - px) * t, py + (qy - py) * t});
            }
        }
        subject = std::move(kept);
    }
    return subject;
}

} // namespace

// Takes a snapshot of the pose, so it must be called again after the skeleton moves. Polygon
// pointers handed out by the queries do not survive this call.
void SkeletonBounds::Update(const Skeleton& skeleton)
{
    polygons.clear();
    for (const Slot& slot : skeleton.slots) {
        if (slot.attachment == nullptr || slot.attachment->type != ATTACHMENT_BOUNDING_BOX) continue;
        const auto* box = static_cast<const BoundingBoxAttachment*>(slot.attachment);
        Polygon p;
        p.attachment = box;
        // worldVerticesLength counts floats, two per vertex, so it is the buffer size as it
        // stands.
        p.vertices.resize(size_t(box->worldVerticesLength));
        box->ComputeWorldVertices(skeleton, slot, p.vertices.data());
        polygons.push_back(std::move(p));
    }
    ComputeBox();
}

void SkeletonBounds::ComputeBox()
{
    minX = minY = FLT_MAX;
    maxX = maxY = -FLT_MAX;
    for (const Polygon& p : polygons) {
        for (size_t i = 0; i + 1 < p.vertices.size(); i += 2) {
            minX = std::min(minX, p.vertices[i]);
            maxX = std::max(maxX, p.vertices[i]);
            minY = std::min(minY, p.vertices[i + 1]);
            maxY = std::max(maxY, p.vertices[i + 1]);
        }
    }
    // The minimum stays above the maximum only if no vertex was seen; the box then collapses to
    // zero instead of keeping the FLT_MAX limits.
    if (minX > maxX) minX = minY = maxX = maxY = 0;
}

// Even-odd test that counts the edges crossed to the left of the point. A point exactly on an edge
// is outside.
bool SkeletonBounds::PolygonContains(const Polygon& p, float x, float y)
{
    const std::vector<float>& v = p.vertices;
    const size_t n = v.size() / 2;
    if (n < 3) return false;
    bool inside = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float xi = v[2 * i], yi = v[2 * i + 1], xj = v[2 * j], yj = v[2 * j + 1];
        if (OnSegment(xj, yj, xi, yi, x, y)) return false;
        // One end must be below y and the other not, so a vertex level with the point is not
        // counted twice and a horizontal edge never reaches the division. In a square from 0 to 2,
        // point (1,1) passes the left edge only, so it is inside.
        if ((yi < y) != (yj < y) && xi + (y - yi) / (yj - yi) * (xj - xi) < x) inside = !inside;
    }
    return inside;
}

// Tests the outline only: a segment wholly inside the polygon meets no edge and gives false.
bool SkeletonBounds::PolygonCrosses(const Polygon& p, float x1, float y1, float x2, float y2)
{
    const std::vector<float>& v = p.vertices;
    const size_t n = v.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        if (SegmentsMeet(v[2 * j], v[2 * j + 1], v[2 * i], v[2 * i + 1], x1, y1, x2, y2)) return true;
    }
    return false;
}

const SkeletonBounds::Polygon* SkeletonBounds::ContainsPoint(float x, float y) const
{
    // The common box rejects most far points cheaply. Among overlapping polygons the first in slot
    // order is returned.
    if (polygons.empty() || x < minX || x > maxX || y < minY || y > maxY) return nullptr;
    for (const Polygon& p : polygons) {
        if (PolygonContains(p, x, y)) return &p;
    }
    return nullptr;
}

const SkeletonBounds::Polygon* SkeletonBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const
{
    if (polygons.empty()) return nullptr;
    if (std::max(x1, x2) < minX || std::min(x1, x2) > maxX || std::max(y1, y2) < minY || std::min(y1, y2) > maxY) return nullptr;
    for (const Polygon& p : polygons) {
        if (PolygonCrosses(p, x1, y1, x2, y2)) return &p;
    }
    return nullptr;
}

// ---- clipping ------------------------------------------------------------

void SkeletonClipping::ClipStart(const Slot& slot, const ClippingAttachment& clip, const Skeleton& skeleton)
{
    // Clips do not nest: while one is active, a further start is ignored.
    if (clipAttachment != nullptr) return;
    std::vector<float> polygon(size_t(clip.worldVerticesLength));
    clip.ComputeWorldVertices(skeleton, slot, polygon.data());
    convexParts = Triangulate(std::move(polygon));
    clipAttachment = &clip;
}

void SkeletonClipping::ClipEnd(int32_t slotIndex)
{
    // Meant to be called with slot indexes as drawing goes on. A clip whose end slot is never
    // passed in stays active until the plain ClipEnd.
    if (clipAttachment != nullptr && clipAttachment->endSlot == slotIndex) ClipEnd();
}

void SkeletonClipping::ClipEnd()
{
    clipAttachment = nullptr;
    convexParts.clear();
}

// triangleCount is the number of indexes, not of triangles. The clipped arrays are replaced on
// each call, so they must be used before the next one, and they stay empty when there are no
// convex parts.
void SkeletonClipping::ClipTriangles(const float* vertices, const uint16_t* triangles, size_t triangleCount, const float* uvs)
{
    clippedVertices.clear();
    clippedUVs.clear();
    clippedTriangles.clear();
    for (size_t t = 0; t + 2 < triangleCount; t += 3) {
        const float* p[3] = {&vertices[2 * triangles[t]], &vertices[2 * triangles[t + 1]], &vertices[2 * triangles[t + 2]]};
        const float* q[3] = {&uvs[2 * triangles[t]], &uvs[2 * triangles[t + 1]], &uvs[2 * triangles[t + 2]]};
        // Kept signed, so the weights below come out positive inside the triangle whichever way it
        // winds. Zero would make them divide by zero, hence the skip.
        const float area = Cross(p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1]);
        if (area == 0) continue;
        const std::vector<float> subject = {p[0][0], p[0][1], p[1][0], p[1][1], p[2][0], p[2][1]};
        for (const std::vector<float>& part : convexParts) {
            const std::vector<float> clipped = ClipPolygon(subject, part);
            const size_t n = clipped.size() / 2;
            // Output indexes have 16 bits, so a piece that would take the total past 65535
            // vertices is left out.
            if (n < 3 || clippedVertices.size() / 2 + n > 65535) continue;
            const uint16_t base = uint16_t(clippedVertices.size() / 2);
            for (size_t i = 0; i < n; ++i) {
                const float x = clipped[2 * i], y = clipped[2 * i + 1];
                // Barycentric weights in the source triangle carry its UVs.
                const float w0 = Cross(p[1][0], p[1][1], p[2][0], p[2][1], x, y) / area;
                const float w1 = Cross(p[2][0], p[2][1], p[0][0], p[0][1], x, y) / area;
                // The three weights add up to 1. At corner p[0], w0 is area / area = 1 and the
                // others are 0, which returns q[0] unchanged.
                const float w2 = 1 - w0 - w1;
                clippedVertices.insert(clippedVertices.end(), {x, y});
                clippedUVs.push_back(q[0][0] * w0 + q[1][0] * w1 + q[2][0] * w2);
                clippedUVs.push_back(q[0][1] * w0 + q[1][1] * w1 + q[2][1] * w2);
            }
            // A clipped piece is convex, so a fan from its first vertex covers it: five vertices
            // give (0,1,2), (0,2,3) and (0,3,4), each shifted by base.
            for (size_t i = 1; i + 1 < n; ++i) clippedTriangles.insert(clippedTriangles.end(), {base, uint16_t(base + i), uint16_t(base + i + 1)});
        }
    }
}

} // namespace qnskel
