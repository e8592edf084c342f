// Rooms: the room assets of the ROOM chunk, the room table and play order,
// and the running rooms made from them, with what the error reporter, event
// dispatch, the instances and the built-in variables read.
//
// A room record is read by its record version: 1 has views, instances and
// the physics words (data format 6 and later); 2 adds the layer list, 3 the
// sequences, 4 the creation order. Every view record gets a camera of its
// own, so a loaded room holds eight camera ids. Without a ROOM chunk, a
// table of names alone (Room_SetNames) stands for the rooms, in room order.
//
// Invariants:
//   - a record or list is only ever read inside the loaded data block: one
//     whose offset runs past the end of the file fails the load; room assets
//     live from the ROOM chunk's load to Room_FreeAll;
//   - an instance is on at most one of a room's two lists, linked through its
//     m_roomNext and m_roomPrev; it is on the inactive list exactly when it
//     carries INSTANCE_ON_INACTIVE_LIST;
//   - the layer registry follows room/Room_Layers.h;
//   - an instance is on the depth-changed list at most once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "object/Instance.h"
#include "platform/HashMap.h"
#include "room/Layer_Record.h"
#include "room/Room_Layers.h"

class CCode;
class CPhysicsWorld;

// The running room; also the room whose creation code runs (event type -2).
extern int32_t g_RoomIndex;

// The room's name, "<undefined>" when out of range.
const char* Room_GetName(int32_t index);
void Room_SetNames(std::vector<std::string> names);
// The play order of the general chunk, read at the place its data format
// version gives (count at 44 below 8 ... 128 from 14).
void Room_LoadOrder(const uint8_t* general, uint32_t length);
// Where the play order's count lies in the general chunk of that version.
uint32_t Room_PlayOrderOffset(int32_t version);
// First and last room of the play order (without one, of the names), -1
// for both without rooms.
int32_t Room_First();
int32_t Room_Last();
// The room after (before) the given one in the play order; -1 for the last
// (first), for a room not in the order and for an order of fewer than two.
int32_t Room_Next(int32_t room);
int32_t Room_Previous(int32_t room);
// The highest instance id handed out; new instances and records take the
// next one. Set from the general chunk with the last tile id.
extern int32_t g_LastInstanceId;
extern int32_t g_LastTileId;
void Room_SetLastInstanceId(int32_t id);
void Room_SetLastTileId(int32_t id);
// Set by the first copy of the first room of the play order.
extern bool g_FirstRoomStarted;
// Room slots that hold a room, in index order.
void Room_ListIndices(std::vector<int32_t>& out);
// The lowest index of a room with exactly that name; -1 for none.
int32_t Room_FindByName(const char* name);
// True when the room shares its record with the first room of the order.
bool Room_IsFirstRoom(const CRoom* room);
// A new blank room at the end of the table, named "__newroom%d".
int32_t Room_Add();
// A copy owning its instance records, at the end of the table; -1 for no room.
int32_t Room_Duplicate(int32_t index);
// Replaces the room at index by a copy of source; false when either is absent.
bool Room_Assign(int32_t index, int32_t source);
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
struct CView {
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

// The room tables' own key hash.
struct RoomIdMapTraits {
    static uint32_t Hash(int32_t key) { return uint32_t(key) * 506952113u + 1u; }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
    static constexpr bool kCompareHashOnly = false;
    static constexpr bool kLongestProbeRule = true;
};
template <typename V> using CRoomIdMap = CHashMap<int32_t, V, RoomIdMapTraits>;

class IBuffer;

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
    // Removes every element (destroying bound instances) and returns the
    // layer to the pool.
    void DestroyLayer(int32_t id);
    // Every room layer and its elements back to the pools, the UI layers
    // with their elements to the pending layers for the next room (or, with
    // keepUILayers clear, to the pools too); instances are left alone.
    void RemoveAllLayers(bool keepUILayers = true);
    // Room start: starts every element, puts every instance on a layer and
    // drops instance elements left without an instance.
    void StartLayers();
    // Room end: stops the elements of the room layers.
    void StopLayers();
    // The room's record of a saved game: caption, size, speed, views,
    // layers with their kept elements, active and inactive instances.
    void Serialise(IBuffer* buffer);
    // Fills a new room from its record: instances are made outside every
    // list of the run (not in the id map, not in their objects' lists).
    // False for a record that does not fit the bytes left.
    bool Deserialise(IBuffer* buffer, bool isCurrent);
    // Once a step: layer scrolling and element animation.
    void UpdateLayerElements();
    // False (element left linked) for a kind word that names no kind.
    bool RemoveElement(CLayer* layer, CLayerElement* element, bool destroyInstance, bool leaveSet);

    // The defaults of a room: settings, views, creation order and layers.
    void Reset();
    // Reads a room record; false with the load error reported when a
    // record or list lies outside the data.
    bool LoadFromChunk(uint8_t* record, uint8_t* dataFile, int64_t fileSize, int32_t index);
    // Copies a room: settings, views (each camera cloned), physics world,
    // instance records or their copies, and the creation order of the first
    // room before it first starts. With createInstances, an instance is made
    // for every record that names an object and is not carried in from the
    // room left (Run_IsCarriedId). The run clears a running room before it
    // deletes it: the destructor leaves instances alone.
    void CopyFrom(const CRoom* source, bool reset, bool createInstances);
    // Gives the room its own blank record and empty instance list.
    void MakeBlankRecord();
    // A record of the object at (x, y) with the next instance id; its id.
    int32_t AddInstanceRecord(float x, float y, int32_t object);
    void FreeInstanceRecords();
    void AddCreationOrderId(int32_t id, int32_t capacityHint);
    // A new instance of the object with the next instance id, at that
    // depth, linked into the room and placed on a layer of its depth.
    CInstance* CreateInstanceAtDepth(float x, float y, int32_t depth, int32_t object);
    // As CreateInstanceAtDepth, on that layer at its depth; null without one.
    // An id of 0 or more is given to the instance instead of the next one.
    CInstance* CreateInstanceOnLayer(float x, float y, CLayer* layer, int32_t object, int32_t id = -1);
    // The common linking steps of an instance made elsewhere: the root
    // container, the end of the active list, the id map, a layer.
    void AddInstance(CInstance* instance);
    // Takes an instance off its layer, out of whichever list holds it and
    // the id map, and out of the run; with release it is handed to the
    // collector.
    void DeleteInstance(CInstance* instance, bool release);
    // Takes a carried instance out of the room without destroying it: off
    // its layer unless it is on a UI layer, out of its list, the id map and
    // its object's lists; it lives on in the carried list.
    void RemoveCarriedInstance(CInstance* instance);
    // Destroys the instances marked destroyed (flag 1), after the queued
    // destructions of managed instances that are due.
    void RemoveMarkedInstances(RemoveMode mode);
    // A full rollback load starts without managed instances: each active
    // one is deleted at once, without events, its persistent flag cleared.
    void RemoveManagedInstances();
    // The clean-up event on each persistent instance of the active list.
    void CleanUpPersistentInstances();
    // Moves the instances whose deactivated flag changed between the two
    // lists: the reactivated ones to the end of the active list first, then
    // the deactivated ones to the end of the inactive list.
    void UpdateActivation();

    // ---- entering and leaving the running room ----
    // A persistent room entered again: its active instances come back to
    // their objects' lists and the id map, and every instance leaves the
    // collision tree until the trees are rebuilt.
    void ReenterInstances();
    // The creation events of a new copy, in creation order; the order is
    // emptied.
    void PerformCreationEvents();
    // The room's creation code, on a plain script object of its own, as
    // event (-1, -2, -1); nothing unless the room has both marker and code.
    void RunCreationCode();
    // Room end: the instances that move to the next room (on a UI layer, or
    // persistent and still alive) are appended to carried and taken out of
    // the room. A saved game's load carries only those on UI layers.
    void CollectCarriedInstances(std::vector<CInstance*>& carried, bool withPersistent = true);
    // A persistent room left: its live instances leave their objects' lists
    // and the id map but stay in the room for the next visit.
    void ParkInstances();
    // The clean-up event on each instance that is not destroyed, persistent
    // or on a UI layer (deactivated ones only on the inactive list), then
    // deletes every instance of both lists.
    void Clear();
    // The set of layers that carry an effect: no duplicates; a removal moves
    // the last id into the freed place.
    void AddFXLayer(int32_t layerId);
    void RemoveFXLayer(int32_t layerId);

    bool HasCreationCode() const { return m_hasCodeMarker && m_creationCode != nullptr; }
    const RoomInstanceRecord* InstanceRecord(int32_t i) const { return m_instanceRecords[i]; }

    std::string m_name;
    int32_t m_speed = 30;
    bool m_hasCodeMarker = false;     // the game has code
    CCode* m_creationCode = nullptr; // shared: the room code table owns it
    // Instance ids in the order their creation events run.
    std::vector<int32_t> m_creationOrder;
    // One pointer per record: into the data for loaded rooms, into the
    // owned block for copies that own their records.
    RoomInstanceRecord** m_instanceRecords = nullptr;
    int32_t m_instanceRecordCount = 0;
    bool m_ownsInstanceRecords = false; // set on copies made by Room_Duplicate
    bool m_recordBlockOwned = false;    // the pointer block is the room's to free
    const uint8_t* m_record = nullptr; // the room's record, or its own blank one
    uint8_t* m_blankRecord = nullptr;  // owned

    char* m_caption = nullptr; // owned; null for none
    int32_t m_width = 0;
    int32_t m_height = 0;
    bool m_persistent = false;
    bool m_viewsEnabled = false;
    bool m_clearViewportBackground = false;
    bool m_clearDisplayBuffer = false;
    CView m_views[ROOM_VIEW_COUNT];
    CInstanceList m_Active;
    CInstanceList m_Deactive;
    bool m_physicsEnabled = false;
    int32_t m_gravityX = 0, m_gravityY = 0;
    float m_pixelsToMetres = 0;
    CPhysicsWorld* m_physicsWorld = nullptr; // owned; null without physics

    // The layer registry (room/Room_Layers.h).
    CLayer* m_firstLayer = nullptr;
    CLayer* m_lastLayer = nullptr;
    int32_t m_layerCount = 0;
    CRoomIdMap<CLayer*> m_layerIds;
    CRoomIdMap<CLayerElement*> m_elementIds;
    CLayerElement* m_elementCache = nullptr;
    CRoomIdMap<CLayerInstanceElement*> m_instanceElements;
    std::vector<int32_t> m_sequenceElementIds; // each id once, in the order added
    void AddSequenceElementId(int32_t id);
    void RemoveSequenceElementId(int32_t id);
    std::vector<int32_t> m_fxLayerIds;

private:
    // Out of its list and the id map.
    void Unlink(CInstance* instance);
    void CreateRecordInstances();
    void CopyInstanceRecords(const CRoom* source);
    void ResetViews();
};

// The running room; null between rooms.
extern CRoom* g_RunRoom;

// A sprite's frames or masks changed: the instances of the running room
// whose collision mask it is get their boxes recomputed.
void Room_InvalidateSpriteMasks(int32_t spriteIndex);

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

// ---- deferred depth moves ----------------------------------------------------

// Instances whose depth was written since the last flush, in order; room for
// 32 at first, doubling when full.
extern InstanceArray g_PendingDepthChanges;
// Appends unless present.
void Room_QueueDepthChange(CInstance* instance);
// An instance that is released leaves the list.
void Room_ForgetDepthChange(CInstance* instance);
// The running room moves each listed instance to a layer of its depth
// (Layer_InstanceDepthChanged); the list is emptied.
void Room_FlushDepthChanges();
// A coordinate or depth held within -16000..16000.
float Room_ClampCoordinate(float value);

// The scratch instance that runs layer begin and end scripts; kept outside
// the room lists, null until made.
extern CInstance* g_LayerScriptInstance;

