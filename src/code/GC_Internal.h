// What the collector's own files share: the cycle, the collector thread's
// hand-off and the torture mode. Not for other subsystems.
#pragma once

#include <cstdint>
#include <mutex>

#include "code/GC.h"
#include "platform/MemoryManager.h"

class ZBObjectBase;

// Release of the collector's globals (shutdown): every shared prototype
// cache filled (Prototype_KeepForGame) is emptied (the collection that
// follows frees the prototypes), so that the next turn builds its own
// instead of reaching into freed ones.
void Object_ForgetSharedPrototypes();

// The id of the dispose method's name, looked up once a turn: a name the
// game's own code holds gets another id in the next turn of a relaunch, so
// the reset at the game's end forgets it.
int32_t GC_DisposeSlot();
void GC_ForgetDisposeSlot();

// The collector's lists grow by doubling from 1.
template <typename T> void Array_GrowByDoubling(T*& items, int32_t count, int32_t& capacity)
{
    if (count < capacity) return;
    capacity = capacity == 0 ? 1 : capacity * 2;
    items = static_cast<T*>(MemoryManager_Realloc(items, uint64_t(capacity) * sizeof(T), __FILE__, __LINE__, false));
}

int32_t NextPowerOfTwoAtLeast(int32_t n);
// Re-inserts a sparse set into max(minimum, count x 5/3) entries, rounded up
// to a power of two, when that is not above its capacity.
void PointerSet_Shrink(PointerSet* set, int32_t minimumCapacity);

// Guards every remembered set and the deferred grey list.
extern std::mutex g_GCRememberedSetLock;

// Stats-valid flag: set when a cycle completes, cleared by GC_RunCollection.
extern bool g_GCStatsValid;

// ---- collector thread (GC_Thread.cpp) ------------------------------------------

// Threaded freeing is in effect only while the thread runs.
bool GCThread_IsAvailable();
// Appends a dead object to the batch being built (thread idle).
void GCThread_AppendObject(ZBObjectBase* object);
// Spins until the thread has finished the posted batch.
void GCThread_WaitIdle();
// Posts the batch being built; false when there was nothing to hand over.
bool GCThread_PostBatch();

// ---- torture mode (GC_Torture.cpp) -----------------------------------------------

// The sweep's release of one dead object in torture mode.
void GCTorture_Poison(ZBObjectBase* object);
// Runs the due torture collection; true when one ran.
bool GCTorture_CollectIfDue();
// After every completed cycle in torture mode or with the verifier on.
void GCTorture_AfterCycle();
// Before a cycle starts, with the verifier on.
void GCTorture_BeforeCycle();
