/*
 * Turns the target of a with statement into a list of instances and steps self through it.
 * WithLoop_Begin saves the caller's self and other in the record, picks the targets by the value's
 * kind and number, and sets self to the first one. WithLoop_Next takes the others from the back of
 * the list until it reads the null in entry 0, and WithLoop_End frees the list and restores both
 * pointers. Begin has to come first, because the helpers read savedSelf from the record.
 */
#include "code/Code_WithLoop.h"

#include <cstring>

#include "code/Code_Error.h"
#include "code/ObjectBase.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "platform/MemoryManager.h"
#include "room/Room_Main.h"

namespace {

bool IsWithTarget(const CInstance* instance)
{
    return (instance->m_Instflags & INSTANCE_CREATED) != 0 && (instance->m_Instflags & INSTANCE_INACTIVE_MASK) == 0;
}

// Entry 0 the end marker, the first n - 1 targets after it, the n-th the
// current self.
int32_t BuildList(WithLoopRecord* record, CInstance** self, CInstance* const* targets, int32_t n)
{
    // Every entry is written below: no clearing.
    record->list = static_cast<CInstance**>(MemoryManager_Alloc(sizeof(CInstance*) * size_t(n), __FILE__, __LINE__, false));
    // With targets A, B, C (n = 3) the list becomes null, A, B, the cursor stands at entry 3 and
    // self is C; WithLoop_Next then yields B, then A, then meets the null. n has to be at least 1,
    // since targets[n - 1] is read; the callers return earlier on an empty collection.
    record->list[0] = nullptr;
    if (n > 1) std::memcpy(record->list + 1, targets, sizeof(CInstance*) * size_t(n - 1));
    record->cursor = record->list + n;
    *self = targets[n - 1];
    return n;
}

int32_t Single(WithLoopRecord* record, CInstance** self, CInstance** other, CInstance* target)
{
    // A single target still gets a list, holding just the end marker, so the first WithLoop_Next
    // returns false.
    record->list = static_cast<CInstance**>(MEM_ALLOC(sizeof(CInstance*)));
    record->list[0] = nullptr;
    record->cursor = record->list + 1;
    *self = target;
    *other = record->savedSelf;
    return 1;
}

// The collected targets. A target may be added more than once (an
// instance waiting in a deferred list is also in its object's list); each
// is visited once, where it was added last.
struct Collection {
    CInstance** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    void Add(CInstance* instance)
    {
        if (count == capacity) {
            capacity = capacity * 2 + 8;
            items = static_cast<CInstance**>(MEM_REALLOC(items, sizeof(CInstance*) * size_t(capacity)));
        }
        items[count++] = instance;
    }

    // Drops every earlier copy of a target, keeping the order of the last
    // copies: one pass from the end over an open-addressed set, so a with
    // over n instances costs n, not n squared.
    void KeepLastOfEach()
    {
        if (count < 2) return;
        // A power of two at least twice the count: the probe can wrap with a mask, and half the
        // slots or more stay null, so each probe ends. Null means unused here, which relies on
        // MEM_ALLOC returning cleared memory.
        uint32_t slots = 16;
        while (slots < uint32_t(count) * 2) slots *= 2;
        auto* seen = static_cast<CInstance**>(MEM_ALLOC(sizeof(CInstance*) * slots));
        int32_t kept = count;
        for (int32_t i = count - 1; i >= 0; --i) {
            CInstance* instance = items[i];
            uint32_t at = SlotOf(instance, slots);
            while (seen[at] != nullptr && seen[at] != instance) at = (at + 1) & (slots - 1);
            if (seen[at] == instance) continue;
            seen[at] = instance;
            // Kept entries fill the array from its end and never overtake i. A, B, A, C leaves B,
            // A, C in entries 1 to 3 with kept = 1; the move after the loop brings them to the
            // front and count becomes 3.
            items[--kept] = instance;
        }
        MEM_FREE(seen);
        std::memmove(items, items + kept, sizeof(CInstance*) * size_t(count - kept));
        count -= kept;
    }
    ~Collection() { MEM_FREE(items); }

private:
    static uint32_t SlotOf(const CInstance* instance, uint32_t slots)
    {
        const uint64_t bits = uint64_t(reinterpret_cast<uintptr_t>(instance)) * 0x9E3779B97F4A7C15ull;
        return uint32_t(bits >> 32) & (slots - 1);
    }
};

int32_t WithRoomInstances(WithLoopRecord* record, CInstance** self, CInstance** other)
{
    if (g_RunRoom == nullptr) return 0;
    Collection targets;
    for (CInstance* i = g_RunRoom->m_Active.m_first; i != nullptr; i = i->m_roomNext)
        if (IsWithTarget(i)) targets.Add(i);
    targets.KeepLastOfEach();
    if (targets.count == 0) return 0;
    *other = record->savedSelf;
    return BuildList(record, self, targets.items, targets.count);
}

} // namespace

int32_t WithLoop_AddObjectInstances(WithLoopRecord* record, CInstance** self, CInstance** other, int32_t objectIndex)
{
    CObject* object = Object_Get(objectIndex);
    if (object == nullptr) return 0;
    Collection targets;
    for (auto* node = object->m_instancesRecursive.First(); node != nullptr; node = node->next)
        if (IsWithTarget(node->value)) targets.Add(node->value);
    // Added after the object's own instances, and the list is walked from its end, so the deferred
    // ones are visited first.
    for (InstanceArray* deferred : {&g_DeferredObjectChanges, &g_PendingActivations})
        for (int32_t i = 0; i < deferred->count; ++i)
            if (IsWithTarget(deferred->items[i]) && Instance_IsOfObject(deferred->items[i], objectIndex)) targets.Add(deferred->items[i]);
    targets.KeepLastOfEach();
    if (targets.count == 0) return 0;
    *other = record->savedSelf;
    return BuildList(record, self, targets.items, targets.count);
}

int32_t WithLoop_Begin(WithLoopRecord* record, CInstance** self, CInstance** other, const RValue* target)
{
    // Filled before any return, so WithLoop_End can restore self and other whichever way the
    // target resolves.
    record->savedSelf = *self;
    record->savedOther = *other;
    record->list = nullptr;
    record->cursor = nullptr;
    const uint32_t kind = Value_Kind(target);
    if (kind == VALUE_UNDEFINED) return -1;
    if (kind == VALUE_OBJECT) return Single(record, self, other, reinterpret_cast<CInstance*>(target->obj));
    const bool numeric = kind == VALUE_REAL || kind == VALUE_STRING || kind == VALUE_INT32 || kind == VALUE_INT64 ||
                         kind == VALUE_BOOL || kind == VALUE_REF;
    if (!numeric) {
        RaiseScriptError("invalid with reference");
        return 0;
    }
    const int32_t t = Value_ToInt32(target);
    switch (t) {
    case -1:
    case -6: return Single(record, self, other, record->savedSelf);
    case -2: return Single(record, self, other, record->savedOther);
    case -3: return WithRoomInstances(record, self, other);
    case -4:
    case -5:
    case -7:
    case -9: return -1;
    default: break;
    }
    if (t < 0) return 0;
    // Smaller numbers are object indices, the rest instance ids.
    if (t < TARGET_INSTANCE_ID_BASE) return WithLoop_AddObjectInstances(record, self, other, t);
    CInstance* instance = CInstance::FindById(t);
    if (instance == nullptr || !IsWithTarget(instance)) return 0;
    return Single(record, self, other, instance);
}

bool WithLoop_Next(WithLoopRecord* record, CInstance** self)
{
    // Once the cursor is back at the list's start the end marker has been read, and another
    // decrement would leave the allocation.
    if (record->list == nullptr || record->cursor == record->list) return false;
    CInstance* next = *--record->cursor;
    if (next == nullptr) return false;
    *self = next;
    return true;
}

void WithLoop_End(WithLoopRecord* record, CInstance** self, CInstance** other)
{
    MEM_FREE(record->list);
    record->list = nullptr;
    record->cursor = nullptr;
    *self = record->savedSelf;
    *other = record->savedOther;
}
