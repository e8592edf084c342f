// Rooms: the part the error reporter, event dispatch, the instances and the
// built-in variables read.
//
// Least form until rooms load from the data file: a table of room names (its
// order is the room order), the index of the running room, and the running
// room with its instance lists, caption, size, eight views, its layers and
// the deferred depth moves of its instances, and the cameras the views show
// through (a camera here is its view rectangle and angle; the inverse
// view-projection is built from them).
//
// Invariants:
//   - an instance is on at most one of a room's two lists, linked through its
//     m_roomNext and m_roomPrev; it is on the inactive list exactly when it
//     carries INSTANCE_ON_INACTIVE_LIST;
//   - an instance is on a layer exactly when it carries INSTANCE_ON_LAYER,
//     and then m_layerId names that layer, whose m_elementCount counts the
//     instances on it (the least form's layers hold instances only);
//   - an instance is on the depth-changed list at most once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "object/Instance.h"
#include "room/Layer_Record.h"

class CPhysicsWorld;

// The running room; also the room whose creation code runs (event type -2).
extern int32_t g_RoomIndex;

// The room's name, "<undefined>" when out of range.
const char* Room_GetName(int32_t index);
void Room_SetNames(std::vector<std::string> names);
// The room order: first and last room, -1 for both without rooms.
int32_t Room_First();
int32_t Room_Last();
bool Room_Exists(int32_t index);
// Requests a room change for the end of the frame. Refused with "Unable to
// change room when exiting the game\n" while the game ends or quits; an
// index naming no room raises "Unexisting room number: %d" and quits.
// Otherwise the transition kind becomes 0 and the room is requested.
void Room_SetNextRoom(int32_t index, int32_t transition);

// A room's instance list, oldest first.
struct CInstanceList {
    CInstance* m_first = nullptr;
    CInstance* m_last = nullptr;
    int32_t m_count = 0;

    void Append(CInstance* instance);
    void Remove(CInstance* instance);
};

// One view of a room.
struct CViewRecord {
    bool visible;
    float xview, yview, wview, hview; // in the room
    int32_t xport, yport, wport, hport; // on the screen
    float angle; // degrees
    int32_t hborder, vborder; // following borders
    int32_t hspeed, vspeed; // following speeds
    int32_t object; // object to follow
    int32_t surfaceId;
    int32_t cameraId;
};
inline constexpr int32_t ROOM_VIEW_COUNT = 8;

class CRoom {
public:
    CRoom();
    ~CRoom();
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Replaces the caption by a copy of text; null or "" leaves none.
    void SetCaption(const char* text);
    // Takes the instance off its layer (nothing when it is on none).
    void RemoveInstanceFromLayer(CInstance* instance);

    char* m_caption = nullptr; // owned; null for none
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_persistent = false;
    bool m_viewsEnabled = false;
    CViewRecord m_views[ROOM_VIEW_COUNT];
    CInstanceList m_Active;
    CInstanceList m_Deactive;
    CPhysicsWorld* m_physicsWorld = nullptr; // null without physics
    CLayer* m_firstLayer = nullptr; // owned, linked through m_next
    int32_t m_nextLayerId = 0;
};

// The running room; null between rooms.
extern CRoom* g_RunRoom;

// Moves each instance of the pending-activation set between the running
// room's lists and its object lists, then empties the set.
void Room_ActivationUpdate();

// ---- layers ----------------------------------------------------------------

// A new layer of the room with the next id (dynamic: made for a depth).
CLayer* Layer_Create(CRoom* room, int32_t depth, int32_t kind, bool dynamic);
// The room's layer with that id; null for none (also for a null room).
CLayer* Layer_Find(CRoom* room, int32_t id);
// Puts the instance on the layer: its layer id and flag, the layer's depth,
// and the UI-layer flags (any kind but a room layer; kind 4 also the second).
void Layer_AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance, int32_t order);
// An instance on a layer whose depth differs from its truncated depth: a
// dynamic layer within 20 of the new depth that holds only this instance
// takes the new depth; otherwise the instance joins the dynamic layer of that
// depth, made when none exists.
void Layer_MoveInstanceToDepth(CRoom* room, CInstance* instance);

// The UI-layer kinds.
enum : int32_t {
    LAYER_KIND_UI = 2,
    LAYER_KIND_UI_SCREEN = 4,
};

// ---- deferred depth moves ----------------------------------------------------

// Instances whose depth was written since the last flush, in order; room for
// 32 at first, doubling when full.
extern InstanceArray g_PendingDepthChanges;
// Appends unless present.
void Room_QueueDepthChange(CInstance* instance);
// An instance that is released leaves the list.
void Room_ForgetDepthChange(CInstance* instance);
// The running room moves each listed instance to a layer of its depth; the
// list is emptied.
void Room_FlushDepthChanges();

// The scratch instances that run layer begin and end scripts and serve as
// self for camera callbacks; kept outside the room lists, null until made.
extern CInstance* Layer_ScriptInstance;
extern CInstance* Camera_ScriptInstance;

// ---- cameras ---------------------------------------------------------------------

class CCamera {
public:
    // The view rectangle in the room and its angle (degrees, counter-clockwise
    // on screen); each change marks the matrices out of date.
    void SetView(float x, float y, float width, float height, float angle);
    bool IsDirty() const { return m_dirty; }
    // Brings the matrices up to date.
    void UpdateFollow();
    // From the screen's view space -1..1 to room coordinates: (u, v) maps to
    // (u m[0][0] + v m[1][0] + m[3][0], u m[0][1] + v m[1][1] + m[3][1]);
    // v = 1 is the top of the view.
    void GetInvViewProjMatrix(float out[4][4]) const;

private:
    float m_viewX = 0, m_viewY = 0, m_viewWidth = 0, m_viewHeight = 0, m_viewAngle = 0;
    float m_invViewProj[4][4] = {};
    bool m_dirty = true;
};

class CCameraManager {
public:
    ~CCameraManager();
    // A new camera; answers its id.
    int32_t CreateCamera();
    // Null for -1 or an unknown id.
    CCamera* GetCamera(int32_t id);
    void DestroyAll();

private:
    std::vector<CCamera*> m_cameras;
};
extern CCameraManager g_CameraManager;
