// Paths: the part instances follow.
//
// Least form until paths load from the data file: straight paths of control
// points, open or closed, with the computed points and running lengths that
// positions along the path are read from.
//
// Invariant: after every change of the control points or of closed, the
// computed points and the length are rebuilt (Compute).
#pragma once

#include <cstdint>
#include <vector>

struct PathPoint {
    float x;
    float y;
    float speed;
};

class CPath {
public:
    int32_t AddPoint(float x, float y, float speed);
    void SetClosed(bool closed);
    float GetLength() const { return m_length; }
    // The point at fraction t of the length (clamped to 0..1) and its speed
    // factor; (0, 0) and 100 without points.
    void GetPosition(float t, float* x, float* y, float* speed) const;
    float GetX(float t) const;
    float GetY(float t) const;
    // One line strip in the draw colour through points a quarter of a
    // pixel of length apart, at (x, y) itself when absolute, else moved so
    // that its start lies at (x, y).
    void Draw(float x, float y, bool absolute) const;

private:
    struct ComputedPoint {
        float x;
        float y;
        float speed;
        float length; // along the path from the first computed point
    };
    void Compute();

    std::vector<PathPoint> m_points;
    std::vector<ComputedPoint> m_computed;
    bool m_closed = true;
    float m_length = 0;
};
