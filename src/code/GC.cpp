#include "code/GC.h"

#include <climits>
#include <mutex>

#include "code/ObjectKinds.h"
#include "platform/HashMap.h"
#include "platform/Main_Thread.h"
#include "platform/MemoryManager.h"

bool g_GCEnabled = false;
uint32_t g_GCCollectionCounter = 1;
int32_t g_GCOldestOverwrite = -1;
int32_t g_GCNewObjectGeneration = 0;
GCObjectContainer* g_RootContainer = nullptr;

namespace {

struct GenerationRange {
    int32_t lowestSlot = INT32_MAX;
    int32_t highestSlot = -1;
};
GenerationRange g_GenerationRanges[GC_GENERATION_COUNT];

// The root stack: its top is the container of the write barriers that value
// copies perform. Doubles from 1.
struct RootStack {
    ZBObjectBase** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
RootStack g_GCRootStack;

// The root container's set is written from engine code that may run on a
// worker thread (a data structure filled there); the writes are reported and
// serialised.
std::mutex g_RootContainerLock;

constexpr int32_t kMinimumContainerCapacity = 8;

int32_t NextPowerOfTwoAtLeast(int32_t n)
{
    int32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// A container's set shrinks once it is less than a quarter full.
void PointerSet_ShrinkIfSparse(PointerSet* set)
{
    if (set->Used() * 4 >= set->Capacity()) return;
    int32_t capacity = NextPowerOfTwoAtLeast(int32_t(float(set->Used()) * 1.6666666f));
    if (capacity < kMinimumContainerCapacity) capacity = kMinimumContainerCapacity;
    if (capacity <= set->Capacity()) set->Rebuild(capacity);
}

// Marking state of the cycle in progress.
struct GreyEntry {
    void* pointer;
    bool isValue;
    bool forced;
};
struct GreyList {
    GreyEntry* items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
GreyList g_GreyList;
int32_t g_MarkFilterGeneration = GC_GENERATION_COUNT;
bool g_ForceNextMark = false;
int32_t g_MarkedCount = 0;

void GreyList_Append(void* pointer, bool isValue, bool forced)
{
    GreyList& g = g_GreyList;
    if (g.count == g.capacity) {
        g.capacity = g.capacity == 0 ? 1 : g.capacity * 2;
        g.items = static_cast<GreyEntry*>(
            MemoryManager_Realloc(g.items, uint64_t(g.capacity) * sizeof(GreyEntry), __FILE__, __LINE__, false));
    }
    g.items[g.count++] = GreyEntry{pointer, isValue, forced};
}

std::recursive_mutex* g_MemoryManagerMutex = nullptr;
std::once_flag g_MemoryManagerMutexOnce;

} // namespace

void GC_WriteBarrier(ZBObjectBase* container, ZBObjectBase* stored)
{
    if (!g_GCEnabled) return;
    Main_CheckThread("You are copying a struct/array to another struct/array or a data structure on a thread");
    if (container == nullptr || stored == nullptr) return;
    // The remembered sets and the incremental marking that the barrier feeds
    // belong to the collection cycle.
}

void GC_NoteOverwrite(ZBObjectBase* object)
{
    if (object == nullptr) return;
    if (object->m_generation > g_GCOldestOverwrite) g_GCOldestOverwrite = object->m_generation;
}

void GC_PushRoot(ZBObjectBase* object)
{
    if (!g_GCEnabled) return;
    RootStack& s = g_GCRootStack;
    if (s.count == s.capacity) {
        s.capacity = s.capacity == 0 ? 1 : s.capacity * 2;
        s.items = static_cast<ZBObjectBase**>(
            MemoryManager_Realloc(s.items, uint64_t(s.capacity) * sizeof(ZBObjectBase*), __FILE__, __LINE__, true));
    }
    s.items[s.count++] = object;
}

void GC_PopRoots(int32_t n)
{
    RootStack& s = g_GCRootStack;
    s.count = n >= s.count ? 0 : s.count - n;
}

void GC_PopRoot() { GC_PopRoots(1); }

ZBObjectBase* GC_TopRoot()
{
    const RootStack& s = g_GCRootStack;
    return s.count > 0 ? s.items[s.count - 1] : nullptr;
}

int32_t GC_GetNewObjectGeneration() { return g_GCNewObjectGeneration; }

void GCGeneration_WidenRange(int32_t generation, int32_t slot)
{
    GenerationRange& range = g_GenerationRanges[generation];
    if (slot < range.lowestSlot) range.lowestSlot = slot;
    if (slot > range.highestSlot) range.highestSlot = slot;
}

void GC_PushGrey(ZBObjectBase* object, bool force, ZBObjectBase*)
{
    if (object == nullptr) return;
    if ((object->m_flags & OBJECT_FLAG_GREY) != 0) return;
    if (object->m_markStamp == g_GCCollectionCounter) return;
    if (!force && object->m_generation > g_MarkFilterGeneration) return;
    object->m_flags |= OBJECT_FLAG_GREY;
    GreyList_Append(object, false, force);
}

void GC_MarkValue(const RValue* value, ZBObjectBase* container)
{
    const uint32_t kind = Value_Kind(value);
    if (kind == VALUE_ARRAY && value->arr != nullptr)
        GC_PushGrey(value->arr->holder, false, container);
    else if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && value->obj != nullptr)
        GC_PushGrey(value->obj, false, container);
}

void GC_MarkValueRoot(const RValue* value) { GC_MarkValue(value, nullptr); }

bool GC_MarkObject(ZBObjectBase* object, uint32_t* bitmap, int32_t bitCount)
{
    const bool forced = g_ForceNextMark;
    g_ForceNextMark = false;
    if (!forced && object->m_generation > g_MarkFilterGeneration) return false;
    if (object->m_markStamp == g_GCCollectionCounter) return false;
    object->m_markStamp = g_GCCollectionCounter;
    ++g_MarkedCount;
    object->m_flags &= ~OBJECT_FLAG_DISPOSED;
    if (object->m_kind == OBJECT_KIND_SCRIPTREF) {
        CScriptRef* method = static_cast<CScriptRef*>(object);
        GC_MarkValue(&method->m_scope, object);
        GC_MarkValue(&method->m_boundSelf, object);
        GC_PushGrey(method->m_staticObject, false, object);
    }
    if (object->m_slot >= 0 && object->m_slot < bitCount) bitmap[object->m_slot >> 5] |= 1u << (object->m_slot & 31);
    GC_PushGrey(object->m_prototype, false, object);
    if (object->m_members != nullptr) {
        SlotMap::Element* entries = object->m_members->Entries();
        for (int32_t i = 0; i < object->m_members->Capacity(); ++i)
            if (entries[i].IsUsed()) GC_MarkValue(entries[i].value, object);
    }
    for (uint32_t i = 0; i < object->m_weakRefCount; ++i) GC_PushGrey(object->m_weakRefs[i], false, object);
    return true;
}

void GC_FreeObject(ZBObjectBase* object, bool keepMap)
{
    if (object->m_kind == OBJECT_KIND_SCRIPTREF) {
        ObjectRegistry_Remove(object);
        object->ReleaseWeakRefs();
        delete object;
        return;
    }
    ObjectRegistry_Remove(object);
    object->m_generation = 0;
    object->m_class = nullptr;
    object->m_prototype = nullptr;
    object->m_flags = OBJECT_FLAG_EXTENSIBLE;
    const int32_t kind = object->m_kind;
    object->Free(keepMap);
    if (kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_PROPERTY) ObjectBase_PushPool(object);
}

void GC_AddToRootContainer(ZBObjectBase* object)
{
    if (g_RootContainer == nullptr) return;
    {
        std::lock_guard guard(g_RootContainerLock);
        g_RootContainer->m_objects->Insert(object, object);
    }
    GC_WriteBarrier(g_RootContainer, object);
}

void GC_ReleaseObject(ZBObjectBase* object)
{
    if (g_RootContainer == nullptr) return;
    std::lock_guard guard(g_RootContainerLock);
    g_RootContainer->m_objects->Remove(object);
    PointerSet_ShrinkIfSparse(g_RootContainer->m_objects);
}

void MemoryManager_CreateMutex()
{
    std::call_once(g_MemoryManagerMutexOnce, [] { g_MemoryManagerMutex = new std::recursive_mutex; });
}

void MemoryManager_Lock()
{
    MemoryManager_CreateMutex();
    g_MemoryManagerMutex->lock();
}

void MemoryManager_Unlock() { g_MemoryManagerMutex->unlock(); }
