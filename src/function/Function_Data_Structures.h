// The ds_* built-ins and the helpers their family files share; the tables
// and their lock are the containers' own (support/Support_Data_Structures.h).
#pragma once

#include <cstdint>

#include "code/Code_Args.h"
#include "code/Code_Value.h"
#include "support/Support_Data_Structures.h"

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
