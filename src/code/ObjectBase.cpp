/*
 * Stores the members of script objects and manages the memory and registry slots behind them. An
 * object comes from its kind's pool or from new and takes a registry slot. It then gains members
 * on demand: a slot number leads through the object's map to a cell from the value cell pool. When
 * the object is released its cells go back to that pool, either directly or through a batch that
 * is spliced in later. The main-thread cell list and the object pools take no lock, while the
 * shared cell list and the registry each have their own. Code that stores an object in another
 * must also run the collector's write barrier.
 */
#include "code/ObjectBase.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "code/Code_Array.h"
#include "code/Code_Nursery.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Variable.h"
#include "code/Code_VariableSlots.h"
#include "code/GC.h"
#include "code/GC_Internal.h"
#include "code/ObjectKinds.h"
#include "platform/HashMap.h"
#include "platform/Main_Thread.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"

bool g_RunStarted = false;
// Starts zeroed, so the first registration finds liveCount equal to capacity (0 == 0) and
// allocates the arrays through Registry_Grow.
ObjectRegistry g_ObjectRegistry;
std::atomic<uint64_t> g_ObjectCellEpoch{0};

namespace {

// The shared prototype caches filled in this game (Prototype_KeepForGame).
std::vector<ZBObjectBase**> s_sharedPrototypeCaches;

// ---- value cell pool ----------------------------------------------------

constexpr size_t kCellChunkBytes = (1u << 20) + 32;
// At 16 bytes a cell this is 1,048,560 bytes, which leaves 48 of the chunk's 1,048,608 for the
// chunk link and for alignment. Those need at most 31, so the last cell still ends inside the
// chunk.
constexpr int32_t kCellsPerChunk = 65535;
constexpr unsigned char kCellChunkFill = 0x78;

// A free cell links to the next one through its first word.
RValue*& CellNext(RValue* cell) { return *reinterpret_cast<RValue**>(cell); }

struct CellList {
    RValue* head = nullptr;
    int64_t count = 0;
};

// The main thread's list takes no lock; the shared list behind it does.
CellList g_RValueFreeList;
struct SharedCellList {
    std::mutex lock;
    CellList free;
    // Counts cells that left the shared pool. Freed cells go to the main-thread list, so a free
    // does not lower it.
    int64_t handedOut = 0;
    void* chunks = nullptr; // linked through their first word, never freed
    // The newest chunk's cells not yet handed out, below unsplitEnd: they
    // count as free and follow the free list's cells, last cell first, so a
    // chunk's pages are touched only as its cells are used.
    RValue* unsplitEnd = nullptr;
    int32_t unsplit = 0;
};
// Built on first use and never destroyed, so the lock and the chunks stay usable while other
// static objects are being torn down at exit.
SharedCellList& SharedCells()
{
    static SharedCellList* shared = new SharedCellList;
    return *shared;
}

// Call it with the lock held and with unsplit at 0, because it overwrites unsplitEnd and would
// lose any cells still waiting there. A failed allocation throws before any field changes.
void SharedCells_Refill(SharedCellList& shared)
{
    char* chunk = static_cast<char*>(::operator new(kCellChunkBytes));
    *reinterpret_cast<void**>(chunk) = shared.chunks;
    shared.chunks = chunk;
    // Skips the 16 bytes that hold the chunk link, then rounds up to a multiple of 16. A chunk at
    // 0x1000 puts its first cell at 0x1010, one at 0x1008 puts it at 0x1020.
    const uintptr_t first = (reinterpret_cast<uintptr_t>(chunk) + 16 + 15) & ~uintptr_t(15);
    shared.unsplitEnd = reinterpret_cast<RValue*>(first) + kCellsPerChunk;
    shared.unsplit = kCellsPerChunk;
    shared.free.count += kCellsPerChunk;
}

// The next cell of the shared pool: a freed one first, then the newest
// chunk's last cell not yet handed out, filled with the chunk's marker.
RValue* SharedCells_Take(SharedCellList& shared)
{
    // free.count covers both the linked cells and the unsplit ones. A fresh chunk raises it by
    // 65535, and the first take leaves it at 65534 with handedOut one higher.
    if (shared.free.head == nullptr && shared.unsplit == 0) SharedCells_Refill(shared);
    RValue* cell = shared.free.head;
    if (cell != nullptr) {
        shared.free.head = CellNext(cell);
    } else {
        --shared.unsplit;
        // unsplitEnd points one past the last cell not yet handed out, so it is decremented before
        // use.
        cell = --shared.unsplitEnd;
        std::memset(static_cast<void*>(cell), kCellChunkFill, sizeof(RValue));
    }
    --shared.free.count;
    ++shared.handedOut;
    return cell;
}

// ---- object pools -------------------------------------------------------

ZBObjectBase* g_ObjectPools[OBJECT_KIND_COUNT];

// ---- members ------------------------------------------------------------

RValue* Object_NewMember(ZBObjectBase* object, int32_t slot)
{
    // A pool cell arrives holding an old link or the chunk marker, so payload, flags and kind must
    // all be set before the map can expose it. Insert expects that the slot is not in the map yet;
    // the callers look it up first.
    RValue* cell = RValuePool_Alloc();
    cell->payload = 0;
    cell->flags = 0;
    cell->kind = uint32_t(object->m_defaultMemberKind);
    object->m_members->Insert(slot, cell);
    return cell;
}

// The map is created on first need, so an object without members costs no map. Code that reads
// m_members directly has to allow for null.
SlotMap* Object_EnsureMap(ZBObjectBase* object)
{
    if (object->m_members == nullptr) object->m_members = new SlotMap;
    return object->m_members;
}

RValue* SlotMap_FindCell(SlotMap* map, int32_t slot)
{
    if (map == nullptr) return nullptr;
    SlotMap::Element* entry = map->Find(slot);
    return entry != nullptr ? entry->value : nullptr;
}

// Leaves the cell in place as an undefined value with a zero payload, so a later release finds
// nothing to free twice. The flags are kept, and returning the cell to the pool is up to the
// caller.
void Object_ReleaseCellValue(RValue* cell)
{
    Value_FreeOwned(cell);
    cell->payload = 0;
    cell->kind = VALUE_UNDEFINED;
}

} // namespace

// ---- value cell pool ------------------------------------------------------

RValue* RValuePool_Alloc()
{
    // The lock-free path uses the main thread's own list. The shared pool and its lock are reached
    // only when that list is empty. The returned cell's contents are not initialised.
    CellList& local = g_RValueFreeList;
    if (local.head != nullptr) {
        RValue* cell = local.head;
        local.head = CellNext(cell);
        --local.count;
        return cell;
    }
    SharedCellList& shared = SharedCells();
    std::lock_guard guard(shared.lock);
    return SharedCells_Take(shared);
}

// Without a batch the cell goes onto the unlocked main-thread list, so that form belongs to the
// main thread. The value must already be released, since the link overwrites the cell's first
// word.
void RValuePool_Free(RValue* cell, GCReleaseBatch* batch)
{
    if (batch != nullptr) {
        CellNext(cell) = batch->cellHead;
        // The first cell pushed stays the tail as later ones go in front. Keeping it lets
        // RValuePool_SpliceFree join the whole list without walking it.
        if (batch->cellHead == nullptr) batch->cellTail = cell;
        batch->cellHead = cell;
        ++batch->cellCount;
        return;
    }
    CellNext(cell) = g_RValueFreeList.head;
    g_RValueFreeList.head = cell;
    ++g_RValueFreeList.count;
}

// Head and tail must be non-null and already linked, and count must match the list, because
// nothing here checks it. The cost is the same for one cell or thousands.
void RValuePool_SpliceFree(RValue* head, RValue* tail, int64_t count)
{
    CellNext(tail) = g_RValueFreeList.head;
    g_RValueFreeList.head = head;
    g_RValueFreeList.count += count;
}

// Sums both lists, including cells of the newest chunk that were never handed out. The lock covers
// the shared count; the main-thread count is read without one.
uint64_t RValuePool_FreeBytes()
{
    SharedCellList& shared = SharedCells();
    std::lock_guard guard(shared.lock);
    return uint64_t(g_RValueFreeList.count + shared.free.count) * sizeof(RValue);
}

// ---- object registry ------------------------------------------------------

namespace {

constexpr const char* kRegisterOffThreadText =
    "You are allocating a struct/array on a thread - this can also be caused by putting an object\\array into a "
    "data structure (i.e. a ds_map) on a thread";

// Every registry update takes this lock: a worker thread that makes an
// object is only reported, and must not corrupt the main thread's registry.
std::mutex g_ObjectRegistryLock;

// The stack has room for one range per slot, but the compaction leaves one
// range over slots still taken, whose releases push a range each: when it is
// full a release pushes nothing, and the scan from the lowered hint still
// finds the slot.
void Registry_PushRange(ObjectRegistry& r, int32_t first, int32_t last)
{
    if (r.freeRangeLength + 2 > 2 * r.capacity) return;
    r.freeRanges[r.freeRangeLength++] = first;
    r.freeRanges[r.freeRangeLength++] = last;
}

// Capacity grows by about half: 0, 1, 3, 6, 10. Run it under the registry lock, because all three
// arrays may move.
void Registry_Grow(ObjectRegistry& r)
{
    const int32_t oldCapacity = r.capacity;
    const int32_t capacity = (oldCapacity + 1) * 3 / 2;
    r.slots = static_cast<ZBObjectBase**>(
        MemoryManager_Realloc(r.slots, uint64_t(capacity) * sizeof(ZBObjectBase*), __FILE__, __LINE__, false));
    // New slots must read as null and new bits as clear, since the free-slot search trusts both
    // and the reallocated memory is not assumed to be zeroed.
    for (int32_t i = oldCapacity; i < capacity; ++i) r.slots[i] = nullptr;
    r.freeRanges = static_cast<int32_t*>(
        MemoryManager_Realloc(r.freeRanges, uint64_t(capacity) * 2 * sizeof(int32_t), __FILE__, __LINE__, false));
    const int32_t words = (capacity + 31) / 32;
    r.usedBits = static_cast<uint32_t*>(
        MemoryManager_Realloc(r.usedBits, uint64_t(words) * sizeof(uint32_t), __FILE__, __LINE__, false));
    for (int32_t i = r.usedWordCount; i < words; ++i) r.usedBits[i] = 0;
    r.usedWordCount = words;
    r.capacity = capacity;
    // Comes after the capacity update because Registry_PushRange measures the stack's room by
    // r.capacity. Growing from 6 to 10 pushes the range {6, 9}.
    Registry_PushRange(r, oldCapacity, capacity - 1);
}

// Takes slots from the newest range, front first: {3, 5} yields 3 and stays as {4, 5}. A range may
// name a slot that has been taken since, so the used bit is checked and taken slots are dropped
// from the range. Returns -1 once the stack is empty without a hit.
int32_t Registry_PopFreeRange(ObjectRegistry& r)
{
    int32_t found = -1;
    while (r.freeRangeLength > 0 && found < 0) {
        int32_t& first = r.freeRanges[r.freeRangeLength - 2];
        const int32_t last = r.freeRanges[r.freeRangeLength - 1];
        if (!Registry_IsTaken(r, first)) found = first;
        if (first + 1 > last)
            r.freeRangeLength -= 2;
        else
            ++first;
    }
    return found;
}

// The fallback when no range yields a slot. It looks at each slot once, wrapping at the end, and
// answers -1 only if all are in use, which ObjectRegistry_Add rules out by growing first.
int32_t Registry_ScanFromHint(const ObjectRegistry& r)
{
    int32_t slot = r.hint < r.capacity && r.hint >= 0 ? r.hint : 0;
    for (int32_t n = 0; n < r.capacity; ++n, slot = (slot + 1) % r.capacity)
        if (r.slots[slot] == nullptr) return slot;
    return -1;
}

} // namespace

std::mutex& ObjectRegistry_GetLock() { return g_ObjectRegistryLock; }

// Returns the slot without storing it: the caller must put it in m_slot, as ObjectBase_Allocate
// and RegisterAs do. The lock is not recursive, so nothing called while it is held may register or
// remove an object.
int32_t ObjectRegistry_Add(ZBObjectBase* object)
{
    Main_CheckThread(kRegisterOffThreadText);
    GC_NoteAllocation();
    std::lock_guard guard(g_ObjectRegistryLock);
    ObjectRegistry& r = g_ObjectRegistry;
    if (r.liveCount == r.capacity) Registry_Grow(r);
    int32_t slot = Registry_PopFreeRange(r);
    if (slot < 0) slot = Registry_ScanFromHint(r);
    r.slots[slot] = object;
    r.hint = slot;
    // One bit per slot, 32 to a word: slot 70 is bit 6 of word 2. The bit and the slot pointer
    // must change together, because the range search reads the bit and the scan reads the pointer.
    r.usedBits[slot >> 5] |= 1u << (slot & 31);
    ++r.liveCount;
    g_ObjectCellEpoch.fetch_add(1, std::memory_order_relaxed);
    return slot;
}

void ObjectRegistry_Remove(ZBObjectBase* object)
{
    const int32_t slot = object->m_slot;
    // An object that is not registered is left alone, so a second removal does nothing.
    if (slot < 0) return;
    std::lock_guard guard(g_ObjectRegistryLock);
    ObjectRegistry& r = g_ObjectRegistry;
    r.slots[slot] = nullptr;
    Registry_PushRange(r, slot, slot);
    // Keeps the freed slot within early reach of the scan, which matters when the range stack was
    // full and the push above recorded nothing.
    if (slot < r.hint) r.hint = slot;
    r.usedBits[slot >> 5] &= ~(1u << (slot & 31));
    --r.liveCount;
    object->m_slot = -1;
}

// ---- object pools -----------------------------------------------------------

ZBObjectBase* ObjectBase_Allocate(int32_t slotCount, int32_t defaultKind, int32_t kind)
{
    // A reused object may still own an emptied small map from ThreadFreeMembers, so m_members is
    // not reset here.
    ZBObjectBase* object = g_ObjectPools[kind];
    if (object != nullptr) {
        g_ObjectPools[kind] = object->m_poolNext;
        if (object->m_poolNext != nullptr) object->m_poolNext->m_poolPrev = nullptr;
        // Capacity never shrinks on reuse: a pooled object with capacity 8 asked for 4 slots keeps
        // 8 and sets m_numMembers to 4.
        if (slotCount > object->m_capacity) object->m_capacity = slotCount;
        object->m_numMembers = slotCount;
        object->m_poolNext = nullptr;
        object->m_poolPrev = nullptr;
        object->m_prototype = nullptr;
        object->m_defaultMemberKind = defaultKind;
    } else {
        object = new ZBObjectBase(slotCount, defaultKind);
    }
    object->m_kind = kind;
    object->m_slot = ObjectRegistry_Add(object);
    object->m_generation = GC_GetNewObjectGeneration();
    object->m_creationStamp = g_GCCollectionCounter;
    object->m_flags = OBJECT_FLAG_EXTENSIBLE;
    // Needs the generation and the slot set above, because the generation's range is widened to
    // take in this slot.
    if (g_GCEnabled) GCGeneration_WidenRange(object->m_generation, object->m_slot);
    return object;
}

// The object is filed under its current m_kind, so that must still be intact. The last object
// pushed is the first reused.
void ObjectBase_PushPool(ZBObjectBase* object)
{
    ZBObjectBase*& head = g_ObjectPools[object->m_kind];
    object->m_poolNext = head;
    object->m_poolPrev = nullptr;
    if (head != nullptr) head->m_poolPrev = object;
    head = object;
}

// Expects a list with at least one object, all of this kind, with head and tail both valid. Only
// the ends are relinked, so the length does not matter.
void ObjectBase_SplicePool(int32_t kind, ZBObjectBase* head, ZBObjectBase* tail)
{
    ZBObjectBase*& mainHead = g_ObjectPools[kind];
    tail->m_poolNext = mainHead;
    if (mainHead != nullptr) mainHead->m_poolPrev = tail;
    mainHead = head;
}

void ObjectBase_FreePools()
{
    for (ZBObjectBase*& head : g_ObjectPools) {
        while (head != nullptr) {
            // The link lives inside the object, so it is read before the delete.
            ZBObjectBase* next = head->m_poolNext;
            delete head;
            head = next;
        }
    }
}

int64_t ObjectBase_ReleasePooled(int64_t budget)
{
    const int64_t start = Timing_GetTime();
    int32_t deleted = 0;
    for (ZBObjectBase*& head : g_ObjectPools) {
        while (head != nullptr) {
            ZBObjectBase* next = head->m_poolNext;
            delete head;
            head = next;
            // The count runs on across kinds: five deletions in one pool and three in the next
            // trigger the first clock read. The budget can therefore be overrun by the time of up
            // to eight deletions.
            if (++deleted % 8 == 0 && Timing_GetTime() - start > budget) {
                // The pool stays in use after an early stop, so its new first object must not
                // point back at a deleted one.
                if (head != nullptr) head->m_poolPrev = nullptr;
                return 0;
            }
        }
    }
    // With a budget of 1000 and 300 spent, 700 is returned. The clamp covers an overrun that no
    // eighth deletion caught.
    return std::max<int64_t>(0, budget - (Timing_GetTime() - start));
}

// ---- ZBObjectBase -------------------------------------------------------------

ZBObjectBase::ZBObjectBase(int32_t slotCount, int32_t defaultKind)
    : m_numMembers(slotCount),
      m_capacity(slotCount),
      m_creationStamp(g_GCCollectionCounter),
      m_defaultMemberKind(defaultKind)
{
}

// Gives the member cells straight to the main-thread list. The weak reference array is freed
// without clearing the targets, which is the work of ReleaseWeakRefs, and the registry slot is
// given up through ObjectRegistry_Remove.
ZBObjectBase::~ZBObjectBase()
{
    if (m_members != nullptr) {
        SlotMap::Element* entries = m_members->Entries();
        for (int32_t i = 0; i < m_members->Capacity(); ++i) {
            if (!entries[i].IsUsed()) continue;
            Object_ReleaseCellValue(entries[i].value);
            RValuePool_Free(entries[i].value, nullptr);
        }
        delete m_members;
        m_members = nullptr;
    }
    MemoryManager_Free(m_weakRefs);
    m_weakRefs = nullptr;
    m_weakRefCount = 0;
    m_numMembers = 0;
    m_prototype = nullptr;
}

// The slot has to be assigned first, since widening the generation's range uses it. With the
// collector off, the generation and the stamp keep the values from construction.
void ZBObjectBase::RegisterAs(int32_t kind)
{
    m_slot = ObjectRegistry_Add(this);
    if (g_GCEnabled) {
        m_generation = GC_GetNewObjectGeneration();
        m_creationStamp = g_GCCollectionCounter;
        GCGeneration_WidenRange(m_generation, m_slot);
    }
    m_kind = kind;
}

RValue* Object_GetOrAddSlot(ZBObjectBase* object, int32_t slot)
{
    SlotMap* map = Object_EnsureMap(object);
    if (RValue* cell = SlotMap_FindCell(map, slot)) return cell;
    return Object_NewMember(object, slot);
}

// Ends the life of the cell's address, unlike setting a member to unset. The epoch is raised so
// that a cache holding this cell stops matching before the pool hands it out again.
void Object_RemoveSlot(ZBObjectBase* object, int32_t slot)
{
    if (object->m_members == nullptr || slot < 0) return;
    SlotMap::Element* entry = object->m_members->Find(slot);
    if (entry == nullptr) return;
    RValue* cell = entry->value;
    Value_Free(cell);
    cell->kind = VALUE_UNDEFINED;
    object->m_members->Remove(slot);
    RValuePool_Free(cell, nullptr);
    g_ObjectCellEpoch.fetch_add(1, std::memory_order_relaxed);
}

RValue* ZBObjectBase::GetOrAddSlot(int32_t slot) { return Object_GetOrAddSlot(this, slot); }

RValue* ZBObjectBase::GetOwnVarRef(int32_t slot) { return Object_GetOrAddSlot(this, slot); }

// Looks in the object, then up the prototype chain, and adds an own member if no one has the slot,
// so even a read can create one. A cell found on a prototype is the prototype's own: writing
// through it changes the value for every object that shares it. Use GetOwnVarRef to write to this
// object.
RValue* ZBObjectBase::GetVarRef(int32_t slot)
{
    SlotMap* map = Object_EnsureMap(this);
    RValue* cell = SlotMap_FindCell(map, slot);
    for (ZBObjectBase* p = m_prototype; cell == nullptr && p != nullptr; p = p->m_prototype)
        cell = SlotMap_FindCell(p->m_members, slot);
    if (cell == nullptr) cell = Object_NewMember(this, slot);
    if (Value_Kind(cell) == VALUE_OBJECT && cell->obj != nullptr && cell->obj->m_kind == OBJECT_KIND_PROPERTY) {
        // A property reads as its getter's result, in frame scratch memory.
        RValue* scratch = static_cast<RValue*>(Nursery_AllocAligned(sizeof(RValue)));
        Value_InitUnset(scratch);
        scratch->flags = 0;
        // The getter runs with this object as its instance even when the property was found on a
        // prototype. The caller gets a temporary, so writing to it does not reach the property.
        Array_GetElement(scratch, cell, reinterpret_cast<CInstance*>(this), ARRAY_INDEX_NONE, false, false);
        return scratch;
    }
    return cell;
}

RValue* ZBObjectBase::FindSlot(int32_t slot) { return SlotMap_FindCell(m_members, slot); }

// Looks at own members only, not at the prototype chain.
RValue* ZBObjectBase::FindMember(const char* name)
{
    const int32_t slot = Variable_FindSlotOrBuiltin(name);
    if (slot < 0 || m_members == nullptr) return nullptr;
    return FindSlot(slot);
}

RValue* ZBObjectBase::GetOrAddMember(const char* name) { return Object_GetOrAddSlot(this, Variable_FindOrAddSlot(name)); }

bool ZBObjectBase::HasMember(const char* name)
{
    const RValue* cell = FindMember(name);
    // A deleted member can remain in the map as an unset cell, so finding a cell is not enough.
    return cell != nullptr && Value_Kind(cell) != VALUE_UNSET;
}

// The first call wins and later ones are ignored. The pointer is stored, not the text, so the name
// must outlive the object. BindNativeMethods sets m_class without the flag, so one call after it
// still takes effect.
void ZBObjectBase::SetClassName(const char* name)
{
    if ((m_flags & OBJECT_FLAG_CLASS_NAME_SET) != 0) return;
    m_class = name;
    m_flags |= OBJECT_FLAG_CLASS_NAME_SET;
}

// ---- set-member family ---------------------------------------------------------

RValue* ZBObjectBase::SetSlotValue(int32_t slot, const RValue* value, uint32_t flags)
{
    if (!IsExtensible()) return nullptr;
    RValue* cell = Object_GetOrAddSlot(this, slot);
    // This object is the container of the barriers that the copy performs.
    GC_PushRoot(this);
    Value_Assign(cell, value);
    GC_PopRoots(1);
    // Set after the copy, so the caller's flags are the ones that remain.
    cell->flags = flags;
    return cell;
}

RValue* ZBObjectBase::SetMemberValue(const char* name, const RValue* value, uint32_t flags)
{
    // Tested before the name lookup, so that a refused write does not add the name to the variable
    // slots. The other by-name setters follow the same order.
    if (!IsExtensible()) return nullptr;
    return SetSlotValue(Variable_FindOrAddSlot(name), value, flags);
}

// Shared end point of the typed setters: frees an owned old value, then stores raw bits. It runs
// no barrier, so a setter that stores an object must add one, as SetSlotObject does.
RValue* ZBObjectBase::SetSlotTyped(int32_t slot, uint32_t kind, uint64_t payload, uint32_t flags)
{
    if (!IsExtensible()) return nullptr;
    RValue* cell = Object_GetOrAddSlot(this, slot);
    if (Value_IsOwningKind(Value_Kind(cell))) Value_FreeOwned(cell);
    cell->payload = payload;
    cell->kind = kind;
    cell->flags = flags;
    return cell;
}

RValue* ZBObjectBase::SetMemberTyped(const char* name, uint32_t kind, uint64_t payload, uint32_t flags)
{
    if (!IsExtensible()) return nullptr;
    return SetSlotTyped(Variable_FindOrAddSlot(name), kind, payload, flags);
}

namespace {
uint64_t RealBits(double d)
{
    RValue v;
    v.real = d;
    return v.payload;
}
uint64_t PointerBits(const void* p)
{
    RValue v;
    // Clears the whole payload first, so no stray upper bits remain where a pointer is narrower
    // than 64 bits.
    v.payload = 0;
    v.ptr = const_cast<void*>(p);
    return v.payload;
}
} // namespace

RValue* ZBObjectBase::SetSlotInt(int32_t slot, int32_t value, uint32_t flags)
{
    // Integers of this width are stored as reals, so 7 becomes 7.0. A double holds every int32_t
    // exactly.
    return SetSlotTyped(slot, VALUE_REAL, RealBits(double(value)), flags);
}
RValue* ZBObjectBase::SetMemberInt(const char* name, int32_t value, uint32_t flags)
{
    return SetMemberTyped(name, VALUE_REAL, RealBits(double(value)), flags);
}
RValue* ZBObjectBase::SetSlotReal(int32_t slot, double value, uint32_t flags)
{
    return SetSlotTyped(slot, VALUE_REAL, RealBits(value), flags);
}
RValue* ZBObjectBase::SetMemberReal(const char* name, double value, uint32_t flags)
{
    return SetMemberTyped(name, VALUE_REAL, RealBits(value), flags);
}
RValue* ZBObjectBase::SetSlotBool(int32_t slot, bool value, uint32_t flags)
{
    // A bool carries a real payload, 1.0 or 0.0, and not an integer bit.
    return SetSlotTyped(slot, VALUE_BOOL, RealBits(value ? 1.0 : 0.0), flags);
}
RValue* ZBObjectBase::SetMemberBool(const char* name, bool value, uint32_t flags)
{
    return SetMemberTyped(name, VALUE_BOOL, RealBits(value ? 1.0 : 0.0), flags);
}
RValue* ZBObjectBase::SetSlotInt64(int32_t slot, int64_t value, uint32_t flags)
{
    // Kept as integer bits, since a double cannot hold every value above 2^53; 9007199254740993
    // would be rounded.
    return SetSlotTyped(slot, VALUE_INT64, uint64_t(value), flags);
}
RValue* ZBObjectBase::SetMemberInt64(const char* name, int64_t value, uint32_t flags)
{
    return SetMemberTyped(name, VALUE_INT64, uint64_t(value), flags);
}
RValue* ZBObjectBase::SetMemberPtr(const char* name, void* pointer, uint32_t flags)
{
    return SetMemberTyped(name, VALUE_PTR, PointerBits(pointer), flags);
}
RValue* ZBObjectBase::SetSlotRef(int32_t slot, int64_t reference, uint32_t flags)
{
    return SetSlotTyped(slot, VALUE_REF, uint64_t(reference), flags);
}
RValue* ZBObjectBase::SetMemberRef(const char* name, int64_t reference, uint32_t flags)
{
    return SetMemberTyped(name, VALUE_REF, uint64_t(reference), flags);
}

RValue* ZBObjectBase::SetSlotString(int32_t slot, const char* text, uint32_t flags)
{
    // The old value is released and the cell left undefined before the string is built in it. Zero
    // flags would not do here, because a null cell is the only sign of a refused write.
    RValue* cell = SetSlotTyped(slot, VALUE_UNDEFINED, 0, flags);
    if (cell == nullptr) return nullptr;
    Value_InitStringCopy(cell, text);
    cell->flags = flags;
    return cell;
}
RValue* ZBObjectBase::SetMemberString(const char* name, const char* text, uint32_t flags)
{
    if (!IsExtensible()) return nullptr;
    return SetSlotString(Variable_FindOrAddSlot(name), text, flags);
}

RValue* ZBObjectBase::SetSlotObject(int32_t slot, ZBObjectBase* object, uint32_t flags)
{
    RValue* cell = SetSlotTyped(slot, VALUE_OBJECT, PointerBits(object), flags);
    // Runs after the store and only if the store happened. It tells the collector that this object
    // now refers to the other one.
    if (cell != nullptr) GC_WriteBarrier(this, object);
    return cell;
}
RValue* ZBObjectBase::SetMemberObject(const char* name, ZBObjectBase* object, uint32_t flags)
{
    if (!IsExtensible()) return nullptr;
    return SetSlotObject(Variable_FindOrAddSlot(name), object, flags);
}

// ---- native classes ----------------------------------------------------------------

void ZBObjectBase::BindNativeMethods(ZBObjectBase** prototypeCache, const char* className, const char* prototypeClassName,
                                     const NativePropertyEntry* properties, int32_t count)
{
    m_flags |= OBJECT_FLAG_EXTENSIBLE;
    Object_SetDefaultCallbacks(this);
    m_class = className;
    // Without a cache the object gets its callbacks and class name, but its prototype stays as it
    // was.
    if (prototypeCache == nullptr) return;
    if (*prototypeCache == nullptr) {
        ZBObjectBase* structPrototype = Struct_CreatePrototype();
        ZBObjectBase* prototype = Prototype_New(prototypeClassName);
        // The lookup chain becomes object, native prototype, struct prototype, which is how
        // GetVarRef reaches the properties from each instance.
        prototype->m_prototype = structPrototype;
        for (int32_t i = 0; i < count; ++i) {
            RValue* cell = Object_GetOrAddSlot(prototype, Variable_FindOrAddSlot(properties[i].name));
            Object_ReleaseCellValue(cell);
            ZBObjectBase* property = Property_Create(nullptr, properties[i].getter, properties[i].setter);
            // The member stays in the prototype as undefined when no property object could be
            // made.
            if (property == nullptr) continue;
            cell->obj = property;
            cell->kind = VALUE_OBJECT;
            cell->flags = 0;
            GC_WriteBarrier(prototype, property);
        }
        Prototype_KeepForGame(prototypeCache, prototype);
    }
    m_prototype = *prototypeCache;
    GC_WriteBarrier(this, m_prototype);
}

// The cache variable must outlive the game, because its address is remembered and written again by
// Object_ForgetSharedPrototypes.
void Prototype_KeepForGame(ZBObjectBase** cache, ZBObjectBase* prototype)
{
    GC_AddToRootContainer(prototype);
    *cache = prototype;
    s_sharedPrototypeCaches.push_back(cache);
}

// Clears the cached pointers, so the next BindNativeMethods builds a new prototype. The prototypes
// themselves are not deleted here.
void Object_ForgetSharedPrototypes()
{
    for (ZBObjectBase** cache : s_sharedPrototypeCaches) *cache = nullptr;
    s_sharedPrototypeCaches.clear();
}

// ---- weak references -------------------------------------------------------------

void ZBObjectBase::AddWeakRef(CWeakRef* weakRef)
{
    m_weakRefs = static_cast<CWeakRef**>(MemoryManager_Realloc(
        m_weakRefs, uint64_t(m_weakRefCount + 1) * sizeof(CWeakRef*), __FILE__, __LINE__, false));
    m_weakRefs[m_weakRefCount++] = weakRef;
    GC_WriteBarrier(this, weakRef);
}

void ZBObjectBase::RemoveWeakRef(CWeakRef* weakRef)
{
    for (uint32_t i = 0; i < m_weakRefCount; ++i) {
        if (m_weakRefs[i] != weakRef) continue;
        // Order is not kept: removing A from {A, B, C} leaves {C, B}. The reference's own m_target
        // is not touched.
        m_weakRefs[i] = m_weakRefs[--m_weakRefCount];
        return;
    }
}

// Empties every weak reference to this object, so none still points here once the object is reused
// or deleted.
void ZBObjectBase::ReleaseWeakRefs()
{
    for (uint32_t i = 0; i < m_weakRefCount; ++i) m_weakRefs[i]->m_target = nullptr;
    MemoryManager_Free(m_weakRefs);
    m_weakRefs = nullptr;
    m_weakRefCount = 0;
}

// ---- collector operations -----------------------------------------------------------

bool ZBObjectBase::MarkSelf(uint32_t* bitmap, int32_t bitCount)
{
    if (m_markStamp == g_GCCollectionCounter) return false;
    m_markStamp = g_GCCollectionCounter;
    // An object without a slot, or with one beyond the bitmap, is still stamped but sets no bit.
    // Slot 37 is bit 5 of word 1.
    if (m_slot >= 0 && m_slot < bitCount) bitmap[m_slot >> 5] |= 1u << (m_slot & 31);
    return true;
}

// Goes one level deep: it marks the prototype and the objects held directly in members, but does
// not call their MarkChildren.
bool ZBObjectBase::MarkChildren(uint32_t* bitmap, int32_t bitCount)
{
    if (m_prototype != nullptr) m_prototype->MarkSelf(bitmap, bitCount);
    if (m_members == nullptr) return true;
    SlotMap::Element* entries = m_members->Entries();
    for (int32_t i = 0; i < m_members->Capacity(); ++i) {
        if (!entries[i].IsUsed()) continue;
        const RValue* cell = entries[i].value;
        const uint32_t kind = Value_Kind(cell);
        if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && cell->obj != nullptr) cell->obj->MarkSelf(bitmap, bitCount);
    }
    return true;
}

bool ZBObjectBase::Mark(uint32_t* bitmap, int32_t bitCount) { return GC_MarkObject(this, bitmap, bitCount); }

void ZBObjectBase::ThreadFreeMembers(bool keepMap, GCReleaseBatch* batch)
{
    if (m_members != nullptr) {
        SlotMap::Element* entries = m_members->Entries();
        for (int32_t i = 0; i < m_members->Capacity(); ++i) {
            if (!entries[i].IsUsed()) continue;
            RValue* cell = entries[i].value;
            const uint32_t kind = Value_Kind(cell);
            if (batch != nullptr && (kind == VALUE_STRING || kind == VALUE_ARRAY)) {
                // The cell travels with its value, and the flag 1 sends it back to the pool later.
                // It must skip the release below, or it would be in the pool while still queued.
                DecrefList_Push(batch, cell, 1);
                continue;
            }
            Object_ReleaseCellValue(cell);
            RValuePool_Free(cell, batch);
        }
        // A kept map comes back empty; only small ones are worth keeping.
        if (keepMap && m_members->Capacity() <= 8) {
            m_members->Clear();
        } else {
            delete m_members;
            m_members = nullptr;
        }
    }
    m_prototype = nullptr;
}

void ZBObjectBase::Free(bool keepMap)
{
    // Weak references are cleared here but not in ThreadFree, which releases members and the
    // prototype link only.
    ReleaseWeakRefs();
    ThreadFreeMembers(keepMap, nullptr);
}

void ZBObjectBase::ThreadFree(bool keepMap, GCReleaseBatch* batch) { ThreadFreeMembers(keepMap, batch); }

// Answers the member only if it is the object's own and holds an object. It is null before play
// starts or while there is no dispose slot.
RValue* ZBObjectBase::GetDisposeMethod()
{
    if (!g_RunStarted) return nullptr;
    const int32_t disposeSlot = GC_DisposeSlot();
    if (disposeSlot < 0) return nullptr;
    RValue* cell = FindSlot(disposeSlot);
    return cell != nullptr && Value_Kind(cell) == VALUE_OBJECT ? cell : nullptr;
}
