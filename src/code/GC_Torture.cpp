// The collector's torture mode for tests: complete collections at every safe
// point once enough objects were made, freed objects poisoned and never
// reused, and the heap verified after every cycle.
//
// Collections only ever run at safe points (the frame's GC_RunCollection),
// where native code holds no object outside the roots; a collection inside
// an allocation would free objects that native code holds in locals, which
// the engine never does. So the mode counts allocations and collects at the
// next safe point.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "code/GC.h"
#include "code/GC_Internal.h"
#include "code/ObjectBase.h"
#include "platform/Console.h"

namespace {

// A poisoned object: never a valid kind, and a member map whose use faults.
constexpr int32_t kPoisonedKind = int32_t(0xDEADDEAD);
SlotMap* const kPoisonedMap = reinterpret_cast<SlotMap*>(uintptr_t(0xDEADBEEFDEADBEEFull));

std::atomic<int32_t> g_TortureEvery{0};
std::atomic<int64_t> g_TortureAllocations{0};
int32_t g_TortureNextGeneration = 0;
bool g_TortureCollecting = false;
bool g_VerifyCycles = false;

void Verify_OrAbort(const char* when)
{
    const int32_t failures = GC_VerifyHeap();
    if (failures == 0) return;
    std::fprintf(stderr, "collector verifier %s: %d reachable object(s) freed\n", when, failures);
    std::abort();
}

} // namespace

void GC_SetTortureMode(int32_t everyAllocations)
{
    g_TortureEvery.store(everyAllocations > 0 ? everyAllocations : 0, std::memory_order_relaxed);
    g_TortureAllocations.store(0, std::memory_order_relaxed);
}

int32_t GC_GetTortureMode() { return g_TortureEvery.load(std::memory_order_relaxed); }

void GC_NoteAllocation()
{
    if (g_TortureEvery.load(std::memory_order_relaxed) > 0) g_TortureAllocations.fetch_add(1, std::memory_order_relaxed);
}

void GC_TortureSafePoint() { GCTorture_CollectIfDue(); }

bool GCTorture_CollectIfDue()
{
    const int32_t every = GC_GetTortureMode();
    if (every <= 0 || g_TortureCollecting || !g_GCEnabled) return false;
    if (g_TortureAllocations.load(std::memory_order_relaxed) < every) return false;
    g_TortureAllocations.store(0, std::memory_order_relaxed);
    g_TortureCollecting = true;
    const int32_t g = g_TortureNextGeneration;
    g_TortureNextGeneration = (g + 1) % GC_GENERATION_COUNT;
    g_GCCycleState = GC_STATE_IDLE;
    GC_MarkAndSweep(g, g_GCCollectionFrame, true);
    if (g_GCCycleState == GC_STATE_DISPOSE_RAN) g_GCCycleState = GC_STATE_IDLE;
    g_TortureCollecting = false;
    return true;
}

void GCTorture_Poison(ZBObjectBase* object)
{
    object->ReleaseWeakRefs();
    ObjectRegistry_Remove(object);
    object->ThreadFreeMembers(false, nullptr);
    object->m_members = kPoisonedMap;
    object->m_prototype = nullptr;
    object->m_class = "<freed by the collector>";
    object->m_kind = kPoisonedKind;
    object->m_flags = 0;
}

bool GC_IsPoisoned(const ZBObjectBase* object) { return object->m_kind == kPoisonedKind; }

void GC_SetVerifyCycles(bool on) { g_VerifyCycles = on; }

void GCTorture_AfterCycle()
{
    if (GC_GetTortureMode() > 0 || g_VerifyCycles) Verify_OrAbort("after a cycle");
}

void GCTorture_BeforeCycle()
{
    if (g_VerifyCycles) Verify_OrAbort("before a cycle");
}
