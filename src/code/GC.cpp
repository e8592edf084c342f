/*
 * Collects unreachable objects by generation, marking in time slices spread over frames.
 * GC_MarkAndSweep starts or resumes a cycle: it greys the remembered set and roots, marks through
 * the grey list, gathers unmarked registry slots as candidates, runs their dispose methods or else
 * frees them, and finally promotes and packs the young survivors. Between slices the write barrier
 * keeps the remembered sets current and greys stored objects that marking could otherwise miss.
 * Marks are stamps compared with g_GCCollectionCounter, and the registry, the remembered sets and
 * the root container each have their own lock.
 */
#include "code/GC.h"

#include <atomic>
#include <bit>
#include <climits>
#include <mutex>
#include <vector>

#include "code/Code_Array.h"
#include "code/Code_Main.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Variable.h"
#include "code/GC_Internal.h"
#include "code/ObjectKinds.h"
#include "debug/Debug_Main.h"
#include "platform/Console.h"
#include "platform/Main_Thread.h"
#include "platform/MemoryManager.h"
#include "platform/RunState.h"
#include "platform/Timing.h"
#include "room/Room_Main.h"

bool g_GCEnabled = true;
// An object is marked, or new, in the current cycle when its stamp equals this counter, so raising
// it voids all earlier marks without visiting the objects.
uint32_t g_GCCollectionCounter = 1;
int32_t g_GCOldestOverwrite = -1;
int32_t g_GCNewObjectGeneration = 0;
GCObjectContainer* g_RootContainer = nullptr;
// Goes from idle to marking and back to idle after a sweep. If dispose methods ran it becomes
// GC_STATE_DISPOSE_RAN instead, and returns to idle through GC_AbandonCycle or through another
// GC_MarkAndSweep call that finds nothing to sweep.
int32_t g_GCCycleState = GC_STATE_IDLE;
int32_t g_GCCycleGeneration = 0;
int32_t g_GCMarkedCount = 0;
bool g_GCThreadedFreeing = true;
// The wanted setting. GC_MarkAndSweep copies it to g_GCThreadedFreeing only after dealing with a
// pending batch under the old setting, so a switch does not leave a batch unattended.
bool g_GCThreadedFreeingRequest = true;
GCGeneration g_GCGenerations[GC_GENERATION_COUNT];
GCRootStack g_GCRootStack;
std::mutex g_GCRememberedSetLock;
bool g_GCStatsValid = false;

namespace {

constexpr int32_t kRememberedSetCapacity = 16;
constexpr int32_t kMinimumContainerCapacity = 8;
constexpr int32_t kClockCheckPeriod = 32;
constexpr int32_t kNoFilter = GC_GENERATION_COUNT; // the sweep's mark filter: nothing is filtered
constexpr float kSparseRegistryRatio = 2.0f;
// Stands in for freed / marked when nothing was marked, which avoids a division by zero.
constexpr float kNoRatio = 4096.0f;
constexpr const char* kBarrierOffThreadText =
    "You are copying a struct/array to another struct/array or a data structure on a thread";

// The root container's set is written from engine code that may run on a
// worker thread (a data structure filled there); the writes are reported and
// serialised.
std::mutex g_RootContainerLock;

// A container's set shrinks once it is less than a quarter full.
void PointerSet_ShrinkIfSparse(PointerSet* set)
{
    // With capacity 64 and 15 entries, 60 < 64 holds and the set is rebuilt at 32; with 16 entries
    // it stays as it is.
    if (set->Used() * 4 < set->Capacity()) PointerSet_Shrink(set, kMinimumContainerCapacity);
}

// ---- grey list ----------------------------------------------------------------

struct GreyEntry {
    // An RValue when isValue is set, otherwise a ZBObjectBase carrying the grey flag. An entry
    // with forced set is marked even when its generation lies above the mark filter.
    void* pointer;
    bool isValue;
    bool forced;
};
struct GreyList {
    GreyEntry* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t resume = 0; // where the next slice goes on
};
GreyList g_GreyList;
// Marking skips unforced objects of generations above this one. It is the cycle's generation while
// marking runs and kNoFilter otherwise.
int32_t g_MarkFilterGeneration = kNoFilter;
// Set just before a call of Mark and consumed by GC_MarkObject, because Mark has no parameter for
// it.
bool g_ForceNextMark = false;

void GreyList_Append(void* pointer, bool isValue, bool forced)
{
    GreyList& g = g_GreyList;
    Array_GrowByDoubling(g.items, g.count, g.capacity);
    g.items[g.count++] = GreyEntry{pointer, isValue, forced};
}

// Entries not marked yet (from the resume index on) lose their grey flag and
// the list is emptied: otherwise an object left grey is never pushed again,
// so never marked, and a later cycle frees it while it is reachable.
void GreyList_Abandon()
{
    GreyList& g = g_GreyList;
    for (int32_t i = g.resume; i < g.count; ++i) {
        const GreyEntry& entry = g.items[i];
        if (!entry.isValue) static_cast<ZBObjectBase*>(entry.pointer)->m_flags &= ~OBJECT_FLAG_GREY;
    }
    g.count = 0;
    g.resume = 0;
}

void GreyList_PushForced(ZBObjectBase* object)
{
    // Used for remembered objects and roots, which may be older than the cycle's generation, so
    // the generation filter is not applied. The grey flag and the mark stamp keep an object from
    // being listed twice.
    if ((object->m_flags & OBJECT_FLAG_GREY) != 0 || object->m_markStamp == g_GCCollectionCounter) return;
    object->m_flags |= OBJECT_FLAG_GREY;
    GreyList_Append(object, false, true);
}

// Objects that a barrier off the main thread wanted grey: the grey list is
// the main thread's, so they wait here (under the remembered-set lock) until
// the marking loop takes them over.
struct DeferredGrey {
    ZBObjectBase** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
DeferredGrey g_DeferredGrey;
// Lets the marking loop see that nothing waits without taking the lock each time round.
std::atomic<bool> g_DeferredGreyWaiting{false};

bool GreyList_TakeDeferred()
{
    if (!g_DeferredGreyWaiting.load(std::memory_order_acquire)) return false;
    std::lock_guard guard(g_GCRememberedSetLock);
    // GC_PushGrey filters again here: since the barrier queued it, an object may have been marked,
    // greyed or queued a second time.
    for (int32_t i = 0; i < g_DeferredGrey.count; ++i) GC_PushGrey(g_DeferredGrey.items[i], false, nullptr);
    g_DeferredGrey.count = 0;
    g_DeferredGreyWaiting.store(false, std::memory_order_release);
    return true;
}

// While the verifier marks: the objects the registry holds.
PointerSet* g_VerifyLiveSet = nullptr;
int32_t g_VerifyFailures = 0;

// Looks up the address alone and does not read the object, so it can be asked about a freed one.
bool Verify_IsLive(ZBObjectBase* object) { return g_VerifyLiveSet->Find(object) != nullptr; }

void Verify_Report(const char* what, ZBObjectBase* object)
{
    ++g_VerifyFailures;
    g_OutputConsole.Output("GC verify: %s %p\n", what, static_cast<void*>(object));
}

// ---- the cycle's state -----------------------------------------------------------

struct MarkBitmap {
    uint32_t* words = nullptr;
    int32_t wordCount = 0;
};
MarkBitmap g_MarkBitmap;

struct CandidateList {
    ZBObjectBase** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
CandidateList g_Candidates;

int32_t g_RangeLow = 0;  // slot range of generations 0..G at cycle start
int32_t g_RangeHigh = 0; // highest slot + 1
int32_t g_CycleOldestAge = 0;
int64_t g_SliceStart = 0;
int64_t g_SliceDeadline = 0;
float g_MinimumMarks = 0.0f;
int32_t g_PreviousLiveCount = -1;
int32_t g_DisposeSlot = -1;

// An object made after the cycle began may never have been marked, so it must not be taken for
// garbage until a later cycle.
bool IsNewInCycle(const ZBObjectBase* o) { return o->m_creationStamp == g_GCCollectionCounter; }
bool IsMarkedInCycle(const ZBObjectBase* o) { return o->m_markStamp == g_GCCollectionCounter; }

int64_t Slice_Elapsed() { return Timing_GetTime() - g_SliceStart; }

void Slice_RecordDuration(int64_t elapsed) { g_GCSliceDuration = elapsed; }

// Ends the slice, adding what it took to the cycle's time.
void Slice_EndCounted(GCGeneration& gen)
{
    const int64_t elapsed = Slice_Elapsed();
    gen.cycleTime += elapsed;
    Slice_RecordDuration(elapsed);
}

void MarkBitmap_Fit(bool cycleStart)
{
    // One bit per registry slot, rounded up to whole words: capacity 100 needs 4. The bitmap only
    // grows.
    const int32_t words = (g_ObjectRegistry.capacity + 31) / 32;
    MarkBitmap& b = g_MarkBitmap;
    const int32_t oldWords = b.wordCount;
    if (words > oldWords) {
        b.words = static_cast<uint32_t*>(
            MemoryManager_Realloc(b.words, uint64_t(words) * sizeof(uint32_t), __FILE__, __LINE__, false));
        b.wordCount = words;
    }
    // A new cycle clears everything. In a running one only the words added for a grown registry
    // are cleared, since the marks of earlier slices still count.
    const int32_t clearFrom = cycleStart ? 0 : oldWords;
    for (int32_t i = clearFrom; i < b.wordCount; ++i) b.words[i] = 0;
}

// ---- cycle steps ---------------------------------------------------------------------

void Cycle_Start(int32_t g)
{
    ++g_GCCollectionCounter;
    g_GCCycleGeneration = g;
    GCGeneration& gen = g_GCGenerations[g];
    gen.previousCycleTime = gen.cycleTime;
    gen.cycleTime = 0;
    g_SliceStart = Timing_GetTime();

    int32_t low = INT32_MAX;
    int32_t high = -1;
    for (int32_t i = 0; i <= g; ++i) {
        low = std::min(low, g_GCGenerations[i].lowestSlot);
        high = std::max(high, g_GCGenerations[i].highestSlot);
    }
    // A generation without objects reports INT32_MAX and -1, so if all of them are empty the range
    // becomes 0 to 0 and the scan has nothing to do.
    g_RangeLow = high < 0 ? 0 : low;
    g_RangeHigh = high + 1;

    GreyList_Abandon();

    g_GCCycleState = GC_STATE_MARKING;
    g_GCMarkedCount = 0;
    g_MarkFilterGeneration = g;
    g_CycleOldestAge = 0;

    // Generations above g are not traced, so references from them into the collected ones are
    // found through this set. It holds the referenced objects of generation g and the older
    // containers that point to something younger than g; reading the set of g alone is enough, as
    // RememberStore files each reference for every generation that needs it.
    std::lock_guard guard(g_GCRememberedSetLock);
    PointerSet::Element* entries = gen.rememberedSet->Entries();
    for (int32_t i = 0; i < gen.rememberedSet->Capacity(); ++i) {
        if (!entries[i].IsUsed()) continue;
        ZBObjectBase* object = entries[i].value;
        // Age counts the collections since creation and serves the statistics. Older containers in
        // the set are left out of it.
        if (object->m_generation == g)
            g_CycleOldestAge = std::max(g_CycleOldestAge, int32_t(g_GCCollectionCounter - object->m_creationStamp));
        GreyList_PushForced(object);
    }
}

GCInstanceSource s_cameraInstance = nullptr;

// The scratch instances that run layer scripts, camera callbacks and watch
// evaluations live outside the rooms, so nothing else keeps them. The
// watches' one is kept from its first use on, across room changes and
// restarts too.
void Cycle_RebuildRoots(GCGeneration& gen)
{
    // Done anew in each slice, because the scratch instances may have been made or replaced since
    // the last one. Null ones are dropped by PushRoot, and roots already marked in this cycle are
    // not pushed again.
    gen.ClearRoots();
    if (g_RunRoom != nullptr) {
        CInstance* camera = s_cameraInstance != nullptr ? s_cameraInstance() : nullptr;
        for (CInstance* scratch : {g_LayerScriptInstance, camera})
            gen.PushRoot(reinterpret_cast<ZBObjectBase*>(scratch), true);
    }
    gen.PushRoot(reinterpret_cast<ZBObjectBase*>(Debug_WatchInstance), true);
    for (int32_t i = 0; i < gen.rootCount; ++i) GreyList_PushForced(gen.roots[i]);
}

// Growth of the live count raises the marks a slice must make before it may
// stop, so that marking keeps up with allocation.
int32_t Cycle_MinimumMarks()
{
    const int32_t live = g_ObjectRegistry.liveCount;
    // A moving average that settles at three marks per new object: growth of 100 between calls
    // adds about 6 each time and levels off near 300. A shrinking live count adds nothing, so the
    // minimum decays by 2 percent a call.
    if (g_PreviousLiveCount >= 0)
        g_MinimumMarks = 0.98f * g_MinimumMarks + 0.02f * 3.0f * float(std::max(0, live - g_PreviousLiveCount));
    g_PreviousLiveCount = live;
    return int32_t(g_MinimumMarks);
}

void Cycle_MarkEntry(const GreyEntry& entry)
{
    if (entry.isValue) {
        GC_MarkValueRoot(static_cast<const RValue*>(entry.pointer));
        return;
    }
    ZBObjectBase* object = static_cast<ZBObjectBase*>(entry.pointer);
    if (entry.forced) g_ForceNextMark = true;
    object->Mark(g_MarkBitmap.words, g_ObjectRegistry.capacity);
    // Cleared after Mark, not before: until the stamp is set, the flag is what stops a reference
    // back to this object from listing it again.
    object->m_flags &= ~OBJECT_FLAG_GREY;
}

// Marks from the resume index on; false when the slice ran out of time.
bool Cycle_Mark(bool complete, int32_t minimumMarks)
{
    GreyList& grey = g_GreyList;
    int32_t done = 0;
    for (;;) {
        while (grey.resume < grey.count) {
            // Taken by value, because marking appends to the list and may move its storage.
            const GreyEntry entry = grey.items[grey.resume++];
            Cycle_MarkEntry(entry);
            ++done;
            // The clock is read every 32 entries, and not before the minimum is reached: with a
            // minimum of 100 the first check comes after entry 128. A complete collection never
            // checks it.
            if (complete || done < minimumMarks || done % kClockCheckPeriod != 0) continue;
            if (Timing_GetTime() > g_SliceDeadline) return false;
        }
        // Draining the list is not enough, since another thread's barrier may have queued objects
        // meanwhile. Marking is finished only when both are empty.
        if (!GreyList_TakeDeferred()) return true;
    }
}

void Cycle_ScanWord(int32_t word, int32_t firstBit, int32_t lastBit, bool whole, int32_t& live)
{
    const uint32_t marks = g_MarkBitmap.words[word];
    const ObjectRegistry& r = g_ObjectRegistry;
    // Two shortcuts for full words: 32 marks mean 32 live objects, and a word neither marked nor
    // used is skipped. Otherwise marks 0101 with used bits 0111 give two live objects and slot 1
    // as a candidate.
    if (whole && marks == 0xFFFFFFFFu) {
        live += 32;
        return;
    }
    const uint32_t used = r.usedBits[word];
    if (whole && marks == 0 && used == 0) return;
    for (int32_t bit = firstBit; bit <= lastBit; ++bit) {
        const int32_t slot = word * 32 + bit;
        if ((marks & (1u << bit)) != 0) {
            ++live;
            continue;
        }
        const bool taken = whole ? (used & (1u << bit)) != 0 : r.slots[slot] != nullptr;
        if (taken) {
            Array_GrowByDoubling(g_Candidates.items, g_Candidates.count, g_Candidates.capacity);
            g_Candidates.items[g_Candidates.count++] = r.slots[slot];
        }
    }
}

// Candidates: every unmarked taken slot of the range. Returns the live count.
int32_t Cycle_ScanSlots()
{
    g_Candidates.count = 0;
    int32_t live = 0;
    std::lock_guard guard(ObjectRegistry_GetLock());
    // Clipped to the slots that have a mark bit, because the registry can be larger than the
    // bitmap fitted at the start of the slice.
    const int32_t high = std::min(g_RangeHigh, std::min(g_ObjectRegistry.capacity, g_MarkBitmap.wordCount * 32));
    if (g_RangeLow >= high) return 0;
    const int32_t firstWord = g_RangeLow >> 5;
    const int32_t lastWord = (high - 1) >> 5;
    for (int32_t w = firstWord; w <= lastWord; ++w) {
        // The first and last words may be covered in part. Slots 40 up to but excluding 100 start
        // at word 1, bit 8 and end at word 3, bit 3; only word 2 is scanned whole.
        const int32_t firstBit = w == firstWord ? (g_RangeLow & 31) : 0;
        const int32_t lastBit = w == lastWord ? ((high - 1) & 31) : 31;
        Cycle_ScanWord(w, firstBit, lastBit, firstBit == 0 && lastBit == 31, live);
    }
    return live;
}

// A candidate of the cycle's generation that existed when it started.
bool Cycle_IsCollectable(const ZBObjectBase* object, int32_t g)
{
    // The slot range can also contain objects of older generations. Those were filtered out of
    // marking, so a missing mark says nothing about them and the generation has to be tested too.
    return !IsNewInCycle(object) && object->m_generation <= g;
}

// True when any dispose method ran: the cycle is then abandoned.
bool Cycle_RunDisposeMethods(int32_t g)
{
    // Without a slot for the name no object can have a dispose method, so the candidates need not
    // be visited.
    if (GC_DisposeSlot() < 0) return false;
    bool ran = false;
    for (int32_t i = 0; i < g_Candidates.count; ++i) {
        ZBObjectBase* object = g_Candidates.items[i];
        if (!Cycle_IsCollectable(object, g) || (object->m_flags & OBJECT_FLAG_DISPOSED) != 0) continue;
        RValue* method = object->GetDisposeMethod();
        if (method == nullptr || Value_Kind(method) == VALUE_UNSET) continue;
        RValue result;
        Value_InitUnset(&result);
        result.flags = 0;
        CInstance* self = reinterpret_cast<CInstance*>(object);
        Method_CallValue(self, self, result, 0, *method, nullptr);
        Value_Free(&result);
        // Keeps the method from running again in the next cycle if the object is still
        // unreachable. GC_MarkObject clears the flag when it finds the object reachable after all,
        // so a later death runs the method once more.
        object->m_flags |= OBJECT_FLAG_DISPOSED;
        ran = true;
    }
    return ran;
}

// The remembered sets an object sits in: its own generation's, and as a
// container every younger one's.
void Object_ForgetRemembered(ZBObjectBase* object)
{
    if ((object->m_flags & OBJECT_FLAG_REMEMBERED) == 0) return;
    // Reads m_generation to find the sets, so it has to run before that field is changed.
    if ((object->m_flags & OBJECT_FLAG_REMEMBERED_CONTAINER) != 0)
        GC_RemoveFromGenerations(object);
    else
        g_GCGenerations[object->m_generation].Remove(object);
    object->m_flags &= ~(OBJECT_FLAG_REMEMBERED | OBJECT_FLAG_REMEMBERED_CONTAINER);
}

// Freeing on the spot, a dead object that holds a share of a dead array
// drops that share on the array's record: the record has to outlive every
// such holder of this sweep. So a dead array gives up its elements at once
// and is freed after all the others.
std::vector<ZBObjectBase*> g_SweptArrays;

void Cycle_Sweep(int32_t g, bool threaded)
{
    GCGeneration& gen = g_GCGenerations[g];
    gen.lastFreed = 0;
    g_SweptArrays.clear();
    for (int32_t i = g_Candidates.count - 1; i >= 0; --i) {
        ZBObjectBase* object = g_Candidates.items[i];
        if (!Cycle_IsCollectable(object, g)) continue;
        Object_ForgetRemembered(object);
        if (GC_GetTortureMode() > 0) {
            GCTorture_Poison(object);
        } else if (threaded) {
            // Weak references and the registry entry are dropped here, before the hand-over, so
            // that neither leads to an object waiting to be freed by the thread.
            object->ReleaseWeakRefs();
            ObjectRegistry_Remove(object);
            GCThread_AppendObject(object);
        } else if (object->m_kind == OBJECT_KIND_ARRAY) {
            static_cast<GCArrayThing*>(object)->ReleaseElements();
            g_SweptArrays.push_back(object);
        } else {
            GC_FreeObject(object, false);
        }
        ++gen.lastFreed;
    }
    for (ZBObjectBase* array : g_SweptArrays) GC_FreeObject(array, false);
    // With no batch posted there is no freeing time for the thread to report, so it is set to 0
    // here.
    if (threaded && !GCThread_PostBatch()) g_GCCollectionTime.store(0, std::memory_order_release);
}

// Promotion moves the young sets up with their objects.
void Cycle_ShiftRememberedSets(int32_t g)
{
    // The sets belong to generations, so they move in step with the promotion in
    // Cycle_CompactAndPromote, which happens only from g = 2 on. For g = 3, set 1 is merged into
    // set 2, set 0 becomes set 1, and the emptied old set 1 is reused for generation 0. The set of
    // g itself is left alone.
    if (g < 2) return;
    std::lock_guard guard(g_GCRememberedSetLock);
    PointerSet* promoted = g_GCGenerations[g - 2].rememberedSet;
    PointerSet* receiver = g_GCGenerations[g - 1].rememberedSet;
    PointerSet::Element* entries = promoted->Entries();
    for (int32_t i = 0; i < promoted->Capacity(); ++i)
        if (entries[i].IsUsed()) receiver->Insert(entries[i].key, entries[i].value);
    for (int32_t k = g - 2; k >= 1; --k) g_GCGenerations[k].rememberedSet = g_GCGenerations[k - 1].rememberedSet;
    promoted->Clear();
    g_GCGenerations[0].rememberedSet = promoted;
}

void Registry_MoveObject(ObjectRegistry& r, int32_t from, int32_t to)
{
    // The slot array, the used bits and the object's m_slot have to agree, so they change
    // together. The caller holds the registry lock and passes a free destination.
    ZBObjectBase* object = r.slots[from];
    r.slots[to] = object;
    r.slots[from] = nullptr;
    r.usedBits[to >> 5] |= 1u << (to & 31);
    r.usedBits[from >> 5] &= ~(1u << (from & 31));
    object->m_slot = to;
}

// Young generations are packed to the front of their range, in their old
// order, so later sweeps of them scan short ranges; survivors below G - 1
// are promoted on the way.
void Cycle_CompactAndPromote(int32_t g, int32_t live, int32_t firstFreeSlot)
{
    // Sets p, the oldest generation to be packed: g - 2 for g of 2 or more, otherwise g itself,
    // and then only if the range is sparse. 3000 slots with 1000 live objects give 3 and are
    // packed; 1500 slots are not. live = 0 is tested first because it is the divisor.
    const int32_t span = g_RangeHigh - g_RangeLow;
    const bool sparse = live > 0 && float(span) / float(live) > kSparseRegistryRatio;
    int32_t p;
    if (g >= 2)
        p = g - 2;
    else if (sparse)
        p = g;
    else
        return;
    int32_t m = INT32_MAX;
    int32_t highest = -1;
    // Their ranges are taken apart here and rebuilt slot by slot during the move, which is also
    // the only place where they become narrower.
    for (int32_t i = 0; i <= p; ++i) {
        GCGeneration& gen = g_GCGenerations[i];
        m = std::min(m, gen.lowestSlot);
        highest = std::max(highest, gen.highestSlot);
        gen.lowestSlot = INT32_MAX;
        gen.highestSlot = -1;
    }
    if (highest < 0) return;
    int32_t start = m;
    if (firstFreeSlot >= 0) start = std::min(m, firstFreeSlot);

    std::lock_guard guard(ObjectRegistry_GetLock());
    ObjectRegistry& r = g_ObjectRegistry;
    highest = std::min(highest, r.capacity - 1);
    int32_t d = start;
    int32_t lastDestination = -1;
    // s looks for taken slots and d follows at the first free one, so objects move only downwards
    // and keep their order. With start 4 and slots 5, 7 and 8 taken they end up in 4, 5 and 6. An
    // empty word is stepped over in one go if it lies wholly inside the range.
    for (int32_t s = start; s <= highest; ++s) {
        if ((s & 31) == 0 && r.usedBits[s >> 5] == 0 && s + 31 <= highest) {
            s += 31;
            continue;
        }
        if (!Registry_IsTaken(r, s)) continue;
        ZBObjectBase* object = r.slots[s];
        // Raises each survivor below g - 1 by one generation. For g = 2 only generation 0 moves
        // up; for g of 0 or 1 nothing does.
        if (object->m_generation < g - 1) ++object->m_generation;
        while (d < s && Registry_IsTaken(r, d)) ++d;
        if (d < s) {
            Registry_MoveObject(r, s, d);
            lastDestination = d;
        }
        // Comes after both the promotion and the move, as it needs the final generation and slot.
        GCGeneration_WidenRange(object->m_generation, object->m_slot);
    }
    // The moves outdate the recorded free ranges, so a single one replaces them, from the last
    // destination, or 0 if nothing moved, to the last slot. It can cover taken slots too.
    r.freeRangeLength = 0;
    r.freeRanges[r.freeRangeLength++] = lastDestination < 0 ? 0 : lastDestination;
    r.freeRanges[r.freeRangeLength++] = r.capacity - 1;
}

void Cycle_RecordStatistics(int32_t g, int32_t frame)
{
    GCGeneration& gen = g_GCGenerations[g];
    if (gen.lastFrame == -1) {
        gen.referenceFreed = gen.lastFreed;
        gen.referenceMarked = g_GCMarkedCount;
        gen.referenceGeneration = g;
    } else if (frame > gen.lastFrame + 1) {
        // Frames were skipped since this generation's last cycle. If older generations were
        // collected in that time, the reference values are taken against them; later matches
        // overwrite earlier ones, so the oldest such generation stays recorded.
        gen.referenceGeneration = g;
        for (int32_t g2 = g + 1; g2 < GC_GENERATION_COUNT; ++g2) {
            if (g_GCGenerations[g2].lastFrame <= gen.lastFrame) continue;
            gen.referenceMarked = g_GCMarkedCount;
            gen.referenceRatio = g_GCMarkedCount == 0 ? kNoRatio : float(gen.lastFreed) / float(g_GCMarkedCount);
            gen.referenceAge = gen.lastAge;
            gen.referenceGeneration = g2;
        }
    }
    gen.lastAge = g_CycleOldestAge;
    gen.lastFrame = frame;
    gen.lastMarked = g_GCMarkedCount;
}

void Cycle_Finish(GCGeneration& gen)
{
    g_GCCycleState = GC_STATE_IDLE;
    Slice_EndCounted(gen);
    g_RangeLow = 0;
    g_RangeHigh = 0;
    g_GCStatsValid = true;
    GCTorture_AfterCycle();
}

} // namespace

int32_t GC_DisposeSlot()
{
    // A failed lookup is not remembered: while the name is unknown each call searches again, and
    // once found the slot is kept until GC_ForgetDisposeSlot.
    if (g_DisposeSlot < 0) g_DisposeSlot = Variable_FindSlot("@@Dispose@@");
    return g_DisposeSlot;
}

void GC_ForgetDisposeSlot() { g_DisposeSlot = -1; }

int32_t NextPowerOfTwoAtLeast(int32_t n)
{
    int32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

void PointerSet_Shrink(PointerSet* set, int32_t minimumCapacity)
{
    // Leaves the set about 60 percent full or less before rounding: 10 entries ask for 16 slots,
    // 15 entries for 32. A result above the present capacity is ignored, so this never enlarges
    // the set.
    const int32_t capacity =
        NextPowerOfTwoAtLeast(std::max(minimumCapacity, int32_t(float(set->Used()) * 1.6666666f)));
    if (capacity <= set->Capacity()) set->Rebuild(capacity);
}

// ---- generation records ----------------------------------------------------------------

void GCGeneration::Add(ZBObjectBase* object)
{
    // The lock is not recursive, so callers must not hold it already.
    std::lock_guard guard(g_GCRememberedSetLock);
    rememberedSet->Insert(object, object);
}

void GCGeneration::AddContainer(ZBObjectBase* object)
{
    // The second flag tells Object_ForgetRemembered that the object may be in several sets, not
    // just in that of its own generation.
    object->m_flags |= OBJECT_FLAG_REMEMBERED | OBJECT_FLAG_REMEMBERED_CONTAINER;
    Add(object);
}

void GCGeneration::Remove(ZBObjectBase* object)
{
    if (object == nullptr) return;
    std::lock_guard guard(g_GCRememberedSetLock);
    rememberedSet->Remove(object);
}

void GCGeneration::PushRoot(ZBObjectBase* object, bool force)
{
    if (object == nullptr || (!force && object->m_generation != number)) return;
    Array_GrowByDoubling(roots, rootCount, rootCapacity);
    roots[rootCount++] = object;
}

void GCGeneration::ClearRoots() { rootCount = 0; }

void GCGeneration::Reset()
{
    rootCount = 0;
    {
        std::lock_guard guard(g_GCRememberedSetLock);
        // The set is created once and only cleared afterwards.
        if (rememberedSet == nullptr)
            rememberedSet = new PointerSet(kRememberedSetCapacity);
        else
            rememberedSet->Clear();
    }
    // An inverted range means empty, so that the first GCGeneration_WidenRange call sets both
    // ends.
    lowestSlot = INT32_MAX;
    highestSlot = -1;
    lastFrame = -1;
    referenceMarked = 0;
    referenceFreed = 0;
    lastMarked = 0;
    lastFreed = 0;
    referenceRatio = kNoRatio;
    referenceAge = 0;
    lastAge = 0;
    referenceGeneration = 0;
}

namespace {
// The records exist from the start, so that barriers before the loader's
// set-up have sets to write to.
struct GenerationRecordsInit {
    GenerationRecordsInit()
    {
        for (int32_t i = 0; i < GC_GENERATION_COUNT; ++i) {
            g_GCGenerations[i].number = i;
            // Set here and not in Reset, so a later Reset leaves the measured times alone.
            g_GCGenerations[i].cycleTime = -1;
            g_GCGenerations[i].previousCycleTime = -1;
            g_GCGenerations[i].Reset();
        }
    }
};
// Has to stay below g_GCGenerations, because variables in one source file are initialised in the
// order of their definitions.
GenerationRecordsInit g_GenerationRecordsInit;
} // namespace

void GCGeneration_WidenRange(int32_t generation, int32_t slot)
{
    // Only ever widens: freeing the object at either end leaves the range as it is, so it may span
    // free slots but not miss a taken one that was reported here.
    GCGeneration& gen = g_GCGenerations[generation];
    if (slot < gen.lowestSlot) gen.lowestSlot = slot;
    if (slot > gen.highestSlot) gen.highestSlot = slot;
}

// ---- mutator side -------------------------------------------------------------------------

namespace {

// The barrier's work once both objects are there; kept out of its entry so
// the usual early exits cost no more than their tests.
__attribute__((noinline)) void RememberStore(ZBObjectBase* container, ZBObjectBase* stored)
{
    const bool marking = g_GCCycleState == GC_STATE_MARKING;
    // True when the stored object could still be swept by the running cycle: it is old enough,
    // within the collected generations and not marked yet.
    const bool markable = marking && !IsNewInCycle(stored) && !IsMarkedInCycle(stored) &&
                          stored->m_generation <= g_GCCycleGeneration;
    const bool onMainThread = Main_IsMainThread();
    auto pushGrey = [&] {
        if (onMainThread) {
            GC_PushGrey(stored, false, container);
            return;
        }
        // The grey flag is left untouched off the main thread, so an object can be queued twice;
        // GC_PushGrey sorts that out when the queue is taken over.
        std::lock_guard guard(g_GCRememberedSetLock);
        Array_GrowByDoubling(g_DeferredGrey.items, g_DeferredGrey.count, g_DeferredGrey.capacity);
        g_DeferredGrey.items[g_DeferredGrey.count++] = stored;
        g_DeferredGreyWaiting.store(true, std::memory_order_release);
    };
    bool pushed = false;
    // A container that is already marked, or new, may not be scanned again in this cycle, so an
    // object stored in it now would be missed and freed while in use.
    if (markable && (IsMarkedInCycle(container) || IsNewInCycle(container))) {
        pushGrey();
        pushed = true;
    }
    // References to the same or an older generation need no record: a cycle that collects the
    // stored object traces the container's generation as well.
    if (stored->m_generation >= container->m_generation) return;
    stored->m_flags |= OBJECT_FLAG_REMEMBERED;
    g_GCGenerations[stored->m_generation].Add(stored);
    // An older container may lie outside the generations being traced, so the object is greyed
    // even though the container has no mark.
    if (markable && !pushed) pushGrey();
    // A container of generation 2 storing an object of generation 0 puts the object into set 0 and
    // itself into set 1. A cycle of generation 0 then starts from the object, one of generation 1
    // from the container, and one of generation 2 traces the container anyway.
    for (int32_t g = stored->m_generation + 1; g < container->m_generation; ++g)
        g_GCGenerations[g].AddContainer(container);
}

} // namespace

void GC_WriteBarrier(ZBObjectBase* container, ZBObjectBase* stored)
{
    if (!g_GCEnabled) return;
    Main_CheckThread(kBarrierOffThreadText);
    if (container == nullptr || stored == nullptr) return;
    RememberStore(container, stored);
}

void GC_WriteBarrierFromTopRoot(ZBObjectBase* stored)
{
    if (!g_GCEnabled) return;
    Main_CheckThread(kBarrierOffThreadText);
    // Uses the innermost object pushed by GC_PushRoot as the container, for stores where the
    // caller does not have it at hand.
    const GCRootStack& s = g_GCRootStack;
    if (s.count == 0 || s.items[s.count - 1] == nullptr || stored == nullptr) return;
    RememberStore(s.items[s.count - 1], stored);
}

void GC_NoteOverwrite(ZBObjectBase* object)
{
    if (object == nullptr) return;
    if (object->m_generation > g_GCOldestOverwrite) g_GCOldestOverwrite = object->m_generation;
}

void GC_PushRoot(ZBObjectBase* object)
{
    if (!g_GCEnabled) return;
    GCRootStack& s = g_GCRootStack;
    Array_GrowByDoubling(s.items, s.count, s.capacity);
    // Null is stored like any other entry, so that pushes and pops stay paired. This stack
    // supplies containers to the barrier; Cycle_RebuildRoots does not read it.
    s.items[s.count++] = object;
}

void GC_PopRoots(int32_t n)
{
    GCRootStack& s = g_GCRootStack;
    // Popping more than there is empties the stack. That also covers pops whose pushes were
    // skipped while the collector was off.
    s.count = n >= s.count ? 0 : s.count - n;
}

void GC_PopRoot() { GC_PopRoots(1); }

ZBObjectBase* GC_TopRoot()
{
    const GCRootStack& s = g_GCRootStack;
    return s.count > 0 ? s.items[s.count - 1] : nullptr;
}

int32_t GC_RootDepth() { return g_GCRootStack.count; }

int32_t GC_GetNewObjectGeneration() { return g_GCNewObjectGeneration; }

void GC_AddToRootContainer(ZBObjectBase* object)
{
    if (g_RootContainer == nullptr) return;
    {
        // The block releases this lock before the barrier takes the remembered-set lock, so the
        // two are never nested here. The barrier call is needed because the container is of the
        // oldest generation and younger cycles do not trace it.
        std::lock_guard guard(g_RootContainerLock);
        g_RootContainer->m_objects->Insert(object, object);
    }
    GC_WriteBarrier(g_RootContainer, object);
}

void GC_ReleaseObject(ZBObjectBase* object)
{
    if (g_RootContainer == nullptr) return;
    std::lock_guard guard(g_RootContainerLock);
    // Only ends the protection: the object is freed by a later cycle, once nothing else reaches
    // it.
    g_RootContainer->m_objects->Remove(object);
    PointerSet_ShrinkIfSparse(g_RootContainer->m_objects);
}

void GC_RemoveFromGenerations(ZBObjectBase* object)
{
    for (int32_t i = 0; i <= object->m_generation && i < GC_GENERATION_COUNT; ++i) g_GCGenerations[i].Remove(object);
}

void GC_SetCameraInstanceSource(GCInstanceSource source) { s_cameraInstance = source; }

void GC_CreateGlobals()
{
    for (int32_t i = 0; i < GC_GENERATION_COUNT; ++i) g_GCGenerations[i].number = i;
    const int32_t savedGeneration = g_GCNewObjectGeneration;
    // What is created until the value is restored starts in the oldest generation: the root
    // container, the global object and its prototype.
    g_GCNewObjectGeneration = GC_OLDEST_GENERATION;
    g_RootContainer = new GCObjectContainer;
    RValue global;
    Value_NewStruct(&global);
    g_GlobalObject = global.obj;
    g_GlobalObject->SetMemberObject(kGCRootContainerMember, g_RootContainer, 0);
    // Puts the global object into the set a full collection starts from; through it the root
    // container and its contents are reached. Cycle_ShiftRememberedSets does not touch this set.
    g_GCGenerations[GC_OLDEST_GENERATION].AddContainer(g_GlobalObject);
    g_GlobalObject->m_prototype = Struct_CreatePrototype();
    // Shared prototypes made before the container existed are not in it.
    for (ZBObjectBase* prototype : {g_GlobalObject->m_prototype, Method_GetPrototype(), Struct_GetPlainPrototype()})
        GC_AddToRootContainer(prototype);
    g_GCNewObjectGeneration = savedGeneration;
}

// ---- marking -------------------------------------------------------------------------------

void GC_PushGrey(ZBObjectBase* object, bool force, ZBObjectBase*)
{
    if (object == nullptr) return;
    // Comes first, because the tests below read fields of the object, which must not happen once
    // it has been freed.
    if (g_VerifyLiveSet != nullptr && !Verify_IsLive(object)) {
        Verify_Report("reachable object was freed:", object);
        return;
    }
    if ((object->m_flags & OBJECT_FLAG_GREY) != 0) return;
    if (IsMarkedInCycle(object)) return;
    if (!force && object->m_generation > g_MarkFilterGeneration) return;
    object->m_flags |= OBJECT_FLAG_GREY;
    GreyList_Append(object, false, force);
}

void GC_MarkValue(const RValue* value, ZBObjectBase* container)
{
    const uint32_t kind = Value_Kind(value);
    // An array is represented in the collector by its holder object, the other two kinds by the
    // object itself. Values of other kinds are ignored.
    if (kind == VALUE_ARRAY && value->arr != nullptr)
        GC_PushGrey(value->arr->holder, false, container);
    else if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && value->obj != nullptr)
        GC_PushGrey(value->obj, false, container);
}

void GC_MarkValueRoot(const RValue* value) { GC_MarkValue(value, nullptr); }

bool GC_MarkObject(ZBObjectBase* object, uint32_t* bitmap, int32_t bitCount)
{
    const bool forced = g_ForceNextMark;
    // Cleared before any return; otherwise the force would pass to the next object marked.
    g_ForceNextMark = false;
    // False means that this call marked nothing, because the object is too old for the cycle or
    // has its mark already.
    if (!forced && object->m_generation > g_MarkFilterGeneration) return false;
    if (IsMarkedInCycle(object)) return false;
    object->m_markStamp = g_GCCollectionCounter;
    ++g_GCMarkedCount;
    object->m_flags &= ~OBJECT_FLAG_DISPOSED;
    if (object->m_kind == OBJECT_KIND_SCRIPTREF) {
        CScriptRef* method = static_cast<CScriptRef*>(object);
        GC_MarkValue(&method->m_scope, object);
        GC_MarkValue(&method->m_boundSelf, object);
        GC_PushGrey(method->m_staticObject, false, object);
    }
    // A bitCount of 0 fails for each slot, which is how GC_VerifyHeap marks with a null bitmap.
    if (object->m_slot >= 0 && object->m_slot < bitCount) bitmap[object->m_slot >> 5] |= 1u << (object->m_slot & 31);
    GC_PushGrey(object->m_prototype, false, object);
    if (object->m_members != nullptr) {
        SlotMap::Element* entries = object->m_members->Entries();
        for (int32_t i = 0; i < object->m_members->Capacity(); ++i)
            if (entries[i].IsUsed()) GC_MarkValue(entries[i].value, object);
    }
    // Whatever is listed in m_weakRefs stays alive as long as this object does.
    for (uint32_t i = 0; i < object->m_weakRefCount; ++i) GC_PushGrey(object->m_weakRefs[i], false, object);
    return true;
}

void GC_FreeObject(ZBObjectBase* object, bool keepMap)
{
    // A freed object must not stay behind in a remembered set, where the
    // next cycle would take it as a root.
    Object_ForgetRemembered(object);
    if (object->m_kind == OBJECT_KIND_SCRIPTREF) {
        ObjectRegistry_Remove(object);
        object->ReleaseWeakRefs();
        delete object;
        return;
    }
    ObjectRegistry_Remove(object);
    // Read before Free, since the pool decision below comes after the object has been torn down.
    const int32_t kind = object->m_kind;
    if (kind == OBJECT_KIND_PROTOTYPE) {
        Object_FreeAndDelete(object, keepMap);
        return;
    }
    // Allowed only now: Object_ForgetRemembered above needed the real generation to find the right
    // sets.
    object->m_generation = 0;
    object->m_class = nullptr;
    object->m_prototype = nullptr;
    object->m_flags = OBJECT_FLAG_EXTENSIBLE;
    object->Free(keepMap);
    if (ObjectBase_IsPooledKind(kind)) ObjectBase_PushPool(object);
}

// ---- the cycle ------------------------------------------------------------------------------------

void GC_MarkAndSweep(int32_t g, int32_t frame, bool complete)
{
    // g is used only when a new cycle starts; a running one keeps its own generation. With
    // complete set, marking ignores the clock, a pending batch is waited for and objects are freed
    // on the spot, so one call gets through the whole cycle unless dispose methods run.
    if (!g_GCEnabled) return;
    const bool starting = g_GCCycleState == GC_STATE_IDLE;
    MarkBitmap_Fit(starting);
    if (starting) {
        // A generation above the oldest means that no cycle is due: only the slice times are
        // recorded.
        if (g > GC_OLDEST_GENERATION) {
            g_GCSliceOffset = Timing_GetTime() - g_FrameStartTime;
            g_GCSliceDuration = 0;
            return;
        }
        GCTorture_BeforeCycle();
        Cycle_Start(g);
    } else {
        g = g_GCCycleGeneration;
        g_SliceStart = Timing_GetTime();
    }
    GCGeneration& gen = g_GCGenerations[g];
    g_SliceDeadline = g_SliceStart + GC_GetSliceBudget(g_SliceStart);
    g_GCSliceOffset = g_SliceStart - g_FrameStartTime;

    Cycle_RebuildRoots(gen);
    const int32_t minimumMarks = Cycle_MinimumMarks();
    const bool hadEntries = g_GreyList.resume < g_GreyList.count;
    if (!Cycle_Mark(complete, minimumMarks)) {
        Slice_EndCounted(gen);
        return;
    }
    // An old generation's sweep goes to the next frame when this slice
    // already took the budget's worth beyond what the last cycle needed.
    if (!complete && hadEntries && gen.cycleTime > 0 &&
        gen.previousCycleTime - gen.cycleTime > GC_GetSliceBudget(g_SliceStart)) {
        // cycleTime counts only slices already ended, so a cycle that finishes marking in its
        // first slice never waits here. With 5000 for the previous cycle, 1000 so far and a budget
        // of 2000, the remaining 4000 exceed the budget and the sweep is put off. The next call
        // usually finds no grey entries and goes straight on.
        Slice_EndCounted(gen);
        return;
    }

    const bool threadAvailable = GCThread_IsAvailable();
    if (threadAvailable && g_GCThreadedFreeing) {
        if (GC_IsBatchPending()) {
            if (!complete) {
                // The last batch is still being freed. The state stays at marking, so the next
                // call marks what the barriers have added and tries again.
                Slice_RecordDuration(Slice_Elapsed());
                return;
            }
            GCThread_WaitIdle();
        }
        GC_ProcessDecrefList();
    }
    g_GCThreadedFreeing = g_GCThreadedFreeingRequest;
    g_MarkFilterGeneration = kNoFilter;

    const int32_t live = Cycle_ScanSlots();
    // Candidates are gathered in slot order, so the first has the lowest slot. It is read now
    // because the sweep may free the object.
    const int32_t firstFreeSlot = g_Candidates.count > 0 ? g_Candidates.items[0]->m_slot : -1;
    if (Cycle_RunDisposeMethods(g)) {
        g_GCCycleState = GC_STATE_DISPOSE_RAN;
        // A dispose method may have stored its object somewhere and made it reachable again, so
        // none of the candidates is freed. With the range emptied, a call that resumes from this
        // state finds no candidates; a fresh marking has to decide.
        g_RangeLow = 0;
        g_RangeHigh = 0;
        Slice_RecordDuration(Slice_Elapsed());
        return;
    }
    // The order matters: the sweep removes dead objects from the remembered sets by their
    // generation, so it must finish before the sets shift and the survivors are promoted.
    Cycle_Sweep(g, g_GCThreadedFreeing && !complete && threadAvailable);
    Cycle_ShiftRememberedSets(g);
    Cycle_CompactAndPromote(g, live, firstFreeSlot);
    Cycle_RecordStatistics(g, frame);
    Cycle_Finish(gen);
}

void GC_AbandonCycle()
{
    if (!g_GCEnabled) return;
    // Marks already made need no undoing, since the next cycle raises the counter.
    GreyList_Abandon();
    {
        // Barriers off the main thread never set the grey flag.
        std::lock_guard guard(g_GCRememberedSetLock);
        g_DeferredGrey.count = 0;
        g_DeferredGreyWaiting.store(false, std::memory_order_release);
    }
    g_GCCycleState = GC_STATE_IDLE;
    g_MarkFilterGeneration = kNoFilter;
    g_RangeLow = 0;
    g_RangeHigh = 0;
}

// ---- verifier --------------------------------------------------------------------------------------

namespace {

void Verify_CheckRememberedSets()
{
    std::lock_guard guard(g_GCRememberedSetLock);
    for (const GCGeneration& gen : g_GCGenerations) {
        const PointerSet::Element* entries = gen.rememberedSet->Entries();
        for (int32_t i = 0; i < gen.rememberedSet->Capacity(); ++i)
            if (entries[i].IsUsed() && !Verify_IsLive(entries[i].value)) Verify_Report("remembered set holds the freed object", entries[i].value);
    }
}

} // namespace

int32_t GC_VerifyHeap()
{
    // Works only between cycles, because it reuses the grey list and the stamps; a result of 0 can
    // therefore also mean that nothing was checked.
    if (!g_GCEnabled || g_GCCycleState != GC_STATE_IDLE) return 0;
    PointerSet live(NextPowerOfTwoAtLeast(std::max(16, g_ObjectRegistry.liveCount * 2)));
    {
        std::lock_guard guard(ObjectRegistry_GetLock());
        for (int32_t i = 0; i < g_ObjectRegistry.capacity; ++i)
            if (ZBObjectBase* object = g_ObjectRegistry.slots[i]) live.Insert(object, object);
    }
    g_VerifyLiveSet = &live;
    g_VerifyFailures = 0;
    Verify_CheckRememberedSets();

    // A mark of its own, from the roots of the full collection.
    const int32_t savedMarked = g_GCMarkedCount;
    const int32_t savedFilter = g_MarkFilterGeneration;
    // Gives this pass stamps of its own, so marks left by the last cycle do not hide objects from
    // it.
    ++g_GCCollectionCounter;
    g_MarkFilterGeneration = kNoFilter;
    GreyList_Abandon();
    GreyList& grey = g_GreyList;
    GCGeneration& oldest = g_GCGenerations[GC_OLDEST_GENERATION];
    {
        std::lock_guard guard(g_GCRememberedSetLock);
        PointerSet::Element* entries = oldest.rememberedSet->Entries();
        for (int32_t i = 0; i < oldest.rememberedSet->Capacity(); ++i)
            if (entries[i].IsUsed() && Verify_IsLive(entries[i].value)) GreyList_PushForced(entries[i].value);
    }
    Cycle_RebuildRoots(oldest);
    // The roots are on the grey list by now, and the generation's own list is not needed before
    // the next slice rebuilds it.
    oldest.ClearRoots();
    // The bit count 0 keeps the mark bitmap as the last cycle left it.
    while (grey.resume < grey.count) {
        const GreyEntry entry = grey.items[grey.resume++];
        if (entry.isValue) {
            GC_MarkValueRoot(static_cast<const RValue*>(entry.pointer));
            continue;
        }
        ZBObjectBase* object = static_cast<ZBObjectBase*>(entry.pointer);
        if (entry.forced) g_ForceNextMark = true;
        object->Mark(nullptr, 0);
        object->m_flags &= ~OBJECT_FLAG_GREY;
    }
    grey.count = 0;
    grey.resume = 0;
    // Restored so that the pass does not show in the collection statistics.
    g_GCMarkedCount = savedMarked;
    g_MarkFilterGeneration = savedFilter;
    // The set is a local variable, so the pointer must be cleared before returning; while it is
    // set, GC_PushGrey checks against it.
    g_VerifyLiveSet = nullptr;
    return g_VerifyFailures;
}

// ---- MemoryManagerMutex -------------------------------------------------------------------------

namespace {
// Recursive, so a thread that holds it may lock it again, with one unlock for each lock. It is
// never deleted and stays usable while static objects are destroyed.
std::recursive_mutex* g_MemoryManagerMutex = nullptr;
std::once_flag g_MemoryManagerMutexOnce;
} // namespace

void MemoryManager_CreateMutex()
{
    std::call_once(g_MemoryManagerMutexOnce, [] { g_MemoryManagerMutex = new std::recursive_mutex; });
}

void MemoryManager_Lock()
{
    // Creates the mutex on first use, so locking works even before any explicit set-up; call_once
    // makes simultaneous first calls wait for the same one.
    MemoryManager_CreateMutex();
    g_MemoryManagerMutex->lock();
}

void MemoryManager_Unlock() { g_MemoryManagerMutex->unlock(); }
