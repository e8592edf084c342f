// Slots 45 to 99 of the runner interface: asynchronous events, ds_maps and
// ds_lists, buffers, bundle and save-area files, the file allow-lists,
// structs and the packages' options. Extension threads may use the map
// slots that take "DsMutex" and the buffer copies, which hold the frame
// lock; the rest belong on the main thread.
#include <sys/stat.h>

#include <cstring>
#include <deque>
#include <string>

#include "base/Base64.h"
#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "code/Code_Args.h"
#include "code/Code_Array.h"
#include "code/Code_Property.h"
#include "code/Code_Prototypes.h"
#include "code/Code_Variable.h"
#include "code/ObjectBase.h"
#include "extension/Extension_Main.h"
#include "extension/Extension_RunnerInterface.h"
#include "form/Form_Data.h"
#include "io/LoadSave.h"
#include "io/LoadSaveFOpen.h"
#include "platform/Console.h"
#include "platform/HashMap.h"
#include "platform/MemoryManager.h"
#include "platform/Mutex.h"
#include "platform/RunState.h"
#include "support/Support_Data_Structures.h"

namespace {

// Slot 54: a word the engine never reads, then the package count.
struct ExtensionState {
    // Keeps the package count at offset 4, where extensions read it; removing this word would move
    // the count.
    int32_t unused;
    int32_t packageCount;
};
// Slot 54 holds the address of this object, not a copy, so tables handed out earlier also see the
// count that RunnerInterface_FillServices stores later.
ExtensionState s_extensionState = {0, 0};

// Texts handed out by slots 95 and 99, which stay valid for the run.
std::deque<std::string>& KeptTexts()
{
    // A deque does not move its existing elements when one is added at the end, so pointers from
    // c_str() stay good. A vector would move the strings as it grows and break the short ones,
    // whose characters lie inside the string object.
    static std::deque<std::string> texts;
    return texts;
}

const char* Keep(std::string text) { return KeptTexts().emplace_back(std::move(text)).c_str(); }

// Holds the DsMutex for a scope and leaves it on every way out, including an unwinding error. It
// cannot be copied, since a copy would leave the mutex a second time.
class CDsLock {
public:
    CDsLock() { DsMutex_Enter(); }
    ~CDsLock() { DsMutex_Leave(); }
    CDsLock(const CDsLock&) = delete;
    CDsLock& operator=(const CDsLock&) = delete;
};

void AsyncEventFromMap(int map, int subtype) { Async_CreateEventWithDSMap(map, subtype); }
void AsyncEventFromMapAndBuffer(int map, int buffer, int subtype) { Async_CreateEventWithDSMapAndBuffer(map, buffer, subtype); }

int MapNewFromTriples(int count, ...)
{
    va_list args;
    va_start(args, count);
    // The variable arguments are passed on as a va_list for CreateDsMapV to walk. After that call
    // `args` may only be ended, not read again.
    const int32_t map = CreateDsMapV(count, args);
    va_end(args);
    return map;
}

bool MapAddReal(int map, const char* key, double value)
{
    // The lock is taken before the map index is looked up and held until the value is stored, so
    // another thread that uses these slots cannot change the map in between.
    const CDsLock lock;
    return DsMap_AddReal(map, key, value);
}

bool MapAddText(int map, const char* key, const char* text)
{
    const CDsLock lock;
    return DsMap_AddString(map, key, text);
}

bool MapAddInt64(int map, const char* key, int64_t value)
{
    const CDsLock lock;
    return DsMap_AddInt64(map, key, value);
}

// The copy is the caller's, freed with slot 6.
bool BufferCopyOut(int index, void** data, int* size)
{
    // Held for the lookup, the size and the copy together, so the size reported belongs to the
    // bytes copied.
    const MutexGuard frame(g_pBufferMutex);
    IBuffer* buffer = Buffer_Get(index);
    // An unknown buffer answers false and leaves both outputs as the caller had them.
    if (buffer == nullptr) return false;
    *size = int(buffer->m_UsedSize);
    *data = nullptr;
    // An empty buffer is still a success: the answer is true with size 0 and a null pointer, and
    // there is nothing to free.
    if (buffer->m_UsedSize > 0) {
        *data = MEM_ALLOC(buffer->m_UsedSize);
        std::memcpy(*data, buffer->m_pAlignedData, buffer->m_UsedSize);
    }
    return true;
}

int BufferCopyIn(int index, int offset, const void* source, int size, bool grow, bool wrap)
{
    const MutexGuard frame(g_pBufferMutex);
    IBuffer* buffer = Buffer_Get(index);
    // The answer -1 means that no buffer has this index; otherwise the result of the copy is
    // passed through.
    if (buffer == nullptr) return -1;
    return Buffer_CopyFromMemory(buffer, source, size, 0, size, offset, grow, wrap, false);
}

int BufferNew(int size, int type, int alignment) { return Buffer_Create(size, type, alignment); }

// Creating a list, MapAddList and ListAddInt64 take no DsMutex here, unlike ListAddMap and
// ListClear, so they belong on the main thread.
int ListNew() { return DsList_Create(); }
void MapAddList(int map, const char* key, int list) { DsMap_AddList(map, key, list); }

void ListAddMap(int list, int map)
{
    const CDsLock lock;
    DsList_AddMap(list, map);
}

void MapClear(int map)
{
    const CDsLock lock;
    DsMap_Clear(map);
}

void ListClear(int list)
{
    const CDsLock lock;
    DsList_Clear(list);
}

bool BundleFileExists(const char* name) { return LoadSave_BundleFileExists(name); }
// The engine call answers 0 for success, which the slot turns into true. SavePathOf does the same
// for the save area.
bool BundlePathOf(char* out, int size, const char* name) { return LoadSave_BundlePath(out, size, name) == 0; }
bool SaveFileExists(const char* name) { return LoadSave_SaveFileExists(name); }
bool SavePathOf(char* out, int size, const char* name) { return LoadSave_SavePath(out, size, name) == 0; }

// Room for the text and its terminator: 4 characters for every 3 bytes.
bool Base64EncodeInto(const uint8_t* source, int count, char* destination, int size)
{
    // Asks for one group of 4 characters beyond the encoded text, which leaves room for the
    // terminator. 5 bytes make (5 + 2) / 3 = 2 groups, so a size of 12 passes (12 / 4 - 1 = 2) and
    // 11 fails (11 / 4 - 1 = 1). Sizes below 4 are refused first.
    if (size < 4 || size / 4 - 1 < (count + 2) / 3) return false;
    return Base64_Encode(source, count, destination, size);
}

void ListAddInt64(int list, int64_t value) { DsList_AddInt64(list, value); }

// Native code is trusted, but a widened allow-list is worth a line in the
// log: it is how a file outside the sandbox becomes reachable.
bool AllowPath(AllowedPath** list, const char* listName, const char* path, bool isDirectory)
{
    g_OutputConsole.Output("Extension allows %s %s \"%s\"\n", listName, isDirectory ? "directory" : "file", path);
    // `list` is the address of the global list head, so that the call can change the head itself.
    LoadSave_AddAllowedPath(list, path, isDirectory);
    return true;
}

bool ReadAllowDirectory(const char* path)
{
    // A path the list already covers answers true at once, without a second entry or another log
    // line. Otherwise AllowPath adds it and also answers true, so this slot never refuses. The
    // next three functions follow the same pattern with their own list and test.
    return LoadSave_IsPathInAllowedDirs(g_AllowedReadPaths, path) || AllowPath(&g_AllowedReadPaths, "reading", path, true);
}

bool ReadAllowFile(const char* path)
{
    return LoadSave_IsPathAllowed(g_AllowedReadPaths, path) || AllowPath(&g_AllowedReadPaths, "reading", path, false);
}

bool WriteAllowDirectory(const char* path)
{
    return LoadSave_IsPathInAllowedDirs(g_AllowedWritePaths, path) || AllowPath(&g_AllowedWritePaths, "writing", path, true);
}

bool WriteAllowFile(const char* path)
{
    return LoadSave_IsPathAllowed(g_AllowedWritePaths, path) || AllowPath(&g_AllowedWritePaths, "writing", path, false);
}

const char* ValueKindName(const RValue* value) { return Value_KindName(value); }

void MapAddBool(int map, const char* key, bool value)
{
    // A null key is ignored before the lock is taken; MapAddValue does the same.
    if (key == nullptr) return;
    const CDsLock lock;
    DsMap_AddBoolChecked(map, key, value);
}

void MapAddValue(int map, const char* key, const RValue* value)
{
    if (key == nullptr) return;
    const CDsLock lock;
    // An index without a map is ignored. The test and the add share one lock, so the map cannot be
    // destroyed through MapDestroy between them.
    if (DsMap_Get(map) != nullptr) DsMap_AddValue(map, key, value);
}

void MapDestroy(int map)
{
    const CDsLock lock;
    DestroyDsMap(map, false);
}

void StructNew(RValue* out) { Struct_New(out); }

// The struct a member write may change: null for a value that holds none
// or an object that takes no new members.
ZBObjectBase* WritableStruct(RValue* object)
{
    // The order matters: `obj` is read only once the kind says that the value holds an object, and
    // the object is asked only once it is known not to be null.
    if (Value_Kind(object) != VALUE_OBJECT || object->obj == nullptr || !object->obj->IsExtensible()) return nullptr;
    return object->obj;
}

RValue* StructAddBool(RValue* object, const char* name, bool value)
{
    ZBObjectBase* target = WritableStruct(object);
    // Null tells the extension that nothing was written, because the value is no struct or takes
    // no new members. The other StructAdd functions answer in the same way.
    return target != nullptr ? target->SetMemberBool(name, value, VALUE_FLAGS_ALL) : nullptr;
}

RValue* StructAddReal(RValue* object, const char* name, double value)
{
    ZBObjectBase* target = WritableStruct(object);
    return target != nullptr ? target->SetMemberReal(name, value, VALUE_FLAGS_ALL) : nullptr;
}

// Stored as a real, not as an integer kind. A double holds every 32-bit integer exactly, so no
// digits are lost; 64-bit values have StructAddInt64 instead.
RValue* StructAddInt32(RValue* object, const char* name, int32_t value) { return StructAddReal(object, name, double(value)); }

RValue* StructAddValue(RValue* object, const char* name, const RValue* value)
{
    ZBObjectBase* target = WritableStruct(object);
    return target != nullptr ? target->SetMemberValue(name, value, VALUE_FLAGS_ALL) : nullptr;
}

RValue* StructAddText(RValue* object, const char* name, const char* text)
{
    ZBObjectBase* target = WritableStruct(object);
    return target != nullptr ? target->SetMemberString(name, text, VALUE_FLAGS_ALL) : nullptr;
}

bool ReadAllowedByDirectory(const char* path) { return LoadSave_IsPathInAllowedDirs(g_AllowedReadPaths, path); }
bool WriteAllowed(const char* path) { return LoadSave_IsPathAllowed(g_AllowedWritePaths, path); }
// Unlike ReadAllowDirectory and ReadAllowFile, this does not ask first whether the path is
// covered, so each call writes the log line and adds the path.
bool ReadAllowPath(const char* path, bool isDirectory) { return AllowPath(&g_AllowedReadPaths, "reading", path, isDirectory); }

bool DirectoryExists(const char* path)
{
    struct stat info;
    // stat follows symbolic links, so a link to a directory counts as one. A null path, a missing
    // entry and a plain file all answer false.
    return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

IBuffer* BufferObjectGet(int index) { return Buffer_Get(index); }
// Takes the object from BufferObjectGet, not an index, and reads it directly: the caller must have
// checked it for null. BufferObjectData has the same precondition.
int BufferObjectPosition(const IBuffer* buffer) { return int(buffer->m_Position); }
void* BufferObjectData(const IBuffer* buffer) { return buffer->m_pAlignedData; }

const char* SavePrefix()
{
    // One static buffer serves every call. The pointer stays valid, but the text is written anew
    // each time.
    static char prefix[1024];
    LoadSave_SavePath(prefix, sizeof prefix, ".");
    const size_t length = std::strlen(prefix);
    // Asking for "." gives the save folder followed by "/.", and cutting the last character leaves
    // the folder with its closing slash. "/save/game/." has length 12, so index 11 becomes the
    // terminator and "/save/game/" remains. The length test keeps the comparison from starting
    // before the buffer.
    if (length >= 2 && std::strcmp(prefix + length - 2, "/.") == 0) prefix[length - 1] = '\0';
    return prefix;
}

RValue* StructAddInt64(RValue* object, const char* name, int64_t value)
{
    ZBObjectBase* target = WritableStruct(object);
    return target != nullptr ? target->SetMemberInt64(name, value, VALUE_FLAGS_ALL) : nullptr;
}

RValue* StructGetMember(RValue* object, const char* name)
{
    // A value that is no struct and a null name answer null instead of raising an error. No
    // extensibility test is made, since finding a member adds none.
    if (Value_Kind(object) != VALUE_OBJECT || object->obj == nullptr || name == nullptr) return nullptr;
    return object->obj->FindMember(name);
}

bool IsListedMember(const SlotMap::Element& entry)
{
    // IsUsed comes first, because the key and value mean something only in a used entry. Hidden
    // and unset members are left out, and so is a key whose name lookup gives only the placeholder
    // text, since the extension could not use that name.
    return entry.IsUsed() && entry.key != SLOT_RESERVED_HIDDEN && entry.value != nullptr && Value_Kind(entry.value) != VALUE_UNSET &&
           std::strcmp(Variable_GetName(entry.key), "<unknown variable>") != 0;
}

// Stores up to *count names; *count becomes the number stored, the answer
// is the member count.
int StructGetMemberNames(RValue* object, const char** names, int* count)
{
    // A null `count` is taken as room for no names, so the call only counts and `names` is not
    // touched.
    const int wanted = count != nullptr ? *count : 0;
    int stored = 0;
    int total = 0;
    // Stays null for a value that is no struct and for an object without a member table. The loop
    // is then skipped, and both the answer and *count become 0.
    const SlotMap* members = Value_Kind(object) == VALUE_OBJECT && object->obj != nullptr ? object->obj->m_members : nullptr;
    // Walks the whole capacity, empty entries included, so the names come in table order, which
    // need not be the order in which members were added.
    for (int32_t i = 0; members != nullptr && i < members->Capacity(); ++i) {
        const SlotMap::Element& entry = members->Entries()[i];
        if (!IsListedMember(entry)) continue;
        // Counting goes on after the room is used up. With 5 listed members and *count 3, three
        // names are stored, *count stays 3 and the answer is 5, which tells the caller how much
        // room a second call needs.
        if (stored < wanted) names[stored++] = Variable_GetName(entry.key);
        ++total;
    }
    if (count != nullptr) *count = stored;
    return total;
}

RValue* ArgGetStruct(RValue* args, int n)
{
    // Answers the address of the argument itself, not a copy, so it can be handed to the StructAdd
    // and StructGet slots for as long as the arguments exist.
    if (Value_Kind(&args[n]) == VALUE_OBJECT) return &args[n];
    Arg_RaiseIncorrectType(args, n, "struct (object)");
    return nullptr;
}

void Extension_GetOptionValueByName(RValue* out, const char* extension, const char* option)
{
    Extension_GetOptionValue(Extension_FindPackage(extension), option, out);
}

const char* Extension_GetOptionText(const char* extension, const char* option)
{
    RValue value;
    // The value must be in a defined state before it is passed as an output and later freed.
    Value_InitUndefined(&value);
    Extension_GetOptionValueByName(&value, extension, option);
    // The single value is read as if it were argument 0 of a list. Its text is copied by Keep
    // before Value_Free, because the extension holds the pointer long after the value is gone.
    const char* text = Keep(Arg_GetString(&value, 0));
    Value_Free(&value);
    return text;
}

double Extension_GetOptionReal(const char* extension, const char* option)
{
    RValue value;
    Value_InitUndefined(&value);
    Extension_GetOptionValueByName(&value, extension, option);
    const uint32_t kind = Value_Kind(&value);
    // Reals and bools both keep their number in `real`. Other kinds, including a text such as
    // "12", answer 0 and are not converted.
    const double real = kind == VALUE_REAL || kind == VALUE_BOOL ? value.real : 0;
    Value_Free(&value);
    return real;
}

int GeneralFlagBit16() { return g_GeneralInfo.extensionFlag ? 1 : 0; }
int ArrayLength(const RValue* value) { return Array_GetLength(value); }

const char* Extension_GetVersionText(const char* extension)
{
    RValue version;
    Value_InitUndefined(&version);
    Extension_GetVersion(Extension_FindPackage(extension), &version);
    // Copied before the free for the same reason as in Extension_GetOptionText.
    const char* text = Keep(Arg_GetString(&version, 0));
    Value_Free(&version);
    return text;
}

// Entry i is slot 45 + i, so the order is fixed. Entries 9 and 10 are the two data addresses,
// slots 54 and 55, and must not be wrapped as functions. StructAddInt32 stands here twice on
// purpose of the layout, as slots 78 and 89; dropping one would shift the slots after it.
void* const kServiceSlots[] = {
    RunnerInterface_Slot(AsyncEventFromMap),  RunnerInterface_Slot(AsyncEventFromMapAndBuffer), RunnerInterface_Slot(MapNewFromTriples), RunnerInterface_Slot(MapAddReal),      RunnerInterface_Slot(MapAddText),
    RunnerInterface_Slot(MapAddInt64),        RunnerInterface_Slot(BufferCopyOut),     RunnerInterface_Slot(BufferCopyIn),       RunnerInterface_Slot(BufferNew),         &s_extensionState,
    &g_AsyncRequestId,        RunnerInterface_Slot(ListNew),           RunnerInterface_Slot(MapAddList),         RunnerInterface_Slot(ListAddMap),        RunnerInterface_Slot(MapClear),
    RunnerInterface_Slot(ListClear),          RunnerInterface_Slot(BundleFileExists),  RunnerInterface_Slot(BundlePathOf),       RunnerInterface_Slot(SaveFileExists),    RunnerInterface_Slot(SavePathOf),
    RunnerInterface_Slot(Base64EncodeInto),   RunnerInterface_Slot(ListAddInt64),      RunnerInterface_Slot(ReadAllowDirectory), RunnerInterface_Slot(ReadAllowFile),     RunnerInterface_Slot(WriteAllowDirectory),
    RunnerInterface_Slot(WriteAllowFile),     RunnerInterface_Slot(ValueKindName),     RunnerInterface_Slot(MapAddBool),         RunnerInterface_Slot(MapAddValue),       RunnerInterface_Slot(MapDestroy),
    RunnerInterface_Slot(StructNew),          RunnerInterface_Slot(StructAddBool),     RunnerInterface_Slot(StructAddReal),      RunnerInterface_Slot(StructAddInt32),    RunnerInterface_Slot(StructAddValue),
    RunnerInterface_Slot(StructAddText),      RunnerInterface_Slot(ReadAllowedByDirectory), RunnerInterface_Slot(WriteAllowed),  RunnerInterface_Slot(ReadAllowPath),     RunnerInterface_Slot(DirectoryExists),
    RunnerInterface_Slot(BufferObjectGet),    RunnerInterface_Slot(BufferObjectPosition), RunnerInterface_Slot(BufferObjectData), RunnerInterface_Slot(SavePrefix),       RunnerInterface_Slot(StructAddInt32),
    RunnerInterface_Slot(StructAddInt64),     RunnerInterface_Slot(StructGetMember),   RunnerInterface_Slot(StructGetMemberNames), RunnerInterface_Slot(ArgGetStruct),    RunnerInterface_Slot(Extension_GetOptionValueByName),
    RunnerInterface_Slot(Extension_GetOptionText), RunnerInterface_Slot(Extension_GetOptionReal), RunnerInterface_Slot(GeneralFlagBit16), RunnerInterface_Slot(ArrayLength),      RunnerInterface_Slot(Extension_GetVersionText),
};
constexpr int32_t kFirstServiceSlot = 45;
// 45 + 55 entries must make 100, so that the copy loop ends exactly at the end of the table. It
// checks the number of entries, not their order.
static_assert(kFirstServiceSlot + sizeof kServiceSlots / sizeof kServiceSlots[0] == RUNNER_INTERFACE_SLOTS);

} // namespace

void RunnerInterface_FillServices(ZBRunnerInterface& table)
{
    // Refreshed on each fill, so the packages must be loaded before the table is made for the
    // count to include them.
    s_extensionState.packageCount = Extension_GetPackageCount();
    for (size_t i = 0; i < sizeof kServiceSlots / sizeof kServiceSlots[0]; ++i) table.slots[kFirstServiceSlot + i] = kServiceSlots[i];
}
