// When, and which generation, the collector collects: one slice per frame
// within a time budget, and an older generation next time when the
// statistics of a completed cycle say that the young one no longer pays.
#include <algorithm>
#include <atomic>

#include "code/Code_Array.h"
#include "code/Code_Prototypes.h"
#include "code/GC.h"
#include "code/GC_Internal.h"
#include "code/ObjectKinds.h"
#include "platform/RunState.h"
#include "platform/Timing.h"

// Each call of GC_RunCollection moves one cycle forward. When the state is idle it picks a
// generation, and GC_MarkAndSweep then runs a slice or, for a complete collection, the whole
// cycle. While the state stays marking, later calls resume with the same g_GCPlannedGeneration and
// plan nothing. Once a cycle completes, its counts and time decide whether the next one starts
// again at generation 0 or goes one older.
bool g_GCCollectionsEnabled = true;
bool g_GCCollectionRequest = false;
int32_t g_GCPlannedGeneration = 0;
int32_t g_GCLastCollectedGeneration = 0;
int32_t g_GCCollectionFrame = 0;
int64_t g_GCTargetFrameTime = 100;
bool g_GCUseOverwriteAge = true;
int64_t g_GCSliceOffset = -1;
int64_t g_GCSliceDuration = -1;
std::atomic<int32_t> g_GCCollectionTime{0};

namespace {

constexpr int64_t kBudgetSafetyMargin = 2000;
constexpr int32_t kEscalationMarked = 200;
constexpr int64_t kEscalationCycleTime = 500;
constexpr float kSurvivorGrowthLimit = 2.0f;
constexpr float kFreedRatioCeiling = 4.0f;
constexpr float kRatioDropLimit = 0.5f;
constexpr float kReferenceRatioGrowth = 1.1f;
constexpr float kTimeRatioLimit = 2.0f;
constexpr int32_t kRememberedSetMinimum = 16;
constexpr int32_t kHighestPlannedGeneration = 3;

// Sets emptied by collections keep their size; the young ones shrink back
// before they are walked again.
void ShrinkRememberedSets(int32_t g)
{
    std::lock_guard guard(g_GCRememberedSetLock);
    for (int32_t i = 0; i < g; ++i) {
        PointerSet* set = g_GCGenerations[i].rememberedSet;
        // Only a set less than one sixteenth full is rebuilt: at capacity 256, 15 entries shrink
        // it to 32, while 16 leave it alone.
        if (set->Capacity() > kRememberedSetMinimum && set->Used() * 16 < set->Capacity())
            PointerSet_Shrink(set, kRememberedSetMinimum);
    }
}

int32_t ChooseGeneration(int32_t argument)
{
    if (argument >= 0) {
        // Stored as well as returned, because GC_RunCollection later records the planned
        // generation as the last collected one.
        g_GCPlannedGeneration = argument;
        return argument;
    }
    if (g_GCUseOverwriteAge) {
        // An overwritten reference to a generation 1 object plans generation 2, so that the cycle
        // covers the object that may have died. The plan is only raised here, and no higher than
        // 3; with nothing noted the result is 0.
        const int32_t raised = std::min(g_GCOldestOverwrite + 1, kHighestPlannedGeneration);
        if (raised >= g_GCPlannedGeneration) g_GCPlannedGeneration = raised;
        g_GCOldestOverwrite = -1;
    }
    return g_GCPlannedGeneration;
}

bool SurvivorsGrew(const GCGeneration& gen)
{
    // With 200 survivors at the reference point, 450 now give 2.25 and count as growth. No
    // survivors at the reference point means no verdict, which also avoids dividing by zero.
    const int32_t d = gen.referenceMarked - gen.referenceFreed;
    return d > 0 && float(gen.lastMarked - gen.lastFreed) / float(d) > kSurvivorGrowthLimit;
}

// Updates the reference ratio as it tests it.
bool FreedRatioDropped(int32_t g, GCGeneration& gen)
{
    if (g >= kHighestPlannedGeneration || gen.lastMarked <= 0) return false;
    const float r = gen.referenceRatio;
    // The reference grows by a tenth per test, so even a steady ratio fails in time: after eight
    // tests it stands at 2.14 times its start, and an unchanged ratio is then below half of it.
    gen.referenceRatio = r * kReferenceRatioGrowth;
    // Without a reference ratio there is nothing to divide by, and the test counts as a drop.
    if (r == 0.0f) return true;
    const float x = float(gen.lastFreed) / float(gen.lastMarked);
    return x < kFreedRatioCeiling && x / r < kRatioDropLimit;
}

bool SlowerThanYounger(int32_t g)
{
    if (g != 1 && g != 2) return false;
    const int64_t t = g_GCGenerations[g - 1].cycleTime;
    return t > 0 && float(g_GCGenerations[g].cycleTime) / float(t) > kTimeRatioLimit;
}

void PlanNextGeneration(int32_t g)
{
    GCGeneration& gen = g_GCGenerations[g];
    bool escalate = false;
    // A cycle that marked at most 200 objects and took at most 500 microseconds is cheap enough to
    // go back to generation 0 untested.
    if (gen.lastMarked > kEscalationMarked || gen.cycleTime > kEscalationCycleTime) {
        // Every test runs: the ratio test updates the reference ratio.
        const bool grew = SurvivorsGrew(gen);
        const bool dropped = FreedRatioDropped(g, gen);
        const bool slower = SlowerThanYounger(g);
        escalate = grew || dropped || slower;
    }
    if (!escalate) {
        g_GCPlannedGeneration = 0;
    } else {
        g_GCPlannedGeneration = g + 1;
        // Reached from generation 3 or 4. The plan stays at 3, and the marked count just seen
        // there becomes the baseline of its next growth test.
        if (g_GCPlannedGeneration >= GC_OLDEST_GENERATION) {
            g_GCPlannedGeneration = kHighestPlannedGeneration;
            g_GCGenerations[kHighestPlannedGeneration].referenceMarked =
                g_GCGenerations[kHighestPlannedGeneration].lastMarked;
        }
    }
    ++g_GCCollectionFrame;
}

void WaitForThreadIfThreaded()
{
    if (g_GCThreadedFreeing) GC_WaitForThread();
}

} // namespace

void GC_Init()
{
    g_GCCollectionsEnabled = !g_Headless;
    g_GCPlannedGeneration = 0;
    g_GCCollectionFrame = 0;
}

void GC_RunCollection(int32_t generation)
{
    g_GCStatsValid = false;
    if (!g_GCEnabled) return;
    if (GCTorture_CollectIfDue()) return;
    if (!g_GCCollectionsEnabled && !g_GCCollectionRequest) return;
    const bool complete = g_GCCollectionRequest || generation >= 0;
    // Leaving the marking state makes the call below choose its own generation instead of resuming
    // the cycle under way.
    if (complete) g_GCCycleState = GC_STATE_IDLE;
    g_GCCollectionRequest = false;

    int32_t g = g_GCPlannedGeneration;
    if (g_GCCycleState == GC_STATE_IDLE) {
        g = ChooseGeneration(generation);
        ShrinkRememberedSets(g);
    }
    GC_MarkAndSweep(g, g_GCCollectionFrame, complete);

    if (g_GCCycleState == GC_STATE_MARKING) return;
    g_GCLastCollectedGeneration = g_GCPlannedGeneration;
    // An abandoned cycle has no finished statistics to judge, so the plan is left as it is and the
    // next cycle starts from it.
    if (g_GCCycleState == GC_STATE_DISPOSE_RAN) {
        g_GCCycleState = GC_STATE_IDLE;
        ++g_GCCollectionFrame;
        return;
    }
    PlanNextGeneration(g);
}

void GC_RequestCollection()
{
    g_GCCollectionRequest = true;
    g_GCPlannedGeneration = kHighestPlannedGeneration;
}

void GC_Collect()
{
    if (!g_GCEnabled || g_Headless) return;
    const bool saved = g_GCCollectionsEnabled;
    // Lets the collection pass the switch test in GC_RunCollection even when automatic cycles are
    // off; the caller's setting is restored at the end.
    g_GCCollectionsEnabled = true;
    GC_RunCollection(GC_OLDEST_GENERATION);
    WaitForThreadIfThreaded();
    g_GCCollectionsEnabled = saved;
}

void GC_Reset()
{
    // After the turn's last collection, before its names go.
    GC_ForgetDisposeSlot();
    if (!g_GCEnabled) return;
    WaitForThreadIfThreaded();
    g_GCPlannedGeneration = 0;
    g_GCCollectionFrame = 0;
    for (GCGeneration& gen : g_GCGenerations) gen.Reset();
}

void GC_ReleaseGlobals()
{
    if (!g_GCEnabled) return;
    WaitForThreadIfThreaded();
    // Must come before the pointer is cleared, or the remembered sets would keep an entry for the
    // object.
    if (g_GlobalObject != nullptr) GC_RemoveFromGenerations(g_GlobalObject);
    g_GlobalObject = nullptr;
    g_RootContainer = nullptr;
    Prototypes_Forget();
    Struct_ForgetPrototype();
    Object_ForgetSharedPrototypes();
}

int64_t GC_GetSliceBudget(int64_t sliceStart)
{
    int64_t budget = g_GCTargetFrameTime;
    if (budget >= 0) return budget;
    budget = -budget;
    const double fps = g_GameTiming.fps.load(std::memory_order_relaxed);
    if (!g_GameTiming.enabled.load(std::memory_order_relaxed) || fps <= 0.0) return budget;
    int64_t remaining = g_FrameStartTime + int64_t(1'000'000.0 / fps) - sliceStart;
    if (g_LastFrameWorkTime >= 0) {
        // The work that followed the slice in the last frame, set aside for this one. At 60 fps a
        // slice starting 6000 into the frame has 10666 left; with 9000 of work last frame, offset
        // 5000 and duration 1000, 3000 is reserved, and the margin leaves 5666. The negated
        // setting is the floor.
        const int64_t afterSlice = g_LastFrameWorkTime - g_GCSliceDuration - g_GCSliceOffset;
        if (afterSlice > 0) remaining -= afterSlice;
    }
    remaining -= kBudgetSafetyMargin;
    return std::max(budget, remaining);
}

GCStats GC_GetStats()
{
    GCStats stats{};
    const int32_t g = g_GCLastCollectedGeneration;
    // The three cycle figures stay zero unless a cycle completed in the latest GC_RunCollection.
    if (g_GCStatsValid && g >= 0 && g < GC_GENERATION_COUNT) {
        stats.objectsTouched = g_GCGenerations[g].lastMarked;
        stats.objectsCollected = g_GCGenerations[g].lastFreed;
        stats.traversalTime = g_GCGenerations[g].cycleTime;
    }
    stats.collectionTime = g_GCCollectionTime.load(std::memory_order_acquire);
    stats.gcFrame = g_GCCollectionFrame;
    stats.generationCollected = g;
    stats.numGenerations = GC_GENERATION_COUNT;
    std::lock_guard guard(ObjectRegistry_GetLock());
    for (int32_t i = 0; i < g_ObjectRegistry.capacity; ++i) {
        const ZBObjectBase* object = g_ObjectRegistry.slots[i];
        if (object != nullptr && object->m_generation >= 0 && object->m_generation < GC_GENERATION_COUNT)
            ++stats.objectsInGeneration[object->m_generation];
    }
    return stats;
}
