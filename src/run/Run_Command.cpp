// Instance commands and room and game flow.
#include "run/Run_Command.h"


#include <cerrno>
#include <cfloat>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_Value.h"
#include "code/Code_VariableAccess.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "debug/Debug_Main.h"
#include "graphics/Graphics_Window.h"
#include "object/Instance.h"
#include "object/Instance_RollbackFrame.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "platform/Console.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "run/Run_Main.h"
#include "runner/Runner_Form.h"
#include "support/Support_FileM.h"


namespace {


// The room's side of a new instance: id, position, depth, the lists, the
// id table, a layer, a box.
void MarkSequenceOwned(CInstance* instance, ZBObjectBase* sequence)
{
    // The flag and the owner pointer are set together or not at all.
    if (sequence == nullptr) return;
    instance->m_Instflags |= INSTANCE_SEQUENCE_CREATED;
    instance->m_sequenceOwner = sequence;
}

// The struct's members are copied in before the create event, so the event's code already finds
// them on the instance. INSTANCE_CREATED is set before the event too, so code running inside it
// sees the instance as created.
void RunCreation(CInstance* instance, ZBObjectBase* vars)
{
    Instance_ApplyVarStruct(instance, vars);
    instance->m_Instflags |= INSTANCE_CREATED;
    PerformEvent_Safe(instance, instance, EVENT_CREATE, 0);
}

// Raising the error may return to the caller, so a true answer means the creator must stop there
// and answer null.
bool ObjectMissing(int32_t object)
{
    if (Object_Exists(object)) return false;
    RaiseScriptError("Creating instance for non-existing object: %d", object);
    return true;
}

CInstance* CreateOnLayer(CLayer* layer, int32_t object, float x, float y, ZBObjectBase* sequence, ZBObjectBase* vars)
{
    CInstance* instance = g_RunRoom->CreateInstanceOnLayer(x, y, layer, object);
    if (instance == nullptr) return nullptr;
    MarkSequenceOwned(instance, sequence);
    // The pre-create event's result decides the rest: on false the struct is not applied, the
    // created flag stays unset and no create event runs, but the instance is still returned.
    if (PerformEvent_Safe(instance, instance, EVENT_PRECREATE, 0)) RunCreation(instance, vars);
    return instance;
}

// One pass keeps the best squared distance; squares sort like the distances themselves, so no root
// is taken. Both callers compare strictly, so on a tie the instance met first wins. From (0, 0),
// instances at (3, 4) and (6, 8) score 25 and 100: nearest takes the first, furthest the second.
template <typename Better> CInstance* FindExtreme(float x, float y, int32_t target, double start, Better better)
{
    // Only all and an object are walked: an id, self, other and any index
    // that names no object find no one.
    if (g_RunRoom == nullptr || (target != TARGET_ALL && (target < 0 || !Object_Exists(target)))) return nullptr;
    CInstance* best = nullptr;
    double bestDistance = start;
    const auto consider = [&](CInstance* instance) {
        if (!Instance_IsLive(instance)) return;
        // The sums are done in double, so the squares of very large coordinates do not overflow as
        // they could in float.
        const double dx = double(instance->i_x) - x, dy = double(instance->i_y) - y;
        const double d = dx * dx + dy * dy;
        if (better(d, bestDistance)) {
            best = instance;
            bestDistance = d;
        }
    };
    if (target == TARGET_ALL) {
        for (CInstance* instance = g_RunRoom->m_Active.m_first; instance != nullptr; instance = instance->m_roomNext) consider(instance);
    } else {
        for (auto* node = Object_Get(target)->m_instancesRecursive.First(); node != nullptr && node->value != nullptr; node = node->next)
            consider(node->value);
    }
    return best;
}

void RaiseMovingPast(const char* message)
{
    // Set only when the reporter returns: a caught error leaves the game going.
    RaiseScriptError("%s", message);
    g_NewRoom = kNewRoomQuit;
}

// ---- the game-end code list --------------------------------------------------------------

bool s_gameEndCodeRunning = false;
int32_t s_gameEndListCount = 0; // -1 once the list has run
bool s_gameEndListTaken = false;

void RunGameEndList()
{
    // The count is taken from the list once and becomes -1 after the run. Since the taken flag is
    // never cleared, a later call keeps the -1, the loop makes no pass and the codes do not run
    // again.
    if (!s_gameEndListTaken) {
        s_gameEndListCount = int32_t(g_GameEndList.count);
        s_gameEndListTaken = true;
    }
    // The codes belong to no instance, so the global object stands in as both self and other.
    auto* global = reinterpret_cast<CInstance*>(g_GlobalObject);
    for (int32_t i = 0; i < s_gameEndListCount; ++i) {
        int32_t codeIndex;
        // The entries are 4-byte indexes in raw data, entry 2 starting at byte 8; memcpy reads
        // them whatever their alignment. An index of -1 is an entry with nothing to run.
        std::memcpy(&codeIndex, g_GameEndList.entries + 4 * i, 4);
        if (codeIndex == -1) continue;
        CCode* code = new CCode(codeIndex, 0);
        RValue result;
        Value_InitUnset(&result);
        // The result starts out as undefined, so the free below is given a proper value even if
        // the code returns nothing.
        result.kind = VALUE_UNDEFINED;
        Code_ExecuteChecked(global, global, code, result, 0);
        Value_Free(&result);
        delete code;
    }
    s_gameEndListCount = -1;
}

} // namespace

// ---- creation ------------------------------------------------------------------------------

CInstance* Command_CreateInstance(int32_t object, float x, float y, int32_t depth, ZBObjectBase* sequence, ZBObjectBase* vars)
{
    // The room is tested first, so without a running room this answers null and raises nothing.
    // The two layer forms do raise in that case, because their layer cannot be found.
    CRoom* room = g_RunRoom;
    if (room == nullptr || ObjectMissing(object)) return nullptr;
    CInstance* instance = room->CreateInstanceAtDepth(x, y, depth, object);
    if (instance == nullptr) return nullptr;
    // The owner is recorded before the first event, so the pre-create code can already rely on it.
    MarkSequenceOwned(instance, sequence);
    PerformEvent_Safe(instance, instance, EVENT_PRECREATE, 0);
    RunCreation(instance, vars);
    return instance;
}

CInstance* Command_CreateInstanceOnLayer(int32_t object, float x, float y, int32_t layerId, ZBObjectBase* sequence, ZBObjectBase* vars)
{
    // The object is tested before the layer, so when both are wrong the error names the object.
    if (ObjectMissing(object)) return nullptr;
    CLayer* layer = g_RunRoom != nullptr ? Layer_Find(g_RunRoom, layerId) : nullptr;
    if (layer == nullptr) {
        RaiseScriptError("instance_create_layer :: specified layer (%d) does not exist", layerId);
        return nullptr;
    }
    return CreateOnLayer(layer, object, x, y, sequence, vars);
}

CInstance* Command_CreateInstanceOnNamedLayer(int32_t object, float x, float y, const char* layerName, ZBObjectBase* sequence,
                                              ZBObjectBase* vars)
{
    if (ObjectMissing(object)) return nullptr;
    CLayer* layer = g_RunRoom != nullptr ? Layer_FindByName(g_RunRoom, layerName) : nullptr;
    if (layer == nullptr) {
        RaiseScriptError("instance_create_layer :: specified layer \"%s\" does not exist", layerName);
        return nullptr;
    }
    return CreateOnLayer(layer, object, x, y, sequence, vars);
}

CInstance* Command_CopyInstance(CInstance* source, bool performEvents)
{
    // The source and the running room must both exist. The constructor gets a fresh id, which is
    // kept aside and put back after CopyFrom, so that the copy can never answer to the source's
    // id.
    auto* copy = new CInstance(source->i_x, source->i_y, ++g_LastInstanceId, source->i_objectindex, false);
    const int32_t id = copy->i_id;
    copy->CopyFrom(source, true);
    copy->i_id = id;
    // These bits and the layer id describe where the source sits. The copy is on no layer and in
    // no collision tree yet; with the tree bit left set, later code would take it for already
    // entered and skip it.
    copy->m_Instflags &= ~(INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE);
    copy->m_layerId = -1;
    g_RunRoom->AddInstance(copy);
    if (performEvents) {
        PerformEvent_Safe(copy, copy, EVENT_PRECREATE, 0);
        copy->m_Instflags |= INSTANCE_CREATED;
        PerformEvent_Safe(copy, copy, EVENT_CREATE, 0);
    }
    return copy;
}

void Instance_ApplyVarStruct(CInstance* instance, ZBObjectBase* vars) { Variable_CopyMembers(instance, vars); }

// ---- destruction ---------------------------------------------------------------------------

void Instance_DestroyWithEvents(CInstance* instance)
{
    if (instance == nullptr || instance->m_kind != OBJECT_KIND_INSTANCE) {
        RaiseScriptError("not an instance");
        return;
    }
    // The flag is raised before the events run, so a destroy call made from inside the destroy or
    // clean-up event returns here instead of recursing.
    if ((instance->m_Instflags & INSTANCE_DESTROY_RUN) != 0) return;
    instance->m_Instflags |= INSTANCE_DESTROY_RUN;
    PerformEvent_Safe(instance, instance, EVENT_DESTROY, 0);
    PerformEvent_Safe(instance, instance, EVENT_CLEANUP, 0);
    // Set after both events. The instance is only marked here; nothing in this function frees it.
    instance->m_Instflags |= INSTANCE_DESTROYED;
    Instance_MarkSpaceListsStale();
}

namespace {

bool IsManaged(const CInstance* instance) { return (instance->m_Instflags & INSTANCE_MANAGED) != 0; }

// Managed state is read-only in draw events and before the start event.
bool ManagedDestroyRefused(const CInstance* instance)
{
    // The lock is a depth counter, so nested locks must all be released before a managed instance
    // can be destroyed.
    if (!IsManaged(instance) || g_ManagedLockDepth == 0) return false;
    RaiseScriptError("Unable to destroy managed object during draw or destroy event and before the rollback start event.");
    return true;
}

// A managed instance of a rollback game waits for the confirmed frame: a
// load of an earlier frame brings it back. True when it was (or already is)
// queued.
bool QueuedForRollback(CInstance* instance, bool runEvents)
{
    if (!IsManaged(instance) || !Run_GetDeferManagedDestroy()) return false;
    // A second request changes nothing: the frame and the choice of events made by the first one
    // stand.
    if ((instance->m_Instflags & INSTANCE_DESTROY_QUEUED) != 0) return true;
    instance->m_Instflags |= INSTANCE_DESTROY_QUEUED;
    if (runEvents) instance->m_Instflags |= INSTANCE_QUEUED_DESTROY_EVENTS;
    else instance->m_Instflags &= ~INSTANCE_QUEUED_DESTROY_EVENTS;
    instance->m_destroyFrame = int64_t(Run_GetRollbackFrame());
    Instance_MarkSpaceListsStale();
    return true;
}

} // namespace

void Instance_DestroySelf(CInstance* self)
{
    // The rollback tests read the instance's flags, so they are skipped for null or another kind
    // of object; the call below then raises the error.
    if (self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE && (ManagedDestroyRefused(self) || QueuedForRollback(self, true))) return;
    Instance_DestroyWithEvents(self);
}

void Instance_Destroy(CInstance* self, CInstance* other, int32_t target, bool runEvents, bool immediate)
{
    // The targets are gathered before any event runs, because an event may create, change or
    // destroy instances and so alter the lists the iterator walks.
    std::vector<CInstance*> targets;
    WithIterator iterator;
    WithIterator_InitInstances(&iterator, target, self, other, false);
    for (CInstance* instance; (instance = WithIterator_Current(&iterator)) != nullptr; WithIterator_Next(&iterator))
        targets.push_back(instance);
    for (CInstance* instance : targets) {
        // A refusal ends the whole call: earlier targets have already been handled, later ones are
        // left alone.
        if (ManagedDestroyRefused(instance)) return;
        // Tested at each target's own turn, since the events of an earlier target may have
        // destroyed or deactivated this one.
        if ((instance->m_Instflags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED)) != 0) continue;
        // An immediate destroy passes over the rollback queue, but not over the refusal above.
        if (!immediate && QueuedForRollback(instance, runEvents)) continue;
        if (runEvents) {
            Instance_DestroyWithEvents(instance);
        } else {
            // Only the destroy event is left out; clean-up still runs, so what the instance holds
            // can be released.
            PerformEvent_Safe(instance, instance, EVENT_CLEANUP, 0);
            instance->m_Instflags |= INSTANCE_DESTROYED;
        }
    }
}

void Instance_ChangeObject(CInstance* instance, int32_t object, bool performEvents)
{
    if (!Object_Exists(object)) {
        RaiseScriptError("Asking to change into non-existing object: %d", object);
        return;
    }
    // Changing into the object it already has does nothing, not even with events asked for.
    if (instance->i_objectindex == object) return;
    // An instance whose destroy events have run does not get them twice. The flag is not set here,
    // so the changed instance can still be destroyed later with the events of its new object.
    if (performEvents && (instance->m_Instflags & INSTANCE_DESTROY_RUN) == 0) {
        PerformEvent_Safe(instance, instance, EVENT_DESTROY, 0);
        PerformEvent_Safe(instance, instance, EVENT_CLEANUP, 0);
    }
    // The change sits between the two pairs of events: destroy and clean-up run as the old object,
    // pre-create and create as the new one.
    instance->ChangeObject(object);
    if (!performEvents) return;
    PerformEvent_Safe(instance, instance, EVENT_PRECREATE, 0);
    PerformEvent_Safe(instance, instance, EVENT_CREATE, 0);
}

// ---- finding and counting ------------------------------------------------------------------

CInstance* Command_InstanceNearest(float x, float y, int32_t target)
{
    return FindExtreme(x, y, target, double(FLT_MAX), [](double d, double best) { return d < best; });
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target)
{
    // The start lies below every squared distance, so an instance exactly on the point, at
    // distance 0, can still be chosen.
    return FindExtreme(x, y, target, -1.0, [](double d, double best) { return d > best; });
}

int32_t Command_InstanceNumber(int32_t target)
{
    CRoom* room = g_RunRoom;
    if (room == nullptr) return 0;
    int32_t count = 0;
    if (target == TARGET_ALL) {
        for (CInstance* instance = room->m_Active.m_first; instance != nullptr; instance = instance->m_roomNext) count += Instance_IsLive(instance);
        return count;
    }
    // An id names at most one instance, so the answer is 1 or 0 without a walk.
    if (target >= TARGET_INSTANCE_ID_BASE) {
        const CInstance* instance = CInstance::FindById(target);
        return instance != nullptr && Instance_IsLive(instance) ? 1 : 0;
    }
    // An instance that changed object this step still sits in its old
    // object's lists until the next list update; it counts only through the
    // changed-object list, under its new object.
    WithIterator iterator;
    WithIterator_InitInstances(&iterator, target, nullptr, nullptr, false);
    for (CInstance* instance; (instance = WithIterator_Current(&iterator)) != nullptr; WithIterator_Next(&iterator)) {
        const bool changedAway = iterator.mode == WITH_MODE_RECURSIVE && (instance->m_Instflags & INSTANCE_OBJECT_CHANGE_PENDING) != 0;
        if (!changedAway) count += Instance_IsLive(instance);
    }
    return count;
}

// ---- room and game flow ---------------------------------------------------------------------

void Command_RoomGoto(int32_t room) { Room_SetNextRoom(room, 0); }

void Command_RoomGotoNext()
{
    // From the last room there is no room to look up, so this returns before Room_Next is asked.
    if (g_RoomIndex == Room_Last()) return RaiseMovingPast("Moving to next room after the last room.");
    Command_RoomGoto(Room_Next(g_RoomIndex));
}

void Command_RoomGotoPrevious()
{
    if (g_RoomIndex == Room_First()) return RaiseMovingPast("Moving to previous room before the first room.");
    Command_RoomGoto(Room_Previous(g_RoomIndex));
}

void Command_GameEnd()
{
    // While a debugger restart is pending the call is dropped whole: the code list does not run
    // and no end is requested.
    if (g_DebuggerRestartPending) return;
    s_gameEndCodeRunning = true;
    RunGameEndList();
    s_gameEndCodeRunning = false;
    // Requested after the list has run, so it replaces a restart that the list's code may have
    // asked for.
    g_NewRoom = kNewRoomEndGame;
}

bool Command_GameEndCodeRunning() { return s_gameEndCodeRunning; }

void Command_GameRestart()
{
    // This only records the request; the command itself leaves the running room as it is.
    g_NewRoom = kNewRoomRestart;
    if (g_DebugEventListEnabled) Debug_AddEvent(2, "Game restarted");
}

void Run_ChangeGame(const char* folder, const char* parameters) { Runner_StartChild("", parameters != nullptr ? parameters : "", folder != nullptr ? folder : ""); }

void Platform_Sleep(int64_t microseconds)
{
    if (microseconds <= 0) return;
    if (microseconds > 3000000) microseconds = 3000000;
    // The wait runs to a fixed end time, not for a length of time, so a wait resumed after a
    // signal does not start over and grow longer.
    timespec until;
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += time_t(microseconds / 1000000);
    until.tv_nsec += long(microseconds % 1000000) * 1000;
    // The nanoseconds must stay below one second or the wait is rejected. Waiting 1500000 from
    // 10.7 s first gives 11 s and 1200000000 ns, which the carry turns into 12 s and 200000000 ns.
    // Both parts are below one second, so one carry is enough.
    if (until.tv_nsec >= 1000000000) {
        until.tv_nsec -= 1000000000;
        ++until.tv_sec;
    }
    // Only an interruption by a signal repeats the wait; success or another error ends it.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

