// Rooms: the part the error reporter, event dispatch and the instances read.
//
// Least form until rooms load from the data file: a table of room names, the
// index of the running room, the running room with its active and inactive
// instance lists, its size and eight views, and the cameras the views show
// through (a camera here is its view rectangle and angle; the inverse
// view-projection is built from them).
//
// Invariant: an instance is on at most one of a room's two lists, linked
// through its m_roomNext and m_roomPrev; it is on the inactive list exactly
// when it carries INSTANCE_ON_INACTIVE_LIST.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CInstance;
class CPhysicsWorld;

// The running room; also the room whose creation code runs (event type -2).
extern int32_t g_RoomIndex;

// The room's name, "<undefined>" when out of range.
const char* Room_GetName(int32_t index);
void Room_SetNames(std::vector<std::string> names);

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
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_persistent = false;
    bool m_viewsEnabled = false;
    CViewRecord m_views[ROOM_VIEW_COUNT] = {};
    CInstanceList m_Active;
    CInstanceList m_Deactive;
    CPhysicsWorld* m_physicsWorld = nullptr; // null without physics
};

// The running room; null between rooms.
extern CRoom* g_RunRoom;

// Moves each instance of the pending-activation set between the running
// room's lists and its object lists, then empties the set.
void Room_ActivationUpdate();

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
