// The six script containers (list, map, grid, stack, queue, priority
// queue), the collector proxy that keeps their values alive, the nested
// marks, their text forms and the services other subsystems use.
//
// Invariants:
//   - every value a container holds is owned by it and was put there by the
//     store step (Ds_StoreValue): the container's proxy, made on its first
//     collectable value, is the current collector root around the store, so
//     arrays and objects pass the write barrier against it;
//   - a container has at most one proxy; clearing or destroying the
//     container detaches it (kind -1, released from the root container),
//     and the collector frees it later;
//   - storage slots outside the elements hold zero bytes (real 0) or
//     undefined, never something the container owns;
//   - only list elements and map values carry nested marks (bit 31 map,
//     bit 30 list of the kind word). Clearing or destroying the holder
//     destroys the structures they name, unless that structure's own clear
//     or destroy is already under way (m_busy) or its table slot is already
//     empty: a table slot is emptied before its structure is destroyed, so a
//     ring of marks never reaches a structure twice.
// Every equality and order test between values inside a container is
// Value_Compare with the data-structure precision as epsilon.
#pragma once

#include <cstdarg>

#include <cstdint>

#include "code/Code_Args.h"
#include "code/Code_Value.h"
#include "code/ObjectBase.h"
#include "platform/Hash.h"
#include "platform/Mutex.h"

class CStream;
struct json_object;

// Container kind codes (also the type argument of ds_exists).
enum DsKind : int32_t {
    DS_KIND_NONE = -1, // a detached proxy
    DS_KIND_MAP = 1,
    DS_KIND_LIST = 2,
    DS_KIND_STACK = 3,
    DS_KIND_QUEUE = 4,
    DS_KIND_GRID = 5,
    DS_KIND_PRIORITY = 6,
};

inline constexpr uint32_t DS_MARK_MAP = 0x80000000u;
inline constexpr uint32_t DS_MARK_LIST = 0x40000000u;

// The epsilon of container comparisons; 1e-8 at start.
extern double g_DsPrecision;
// Sets the precision to |x| and answers it.
double Ds_SetPrecision(double x);

class CDS_Container;

// The collected stand-in of one container: a root from its creation until
// the container detaches it.
class DS_GCProxy : public ZBObjectBase {
public:
    DS_GCProxy(int32_t containerKind, CDS_Container* container);
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCReleaseBatch* batch) override;

    int32_t m_containerKind;
    // The container's base, cast down by kind: the kinds with a virtual
    // destructor place their base after the table pointer, so a cast
    // through void* would miss it by that pointer.
    CDS_Container* m_container;
};

// What every container shares: its proxy and the store step through it.
class CDS_Container {
public:
    explicit CDS_Container(int32_t kind) : m_kind(kind) {}
    CDS_Container(const CDS_Container&) = delete;
    CDS_Container& operator=(const CDS_Container&) = delete;

    DS_GCProxy* Proxy() const { return m_proxy; }
    // Replaces one of this container's slots as its own assignment does (the
    // debugger's element setter): the old value released, the new stored.
    void ReplaceSlot(RValue* slot, const RValue* value) { Store(slot, value); }

protected:
    // Makes the proxy when `collectable` and there is none yet.
    void EnsureProxy(bool collectable);
    // The store step: the previous contents of slot released, a copy of the
    // whole value (kind word with its marks) stored.
    void Store(RValue* slot, const RValue* value);
    // Proxy made when the source has one (copies).
    void EnsureProxyLike(const CDS_Container& source);
    void DetachProxy();
    // The copy step of Assign: the first `used` slots of items released,
    // the block resized to `slots` and every source slot stored into it.
    void CopySlotBlock(RValue*& items, int32_t used, const RValue* from, int32_t slots);
    // Takes over the other container's proxy (text reads build into a
    // fresh container and this one adopts its storage).
    void AdoptProxy(CDS_Container& other);
    // Pushed as the collector root for the life of the scope when there is
    // a proxy.
    class RootScope {
    public:
        explicit RootScope(const CDS_Container& container);
        ~RootScope();
        RootScope(const RootScope&) = delete;
        RootScope& operator=(const RootScope&) = delete;

    private:
        bool m_pushed;
    };

    DS_GCProxy* m_proxy = nullptr;
    int32_t m_kind;
    // Set by a map's shaped creation only, while the map holds what it was
    // made with: every store step (ReplaceSlot's too) clears it, and so do
    // the map's removals, so no way of changing a map leaves it set.
    bool m_unchanged = false;
};

// ---- list -----------------------------------------------------------------------

class CDS_List : public CDS_Container {
public:
    CDS_List() : CDS_Container(DS_KIND_LIST) {}
    virtual ~CDS_List();

    void Add(const RValue* value);
    void Insert(int32_t index, const RValue* value);
    void Delete(int32_t index);
    // Raises "DS_LIST index is negative (%d)\n" for a negative index.
    RValue* Set(int32_t index, const RValue* value, RValue* previous);
    void Replace(int32_t index, const RValue* value);
    int32_t FindIndex(const RValue* value) const;
    RValue* ItemAt(int32_t index) const { return index >= 0 && index < m_count ? &m_items[index] : nullptr; }
    int32_t Size() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    bool Empty() const { return m_count == 0; }
    void Clear();
    void Assign(const CDS_List* source);
    void Sort(bool ascending);
    void Shuffle();
    // The text form; null for an empty byte stream.
    char* WriteText() const;
    // False, with the list unchanged and the fault in *fault, for text that
    // holds no whole list.
    bool ReadText(const char* text, bool legacy, const char** fault);

    uint32_t m_stamp = 0;
    bool m_busy = false; // its clear or destroy is under way

private:
    void Grow(int32_t slots);
    void AdoptStorage(CDS_List& other);

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_items = nullptr;
    friend class DS_GCProxy;
};

// ---- map ------------------------------------------------------------------------

struct CDS_MapEntry {
    RValue key;
    RValue value;
};

// The key hash of maps, by the key's kind (CRC-32 based).
uint32_t DsMap_HashKey(const RValue* key);

class CDS_Map;

// The keys an engine event map is made with, in the order they are added
// (names the engine keeps, shared by every map), and destroyed maps that
// held exactly those keys, kept whole for reuse: a busy server posts one
// such map per message, and remaking the table and its entries each time
// cost more than the message itself. The cache holds as many maps as a
// step of a full socket table posts at most once each, so a burst is
// reused by the next one; Ds_DestroyAll frees them. Used under DsMutex.
struct DsMapShape {
    static constexpr int32_t kMaxKeys = 8;
    static constexpr int32_t kMaxCached = 1024;
    const RValue* keys[kMaxKeys] = {};
    int32_t count = 0;
    CDS_Map* cached = nullptr; // linked through CDS_Map::m_nextCached
    int32_t cachedCount = 0;
    // Where a map made key by key holds key i: its hash, and how many
    // entries come before it in the hash's bucket. Learnt from the first
    // map made, so a map's entries are found without a walk of its table.
    int32_t hashes[kMaxKeys] = {};
    int32_t ahead[kMaxKeys] = {};
    // The shapes that made a map, so that their caches can be freed.
    DsMapShape* nextShape = nullptr;
    bool listed = false;
};

class CDS_Map : public CDS_Container {
public:
    CDS_Map();
    // A bucket count below 1 is raised to 1.
    explicit CDS_Map(int32_t buckets);
    ~CDS_Map();

    CDS_MapEntry* Find(const RValue* key) const;
    bool Exists(const RValue* key) const { return Find(key) != nullptr; }
    bool Add(const RValue* key, const RValue* value);
    bool AddKeyValue(const char* key, double real, const char* text);
    bool Replace(const RValue* key, const RValue* value);
    // Raises "Illegal key type for ds_map" for keys it cannot store.
    void Set(const RValue* key, const RValue* value, RValue* previous);
    void Delete(const RValue* key);
    int32_t Size() const { return m_table != nullptr ? m_table->Count() : 0; }
    bool Empty() const { return Size() == 0; }
    int32_t BucketCount() const { return m_table != nullptr ? m_table->BucketCount() : 0; }
    CDS_MapEntry* FindFirst() const;
    CDS_MapEntry* FindLast() const;
    CDS_MapEntry* FindNext(const RValue* key) const;
    CDS_MapEntry* FindPrevious(const RValue* key) const;
    void Clear();
    void Destroy();
    void Assign(const CDS_Map* source);
    char* WriteText() const;
    // False, with the map unchanged and the fault in *fault, for text that
    // holds no whole map.
    bool ReadText(const char* text, const char** fault);
    // A new json-c object of the entries in bucket order; keys that are no
    // strings as their value text (function/Function_File_Json.cpp).
    json_object* ToJson() const;

    // Walks every entry in iteration order.
    template <typename Visit> void ForEach(Visit visit) const
    {
        if (m_table == nullptr) return;
        for (int32_t b = m_table->NextUsedBucket(0); b < m_table->BucketCount(); b = m_table->NextUsedBucket(b + 1))
            for (auto* node = m_table->FirstNode(b); node != nullptr; node = node->next) visit(node->value);
    }

    // When the map holds the shape's keys and no others, in the order a map
    // made from the shape holds them, still the very names it was made
    // with, and no value it would take with it on destroy or keep alive
    // through the collector: releases every value that owns something but
    // the texts (kept for the refill, which releases them unless the new
    // value is the same), keeping the keys and the table, and answers true.
    // Otherwise changes nothing.
    bool EmptyForReuse(const DsMapShape& shape);
    // Stores values[i] under the shape's key i, for every key, in a map
    // emptied for reuse.
    void RefillValues(const DsMapShape& shape, const RValue* values);
    // Notes in the shape where this map, just made from it, holds its keys,
    // and keeps their entries for the refill.
    void TeachShape(DsMapShape& shape);
    // After the shape's values were stored: marks the map unchanged unless
    // it has a proxy or a marked value, which keep it from reuse.
    void MarkUnchanged(const DsMapShape& shape, const RValue* values);
    // True while nothing has changed the map since DsMap_CreateShaped made
    // or refilled it.
    bool Unchanged() const { return m_unchanged; }

    uint32_t m_stamp = 0;
    bool m_busy = false;
    // The shape the map was made with by DsMap_CreateShaped, else null.
    DsMapShape* m_shape = nullptr;
    CDS_Map* m_nextCached = nullptr;

private:
    // The entries of the shape's keys, in its order, while the map waits
    // for reuse.
    CDS_MapEntry* m_shapedEntries[DsMapShape::kMaxKeys] = {};

    using Table = CHash<CDS_MapEntry>;
    Table::Node* FindNode(const RValue* key) const;
    // The entry of the shape's key i where a map made from the shape holds
    // it, or null when another entry is there. Inline: the reuse check asks
    // for each key of each event's map.
    CDS_MapEntry* ShapedEntry(const DsMapShape& shape, int32_t i) const
    {
        Table::Node* node = m_table->FirstNode(int32_t(uint32_t(shape.hashes[i]) & uint32_t(m_table->BucketCount() - 1)));
        for (int32_t ahead = shape.ahead[i]; node != nullptr && ahead > 0; --ahead) node = node->next;
        if (node == nullptr) return nullptr;
        const RValue& key = node->value->key;
        // The very name, not an equal one: a key a script deleted and added
        // again is its own string.
        return Value_Kind(&key) == VALUE_STRING && key.str == shape.keys[i]->str ? node->value : nullptr;
    }
    // Appends a new entry with copies of key and value, no duplicate test.
    void AppendEntry(const RValue* key, const RValue* value);
    void ReleaseEntries(bool nestedDestroy);
    bool ReadColonForm(const char* text, const char** fault);
    void AdoptStorage(CDS_Map& other);

    Table* m_table = nullptr;
};

// ---- grid -----------------------------------------------------------------------

enum DsCellAction : int32_t { DS_CELL_SET = 1, DS_CELL_ADD = 2, DS_CELL_MULTIPLY = 3 };

// The cell counts a grid may have; larger sizes are refused by the callers.
inline constexpr int64_t DS_GRID_MAX_CELLS = 0x7FFFFFFF / int64_t(sizeof(RValue));

// While set, the minimum and maximum routines warn about mixed cells;
// cleared by release mode.
extern bool g_DsGridDebugChecks;

void Ds_CellOp(int32_t action, RValue* cell, const RValue* value);

class CDS_Grid : public CDS_Container {
public:
    CDS_Grid(int32_t width, int32_t height);
    ~CDS_Grid();

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }
    // Null outside the grid.
    RValue* Cell(int32_t x, int32_t y) const;
    void StoreCell(int32_t x, int32_t y, const RValue* value) { Store(Cell(x, y), value); }
    void SetSize(int32_t width, int32_t height);
    void Destroy();
    void Resize(int32_t width, int32_t height);
    void Fill(const RValue* value);
    void Assign(const CDS_Grid* source);
    void ApplyAt(int32_t gridIndex, int32_t action, int32_t x, int32_t y, const RValue* value);
    void ApplyRegion(int32_t action, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
    void ApplyDisk(int32_t action, double xm, double ym, double r, const RValue* value);
    void ApplyGridRegion(int32_t action, const CDS_Grid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xpos, int32_t ypos);
    void GetMax(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMin(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetSum(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetMean(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
    void GetDiskMax(RValue* out, double xm, double ym, double r) const;
    void GetDiskMin(RValue* out, double xm, double ym, double r) const;
    void GetDiskSum(RValue* out, double xm, double ym, double r) const;
    void GetDiskMean(RValue* out, double xm, double ym, double r) const;
    void ValueExists(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void ValueX(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void ValueY(RValue* out, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const;
    void ValueDiskExists(RValue* out, double xm, double ym, double r, const RValue* value) const;
    void ValueDiskX(RValue* out, double xm, double ym, double r, const RValue* value) const;
    void ValueDiskY(RValue* out, double xm, double ym, double r, const RValue* value) const;
    void SortColumn(int32_t column, int32_t direction);
    void Shuffle();
    char* WriteText() const;
    bool ReadText(const char* text, bool legacy, const char** fault);

    // Walks the cells of a region or a disk, column by column (x outer).
    template <typename Visit> bool WalkRegion(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visit visit) const;
    template <typename Visit> bool WalkDisk(double xm, double ym, double r, Visit visit) const;

private:
    void FindExtreme(RValue* out, bool maximum, const char* warning, bool disk, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double xm,
                     double ym, double r) const;
    void FindValue(RValue* out, int32_t what, bool disk, int32_t x1, int32_t y1, int32_t x2, int32_t y2, double xm, double ym, double r,
                   const RValue* value) const;
    void AdoptStorage(CDS_Grid& other);

    RValue* m_cells = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    friend class DS_GCProxy;
};

// ---- stack, queue and priority queue ----------------------------------------------

class CDS_Stack : public CDS_Container {
public:
    CDS_Stack() : CDS_Container(DS_KIND_STACK) {}
    virtual ~CDS_Stack();

    void Push(const RValue* value);
    // The former top, now outside the stack: the caller takes its value.
    RValue* Pop();
    RValue* Top() const { return m_count > 0 ? &m_items[m_count - 1] : nullptr; }
    // Element i from the bottom; null outside the stack.
    RValue* ItemAt(int32_t i) const { return i >= 0 && i < m_count ? &m_items[i] : nullptr; }
    int32_t Size() const { return m_count; }
    int32_t Capacity() const { return m_capacity; }
    bool Empty() const { return m_count == 0; }
    void Clear();
    void Assign(const CDS_Stack* source);
    char* WriteText() const;
    bool ReadText(const char* text, bool legacy, const char** fault);

private:
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_items = nullptr;
    friend class DS_GCProxy;
};

class CDS_Queue : public CDS_Container {
public:
    CDS_Queue() : CDS_Container(DS_KIND_QUEUE) {}
    virtual ~CDS_Queue();

    void Enqueue(const RValue* value);
    // The former head's slot: the caller takes its value.
    RValue* Dequeue();
    RValue* Head() const { return m_head != m_end ? &m_items[m_head] : nullptr; }
    RValue* Tail() const { return m_head != m_end ? &m_items[m_end - 1] : nullptr; }
    // Element i from the head; null outside the queue.
    RValue* ItemAt(int32_t i) const { return i >= 0 && i < Size() ? &m_items[m_head + i] : nullptr; }
    int32_t Size() const { return m_end - m_head; }
    bool Empty() const { return m_head == m_end; }
    int32_t HeadIndex() const { return m_head; }
    int32_t EndIndex() const { return m_end; }
    void Clear();
    void Assign(const CDS_Queue* source);
    char* WriteText() const;
    bool ReadText(const char* text, bool legacy, const char** fault);

private:
    int32_t m_end = 0;
    int32_t m_head = 0;
    int32_t m_capacity = 0;
    RValue* m_items = nullptr;
    friend class DS_GCProxy;
};

class CDS_Priority : public CDS_Container {
public:
    CDS_Priority() : CDS_Container(DS_KIND_PRIORITY) {}
    virtual ~CDS_Priority();

    void Add(const RValue* value, const RValue* priority);
    void ChangePriority(const RValue* value, const RValue* priority);
    void DeleteValue(const RValue* value);
    void DeleteMax(RValue* out) { DeleteExtreme(out, true); }
    void DeleteMin(RValue* out) { DeleteExtreme(out, false); }
    RValue* FindMax() const;
    RValue* FindMin() const;
    RValue* FindPriority(const RValue* value) const;
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    // Entry i's value and priority (tests and the collector's walk).
    const RValue* ValueAt(int32_t i) const { return &m_values[i]; }
    const RValue* PriorityAt(int32_t i) const { return &m_priorities[i]; }
    // Entry i's value for replacing; null outside the queue.
    RValue* ValueSlot(int32_t i) const { return i >= 0 && i < m_count ? &m_values[i] : nullptr; }
    void Clear();
    void Assign(const CDS_Priority* source);
    char* WriteText() const;
    bool ReadText(const char* text, bool legacy, const char** fault);

private:
    int32_t Find(const RValue* value) const;
    int32_t Extreme(bool maximum) const;
    void DeleteExtreme(RValue* out, bool maximum);
    void RemoveAt(int32_t i);
    void Reserve(int32_t slots);

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_values = nullptr;
    RValue* m_priorities = nullptr;
    friend class DS_GCProxy;
};

// ---- value text -------------------------------------------------------------------

// Value layouts of the readers: 0 current, 1 legacy, 2 and 3 the older ones.
enum DsValueLayout : int32_t { DS_LAYOUT_CURRENT = 0, DS_LAYOUT_LEGACY = 1, DS_LAYOUT_V1 = 2, DS_LAYOUT_V2 = 3 };

void Value_WriteToStream(CStream* stream, const RValue* value);
// The bytes of a string field of the colon map form (two upper-case hex
// digits each), as a new zero-terminated block; the cursor moves past the
// field.
char* Ds_HexStringField(const char** cursor);

// ---- services for the engine --------------------------------------------------------

// A new map of count entries, given as count triples (const char* key,
// double real, const char* text or null): the key gets the text when there
// is one, else the real; the first triple of a key wins. Answers the map's
// index.
int32_t CreateDsMap(int32_t count, ...);
// A new map of the shape's keys with values[i] under key i, answering its
// index as CreateDsMap does; its table and entries are a cached map's when
// the shape has one. Destroying a map that still holds exactly its shape's
// keys returns it to the shape's cache. Callers hold DsMutex, as the
// shape's cache asks: event posters take it anyway to fill their maps.
int32_t DsMap_CreateShaped(DsMapShape& shape, const RValue* values);
int32_t CreateDsMapV(int32_t count, va_list args);
// Without a map there and with quiet off prints "DestroyDsMap Attempting to
// destroy map that has already been destroyed %d\n".
void DestroyDsMap(int32_t index, bool quiet);
// Null when no map has the index.
CDS_Map* DsMap_Get(int32_t index);
bool DsMap_AddRealChecked(int32_t index, const char* key, double value);
bool DsMap_AddBoolChecked(int32_t index, const char* key, bool value);
// False when the key exists or no map has the index.
bool DsMap_AddString(int32_t index, const char* key, const char* value);
bool DsMap_AddReal(int32_t index, const char* key, double value);
bool DsMap_AddInt64(int32_t index, const char* key, int64_t value);
void DsMap_AddValue(int32_t index, const char* key, const RValue* value);
void DsMap_AddList(int32_t index, const char* key, int32_t list);
void DsMap_Clear(int32_t index);
int32_t DsList_Create();
void DsList_AddMap(int32_t list, int32_t map);
void DsList_AddInt64(int32_t list, int64_t value);
// A copy of the text; a real (not marked as a map).
void DsList_AddString(int32_t list, const char* text);
void DsList_AddReal(int32_t list, double value);
void DsList_Clear(int32_t list);
// Destroys every structure of every table (shutdown and game_change) and
// forgets the asynchronous event map.
void Ds_DestroyAll();

// The nested destroy of one list element or map value.
void Ds_DestroyNested(const RValue* value);
// Destroys the map or list at the index and empties its slot (the slot
// first, so a ring of marks finds it gone); false when there is none.
bool DsMap_DestroyAt(int32_t index);
bool DsList_DestroyAt(int32_t index);

// Slot helpers shared by the container files.
// Resizes a slot block; 0 slots frees it and answers null. New slots are
// not cleared.
RValue* Ds_ResizeSlots(RValue* items, int32_t slots);
// Releases what the slot holds and leaves it undefined.
void Ds_ReleaseSlot(RValue* slot);
void Ds_ZeroSlots(RValue* items, int32_t from, int32_t to);
// qsort's comparison of two slots in the current sort direction.
int Ds_CompareSlots(const void* a, const void* b);
extern int32_t g_DsSortDirection;

// ---- the tables ----
// A script names a container by its index in its kind's table; a null entry
// is a free index, the lowest free index is handed out first, and a table's
// count (one past the highest index ever handed out) never decreases.
// "DsMutex" guards the map and list tables and every map against the threads
// that fill event maps; it is re-entrant and taken by every map built-in, the
// list create and clear, and the list and map clears.
inline constexpr int32_t REFTYPE_DS_LIST = 0x2000001;
inline constexpr int32_t REFTYPE_DS_GRID = 0x2000004;
inline constexpr int32_t REFTYPE_DS_QUEUE = 0x2000008;
inline constexpr int32_t REFTYPE_DS_STACK = 0x2000010;
inline constexpr int32_t REFTYPE_DS_PRIORITY = 0x2000020;

// Index allocation shared by the six tables.
struct DsTableBase {
    void** entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    // Every index below it is in use: the search for the lowest free index
    // starts here, so a table that only fills (a poll posting many event
    // maps) finds each index at once instead of walking the used ones.
    int32_t firstFree = 0;

    int32_t AllocIndex();
};

template <typename T> struct DsTable : DsTableBase {
    T* At(int32_t index) const { return index >= 0 && index < count ? static_cast<T*>(entries[index]) : nullptr; }
    void Put(int32_t index, T* container) { entries[index] = container; }
    void Empty(int32_t index)
    {
        entries[index] = nullptr;
        if (index < firstFree) firstFree = index;
    }
};

extern DsTable<CDS_Map> g_DsMaps;
extern DsTable<CDS_List> g_DsLists;
extern DsTable<CDS_Stack> g_DsStacks;
extern DsTable<CDS_Queue> g_DsQueues;
extern DsTable<CDS_Grid> g_DsGrids;
extern DsTable<CDS_Priority> g_DsPriorities;

// The lock; made once, race free, on first use (start-up registration
// makes it before any other thread runs).
Mutex* DsMutex_Get();
void DsMutex_Enter();
void DsMutex_Leave();
// DsMutex held for a scope, released on every exit (errors unwind).
class DsLock : public MutexGuard {
public:
    DsLock() : MutexGuard(DsMutex_Get()) {}
};

// Callers hold DsMutex.
int32_t DsList_AllocIndex();
// Takes DsMutex itself.
int32_t DsMap_AllocIndex();

// The container argument n names; null after the reference error was
// raised (when the error reporter returns).
template <typename T> T* Ds_Resolve(const RValue* args, int32_t n, int32_t refType, const DsTable<T>& table)
{
    const int32_t index = Arg_GetRef(args, n, refType, table.count, table.entries, false, false);
    return table.At(index);
}
// A data-structure reference: kind 15, (type << 32) | index.
void Ds_MakeRef(RValue* out, int32_t refType, int32_t index);

// The size test of ds_grid_create and ds_grid_resize: negative sizes and
// grids whose cells would not fit one block are refused with the built-in's
// error.
bool DsGrid_SizeRefused(const char* builtin, int32_t width, int32_t height);
// ds_grid_create's steps with these sizes; no lock.
void DsGrid_Create(RValue& result, int32_t width, int32_t height);
