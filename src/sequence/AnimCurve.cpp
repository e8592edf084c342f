/*
 * Loads animation curves, keeps them in an indexed table and evaluates a channel at a position
 * from 0 to 1. A curve holds channels, a channel holds points, and each channel bakes its points
 * into a list of samples that Evaluate searches and interpolates. Change stamps tie points to
 * channels: a point changed since its channel's stamp makes the next Evaluate or Refresh bake
 * again. With the garbage collector on, the table roots its curves and Mark reaches their channels
 * and points; with it off, the table deletes curves itself.
 */
#include "sequence/AnimCurve.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "base/DataSpan.h"
#include "code/Code_Error.h"
#include "code/GC.h"
#include "platform/Console.h"
#include "sequence/Sequence_Reader.h"

CAnimCurveManager g_AnimCurveManager;

namespace {

ZBObjectBase* s_curvePrototype = nullptr;
ZBObjectBase* s_channelPrototype = nullptr;
ZBObjectBase* s_pointPrototype = nullptr;

// The Catmull-Rom baker's extended point list, shared by every channel and
// grown only (main thread only).
CurveSample* s_scratch = nullptr;
int32_t s_scratchCapacity = 0;

// Six floats of four bytes, as ReadChannels reads them for a point.
constexpr uint64_t kPointBytes = 24;
constexpr uint64_t kChannelHeadBytes = 16;

// Knot spacing of the centripetal parametrisation: the square root of the
// distance.
double KnotSpacing(CurveSample u, CurveSample v)
{
    const float dx = u.x - v.x, dy = u.y - v.y;
    double squared = double(dx * dx + dy * dy);
    // Coinciding points would give a zero knot interval and a division by zero in BakeCatmullRom,
    // whose doubled end points always coincide. The substitute gives a spacing of 0.1, while
    // points 4 apart give 2.
    if (squared == 0) squared = 0.0001;
    return std::pow(std::sqrt(squared), 0.5);
}

// a x u + b x v, the weights in double, each axis rounded to single.
CurveSample Blend(double a, CurveSample u, double b, CurveSample v)
{
    return {float(a * double(u.x) + b * double(v.x)), float(a * double(u.y) + b * double(v.y))};
}

void ReadChannels(CDataCursor& in, CAnimCurve* curve)
{
    const int32_t count = in.Count(kChannelHeadBytes);
    curve->m_channelCount = count;
    curve->m_channels = static_cast<CAnimCurveChannel**>(MEM_ALLOC(sizeof(CAnimCurveChannel*) * size_t(count > 0 ? count : 1)));
    curve->MarkChanged();
    // A failed read ends both loops, and the caller learns of it from the cursor.
    for (int32_t c = 0; c < count && in.Ok(); ++c) {
        auto* channel = new CAnimCurveChannel;
        curve->m_channels[c] = channel;
        channel->m_name = Sequence_CopyText(in.Text());
        channel->m_type = in.I32();
        channel->m_iterations = in.I32();
        const int32_t points = in.Count(kPointBytes);
        channel->m_pointCount = points;
        channel->m_points = static_cast<CCurvePoint**>(MEM_ALLOC(sizeof(CCurvePoint*) * size_t(points > 0 ? points : 1)));
        channel->MarkChanged();
        for (int32_t p = 0; p < points && in.Ok(); ++p) {
            auto* point = new CCurvePoint;
            channel->m_points[p] = point;
            point->m_posx = in.F32();
            point->m_value = in.F32();
            point->m_inHandleX = in.F32();
            point->m_inHandleY = in.F32();
            point->m_outHandleX = in.F32();
            point->m_outHandleY = in.F32();
            point->MarkChanged();
            GC_WriteBarrier(channel, point);
        }
        GC_WriteBarrier(curve, channel);
    }
}

void FailCurveLoad(const char* what, int32_t index, const char* why)
{
    Error_FailLoad("Error on load\nACRV: %s %d %s\n", what, index, why);
}

} // namespace

// ---- points and channels ------------------------------------------------------------

CCurvePoint::CCurvePoint()
{
    m_kind = OBJECT_KIND_CURVE_POINT;
    BindNativeMethods(&s_pointPrototype, "CurvePoint", "CurvePointPrototype", kCurvePointProperties, kCurvePointPropertyCount);
}

CAnimCurveChannel::CAnimCurveChannel()
{
    m_kind = OBJECT_KIND_ANIMCURVE_CHANNEL;
    BindNativeMethods(&s_channelPrototype, "AnimationCurveChannel", "AnimationCurveChannelPrototype", kCurveChannelProperties,
                      kCurveChannelPropertyCount);
}

// Frees the pointer array but not the points, which are objects of their own that Mark keeps
// alive.
CAnimCurveChannel::~CAnimCurveChannel()
{
    MEM_FREE(m_bakedPoints);
    MEM_FREE(m_points);
    MEM_FREE(m_name);
}

bool CAnimCurveChannel::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    for (int32_t i = 0; i < m_pointCount; ++i)
        if (m_points[i] != nullptr) GC_PushGrey(m_points[i], false, this);
    return true;
}

void CAnimCurveChannel::Refresh()
{
    for (int32_t i = 0; i < m_pointCount; ++i) {
        if (m_points[i] != nullptr && m_points[i]->HasChangedSince(m_changeStamp)) {
            Bake();
            return;
        }
    }
}

float* CAnimCurveChannel::AppendBakedPoint()
{
    if (m_bakedPointCount == m_bakedPointCapacity) {
        // The capacity grows 1, 2, 4, 8. Reallocation can move the samples, so a returned pointer
        // holds only until the next append.
        m_bakedPointCapacity = m_bakedPointCapacity == 0 ? 1 : m_bakedPointCapacity * 2;
        m_bakedPoints = static_cast<CurveSample*>(MEM_REALLOC(m_bakedPoints, sizeof(CurveSample) * size_t(m_bakedPointCapacity)));
    }
    CurveSample* sample = &m_bakedPoints[m_bakedPointCount++];
    *sample = {0, 0};
    return &sample->x;
}

void CAnimCurveChannel::SetPoints(CCurvePoint* const* points, int32_t count)
{
    // The old array is freed before the copy, so points must not be this channel's own m_points.
    // Only pointers are copied; the channel shares the points with the caller.
    MEM_FREE(m_points);
    m_points = static_cast<CCurvePoint**>(MEM_ALLOC(sizeof(CCurvePoint*) * size_t(count > 0 ? count : 1)));
    m_pointCount = count;
    for (int32_t i = 0; i < count; ++i) {
        m_points[i] = points[i];
        GC_WriteBarrier(this, points[i]);
    }
    // Having no samples makes NeedsBake answer true whatever the stamps say.
    m_bakedPointCount = 0;
    m_changeStamp = NextChangeStamp();
}

bool CAnimCurveChannel::HasEnoughPoints(const char* kind) const
{
    if (m_pointCount >= 2) return true;
    g_DebugConsole.Output("Cannot evaluate %s animation curve, a minimum of 2 points is required\n", kind);
    return false;
}

void CAnimCurveChannel::Bake()
{
    // The buffer keeps its capacity. A spline with fewer than two points leaves no sample, so
    // Evaluate returns 0 and bakes again on its next call.
    m_bakedPointCount = 0;
    switch (m_type) {
    case CURVE_CATMULL_ROM: BakeCatmullRom(); break;
    case CURVE_BEZIER: BakeBezier(); break;
    default:
        for (int32_t i = 0; i < m_pointCount; ++i) {
            float* sample = AppendBakedPoint();
            sample[0] = m_points[i]->m_posx;
            sample[1] = m_points[i]->m_value;
        }
        break;
    }
    for (int32_t i = 0; i < m_pointCount; ++i)
        if (m_points[i] != nullptr && m_points[i]->m_changeStamp > m_changeStamp) m_changeStamp = m_points[i]->m_changeStamp;
}

void CAnimCurveChannel::BakeCatmullRom()
{
    if (!HasEnoughPoints("catmull-rom")) return;
    const int32_t n = m_pointCount;
    float ymin = FLT_MAX;
    // The smallest normal float, not the lowest: ymax never falls below it.
    float ymax = FLT_MIN;
    for (int32_t i = 0; i < n; ++i) {
        ymin = std::min(ymin, m_points[i]->m_value);
        ymax = std::max(ymax, m_points[i]->m_value);
    }
    // Values are scaled to 0..1 so that a tall curve does not dominate the distances: 10, 20 and
    // 30 become 0, 0.5 and 1. A range of 1 or less is only shifted. With values -5 and -3, ymax
    // stays near 0 and the range is 5, so -3 becomes 0.4.
    float range = ymax - ymin;
    if (!(range > 1)) range = 1;
    const float inverse = 1 / range;
    if (n + 2 > s_scratchCapacity) {
        s_scratchCapacity = n + 2;
        s_scratch = static_cast<CurveSample*>(MEM_REALLOC(s_scratch, sizeof(CurveSample) * size_t(s_scratchCapacity)));
    }
    CurveSample* q = s_scratch;
    for (int32_t i = 0; i < n; ++i) q[i + 1] = {m_points[i]->m_posx, (m_points[i]->m_value - ymin) * inverse};
    // Doubling the end points gives the outer sections the four neighbours they need: with n = 3,
    // q has five entries and the last section, s = 1, reads q[1] to q[4].
    q[0] = q[1];
    q[n + 1] = q[n];
    // Zero or negative iterations skip the sections and leave just the last point, which makes the
    // channel constant.
    for (int32_t s = 0; s + 1 < n && m_iterations > 0; ++s) {
        const CurveSample g0 = q[s], g1 = q[s + 1], g2 = q[s + 2], g3 = q[s + 3];
        const double t0 = 0;
        const double t1 = t0 + KnotSpacing(g0, g1);
        const double t2 = t1 + KnotSpacing(g1, g2);
        const double t3 = t2 + KnotSpacing(g2, g3);
        const double step = (t2 - t1) / m_iterations;
        float bound = g1.x;
        for (int32_t j = 0; j < m_iterations; ++j) {
            // t starts on g1 and stops one step short of g2, which the next section or the closing
            // sample supplies. Three points with 4 iterations give 2 x 4 + 1 = 9 samples.
            const double t = t1 + j * step;
            // Three blends between neighbours, then two, then one form the spline point. At t = t1
            // the result is g1, so the curve passes through the points.
            const CurveSample a1 = Blend((t1 - t) / (t1 - t0), g0, (t - t0) / (t1 - t0), g1);
            const CurveSample a2 = Blend((t2 - t) / (t2 - t1), g1, (t - t1) / (t2 - t1), g2);
            const CurveSample a3 = Blend((t3 - t) / (t3 - t2), g2, (t - t2) / (t3 - t2), g3);
            const CurveSample b1 = Blend((t2 - t) / (t2 - t0), a1, (t - t0) / (t2 - t0), a2);
            const CurveSample b2 = Blend((t3 - t) / (t3 - t1), a2, (t - t1) / (t3 - t1), a3);
            CurveSample c = Blend((t2 - t) / (t2 - t1), b1, (t - t1) / (t2 - t1), b2);
            // Sample positions never go back nor pass the section's end.
            if (!(c.x > bound)) c.x = bound;
            // Evaluate's binary search needs positions that never decrease. With g2.x = 0.5, a
            // sample at 0.53 is pulled back to 0.5 and the rest of the section stays there.
            if (g2.x > c.x) bound = c.x;
            else c.x = bound = g2.x;
            float* sample = AppendBakedPoint();
            sample[0] = c.x;
            sample[1] = c.y * range + ymin;
        }
    }
    float* last = AppendBakedPoint();
    last[0] = m_points[n - 1]->m_posx;
    last[1] = m_points[n - 1]->m_value;
}

void CAnimCurveChannel::BakeBezier()
{
    if (!HasEnoughPoints("bezier")) return;
    // Each section gets twice m_iterations samples, so 8 iterations step t by 1/16.
    const int32_t steps = 2 * m_iterations;
    const float f = 1 / float(steps);
    for (int32_t s = 0; s + 1 < m_pointCount; ++s) {
        const CCurvePoint* p = m_points[s];
        const CCurvePoint* q = m_points[s + 1];
        // Handles are offsets from their own point: a point at (0.2, 1) with out handle (0.1, 0.5)
        // has its control point at (0.3, 1.5).
        const float c1x = p->m_posx + p->m_outHandleX, c1y = p->m_value + p->m_outHandleY;
        const float c2x = q->m_posx + q->m_inHandleX, c2y = q->m_value + q->m_inHandleY;
        for (int32_t j = 0; j < steps; ++j) {
            const float t = float(j) * f;
            const float u = 1 - t;
            float* sample = AppendBakedPoint();
            // Cubic Bernstein weights: at t = 0.5 the two points count 1/8 each and the two
            // control points 3/8 each.
            sample[0] = 3 * c1x * u * u * t + u * u * u * p->m_posx + 3 * c2x * u * t * t + t * t * t * q->m_posx;
            sample[1] = 3 * c1y * u * u * t + u * u * u * p->m_value + 3 * c2y * u * t * t + t * t * t * q->m_value;
        }
    }
    float* last = AppendBakedPoint();
    last[0] = m_points[m_pointCount - 1]->m_posx;
    last[1] = m_points[m_pointCount - 1]->m_value;
}

bool CAnimCurveChannel::NeedsBake()
{
    if (m_bakedPointCount == 0) return true;
    // While the change counter stands where it was at the last scan, the points are not scanned
    // again.
    if (m_refreshStamp >= CurrentChangeStamp()) return false;
    m_refreshStamp = CurrentChangeStamp();
    for (int32_t i = 0; i < m_pointCount; ++i)
        if (m_points[i] != nullptr && m_points[i]->HasChangedSince(m_changeStamp)) return true;
    return false;
}

float CAnimCurveChannel::Evaluate(float x)
{
    if (NeedsBake()) {
        Bake();
        // A stamp of its own: with the counter's current value, a point
        // changed right after this bake would get the same stamp and count
        // as no change.
        m_changeStamp = NextChangeStamp();
    }
    if (x < 0) x = 0;
    else if (x > 1) x = 1;
    const int32_t n = m_bakedPointCount;
    // Without a section there is nothing to interpolate: no sample gives 0,
    // one its value.
    if (n == 0) return 0;
    if (n == 1) return m_bakedPoints[0].y;
    // Narrows to neighbouring samples around x. With samples at 0, 0.25, 0.5 and 1 and x = 0.6,
    // mid goes 1, 2, 2 and the loop ends on the section from 0.5 to 1, a fifth of the way along.
    // Because low stays below high, mid + 1 is a valid index.
    int32_t high = n - 1, low = 0, mid = high >> 1;
    while (mid != low) {
        if (m_bakedPoints[mid].x <= x) low = mid;
        else high = mid;
        mid = (low + high) >> 1;
    }
    const CurveSample a = m_bakedPoints[mid], b = m_bakedPoints[mid + 1];
    // Clamped Catmull-Rom samples can share a position, and the division would then be by zero.
    if (a.x == b.x) return a.y;
    return (x - a.x) / (b.x - a.x) * (b.y - a.y) + a.y;
}

// ---- curves -------------------------------------------------------------------------

CAnimCurve::CAnimCurve()
{
    m_kind = OBJECT_KIND_ANIMCURVE;
    BindNativeMethods(&s_curvePrototype, "AnimationCurve", "AnimationCurvePrototype", kCurveProperties, kCurvePropertyCount);
}

CAnimCurve::~CAnimCurve()
{
    // The index alone does not prove that the slot holds this curve, so the pointer is compared.
    if (g_AnimCurveManager.GetCurve(m_index) == this) g_AnimCurveManager.RemoveCurve(this);
    MEM_FREE(m_channels);
    MEM_FREE(m_name);
}

bool CAnimCurve::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    for (int32_t i = 0; i < m_channelCount; ++i)
        if (m_channels[i] != nullptr) GC_PushGrey(m_channels[i], false, this);
    return true;
}

void CAnimCurve::ReleaseWeakRefs()
{
    if (g_AnimCurveManager.GetCurve(m_index) == this) g_AnimCurveManager.RemoveCurve(this);
    ZBObjectBase::ReleaseWeakRefs();
}

void CAnimCurve::Refresh()
{
    int32_t stamp = m_changeStamp;
    for (int32_t i = 0; i < m_channelCount; ++i) Sequence_FoldStamp(m_channels[i], &stamp);
    m_changeStamp = stamp;
}

// ---- the curve table ----------------------------------------------------------------

CAnimCurveManager::~CAnimCurveManager() { MEM_FREE(m_curves); }

void CAnimCurveManager::Reset(int32_t n)
{
    Clear();
    // The count starts at n although slots may stay empty, so after a load the first AddCurve
    // doubles the table (3 slots become 6) and then takes the lowest empty slot.
    m_curveCount = m_curveCapacity = n;
    m_curves = static_cast<CAnimCurve**>(MEM_ALLOC(sizeof(CAnimCurve*) * size_t(n > 0 ? n : 1)));
}

void CAnimCurveManager::AddCurve(CAnimCurve* curve)
{
    if (m_curveCount == m_curveCapacity) {
        const int32_t old = m_curveCapacity;
        m_curveCapacity = old == 0 ? 1 : old * 2;
        m_curves = static_cast<CAnimCurve**>(MEM_REALLOC(m_curves, sizeof(CAnimCurve*) * size_t(m_curveCapacity)));
    }
    for (int32_t i = 0; i < m_curveCapacity; ++i) {
        if (m_curves[i] != nullptr) continue;
        curve->m_index = i;
        m_curves[i] = curve;
        ++m_curveCount;
        if (g_GCEnabled) GC_AddToRootContainer(curve);
        return;
    }
}

CAnimCurve* CAnimCurveManager::CreateCurve()
{
    auto* curve = new CAnimCurve;
    AddCurve(curve);
    return curve;
}

void CAnimCurveManager::RemoveCurve(CAnimCurve* curve)
{
    if (curve == nullptr || GetCurve(curve->m_index) != curve) return;
    m_curves[curve->m_index] = nullptr;
    --m_curveCount;
    if (g_GCEnabled) GC_ReleaseObject(curve);
}

void CAnimCurveManager::DestroyCurve(CAnimCurve* curve)
{
    // The pointer is searched for before it is dereferenced, so one that is no longer in the table
    // is ignored.
    if (curve == nullptr || !ContainsCurve(curve)) return;
    RemoveCurve(curve);
    // The slot is already empty here, so the destructor does not remove the curve a second time.
    if (!g_GCEnabled) delete curve;
}

bool CAnimCurveManager::ContainsCurve(const void* p) const
{
    for (int32_t i = 0; i < m_curveCapacity; ++i)
        if (m_curves[i] == p) return true;
    return false;
}

void CAnimCurveManager::Clear()
{
    for (int32_t i = 0; i < m_curveCapacity; ++i) {
        CAnimCurve* curve = m_curves[i];
        if (curve == nullptr) continue;
        // Emptied first, because the destructor would otherwise find itself in the slot and call
        // RemoveCurve.
        m_curves[i] = nullptr;
        if (g_GCEnabled) GC_ReleaseObject(curve);
        else delete curve;
    }
    MEM_FREE(m_curves);
    m_curves = nullptr;
    m_curveCount = m_curveCapacity = 0;
}

bool AnimCurve_Exists(int32_t index) { return g_AnimCurveManager.GetCurve(index) != nullptr; }

const char* AnimCurve_GetName(int32_t index)
{
    const CAnimCurve* curve = g_AnimCurveManager.GetCurve(index);
    return curve != nullptr ? curve->m_name : nullptr;
}

int32_t AnimCurve_FindByName(const char* name)
{
    // A null name finds nothing; of equal names the lowest index wins.
    for (int32_t i = 0; name != nullptr && i < g_AnimCurveManager.m_curveCapacity; ++i) {
        const CAnimCurve* curve = g_AnimCurveManager.m_curves[i];
        if (curve != nullptr && curve->m_name != nullptr && std::strcmp(curve->m_name, name) == 0) return i;
    }
    return -1;
}

// ---- loading ------------------------------------------------------------------------

CAnimCurve* AnimCurve_LoadEmbedded(CDataCursor& in, bool addToTable)
{
    auto* curve = new CAnimCurve;
    // The curve joins the table before its channels are read and is returned even after a failed
    // read, which only the cursor records.
    if (addToTable) g_AnimCurveManager.AddCurve(curve);
    in.Skip(4);
    ReadChannels(in, curve);
    return curve;
}

bool AnimCurve_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataBase, int64_t fileSize)
{
    const int32_t n = length >= 8 ? ReadI32(chunk + 4) : -1;
    // The negative test comes first: a chunk shorter than 8 bytes gives n = -1 and never reaches
    // the subtraction, which would wrap. A chunk of 20 bytes holds at most (20 - 8) / 4 = 3
    // offsets.
    if (n < 0 || uint64_t(n) > (length - 8) / 4) {
        Error_FailLoad("Error on load\nACRV: the curve count does not fit the chunk of %u bytes\n", length);
        return false;
    }
    g_AnimCurveManager.Reset(n);
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t offset = ReadU32(chunk + 8 + 4 * uint32_t(i));
        if (offset == 0) continue;
        CDataCursor in(dataBase, fileSize, offset);
        auto* curve = new CAnimCurve;
        // Placed directly, not through AddCurve, which picks the first empty slot and would give a
        // curve that follows a zero offset the wrong index.
        g_AnimCurveManager.m_curves[i] = curve;
        curve->m_index = i;
        curve->m_isAsset = true;
        if (g_GCEnabled) GC_AddToRootContainer(curve);
        curve->m_name = Sequence_CopyText(in.Text());
        in.Skip(4);
        ReadChannels(in, curve);
        // Curves read so far stay in the table until the next Reset or Clear.
        if (!in.Ok()) return FailCurveLoad("curve", i, in.Failure()), false;
    }
    return true;
}
