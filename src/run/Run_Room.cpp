#include "run/Run_Room.h"

#include <algorithm>
#include <vector>

#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_Value.h"
#include "code/Code_Prototypes.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "collision/Collision_Main.h"
#include "io/Gamepad_Class.h"
#include "io/IO_Main.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "platform/Console.h"
#include "platform/cArray.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"
#include "run/Run_Command.h"
#include "run/Run_Main.h"
#include "runner/Quarnel.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Views.h"

bool g_RoomStarted = false;

namespace {

cOwningArrayDelete<CRoom*> s_runningRooms;
std::vector<CInstance*> s_carried;

// Flags that keep an instance of a persistent room from being parked out of
// its object's lists: destroyed, deactivated, persistent, queued for
// destruction, on a UI layer.
constexpr uint32_t kNotParked = 0x2100043;
// What keeps a persistent instance from being carried: destroyed,
// deactivated, queued for destruction.
constexpr uint32_t kNotCarried = 0x100003;
constexpr uint32_t kNoCreationEvents = INSTANCE_DESTROYED | INSTANCE_DESTROY_QUEUED;

void FlushAndRemove(RemoveMode mode)
{
    UpdateActiveLists();
    if (g_RunRoom != nullptr) g_RunRoom->RemoveMarkedInstances(mode);
}

// The current event, restored however the code ends.
class CurrentEventScope {
public:
    CurrentEventScope(int32_t object, int32_t type, int32_t number)
        : m_object(g_EventObject), m_type(g_EventType), m_number(g_EventNumber)
    {
        g_EventObject = object;
        g_EventType = type;
        g_EventNumber = number;
    }
    ~CurrentEventScope()
    {
        g_EventObject = m_object;
        g_EventType = m_type;
        g_EventNumber = m_number;
    }
    CurrentEventScope(const CurrentEventScope&) = delete;
    CurrentEventScope& operator=(const CurrentEventScope&) = delete;

private:
    int32_t m_object, m_type, m_number;
};

// Runs code as an event would: an uncaught script exception goes to the
// handler.
void RunCode(CInstance* self, CCode* code, int32_t object, int32_t type, int32_t number)
{
    CurrentEventScope scope(object, type, number);
    RValue result;
    Value_InitUnset(&result);
    try {
        Code_ExecuteChecked(self, self, code, result, 0);
    } catch (const ZBQNLException& exception) {
        Exception_HandleUncaught(exception.Value());
    }
    Value_Free(&result);
}

// ---- room end ----------------------------------------------------------------------

void CollectPersistentInstances(CRoom* room)
{
    s_carried.clear();
    s_carried.reserve(10);
    for (CInstance* instance = room->m_Active.m_first; instance != nullptr; instance = instance->m_roomNext) {
        const uint32_t flags = instance->m_Instflags;
        if ((flags & INSTANCE_SECOND_TREE) != 0 || ((flags & INSTANCE_PERSISTENT) != 0 && (flags & kNotCarried) == 0))
            s_carried.push_back(instance);
    }
    for (CInstance* instance = room->m_Deactive.m_first; instance != nullptr; instance = instance->m_roomNext) {
        if ((instance->m_Instflags & INSTANCE_SECOND_TREE) != 0) s_carried.push_back(instance);
    }
    // Carried instances leave the room in either case: a room that is not
    // persistent is deleted next and must not take them with it.
    for (CInstance* instance : s_carried) room->DetachInstance(instance);
    FlushAndRemove(RemoveMode::RoomEnd);
}

void ParkInstances(CRoom* room)
{
    for (CInstance* instance = room->m_Active.m_first; instance != nullptr; instance = instance->m_roomNext) {
        if ((instance->m_Instflags & kNotParked) != 0) continue;
        if (instance->m_object != nullptr) Object_RemoveInstance(instance->m_object, instance);
        InstanceIdMap_Remove(instance);
    }
}

// ---- room start ------------------------------------------------------------------

void UnparkInstances(CRoom* room)
{
    for (CInstance* instance = room->m_Active.m_first; instance != nullptr; instance = instance->m_roomNext) {
        // The persistent and UI-layer instances were never parked.
        if ((instance->m_Instflags & kNotParked) == 0 && instance->m_object != nullptr) Object_AddInstance(instance->m_object, instance);
        Run_RegisterInstanceId(instance);
        instance->m_Instflags &= ~INSTANCE_IN_COLLISION_TREE;
        instance->MarkBBoxDirty();
    }
    for (CInstance* instance = room->m_Deactive.m_first; instance != nullptr; instance = instance->m_roomNext)
        instance->m_Instflags &= ~INSTANCE_IN_COLLISION_TREE;
}

// Cleared on an instance that takes over a carried one: the layer it is
// put on, the collision trees, the UI layer are this room's own.
constexpr uint32_t kTakeOverCleared = INSTANCE_ON_LAYER | INSTANCE_SECOND_TREE | INSTANCE_UI_LAYER;

CInstance* FindActiveById(const CRoom* room, int32_t id)
{
    for (CInstance* instance = room->m_Active.m_first; instance != nullptr; instance = instance->m_roomNext) {
        if (instance->i_id == id) return instance;
    }
    return nullptr;
}

// A persistent room entered again may still hold an instance with the
// carried one's id: that instance takes over the carried one's state, and
// the carried one, now in no list, is handed to the collector.
void TakeOverCarried(CRoom* room, CInstance* existing, CInstance* carried)
{
    existing->i_depth = carried->i_depth;
    room->RemoveInstanceFromLayer(existing);
    existing->CopyFrom(carried, (carried->m_Instflags & INSTANCE_DEACTIVATED) == 0);
    existing->m_layerId = -1;
    existing->m_Instflags = (existing->m_Instflags & ~kTakeOverCleared) | INSTANCE_CARRIED_OVER;
    Layer_AddInstance(room, existing);
    existing->m_Instflags &= ~INSTANCE_IN_COLLISION_TREE;
    GC_ReleaseObject(carried);
}

void CarryInstanceIn(CRoom* room, CInstance* instance)
{
    CObject* object = instance->m_object != nullptr ? instance->m_object : Object_Get(instance->i_objectindex);
    instance->m_object = object;
    const bool deactivated = (instance->m_Instflags & INSTANCE_DEACTIVATED) != 0;
    if (!deactivated && object != nullptr) Object_AddInstance(object, instance);
    instance->m_Instflags |= INSTANCE_BBOX_DIRTY;
    instance->MarkBBoxDirty();
    if ((instance->m_Instflags & INSTANCE_SECOND_TREE) != 0 && deactivated) room->m_Deactive.Prepend(instance);
    else room->m_Active.Prepend(instance);
    Run_RegisterInstanceId(instance);
    if ((instance->m_Instflags & INSTANCE_SECOND_TREE) == 0) {
        instance->m_Instflags &= ~INSTANCE_ON_LAYER;
        instance->m_layerId = -1;
        Layer_AddInstance(room, instance);
    }
    instance->m_Instflags &= ~INSTANCE_IN_COLLISION_TREE;
    instance->m_Instflags |= INSTANCE_CARRIED_OVER;
}

void CarryPersistentInstancesIn(CRoom* room)
{
    for (CInstance* instance : s_carried) {
        if (CInstance* existing = FindActiveById(room, instance->i_id)) TakeOverCarried(room, existing, instance);
        else CarryInstanceIn(room, instance);
    }
    s_carried.clear();
}


// The pre-creation and creation codes are skipped while a room change is
// pending, unless the instance or the room outlives it.
bool CodesAllowed(const CInstance* instance, const CRoom* room)
{
    if (g_NewRoom == kNewRoomNone) return true;
    return (instance->m_Instflags & (INSTANCE_PERSISTENT | INSTANCE_SECOND_TREE)) != 0 || room->m_persistent;
}

void RunCreationEvents(CRoom* room)
{
    const std::vector<int32_t> order = std::move(room->m_creationOrder);
    room->m_creationOrder.clear();
    for (int32_t id : order) {
        CInstance* instance = CInstance::FindById(id);
        if (instance == nullptr) continue;
        if ((instance->m_Instflags & INSTANCE_CARRIED_OVER) != 0) {
            instance->m_Instflags &= ~INSTANCE_CARRIED_OVER;
            continue;
        }
        if ((instance->m_Instflags & kNoCreationEvents) != 0) continue;
        PerformEvent_Safe(instance, instance, EVENT_PRECREATE, 0);
        if (instance->m_preCreationCode != nullptr && CodesAllowed(instance, room))
            RunCode(instance, instance->m_preCreationCode, instance->i_objectindex, EVENT_PRECREATE, 0);
        instance->m_Instflags |= INSTANCE_CREATED;
        PerformEvent_Safe(instance, instance, EVENT_CREATE, 0);
        if (instance->m_creationCode != nullptr && g_RunRoom == room && CodesAllowed(instance, room))
            RunCode(instance, instance->m_creationCode, g_EventObject, g_EventType, g_EventNumber);
    }
}

// The room's creation code runs on a plain script object of its own.
void RunRoomCreationCode(CRoom* room)
{
    const int32_t slots = std::max(g_StructMemberCapacity, 1);
    ZBObjectBase* self = ObjectBase_Allocate(slots, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT);
    GC_PushRoot(self);
    RunCode(reinterpret_cast<CInstance*>(self), room->m_creationCode, -1, -2, -1);
    GC_PopRoot();
}

void Refuse(int32_t index) { RaiseScriptError("Room index %d does not exist", index); }

} // namespace

void Run_RegisterInstanceId(CInstance* instance) { InstanceIdMap_Insert(instance); }

bool Run_IsCarriedId(int32_t id)
{
    return std::any_of(s_carried.begin(), s_carried.end(), [id](const CInstance* instance) { return instance->i_id == id; });
}

CRoom* Run_GetRunningRoom(int32_t index) { return index >= 0 && index < s_runningRooms.Length() ? s_runningRooms[index] : nullptr; }

void Run_RoomEnd(bool gameEnd)
{
    CRoom* room = g_RunRoom;
    if (room == nullptr) return;
    // A persistent room keeps its view cameras for the next visit.
    for (const CView& view : room->m_views) {
        if (CCamera* camera = g_CameraManager.GetCamera(view.cameraId)) camera->m_keep = room->m_persistent;
    }
    g_CameraManager.RoomEnd();
    FlushAndRemove(RemoveMode::RoomEnd);
    // A room change asked for by an end event waits until the events are over.
    const int32_t saved = g_NewRoom;
    g_NewRoom = kNewRoomNone;
    PerformEvent_All(EVENT_OTHER, kOtherRoomEnd);
    FlushAndRemove(RemoveMode::RoomEnd);
    if (gameEnd) {
        PerformEvent_All(EVENT_OTHER, kOtherGameEnd);
        room->CleanUpPersistent();
        FlushAndRemove(RemoveMode::RoomEnd);
    }
    g_NewRoom = saved;
    VirtualKey_ClearAll();
    CollectPersistentInstances(room);
    if (room->m_persistent) {
        Room_DetachUILayers(room);
        ParkInstances(room);
        room->StopLayers();
    } else {
        room->StopLayers();
        room->Clear();
        s_runningRooms.DeleteElement(g_RoomIndex);
    }
    Collision_ResetTrees();
    Instance_MarkSpaceListsStale();
    g_RunRoom = nullptr;
}

void Run_RoomStart(int32_t index, bool first)
{
    CRoom* asset = Room_Get(index);
    if (asset == nullptr) return Refuse(index);
    g_NewRoom = kNewRoomNone;
    if (first) IO_Clear();
    if (s_runningRooms.Length() <= index) s_runningRooms.SetLength(int64_t(index) + 1);
    g_RoomIndex = index;
    CRoom* room = s_runningRooms[index];
    const bool created = room == nullptr;
    if (created) {
        room = new CRoom;
        s_runningRooms[index] = room;
        g_RunRoom = room;
        room->CopyFrom(asset, false, true);
    } else {
        g_RunRoom = room;
        UnparkInstances(room);
    }
    Collision_RebuildTrees(true);
    g_CameraManager.RoomStart();
    ApplicationSurface_ResizeForRoom();
    Layer_AttachPendingLayers(room);
    CarryPersistentInstancesIn(room);
    room->StartLayers();
    if (created) RunCreationEvents(room);
    FlushAndRemove(RemoveMode::AfterPass);
    if (first) {
        PerformEvent_All(EVENT_OTHER, kOtherGameStart);
        FlushAndRemove(RemoveMode::AfterPass);
    }
    if (created && room->HasCreationCode() && g_RunRoom == room) RunRoomCreationCode(room);
    PerformEvent_All(EVENT_OTHER, kOtherRoomStart);
    FlushAndRemove(RemoveMode::AfterPass);
    g_RoomStarted = true;
}

void Run_RoomSwitch(int32_t index)
{
    Run_RoomEnd(false);
    Run_RoomStart(index, false);
}

bool Run_ApplyRoomChange()
{
    const int32_t code = g_NewRoom;
    switch (code) {
    case kNewRoomNone: return false;
    case kNewRoomEndGame:
    case kNewRoomQuit: g_Running = false; return true;
    case kNewRoomLoadGame:
        // Saved games load through the frame body's queue: the code is
        // taken and the input cleared.
        g_NewRoom = kNewRoomNone;
        IO_Clear();
        return false;
    case kNewRoomRestart:
        Run_GameEnd();
        Draw_ResetColourState();
        Gamepad_PostDiscoveredEvents();
        Run_StartPlay(true);
        return false;
    default: break;
    }
    if (!Room_Exists(code)) {
        // Refused while the running room still runs: switching would end it
        // first and leave the game without a room.
        g_NewRoom = kNewRoomNone;
        Refuse(code);
        return false;
    }
    Run_RoomSwitch(code);
    return false;
}

bool Run_ApplyRoomChangeHook() { return !Run_ApplyRoomChange(); }

int32_t Run_RunningRoomCount()
{
    int32_t count = 0;
    for (int64_t i = 0; i < s_runningRooms.Length(); ++i) count += s_runningRooms[i] != nullptr ? 1 : 0;
    return count;
}

void Run_FreeRunningRooms()
{
    for (int64_t i = 0; i < s_runningRooms.Length(); ++i) {
        if (CRoom* room = s_runningRooms[i]) room->Clear();
    }
    s_runningRooms.Clear();
    g_RunRoom = nullptr;
}

int32_t Run_RunningRoomSlots() { return int32_t(s_runningRooms.Length()); }

void Run_InstallRestoredRooms(CRoom** rooms, int32_t count, int32_t runningIndex)
{
    for (int64_t i = 0; i < s_runningRooms.Length(); ++i) {
        CRoom* room = s_runningRooms[i];
        if (room == nullptr) continue;
        for (CView& view : room->m_views) view.object = -1;
    }
    Run_FreeRunningRooms();
    s_runningRooms.SetLength(count);
    for (int32_t i = 0; i < count; ++i) s_runningRooms[i] = rooms[i];
    g_RoomIndex = runningIndex;
    CRoom* room = s_runningRooms[runningIndex];
    g_RunRoom = room;
    ApplicationSurface_ResizeForRoom();
    Layer_AttachPendingLayers(room);
    for (CInstance* instance = room->m_Active.m_first; instance != nullptr; instance = instance->m_roomNext) {
        if (CInstance::FindById(instance->i_id) == instance) continue;
        if (instance->m_object != nullptr) Object_AddInstance(instance->m_object, instance);
        Run_RegisterInstanceId(instance);
        instance->RefreshCollision();
    }
    // Puts every instance on its layer, as a room start does.
    room->StartLayers();
    Collision_RebuildTrees(true);
}

void Run_ReleasePersistentInstances(bool)
{
    if (s_carried.empty()) return;
    g_OutputConsole.Output("Doing Persistent Instances\n");
    for (CInstance* instance : s_carried) GC_ReleaseObject(instance);
    s_carried.clear();
    g_OutputConsole.Output("Done Persistent Instances\n");
}

int32_t Run_PersistentCount() { return int32_t(s_carried.size()); }
