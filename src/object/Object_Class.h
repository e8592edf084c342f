// Object definitions (CObject), their events (CEvent), the event key and the
// object table loaded from the OBJT chunk.
//
// Invariants, once Object_Load has returned:
//   - every parent chain is acyclic: a chain that would close a cycle is cut
//     at load and reported, so every walk over parents ends;
//   - each record's event map holds its own events and, under every key it
//     lacks, the CEvent of its nearest ancestor that has one (inheritance is
//     resolved once, so dispatch never walks the parent chain);
//   - a collision key (4, K) answers for every descendant of K for which the
//     record has no nearer collision event of its own;
//   - CEvent records and their code objects live until the process ends:
//     inherited entries share the ancestor's pointer, so no map frees them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/HashMap.h"
#include "platform/SLinkedList.h"

class CCode;
class CDataSpan;
class CInstance;

// Event types (the type's position in the OBJT record's event lists).
enum EventType : int32_t {
    EVENT_CREATE = 0,
    EVENT_DESTROY = 1,
    EVENT_ALARM = 2,
    EVENT_STEP = 3,
    EVENT_COLLISION = 4,
    EVENT_KEYBOARD = 5,
    EVENT_MOUSE = 6,
    EVENT_OTHER = 7,
    EVENT_DRAW = 8,
    EVENT_KEYPRESS = 9,
    EVENT_KEYRELEASE = 10,
    EVENT_CLEANUP = 12,
    EVENT_GESTURE = 13,
    EVENT_PRECREATE = 14,
};

// Numbers of the "other" events (type 7) the run and the sequences perform.
enum : int32_t {
    kOtherGameStart = 2,
    kOtherGameEnd = 3,
    kOtherRoomStart = 4,
    kOtherRoomEnd = 5,
    kOtherAnimationEnd = 7,
    kOtherEndOfPath = 8,
    kOtherBroadcastMessage = 76,
};

inline constexpr uint64_t Event_Key(int32_t type, int32_t number)
{
    return (uint64_t(uint32_t(type)) << 32) | uint32_t(number);
}
inline constexpr int32_t EventKey_Type(uint64_t key) { return int32_t(key >> 32); }
inline constexpr int32_t EventKey_Number(uint64_t key) { return int32_t(uint32_t(key)); }

// Object flags.
inline constexpr uint32_t OBJECTDEF_SOLID = 0x01;
inline constexpr uint32_t OBJECTDEF_VISIBLE = 0x02;
inline constexpr uint32_t OBJECTDEF_PERSISTENT = 0x04;
inline constexpr uint32_t OBJECTDEF_COLLISION_PAIR = 0x08; // set by the collision-pair build
inline constexpr uint32_t OBJECTDEF_TREE_ALLOWED = 0x10;   // instances may enter the collision trees
inline constexpr uint32_t OBJECTDEF_COLLISION_QUERIED = 0x20;
inline constexpr uint32_t OBJECTDEF_COLLISIONS_SPREAD = 0x40;
inline constexpr uint32_t OBJECTDEF_MANAGED = 0x80;

// One event of an object: the code it runs (null runs nothing, but the
// event still occupies its key) and the object whose data made it.
class CEvent {
public:
    CEvent(CCode* code, int32_t owner) : m_code(code), m_owner(owner) {}
    // The code object is not released: it belongs to the code list.
    ~CEvent() = default;
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Runs the code with the instance as self; dispatch calls it.
    void Execute(CInstance* self, CInstance* other);

    CCode* m_code;
    int32_t m_owner;
};

// The event map's key hash. Keys are (type << 32) | number; the low bit of
// the hash is forced so that no key masks to the empty-entry hash 0.
struct EventKeyTraits {
    static uint32_t Hash(uint64_t key) { return (uint32_t(key) * 0x9E3779B1u + uint32_t(key >> 32) * 0x85EBCA77u) | 1u; }
    static bool Equal(uint64_t a, uint64_t b) { return a == b; }
    static constexpr bool kCompareHashOnly = false;
    static constexpr bool kLongestProbeRule = true;
};
using EventMap = CHashMap<uint64_t, CEvent*, EventKeyTraits>;
using ObjectChildMap = CIntMap<class CObject*>;

class CObject {
public:
    explicit CObject(int32_t index);
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    CEvent* GetEvent(int32_t type, int32_t number);
    // Frees the old name; copies a non-empty text, else leaves no name.
    void SetName(const char* text);
    // Frees the old name and keeps the given allocated text.
    void TakeName(char* text);
    // Marks this object and its descendants as named by a collision query.
    void MarkCollisionTree();
    void InheritParentEvents();
    void InheritCollisionEvents();
    void SpreadCollisionEvent(CEvent* event, CObject* other);

    char* m_name = nullptr;
    CObject* m_parent = nullptr;
    ObjectChildMap m_children{4};
    EventMap m_events{8};
    float* m_physicsVertices = nullptr; // x, y pairs
    bool m_usesPhysics = false;
    bool m_sensor = false;
    bool m_awake = false;
    bool m_kinematic = false;
    int32_t m_shape = 0;
    int32_t m_group = 0;
    float m_density = 0;
    float m_restitution = 0;
    float m_linearDamping = 0;
    float m_angularDamping = 0;
    float m_friction = 0;
    int32_t m_vertexCount = 0;
    SLinkedList<CInstance> m_instances;          // whose object is exactly this one
    SLinkedList<CInstance> m_instancesRecursive; // of this object and every descendant
    uint32_t m_flags = OBJECTDEF_VISIBLE | OBJECTDEF_TREE_ALLOWED;
    int32_t m_spriteIndex = -1;
    int32_t m_depth = 0;
    int32_t m_parentIndex = -1;
    int32_t m_maskIndex = -1;
    int32_t m_index;
};

// Set by Object_Load when some object is managed (read by the collision pairs).
extern bool g_ObjectsManaged;

void Object_Init();
// Reads the OBJT chunk (offsets count from the first byte of the data file
// of fileSize bytes). False, with the load error reported, when a count,
// offset or text lies outside the chunk or the file, an event names a code
// index outside the compiled functions or a parent chain closes a cycle.
bool Object_Load(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize);
// Links parents and inherits events (run by Object_Load); false when a
// parent cycle was cut.
bool Object_LinkAll();
bool Object_Prepare();
void Object_Free();

CObject* Object_Get(int32_t index);
bool Object_Exists(int32_t index);
// OBJT slots plus the internal object.
int32_t Object_Count();
int32_t Object_InternalIndex();
// "<undefined>" without a record there; null for a record without a name.
const char* Object_GetName(int32_t index);
int32_t Object_FindByName(const char* name);
void Object_ListIndices(std::vector<int32_t>& indices);
bool Object_HasEvent(CObject* object, int32_t type, int32_t number);
// The code object of the action list at a file offset (int32 count, then
// action record offsets) into *code: null without actions or code. False
// when the load must fail: *outside then names what lies outside the file
// (for the caller to report), or stays as it was when a code index outside
// the code table was refused (already reported, naming the record by
// `record` and what follows, printf-style).
bool Object_ReadActionCode(const CDataSpan& file, uint32_t listOffset, CCode** code, const char** outside, const char* record, ...)
    __attribute__((format(printf, 5, 6)));
// Whether some ancestor (not the record itself) has the index.
bool Object_IsDescendantOf(CObject* object, int32_t index);
