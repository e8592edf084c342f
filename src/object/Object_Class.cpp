/*
 * Reads object definitions from the data file into a hash table and settles inheritance once, so
 * that finding an event later is a single map lookup. Object_Load inserts a record for each used
 * slot and fills it through ReadObject, ReadPhysics and ReadEvents. Object_LinkAll then ties
 * children to parents, copies inherited events down and spreads collision events over the
 * descendants of the other object. Linking has to wait for the whole table, because a parent may
 * sit in a later slot than its child. Records share CEvent pointers, which is why Object_Free
 * collects them into a set before deleting.
 */
#include "object/Object_Class.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "base/DataSpan.h"
#include "code/Code_Chunk.h"
#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/CompiledModule.h"
#include "platform/Console.h"
#include "platform/Hash.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"
#include "form/Form_Data.h"

bool g_ObjectsManaged = false;

namespace {

constexpr int32_t kObjectBuckets = 512;
constexpr int32_t kMaxParentIndex = 99999;
constexpr const char kInternalPrefix[] = "__ZBInternalObject__";
constexpr size_t kInternalPrefixLength = sizeof kInternalPrefix - 1;

CHash<CObject>* s_objects = nullptr;
int32_t s_objectCount = 0;
int32_t s_internalIndex = 0;

float ReadF32(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Every record in table (bucket) order.
template <typename Fn>
void ForEachObject(Fn fn)
{
    if (s_objects == nullptr) return;
    for (int32_t b = 0; b < s_objects->BucketCount(); ++b) {
        for (auto* node = s_objects->FirstNode(b); node != nullptr; node = node->next) fn(node->value);
    }
}

template <typename Map, typename Fn>
void ForEachEntry(Map& map, Fn fn)
{
    // The entry array is fetched once, so fn must not insert into the map being walked: growth
    // could leave this pointer stale.
    auto* entries = map.Entries();
    for (int32_t i = 0; i < map.Capacity(); ++i) {
        if (entries[i].IsUsed()) fn(entries[i].key, entries[i].value);
    }
}

bool IsCollisionKey(uint64_t key) { return EventKey_Type(key) == EVENT_COLLISION; }

bool FailObject(int32_t index, const char* what)
{
    Error_FailLoad("Error on load\nObject %d: %s lies outside the data file\n", index, what);
    return false;
}

constexpr uint32_t kObjectFieldsBytes = 36;
constexpr uint32_t kPhysicsFieldsBytes = 36;
constexpr uint32_t kPhysicsLaterFieldsBytes = 12; // friction, awake, kinematic

// The physics block: present from format version 6, friction, awake and
// kinematic from version 9. *at moves to where the event lists start.
bool ReadPhysics(CObject* object, const CDataSpan& file, uint32_t* at)
{
    const bool later = g_FormatVersion >= 9;
    if (!file.Holds(*at, kPhysicsFieldsBytes + (later ? kPhysicsLaterFieldsBytes : 0))) return FailObject(object->m_index, "the physics block");
    const uint8_t* p = file.At(*at);
    object->m_usesPhysics = ReadI32(p) != 0;
    object->m_sensor = ReadI32(p + 4) != 0;
    object->m_shape = ReadI32(p + 8);
    object->m_density = ReadF32(p + 12);
    object->m_restitution = ReadF32(p + 16);
    object->m_group = ReadI32(p + 20);
    object->m_linearDamping = ReadF32(p + 24);
    object->m_angularDamping = ReadF32(p + 28);
    object->m_vertexCount = ReadI32(p + 32);
    *at += kPhysicsFieldsBytes;
    if (later) {
        object->m_friction = ReadF32(p + 36);
        object->m_awake = ReadI32(p + 40) != 0;
        object->m_kinematic = ReadI32(p + 44) != 0;
        *at += kPhysicsLaterFieldsBytes;
    } else {
        object->m_friction = 0.2f;
        object->m_awake = true;
        object->m_kinematic = false;
    }
    if (object->m_vertexCount > 0) {
        // Widened to 64 bits before multiplying, so a huge count fails the bounds check instead of
        // wrapping to a small size. Three vertices take 3 * 2 * 4 = 24 bytes.
        const uint64_t bytes = uint64_t(object->m_vertexCount) * 2 * sizeof(float);
        if (!file.Holds(*at, bytes)) {
            object->m_vertexCount = 0;
            return FailObject(object->m_index, "the physics shape's vertices");
        }
        object->m_physicsVertices = static_cast<float*>(MEM_ALLOC(size_t(bytes)));
        std::memcpy(object->m_physicsVertices, file.At(*at), size_t(bytes));
        *at += uint32_t(bytes);
    }
    return true;
}

// A refused code index leaves its event without code and the load failed;
// the other events are still read. A bound that fails stops at once.
bool ReadEvents(CObject* object, const CDataSpan& file, uint32_t at)
{
    bool codeOk = true;
    uint32_t typeCount = 0;
    const uint8_t* lists = nullptr;
    if (!file.List(at, 4, &typeCount, &lists)) return FailObject(object->m_index, "the event list table");
    // The position in the outer table is the event type; each inner entry holds the event number,
    // with its action list 4 bytes further on.
    for (uint32_t type = 0; type < typeCount; ++type) {
        uint32_t entryCount = 0;
        const uint8_t* entries = nullptr;
        if (!file.List(ReadU32(lists + 4 * type), 4, &entryCount, &entries)) return FailObject(object->m_index, "an event list");
        for (uint32_t e = 0; e < entryCount; ++e) {
            const uint32_t entry = ReadU32(entries + 4 * e);
            if (!file.Holds(entry, 4)) return FailObject(object->m_index, "an event entry");
            const int32_t number = ReadI32(file.At(entry));
            CCode* code = nullptr;
            // Has to start out null on each round: it is how the test below tells data outside the
            // file, which stops the reading, from a refused code index, which does not.
            const char* outside = nullptr;
            if (!Object_ReadActionCode(file, entry + 4, &code, &outside, "OBJT: object %d (%s) event %u/%d", object->m_index,
                                       object->m_name != nullptr ? object->m_name : "", type, number)) {
                if (outside != nullptr) return FailObject(object->m_index, outside);
                codeOk = false;
            }
            const uint64_t key = Event_Key(int32_t(type), number);
            // A later entry with the same key wins; the earlier one is not
            // shared yet, so it can go now.
            if (auto* earlier = object->m_events.Find(key)) {
                delete earlier->value->m_code;
                delete earlier->value;
            }
            // Inserted even when code is null, so an event without code still occupies its key and
            // keeps an ancestor's event from being inherited. Type 4 with number 7 gives the key
            // 0x0000000400000007.
            object->m_events.Insert(key, new CEvent(code, object->m_index));
        }
    }
    return codeOk;
}

bool ReadObject(CObject* object, const CDataSpan& file, uint32_t at)
{
    if (!file.Holds(at, kObjectFieldsBytes)) return FailObject(object->m_index, "the object record");
    const uint8_t* record = file.At(at);
    const char* name = nullptr;
    if (!file.Text(ReadU32(record), &name)) return FailObject(object->m_index, "the name");
    object->SetName(name);
    // For example, 0x80000005 has bits 28..30 clear and becomes 5, while 0xFFFFFFFF has them set
    // and stays -1.
    int32_t sprite = ReadI32(record + 4);
    // Bit 31 means nothing unless bits 28..30 say the value is a negative index.
    if ((uint32_t(sprite) & 0x70000000u) == 0) sprite = int32_t(uint32_t(sprite) & 0x7FFFFFFFu);
    object->m_spriteIndex = sprite;
    // Clears as well as sets, because m_flags starts with OBJECTDEF_VISIBLE on and a zero in the
    // record has to turn it off.
    const auto setFlag = [object](int32_t value, uint32_t flag) {
        object->m_flags = value != 0 ? (object->m_flags | flag) : (object->m_flags & ~flag);
    };
    setFlag(ReadI32(record + 8), OBJECTDEF_VISIBLE);
    setFlag(ReadI32(record + 12), OBJECTDEF_MANAGED);
    setFlag(ReadI32(record + 16), OBJECTDEF_SOLID);
    object->m_depth = ReadI32(record + 20);
    setFlag(ReadI32(record + 24), OBJECTDEF_PERSISTENT);
    object->m_parentIndex = ReadI32(record + 28);
    object->m_maskIndex = ReadI32(record + 32);
    if ((object->m_flags & OBJECTDEF_MANAGED) != 0) g_ObjectsManaged = true;
    at += kObjectFieldsBytes;
    if (g_FormatVersion >= 6 && !ReadPhysics(object, file, &at)) return false;
    return ReadEvents(object, file, at);
}

// Whether the chain above `parent` reaches `object`; at most count steps,
// since a chain of distinct objects is never longer.
bool ChainReaches(const CObject* parent, const CObject* object)
{
    int32_t steps = 0;
    for (const CObject* p = parent; p != nullptr && steps <= s_objectCount; p = p->m_parent, ++steps) {
        if (p == object) return true;
    }
    return false;
}

// L1: parents, refusing a link that would close a cycle.
bool LinkParents()
{
    bool ok = true;
    ForEachObject([&ok](CObject* object) {
        const int32_t index = object->m_parentIndex;
        if (index < 0 || index > kMaxParentIndex) return;
        CObject* parent = Object_Get(index);
        if (parent == nullptr) return;
        // Tested before linking, so the links made so far never form a loop. If 1 names 2 and 2
        // names 1, and 1 is visited first, 1 gets its parent; for 2 the walk up from 1 then
        // reaches 2, and that link is refused.
        if (ChainReaches(parent, object)) {
            Error_FailLoad("Error on load\nObject %s (%d) has parent %d, which descends from it: the parent chain is a cycle\n",
                           object->m_name != nullptr ? object->m_name : "<unnamed>", object->m_index, index);
            object->m_parentIndex = -1;
            ok = false;
            return;
        }
        object->m_parent = parent;
        parent->m_children.Insert(object->m_index, object);
    });
    return ok;
}

} // namespace

// ---- CObject ------------------------------------------------------------------

CObject::CObject(int32_t index) : m_index(index) {}

CObject::~CObject()
{
    // Events are left alone here because other records may share them; Object_Free deletes them.
    MEM_FREE(m_name);
    MEM_FREE(m_physicsVertices);
}

CEvent* CObject::GetEvent(int32_t type, int32_t number)
{
    auto* entry = m_events.Find(Event_Key(type, number));
    return entry != nullptr ? entry->value : nullptr;
}

void CObject::SetName(const char* text)
{
    MEM_FREE(m_name);
    m_name = text != nullptr && text[0] != '\0' ? MemoryManager_StrDup(text) : nullptr;
}

void CObject::TakeName(char* text)
{
    MEM_FREE(m_name);
    m_name = text;
}

void CObject::MarkCollisionTree()
{
    if ((m_flags & (OBJECTDEF_COLLISION_PAIR | OBJECTDEF_COLLISION_QUERIED)) != 0) return;
    m_flags |= OBJECTDEF_COLLISION_QUERIED;
    ForEachEntry(m_children, [](int32_t, CObject* child) { child->MarkCollisionTree(); });
}

void CObject::InheritParentEvents()
{
    // Going from the nearest ancestor outwards and filling only missing keys lets the nearest
    // event win. The order in which objects are visited does not matter: events an ancestor has
    // already inherited are those this walk would reach anyway.
    for (CObject* ancestor = m_parent; ancestor != nullptr; ancestor = ancestor->m_parent) {
        ForEachEntry(ancestor->m_events, [this](uint64_t key, CEvent* event) {
            if (m_events.Find(key) == nullptr) m_events.Insert(key, event);
        });
    }
}

void CObject::SpreadCollisionEvent(CEvent* event, CObject* other)
{
    ForEachEntry(other->m_children, [this, event](int32_t, CObject* child) {
        const uint64_t key = Event_Key(EVENT_COLLISION, child->m_index);
        // A child that already has an entry stops this branch, since its descendants belong to
        // that nearer event. With 11 and 12 under 10, and 13 under 11, an event for 10 also goes
        // to 12, but if 11 has an entry, that one serves 11 and 13.
        if (m_events.Find(key) != nullptr) return;
        m_events.Insert(key, event);
        SpreadCollisionEvent(event, child);
    });
}

void CObject::InheritCollisionEvents()
{
    if ((m_flags & OBJECTDEF_COLLISIONS_SPREAD) != 0) return;
    // The parent must finish first: the last step copies its spread entries, and the recursion has
    // to end before the static scratch list below is cleared and filled.
    if (m_parent != nullptr) m_parent->InheritCollisionEvents();

    struct Gathered {
        CEvent* event;
        CObject* other;
    };
    static std::vector<Gathered> gathered = [] {
        std::vector<Gathered> scratch;
        scratch.reserve(256);
        return scratch;
    }();
    gathered.clear();
    // Gathered first and spread afterwards, because spreading inserts into m_events, the very map
    // this walk goes through. Others without children have nothing to spread to.
    ForEachEntry(m_events, [](uint64_t key, CEvent* event) {
        if (!IsCollisionKey(key)) return;
        CObject* other = Object_Get(EventKey_Number(key));
        if (other != nullptr && other->m_children.Used() > 0) gathered.push_back({event, other});
    });
    for (const Gathered& g : gathered) SpreadCollisionEvent(g.event, g.other);

    if (m_parent != nullptr) {
        // Adds what the parent gained from its own spreading, which InheritParentEvents ran too
        // early to see. Entries already here are nearer and stay.
        ForEachEntry(m_parent->m_events, [this](uint64_t key, CEvent* event) {
            if (!IsCollisionKey(key) || !Object_Exists(EventKey_Number(key))) return;
            if (m_events.Find(key) == nullptr) m_events.Insert(key, event);
        });
    }
    // While this is set, later calls return at once, so collision events added afterwards are not
    // spread.
    m_flags |= OBJECTDEF_COLLISIONS_SPREAD;
}

// ---- the object table ---------------------------------------------------------

void Object_Init()
{
    Object_Free();
    s_objects = new CHash<CObject>(kObjectBuckets);
    s_objectCount = 0;
}

bool Object_Load(const uint8_t* chunk, uint32_t length, const uint8_t* dataFile, int64_t fileSize)
{
    if (s_objects == nullptr) Object_Init();
    const uint32_t slots = length >= 4 ? ReadU32(chunk) : 0;
    // The count takes 4 bytes and each offset 4, so a 12-byte chunk holds at most (12 - 4) / 4 = 2
    // objects. Dividing the length rather than multiplying the count avoids overflow. A chunk
    // under 4 bytes counts as zero slots and passes.
    if (slots > (length - 4) / 4) {
        Error_FailLoad("Error on load\nOBJT: %u objects do not fit the chunk of %u bytes\n", slots, length);
        return false;
    }
    const CDataSpan file(dataFile, fileSize);
    s_objectCount = int32_t(slots);
    bool ok = true;
    for (uint32_t i = 0; i < slots; ++i) {
        const uint32_t offset = ReadU32(chunk + 4 + 4 * i);
        // A zero offset is an empty slot; its index is skipped, not reused, so later objects keep
        // theirs.
        if (offset == 0) continue;
        CObject* object = new CObject(int32_t(i));
        // Entered before reading, so a record that fails is still held by the table and freed with
        // it. The loop goes on after a failure, with the result already false.
        s_objects->Insert(int32_t(i), object);
        if (!ReadObject(object, file, offset)) ok = false;
    }
    if (!Object_LinkAll()) ok = false;

    // Made after linking, so the internal object takes no part in inheritance. With 3 slots it
    // gets index 3 and the name __ZBInternalObject__3, and the count becomes 4.
    CObject* internal = new CObject(s_objectCount);
    // Room for the prefix, its terminating zero and the longest int32, the 11 characters of
    // -2147483648.
    char name[sizeof kInternalPrefix + 12];
    std::snprintf(name, sizeof name, "%s%d", kInternalPrefix, s_objectCount);
    internal->SetName(name);
    s_objects->Insert(s_objectCount, internal);
    s_internalIndex = s_objectCount;
    s_objectCount += 1;
    return ok;
}

bool Object_LinkAll()
{
    const bool ok = LinkParents();
    const int64_t start = Timing_GetTime();
    // Parent events go down through the whole table before any collision spreading, which has to
    // see inherited collision events as well.
    ForEachObject([](CObject* object) { object->InheritParentEvents(); });
    ForEachObject([](CObject* object) { object->InheritCollisionEvents(); });
    g_OutputConsole.Output("Collision Event time(microsecs)=%ld\n", long(Timing_GetTime() - start));
    return ok;
}

bool Object_Prepare() { return true; }

void Object_Free()
{
    if (s_objects == nullptr) return;
    // Inherited entries share their ancestor's CEvent, so each event (and
    // its code) is deleted once, after every map has been seen.
    std::unordered_set<CEvent*> events;
    ForEachObject([&events](CObject* object) {
        ForEachEntry(object->m_events, [&events](uint64_t, CEvent* event) { events.insert(event); });
    });
    for (CEvent* event : events) {
        delete event->m_code;
        delete event;
    }
    CObject* internal = s_objects->Find(s_internalIndex);
    if (internal != nullptr) s_objects->Delete(s_internalIndex, HASH_OWNERSHIP_DELETE);
    ForEachObject([](CObject* object) { delete object; });
    delete s_objects;
    s_objects = nullptr;
    s_objectCount = 0;
    s_internalIndex = 0;
    g_ObjectsManaged = false;
}

CObject* Object_Get(int32_t index) { return s_objects != nullptr ? s_objects->Find(index) : nullptr; }

bool Object_Exists(int32_t index) { return Object_Get(index) != nullptr; }

int32_t Object_Count() { return s_objectCount; }

int32_t Object_InternalIndex() { return s_internalIndex; }

const char* Object_GetName(int32_t index)
{
    const CObject* object = Object_Get(index);
    return object != nullptr ? object->m_name : "<undefined>";
}

int32_t Object_FindByName(const char* name)
{
    int32_t found = -1;
    ForEachObject([&](CObject* object) {
        // The walk cannot stop early, so found < 0 keeps the first match, which in bucket order
        // need not be the lowest index.
        if (found < 0 && object->m_name != nullptr && name != nullptr && std::strcmp(object->m_name, name) == 0) found = object->m_index;
    });
    return found;
}

void Object_ListIndices(std::vector<int32_t>& indices)
{
    ForEachObject([&indices](CObject* object) {
        if (object->m_name != nullptr && std::strncmp(object->m_name, kInternalPrefix, kInternalPrefixLength) != 0)
            indices.push_back(object->m_index);
    });
}

// Also true for inherited events and for those without code; object must not be null.
bool Object_HasEvent(CObject* object, int32_t type, int32_t number) { return object->m_events.Find(Event_Key(type, number)) != nullptr; }

bool Object_IsDescendantOf(CObject* object, int32_t index)
{
    for (const CObject* ancestor = object->m_parent; ancestor != nullptr; ancestor = ancestor->m_parent) {
        if (ancestor->m_index == index) return true;
    }
    return false;
}

// Only the first action is used; its code index sits at offset 32 of the
// action record.
bool Object_ReadActionCode(const CDataSpan& file, uint32_t listOffset, CCode** code, const char** outside, const char* record, ...)
{
    constexpr uint32_t kCodeIndexAt = 32;
    *code = nullptr;
    uint32_t count = 0;
    const uint8_t* actions = nullptr;
    if (!file.Holds(listOffset, 4)) return *outside = "an action list", false;
    // The sign is tested before List takes the count as unsigned, so -1 means no actions rather
    // than 4294967295 of them.
    if (ReadI32(file.At(listOffset)) <= 0) return true;
    if (!file.List(listOffset, 4, &count, &actions)) return *outside = "an action list", false;
    const uint32_t action = ReadU32(actions);
    if (!file.Holds(action, kCodeIndexAt + 4)) return *outside = "an action record", false;
    const int32_t codeIndex = ReadI32(file.At(action + kCodeIndexAt));
    // Having no code is a success with *code left null, and the index is not checked while code
    // objects cannot be made.
    if (codeIndex == -1 || !Code_CanMakeObjects()) return true;
    va_list args;
    va_start(args, record);
    const bool inside = Code_CheckRecordIndexV(codeIndex, record, args);
    va_end(args);
    if (!inside) return false;
    *code = new CCode(codeIndex, 0);
    return true;
}
