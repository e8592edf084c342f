// The garbage collector: generational, incremental, non-moving mark and
// sweep over the object registry.
//
// Invariants:
//   - after storing a reference to `stored` into `container`, the caller
//     calls GC_WriteBarrier(container, stored); value copies do it against
//     GC_TopRoot(), the object being filled. So a collection of generation G
//     finds in G's remembered set every object of generation G that an older
//     object refers to, and every older container that refers to an object
//     younger than G;
//   - every GC_PushRoot is matched by a pop on every exit path;
//   - an object the engine holds without a script reference sits in the root
//     container (GC_AddToRootContainer) until GC_ReleaseObject;
//   - during a cycle, an object made in the cycle (creation stamp equal to
//     the counter) or marked in it (mark stamp equal to the counter) is
//     never freed by it; an object stored into a marked or new object while
//     marking is pushed grey;
//   - the collector thread only ever sees objects that are unregistered and
//     whose weak references are cut; it never changes a string's or an
//     array's count. The main thread never touches the hand-off while a
//     batch is pending (done < posted);
//   - remembered-set updates take the remembered-set lock, because a store
//     from another thread is only reported and would otherwise race the
//     main thread.
// With g_GCEnabled off the barrier, the root stack, generation stamps and
// collections do nothing.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/HashMap.h"

class ZBObjectBase;
class GCObjectContainer;
struct RValue;
struct GCReleaseBatch;

using PointerSet = CHashMap<const void*, ZBObjectBase*, PtrMapTraits>;

// ---- state ------------------------------------------------------------------

// The collector exists.
extern bool g_GCEnabled;
// Incremented when a cycle starts; 1 at start.
extern uint32_t g_GCCollectionCounter;
// Highest generation of an object whose reference was overwritten by
// undefined since the scheduler last read it; -1 for none.
extern int32_t g_GCOldestOverwrite;
// The generation of objects made from now on (4 while the game data loads).
extern int32_t g_GCNewObjectGeneration;
// What the engine holds for good; null until GC_CreateGlobals.
extern GCObjectContainer* g_RootContainer;

inline constexpr int GC_GENERATION_COUNT = 5;
inline constexpr int GC_OLDEST_GENERATION = 4;

enum GCCycleState : int32_t {
    GC_STATE_IDLE = 0,
    GC_STATE_MARKING = 1,
    GC_STATE_DISPOSE_RAN = 2, // a cycle that ran dispose methods and was abandoned
};
extern int32_t g_GCCycleState;
// The generation of the cycle in progress.
extern int32_t g_GCCycleGeneration;
// Objects marked in the current cycle.
extern int32_t g_GCMarkedCount;
// Threaded freeing and its requested value (the "MultithreadGCOn" and
// "MultithreadGCOff" debug events set the request; each sweep applies it).
extern bool g_GCThreadedFreeing;
extern bool g_GCThreadedFreeingRequest;

// One generation's record.
struct GCGeneration {
    PointerSet* rememberedSet;
    ZBObjectBase** roots; // extra roots of a cycle of this generation
    int32_t rootCount;
    int32_t rootCapacity;
    int32_t number;
    int32_t lowestSlot;  // INT32_MAX when none is known
    int32_t highestSlot; // -1 when none
    int32_t lastFrame;   // collection frame of the last completed cycle, -1 = never
    int32_t referenceMarked;
    int32_t referenceFreed;
    int32_t lastMarked;
    int32_t lastFreed;
    float referenceRatio; // freed / marked at the reference point
    int32_t referenceAge;
    int32_t lastAge;
    int32_t referenceGeneration;
    int64_t cycleTime; // microseconds in the current (or last completed) cycle
    int64_t previousCycleTime;

    void Add(ZBObjectBase* object);
    void AddContainer(ZBObjectBase* object);
    void Remove(ZBObjectBase* object);
    void PushRoot(ZBObjectBase* object, bool force);
    void ClearRoots();
    void Reset();
};
extern GCGeneration g_GCGenerations[GC_GENERATION_COUNT];

// ---- mutator side (main thread) -----------------------------------------------

// The root stack: its top is the container of the write barriers that value
// copies perform. Doubles from 1.
struct GCRootStack {
    ZBObjectBase** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
extern GCRootStack g_GCRootStack;

void GC_WriteBarrier(ZBObjectBase* container, ZBObjectBase* stored);
// GC_WriteBarrier(GC_TopRoot(), stored), the barrier of a value copy, in one
// call; value copies take it through GC_CopyBarrier (ObjectBase.h).
void GC_WriteBarrierFromTopRoot(ZBObjectBase* stored);
void GC_NoteOverwrite(ZBObjectBase* object);

void GC_PushRoot(ZBObjectBase* object);
void GC_PopRoots(int32_t n);
void GC_PopRoot();
ZBObjectBase* GC_TopRoot();
// Entries on the root stack (the try records of the interpreter restore it).
int32_t GC_RootDepth();

int32_t GC_GetNewObjectGeneration();
// Widens the registry slot range that a generation's objects occupy.
void GCGeneration_WidenRange(int32_t generation, int32_t slot);

void GC_AddToRootContainer(ZBObjectBase* object);
void GC_ReleaseObject(ZBObjectBase* object);
// Takes the object out of the remembered sets of generations 0..its own.
void GC_RemoveFromGenerations(ZBObjectBase* object);

// The loader's set-up: numbers the generation records, makes the global
// object (generation 4, a container root of the full collection) and the
// root container stored in it as this member.
inline constexpr const char* kGCRootContainerMember = "@@ObjectContainer@@";
void GC_CreateGlobals();

// ---- marking and freeing -------------------------------------------------------

// Objects to mark are pushed grey; an object of a generation above the mark
// filter is pushed only when forced.
void GC_PushGrey(ZBObjectBase* object, bool force, ZBObjectBase* container);
void GC_MarkValue(const RValue* value, ZBObjectBase* container);
void GC_MarkValueRoot(const RValue* value);
// The base object's Mark: stamps the object and pushes what it refers to.
bool GC_MarkObject(ZBObjectBase* object, uint32_t* bitmap, int32_t bitCount);

// Frees an object the collector found dead (or an interpreter locals
// object): plain objects (kinds 0, 2, 4) go back to their pool, method
// values are deleted at once, other kinds through their Free override.
void GC_FreeObject(ZBObjectBase* object, bool keepMap);

// One slice of a cycle of generation G (starting one when idle); with
// complete the cycle runs to its end, waiting for the collector thread.
void GC_MarkAndSweep(int32_t generation, int32_t frame, bool complete);

// ---- scheduling (main thread) -----------------------------------------------------

extern bool g_GCCollectionsEnabled;   // automatic cycles run
extern bool g_GCCollectionRequest;    // one complete collection at the next frame
extern int32_t g_GCPlannedGeneration; // generation of the next automatic cycle
extern int32_t g_GCLastCollectedGeneration;
extern int32_t g_GCCollectionFrame;
extern int64_t g_GCTargetFrameTime; // slice budget; negative: adaptive
extern bool g_GCUseOverwriteAge;
extern int64_t g_GCSliceOffset;   // frame start to the start of the last slice
extern int64_t g_GCSliceDuration; // the last slice's duration
// Microseconds the collector thread spent on its last pass.
extern std::atomic<int32_t> g_GCCollectionTime;

// Start values of the switches: collections enabled unless "-headless".
// Called once by the start-up after the command line is read.
void GC_Init();
// -1 (any negative): the frame's automatic slice; 0..4: a complete
// collection of that generation.
void GC_RunCollection(int32_t generation);
// A full collection on demand (nothing when disabled or headless).
void GC_Collect();
// The camera manager's scratch instance, a root of every cycle while a room
// runs; the drawing floor installs its source at start-up. Read once a
// cycle, never on the marking path.
class CInstance;
using GCInstanceSource = CInstance* (*)();
void GC_SetCameraInstanceSource(GCInstanceSource source);
// A cycle under way is given up: its grey entries lose their flag, the
// grey lists are emptied and the state is idle. The game's end calls it
// before it frees anything, so no cycle resumes into what it freed.
void GC_AbandonCycle();
// Game end and restart.
void GC_Reset();
void GC_ReleaseGlobals();
// gc_collect and the overlay's "Force Collection".
void GC_RequestCollection();
// The slice budget in microseconds for a slice starting at sliceStart.
int64_t GC_GetSliceBudget(int64_t sliceStart);

struct GCStats {
    int64_t objectsTouched;
    int64_t objectsCollected;
    int64_t traversalTime;
    int64_t collectionTime;
    int64_t gcFrame;
    int64_t generationCollected;
    int64_t numGenerations;
    int64_t objectsInGeneration[GC_GENERATION_COUNT];
};
GCStats GC_GetStats();

// ---- collector thread and deferred release -----------------------------------------

// Starts "GC Thread" once. The loader calls it when the collector is on.
void GC_StartThread();
// Finishes the pending batch, stops and joins the thread, then releases on
// the main thread what the thread left queued. Called by the shutdown after
// the last collection; afterwards sweeps free on the main thread.
void GC_StopThread();
bool GC_IsThreadRunning();
// A batch was posted that the thread has not finished.
bool GC_IsBatchPending();
// Spins until the thread has finished its batch, then drains.
void GC_WaitForThread();
// Passes of the thread's loop so far (diagnostics and tests).
int64_t GC_GetThreadPassCount();

// Worker-side release of one dead object.
void GC_ThreadFreeObject(ZBObjectBase* object, bool keepMap, GCReleaseBatch* batch);
// Queues a string or array value for release on the main thread; flag 1:
// the cell returns to the value cell pool afterwards.
void DecrefList_Push(GCReleaseBatch* batch, RValue* cell, uint8_t flag);
// Main thread, worker idle: takes back pooled objects and cells and releases
// the queued strings and arrays.
void GC_ProcessDecrefList();

// ---- torture mode and verifier (tests) -----------------------------------------------

// With n > 0, every safe point (GC_RunCollection, GC_TortureSafePoint) at
// which at least n objects were made since the last such collection runs a
// complete collection, of generations 0, 1, 2, 3, 4 in turn; freed objects
// are poisoned and kept out of reuse, and the verifier runs after every
// completed cycle. 0 turns it off.
void GC_SetTortureMode(int32_t everyAllocations);
int32_t GC_GetTortureMode();
// Counts an object made (the registry calls it).
void GC_NoteAllocation();
// A point where no native code holds objects outside the roots.
void GC_TortureSafePoint();
// Re-marks from the roots of the full collection and counts the reachable
// objects that are no longer registered, and the remembered-set entries
// that are not; each is reported on the output console.
int32_t GC_VerifyHeap();
// The verifier before every cycle starts and after every cycle completes:
// a reachable object that was freed ends the program at once (abort, the
// count on standard error) instead of being marked.
void GC_SetVerifyCycles(bool on);
// True for an object that torture mode freed and poisoned.
bool GC_IsPoisoned(const ZBObjectBase* object);

// MemoryManagerMutex: recursive; guards the release of string counts, which
// the collector thread and the main thread both perform.
void MemoryManager_CreateMutex();
void MemoryManager_Lock();
void MemoryManager_Unlock();
