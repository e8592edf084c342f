// The base of every script-visible object, its member map, the value cell
// pool, the object registry and the object pools.
//
// Invariants:
//   - each member is its own 16-byte cell from the value cell pool, so the
//     address a lookup returns stays valid for the life of the object, or
//     until that member is removed (Object_RemoveSlot): a deleted member
//     otherwise stays in the map as a cell of kind unset;
//   - a live object has a registry slot (m_slot >= 0) and its bit is set in
//     the registry's used bitmap; a pooled or unregistered object has -1;
//   - the object registry is updated under its lock, because a worker thread
//     that makes a struct (reported by Main_CheckThread) would otherwise race
//     the main thread;
//   - the collector owns every object: values never release objects.
#pragma once

#include <cstdint>
#include <atomic>
#include <mutex>

#include "code/Code_Value.h"
#include "code/GC.h"
#include "platform/Main_Thread.h"

template <typename K, typename V, typename Traits> class CHashMap;

// Set by the start-up when play starts, cleared at game end and restart;
// dispose methods are only looked up while it is set.
extern bool g_RunStarted;
struct MemberMapTraits;
class CWeakRef;

// An abstract base whose only virtual operation is its destructor; also the
// base of pointees that a pointer value may own (VALUE_FLAG_OWNED_POINTER).
class CInstanceBase {
public:
    virtual ~CInstanceBase() = default;
};

// What concrete kind an object is.
enum ObjectKind : int32_t {
    OBJECT_KIND_STRUCT = 0,
    OBJECT_KIND_INSTANCE = 1,
    OBJECT_KIND_ACCESSOR = 2,
    OBJECT_KIND_SCRIPTREF = 3,
    OBJECT_KIND_PROPERTY = 4,
    OBJECT_KIND_ARRAY = 5,
    OBJECT_KIND_WEAKREF = 6,
    OBJECT_KIND_CONTAINER = 7,
    OBJECT_KIND_SEQUENCE = 8,
    OBJECT_KIND_SEQUENCE_INSTANCE = 9,
    OBJECT_KIND_SEQUENCE_TRACK = 10,
    OBJECT_KIND_ANIMCURVE = 11,
    OBJECT_KIND_ANIMCURVE_CHANNEL = 12,
    OBJECT_KIND_CURVE_POINT = 13,
    OBJECT_KIND_KEYFRAME_STORE = 14,
    OBJECT_KIND_KEYFRAME = 15,
    OBJECT_KIND_TRACK_KEY = 16,
    OBJECT_KIND_TRACK_EVAL_NODE = 18,
    OBJECT_KIND_NINESLICE = 20,
    OBJECT_KIND_FILTER_HOST = 21,
    OBJECT_KIND_EFFECT_INSTANCE = 22,
    OBJECT_KIND_SKELETON_SKIN = 23,
    OBJECT_KIND_AUDIO_BUS = 26,
    OBJECT_KIND_AUDIO_EFFECT = 27,
    OBJECT_KIND_ZIP_FILE = 28,
    OBJECT_KIND_PROTOTYPE = 29,
};
inline constexpr int OBJECT_KIND_COUNT = 30;

// Object flags.
inline constexpr int32_t OBJECT_FLAG_EXTENSIBLE = 0x1;
inline constexpr int32_t OBJECT_FLAG_DISPOSED = 0x2;
inline constexpr int32_t OBJECT_FLAG_CONSTRUCTOR = 0x4; // method values only
inline constexpr int32_t OBJECT_FLAG_CLASS_NAME_SET = 0x8;
inline constexpr int32_t OBJECT_FLAG_GREY = 0x10;
inline constexpr int32_t OBJECT_FLAG_REMEMBERED = 0x20;
inline constexpr int32_t OBJECT_FLAG_REMEMBERED_CONTAINER = 0x40;

using SlotMap = CHashMap<int32_t, RValue*, MemberMapTraits>;

// The named-property protocol's callbacks.
using GetOwnPropertyCallback = void (*)(ZBObjectBase* object, RValue* out, const char* name);
using DeletePropertyCallback = void (*)(ZBObjectBase* object, RValue* out, const char* name, bool strict);
using DefineOwnPropertyCallback = int32_t (*)(ZBObjectBase* object, const char* name, RValue* value, bool throwOnReject);

// A release batch of the collector thread: the member cells of the objects
// it freed, handed back to the main thread's pool in one splice; the strings
// and arrays it may not release itself (their counts are the main thread's),
// and the array holders whose element buffers those entries still point
// into.
struct GCReleaseBatch {
    RValue* cellHead;
    RValue* cellTail; // the first cell pushed
    int64_t cellCount;
    RValue** releaseCells;
    uint8_t* releaseFlags; // 1: the cell returns to the value cell pool
    int32_t releaseCount;
    int32_t releaseCapacity;
    GCArrayThing** arrays;
    int32_t arrayCount;
    int32_t arrayCapacity;
};

// One row of a native class's property table.
struct NativePropertyEntry {
    const char* name;
    BuiltinHandler getter;
    BuiltinHandler setter; // null for a read-only property
};

class ZBObjectBase : public CInstanceBase {
public:
    ZBObjectBase(int32_t slotCount, int32_t defaultKind);
    ~ZBObjectBase() override;

    // Virtual operations, in table order after the destructor.
    virtual RValue* GetVarRef(int32_t slot);
    virtual RValue* GetOwnVarRef(int32_t slot);
    virtual bool Mark(uint32_t* bitmap, int32_t bitCount);
    virtual bool MarkSelf(uint32_t* bitmap, int32_t bitCount);
    virtual bool MarkChildren(uint32_t* bitmap, int32_t bitCount);
    virtual void Free(bool keepMap);
    virtual void ThreadFree(bool keepMap, GCReleaseBatch* batch);
    virtual void ReleaseWeakRefs();
    virtual RValue* GetDisposeMethod();

    RValue* GetOrAddSlot(int32_t slot);
    RValue* FindSlot(int32_t slot);
    RValue* FindMember(const char* name);
    RValue* GetOrAddMember(const char* name);
    bool HasMember(const char* name);
    bool IsExtensible() const { return (m_flags & OBJECT_FLAG_EXTENSIBLE) != 0; }
    void SetClassName(const char* name);

    // The set-member family: null, changing nothing, when not extensible.
    RValue* SetSlotValue(int32_t slot, const RValue* value, uint32_t flags);
    RValue* SetMemberValue(const char* name, const RValue* value, uint32_t flags);
    RValue* SetSlotInt(int32_t slot, int32_t value, uint32_t flags);
    RValue* SetMemberInt(const char* name, int32_t value, uint32_t flags);
    RValue* SetSlotReal(int32_t slot, double value, uint32_t flags);
    RValue* SetMemberReal(const char* name, double value, uint32_t flags);
    RValue* SetSlotBool(int32_t slot, bool value, uint32_t flags);
    RValue* SetMemberBool(const char* name, bool value, uint32_t flags);
    RValue* SetSlotInt64(int32_t slot, int64_t value, uint32_t flags);
    RValue* SetMemberInt64(const char* name, int64_t value, uint32_t flags);
    RValue* SetSlotString(int32_t slot, const char* text, uint32_t flags);
    RValue* SetMemberString(const char* name, const char* text, uint32_t flags);
    RValue* SetSlotObject(int32_t slot, ZBObjectBase* object, uint32_t flags);
    RValue* SetMemberObject(const char* name, ZBObjectBase* object, uint32_t flags);
    RValue* SetMemberPtr(const char* name, void* pointer, uint32_t flags);
    RValue* SetSlotRef(int32_t slot, int64_t reference, uint32_t flags);
    RValue* SetMemberRef(const char* name, int64_t reference, uint32_t flags);

    // Makes this object an instance of a native class whose shared prototype
    // is built once into *prototypeCache (none without a cache).
    void BindNativeMethods(ZBObjectBase** prototypeCache, const char* className, const char* prototypeClassName,
                           const NativePropertyEntry* properties, int32_t count);

    void AddWeakRef(CWeakRef* weakRef);
    // Drops weakRef from this object's weak-reference array (first match,
    // replaced by the last entry).
    void RemoveWeakRef(CWeakRef* weakRef);

    // Releases every member (the collector's free step). With a batch (the
    // collector thread) strings and arrays are queued for the main thread.
    void ThreadFreeMembers(bool keepMap, GCReleaseBatch* batch);

    SlotMap* m_members = nullptr;
    ZBObjectBase* m_poolNext = nullptr;
    ZBObjectBase* m_poolPrev = nullptr;
    ZBObjectBase* m_prototype = nullptr;
    const char* m_class = nullptr;
    GetOwnPropertyCallback m_getOwnProperty = nullptr;
    DeletePropertyCallback m_deleteProperty = nullptr;
    DefineOwnPropertyCallback m_defineOwnProperty = nullptr;
    CWeakRef** m_weakRefs = nullptr;
    uint32_t m_weakRefCount = 0;
    int32_t m_numMembers;
    int32_t m_flags = OBJECT_FLAG_EXTENSIBLE;
    int32_t m_capacity;
    uint32_t m_markStamp = 0;
    int32_t m_generation = 0;
    uint32_t m_creationStamp;
    int32_t m_slot = -1;
    int32_t m_kind = OBJECT_KIND_STRUCT;
    int32_t m_defaultMemberKind;

protected:
    // The registration step that every derived kind's constructor ends with.
    void RegisterAs(int32_t kind);

private:
    RValue* SetSlotTyped(int32_t slot, uint32_t kind, uint64_t payload, uint32_t flags);
    RValue* SetMemberTyped(const char* name, uint32_t kind, uint64_t payload, uint32_t flags);
};

// The own member for writing, made with the default member kind when absent.
RValue* Object_GetOrAddSlot(ZBObjectBase* object, int32_t slot);
// Takes the own member out of the map, its value released and its cell given
// back to the pool; nothing when the object has no such member.
void Object_RemoveSlot(ZBObjectBase* object, int32_t slot);

// A plain object of the given kind, from its pool when one waits there.
ZBObjectBase* ObjectBase_Allocate(int32_t slotCount, int32_t defaultKind, int32_t kind);
// The kinds the collector keeps for reuse once freed. A prototype (kind 29)
// is a plain object as well, but is deleted: its Free step, like theirs,
// leaves it alive, so the collector deletes it itself.
inline bool ObjectBase_IsPooledKind(int32_t kind)
{
    return kind == OBJECT_KIND_STRUCT || kind == OBJECT_KIND_ACCESSOR || kind == OBJECT_KIND_PROPERTY;
}
// The collector hands a freed plain object of a pooled kind back for reuse.
void ObjectBase_PushPool(ZBObjectBase* object);
// Deletes every pooled object (game end).
void ObjectBase_FreePools();
// Puts a list linked through the pool-next links, head to tail, in front of
// the kind's main-thread pool.
void ObjectBase_SplicePool(int32_t kind, ZBObjectBase* head, ZBObjectBase* tail);

// The frame loop's idle work: deletes pooled objects list by list while the
// budget (microseconds) lasts, the clock read every eighth deletion; answers
// the microseconds of the budget left.
int64_t ObjectBase_ReleasePooled(int64_t budget);

// The value cell pool behind member cells.
RValue* RValuePool_Alloc();
void RValuePool_Free(RValue* cell, GCReleaseBatch* batch);
uint64_t RValuePool_FreeBytes();
// Puts a batch's cell list in front of the main-thread free list.
void RValuePool_SpliceFree(RValue* head, RValue* tail, int64_t count);

// A value holding a property (accessor) object.
inline bool Value_IsProperty(const RValue* v)
{
    return Value_Kind(v) == VALUE_OBJECT && v->obj != nullptr && v->obj->m_kind == OBJECT_KIND_PROPERTY;
}

// The collector's barrier of a value copy, GC_WriteBarrierFromTopRoot with
// its usual exits inline: on the main thread, a copy with no container on the
// root stack, or one while the collector is not marking of an object no
// younger than the container, has nothing to remember. Every other copy, and
// every copy off the main thread (which that barrier reports), takes the
// whole barrier.
inline bool GC_CopyRemembersNothing(const ZBObjectBase* stored)
{
    const GCRootStack& s = g_GCRootStack;
    const ZBObjectBase* container = s.count > 0 ? s.items[s.count - 1] : nullptr;
    return container == nullptr || stored == nullptr ||
           (g_GCCycleState != GC_STATE_MARKING && stored->m_generation >= container->m_generation);
}
inline void GC_CopyBarrier(ZBObjectBase* stored)
{
    if (!g_GCEnabled || (Main_IsMainThread() && GC_CopyRemembersNothing(stored))) return;
    GC_WriteBarrierFromTopRoot(stored);
}
// Value_CopyConstruct of a value of kind VALUE_OBJECT without its calls, for
// the run loop: the 16 bytes, then the barrier.
inline void Value_CopyObject(RValue* dst, const RValue* src)
{
    std::memcpy(dst, src, sizeof(RValue));
    if (src->obj != nullptr) GC_CopyBarrier(src->obj);
}

// An instance seen as the script object it is, and back, where CInstance
// is only declared.
inline ZBObjectBase* AsObject(CInstance* instance) { return reinterpret_cast<ZBObjectBase*>(instance); }
inline CInstance* AsInstance(ZBObjectBase* object) { return reinterpret_cast<CInstance*>(object); }

// The object registry: a slot for every live object.
struct ObjectRegistry {
    ZBObjectBase** slots;
    int32_t capacity;
    int32_t liveCount;
    int32_t hint;
    int32_t* freeRanges; // {first, last} pairs, room for 2 x capacity ints
    int32_t freeRangeLength;
    uint32_t* usedBits;
    int32_t usedWordCount;
};
extern ObjectRegistry g_ObjectRegistry;

// The object that holds global variables; made by the loader.
extern ZBObjectBase* g_GlobalObject;
inline bool Registry_IsTaken(const ObjectRegistry& r, int32_t slot) { return (r.usedBits[slot >> 5] & (1u << (slot & 31))) != 0; }

// Reports a registration off the main thread, then registers all the same.
int32_t ObjectRegistry_Add(ZBObjectBase* object);
// Registrations and member removals since start. An object's address may
// come back for a new object only through a registration, and a live
// object's member cell goes back to the pool only through a removal, so a
// cache that remembers an object and one of its member cells stays right
// while this count stays the same.
extern std::atomic<uint64_t> g_ObjectCellEpoch;
// Frees the object's slot; its registry index becomes -1.
void ObjectRegistry_Remove(ZBObjectBase* object);
// The lock of every registry update; the collector holds it while it scans
// and compacts the slots.
std::mutex& ObjectRegistry_GetLock();
