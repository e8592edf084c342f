/*
 * Turns a list of control points into a polyline and reads positions, speeds and drawing from it.
 * The edits change the control points, the kind, the closing or the precision and then call
 * Compute, which rebuilds the computed points and their running lengths; Clear empties both lists
 * itself. GetPosition searches those lengths, and GetX, GetY, GetSpeed and Draw go through it, so
 * an edit that skips Compute stays invisible to them. Flip, Mirror, Rotate and Rescale share
 * TransformAboutCentre, which moves control points, not computed ones.
 */
#include "path/Path_Class.h"

#include <algorithm>
#include <cmath>

#include "base/MathConstants.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/opengl/VertexBuilderM.h"

namespace {

// A curve gets at most 2^precision - 1 computed points, so 8 caps it at 255.
constexpr int32_t kMaxPrecision = 8;
// Legs of a curve this short (squared, in pixels) are not subdivided further.
constexpr float kFlatLegSquared = 16.0f;
// Vertices per pixel of length: 0.25 puts one vertex on every 4 pixels, so an open path of length
// 100 draws 25.
constexpr float kDrawSpacing = 0.25f;
constexpr int32_t kLineStrip = 3;

PathPoint Midpoint(const PathPoint& a, const PathPoint& b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2};
}

float DistanceSquared(const PathPoint& a, const PathPoint& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Written straight into the memory from VertexBuilder_AllocVertices, so the order and size of the
// fields have to stay those of VERTEX_FORMAT_COLOUR.
struct ColourVertex {
    float x, y, z;
    uint32_t colour;
};

} // namespace

void CPath::LoadFromChunk(int32_t kind, bool closed, int32_t precision, const PathPoint* points, int32_t count)
{
    m_kind = kind;
    m_closed = closed;
    // Each step of precision doubles a curve's computed points, so a damaged
    // file's precision is kept in the setter's range rather than taken as
    // the thousands of millions of points it would ask for.
    m_precision = std::clamp(precision, 0, kMaxPrecision);
    m_points.assign(points, points + count);
    Compute();
}

int32_t CPath::AddPoint(float x, float y, float speed)
{
    m_points.push_back({x, y, speed});
    Compute();
    return int32_t(m_points.size()) - 1;
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed)
{
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > GetNumberOfPoints()) return;
    if (m_points.size() == m_points.capacity()) m_points.reserve(m_points.size() + 5);
    m_points.insert(m_points.begin() + index, {x, y, speed});
    Compute();
}

void CPath::ChangePoint(int32_t index, float x, float y, float speed)
{
    if (index < 0 || index >= GetNumberOfPoints()) return;
    m_points[size_t(index)] = {x, y, speed};
    Compute();
}

void CPath::DeletePoint(int32_t index)
{
    if (index < 0 || index >= GetNumberOfPoints()) return;
    m_points.erase(m_points.begin() + index);
    Compute();
}

void CPath::Clear()
{
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<PathPoint>().swap(m_points);
    std::vector<ComputedPoint>().swap(m_computed);
    m_length = 0;
}

void CPath::Append(const CPath* other)
{
    if (other == nullptr || other->m_points.empty()) return;
    // Copied first: a path may be appended to itself.
    const std::vector<PathPoint> copy = other->m_points;
    m_points.insert(m_points.end(), copy.begin(), copy.end());
    Compute();
}

// The source must not be null; Path_Duplicate and Path_Assign test it first. Computed points are
// rebuilt from the copied settings, not copied.
void CPath::Assign(const CPath* source)
{
    if (source == this) return;
    m_kind = source->m_kind;
    m_closed = source->m_closed;
    m_precision = source->m_precision;
    m_points = source->m_points;
    Compute();
}

// Any value other than PATH_KIND_SMOOTH is stored as straight.
void CPath::SetKind(int32_t kind)
{
    m_kind = kind == PATH_KIND_SMOOTH ? PATH_KIND_SMOOTH : PATH_KIND_STRAIGHT;
    Compute();
}

void CPath::SetClosed(bool closed)
{
    m_closed = closed;
    Compute();
}

void CPath::SetPrecision(int32_t precision)
{
    m_precision = std::clamp(precision, 0, kMaxPrecision);
    Compute();
}

// The reference points into m_points, so it holds only until the next edit. An index out of range
// yields a shared point at (0, 0) with speed 1.
const PathPoint& CPath::GetPoint(int32_t index) const
{
    static const PathPoint kOutside = {0, 0, 1};
    if (index < 0 || index >= GetNumberOfPoints()) return kOutside;
    return m_points[size_t(index)];
}

void CPath::AppendComputed(const PathPoint& p) { m_computed.push_back({p.x, p.y, p.speed, 0}); }

void CPath::SubdivideCurve(int32_t depth, const PathPoint& p1, const PathPoint& p2, const PathPoint& p3)
{
    // With precision 0 an open curve keeps just its two end points, and a closed one has no
    // computed points at all.
    if (depth == 0) return;
    // The weights 1, 2, 1 over 4 give the quadratic Bezier's point at its half: (0, 0), (10, 0),
    // (10, 10) give (7.5, 2.5).
    const PathPoint middle = {(p1.x + 2 * p2.x + p3.x) / 4, (p1.y + 2 * p2.y + p3.y) / 4, (p1.speed + 2 * p2.speed + p3.speed) / 4};
    // First half, middle, second half: this appends the points in the order of travel, which the
    // running lengths need. The ends p1 and p3 are left out.
    if (DistanceSquared(p1, p2) > kFlatLegSquared) SubdivideCurve(depth - 1, p1, Midpoint(p1, p2), middle);
    AppendComputed(middle);
    if (DistanceSquared(p2, p3) > kFlatLegSquared) SubdivideCurve(depth - 1, middle, Midpoint(p2, p3), p3);
}

void CPath::Compute()
{
    m_computed.clear();
    const int32_t n = GetNumberOfPoints();
    if (m_kind == PATH_KIND_STRAIGHT) {
        for (const PathPoint& p : m_points) AppendComputed(p);
        if (m_closed && n > 0) AppendComputed(m_points[0]);
    } else if (n > 0) {
        if (!m_closed) AppendComputed(m_points[0]);
        // Each curve runs from the middle of one leg to the middle of the next, bent towards the
        // control point between them. Four open points give 2 curves; four closed ones give 4, the
        // last two wrapping round through the modulo.
        const int32_t curves = m_closed ? n : n - 2;
        for (int32_t i = 0; i < curves; ++i) {
            const PathPoint& a = m_points[size_t(i % n)];
            const PathPoint& b = m_points[size_t((i + 1) % n)];
            const PathPoint& c = m_points[size_t((i + 2) % n)];
            SubdivideCurve(m_precision, Midpoint(a, b), b, Midpoint(b, c));
        }
        if (m_closed) {
            if (!m_computed.empty()) m_computed.push_back(m_computed[0]);
        } else {
            AppendComputed(m_points[size_t(n - 1)]);
        }
    }
    for (size_t i = 1; i < m_computed.size(); ++i) {
        const float dx = m_computed[i].x - m_computed[i - 1].x;
        const float dy = m_computed[i].y - m_computed[i - 1].y;
        m_computed[i].length = m_computed[i - 1].length + std::sqrt(dx * dx + dy * dy);
    }
    if (!m_computed.empty()) m_computed[0].length = 0;
    m_length = m_computed.empty() ? 0 : m_computed.back().length;
}

// A single computed point or a zero length gives the first point for every t.
void CPath::GetPosition(float t, float* x, float* y, float* speed) const
{
    *x = 0;
    *y = 0;
    *speed = 100;
    if (m_computed.empty()) return;
    const size_t n = m_computed.size();
    size_t at = 0;
    float fraction = 0;
    if (n > 1 && m_length != 0) {
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        if (t == 1) {
            at = n - 1;
        } else if (t > 0) {
            // Open straight points (0, 0), (10, 0), (10, 10) have running lengths 0, 10, 20. For t
            // = 0.75, d is 15, the loop stops at index 1 and the fraction is 0.5, so the result is
            // (10, 5).
            const float d = m_length * t;
            while (at < n - 2 && !(d < m_computed[at + 1].length)) ++at;
            const float span = m_computed[at + 1].length - m_computed[at].length;
            // Two computed points in the same place have a span of 0, which must not be divided
            // by.
            if (span != 0) fraction = (d - m_computed[at].length) / span;
        }
    }
    const ComputedPoint& a = m_computed[at];
    // Has to return here: at t = 1 the index is the last one and there is no next point to blend
    // with.
    if (fraction == 0) {
        *x = a.x;
        *y = a.y;
        *speed = a.speed;
        return;
    }
    const ComputedPoint& b = m_computed[at + 1];
    *x = a.x + (b.x - a.x) * fraction;
    *y = a.y + (b.y - a.y) * fraction;
    *speed = a.speed + (b.speed - a.speed) * fraction;
}

float CPath::GetX(float t) const
{
    float x, y, speed;
    GetPosition(t, &x, &y, &speed);
    return x;
}

float CPath::GetY(float t) const
{
    float x, y, speed;
    GetPosition(t, &x, &y, &speed);
    return y;
}

float CPath::GetSpeed(float t) const
{
    float x, y, speed;
    GetPosition(t, &x, &y, &speed);
    return speed;
}

// The middle of the bounding box of the control points, not their average: x values 0, 0 and 10
// give 5.
void CPath::GetCentre(float* x, float* y) const
{
    *x = 0;
    *y = 0;
    if (m_points.empty()) return;
    float left = m_points[0].x, right = left, top = m_points[0].y, bottom = top;
    for (const PathPoint& p : m_points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    *x = (left + right) / 2;
    *y = (top + bottom) / 2;
}

// f changes each point's offset from the centre in place. With a centre of 5, Mirror turns x = 2
// into offset -3, then 3, and so 8.
template <typename F> void CPath::TransformAboutCentre(F f)
{
    float cx, cy;
    GetCentre(&cx, &cy);
    for (PathPoint& p : m_points) {
        float dx = p.x - cx, dy = p.y - cy;
        f(&dx, &dy);
        p.x = cx + dx;
        p.y = cy + dy;
    }
    Compute();
}

void CPath::Shift(float dx, float dy)
{
    for (PathPoint& p : m_points) {
        p.x += dx;
        p.y += dy;
    }
    Compute();
}

void CPath::Flip()
{
    TransformAboutCentre([](float*, float* dy) { *dy = -*dy; });
}

void CPath::Mirror()
{
    TransformAboutCentre([](float* dx, float*) { *dx = -*dx; });
}

void CPath::Reverse()
{
    if (m_points.size() < 2) return;
    std::reverse(m_points.begin(), m_points.end());
    Compute();
}

void CPath::Rotate(float degrees)
{
    const float a = degrees * kPiF / 180;
    const float c = std::cos(a), s = std::sin(a);
    TransformAboutCentre([c, s](float* dx, float* dy) {
        // Both inputs are copied because dx is overwritten before dy is worked out. 90 degrees
        // takes (10, 0) to (0, -10), up on a y-down screen.
        const float x = *dx, y = *dy;
        *dx = c * x + s * y;
        *dy = c * y - s * x;
    });
}

void CPath::Rescale(float xs, float ys)
{
    TransformAboutCentre([xs, ys](float* dx, float* dy) {
        *dx *= xs;
        *dy *= ys;
    });
}

void CPath::Draw(float x, float y, bool absolute) const
{
    float ox = x, oy = y;
    if (!absolute) {
        float sx, sy, speed;
        GetPosition(0, &sx, &sy, &speed);
        ox = x - sx;
        oy = y - sy;
    }
    // Halves go to even: a length of 10 draws 2 vertices, not 3.
    const int32_t n = int32_t(std::rint(m_length * kDrawSpacing));
    // Lengths up to 2 pixels round to 0 and draw nothing.
    if (n <= 0) return;
    const int32_t count = m_closed ? n + 1 : n;
    auto* vertices = static_cast<ColourVertex*>(
        VertexBuilder_AllocVertices(kLineStrip, TexturePage_GetTexture(g_WhiteTexturePage), VERTEX_FORMAT_COLOUR, count));
    if (vertices == nullptr) return;
    for (int32_t i = 0; i < count; ++i) {
        float px, py, speed;
        // Each call searches from the start of the path, so the cost grows with vertices times
        // computed points.
        GetPosition(float(i) / float(count), &px, &py, &speed);
        vertices[i] = {px + ox, py + oy, float(g_DrawDepth), g_DrawColour};
    }
}
