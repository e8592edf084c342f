/*
 * Queues buffer saves and loads as requests in the HTTP request system and reports each outcome as
 * an async event. A save copies its bytes when queued; a load marks its buffer in use until the
 * event is built or the load is dropped. An entry either becomes a request at once or, while a
 * group is open, waits in one of two static lists until the group ends and its list becomes one
 * request. Buffer_AsyncWork then does the file work and sets the status, and Buffer_AsyncEventMap
 * turns that into the event's map.
 */
#include "buffer/Buffer_Async.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "io/LoadSave.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "platform/Mutex.h"
#include "support/Support_Data_Structures.h"

namespace {

// One file of a request. The node owns name and data, which FreeEntries releases with it;
// entryData belongs to the caller and is left alone. The buffer is kept as an index and looked up
// again when a load is carried out.
struct AsyncSaveLoadEntry {
    AsyncSaveLoadEntry* next;
    int32_t buffer;
    char* name;
    uint8_t* data; // saves: the bytes as they were when queued
    int32_t size;
    int32_t offset;
    void* entryData;
};

// A request for one or more files. It owns its chain of entries and its own copy of the group
// name, and frees both when destroyed.
class ASYNC_SAVE_LOAD_REQ_CONTEXT final : public HTTP_REQ_CONTEXT {
public:
    ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncSaveLoadEntry* entries, const char* group, bool isSave, bool groupFlag, HttpProcessCallback process,
                                HttpCleanupCallback cleanup);
    ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override;

    AsyncSaveLoadEntry* m_pEntries;
    char* m_pGroupName;
    bool m_IsSave;
    // Starts as success and drops to 0 when an entry fails, so one bad file marks the whole
    // request as failed.
    int32_t m_Status = 1;
    int32_t m_Error = 0;
    bool m_GroupFlag;
    bool m_EmptyGroupName;
};

void Buffer_AsyncWork(HTTP_REQ_CONTEXT* context);
int32_t Buffer_AsyncEventMap(HTTP_REQ_CONTEXT* context, void* userData, int32_t* map);

// Doubles as the open flag: non-null from group begin until group end or a reset.
char* s_groupName = nullptr;
// Entries waiting for the open group to end. At most one of the two lists is filled, because
// QueuedBuffer refuses the other kind.
AsyncSaveLoadEntry* s_groupSaves = nullptr;
AsyncSaveLoadEntry* s_groupLoads = nullptr;
int32_t s_accountIndex = -1;

void FreeEntries(AsyncSaveLoadEntry* entry)
{
    while (entry != nullptr) {
        AsyncSaveLoadEntry* next = entry->next;
        MemoryManager_Free(entry->name);
        MemoryManager_Free(entry->data);
        MEM_FREE(entry);
        entry = next;
    }
}

// The group must not be null, since its first character is read; an empty one means paths without
// a folder. With no process callback given, Buffer_AsyncEventMap builds the event.
ASYNC_SAVE_LOAD_REQ_CONTEXT::ASYNC_SAVE_LOAD_REQ_CONTEXT(AsyncSaveLoadEntry* entries, const char* group, bool isSave, bool groupFlag,
                                                         HttpProcessCallback process, HttpCleanupCallback cleanup)
    : HTTP_REQ_CONTEXT(nullptr, -1, process != nullptr ? process : &Buffer_AsyncEventMap, cleanup, nullptr), m_pEntries(entries),
      m_pGroupName(MemoryManager_StrDup(group)), m_IsSave(isSave), m_GroupFlag(groupFlag), m_EmptyGroupName(group[0] == '\0')
{
    // A request has one user data pointer, so for a group the first entry's is used.
    m_pUserData = entries != nullptr ? entries->entryData : nullptr;
    m_pPoll = &Buffer_AsyncWork;
}

ASYNC_SAVE_LOAD_REQ_CONTEXT::~ASYNC_SAVE_LOAD_REQ_CONTEXT()
{
    FreeEntries(m_pEntries);
    MemoryManager_Free(m_pGroupName);
}

// Walks the links themselves, so an empty list needs no special case. Entries stay in the order
// they were queued, and the new one must arrive with a null next.
void Append(AsyncSaveLoadEntry** list, AsyncSaveLoadEntry* entry)
{
    while (*list != nullptr) list = &(*list)->next;
    *list = entry;
}

int32_t EntryCount(const AsyncSaveLoadEntry* entry)
{
    int32_t count = 0;
    for (; entry != nullptr; entry = entry->next) ++count;
    return count;
}

// For loads that will not reach their event: the in-use marks taken by Buffer_AsyncLoad are given
// back before the entries that name the buffers are freed.
void ReleaseLoadEntries(AsyncSaveLoadEntry* entries)
{
    for (AsyncSaveLoadEntry* entry = entries; entry != nullptr; entry = entry->next) Buffer_DecrementInUse(entry->buffer);
    FreeEntries(entries);
}

// Takes ownership of entries, whether it succeeds or refuses them. Returns the request's id, or -1
// for a load group that names a bundle file.
int32_t Buffer_CreateAsyncRequest(bool isSave, AsyncSaveLoadEntry* entries, const char* group, bool groupFlag, HttpProcessCallback process,
                                  HttpCleanupCallback cleanup, bool resetGroupLists)
{
    // Done before anything can fail: from here the entries belong to this call, and a refused
    // group frees them, so the statics must no longer point at them.
    if (resetGroupLists) s_groupSaves = s_groupLoads = nullptr;
    if (!isSave) {
        const int32_t count = EntryCount(entries);
        // A single load may come from the bundle; the check applies from two files up and uses the
        // bare names, without the group folder.
        if (count > 1) {
            for (const AsyncSaveLoadEntry* entry = entries; entry != nullptr; entry = entry->next) {
                g_DummyConsole.Output("LOAD: checking file %s\n", entry->name);
                if (LoadSave_BundleFileExists(entry->name)) {
                    g_DummyConsole.Output("LOAD: numFiles %d, numBundleFiles %d\n", count, 1);
                    // Freed before the raise, so nothing is left to clean up if control does not
                    // come back here. The name was printed earlier, while it still existed.
                    ReleaseLoadEntries(entries);
                    RaiseScriptError("Do not mix buffer loads from bundle and savedata in one group.");
                    return -1;
                }
            }
        }
        g_DummyConsole.Output("LOAD: numFiles %d, numBundleFiles %d\n", count, 0);
    }
    // Made whole before the pass can see it: engine code may queue a save
    // from a job worker, and the constructor links the request first.
    if (g_pHttpMutex == nullptr) Mutex_Init(&g_pHttpMutex, "HttpMutex");
    MutexGuard lock(g_pHttpMutex);
    // The id is read while the mutex is still held, before another holder could finish and delete
    // the request.
    return (new ASYNC_SAVE_LOAD_REQ_CONTEXT(entries, group, isSave, groupFlag, process, cleanup))->m_id;
}

// The group folder and the file name, or the file name alone for a long
// "\\?\" name or a request without a group.
std::string EntryPath(const ASYNC_SAVE_LOAD_REQ_CONTEXT* request, const AsyncSaveLoadEntry* entry)
{
    if (request->m_EmptyGroupName || std::strncmp(entry->name, "\\\\?\\", 4) == 0) return entry->name;
    return std::string(request->m_pGroupName) + "/" + entry->name;
}

// The save area is asked first, so a saved file hides a bundled one of the same name. The caller
// frees the block; null means that neither place has the file or that the read gave nothing.
uint8_t* ReadEither(const std::string& name, int32_t* length)
{
    if (LoadSave_SaveFileExists(name.c_str())) return LoadSave_ReadSaveFile(name.c_str(), length);
    if (LoadSave_BundleFileExists(name.c_str())) return LoadSave_ReadBundleFile(name.c_str(), length);
    return nullptr;
}

bool LoadEntry(const ASYNC_SAVE_LOAD_REQ_CONTEXT* request, const AsyncSaveLoadEntry* entry)
{
    int32_t length = 0;
    uint8_t* data = ReadEither(EntryPath(request, entry), &length);
    // Falls back from the group folder to the bare name. For group "slot1" and file "a.bin",
    // "slot1/a.bin" is tried in both places before "a.bin" is.
    if (data == nullptr) data = ReadEither(entry->name, &length);
    if (data == nullptr) return false;
    // The buffer is looked up at this point by index; if there is none, the bytes are dropped and
    // the entry still counts as loaded.
    if (IBuffer* buffer = Buffer_Get(entry->buffer))
        Buffer_CopyFromMemory(buffer, data, length, 0, entry->size, entry->offset, true, false, false);
    MemoryManager_Free(data);
    return true;
}

void Buffer_AsyncWork(HTTP_REQ_CONTEXT* context)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(context);
    // A request that has done its work is left alone, so polling it again does not repeat the file
    // operations.
    if (request->m_state == HTTP_STATE_COMPLETE) return;
    for (const AsyncSaveLoadEntry* entry = request->m_pEntries; entry != nullptr; entry = entry->next) {
        const bool done = request->m_IsSave ? LoadSave_WriteSaveFile(EntryPath(request, entry).c_str(), entry->data, entry->size)
                                            : LoadEntry(request, entry);
        // A failure does not stop the loop; the remaining files are still saved or loaded.
        if (!done) request->m_Status = 0;
    }
    // Set last, once the status is final and the entries have been processed.
    request->m_state = HTTP_STATE_COMPLETE;
}

int32_t Buffer_AsyncEventMap(HTTP_REQ_CONTEXT* context, void*, int32_t* map)
{
    auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(context);
    if (!request->m_IsSave) {
        // The bytes have been copied in by now, so the marks set when the loads were queued are
        // released.
        for (const AsyncSaveLoadEntry* entry = request->m_pEntries; entry != nullptr; entry = entry->next) Buffer_DecrementInUse(entry->buffer);
    }
    *map = CreateDsMap(3, "id", double(request->m_id), nullptr, "status", double(request->m_Status), nullptr, "error",
                       double(request->m_Error), nullptr);
    return ASYNC_EVENT_SAVE_LOAD;
}

// The name is copied, with null stored as an empty text, so the caller's string need not outlive
// the call. The data, size and offset are filled in by the caller.
AsyncSaveLoadEntry* NewEntry(int32_t index, const char* name, void* entryData)
{
    auto* entry = static_cast<AsyncSaveLoadEntry*>(MEM_ALLOC(sizeof(AsyncSaveLoadEntry)));
    *entry = {nullptr, index, MemoryManager_StrDup(name != nullptr ? name : ""), nullptr, 0, 0, entryData};
    return entry;
}

// A group holds saves or loads, never both; null after raising.
IBuffer* QueuedBuffer(int32_t index, bool joinGroup, const AsyncSaveLoadEntry* otherKind)
{
    if (joinGroup && otherKind != nullptr) {
        RaiseScriptError("mixing async save and loads in the same group");
        return nullptr;
    }
    IBuffer* buffer = Buffer_Get(index);
    if (buffer == nullptr) RaiseScriptError("Illegal Buffer Index %d", index);
    return buffer;
}

// Into the open group (-1), or a request of its own at once.
int32_t Submit(bool isSave, AsyncSaveLoadEntry* entry, bool joinGroup, const char* groupName, HttpProcessCallback completion,
               HttpCleanupCallback cleanup)
{
    if (joinGroup && Buffer_IsGroupOpen()) {
        Append(isSave ? &s_groupSaves : &s_groupLoads, entry);
        return -1;
    }
    // A request outside a group still gets a folder: with no group name, a save of "a.bin" is
    // written to "default/a.bin". An empty group name leaves the folder out.
    return Buffer_CreateAsyncRequest(isSave, entry, groupName != nullptr ? groupName : "default", false, completion, cleanup, false);
}

} // namespace

bool Buffer_IsGroupOpen() { return s_groupName != nullptr; }

bool Buffer_AsyncSucceeded(HTTP_REQ_CONTEXT* context) { return static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(context)->m_Status == 1; }

int32_t Buffer_AsyncSave(int32_t index, const char* name, int32_t offset, int32_t size, HttpProcessCallback completion, void* entryData,
                         bool joinGroup, const char* groupName, HttpCleanupCallback cleanup)
{
    // The group lists belong to the main thread: a save that joins no group
    // (an engine save, perhaps from a worker) never reads them.
    IBuffer* buffer = QueuedBuffer(index, joinGroup, joinGroup ? s_groupLoads : nullptr);
    if (buffer == nullptr) return -1;
    const int64_t used = buffer->m_UsedSize;
    // Both values are kept inside the used bytes. With 100 used, offset 90 and size 20 give 10
    // bytes from 90; a size of -1 gives everything from the offset; offset 150 gives 0 bytes from
    // 100. The 64-bit sums cannot overflow.
    const int64_t start = std::clamp<int64_t>(offset, 0, used);
    const int64_t count = size < 0 || start + size > used ? used - start : size;
    AsyncSaveLoadEntry* entry = NewEntry(index, name, entryData);
    entry->size = int32_t(count);
    entry->offset = int32_t(start);
    // The extra byte keeps the request above zero when there is nothing to save.
    entry->data = static_cast<uint8_t*>(MEM_ALLOC(size_t(count) + 1));
    // The copy lets the script change or delete the buffer before the file is written.
    std::memcpy(entry->data, buffer->m_pAlignedData + start, size_t(count));
    return Submit(true, entry, joinGroup, groupName, completion, cleanup);
}

int32_t Buffer_AsyncLoad(int32_t index, const char* name, int32_t offset, int32_t size, HttpProcessCallback completion, void* entryData,
                         bool joinGroup, const char* groupName, HttpCleanupCallback cleanup)
{
    IBuffer* buffer = QueuedBuffer(index, joinGroup, s_groupSaves);
    if (buffer == nullptr) return -1;
    // Taken after the last check that can refuse the load, so a refusal leaves no mark behind.
    ++buffer->m_InUse;
    AsyncSaveLoadEntry* entry = NewEntry(index, name, entryData);
    // Passed on as given, unlike for a save: the file's length is not known until it has been
    // read.
    entry->size = size;
    entry->offset = offset;
    return Submit(false, entry, joinGroup, groupName, completion, cleanup);
}

// Drops an open group with its waiting entries, and gives back the in-use marks of its loads.
// Requests already made own their entries and are not touched.
void Buffer_AsyncReset()
{
    FreeEntries(s_groupSaves);
    ReleaseLoadEntries(s_groupLoads);
    s_groupSaves = s_groupLoads = nullptr;
    MemoryManager_Free(s_groupName);
    s_groupName = nullptr;
}

void F_BufferSaveAsync(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    // Set first, so that -1 is the answer if reading the arguments raises. A save that joins an
    // open group answers -1 too, because the id comes from the group's end.
    Result_SetReal(result, -1);
    const int32_t index = Arg_GetRef(args, 0, REFTYPE_BUFFER, g_BufferTableSize, nullptr, false, false);
    Result_SetReal(result, Buffer_AsyncSave(index, Arg_GetString(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), nullptr, nullptr, true,
                                            nullptr));
}

void F_BufferLoadAsync(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    const int32_t index = Arg_GetRef(args, 0, REFTYPE_BUFFER, g_BufferTableSize, nullptr, false, false);
    Result_SetReal(result, Buffer_AsyncLoad(index, Arg_GetString(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), nullptr, nullptr, true,
                                            nullptr));
}

void F_BufferAsyncGroupBegin(RValue&, CInstance*, CInstance*, int32_t, RValue* args)
{
    if (Buffer_IsGroupOpen()) return RaiseScriptError("only one buffer group at a time");
    const char* name = Arg_GetString(args, 0);
    // The name becomes a folder in front of the file name, so a slash in it would change the path.
    if (std::strpbrk(name, " \t\r\n\\/") != nullptr) return RaiseScriptError("Group name should not contain whitespace or slash characters.");
    s_groupName = MemoryManager_StrDup(name);
}

void F_BufferAsyncGroupEnd(RValue& result, CInstance*, CInstance*, int32_t, RValue*)
{
    Result_SetReal(result, -1);
    if (!Buffer_IsGroupOpen()) return RaiseScriptError("no matching buffer_group_begin");
    if (s_groupLoads == nullptr && s_groupSaves == nullptr) return RaiseScriptError("no content in group to save");
    // Mixing was refused as entries were queued, so an empty load list means that the group holds
    // saves.
    const bool isSave = s_groupLoads == nullptr;
    AsyncSaveLoadEntry* entries = isSave ? s_groupSaves : s_groupLoads;
    // The group closes before the request is made: a refused load group
    // raises, and must not leave the group open behind it.
    char* name = s_groupName;
    s_groupName = nullptr;
    s_accountIndex = -1;
    // Frees the name however this function is left, including by a raise that unwinds. The request
    // made its own copy, so it does not depend on this one.
    struct NameGuard {
        char* text;
        ~NameGuard() { MemoryManager_Free(text); }
    } guard{name};
    Result_SetReal(result, Buffer_CreateAsyncRequest(isSave, entries, name, true, nullptr, nullptr, true));
}

// The answer is 1 for the names in the first list and 0 otherwise, including for accepted options
// from the second list and for unknown ones, which are also logged. Names must match exactly,
// including case.
void F_BufferAsyncGroupOption(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, 0);
    const char* option = Arg_GetString(args, 0);
    if (option == nullptr) return;
    static const char* const kTexts[] = {"subtitle", "slottitle", "ps4_titleid", "ps4_fingerprint", "ps5_titleid", "ps5_fingerprint", "showdialog"};
    for (const char* text : kTexts) {
        if (std::strcmp(option, text) == 0) return Result_SetReal(result, 1);
    }
    static const char* const kStored[] = {"temprloc",         "savepadindex",       "saveslotsize",          "vita_outofspace_msg",
                                          "ps_create_backup", "ps5_nospace_dialog", "ps5_retrysavewhennospace"};
    for (const char* text : kStored) {
        if (std::strcmp(option, text) == 0) return;
    }
    if (std::strcmp(option, "accountindex") == 0) {
        s_accountIndex = Arg_GetInt32(args, 1);
        return;
    }
    g_DummyConsole.Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
}
