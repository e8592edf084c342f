// Rooms: the room assets of the ROOM chunk and the running rooms made from
// them, with what the error reporter, event dispatch, the instances and the
// built-in variables read.
//
// Least form of the room subsystem: a room asset carries its name, caption,
// size, speed, flags, persistence, creation code, instance records and
// creation order (views, layers, tiles, physics and sequences are not read
// yet); the running room holds its instance lists, caption, size, eight
// views, its layers and the deferred depth moves of its instances. Without
// a ROOM chunk, a table of names alone (Room_SetNames) stands for the rooms,
// in room order.
// The cameras the views show through are a view rectangle and angle (the
// inverse view-projection is built from them).
//
// Invariants:
//   - an instance record is only ever read inside the loaded data block: a
//     record or list whose offset runs past the end of the file fails the
//     load; room assets live from the ROOM chunk's load to Room_FreeAll;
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

class CCode;
class CPhysicsWorld;

// The running room; also the room whose creation code runs (event type -2).
extern int32_t g_RoomIndex;

// The room's name, "<undefined>" when out of range.
const char* Room_GetName(int32_t index);
void Room_SetNames(std::vector<std::string> names);
// The room order (the general chunk's play order): first and last room, -1
// for both without rooms.
int32_t Room_First();
int32_t Room_Last();
// A room asset at that index (or, without a ROOM chunk, a name there).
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
    void Prepend(CInstance* instance);
    void Remove(CInstance* instance);
    bool Contains(const CInstance* instance) const;
};

// One 48-byte instance placement of a room record, as the data file holds it.
struct RoomInstanceRecord {
    int32_t x;
    int32_t y;
    int32_t objectIndex; // negative: the record creates nothing
    int32_t id;
    int32_t creationCode; // a slot of the room code table once loaded
    float xscale;
    float yscale;
    float imageSpeed;
    int32_t imageIndex;
    uint32_t colour; // low 24 bits the blend colour, top byte the alpha
    float angle;
    int32_t preCreationCode; // as creationCode
};
static_assert(sizeof(RoomInstanceRecord) == 48);

// The modes of CRoom::RemoveMarkedInstances.
enum class RemoveMode {
    AfterPass,
    RoomEnd,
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

    // Settings of the asset: copies name, caption, size, speed, flags,
    // persistence and the creation code (shared), and takes over the
    // asset's creation order when it has one. Instances are made by
    // CreateInstances. The run clears a running room before it deletes it:
    // the destructor leaves instances alone.
    void CopyFromAsset(const CRoom* asset);
    // Makes an instance for every record of the asset that names an object
    // and whose id is not in skipIds; each joins the active list and the id
    // map. Without a creation order of its own, the room's creation order
    // becomes the ids in record order.
    void CreateInstances(const CRoom* asset, const std::vector<int32_t>& skipIds);
    // The common linking steps of an instance made elsewhere: the root
    // container, the end of the active list, the id map.
    void AddInstance(CInstance* instance);
    // Takes an instance off its layer, out of whichever list holds it and
    // the id map, and out of the run; with release it is handed to the
    // collector.
    void DeleteInstance(CInstance* instance, bool release);
    // Takes an instance out of the room without destroying it; its object
    // link stays (carried and persistent instances).
    void DetachInstance(CInstance* instance);
    // Destroys the instances marked destroyed (flag 1).
    void RemoveMarkedInstances(RemoveMode mode);
    // The clean-up event on each persistent instance of the active list.
    void CleanUpPersistent();
    // The clean-up event on each instance that is not destroyed, persistent
    // or on a UI layer (deactivated ones only on the inactive list), then
    // deletes every instance of both lists.
    void Clear();

    bool HasCreationCode() const { return m_hasCodeMarker && m_creationCode != nullptr; }

    std::string m_name;
    int32_t m_speed = 30;
    bool m_hasCodeMarker = false;     // the game has code
    CCode* m_creationCode = nullptr; // shared: the room code table owns it
    // Instance ids in the order their creation events run.
    std::vector<int32_t> m_creationOrder;
    const RoomInstanceRecord* const* m_instanceRecords = nullptr; // into the asset's own table
    int32_t m_instanceRecordCount = 0;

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

private:
    // Out of its list and the id map.
    void Unlink(CInstance* instance);
    friend bool Room_LoadChunk(const uint8_t* chunk, uint32_t length, uint8_t* dataFile, int64_t fileSize);
    std::vector<const RoomInstanceRecord*> m_recordTable; // assets only
};

// The running room; null between rooms.
extern CRoom* g_RunRoom;

// ---- the room assets ---------------------------------------------------------

// The ROOM chunk: u32 count and one offset per room record (0: an empty
// slot). False, with the load error reported, when a record or one of its
// lists lies outside the file, or a code entry names no compiled function.
bool Room_LoadChunk(const uint8_t* chunk, uint32_t length, uint8_t* dataFile, int64_t fileSize);
// Deletes every room asset and its name (start of a load, shutdown).
void Room_FreeAll();
// Room slots of the ROOM chunk.
int32_t Room_Count();
// The asset of a slot; null for an index outside the table or an empty slot.
CRoom* Room_Get(int32_t index);
// Nothing to prepare on this platform.
bool Room_Prepare();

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
