/*
 * Implements the script-visible lists and maps, the collector proxy that containers share, and the
 * services that engine code calls by index. Values enter a container through Store, which creates
 * a proxy once a collectable value arrives, so that the collector can mark the contents. A slot
 * may carry a mark saying that its number is the index of another map or list; clearing the
 * container then destroys that one too, with stamps and busy flags stopping rings. Maps made from
 * a DsMapShape are recycled with their keys in place. The global tables are guarded by DsLock,
 * which nested calls take again on the same thread.
 */
#include "support/Support_Data_Structures.h"

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "base/Checksum.h"
#include "base/Common.h"
#include "code/Code_Error.h"
#include "code/Code_Operators.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "object/Object_Lists.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

// The tolerance given to Value_Compare by searches, map lookups and sorting alike, so changing it
// affects them all.
double g_DsPrecision = 1e-8;
// qsort passes no context to its comparator, so CDS_List::Sort leaves the direction here: 1
// ascending, -1 descending.
int32_t g_DsSortDirection = 1;

double Ds_SetPrecision(double x)
{
    g_DsPrecision = std::fabs(x);
    return g_DsPrecision;
}

namespace {

constexpr int32_t kGrowthStep = 16;
// FindNode picks a bucket by masking with BucketCount() - 1, which needs a power of two.
constexpr int32_t kDefaultBuckets = 256;

// The destroy stamps of nested destroys: each destroyed structure takes a
// fresh counter value as its kind's current stamp.
uint32_t s_stampCounter = 1;
uint32_t s_currentMapStamp = 1;
uint32_t s_currentListStamp = 1;

} // namespace

// Slots gained by growing have undefined contents; callers zero them before use. Slots lost by
// shrinking must have been released already, as nothing is freed here but the block itself.
RValue* Ds_ResizeSlots(RValue* items, int32_t slots)
{
    if (slots <= 0) {
        MEM_FREE(items);
        return nullptr;
    }
    return static_cast<RValue*>(MEM_REALLOC(items, sizeof(RValue) * size_t(slots)));
}

// The reset after Value_Free leaves no stale pointer in the payload, so the slot can be
// overwritten or moved afterwards.
void Ds_ReleaseSlot(RValue* slot)
{
    Value_Free(slot);
    slot->payload = 0;
    slot->flags = 0;
    slot->kind = VALUE_UNDEFINED;
}

// Overwrites without releasing, so it is meant for fresh memory, for released slots and for
// leftover bit copies of a value that was moved. An empty or reversed range does nothing.
void Ds_ZeroSlots(RValue* items, int32_t from, int32_t to)
{
    if (to > from) std::memset(static_cast<void*>(items + from), 0, sizeof(RValue) * size_t(to - from));
}

namespace {

bool IsCollectable(const RValue* value) { return Value_IsCollectedKind(Value_Kind(value)); }

} // namespace

int Ds_CompareSlots(const void* a, const void* b)
{
    return Value_Compare(static_cast<const RValue*>(a), static_cast<const RValue*>(b), g_DsPrecision, false) * g_DsSortDirection;
}

// ---- proxy ---------------------------------------------------------------------

DS_GCProxy::DS_GCProxy(int32_t containerKind, CDS_Container* container)
    : ZBObjectBase(0, int32_t(VALUE_UNSET)), m_containerKind(containerKind), m_container(container)
{
    RegisterAs(OBJECT_KIND_CONTAINER);
    GC_AddToRootContainer(this);
}

// Reports the values of the container to the collector, with this proxy as their holder. When the
// base class answers false the contents are not walked. After DetachProxy the kind is DS_KIND_NONE
// and no case below touches the container pointer.
bool DS_GCProxy::Mark(uint32_t* bitmap, int32_t bitCount)
{
    if (!ZBObjectBase::Mark(bitmap, bitCount)) return false;
    auto markRange = [this](const RValue* items, int32_t from, int32_t to) {
        for (int32_t i = from; i < to; ++i) GC_MarkValue(&items[i], this);
    };
    switch (m_containerKind) {
    case DS_KIND_MAP:
        static_cast<CDS_Map*>(m_container)->ForEach([this](CDS_MapEntry* entry) {
            GC_MarkValue(&entry->key, this);
            GC_MarkValue(&entry->value, this);
        });
        break;
    case DS_KIND_LIST: {
        auto* list = static_cast<CDS_List*>(m_container);
        markRange(list->m_items, 0, list->m_count);
        break;
    }
    case DS_KIND_STACK: {
        auto* stack = static_cast<CDS_Stack*>(m_container);
        markRange(stack->m_items, 0, stack->m_count);
        break;
    }
    // The live part of a queue starts at m_head, not at 0.
    case DS_KIND_QUEUE: {
        auto* queue = static_cast<CDS_Queue*>(m_container);
        markRange(queue->m_items, queue->m_head, queue->m_end);
        break;
    }
    case DS_KIND_GRID: {
        auto* grid = static_cast<CDS_Grid*>(m_container);
        if (grid->m_cells != nullptr) markRange(grid->m_cells, 0, grid->m_width * grid->m_height);
        break;
    }
    // Priorities are script values as well, so both parallel arrays are marked.
    case DS_KIND_PRIORITY: {
        auto* priority = static_cast<CDS_Priority*>(m_container);
        markRange(priority->m_values, 0, priority->m_count);
        markRange(priority->m_priorities, 0, priority->m_count);
        break;
    }
    default: break;
    }
    return true;
}

void DS_GCProxy::Free(bool keepMap) { Object_FreeAndDelete(this, keepMap); }

void DS_GCProxy::ThreadFree(bool keepMap, GCReleaseBatch* batch) { Object_DeleteAfterMembers(this, keepMap, batch); }

// ---- container base ----------------------------------------------------------------

void CDS_Container::EnsureProxy(bool collectable)
{
    // Made on the first collectable value and kept even if that value is later removed;
    // DetachProxy ends it.
    if (m_proxy == nullptr && collectable) m_proxy = new DS_GCProxy(m_kind, this);
}

void CDS_Container::EnsureProxyLike(const CDS_Container& source) { EnsureProxy(source.m_proxy != nullptr); }

// The way a value gets into a slot. The proxy is made before the assignment and held as a root
// while it runs, so the contents stay reachable if the collector runs meanwhile. It also clears
// m_unchanged, which withdraws the shortcut in CDS_Map::EmptyForReuse.
void CDS_Container::Store(RValue* slot, const RValue* value)
{
    m_unchanged = false;
    const bool collectable = IsCollectable(value);
    // Without a proxy and a value the collector sees there is nothing to
    // make or root: the common case of numbers and strings.
    if (m_proxy == nullptr && !collectable) {
        Value_Assign(slot, value);
        return;
    }
    EnsureProxy(collectable);
    RootScope root(*this);
    Value_Assign(slot, value);
}

// Copies `slots` slots, the source's whole capacity and not just its count, so `from` must be that
// long. Only the first `used` old slots are released, and nested marks on them are not followed.
// With 0 slots the block is freed and items becomes null.
void CDS_Container::CopySlotBlock(RValue*& items, int32_t used, const RValue* from, int32_t slots)
{
    for (int32_t i = 0; i < used; ++i) Ds_ReleaseSlot(&items[i]);
    items = Ds_ResizeSlots(items, slots);
    Ds_ZeroSlots(items, 0, slots);
    for (int32_t i = 0; i < slots; ++i) Store(&items[i], &from[i]);
}

// The proxy belongs to the collector and may outlive the container, so its link back is cut before
// it is released; a later Mark then finds nothing to walk.
void CDS_Container::DetachProxy()
{
    if (m_proxy == nullptr) return;
    m_proxy->m_containerKind = DS_KIND_NONE;
    m_proxy->m_container = nullptr;
    GC_ReleaseObject(m_proxy);
    m_proxy = nullptr;
}

// Belongs with moving the contents: the proxy must point at the container that now holds the
// values. Both containers have to be of the same kind, since m_containerKind is not changed.
void CDS_Container::AdoptProxy(CDS_Container& other)
{
    DetachProxy();
    m_proxy = other.m_proxy;
    other.m_proxy = nullptr;
    if (m_proxy != nullptr) m_proxy->m_container = this;
}

// Remembers whether it pushed, so the destructor pops exactly what was pushed even if the proxy
// changes in between. Scopes must end in reverse order, as the pop takes the newest root.
CDS_Container::RootScope::RootScope(const CDS_Container& container) : m_pushed(container.m_proxy != nullptr)
{
    if (m_pushed) GC_PushRoot(container.m_proxy);
}

CDS_Container::RootScope::~RootScope()
{
    if (m_pushed) GC_PopRoots(1);
}

// ---- nested destroy ---------------------------------------------------------------

namespace {

// Every shape that made a map, newest first.
DsMapShape* s_shapes = nullptr;

// Keeps a map made from a shape for the shape's next map, when it still
// holds exactly the shape's keys and the cache has room; its values go now.
bool RecycleMap(CDS_Map* map)
{
    DsMapShape* shape = map->m_shape;
    if (shape == nullptr || shape->cachedCount == DsMapShape::kMaxCached || !map->EmptyForReuse(*shape)) return false;
    // A nested destroy may have stamped the map. Left in place, that stamp could make
    // Ds_DestroyNested skip the map in its next life.
    map->m_stamp = 0;
    map->m_nextCached = shape->cached;
    shape->cached = map;
    ++shape->cachedCount;
    return true;
}

// The cached maps hold no values but texts kept for the refill: their
// keys, tables and those texts go.
void FreeCachedMaps()
{
    for (DsMapShape* shape = s_shapes; shape != nullptr; shape = shape->nextShape) {
        while (CDS_Map* map = shape->cached) {
            // The link is read before the map is deleted.
            shape->cached = map->m_nextCached;
            map->Destroy();
            delete map;
        }
        shape->cachedCount = 0;
    }
}

} // namespace

// Answers false for an empty index and for a map that is being cleared right now. A map that fits
// its shape goes to the shape's cache instead of being freed.
bool DsMap_DestroyAt(int32_t index)
{
    DsLock lock;
    CDS_Map* map = g_DsMaps.At(index);
    if (map == nullptr || map->m_busy) return false;
    // The index is emptied before the values go, so a nested mark that leads back here finds no
    // map.
    g_DsMaps.Empty(index);
    if (RecycleMap(map)) return true;
    map->Destroy();
    delete map;
    return true;
}

bool DsList_DestroyAt(int32_t index)
{
    DsLock lock;
    CDS_List* list = g_DsLists.At(index);
    if (list == nullptr || list->m_busy) return false;
    g_DsLists.Empty(index);
    delete list;
    return true;
}

// Destroys the map or list whose index a marked value holds. The structure takes a fresh stamp
// that is also the current one, so a second mark met at once is turned away: with the counter at
// 1, a map stamped 0 passes, both become 2, and 2 >= 2 returns. After deeper destroys have raised
// the current stamp, the emptied index does the same job.
void Ds_DestroyNested(const RValue* value)
{
    const int32_t index = Value_ToInt32(value);
    if ((value->kind & DS_MARK_MAP) != 0) {
        CDS_Map* map = g_DsMaps.At(index);
        if (map == nullptr || map->m_stamp >= s_currentMapStamp) return;
        s_currentMapStamp = ++s_stampCounter;
        map->m_stamp = s_currentMapStamp;
        DsMap_DestroyAt(index);
    } else if ((value->kind & DS_MARK_LIST) != 0) {
        CDS_List* list = g_DsLists.At(index);
        if (list == nullptr || list->m_stamp >= s_currentListStamp) return;
        s_currentListStamp = ++s_stampCounter;
        list->m_stamp = s_currentListStamp;
        DsList_DestroyAt(index);
    }
}

namespace {

// A value whose kind word carries a nested mark.
bool IsMarked(const RValue* value) { return (value->kind & (DS_MARK_MAP | DS_MARK_LIST)) != 0; }

// The clear of a list or map marks it busy, so a ring of marks that leads
// back to it skips it.
class BusyScope {
public:
    // The earlier state is kept and put back, so an inner scope on the same container does not end
    // the outer one's protection.
    explicit BusyScope(bool& busy) : m_busy(busy), m_was(busy) { m_busy = true; }
    ~BusyScope() { m_busy = m_was; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    bool& m_busy;
    bool m_was;
};

} // namespace

// ---- list -----------------------------------------------------------------------------

CDS_List::~CDS_List()
{
    Clear();
    MEM_FREE(m_items);
    m_items = nullptr;
    DetachProxy();
}

// Expects more slots than the present capacity; only the part past the old capacity is zeroed, as
// the rest holds live values.
void CDS_List::Grow(int32_t slots)
{
    m_items = Ds_ResizeSlots(m_items, slots);
    Ds_ZeroSlots(m_items, m_capacity, slots);
    m_capacity = slots;
}

// Capacity grows by 16 slots while small and by an eighth from 128 on: 112, 128, 144, 162. The
// value must lie outside this list's own block, because Grow may move it.
void CDS_List::Add(const RValue* value)
{
    if (m_count >= m_capacity) Grow(m_count + (m_capacity < 128 ? kGrowthStep : m_capacity / 8));
    Store(&m_items[m_count], value);
    ++m_count;
}

// An index equal to the count appends; one outside 0..count is ignored without an error.
void CDS_List::Insert(int32_t index, const RValue* value)
{
    if (index < 0 || index > m_count) return;
    if (m_count >= m_capacity) Grow(m_count + kGrowthStep);
    std::memmove(static_cast<void*>(&m_items[index + 1]), &m_items[index], sizeof(RValue) * size_t(m_count - index));
    // After the move this slot still has the bits of the value now at index + 1. They are wiped,
    // not released, so that the value keeps a single holder.
    m_items[index].payload = 0;
    m_items[index].flags = 0;
    m_items[index].kind = VALUE_UNSET;
    Store(&m_items[index], value);
    ++m_count;
}

// The value is only released: a map or list it marks is not destroyed, unlike in Clear.
void CDS_List::Delete(int32_t index)
{
    if (index < 0 || index >= m_count) return;
    Ds_ReleaseSlot(&m_items[index]);
    std::memmove(static_cast<void*>(&m_items[index]), &m_items[index + 1], sizeof(RValue) * size_t(m_count - index - 1));
    // The last slot is a bit copy of the value that moved down, so it is zeroed without a release.
    Ds_ZeroSlots(m_items, m_count - 1, m_count);
    --m_count;
}

// Writing past the end lengthens the list, and the slots between hold zeroed values. With 3 items
// and 16 slots, index 20 makes the count 21 and the capacity 37. The old value is copied to
// `previous` before it is overwritten.
RValue* CDS_List::Set(int32_t index, const RValue* value, RValue* previous)
{
    if (index < 0) {
        RaiseScriptError("DS_LIST index is negative (%d)\n", index);
        return nullptr;
    }
    // Raised before the capacity test, so that the growth covers the index itself.
    if (index >= m_count) m_count = index + 1;
    if (m_count >= m_capacity) Grow(m_count + kGrowthStep);
    if (previous != nullptr) Value_Assign(previous, &m_items[index]);
    Store(&m_items[index], value);
    return previous;
}

void CDS_List::Replace(int32_t index, const RValue* value)
{
    if (index < 0 || index >= m_count) {
        RaiseScriptError("ds_list_replace :: Trying to access an out-of-bounds index [| %d]", index);
        return;
    }
    Ds_ReleaseSlot(&m_items[index]);
    Store(&m_items[index], value);
}

// A linear search that returns the first item equal within g_DsPrecision, or -1.
int32_t CDS_List::FindIndex(const RValue* value) const
{
    for (int32_t i = 0; i < m_count; ++i)
        if (Value_Compare(&m_items[i], value, g_DsPrecision, false) == 0) return i;
    return -1;
}

void CDS_List::Clear()
{
    DsLock lock;
    BusyScope busy(m_busy);
    for (int32_t i = 0; i < m_count; ++i) {
        // Must precede the release, which wipes both the mark and the index.
        if (IsMarked(&m_items[i])) Ds_DestroyNested(&m_items[i]);
        Ds_ReleaseSlot(&m_items[i]);
    }
    // The block is kept for reuse, and Set relies on zeroed slots past the count when it skips
    // over some.
    Ds_ZeroSlots(m_items, 0, m_capacity);
    m_count = 0;
    DetachProxy();
}

// A null source empties the list, and assigning a list to itself does nothing. Otherwise the
// capacity is taken over along with the items.
void CDS_List::Assign(const CDS_List* source)
{
    if (source == nullptr) {
        Clear();
        return;
    }
    if (source == this) return;
    EnsureProxyLike(*source);
    CopySlotBlock(m_items, m_count, source->m_items, source->m_capacity);
    m_count = source->m_count;
    m_capacity = source->m_capacity;
}

// The order of items that compare equal is not defined, since qsort is not stable.
void CDS_List::Sort(bool ascending)
{
    if (m_count < 2) return;
    g_DsSortDirection = ascending ? 1 : -1;
    std::qsort(m_items, size_t(m_count), sizeof(RValue), Ds_CompareSlots);
}

void CDS_List::Shuffle()
{
    if (m_count == 0) return;
    // Eight random swaps per item. The count is 64-bit because 300 million items already give 2.4
    // billion swaps, more than an int32_t holds.
    for (int64_t n = int64_t(m_count) * 8; n > 0; --n) {
        const uint32_t i = Random_IntBelow(m_count);
        const uint32_t j = Random_IntBelow(m_count);
        // A plain bit swap is enough: each value still sits in exactly one slot, so no reference
        // changes.
        const RValue swap = m_items[i];
        m_items[i] = m_items[j];
        m_items[j] = swap;
    }
}

// Takes over the block without copying values and leaves the other list empty but usable.
void CDS_List::AdoptStorage(CDS_List& other)
{
    Clear();
    MEM_FREE(m_items);
    m_items = other.m_items;
    m_count = other.m_count;
    m_capacity = other.m_capacity;
    other.m_items = nullptr;
    other.m_count = 0;
    other.m_capacity = 0;
    AdoptProxy(other);
}

// ---- map --------------------------------------------------------------------------------

uint32_t DsMap_HashKey(const RValue* key)
{
    switch (Value_Kind(key)) {
    case VALUE_REAL: return CRC32_Buffer(&key->real, sizeof(double));
    case VALUE_STRING: {
        const char* text = key->str != nullptr ? key->str->text : nullptr;
        return text != nullptr && *text != '\0' ? CRC32_String(text) : 0xFFFFFFFFu;
    }
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_MATRIX:
    case VALUE_ACCESSOR: return CRC32_Buffer(&key->payload, sizeof(uint64_t));
    case VALUE_UNDEFINED:
    case VALUE_UNSET: return 0;
    default: {
        const double real = Value_ToReal(key);
        return CRC32_Buffer(&real, sizeof(double));
    }
    }
}

namespace {

int32_t KeyHash(const RValue* key) { return int32_t(DsMap_HashKey(key)); }

} // namespace

CDS_Map::CDS_Map() : CDS_Container(DS_KIND_MAP)
{
    CRC32_InitTable();
    m_table = new Table(kDefaultBuckets);
}

CDS_Map::CDS_Map(int32_t buckets) : CDS_Container(DS_KIND_MAP) { m_table = new Table(buckets < 1 ? 1 : buckets); }

CDS_Map::~CDS_Map() { Destroy(); }

// The full hash has to match as well as the comparison. Two reals within g_DsPrecision but with
// different bits, such as 1.0 and 1.0 + 1e-9, therefore remain separate keys.
CDS_Map::Table::Node* CDS_Map::FindNode(const RValue* key) const
{
    if (m_table == nullptr) return nullptr;
    const int32_t hash = KeyHash(key);
    for (Table::Node* node = m_table->FirstNode(int32_t(uint32_t(hash) & uint32_t(m_table->BucketCount() - 1))); node != nullptr;
         node = node->next)
        if (node->key == hash && Value_Compare(&node->value->key, key, g_DsPrecision, false) == 0) return node;
    return nullptr;
}

CDS_MapEntry* CDS_Map::Find(const RValue* key) const
{
    Table::Node* node = FindNode(key);
    return node != nullptr ? node->value : nullptr;
}

// Does not look for a duplicate. Add and Set search first, and Assign fills an emptied map from
// one whose keys are already distinct.
void CDS_Map::AppendEntry(const RValue* key, const RValue* value)
{
    EnsureProxy(IsCollectable(key) || IsCollectable(value));
    auto* entry = static_cast<CDS_MapEntry*>(MEM_ALLOC(sizeof(CDS_MapEntry)));
    Store(&entry->key, key);
    Store(&entry->value, value);
    m_table->Insert(KeyHash(key), entry);
}

// An existing key keeps its old value and the answer is false; Replace and Set are the ones that
// overwrite.
bool CDS_Map::Add(const RValue* key, const RValue* value)
{
    if (Find(key) != nullptr) return false;
    AppendEntry(key, value);
    return true;
}

// A non-null text wins over the number. The map holds its own references after Add, so both
// temporaries are freed whether or not the key was new.
bool CDS_Map::AddKeyValue(const char* key, double real, const char* text)
{
    RValue k, v;
    Value_InitStringCopy(&k, key);
    if (text != nullptr) Value_InitStringCopy(&v, text);
    else Value_InitReal(&v, real);
    const bool added = Add(&k, &v);
    Value_Free(&k);
    Value_Free(&v);
    return added;
}

// The answer tells whether the key existed; on false the pair was added.
bool CDS_Map::Replace(const RValue* key, const RValue* value)
{
    CDS_MapEntry* entry = Find(key);
    if (entry == nullptr) {
        Add(key, value);
        return false;
    }
    Store(&entry->value, value);
    return true;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* previous)
{
    // Value_Kind gives the kind without the nested marks, so a marked number is judged as a
    // number.
    const uint32_t kind = Value_Kind(key);
    const bool refused = kind > VALUE_REF || kind == VALUE_VEC3 || kind == VALUE_VEC4 || kind == VALUE_MATRIX || kind == VALUE_ACCESSOR ||
                         kind == VALUE_NULL || kind == VALUE_ITERATOR;
    if (refused) {
        RaiseScriptError("Illegal key type for ds_map");
        return;
    }
    CDS_MapEntry* entry = Find(key);
    if (entry == nullptr) {
        if (previous != nullptr) Value_Assign(previous, value);
        AppendEntry(key, value);
        return;
    }
    // Copied out before the stores below overwrite the entry.
    if (previous != nullptr) Value_Assign(previous, &entry->value);
    EnsureProxy(IsCollectable(key) || IsCollectable(value));
    Store(&entry->key, key);
    Store(&entry->value, value);
}

// A missing key is ignored. A map or list marked in the value is not destroyed with it.
void CDS_Map::Delete(const RValue* key)
{
    Table::Node* node = FindNode(key);
    if (node == nullptr) return;
    // Nothing passes through Store here, so the flag has to be cleared by hand.
    m_unchanged = false;
    CDS_MapEntry* entry = node->value;
    m_table->Unlink(node);
    Value_Free(&entry->key);
    Value_Free(&entry->value);
    MEM_FREE(entry);
}

// First in bucket order, which follows the hashes and not the keys or their insertion.
// NextUsedBucket answers the bucket count when no used bucket is left.
CDS_MapEntry* CDS_Map::FindFirst() const
{
    if (m_table == nullptr) return nullptr;
    const int32_t b = m_table->NextUsedBucket(0);
    return b < m_table->BucketCount() ? m_table->FirstNode(b)->value : nullptr;
}

CDS_MapEntry* CDS_Map::FindLast() const
{
    if (m_table == nullptr) return nullptr;
    for (int32_t b = m_table->BucketCount() - 1; b >= 0; --b)
        if (Table::Node* node = m_table->LastNode(b)) return node->value;
    return nullptr;
}

// The entry after the given key in walk order, or null for the last or an unknown key. ForEach
// cannot be stopped, so each call passes over the whole map and stepping through it this way costs
// quadratic time.
CDS_MapEntry* CDS_Map::FindNext(const RValue* key) const
{
    const int32_t hash = KeyHash(key);
    bool matched = false;
    CDS_MapEntry* next = nullptr;
    ForEach([&](CDS_MapEntry* entry) {
        if (next != nullptr) return;
        if (matched) {
            next = entry;
            return;
        }
        matched = Value_Compare(key, &entry->key, g_DsPrecision, false) == 0 && KeyHash(&entry->key) == hash;
    });
    return next;
}

// `before` trails the walk by one entry, so the first key gives null, as does an unknown one.
CDS_MapEntry* CDS_Map::FindPrevious(const RValue* key) const
{
    CDS_MapEntry* before = nullptr;
    CDS_MapEntry* found = nullptr;
    bool done = false;
    ForEach([&](CDS_MapEntry* entry) {
        if (done) return;
        if (Value_Compare(key, &entry->key, g_DsPrecision, false) == 0) {
            found = before;
            done = true;
            return;
        }
        before = entry;
    });
    return found;
}

// Empties the buckets but keeps the table. Clear passes true to destroy marked maps and lists too;
// Assign passes false and leaves them alive.
void CDS_Map::ReleaseEntries(bool nestedDestroy)
{
    m_unchanged = false;
    if (m_table == nullptr) return;
    // One walk over the used buckets: event maps hold a few keys in many
    // buckets, and walking every bucket twice cost more than the entries
    // themselves. A nested destroy never reaches this map (it is busy), so
    // releasing each entry as it is passed is safe.
    for (int32_t b = m_table->NextUsedBucket(0); b < m_table->BucketCount(); b = m_table->NextUsedBucket(b + 1)) {
        while (Table::Node* node = m_table->FirstNode(b)) {
            CDS_MapEntry* entry = node->value;
            if (nestedDestroy && IsMarked(&entry->value)) Ds_DestroyNested(&entry->value);
            Ds_ReleaseSlot(&entry->key);
            Ds_ReleaseSlot(&entry->value);
            m_table->Unlink(node);
            MEM_FREE(entry);
        }
    }
}

// Records where each key of the shape landed: the entry in this map, and in the shape the hash and
// the number of nodes ahead of it in its bucket. With 256 buckets, hashes 0x101 and 0x201 share
// bucket 1, so one gets ahead 0 and the other 1. Each key must already be in the map, as the
// search result is used unchecked.
void CDS_Map::TeachShape(DsMapShape& shape)
{
    for (int32_t i = 0; i < shape.count; ++i) {
        const Table::Node* wanted = FindNode(shape.keys[i]);
        m_shapedEntries[i] = wanted->value;
        shape.hashes[i] = wanted->key;
        int32_t ahead = 0;
        for (const Table::Node* node = m_table->FirstNode(int32_t(uint32_t(wanted->key) & uint32_t(m_table->BucketCount() - 1)));
             node != wanted; node = node->next)
            ++ahead;
        shape.ahead[i] = ahead;
    }
}

// Has to run after the values are in, since Store clears the flag. Combining all the kind words
// lets one test find a nested mark in any of them; such a value would need a real destroy, so the
// map may not take the shortcut.
void CDS_Map::MarkUnchanged(const DsMapShape& shape, const RValue* values)
{
    uint32_t kinds = 0;
    for (int32_t i = 0; i < shape.count; ++i) kinds |= values[i].kind;
    m_unchanged = Proxy() == nullptr && (kinds & (DS_MARK_MAP | DS_MARK_LIST)) == 0;
}

bool CDS_Map::EmptyForReuse(const DsMapShape& shape)
{
    // Nothing changed since the shape's values went in: its keys are where
    // they were put, their entries those kept, and without a proxy no value
    // owns anything but a text, which stays for the refill. The walk below
    // is for maps a script changed back into their shape.
    if (m_unchanged) return true;
    // A proxy means a collectable value may have been held, and such a map is destroyed the
    // ordinary way.
    if (Size() != shape.count || Proxy() != nullptr) return false;
    // As many entries as names, each name where a map made from the shape
    // holds it: the shape's keys in their order, and no other.
    for (int32_t i = 0; i < shape.count; ++i) {
        CDS_MapEntry* entry = ShapedEntry(shape, i);
        // This loop changes no value, so on false the caller can still destroy the map with its
        // marks intact.
        if (entry == nullptr || IsMarked(&entry->value)) return false;
        m_shapedEntries[i] = entry;
    }
    // A text stays for the refill: the next event's is most often the very
    // same record (a run of messages from one peer), and then it is neither
    // released nor taken again. A value that owns nothing stays too: no one
    // sees it before the refill writes over it.
    for (int32_t i = 0; i < shape.count; ++i) {
        RValue* slot = &m_shapedEntries[i]->value;
        const uint32_t kind = Value_Kind(slot);
        // Arrays, objects and other owned values would otherwise be kept alive by a map waiting in
        // the cache.
        if (kind != VALUE_STRING && Value_IsOwningKind(kind)) Ds_ReleaseSlot(slot);
    }
    return true;
}

// Writes the new values straight into the entries noted in m_shapedEntries, with no hashing or
// searching. `values` must have one item per key, in the shape's key order.
void CDS_Map::RefillValues(const DsMapShape& shape, const RValue* values)
{
    // The slots own nothing but their texts, and the map has no proxy, so
    // a value that owns nothing (an event's numbers and references) is
    // copied as it is; the others take their references through the store.
    for (int32_t i = 0; i < shape.count; ++i) {
        RValue* slot = &m_shapedEntries[i]->value;
        if (Value_Kind(slot) == VALUE_STRING) {
            // Compares the value's own bytes, so it holds for the same string record with the same
            // flags and not for an equal text stored elsewhere.
            if (std::memcmp(slot, &values[i], sizeof(RValue)) == 0) continue; // the text kept
            Ds_ReleaseSlot(slot);
        }
        if (Value_IsOwningKind(Value_Kind(&values[i]))) {
            Store(slot, &values[i]);
        } else {
            *slot = values[i];
        }
    }
}

void CDS_Map::Clear()
{
    DsLock lock;
    BusyScope busy(m_busy);
    ReleaseEntries(true);
    DetachProxy();
}

// Leaves the map without a table. Lookups then answer null, but nothing may be added until
// AdoptStorage supplies one. A second call is harmless, so the destructor may follow an explicit
// Destroy.
void CDS_Map::Destroy()
{
    Clear();
    delete m_table;
    m_table = nullptr;
}

// Unlike the list's Assign, a null source leaves the map as it is.
void CDS_Map::Assign(const CDS_Map* source)
{
    if (source == this || source == nullptr) return;
    ReleaseEntries(false);
    EnsureProxyLike(*source);
    source->ForEach([this](CDS_MapEntry* entry) { AppendEntry(&entry->key, &entry->value); });
}

// The other map gives up its table and proxy, and is fit only for lookups or destruction
// afterwards.
void CDS_Map::AdoptStorage(CDS_Map& other)
{
    Destroy();
    m_table = other.m_table;
    other.m_table = nullptr;
    AdoptProxy(other);
}

// ---- services ------------------------------------------------------------------------------

int32_t CreateDsMap(int32_t count, ...)
{
    va_list args;
    va_start(args, count);
    const int32_t index = CreateDsMapV(count, args);
    va_end(args);
    return index;
}

int32_t CreateDsMapV(int32_t count, va_list args)
{
    auto* map = new CDS_Map();
    for (int32_t i = 0; i < count; ++i) {
        const char* key = va_arg(args, const char*);
        const double real = va_arg(args, double);
        const char* text = va_arg(args, const char*);
        map->AddKeyValue(key, real, text);
    }
    // Filling the map needs no lock, as no other thread can reach it before Put gives it an index.
    DsLock lock;
    const int32_t index = DsMap_AllocIndex();
    g_DsMaps.Put(index, map);
    return index;
}

// Takes a cached map if the shape has one and only refills its values; otherwise it builds one key
// by key and records the positions. Maps and the s_shapes list keep pointers to the shape, so it
// must outlive them.
int32_t DsMap_CreateShaped(DsMapShape& shape, const RValue* values)
{
    CDS_Map* map;
    if (shape.cachedCount > 0) {
        map = shape.cached;
        shape.cached = map->m_nextCached;
        --shape.cachedCount;
        map->m_nextCached = nullptr;
        map->RefillValues(shape, values);
    } else {
        map = new CDS_Map();
        for (int32_t i = 0; i < shape.count; ++i) map->Add(shape.keys[i], &values[i]);
        map->m_shape = &shape;
        map->TeachShape(shape);
        // Each shape joins the list once, which is how FreeCachedMaps finds its cached maps.
        if (!shape.listed) {
            shape.listed = true;
            shape.nextShape = s_shapes;
            s_shapes = &shape;
        }
    }
    map->MarkUnchanged(shape, values);
    const int32_t index = g_DsMaps.AllocIndex(); // DsMutex is held
    g_DsMaps.Put(index, map);
    return index;
}

void DestroyDsMap(int32_t index, bool quiet)
{
    if (!DsMap_DestroyAt(index) && !quiet)
        g_DebugConsole.Output("DestroyDsMap Attempting to destroy map that has already been destroyed %d\n", index);
}

// The lock covers just the lookup. The caller must make sure by other means that the map is not
// destroyed while it uses the pointer.
CDS_Map* DsMap_Get(int32_t index)
{
    if (index < 0 || index >= g_DsMaps.capacity) return nullptr;
    DsLock lock;
    return g_DsMaps.At(index);
}

namespace {

// Adds under a new key to the map at the index; answers whether the map
// exists, *added whether the key was new.
bool AddToLiveMap(int32_t index, const RValue* key, const RValue* value, bool* added)
{
    *added = false;
    DsLock lock;
    CDS_Map* map = g_DsMaps.At(index);
    if (map == nullptr) return false;
    *added = map->Add(key, value);
    return true;
}

bool AddToLiveMap(int32_t index, const char* key, const RValue* value, bool* added)
{
    *added = false;
    if (key == nullptr) return false;
    RValue k;
    Value_InitStringCopy(&k, key);
    const bool live = AddToLiveMap(index, &k, value, added);
    Value_Free(&k);
    return live;
}

// `added` is written before anything else in AddToLiveMap, so a null key or a missing map gives
// false too.
bool AddIfNew(int32_t index, const char* key, const RValue* value)
{
    bool added;
    AddToLiveMap(index, key, value, &added);
    return added;
}

} // namespace

// True means that the map exists, even if the key was already there and the new value was dropped.
// DsMap_AddReal answers instead whether the pair was added.
bool DsMap_AddRealChecked(int32_t index, const char* key, double value)
{
    RValue v;
    Value_InitReal(&v, value);
    bool added;
    return AddToLiveMap(index, key, &v, &added);
}

bool DsMap_AddBoolChecked(int32_t index, const char* key, bool value)
{
    RValue v;
    Value_InitBool(&v, value);
    bool added;
    return AddToLiveMap(index, key, &v, &added);
}

// False covers a missing map, a null key and a key already present. The map keeps its own
// reference, so the local string is freed in each case.
bool DsMap_AddString(int32_t index, const char* key, const char* value)
{
    RValue v;
    Value_InitStringCopy(&v, value);
    const bool added = AddIfNew(index, key, &v);
    Value_Free(&v);
    return added;
}

bool DsMap_AddReal(int32_t index, const char* key, double value)
{
    RValue v;
    Value_InitReal(&v, value);
    return AddIfNew(index, key, &v);
}

// Stored as a 64-bit integer because a double is exact only up to 2^53: 9007199254740993 would
// become 9007199254740992.
bool DsMap_AddInt64(int32_t index, const char* key, int64_t value)
{
    RValue v;
    v.i64 = value;
    v.flags = 0;
    v.kind = VALUE_INT64;
    return AddIfNew(index, key, &v);
}

namespace {

// The reference check of the services: the index as a real, resolved as a
// built-in's first argument would be.
template <typename T> T* ResolveIndex(int32_t index, int32_t refType, const DsTable<T>& table)
{
    RValue arg;
    Value_InitReal(&arg, double(index));
    return Ds_Resolve(&arg, 0, refType, table);
}

} // namespace

// Raises a script error when the map does not exist, where the typed adders merely answer false. A
// key already present keeps its value.
void DsMap_AddValue(int32_t index, const char* key, const RValue* value)
{
    DsLock lock;
    CDS_Map* map = ResolveIndex(index, REFTYPE_DS_MAP, g_DsMaps);
    if (map == nullptr) {
        RaiseScriptError("Data structure with index %d, does not exist", index);
        return;
    }
    RValue k;
    Value_InitStringCopy(&k, key);
    map->Add(&k, value);
    Value_Free(&k);
}

void DsMap_Clear(int32_t index)
{
    DsLock lock;
    if (CDS_Map* map = ResolveIndex(index, REFTYPE_DS_MAP, g_DsMaps)) map->Clear();
}

// Hands the map over to the list: clearing or destroying the list destroys the map as well.
void DsList_AddMap(int32_t list, int32_t map)
{
    DsLock lock;
    CDS_List* target = ResolveIndex(list, REFTYPE_DS_LIST, g_DsLists);
    if (target == nullptr) return;
    RValue v;
    Value_InitReal(&v, double(map));
    target->Add(&v);
    // The mark is set on the stored slot after Add; the lock held since the lookup keeps this item
    // the last one.
    target->ItemAt(target->Size() - 1)->kind |= DS_MARK_MAP;
}

// Keeps the integer kind, so large values are not rounded as they would be through DsList_AddReal.
// A missing list is ignored.
void DsList_AddInt64(int32_t list, int64_t value)
{
    CDS_List* target = ResolveIndex(list, REFTYPE_DS_LIST, g_DsLists);
    if (target == nullptr) return;
    RValue v;
    v.i64 = value;
    v.flags = 0;
    v.kind = VALUE_INT64;
    target->Add(&v);
}

void DsList_AddString(int32_t list, const char* text)
{
    DsLock lock;
    CDS_List* target = ResolveIndex(list, REFTYPE_DS_LIST, g_DsLists);
    if (target == nullptr) return;
    RValue v;
    Value_InitStringCopy(&v, text);
    target->Add(&v);
    Value_Free(&v);
}

void DsList_AddReal(int32_t list, double value)
{
    DsLock lock;
    CDS_List* target = ResolveIndex(list, REFTYPE_DS_LIST, g_DsLists);
    if (target == nullptr) return;
    RValue v;
    Value_InitReal(&v, value);
    target->Add(&v);
}

void DsList_Clear(int32_t list)
{
    DsLock lock;
    if (CDS_List* target = ResolveIndex(list, REFTYPE_DS_LIST, g_DsLists)) target->Clear();
}

namespace {

// Each index is emptied before its container is deleted, so it no longer leads to an object whose
// destructor is running.
template <typename T> void DeleteAll(DsTable<T>& table)
{
    for (int32_t i = 0; i < table.count; ++i) {
        T* container = table.At(i);
        table.Empty(i);
        delete container;
    }
}

} // namespace

// Destroys every structure in all the tables. Maps and lists go through their DestroyAt functions,
// so nested ones are followed and those already gone are skipped.
void Ds_DestroyAll()
{
    DsLock lock;
    // The used counts are read again after each destroy: a nested destroy
    // never adds entries, but it may empty later ones.
    for (int32_t i = 0; i < g_DsMaps.count; ++i) DsMap_DestroyAt(i);
    for (int32_t i = 0; i < g_DsLists.count; ++i) DsList_DestroyAt(i);
    // Comes after both loops, because destroying maps, directly or through a list's marks, can put
    // more of them into the shape caches.
    FreeCachedMaps();
    DeleteAll(g_DsStacks);
    DeleteAll(g_DsQueues);
    DeleteAll(g_DsGrids);
    DeleteAll(g_DsPriorities);
    // No map is left for it to refer to, and DsMap_Get answers null for -1.
    g_AsyncLoad = -1;
}
