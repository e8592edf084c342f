// Rooms: the room assets of the ROOM chunk and the running rooms made from
// them.
//
// Least form of the room subsystem: a room asset carries its name, size,
// speed, persistent flag, creation code, instance records and creation
// order; views, layers, tiles, physics settings and sequences are not read
// yet. The running room holds its active and inactive instance lists and its
// creation order.
//
// Invariants:
//   - an instance is on at most one of a room's two lists, linked through
//     its m_roomNext and m_roomPrev; it is on the inactive list exactly when
//     it carries INSTANCE_ON_INACTIVE_LIST;
//   - an instance record is only ever read inside the loaded data block: a
//     record or list whose offset runs past the end of the file fails the
//     load;
//   - room assets live from the ROOM chunk's load to Room_FreeAll; running
//     rooms are separate objects (the run's room list owns them).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CCode;
class CInstance;
class CPhysicsWorld;

// The running room; also the room whose creation code runs (event type -2).
extern int32_t g_RoomIndex;

// The room's name, "<undefined>" when out of range or the slot is empty.
const char* Room_GetName(int32_t index);
// Names for rooms without assets (tests of the error texts).
void Room_SetNames(std::vector<std::string> names);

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

class CRoom {
public:
    // Instances are not touched here: the run clears a running room before
    // it deletes it.
    CRoom() = default;
    ~CRoom() = default;
    CRoom(const CRoom&) = delete;
    CRoom& operator=(const CRoom&) = delete;

    // Settings of the asset: copies name, size, speed, persistence and the
    // creation code (shared), and takes over the asset's creation order when
    // it has one. Instances are made by CreateInstances.
    void CopyFromAsset(const CRoom* asset);
    // Makes an instance for every record of the asset that names an object
    // and whose id is not in skipIds; each joins the active list and the id
    // map. Without a creation order of its own, the room's creation order
    // becomes the ids in record order.
    void CreateInstances(const CRoom* asset, const std::vector<int32_t>& skipIds);
    // The common linking steps of an instance made elsewhere: the root
    // container, the end of the active list, the id map.
    void AddInstance(CInstance* instance);
    // Unlinks an instance from whichever list holds it and from the id map;
    // with release it is handed to the collector.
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
    int32_t m_width = 640;
    int32_t m_height = 480;
    int32_t m_speed = 30;
    bool m_persistent = false;
    bool m_hasCodeMarker = false; // the game has code
    CCode* m_creationCode = nullptr; // shared: the room code table owns it
    CInstanceList m_Active;
    CInstanceList m_Deactive;
    // Instance ids in the order their creation events run.
    std::vector<int32_t> m_creationOrder;
    const RoomInstanceRecord* const* m_instanceRecords = nullptr; // into the asset's own table
    int32_t m_instanceRecordCount = 0;
    CPhysicsWorld* m_physicsWorld = nullptr; // null without physics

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
bool Room_Exists(int32_t index);
// The first room of the play order (the general chunk's room order); -1
// when the order is empty.
int32_t Room_First();
// Nothing to prepare on this platform.
bool Room_Prepare();

// Moves each instance of the pending-activation set between the running
// room's lists and its object lists, then empties the set.
void Room_ActivationUpdate();

// The scratch instances that run layer begin and end scripts and serve as
// self for camera callbacks; kept outside the room lists, null until made.
extern CInstance* Layer_ScriptInstance;
extern CInstance* Camera_ScriptInstance;
