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
    record->list = static_cast<CInstance**>(MEM_ALLOC(sizeof(CInstance*) * size_t(n)));
    record->list[0] = nullptr;
    if (n > 1) std::memcpy(record->list + 1, targets, sizeof(CInstance*) * size_t(n - 1));
    record->cursor = record->list + n;
    *self = targets[n - 1];
    return n;
}

int32_t Single(WithLoopRecord* record, CInstance** self, CInstance** other, CInstance* target)
{
    record->list = static_cast<CInstance**>(MEM_ALLOC(sizeof(CInstance*)));
    record->list[0] = nullptr;
    record->cursor = record->list + 1;
    *self = target;
    *other = record->savedSelf;
    return 1;
}

// The collected targets, each once: adding one already there moves it to
// the end.
struct Collection {
    CInstance** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;

    void Add(CInstance* instance)
    {
        for (int32_t i = 0; i < count; ++i)
            if (items[i] == instance) {
                std::memmove(items + i, items + i + 1, sizeof(CInstance*) * size_t(count - i - 1));
                items[count - 1] = instance;
                return;
            }
        if (count == capacity) {
            capacity = capacity * 2 + 8;
            items = static_cast<CInstance**>(MEM_REALLOC(items, sizeof(CInstance*) * size_t(capacity)));
        }
        items[count++] = instance;
    }
    ~Collection() { MEM_FREE(items); }
};

int32_t WithRoomInstances(WithLoopRecord* record, CInstance** self, CInstance** other)
{
    if (g_RunRoom == nullptr) return 0;
    Collection targets;
    for (CInstance* i = g_RunRoom->m_Active.m_first; i != nullptr; i = i->m_roomNext)
        if (IsWithTarget(i)) targets.Add(i);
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
    for (InstanceArray* deferred : {&g_DeferredObjectChanges, &g_PendingActivations})
        for (int32_t i = 0; i < deferred->count; ++i)
            if (IsWithTarget(deferred->items[i]) && Instance_IsOfObject(deferred->items[i], objectIndex)) targets.Add(deferred->items[i]);
    if (targets.count == 0) return 0;
    *other = record->savedSelf;
    return BuildList(record, self, targets.items, targets.count);
}

int32_t WithLoop_Begin(WithLoopRecord* record, CInstance** self, CInstance** other, const RValue* target)
{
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
    if (t < TARGET_INSTANCE_ID_BASE) return WithLoop_AddObjectInstances(record, self, other, t);
    CInstance* instance = CInstance::FindById(t);
    if (instance == nullptr || !IsWithTarget(instance)) return 0;
    return Single(record, self, other, instance);
}

bool WithLoop_Next(WithLoopRecord* record, CInstance** self)
{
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
