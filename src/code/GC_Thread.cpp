// "GC Thread": frees the dead objects of a sweep while the main thread runs
// the next frame. The two threads meet only through the posted and done
// counters; everything the worker may not release itself (strings and
// arrays, whose counts the main thread also changes) waits on the release
// list for the main thread's drain.
#include <algorithm>
#include <atomic>

#include "code/Code_Array.h"
#include "code/GC.h"
#include "code/GC_Internal.h"
#include "code/ObjectKinds.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "platform/RunState.h"
#include "platform/Timing.h"

namespace {

constexpr int64_t kLongestWait = 40'000;
constexpr double kSleepShare = 0.7;
constexpr double kSleepAdaptRate = 0.02;

// Dead objects of the batch being built (main thread) or freed (worker).
struct ObjectList {
    ZBObjectBase** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int32_t batchCount = 0;
};
ObjectList g_ObjectList;
std::atomic<int32_t> g_Posted{0};
std::atomic<int32_t> g_Done{0};
GCReleaseBatch g_ReleaseBatch{};

// Plain objects the worker released, handed to the main thread's pools by
// splicing at the drain.
struct WorkerPool {
    ZBObjectBase* head = nullptr;
    ZBObjectBase* tail = nullptr;
};
WorkerPool g_WorkerPools[OBJECT_KIND_COUNT];

Thread* g_ThreadRecord = nullptr;
std::atomic<int64_t> g_ThreadPasses{0};

// The holders left by the previous batch: their queued elements have been
// released by the main thread's drain since.
void ReleaseBatch_DeleteArrays(GCReleaseBatch& batch)
{
    for (int32_t i = batch.arrayCount - 1; i >= 0; --i) {
        GCArrayThing* holder = batch.arrays[i];
        if (holder == nullptr) {
            g_OutputConsole.Output("NULL array found in free list\n");
            continue;
        }
        if (holder->m_array == nullptr) g_OutputConsole.Output("Array in free list is malformed\n");
        delete holder;
    }
    batch.arrayCount = 0;
}

void Worker_FreeBatch()
{
    ReleaseBatch_DeleteArrays(g_ReleaseBatch);
    for (int32_t i = 0; i < g_ObjectList.batchCount; ++i) GC_ThreadFreeObject(g_ObjectList.items[i], false, &g_ReleaseBatch);
    g_Done.fetch_add(1, std::memory_order_release);
}

int64_t Worker_FrameMicroseconds()
{
    int32_t fps = int32_t(Timing_GetFPS(&g_GameTiming));
    if (fps <= 1) fps = 1;
    return 1'000'000 / fps;
}

// The whole milliseconds on the thread's wake record, so that a stop ends
// the wait at once instead of after a frame's sleep; the rest on the timer.
void Worker_Sleep(Thread* record, int64_t microseconds)
{
    if (microseconds >= 1000) {
        const int32_t slept = Thread_Sleep(record, microseconds);
        if (slept == 0) return;
        if (slept > 0) microseconds %= 1000;
    }
    Timing_Sleep(microseconds);
}

int64_t GC_ThreadLoop(void* parameter)
{
    Thread* record = static_cast<Thread*>(parameter);
    int64_t previousPass = -1;
    double sleepEstimate = 0.0;
    bool firstPaced = true;
    while (!Thread_IsStopRequested(record)) {
        g_ThreadPasses.fetch_add(1, std::memory_order_relaxed);
        const int64_t now = Timing_GetTime();
        const bool pending = GC_IsBatchPending();
        int64_t deadline = -1;
        if (previousPass >= 0) {
            const int64_t frame = Worker_FrameMicroseconds();
            const int64_t interval = pending ? std::min(now - previousPass, frame) : frame;
            deadline = now + std::min(interval, kLongestWait);
        }
        previousPass = now;
        if (pending) Worker_FreeBatch();
        if (deadline < 0) continue;
        const int64_t after = Timing_GetTime();
        g_GCCollectionTime.store(int32_t(after - now), std::memory_order_release);
        const double remaining = double(deadline - after);
        if (firstPaced)
            firstPaced = false;
        else if (sleepEstimate > kSleepShare * remaining)
            sleepEstimate = kSleepShare * remaining;
        else
            sleepEstimate += kSleepAdaptRate * (remaining - sleepEstimate);
        sleepEstimate = std::max(sleepEstimate, 0.0);
        Worker_Sleep(record, int64_t(sleepEstimate));
    }
    return 0;
}

} // namespace

// ---- hand-off ------------------------------------------------------------------

bool GCThread_IsAvailable() { return g_ThreadRecord != nullptr; }

void GCThread_AppendObject(ZBObjectBase* object)
{
    ObjectList& list = g_ObjectList;
    Array_GrowByDoubling(list.items, list.count, list.capacity);
    list.items[list.count++] = object;
}

bool GCThread_PostBatch()
{
    if (g_ObjectList.count == 0 && g_ReleaseBatch.arrayCount == 0) return false;
    g_ObjectList.batchCount = g_ObjectList.count;
    g_Posted.fetch_add(1, std::memory_order_release);
    return true;
}

void GCThread_WaitIdle()
{
    while (GC_IsBatchPending()) std::this_thread::yield();
}

bool GC_IsBatchPending() { return g_Done.load(std::memory_order_acquire) < g_Posted.load(std::memory_order_acquire); }

void GC_WaitForThread()
{
    GCThread_WaitIdle();
    GC_ProcessDecrefList();
}

int64_t GC_GetThreadPassCount() { return g_ThreadPasses.load(std::memory_order_relaxed); }

// ---- the thread -------------------------------------------------------------------

void GC_StartThread()
{
    if (g_ThreadRecord != nullptr) return;
    g_ThreadRecord = Thread_Create();
    if (Thread_Start(g_ThreadRecord, GC_ThreadLoop, nullptr, "GC Thread", kThreadPriorityNormal)) return;
    // Without the worker the sweep frees on the main thread, as it does
    // whenever no thread runs.
    g_OutputConsole.Output("GC Thread could not be started (error %u)\n", g_ThreadRecord->lastError);
    Thread_Free(g_ThreadRecord);
    g_ThreadRecord = nullptr;
}

void GC_StopThread()
{
    if (g_ThreadRecord == nullptr) return;
    GCThread_WaitIdle();
    Thread_RequestStop(g_ThreadRecord);
    Thread_Join(g_ThreadRecord);
    Thread_Free(g_ThreadRecord);
    g_ThreadRecord = nullptr;
    // The worker is gone: what it left for its next batch is released here.
    GC_ProcessDecrefList();
    ReleaseBatch_DeleteArrays(g_ReleaseBatch);
}

bool GC_IsThreadRunning() { return g_ThreadRecord != nullptr; }

// ---- worker-side release ------------------------------------------------------------

void GC_ThreadFreeObject(ZBObjectBase* object, bool keepMap, GCReleaseBatch* batch)
{
    const int32_t kind = object->m_kind;
    if (kind == OBJECT_KIND_PROTOTYPE) {
        Object_DeleteAfterMembers(object, keepMap, batch);
        return;
    }
    object->ThreadFree(keepMap, batch);
    if (!ObjectBase_IsPooledKind(kind)) return;
    WorkerPool& pool = g_WorkerPools[kind];
    if (pool.head == nullptr) pool.tail = object;
    object->m_poolNext = pool.head;
    object->m_poolPrev = nullptr;
    pool.head = object;
}

void DecrefList_Push(GCReleaseBatch* batch, RValue* cell, uint8_t flag)
{
    // The two arrays grow together.
    int32_t flagCapacity = batch->releaseCapacity;
    Array_GrowByDoubling(batch->releaseFlags, batch->releaseCount, flagCapacity);
    Array_GrowByDoubling(batch->releaseCells, batch->releaseCount, batch->releaseCapacity);
    batch->releaseCells[batch->releaseCount] = cell;
    batch->releaseFlags[batch->releaseCount] = flag;
    ++batch->releaseCount;
}

void GC_ProcessDecrefList()
{
    for (int32_t kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
        WorkerPool& pool = g_WorkerPools[kind];
        if (pool.head == nullptr || pool.tail == nullptr) continue;
        ObjectBase_SplicePool(kind, pool.head, pool.tail);
        pool.head = nullptr;
        pool.tail = nullptr;
    }
    GCReleaseBatch& batch = g_ReleaseBatch;
    for (int32_t i = batch.releaseCount - 1; i >= 0; --i) {
        RValue* cell = batch.releaseCells[i];
        const uint32_t kind = Value_Kind(cell);
        if (kind == VALUE_ARRAY) {
            // The array itself belongs to its holder; only the share goes.
            if (g_ArrayCopyOnWrite && cell->arr != nullptr) --cell->arr->refCount;
        } else if (kind == VALUE_STRING) {
            Value_FreeOwned(cell);
        } else {
            g_OutputConsole.Output("Invalid rval found in decref list\n");
        }
        cell->payload = 0;
        cell->flags = 0;
        cell->kind = VALUE_UNSET;
        if (batch.releaseFlags[i] == 1) RValuePool_Free(cell, &batch);
    }
    if (batch.cellHead != nullptr && batch.cellTail != nullptr)
        RValuePool_SpliceFree(batch.cellHead, batch.cellTail, batch.cellCount);
    g_ObjectList.count = 0;
    batch.releaseCount = 0;
    batch.cellHead = nullptr;
    batch.cellTail = nullptr;
    batch.cellCount = 0;
}
