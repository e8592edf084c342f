// CPath: a path resource, the control points a script or the data file gave
// and the points instances actually follow.
//
// Invariant: after every change of the control points, kind, closed or
// precision the computed points and their running lengths are rebuilt
// (Compute), so GetPosition and GetLength always describe the current
// control points. All arithmetic is single precision: positions along a
// path must match bit for bit.
#pragma once

#include <cstdint>
#include <vector>

struct PathPoint {
    float x;
    float y;
    float speed;
};

enum PathKind : int32_t {
    PATH_KIND_STRAIGHT = 0,
    PATH_KIND_SMOOTH = 1,
};

class CPath {
public:
    // A record of the PATH chunk (its fields after the name offset, as the
    // loader has checked they lie inside the data).
    void LoadFromChunk(int32_t kind, bool closed, int32_t precision, const PathPoint* points, int32_t count);

    int32_t AddPoint(float x, float y, float speed);
    // index 0..count, else nothing.
    void InsertPoint(int32_t index, float x, float y, float speed);
    void ChangePoint(int32_t index, float x, float y, float speed);
    void DeletePoint(int32_t index);
    // Kind, closed and precision stay.
    void Clear();
    void Append(const CPath* other);
    void Assign(const CPath* source);

    // 0 or 1 as given, any other value straight.
    void SetKind(int32_t kind);
    void SetClosed(bool closed);
    // Clamped to 0..8.
    void SetPrecision(int32_t precision);
    int32_t GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int32_t GetPrecision() const { return m_precision; }
    int32_t GetNumberOfPoints() const { return int32_t(m_points.size()); }
    int32_t GetComputedCount() const { return int32_t(m_computed.size()); }
    float GetLength() const { return m_length; }
    // Out of range: a shared point (0, 0) with speed 1.
    const PathPoint& GetPoint(int32_t index) const;

    // The point at fraction t of the length (clamped to 0..1) and its speed
    // factor; (0, 0) and 100 without points.
    void GetPosition(float t, float* x, float* y, float* speed) const;
    float GetX(float t) const;
    float GetY(float t) const;
    float GetSpeed(float t) const;

    // Centre of the control points' bounding box; (0, 0) without points.
    void GetCentre(float* x, float* y) const;
    void Shift(float dx, float dy);
    void Flip();
    void Mirror();
    void Reverse();
    void Rotate(float degrees);
    void Rescale(float xs, float ys);

    // One line strip along the path at the current draw colour and depth;
    // the offset is (x, y) when absolute, else it puts the start at (x, y).
    void Draw(float x, float y, bool absolute) const;

private:
    struct ComputedPoint {
        float x;
        float y;
        float speed;
        float length; // along the path from the first computed point
    };
    void Compute();
    void AppendComputed(const PathPoint& p);
    void SubdivideCurve(int32_t depth, const PathPoint& p1, const PathPoint& p2, const PathPoint& p3);
    // Applies f(x, y) -> (x, y) to each control point relative to the centre.
    template <typename F> void TransformAboutCentre(F f);

    std::vector<PathPoint> m_points;
    std::vector<ComputedPoint> m_computed;
    int32_t m_kind = PATH_KIND_STRAIGHT;
    bool m_closed = true;
    int32_t m_precision = 4;
    float m_length = 0;
};
