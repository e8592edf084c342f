// The collector's mutator side: what every other subsystem calls while it
// copies values into objects and keeps objects alive.
//
// Invariants the callers keep:
//   - after storing a reference to `stored` into `container`, call
//     GC_WriteBarrier(container, stored); value copies do it against
//     GC_TopRoot(), the object being filled;
//   - every GC_PushRoot is matched by a pop on every exit path;
//   - an object the engine holds without a script reference sits in the root
//     container (GC_AddToRootContainer) until GC_ReleaseObject.
// With g_GCEnabled off the barrier, the root stack and generation stamps do
// nothing; the marking and sweeping cycle is built on top of this state.
#pragma once

#include <cstdint>

class ZBObjectBase;
class GCObjectContainer;
struct RValue;

// The collector exists. Off until the collection cycle is switched on by the
// game loader.
extern bool g_GCEnabled;
// Incremented when a cycle starts; 1 at start.
extern uint32_t g_GCCollectionCounter;
// Highest generation of an object whose reference was overwritten by
// undefined since the scheduler last read it; -1 for none.
extern int32_t g_GCOldestOverwrite;
// The generation of objects made from now on (4 while the game data loads).
extern int32_t g_GCNewObjectGeneration;
// What the engine holds for good; null until the loader makes it.
extern GCObjectContainer* g_RootContainer;

inline constexpr int GC_GENERATION_COUNT = 5;

void GC_WriteBarrier(ZBObjectBase* container, ZBObjectBase* stored);
void GC_NoteOverwrite(ZBObjectBase* object);

void GC_PushRoot(ZBObjectBase* object);
void GC_PopRoots(int32_t n);
void GC_PopRoot();
ZBObjectBase* GC_TopRoot();

int32_t GC_GetNewObjectGeneration();
// Widens the registry slot range that a generation's objects occupy.
void GCGeneration_WidenRange(int32_t generation, int32_t slot);

// Marking: objects to mark are pushed grey; an object of a generation above
// the mark filter is pushed only when forced.
void GC_PushGrey(ZBObjectBase* object, bool force, ZBObjectBase* container);
void GC_MarkValue(const RValue* value, ZBObjectBase* container);
void GC_MarkValueRoot(const RValue* value);
// The base object's Mark: stamps the object and pushes what it refers to.
bool GC_MarkObject(ZBObjectBase* object, uint32_t* bitmap, int32_t bitCount);

// Frees an object the collector found dead (or an interpreter locals
// object): plain objects (kinds 0, 2, 4) go back to their pool, method
// values are deleted at once, other kinds through their Free override.
void GC_FreeObject(ZBObjectBase* object, bool keepMap);

void GC_AddToRootContainer(ZBObjectBase* object);
void GC_ReleaseObject(ZBObjectBase* object);

// MemoryManagerMutex: recursive; guards the release of string counts, which
// the collector thread and the main thread both perform.
void MemoryManager_CreateMutex();
void MemoryManager_Lock();
void MemoryManager_Unlock();
