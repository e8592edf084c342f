#include "object/Object_Lists.h"

#include "object/Instance.h"
#include "object/Object_Class.h"
#include "room/Room_Main.h"
#include "run/Run_Main.h"

int64_t g_PassCounter = 0;
int32_t g_AsyncLoad = -1;

void Object_AddInstance(CObject* object, CInstance* instance)
{
    object->m_instances.Append(instance);
    for (CObject* record = object; record != nullptr; record = record->m_parent) record->m_instancesRecursive.Append(instance);
}

void Object_RemoveInstance(CObject* object, CInstance* instance)
{
    object->m_instances.Remove(instance);
    for (CObject* record = object; record != nullptr; record = record->m_parent) record->m_instancesRecursive.Remove(instance);
}

namespace {

// The instance's object is the target object or one of its descendants.
bool MatchesTarget(const CInstance* instance, int32_t target)
{
    for (const CObject* record = instance->m_object; record != nullptr; record = record->m_parent) {
        if (record->m_index == target) return true;
    }
    return false;
}

// The first matching entry from the position on, or null at the end; a
// pending activation must still be about to leave the inactive list.
CInstance* ScanDeferred(const InstanceArray& array, WithIterator* it, uint32_t requiredFlags)
{
    for (; it->position < array.count; ++it->position) {
        CInstance* instance = array.items[it->position];
        if ((instance->m_Instflags & requiredFlags) == requiredFlags && MatchesTarget(instance, it->target)) return instance;
    }
    return nullptr;
}

CInstance* ScanInactive(WithIterator* it)
{
    for (; it->inactiveCursor != nullptr; it->inactiveCursor = it->inactiveCursor->m_roomNext) {
        if (MatchesTarget(it->inactiveCursor, it->target)) return it->inactiveCursor;
    }
    return nullptr;
}

void EnterMode(WithIterator* it, int32_t mode)
{
    it->mode = mode;
    it->position = 0;
}

// The recursive list is done: go on with the instances that are not in it yet.
void LeaveRecursiveList(WithIterator* it)
{
    if (it->node == nullptr || it->node->value == nullptr) EnterMode(it, WITH_MODE_CHANGED);
}

} // namespace

WithIterator* WithIterator_Init(WithIterator* it, int32_t target, CInstance* self, CInstance* other, bool includeDeactivated)
{
    *it = {nullptr, nullptr, nullptr, nullptr, nullptr, target, WITH_MODE_SINGLE, 0, includeDeactivated};
    switch (target) {
    case TARGET_SELF: it->single = self; return it;
    case TARGET_OTHER: it->single = other; return it;
    case TARGET_GLOBAL: it->single = static_cast<CInstance*>(g_GlobalObject); return it;
    case TARGET_ALL:
        if (g_RunRoom != nullptr) {
            it->mode = WITH_MODE_ROOM_ACTIVE;
            it->activeCursor = g_RunRoom->m_Active.m_first;
        }
        return it;
    default: break;
    }
    if (target >= TARGET_INSTANCE_ID_BASE) {
        it->single = CInstance::FindById(target);
        return it;
    }
    it->mode = WITH_MODE_RECURSIVE;
    it->object = Object_Get(target);
    if (it->object == nullptr) {
        // An unknown object walks nothing, not even the deferred lists.
        it->mode = WITH_MODE_SINGLE;
        return it;
    }
    it->node = it->object->m_instancesRecursive.First();
    LeaveRecursiveList(it);
    return it;
}

CInstance* WithIterator_Current(WithIterator* it)
{
    switch (it->mode) {
    case WITH_MODE_SINGLE: return it->single;
    case WITH_MODE_ROOM_ACTIVE: return it->activeCursor;
    case WITH_MODE_RECURSIVE: return it->node != nullptr ? it->node->value : nullptr;
    default: break;
    }
    if (it->mode == WITH_MODE_CHANGED) {
        if (CInstance* found = ScanDeferred(g_DeferredObjectChanges, it, 0)) return found;
        EnterMode(it, WITH_MODE_ACTIVATING);
    }
    if (it->mode == WITH_MODE_ACTIVATING) {
        if (CInstance* found = ScanDeferred(g_PendingActivations, it, INSTANCE_ON_INACTIVE_LIST)) return found;
        if (!it->includeDeactivated || g_RunRoom == nullptr) {
            // The walk is over; it stays over.
            it->mode = WITH_MODE_SINGLE;
            it->single = nullptr;
            return nullptr;
        }
        EnterMode(it, WITH_MODE_INACTIVE);
        it->inactiveCursor = g_RunRoom->m_Deactive.m_first;
    }
    return ScanInactive(it);
}

void WithIterator_Next(WithIterator* it)
{
    switch (it->mode) {
    case WITH_MODE_SINGLE: it->single = nullptr; break;
    case WITH_MODE_ROOM_ACTIVE:
        if (it->activeCursor != nullptr) it->activeCursor = it->activeCursor->m_roomNext;
        break;
    case WITH_MODE_RECURSIVE:
        if (it->node != nullptr) it->node = it->node->next;
        LeaveRecursiveList(it);
        break;
    // Past the last entry, the next WithIterator_Current moves to the next mode.
    case WITH_MODE_CHANGED:
        if (it->position < g_DeferredObjectChanges.count) ++it->position;
        break;
    case WITH_MODE_ACTIVATING:
        if (it->position < g_PendingActivations.count) ++it->position;
        break;
    case WITH_MODE_INACTIVE:
        if (it->inactiveCursor != nullptr) it->inactiveCursor = it->inactiveCursor->m_roomNext;
        break;
    default: break;
    }
}
