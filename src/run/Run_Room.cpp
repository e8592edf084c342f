#include "run/Run_Room.h"

#include <algorithm>
#include <vector>

#include "code/Code_Error.h"
#include "code/GC.h"
#include "collision/Collision_Main.h"
#include "io/Gamepad_Class.h"
#include "io/IO_Main.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "particle/Particle_Effects.h"
#include "particle/Particle_Main.h"
#include "platform/Console.h"
#include "platform/cArray.h"
#include "room/Room_Layers.h"
#include "debug/Debug_Breakpoints.h"
#include "debug/Debug_Main.h"
#include "room/Room_Main.h"
#include "run/Run_Command.h"
#include "run/Run_Main.h"
#include "runner/Quarnel.h"
#include "shader/Effect_Manager.h"
#include "graphics/Graphics_DrawState.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Views.h"
#include "uilayer/UILayer_Main.h"

bool g_RoomStarted = false;

namespace {

cOwningArrayDelete<CRoom*> s_runningRooms;
std::vector<CInstance*> s_carried;

void FlushAndRemove(RemoveMode mode)
{
    UpdateActiveLists();
    if (g_RunRoom != nullptr) g_RunRoom->RemoveMarkedInstances(mode);
}

// ---- room start ------------------------------------------------------------------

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
    existing->RebuildPhysicsBody(room);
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
    instance->RebuildPhysicsBody(room);
}

void CarryPersistentInstancesIn(CRoom* room)
{
    for (CInstance* instance : s_carried) {
        if (CInstance* existing = FindActiveById(room, instance->i_id)) TakeOverCarried(room, existing, instance);
        else CarryInstanceIn(room, instance);
    }
    s_carried.clear();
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
    Effect_BroadcastHook("room_end", room, false);
    PerformEvent_All(EVENT_OTHER, kOtherRoomEnd);
    FlushAndRemove(RemoveMode::RoomEnd);
    if (gameEnd) {
        PerformEvent_All(EVENT_OTHER, kOtherGameEnd);
        room->CleanUpPersistentInstances();
        FlushAndRemove(RemoveMode::RoomEnd);
    }
    g_NewRoom = saved;
    // The game-end event still sees the room's particle systems.
    ParticleSystem_RoomEnd();
    VirtualKey_ClearAll();
    room->UpdateActivation();
    s_carried.clear();
    room->CollectCarriedInstances(s_carried);
    FlushAndRemove(RemoveMode::RoomEnd);
    if (room->m_persistent) {
        Room_DetachUILayers(room);
        room->ParkInstances();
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
        room->ReenterInstances();
    }
    Collision_RebuildTrees(true);
    g_CameraManager.RoomStart();
    ApplicationSurface_ResizeForRoom();
    Layer_AttachPendingLayers(room);
    UILayer_AttachAllToRoom();
    CarryPersistentInstancesIn(room);
    SimpleEffect_Clear();
    ParticleSystem_RoomStart();
    room->StartLayers();
    if (created) room->PerformCreationEvents();
    FlushAndRemove(RemoveMode::AfterPass);
    if (first) {
        PerformEvent_All(EVENT_OTHER, kOtherGameStart);
        FlushAndRemove(RemoveMode::AfterPass);
    }
    if (created && g_RunRoom == room) room->RunCreationCode();
    PerformEvent_All(EVENT_OTHER, kOtherRoomStart);
    FlushAndRemove(RemoveMode::AfterPass);
    Effect_BroadcastHook("room_start", room, false);
    g_RoomStarted = true;
}

void Run_RoomSwitch(int32_t index)
{
    Debug_AddEvent(2, "Room switch from %s to %s", Room_GetName(g_RoomIndex), Room_GetName(index));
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
        Debug_ReapplyAfterRestart();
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
    // The running room's UI layers and their instances stay; everything
    // else comes from the save.
    s_carried.clear();
    std::vector<int32_t> carriedLayers;
    if (g_RunRoom != nullptr) {
        for (const CLayer* layer = g_RunRoom->m_firstLayer; layer != nullptr; layer = layer->m_next)
            if (layer->m_kind != LAYER_KIND_ROOM) carriedLayers.push_back(layer->m_id);
        g_RunRoom->CollectCarriedInstances(s_carried, false);
        Room_DetachUILayers(g_RunRoom);
    }
    // The cameras are the saved ones now: no old room may take them along.
    for (int64_t i = 0; i < s_runningRooms.Length(); ++i) {
        CRoom* room = s_runningRooms[i];
        if (room == nullptr) continue;
        for (CView& view : room->m_views) view.cameraId = -1;
    }
    Run_FreeRunningRooms();
    s_runningRooms.SetLength(count);
    for (int32_t i = 0; i < count; ++i) s_runningRooms[i] = rooms[i];
    g_RoomIndex = runningIndex;
    CRoom* room = s_runningRooms[runningIndex];
    g_RunRoom = room;
    ApplicationSurface_ResizeForRoom();
    // A carried UI layer takes the place of its saved copy, which holds no
    // instances: one id, one layer.
    for (int32_t id : carriedLayers)
        if (Layer_Find(room, id) != nullptr) room->DestroyLayer(id);
    Layer_AttachPendingLayers(room);
    CarryPersistentInstancesIn(room);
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
