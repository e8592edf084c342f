// Animation curves: named channels of points, baked lazily into samples and
// evaluated on [0, 1]; the curve table that holds them by index.
//
// Invariants:
//   - a channel's changeStamp is also the stamp of its baked samples: they
//     are current while no point changed after it;
//   - a table slot is null or holds the curve whose index it is; the table
//     grows by doubling only when full;
//   - every read of a curve record is checked against the data file.
#pragma once

#include <cstdint>

#include "sequence/Sequence_Base.h"

class CDataCursor;

enum : int32_t { CURVE_LINEAR = 0, CURVE_CATMULL_ROM = 1, CURVE_BEZIER = 2 };

class CCurvePoint final : public CSequenceBaseClass {
public:
    CCurvePoint();
    float m_posx = 0, m_value = 0;
    float m_inHandleX = 0, m_inHandleY = 0;   // offsets from the point
    float m_outHandleX = 0, m_outHandleY = 0; // offsets from the point
};

struct CurveSample {
    float x, y;
};

class CAnimCurveChannel final : public CSequenceBaseClass {
public:
    CAnimCurveChannel();
    ~CAnimCurveChannel() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Refresh() override;

    void Bake();
    bool NeedsBake();
    float Evaluate(float x);
    // A zeroed sample at the end of the baked samples.
    float* AppendBakedPoint();
    // Replaces the point array with a copy of `points` (appends or
    // overwrites only through the script view).
    void SetPoints(CCurvePoint* const* points, int32_t count);

    char* m_name = nullptr;
    int32_t m_type = CURVE_LINEAR;
    int32_t m_iterations = 16;
    int32_t m_pointCount = 0;
    CCurvePoint** m_points = nullptr;
    int32_t m_bakedPointCount = 0;
    int32_t m_bakedPointCapacity = 0;
    CurveSample* m_bakedPoints = nullptr;

private:
    void BakeCatmullRom();
    void BakeBezier();
    bool HasEnoughPoints(const char* kind) const;
};

class CSequenceParameterTrack;

class CAnimCurve final : public CSequenceBaseClass {
public:
    CAnimCurve();
    ~CAnimCurve() override;
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void ReleaseWeakRefs() override;
    void Refresh() override;
    // Appends the baked samples of one of the curve's channels to a track's
    // channel, each as (scaleX x x + offset, scaleY x y); bakes it first
    // when due.
    void AppendChannelSamples(CSequenceParameterTrack* track, int32_t curveChannel, int32_t channel, float offset, float scaleX,
                              float scaleY);

    int32_t m_index = -1;
    char* m_name = nullptr;
    int32_t m_channelCount = 0;
    CAnimCurveChannel** m_channels = nullptr;
    bool m_isAsset = false;
};

class CAnimCurveManager {
public:
    ~CAnimCurveManager();
    CAnimCurve* GetCurve(int32_t index) const
    {
        return index >= 0 && index < m_curveCapacity ? m_curves[index] : nullptr;
    }
    // A new curve in the first free slot.
    CAnimCurve* CreateCurve();
    // Enters a curve in the first free slot, growing the table when full.
    void AddCurve(CAnimCurve* curve);
    // Takes a curve out of its slot without destroying it.
    void RemoveCurve(CAnimCurve* curve);
    void DestroyCurve(CAnimCurve* curve);
    bool ContainsCurve(const void* p) const;
    // Sets the table to n empty slots (the curve chunk).
    void Reset(int32_t n);
    // Releases every curve and frees the table.
    void Clear();

    int32_t m_curveCount = 0;
    int32_t m_curveCapacity = 0;
    CAnimCurve** m_curves = nullptr;
};

extern CAnimCurveManager g_AnimCurveManager;

// The property rows of the three script views.
extern const NativePropertyEntry kCurvePointProperties[];
extern const int32_t kCurvePointPropertyCount;
extern const NativePropertyEntry kCurveChannelProperties[];
extern const int32_t kCurveChannelPropertyCount;
extern const NativePropertyEntry kCurveProperties[];
extern const int32_t kCurvePropertyCount;

bool AnimCurve_Exists(int32_t index);
const char* AnimCurve_GetName(int32_t index);
int32_t AnimCurve_FindByName(const char* name);
// Appends every index that holds a curve, in index order.
template <typename List> void AnimCurve_GetIds(List& list)
{
    for (int32_t i = 0; i < g_AnimCurveManager.m_curveCapacity; ++i)
        if (g_AnimCurveManager.m_curves[i] != nullptr) list.push_back(i);
}

// The "ACRV" chunk; false, with the load failed and the reason written,
// when a record does not fit the data file.
bool AnimCurve_LoadChunk(const uint8_t* chunk, uint32_t length, const uint8_t* dataBase, int64_t fileSize);
// An embedded curve record at the cursor; with addToTable the curve enters
// the curve table. Null when the record does not fit (the cursor failed).
CAnimCurve* AnimCurve_LoadEmbedded(CDataCursor& cursor, bool addToTable);
