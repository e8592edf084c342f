// The data-structure tables, their lock, and the ds_* built-ins.
//
// Invariants:
//   - a script names a container by its index in its kind's table; a null
//     entry is a free index, the lowest free index is handed out first, and
//     a table's count (one past the highest index ever handed out) never
//     decreases;
//   - "DsMutex" guards the map and list tables and every map against the
//     threads that fill event maps; it is re-entrant and taken by every map
//     built-in, the list create and clear, and the list and map clears.
#pragma once

#include <cstdint>

#include "code/Code_Args.h"
#include "code/Code_Value.h"
#include "platform/Mutex.h"
#include "support/Support_Data_Structures.h"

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

    int32_t AllocIndex();
};

template <typename T> struct DsTable : DsTableBase {
    T* At(int32_t index) const { return index >= 0 && index < count ? static_cast<T*>(entries[index]) : nullptr; }
    void Put(int32_t index, T* container) { entries[index] = container; }
    void Empty(int32_t index) { entries[index] = nullptr; }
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
// Raises "Data structure with index does not exist." and answers null for
// an index that names no list.
CDS_List* DsList_Get(int32_t index);
// The number of non-null entries; lastLive the highest such index or -1,
// count the table's count.
// Whether the table of a ds_exists kind code holds a structure at index.
bool Ds_Exists(int32_t kind, int32_t index);
int32_t DsList_CountLive(int32_t* lastLive, int32_t* count);
int32_t DsMap_CountLive(int32_t* lastLive, int32_t* count);
int32_t DsGrid_CountLive(int32_t* lastLive, int32_t* count);
int32_t DsStack_CountLive(int32_t* lastLive, int32_t* count);
int32_t DsQueue_CountLive(int32_t* lastLive, int32_t* count);
int32_t DsPriority_CountLive(int32_t* lastLive, int32_t* count);

// A data-structure reference: kind 15, (type << 32) | index.
void Ds_MakeRef(RValue* out, int32_t refType, int32_t index);

// The container argument n names; null after the reference error was
// raised (when the error reporter returns).
template <typename T> T* Ds_Resolve(const RValue* args, int32_t n, int32_t refType, const DsTable<T>& table)
{
    const int32_t index = Arg_GetRef(args, n, refType, table.count, table.entries, false, false);
    return table.At(index);
}
CDS_List* Ds_ResolveList(const RValue* args, int32_t n);
CDS_Map* Ds_ResolveMap(const RValue* args, int32_t n);
CDS_Grid* Ds_ResolveGrid(const RValue* args, int32_t n);
CDS_Stack* Ds_ResolveStack(const RValue* args, int32_t n);
CDS_Queue* Ds_ResolveQueue(const RValue* args, int32_t n);
CDS_Priority* Ds_ResolvePriority(const RValue* args, int32_t n);
// The index of argument n as the list and map built-ins see it.
int32_t Ds_ArgIndex(const RValue* args, int32_t n, int32_t refType);

// Result helpers shared by the families: a copy of a stored value without
// its marks, or undefined for none.
void Ds_ReturnCopy(RValue& result, const RValue* stored);
// The text of a write built-in: a string of the text, which is freed.
void Ds_ReturnText(RValue& result, char* text);
// The warning of a refused text read: "<built-in> :: corrupt text: <fault>\n".
void Ds_WarnCorruptText(const char* builtin, const char* fault);
// The legacy argument of the read built-ins: a third argument > 0.
bool Ds_LegacyArgument(int32_t argc, const RValue* args);

// Installs the bounds-testing handlers of ds_grid_get and ds_grid_set
// (true) or the fast pair (false).
void DsGrid_SelectAccessHandlers(bool withBoundsTests);
// ds_grid_create's steps with these sizes; no lock.
void DsGrid_Create(RValue& result, int32_t width, int32_t height);

// Registers the 137 data-structure built-ins in their fixed order.
void DataStructures_InitFunctions();

// The handlers of the family files, registered by DataStructures_InitFunctions.
#define DS_BUILTIN(name)                                                                                                         \
    void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other,                 \
              [[maybe_unused]] int32_t argc, [[maybe_unused]] RValue* args)
// The handlers of one family, for the registration table.
struct DsBuiltinRow {
    const char* name;
    BuiltinHandler handler;
    int32_t argc;
};
struct DsBuiltinFamily {
    const DsBuiltinRow* rows;
    int32_t count;
};
DsBuiltinFamily DsStack_Builtins();
DsBuiltinFamily DsQueue_Builtins();
DsBuiltinFamily DsList_Builtins();
DsBuiltinFamily DsMap_Builtins();
DsBuiltinFamily DsPriority_Builtins();
DsBuiltinFamily DsGrid_Builtins();
