/*
 * Records which instances belong to which object and which objects have which event, and walks
 * both. Adding an instance enters it in its object's list and in the recursive lists up the parent
 * chain; the WithIterator functions resolve a script target from those lists and then the deferred
 * ones. ObjectLists_Build fills the per-event lists, which ObjectLists_Walk combines with each
 * object's own instances for the step, alarm, keyboard and mouse passes. A pass first takes a
 * stamp from g_PassCounter, and the walk skips instances with a later one.
 */
#include "object/Object_Lists.h"
#include "debug/Profiler.h"

#include "collision/Collision_Main.h"
#include "io/IO_EventPasses.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Main.h"
#include "platform/MemoryManager.h"
#include "room/Room_Main.h"

int64_t g_PassCounter = 0;
int32_t g_AsyncLoad = -1;

void Object_AddInstance(CObject* object, CInstance* instance)
{
    object->m_instances.Append(instance);
    // Starts at the object itself, so its recursive list holds its own instances too. If C's
    // parent is B and B's is A, adding to C appends to the recursive lists of C, B and A.
    for (CObject* record = object; record != nullptr; record = record->m_parent) record->m_instancesRecursive.Append(instance);
}

void Object_RemoveInstance(CObject* object, CInstance* instance)
{
    // Needs the object the instance was added under, with the same parent chain, or entries stay
    // behind in other lists.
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
    // The position stays on the entry found, so asking again gives the same instance until
    // WithIterator_Next moves on. The count is read anew at each test, so entries appended during
    // the walk are still reached.
    for (; it->position < array.count; ++it->position) {
        CInstance* instance = array.items[it->position];
        // With requiredFlags 0 the flag test passes for every entry, leaving only the target to
        // decide.
        if ((instance->m_Instflags & requiredFlags) == requiredFlags && MatchesTarget(instance, it->target)) return instance;
    }
    return nullptr;
}

// The cursor itself moves past instances that do not match and rests on the one returned.
CInstance* ScanInactive(WithIterator* it)
{
    for (; it->inactiveCursor != nullptr; it->inactiveCursor = it->inactiveCursor->m_roomNext) {
        if (MatchesTarget(it->inactiveCursor, it->target)) return it->inactiveCursor;
    }
    return nullptr;
}

// Both deferred lists are indexed by the same position, so each must start again from 0.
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

// Picks the mode and the starting point; deferred lists are not searched until
// WithIterator_Current. Targets from 100000 up are instance ids, and what is neither an id nor a
// special target is taken as an object index: 100003 is looked up as an instance, 7 walks object 7
// and its descendants.
WithIterator* WithIterator_Init(WithIterator* it, int32_t target, CInstance* self, CInstance* other, bool includeDeactivated)
{
    *it = {nullptr, nullptr, nullptr, nullptr, nullptr, target, WITH_MODE_SINGLE, 0, includeDeactivated};
    switch (target) {
    case TARGET_SELF: it->single = self; return it;
    case TARGET_OTHER: it->single = other; return it;
    // The global object stands in the instance slot without being one.
    case TARGET_GLOBAL: it->single = reinterpret_cast<CInstance*>(g_GlobalObject); return it;
    case TARGET_ALL:
        // Without a running room the mode stays WITH_MODE_SINGLE with a null instance, which is an
        // empty walk.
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
    // An empty recursive list must be left at once: WithIterator_Current would return null in this
    // mode and end the walk before the deferred lists.
    LeaveRecursiveList(it);
    return it;
}

WithIterator* WithIterator_InitInstances(WithIterator* it, int32_t target, CInstance* self, CInstance* other, bool includeDeactivated)
{
    WithIterator_Init(it, target, self, other, includeDeactivated);
    // The single slot is where self, other or global can be something else than an instance;
    // clearing it makes the first WithIterator_Current return null.
    if (it->mode == WITH_MODE_SINGLE && it->single != nullptr && it->single->m_kind != OBJECT_KIND_INSTANCE) it->single = nullptr;
    return it;
}

// Gives the instance at the cursor and, in the later modes, first moves on to the next match. The
// stages after the switch are separate ifs so that one call can pass through several empty ones:
// changed, activating, then inactive if asked for.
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
    // Emptying the slot limits a single target to one visit.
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

// ---- per-event object lists ------------------------------------------------

EventObjectList g_EventObjectList[EVENT_LIST_TYPES][EVENT_LIST_NUMBERS];
int32_t g_EventObjectCount[EVENT_LIST_TYPES][EVENT_LIST_NUMBERS];

namespace {

constexpr int32_t kListGrowth = 5;

// The highest number with a list, per event type; -1: no lists (collisions
// use the collision-pair table).
constexpr int32_t kListBound[EVENT_LIST_TYPES] = {0, 0, 12, 16, -1, 128, 128, 128, 77, 128, 128, -1, -1, 128, 0};

// The type is checked before it indexes kListBound. A bound of -1 turns down every number, since
// none is both at least 0 and at most -1.
bool HasList(int32_t type, int32_t number)
{
    return type >= 0 && type < EVENT_LIST_TYPES && number >= 0 && number <= kListBound[type];
}

// The caller must keep type and number within kListBound. Capacity goes 0, 5, 10, so the first and
// the sixth object each cause a growth.
void ListAppend(int32_t type, int32_t number, int32_t objectIndex)
{
    EventObjectList& list = g_EventObjectList[type][number];
    int32_t& count = g_EventObjectCount[type][number];
    if (count >= list.capacity) {
        list.capacity += kListGrowth;
        list.objects = static_cast<int32_t*>(MEM_REALLOC(list.objects, sizeof(int32_t) * size_t(list.capacity)));
    }
    list.objects[count++] = objectIndex;
}

// An alarm counts down even without code, so the key alone is enough.
bool ListsObject(CObject* object, int32_t type, int32_t number)
{
    CEvent* event = object->GetEvent(type, number);
    return event != nullptr && (type == EVENT_ALARM || event->m_code != nullptr);
}

} // namespace

void ObjectLists_Build()
{
    // Starting from empty lists keeps a repeated build from entering objects twice.
    ObjectLists_Free();
    for (int32_t index = 0; index < Object_Count(); ++index) {
        CObject* object = Object_Get(index);
        if (object == nullptr) continue;
        for (int32_t type = 0; type < EVENT_LIST_TYPES; ++type) {
            for (int32_t number = 0; number <= kListBound[type]; ++number) {
                if (ListsObject(object, type, number)) ListAppend(type, number, index);
            }
        }
    }
    CreateColPairs();
    ObjectLists_InstallInputDispatch();
}

void ObjectLists_Free()
{
    // Lists are only ever made up to each type's bound.
    for (int32_t type = 0; type < EVENT_LIST_TYPES; ++type) {
        for (int32_t number = 0; number <= kListBound[type]; ++number) {
            EventObjectList& list = g_EventObjectList[type][number];
            MEM_FREE(list.objects);
            // Zero capacity and a null pointer make the next ListAppend allocate afresh.
            list = {0, nullptr};
            g_EventObjectCount[type][number] = 0;
        }
    }
    ColPairs_Clear();
}

int32_t ObjectLists_Count(int32_t type, int32_t number) { return HasList(type, number) ? g_EventObjectCount[type][number] : 0; }

// Hands out the old value: with the counter at 7 the pass gets stamp 7 and the counter becomes 8,
// so an instance stamped 8 is skipped by this pass but not by the next.
int64_t ObjectLists_BeginPass() { return g_PassCounter++; }

void ObjectLists_Walk(int32_t type, int32_t number, int64_t stamp, uint32_t skipFlags, void (*visit)(CInstance*, void*), void* user)
{
    if (!HasList(type, number)) return;
    const EventObjectList& list = g_EventObjectList[type][number];
    for (int32_t k = 0; k < g_EventObjectCount[type][number]; ++k) {
        CObject* object = Object_Get(list.objects[k]);
        if (object == nullptr) continue;
        // Own instances only: a descendant that inherits the event has its own entry in the list,
        // so walking the recursive list would visit its instances twice.
        for (auto* node = object->m_instances.First(); node != nullptr && node->value != nullptr;) {
            CInstance* instance = node->value;
            node = node->next;
            // Tested just before each visit, so an instance that an earlier visit gave one of
            // skipFlags is skipped already.
            if ((instance->m_Instflags & skipFlags) == 0 && instance->m_createPass <= stamp) visit(instance, user);
        }
    }
}

namespace {

// Lives on the stack of ObjectLists_FirePass, which is enough because the walk finishes before
// that returns.
struct FireWalk {
    int32_t type;
    int32_t number;
};

void FireOn(CInstance* instance, void* user)
{
    const auto* walk = static_cast<const FireWalk*>(user);
    PerformEvent_Safe(instance, instance, walk->type, walk->number);
}

} // namespace

void ObjectLists_FirePass(int32_t type, int32_t number)
{
    FireWalk walk = {type, number};
    ObjectLists_Walk(type, number, ObjectLists_BeginPass(), INSTANCE_INACTIVE_MASK, FireOn, &walk);
}

// ---- step and alarm passes ---------------------------------------------------

void HandleStep(int32_t number)
{
    const ProfilerScope profile(PROFILE_HANDLE_STEP);
    ObjectLists_FirePass(EVENT_STEP, number);
}

namespace {

// A timer of 2 goes to 1, then to 0 and fires, then to -1, where it rests unless set again. One
// already at 0 before the pass drops to -1 without firing.
void CountDownAlarm(CInstance* instance, void* user)
{
    const int32_t alarm = *static_cast<const int32_t*>(user);
    if (instance->timer[alarm] >= 0) instance->timer[alarm] -= 1;
    if (instance->timer[alarm] == 0) PerformEvent_Safe(instance, instance, EVENT_ALARM, alarm);
}

} // namespace

void HandleAlarm()
{
    const ProfilerScope profile(PROFILE_HANDLE_ALARM);
    for (int32_t alarm = 0; alarm < INSTANCE_ALARM_COUNT; ++alarm) {
        // Each alarm is a pass of its own, with a stamp taken just before its walk.
        ObjectLists_Walk(EVENT_ALARM, alarm, ObjectLists_BeginPass(), INSTANCE_INACTIVE_MASK, CountDownAlarm, &alarm);
    }
}

// ---- the keyboard and mouse passes' dispatch -----------------------------------

namespace {

// The keyboard and mouse passes over the per-event lists: their walks follow
// the common pass rule, and the enter/leave test's "tested in this pass" mark
// is the instance's pass stamp.
class CObjectInputDispatch final : public IInputEventDispatch {
public:
    int64_t BeginPass() override { return ObjectLists_BeginPass(); }
    void ForEachInstance(int32_t type, int32_t number, int64_t pass, void (*visit)(CInstance*, void*), void* user) override
    {
        ObjectLists_Walk(type, number, pass, INSTANCE_INACTIVE_MASK, visit, user);
    }
    void PerformEvent(CInstance* self, CInstance* other, int32_t type, int32_t number) override
    {
        PerformEvent_Safe(self, other, type, number);
    }
    // Instances on UI layers are under the window point, the others under
    // the room point.
    bool ContainsMousePoint(CInstance* instance, const InputMousePoint& point) override
    {
        if ((instance->m_Instflags & INSTANCE_UI_LAYER) != 0) return instance->CollisionPoint(point.windowX, point.windowY, true);
        return instance->CollisionPoint(point.roomX, point.roomY, true);
    }
    int64_t GetPassStamp(CInstance* instance) override { return instance->m_createPass; }
    // Overwrites the creation stamp. Marking with the running pass keeps the instance eligible for
    // it, as m_createPass <= stamp still holds.
    void SetPassStamp(CInstance* instance, int64_t pass) override { instance->m_createPass = pass; }
    int32_t GetMouseOver(CInstance* instance) override { return instance->m_nMouseOver; }
    void SetMouseOver(CInstance* instance, int32_t state) override { instance->m_nMouseOver = int16_t(state); }
    int32_t CountObjects(int32_t type, int32_t number) override { return ObjectLists_Count(type, number); }
    int32_t InstanceId(CInstance* instance) override { return instance->i_id; }
    // Applies the pass rules to one instance looked up by id: it must be found, active, stamped no
    // later than the pass and have the event.
    CInstance* FindEligible(int32_t id, int64_t pass, int32_t type, int32_t number) override
    {
        CInstance* instance = CInstance::FindById(id);
        if (!instance || !instance->IsActive() || instance->m_createPass > pass) return nullptr;
        return Object_HasEvent(instance->m_object, type, number) ? instance : nullptr;
    }
};

// Static, because the input passes are given its address.
CObjectInputDispatch s_inputDispatch;

} // namespace

void ObjectLists_InstallInputDispatch() { InputPasses_SetDispatch(&s_inputDispatch); }
