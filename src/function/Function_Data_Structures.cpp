// ds_exists and ds_set_precision, the list and map built-ins, and the
// registration of every ds_* built-in.
#include "function/Function_Data_Structures.h"
#include "function/Function_Data_Structures_Secure.h"

#include <iterator>

#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Error.h"
#include "code/Code_Function.h"
#include "code/Code_Main.h"
#include "code/GC.h"
#include "motion/Motion_Grid.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"

// Looks a list up by plain index, for callers that hold no script arguments. A missing list raises
// a script error and null is still returned, so the caller has to test the pointer.
CDS_List* DsList_Get(int32_t index)
{
    CDS_List* list = g_DsLists.At(index);
    if (list == nullptr) RaiseScriptError("Data structure with index does not exist.");
    return list;
}

namespace {

// Walks every slot, because a destroyed structure leaves a null hole and the others keep their
// index. Slots of list, null, list, null give 2 live, lastLive 2 and count 4; a table with nothing
// live gives 0 and lastLive -1.
int32_t CountLive(const DsTableBase& table, int32_t* lastLive, int32_t* count)
{
    int32_t live = 0;
    *lastLive = -1;
    for (int32_t i = 0; i < table.count; ++i) {
        if (table.entries[i] == nullptr) continue;
        ++live;
        *lastLive = i;
    }
    *count = table.count;
    return live;
}

} // namespace

int32_t DsList_CountLive(int32_t* lastLive, int32_t* count) { return CountLive(g_DsLists, lastLive, count); }
int32_t DsMap_CountLive(int32_t* lastLive, int32_t* count) { return CountLive(g_DsMaps, lastLive, count); }
int32_t DsGrid_CountLive(int32_t* lastLive, int32_t* count) { return CountLive(g_DsGrids, lastLive, count); }
int32_t DsStack_CountLive(int32_t* lastLive, int32_t* count) { return CountLive(g_DsStacks, lastLive, count); }
int32_t DsQueue_CountLive(int32_t* lastLive, int32_t* count) { return CountLive(g_DsQueues, lastLive, count); }
int32_t DsPriority_CountLive(int32_t* lastLive, int32_t* count) { return CountLive(g_DsPriorities, lastLive, count); }

// These six wrappers tie each table to its reference type, so that a handler cannot look a map
// reference up among the lists. They give null when there is no such structure, which is why
// handlers test the pointer before using it.
CDS_List* Ds_ResolveList(const RValue* args, int32_t n) { return Ds_Resolve(args, n, REFTYPE_DS_LIST, g_DsLists); }
CDS_Map* Ds_ResolveMap(const RValue* args, int32_t n) { return Ds_Resolve(args, n, REFTYPE_DS_MAP, g_DsMaps); }
CDS_Grid* Ds_ResolveGrid(const RValue* args, int32_t n) { return Ds_Resolve(args, n, REFTYPE_DS_GRID, g_DsGrids); }
CDS_Stack* Ds_ResolveStack(const RValue* args, int32_t n) { return Ds_Resolve(args, n, REFTYPE_DS_STACK, g_DsStacks); }
CDS_Queue* Ds_ResolveQueue(const RValue* args, int32_t n) { return Ds_Resolve(args, n, REFTYPE_DS_QUEUE, g_DsQueues); }
CDS_Priority* Ds_ResolvePriority(const RValue* args, int32_t n) { return Ds_Resolve(args, n, REFTYPE_DS_PRIORITY, g_DsPriorities); }

// Keeps the low 32 bits of the index and reads them as a signed number, so 0xFFFFFFFF becomes -1.
// Callers use it to compare two arguments or to print an index.
int32_t Ds_ArgIndex(const RValue* args, int32_t n, int32_t refType) { return int32_t(uint32_t(Arg_GetRefIndex(args, n, refType, false))); }

// The common way for a stored value to reach a script. Null stands for "nothing found" and becomes
// undefined, so lookups can pass on their pointer without a branch of their own.
void Ds_ReturnCopy(RValue& result, const RValue* stored)
{
    if (stored == nullptr) {
        // Whatever the result held is released before its payload and kind are overwritten;
        // otherwise a string or array in it would leak.
        Value_Free(&result);
        result.payload = 0;
        result.kind = VALUE_UNDEFINED;
        return;
    }
    Value_Assign(&result, stored);
    // Marks for nested structures sit in the upper bits of the kind. They are cut from the copy
    // only, so the script sees an ordinary value while the stored item keeps its mark.
    result.kind &= VALUE_KIND_MASK;
}

// Takes ownership of the text: it is copied into the result and then freed, so a caller must pass
// a buffer that MEM_FREE can release and must not use the pointer afterwards.
void Ds_ReturnText(RValue& result, char* text)
{
    Value_SetStringCopy(&result, text);
    MEM_FREE(text);
}

// Corrupt text is reported on the console and raises no script error, so the script carries on
// after a failed read.
void Ds_WarnCorruptText(const char* builtin, const char* fault) { g_OutputConsole.Output("%s :: corrupt text: %s\n", builtin, fault); }

// The count is tested first, so args[2] is not touched in a call with two arguments. A third
// argument of 0 or less counts the same as none.
bool Ds_LegacyArgument(int32_t argc, const RValue* args) { return argc > 2 && Arg_GetInt32(args, 2) > 0; }

namespace {

// The table and reference type of a ds_exists type code.
const DsTableBase* TableOfType(int32_t type, int32_t* refType)
{
    switch (type) {
    case DS_KIND_MAP: *refType = REFTYPE_DS_MAP; return &g_DsMaps;
    case DS_KIND_LIST: *refType = REFTYPE_DS_LIST; return &g_DsLists;
    case DS_KIND_STACK: *refType = REFTYPE_DS_STACK; return &g_DsStacks;
    case DS_KIND_QUEUE: *refType = REFTYPE_DS_QUEUE; return &g_DsQueues;
    case DS_KIND_GRID: *refType = REFTYPE_DS_GRID; return &g_DsGrids;
    case DS_KIND_PRIORITY: *refType = REFTYPE_DS_PRIORITY; return &g_DsPriorities;
    // refType is not written for an unknown code, so callers must test the returned pointer before
    // they rely on it.
    default: return nullptr;
    }
}

// The range test has to come first, as it keeps a negative index or one past the table away from
// the entries. A destroyed structure is still in range, but its slot is null.
bool IsLive(const DsTableBase& table, int32_t index) { return index >= 0 && index < table.count && table.entries[index] != nullptr; }

} // namespace

bool Ds_Exists(int32_t kind, int32_t index)
{
    // Held across the count test and the slot test, so no other holder of the lock can change the
    // table between them.
    DsLock lock;
    int32_t refType = 0;
    const DsTableBase* table = TableOfType(kind, &refType);
    return table != nullptr && IsLive(*table, index);
}

namespace {

DS_BUILTIN(F_DsSetPrecision) { Ds_SetPrecision(Arg_GetReal(args, 0)); }

DS_BUILTIN(F_DsExists)
{
    // False is set up front, so an undefined value or an unknown type code gets a plain "no" and
    // not an error.
    Value_AssignBool(&result, false);
    if (args[0].kind == VALUE_UNDEFINED) return;
    DsLock lock;
    int32_t refType = 0;
    const DsTableBase* table = TableOfType(Arg_GetInt32(args, 1), &refType);
    if (table == nullptr) return;
    bool exists;
    // A reference must also have the type asked for: a list reference with index 3 is false for
    // maps even when map 3 exists. A plain 3 carries no type and is judged by the index alone.
    if (args[0].kind == VALUE_REF) exists = Value_RefType(&args[0]) == refType && IsLive(*table, Value_RefIndex(&args[0]));
    else exists = IsLive(*table, Arg_GetInt32(args, 0));
    Value_AssignBool(&result, exists);
}

// ---- lists -----------------------------------------------------------------------------

DS_BUILTIN(F_DsListCreate)
{
    // Covers both the choice of a free index and the Put that fills it, so that two creators
    // cannot end up with the same slot.
    DsLock lock;
    const int32_t index = DsList_AllocIndex();
    g_DsLists.Put(index, new CDS_List());
    Ds_MakeRef(&result, REFTYPE_DS_LIST, index);
}

DS_BUILTIN(F_DsListDestroy)
{
    const int32_t index = Arg_GetRef(args, 0, REFTYPE_DS_LIST, g_DsLists.count, nullptr, false, false);
    DsList_DestroyAt(index);
}

DS_BUILTIN(F_DsListClear)
{
    DsLock lock;
    if (CDS_List* list = Ds_ResolveList(args, 0)) list->Clear();
}

DS_BUILTIN(F_DsListCopy)
{
    CDS_List* target = Ds_ResolveList(args, 0);
    CDS_List* source = Ds_ResolveList(args, 1);
    // The target changes only when both lists exist, so a bad source index does not cost the
    // script its contents.
    if (target != nullptr && source != nullptr) target->Assign(source);
}

DS_BUILTIN(F_DsListSize)
{
    // Without a live list the result is left as the caller set it. The same goes for the other
    // handlers that wrap a single list or map call in such an if.
    if (CDS_List* list = Ds_ResolveList(args, 0)) Value_AssignReal(&result, list->Size());
}

DS_BUILTIN(F_DsListEmpty)
{
    if (CDS_List* list = Ds_ResolveList(args, 0)) Value_AssignReal(&result, list->Empty() ? 1 : 0);
}

DS_BUILTIN(F_DsListAdd)
{
    // Argument 0 is the list, so values start at 1 and are appended in the order given. The list
    // is resolved afresh for each value, and the loop stops if it cannot be found. A call with the
    // list alone adds nothing.
    for (int32_t i = 1; i < argc; ++i) {
        CDS_List* list = Ds_ResolveList(args, 0);
        if (list == nullptr) return;
        list->Add(&args[i]);
    }
}

DS_BUILTIN(F_DsListInsert)
{
    if (CDS_List* list = Ds_ResolveList(args, 0)) list->Insert(Arg_GetInt32(args, 1), &args[2]);
}

DS_BUILTIN(F_DsListReplace)
{
    if (CDS_List* list = Ds_ResolveList(args, 0)) list->Replace(Arg_GetInt32(args, 1), &args[2]);
}

DS_BUILTIN(F_DsListDelete)
{
    if (CDS_List* list = Ds_ResolveList(args, 0)) list->Delete(Arg_GetInt32(args, 1));
}

DS_BUILTIN(F_DsListFindIndex)
{
    if (CDS_List* list = Ds_ResolveList(args, 0)) Value_AssignReal(&result, list->FindIndex(&args[1]));
}

DS_BUILTIN(F_DsListFindValue)
{
    if (CDS_List* list = Ds_ResolveList(args, 0)) Ds_ReturnCopy(result, list->ItemAt(Arg_GetInt32(args, 1)));
}

// ds_list_is_list and ds_list_is_map: the mark bit, undefined outside the list.
void ListHasMark(RValue& result, const RValue* args, uint32_t mark)
{
    CDS_List* list = Ds_ResolveList(args, 0);
    if (list == nullptr) return;
    const RValue* item = list->ItemAt(Arg_GetInt32(args, 1));
    // Passing null yields undefined, so a script can tell a position outside the list from an item
    // that merely lacks the mark, which gives false.
    if (item == nullptr) Ds_ReturnCopy(result, nullptr);
    else Value_AssignBool(&result, (item->kind & mark) != 0);
}

DS_BUILTIN(F_DsListIsList) { ListHasMark(result, args, DS_MARK_LIST); }
DS_BUILTIN(F_DsListIsMap) { ListHasMark(result, args, DS_MARK_MAP); }

// ds_list_mark_as_list and ds_list_mark_as_map: real -1 outside the list.
void ListSetMark(RValue& result, const RValue* args, uint32_t mark)
{
    Value_AssignReal(&result, -1);
    CDS_List* list = Ds_ResolveList(args, 0);
    if (list == nullptr) return;
    RValue* item = list->ItemAt(Arg_GetInt32(args, 1));
    if (item == nullptr) return;
    // Changes the item inside the list, and a mark it already carries stays set. The value
    // returned next has no mark, because Ds_ReturnCopy strips it.
    item->kind |= mark;
    Ds_ReturnCopy(result, item);
}

DS_BUILTIN(F_DsListMarkAsList) { ListSetMark(result, args, DS_MARK_LIST); }
DS_BUILTIN(F_DsListMarkAsMap) { ListSetMark(result, args, DS_MARK_MAP); }

DS_BUILTIN(F_DsListSort)
{
    if (CDS_List* list = Ds_ResolveList(args, 0)) list->Sort(Arg_GetBool(args, 1));
}

DS_BUILTIN(F_DsListShuffle)
{
    if (CDS_List* list = Ds_ResolveList(args, 0)) list->Shuffle();
}

DS_BUILTIN(F_DsListWrite)
{
    // WriteText hands over a buffer that the handler must dispose of; Ds_ReturnText copies it into
    // the result and frees it.
    if (CDS_List* list = Ds_ResolveList(args, 0)) Ds_ReturnText(result, list->WriteText());
}

DS_BUILTIN(F_DsListRead)
{
    CDS_List* list = Ds_ResolveList(args, 0);
    if (list == nullptr) return;
    const char* text = Arg_GetString(args, 1);
    // Receives the reason from ReadText and is used only when the read fails.
    const char* fault = nullptr;
    if (!list->ReadText(text, Ds_LegacyArgument(argc, args), &fault)) Ds_WarnCorruptText("ds_list_read", fault);
}

DS_BUILTIN(F_DsListSet)
{
    CDS_List* list = Ds_ResolveList(args, 0);
    if (list == nullptr) return;
    const int32_t position = Arg_GetInt32(args, 1);
    // Only negative positions are stopped here, with a warning that names the list and the
    // position. Positions at or past the end go on to CDS_List::Set.
    if (position < 0) {
        RaiseScriptWarning("LIST %d index is negative (%d)\n", Ds_ArgIndex(args, 0, REFTYPE_DS_LIST), position);
        return;
    }
    list->Set(position, &args[2], nullptr);
}

DS_BUILTIN(F_DsListSetPost)
{
    // The result goes in as the last argument so that Set itself fills it; ds_list_set passes null
    // there.
    if (CDS_List* list = Ds_ResolveList(args, 0)) list->Set(Arg_GetInt32(args, 1), &args[2], &result);
}

DS_BUILTIN(F_DsListSetPre)
{
    CDS_List* list = Ds_ResolveList(args, 0);
    if (list == nullptr) return;
    list->Set(Arg_GetInt32(args, 1), &args[2], nullptr);
    // The result is taken from the script's own argument, whereas ds_list_set_post takes it from
    // what Set reports.
    Value_Assign(&result, &args[2]);
}

// ---- maps ------------------------------------------------------------------------------

DS_BUILTIN(F_DsMapCreate)
{
    DsLock lock;
    // A single argument goes to the map's constructor as an integer; with any other count the map
    // is built with its defaults. The map is complete before Put makes it reachable by index.
    CDS_Map* map = argc == 1 ? new CDS_Map(Arg_GetInt32(args, 0)) : new CDS_Map();
    const int32_t index = DsMap_AllocIndex();
    g_DsMaps.Put(index, map);
    Ds_MakeRef(&result, REFTYPE_DS_MAP, index);
}

DS_BUILTIN(F_DsMapDestroy)
{
    DsLock lock;
    const int32_t index = Arg_GetRef(args, 0, REFTYPE_DS_MAP, g_DsMaps.count, nullptr, false, false);
    // A failed destroy is only a warning, so a script that destroys the same map twice carries on.
    if (!DsMap_DestroyAt(index)) RaiseScriptWarning("ds_map_destroy::Attempting to destroy a dsmap that is already null at index %d\n", index);
}

DS_BUILTIN(F_DsMapClear)
{
    DsLock lock;
    if (CDS_Map* map = Ds_ResolveMap(args, 0)) map->Clear();
}

DS_BUILTIN(F_DsMapCopy)
{
    // Taken before either map is resolved, so that both pointers stay good until Assign has
    // finished; another holder of the lock cannot destroy one of them in between.
    DsLock lock;
    CDS_Map* target = Ds_ResolveMap(args, 0);
    CDS_Map* source = Ds_ResolveMap(args, 1);
    if (target != nullptr && source != nullptr) target->Assign(source);
}

DS_BUILTIN(F_DsMapSize)
{
    DsLock lock;
    if (CDS_Map* map = Ds_ResolveMap(args, 0)) Value_AssignReal(&result, map->Size());
}

DS_BUILTIN(F_DsMapEmpty)
{
    DsLock lock;
    if (CDS_Map* map = Ds_ResolveMap(args, 0)) Value_AssignReal(&result, map->Empty() ? 1 : 0);
}

DS_BUILTIN(F_DsMapAdd)
{
    DsLock lock;
    CDS_Map* map = Ds_ResolveMap(args, 0);
    if (map == nullptr) {
        RaiseScriptError("Data structure with index %d, does not exist", Ds_ArgIndex(args, 0, REFTYPE_DS_MAP));
        return;
    }
    // Tells the script whether the entry went in: 1 when Add accepted it, 0 when it did not.
    // ds_map_set gives no such answer.
    Value_AssignReal(&result, map->Add(&args[1], &args[2]) ? 1 : 0);
}

DS_BUILTIN(F_DsMapSet)
{
    DsLock lock;
    if (CDS_Map* map = Ds_ResolveMap(args, 0)) map->Set(&args[1], &args[2], nullptr);
}

DS_BUILTIN(F_DsMapSetPre)
{
    DsLock lock;
    CDS_Map* map = Ds_ResolveMap(args, 0);
    if (map == nullptr) return;
    // The result is filled from the argument before the map is touched, so it is what the script
    // passed in, while ds_map_set_post lets Set supply it.
    Value_Assign(&result, &args[2]);
    map->Set(&args[1], &args[2], nullptr);
}

DS_BUILTIN(F_DsMapSetPost)
{
    DsLock lock;
    if (CDS_Map* map = Ds_ResolveMap(args, 0)) map->Set(&args[1], &args[2], &result);
}

// The value argument with its top four bits replaced by the mark.
RValue MarkedValue(const RValue* value, uint32_t mark)
{
    RValue marked = *value;
    // Clearing the top four bits first keeps an earlier mark from mixing with the new one. With a
    // kind of 0x80000007 and a mark of 0x40000000, for example, the result is 0x40000007 and not
    // 0xC0000007.
    marked.kind = (marked.kind & 0x0FFFFFFFu) | mark;
    return marked;
}

// ds_map_add_list and ds_map_add_map: the nested structure resolved like a
// first argument, then added with its mark.
template <typename T>
void MapAddNested(RValue& result, const RValue* args, int32_t refType, const DsTable<T>& table, uint32_t mark)
{
    // Every early return below leaves this 0, so a script gets 1 only when Add has accepted the
    // entry.
    Value_AssignReal(&result, 0);
    DsLock lock;
    CDS_Map* map = Ds_ResolveMap(args, 0);
    // Both the map and the nested structure must be live before anything is stored, so a mark is
    // not put on an index that names nothing.
    if (map == nullptr || Ds_Resolve(args, 2, refType, table) == nullptr) return;
    // A map that held itself would be destroyed while its own clear runs.
    if (mark == DS_MARK_MAP && Ds_ArgIndex(args, 2, REFTYPE_DS_MAP) == Ds_ArgIndex(args, 0, REFTYPE_DS_MAP)) {
        RaiseScriptError("Unable to use same map for add");
        return;
    }
    // The value itself is only a reference or a number; the mark is what later lets ds_map_is_list
    // and ds_map_is_map recognise it as a nested structure.
    const RValue marked = MarkedValue(&args[2], mark);
    Value_AssignReal(&result, map->Add(&args[1], &marked) ? 1 : 0);
}

DS_BUILTIN(F_DsMapAddList) { MapAddNested(result, args, REFTYPE_DS_LIST, g_DsLists, DS_MARK_LIST); }
DS_BUILTIN(F_DsMapAddMap) { MapAddNested(result, args, REFTYPE_DS_MAP, g_DsMaps, DS_MARK_MAP); }

DS_BUILTIN(F_DsMapReplace)
{
    DsLock lock;
    if (CDS_Map* map = Ds_ResolveMap(args, 0)) Value_AssignReal(&result, map->Replace(&args[1], &args[2]) ? 1 : 0);
}

DS_BUILTIN(F_DsMapReplaceList)
{
    Value_AssignReal(&result, 0);
    DsLock lock;
    CDS_Map* map = Ds_ResolveMap(args, 0);
    if (map == nullptr) return;
    // Tested before the entry is touched, so an invalid list index leaves the old value under the
    // key.
    if (!IsLive(g_DsLists, Arg_GetInt32(args, 2))) {
        RaiseScriptError("Invalid list index for value");
        return;
    }
    const RValue marked = MarkedValue(&args[2], DS_MARK_LIST);
    Value_AssignReal(&result, map->Replace(&args[1], &marked) ? 1 : 0);
}

DS_BUILTIN(F_DsMapReplaceMap)
{
    Value_AssignReal(&result, 0);
    DsLock lock;
    CDS_Map* map = Ds_ResolveMap(args, 0);
    if (map == nullptr) return;
    const int32_t nested = Arg_GetInt32(args, 2);
    // Has to be a test of its own: a map given as its own value is live, so the check below would
    // let it through.
    if (nested == Ds_ArgIndex(args, 0, REFTYPE_DS_MAP)) {
        RaiseScriptError("Unable to use same map for replace");
        return;
    }
    if (!IsLive(g_DsMaps, nested)) {
        RaiseScriptError("Invalid map index for value");
        return;
    }
    const RValue marked = MarkedValue(&args[2], DS_MARK_MAP);
    Value_AssignReal(&result, map->Replace(&args[1], &marked) ? 1 : 0);
}

DS_BUILTIN(F_DsMapDelete)
{
    DsLock lock;
    if (CDS_Map* map = Ds_ResolveMap(args, 0)) map->Delete(&args[1]);
}

DS_BUILTIN(F_DsMapExists)
{
    DsLock lock;
    if (CDS_Map* map = Ds_ResolveMap(args, 0)) Value_AssignReal(&result, map->Exists(&args[1]) ? 1 : 0);
}

// The key (or value) of the entry a lookup found, without marks.
void ReturnKeyOf(RValue& result, const CDS_MapEntry* entry) { Ds_ReturnCopy(result, entry != nullptr ? &entry->key : nullptr); }

DS_BUILTIN(F_DsMapFindValue)
{
    DsLock lock;
    CDS_Map* map = Ds_ResolveMap(args, 0);
    if (map == nullptr) return;
    const CDS_MapEntry* entry = map->Find(&args[1]);
    // The entry still belongs to the map, so its value is copied out while the lock is held. A
    // missing key gives undefined.
    Ds_ReturnCopy(result, entry != nullptr ? &entry->value : nullptr);
}

void MapHasMark(RValue& result, const RValue* args, uint32_t mark)
{
    DsLock lock;
    CDS_Map* map = Ds_ResolveMap(args, 0);
    if (map == nullptr) return;
    const CDS_MapEntry* entry = map->Find(&args[1]);
    // As with lists, a missing key gives undefined and a value without the mark gives false.
    if (entry == nullptr) Ds_ReturnCopy(result, nullptr);
    else Value_AssignBool(&result, (entry->value.kind & mark) != 0);
}

DS_BUILTIN(F_DsMapIsList) { MapHasMark(result, args, DS_MARK_LIST); }
DS_BUILTIN(F_DsMapIsMap) { MapHasMark(result, args, DS_MARK_MAP); }

DS_BUILTIN(F_DsMapFindFirst)
{
    DsLock lock;
    if (CDS_Map* map = Ds_ResolveMap(args, 0)) ReturnKeyOf(result, map->FindFirst());
}

DS_BUILTIN(F_DsMapFindLast)
{
    DsLock lock;
    if (CDS_Map* map = Ds_ResolveMap(args, 0)) ReturnKeyOf(result, map->FindLast());
}

DS_BUILTIN(F_DsMapFindNext)
{
    DsLock lock;
    // The script steps through the map by passing back the last key it got, so no position is kept
    // between calls. When FindNext has no entry to give, the result is undefined, which ends such
    // a walk.
    if (CDS_Map* map = Ds_ResolveMap(args, 0)) ReturnKeyOf(result, map->FindNext(&args[1]));
}

DS_BUILTIN(F_DsMapFindPrevious)
{
    DsLock lock;
    if (CDS_Map* map = Ds_ResolveMap(args, 0)) ReturnKeyOf(result, map->FindPrevious(&args[1]));
}

// ds_map_keys_to_array and ds_map_values_to_array: appended to a given
// array, else a new one.
void MapToArray(RValue& result, CInstance* self, int32_t argc, const RValue* args, bool keys)
{
    DsLock lock;
    CDS_Map* map = Ds_ResolveMap(args, 0);
    if (map == nullptr) return;
    int32_t at = 0;
    if (argc > 1) {
        // Checked before the result is written, so a wrong second argument leaves it as it was.
        if (Value_Kind(&args[1]) != VALUE_ARRAY) {
            RaiseScriptError("expected array got %s\n", Value_KindName(&args[1]));
            return;
        }
        Value_Assign(&result, &args[1]);
        // Writing starts just past the existing elements: with an array of 3 the first key goes to
        // index 3. A null array counts as empty, and a new one also starts at 0.
        at = args[1].arr != nullptr ? args[1].arr->length : 0;
    } else {
        Array_MakeEmptyValue(&result, GC_TopRoot());
    }
    // The lambda holds at by reference, so the index advances from one entry to the next. Keys and
    // values use the same walk, so two new arrays made from an unchanged map match index by index.
    map->ForEach([&](CDS_MapEntry* entry) { Array_SetElement(&result, keys ? &entry->key : &entry->value, self, at++); });
}

DS_BUILTIN(F_DsMapKeysToArray) { MapToArray(result, self, argc, args, true); }
DS_BUILTIN(F_DsMapValuesToArray) { MapToArray(result, self, argc, args, false); }

DS_BUILTIN(F_DsMapWrite)
{
    DsLock lock;
    if (CDS_Map* map = Ds_ResolveMap(args, 0)) Ds_ReturnText(result, map->WriteText());
}

DS_BUILTIN(F_DsMapRead)
{
    DsLock lock;
    CDS_Map* map = Ds_ResolveMap(args, 0);
    if (map == nullptr) return;
    const char* text = Arg_GetString(args, 1);
    if (argc > 2) Arg_GetInt32(args, 2); // read for its type error only
    const char* fault = nullptr;
    if (!map->ReadText(text, &fault)) Ds_WarnCorruptText("ds_map_read", fault);
}

// The motion-planning grid tests both indexes and the sizes itself.
DS_BUILTIN(F_DsGridToMpGrid)
{
    // The casts cut the fraction off toward zero, so 2.9 selects grid 2.
    const int32_t dsGrid = int32_t(Arg_GetReal(args, 0)), mpGrid = int32_t(Arg_GetReal(args, 1));
    const RValue* function = argc >= 3 ? Arg_GetMethod(args, 2, self, other) : nullptr;
    // A third argument that is not a usable method ends the call with nothing converted. With two
    // arguments the function is simply null and the conversion goes ahead.
    if (argc >= 3 && function == nullptr) return;
    MPGrid_FromDsGrid(mpGrid, dsGrid, function);
}

// The last number is the argument count given to Function_Add. ds_list_add has -1 because it
// accepts any number of values and its handler loops up to argc.
const DsBuiltinRow kListBuiltins[] = {
    {"ds_list_create", F_DsListCreate, 0},
    {"ds_list_destroy", F_DsListDestroy, 1},
    {"ds_list_clear", F_DsListClear, 1},
    {"ds_list_copy", F_DsListCopy, 2},
    {"ds_list_size", F_DsListSize, 1},
    {"ds_list_empty", F_DsListEmpty, 1},
    {"ds_list_add", F_DsListAdd, -1},
    {"ds_list_insert", F_DsListInsert, 3},
    {"ds_list_replace", F_DsListReplace, 3},
    {"ds_list_delete", F_DsListDelete, 2},
    {"ds_list_find_index", F_DsListFindIndex, 2},
    {"ds_list_find_value", F_DsListFindValue, 2},
    {"ds_list_is_list", F_DsListIsList, 2},
    {"ds_list_is_map", F_DsListIsMap, 2},
    {"ds_list_mark_as_list", F_DsListMarkAsList, 2},
    {"ds_list_mark_as_map", F_DsListMarkAsMap, 2},
    {"ds_list_sort", F_DsListSort, 2},
    {"ds_list_shuffle", F_DsListShuffle, 1},
    {"ds_list_write", F_DsListWrite, 1},
    {"ds_list_read", F_DsListRead, 2},
    {"ds_list_set", F_DsListSet, 3},
    {"ds_list_set_post", F_DsListSetPost, 3},
    {"ds_list_set_pre", F_DsListSetPre, 3},
};

// Holds the secure save and load handlers too, so they are registered along with the other map
// built-ins. The two array conversions have -1 since their target array is optional.
const DsBuiltinRow kMapBuiltins[] = {
    {"ds_map_create", F_DsMapCreate, 0},
    {"ds_map_destroy", F_DsMapDestroy, 1},
    {"ds_map_clear", F_DsMapClear, 1},
    {"ds_map_copy", F_DsMapCopy, 2},
    {"ds_map_size", F_DsMapSize, 1},
    {"ds_map_empty", F_DsMapEmpty, 1},
    {"ds_map_add", F_DsMapAdd, 3},
    {"ds_map_set", F_DsMapSet, 3},
    {"ds_map_set_pre", F_DsMapSetPre, 3},
    {"ds_map_set_post", F_DsMapSetPost, 3},
    {"ds_map_add_list", F_DsMapAddList, 3},
    {"ds_map_add_map", F_DsMapAddMap, 3},
    {"ds_map_replace", F_DsMapReplace, 3},
    {"ds_map_replace_list", F_DsMapReplaceList, 3},
    {"ds_map_replace_map", F_DsMapReplaceMap, 3},
    {"ds_map_delete", F_DsMapDelete, 2},
    {"ds_map_exists", F_DsMapExists, 2},
    {"ds_map_find_value", F_DsMapFindValue, 2},
    {"ds_map_is_list", F_DsMapIsList, 2},
    {"ds_map_is_map", F_DsMapIsMap, 2},
    {"ds_map_find_first", F_DsMapFindFirst, 1},
    {"ds_map_find_last", F_DsMapFindLast, 1},
    {"ds_map_find_next", F_DsMapFindNext, 2},
    {"ds_map_find_previous", F_DsMapFindPrevious, 2},
    {"ds_map_keys_to_array", F_DsMapKeysToArray, -1},
    {"ds_map_values_to_array", F_DsMapValuesToArray, -1},
    {"ds_map_write", F_DsMapWrite, 1},
    {"ds_map_read", F_DsMapRead, 2},
    {"ds_map_secure_save", F_DsMapSecureSave, 2},
    {"ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer, 2},
    {"ds_map_secure_load", F_DsMapSecureLoad, 1},
    {"ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer, 1},
};

} // namespace

// ---- services that run the built-ins ------------------------------------------------------

int32_t DsList_Create()
{
    // Runs the script built-in itself, so native callers get their lists from the same table in
    // the same way. The instances and arguments can be null because F_DsListCreate reads none of
    // them; the index is then taken out of the reference it returns.
    RValue result;
    Value_InitUnset(&result);
    result.kind = VALUE_UNDEFINED;
    F_DsListCreate(result, nullptr, nullptr, 0, nullptr);
    return Value_RefIndex(&result);
}

void DsMap_AddList(int32_t index, const char* key, int32_t list)
{
    // Lays out the arguments as a script call would, map, key and list, so a native caller gets
    // the same existence checks and the same mark on the stored value.
    RValue args[3];
    Value_InitReal(&args[0], double(index));
    Value_InitStringCopy(&args[1], key);
    Value_InitReal(&args[2], double(list));
    RValue result;
    Value_InitReal(&result, 0);
    F_DsMapAddList(result, nullptr, nullptr, 3, args);
    // The key is the only argument that owns memory, a copy of the caller's string; the two reals
    // need no release. It must live until the add has returned.
    Value_Free(&args[1]);
}

// The rows are constants that last as long as the program, so the returned pointer stays valid.
// The count comes from the array itself and follows any row added to it.
DsBuiltinFamily DsList_Builtins() { return {kListBuiltins, int32_t(std::size(kListBuiltins))}; }
DsBuiltinFamily DsMap_Builtins() { return {kMapBuiltins, int32_t(std::size(kMapBuiltins))}; }

// Gathers the tables of all structure kinds and registers them in the order of the array, with the
// two general functions first and the grid conversion last. A new row in a family's table needs no
// change here, but a new family has to be added to the array.
void DataStructures_InitFunctions()
{
    // Called for its effect alone, before any built-in that takes a DsLock is registered.
    DsMutex_Get();
    static const DsBuiltinRow kCommon[] = {
        {"ds_set_precision", F_DsSetPrecision, 1},
        {"ds_exists", F_DsExists, 2},
    };
    static const DsBuiltinRow kLast[] = {
        {"ds_grid_to_mp_grid", F_DsGridToMpGrid, -1},
    };
    const DsBuiltinFamily families[] = {
        {kCommon, int32_t(std::size(kCommon))},
        DsStack_Builtins(),
        DsQueue_Builtins(),
        DsList_Builtins(),
        DsMap_Builtins(),
        DsPriority_Builtins(),
        DsGrid_Builtins(),
        {kLast, int32_t(std::size(kLast))},
    };
    for (const DsBuiltinFamily& family : families)
        for (int32_t i = 0; i < family.count; ++i) Function_Add(family.rows[i].name, family.rows[i].handler, family.rows[i].argc, false);
    // Comes after the loop, when the grid family has already been registered.
    DsGrid_SelectAccessHandlers(true);
}
