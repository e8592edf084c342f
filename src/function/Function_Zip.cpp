// A ZBZipFile collects (name in archive, source file) pairs. zip_save loads
// the sources with background buffer loads; after the last one the archive
// is built in memory and saved with a background buffer save, and event 72
// reports "id" and "status".
//
// Invariant: while a save runs (m_Saving) the object is a collector root and
// its two buffers and every loaded entry buffer are held (in-use counts);
// each is released exactly once, on the main thread, when the save ends.
#include "function/Function_Zip.h"

#include <zip.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "buffer/Buffer_Async.h"
#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "code/GC.h"
#include "code/ObjectKinds.h"
#include "function/Function_Shared.h"
#include "io/LoadSave.h"
#include "io/Zip_Unzip.h"
#include "platform/Console.h"
#include "platform/MemoryManager.h"
#include "support/Support_Data_Structures.h"

namespace {

class ZBZipFile;

// One file to pack. The strings and the buffer belong to the entry and are released by the
// archive's destructor. The zip pointer leads back to the owner, because a load callback is handed
// only the entry.
struct ZipFileEntry {
    char* zipName;
    char* sourcePath;
    int32_t level;
    int32_t buffer;
    ZBZipFile* zip;
};

class ZBZipFile final : public ZBObjectBase {
public:
    // The registered kind is what ZipArg tests before it casts, so it must be set for every
    // instance.
    explicit ZBZipFile(int32_t level) : ZBObjectBase(0, int32_t(VALUE_UNSET)), m_Level(level) { RegisterAs(OBJECT_KIND_ZIP_FILE); }
    ~ZBZipFile() override
    {
        // Runs only when no save is under way: the collector root taken in F_ZipSave keeps the
        // object alive until the callbacks are done with it.
        for (ZipFileEntry* entry : m_Entries) {
            MemoryManager_Free(entry->zipName);
            MemoryManager_Free(entry->sourcePath);
            Buffer_Free(entry->buffer);
            delete entry;
        }
        MemoryManager_Free(m_OutputPath);
        Buffer_Free(m_ArchiveBuffer);
        Buffer_Free(m_WorkBuffer);
    }
    void Free(bool keepMap) override { Object_FreeAndDelete(this, keepMap); }
    void ThreadFree(bool keepMap, GCReleaseBatch* batch) override { Object_DeleteAfterMembers(this, keepMap, batch); }

    int32_t m_Id = -1;
    int32_t m_Level;
    // Entries are allocated one by one, so their addresses stay valid when the vector grows;
    // queued loads carry those addresses as user data.
    std::vector<ZipFileEntry*> m_Entries;
    // Loads not yet reported. The callback that brings it to 0 goes on to build the archive.
    std::atomic<int32_t> m_PendingLoads{0};
    std::atomic<bool> m_Saving{false};
    char* m_OutputPath = nullptr;
    int32_t m_ArchiveBuffer = -1;
    int32_t m_WorkBuffer = -1;
    // 0 while all is well, -1 after the first failure; it is reset at the start of a save.
    int32_t m_Status = 0;
};

ZBZipFile* ZipArg(const RValue* args, int32_t n)
{
    // The kind check is what makes the cast below valid. The argument count is not looked at, so
    // callers must check argc first.
    if (Value_Kind(&args[n]) != VALUE_OBJECT || args[n].obj == nullptr || args[n].obj->m_kind != OBJECT_KIND_ZIP_FILE) return nullptr;
    return static_cast<ZBZipFile*>(args[n].obj);
}

bool IsString(const RValue* args, int32_t n) { return Value_Kind(&args[n]) == VALUE_STRING; }

void PostStatus(int32_t id, int32_t status)
{
    Async_CreateEventWithDSMap(CreateDsMap(2, "id", double(id), nullptr, "status", double(status), nullptr), ASYNC_EVENT_SAVE_LOAD);
}

// The end of a save, successful or not: one event, every claim released.
void FinishSave(ZBZipFile* zip, int32_t status)
{
    // The event needs m_Id, so it is made first. Releasing the root comes last, because the
    // collector may take the object once nothing else refers to it.
    PostStatus(zip->m_Id, status);
    for (ZipFileEntry* entry : zip->m_Entries) {
        // Entries whose load was not queued have buffer -1 and hold no claim to give back.
        if (entry->buffer >= 0) Buffer_DecrementInUse(entry->buffer);
    }
    Buffer_DecrementInUse(zip->m_ArchiveBuffer);
    Buffer_DecrementInUse(zip->m_WorkBuffer);
    zip->m_Saving = false;
    GC_ReleaseObject(zip);
}

int32_t Zip_OnArchiveSaved(HTTP_REQ_CONTEXT* context, void* userData, int32_t*)
{
    auto* zip = static_cast<ZBZipFile*>(userData);
    int32_t status = 0;
    // The output path is still needed for the message, so it is read before FinishSave gives up
    // the object.
    if (!Buffer_AsyncSucceeded(context)) {
        g_OutputConsole.Output("Couldn't write file: %s\n", zip->m_OutputPath);
        status = zip->m_Status = -1;
    }
    FinishSave(zip, status);
    return 0;
}

// The archive bytes of every entry still loaded, into the archive buffer.
bool BuildArchive(ZBZipFile* zip)
{
    IBuffer* archiveBuffer = Buffer_Get(zip->m_ArchiveBuffer);
    if (archiveBuffer == nullptr || Buffer_Get(zip->m_WorkBuffer) == nullptr) {
        g_OutputConsole.Output("Couldn't save buffers for zip: %s\n", zip->m_OutputPath);
        return false;
    }
    zip_error_t error;
    zip_error_init(&error);
    // An empty in-memory source that libzip grows as it writes; ZIP_TRUNCATE makes it start from
    // an empty archive instead of looking for one there.
    zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = memory != nullptr ? zip_open_from_source(memory, ZIP_TRUNCATE, &error) : nullptr;
    zip_error_fini(&error);
    if (archive == nullptr) {
        // When opening fails the source still belongs to the caller; after success the archive
        // owns it.
        if (memory != nullptr) zip_source_free(memory);
        g_OutputConsole.Output("Couldn't start creation of zip: %s\n", zip->m_OutputPath);
        return false;
    }
    // zip_close and zip_discard drop the archive's reference to the source. This extra one keeps
    // the finished bytes readable afterwards and is given back by the last zip_source_free.
    zip_source_keep(memory);
    for (ZipFileEntry* entry : zip->m_Entries) {
        const IBuffer* buffer = Buffer_Get(entry->buffer);
        if (buffer == nullptr) continue;
        // The final 0 tells libzip not to free the data, and it does not copy it either. The bytes
        // are read during zip_close, so the entry buffers must stay unchanged until then; their
        // in-use counts hold them.
        zip_source_t* source = zip_source_buffer(archive, buffer->m_pAlignedData, buffer->m_UsedSize, 0);
        // On success the archive takes over the source, so it is freed here only when the add
        // fails. With the overwrite flag, a second entry of the same name replaces the first.
        if (source != nullptr && zip_file_add(archive, entry->zipName, source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) zip_source_free(source);
    }
    // Nothing is compressed or written until this call. If it fails the archive remains open and
    // has to be discarded.
    bool built = zip_close(archive) == 0;
    if (!built) {
        g_OutputConsole.Output("Couldn't finish creation of zip: %s\n", zip->m_OutputPath);
        zip_discard(archive);
    }
    zip_stat_t info;
    if (built && zip_source_stat(memory, &info) == 0 && zip_source_open(memory) == 0) {
        archiveBuffer->Resize(int32_t(info.size));
        archiveBuffer->Seek(0, 0);
        auto* bytes = static_cast<uint8_t*>(MEM_ALLOC(size_t(info.size) + 1));
        // A short read counts as failure, so a truncated archive is not passed on to the save.
        built = zip_source_read(memory, bytes, info.size) == zip_int64_t(info.size);
        archiveBuffer->WriteBlock(bytes, 1, int32_t(info.size));
        MemoryManager_Free(bytes);
        zip_source_close(memory);
    }
    zip_source_free(memory);
    return built;
}

int32_t Zip_OnFileLoaded(HTTP_REQ_CONTEXT* context, void* userData, int32_t*)
{
    auto* entry = static_cast<ZipFileEntry*>(userData);
    ZBZipFile* zip = entry->zip;
    if (!Buffer_AsyncSucceeded(context)) {
        g_OutputConsole.Output("Couldn't load file: %s to add to zip: %s\n", entry->sourcePath, zip->m_OutputPath);
        // A failure is only noted here. The other loads are still running with claims on their
        // buffers, so the save cannot end before the last one reports.
        zip->m_Status = -1;
    } else if (Buffer_Get(entry->buffer) == nullptr) {
        g_OutputConsole.Output("Couldn't load file: %s, as buffer %d no longer exists\n", entry->sourcePath, entry->buffer);
        zip->m_Status = -1;
    }
    // With three files the count goes 3, 2, 1, 0: the first two callbacks return here and the
    // third continues, whichever order the loads finish in.
    if (--zip->m_PendingLoads > 0) return 0;
    // Built here, on the main thread, so every failure is finished where
    // the collector roots and the in-use counts live.
    if (zip->m_Status == 0 && !BuildArchive(zip)) zip->m_Status = -1;
    if (zip->m_Status != 0) {
        FinishSave(zip, -1);
        return 0;
    }
    // Returns before the file is written; Zip_OnArchiveSaved ends the save. A negative answer
    // means no write was started, so it is ended here instead.
    if (Buffer_AsyncSave(zip->m_ArchiveBuffer, zip->m_OutputPath, 0, -1, &Zip_OnArchiveSaved, zip, false, "") < 0) {
        g_OutputConsole.Output("Unable to start job to write zip file %s\n", zip->m_OutputPath);
        FinishSave(zip, -1);
    }
    return 0;
}

// The entry's load; false when it could not be queued.
bool QueueLoad(ZBZipFile* zip, ZipFileEntry* entry)
{
    // A fresh buffer for each save, so a second save reads the source files again and does not
    // reuse old contents.
    entry->buffer = Buffer_Create(0, BUFFER_GROW, 1);
    const int32_t id = Buffer_AsyncLoad(entry->buffer, entry->sourcePath, 0, -1, &Zip_OnFileLoaded, entry, false, "");
    if (id < 0) {
        // Nothing will fill this buffer, so it is dropped at once; the -1 makes FinishSave pass
        // over the entry.
        Buffer_Free(entry->buffer);
        entry->buffer = -1;
        return false;
    }
    // The load's claim on the buffer lasts until the save ends.
    if (zip->m_Id < 0) zip->m_Id = id;
    return true;
}

} // namespace

void F_ZipCreate(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    int32_t level = argc > 0 ? Arg_GetInt32(args, 0) : 0;
    if (level < 0 || level > 9) {
        g_OutputConsole.Output("zip_create() - compression level must be between 0 and 9 but specified value was %d - reverting to default\n",
                               level);
        // An out-of-range level is logged and replaced, not raised as an error: 12 still gives a
        // usable object, with level 0.
        level = 0;
    }
    Value_Free(&result);
    Value_InitObject(&result, new ZBZipFile(level));
}

void F_ZipAddFile(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    // Set first so that each early return below leaves -1; only a completed add changes it to 0.
    Result_SetReal(result, -1);
    if (argc < 3) return RaiseScriptError("zip_add_file() - wrong number of arguments passed to function");
    ZBZipFile* zip = ZipArg(args, 0);
    if (zip == nullptr) return RaiseScriptError("zip_add_file() - first argument should be zip file object");
    if (!IsString(args, 1)) return RaiseScriptError("zip_add_file() - second argument should be path to destination location in zip file");
    if (!IsString(args, 2)) return RaiseScriptError("zip_add_file() - third argument should be path to source file");
    // F_ZipSave has counted the entries already, and one added now would have no load in that
    // count.
    if (zip->m_Saving) return RaiseScriptError("zip_add_file() - can't add new file as specified zip file is currently being saved");
    // Both strings are copied because the entry outlives the call's arguments. The source file is
    // not opened here, so a missing one shows up as a failed load during zip_save.
    zip->m_Entries.push_back(new ZipFileEntry{MemoryManager_StrDup(Value_GetStringText(&args[1])), MemoryManager_StrDup(Value_GetStringText(&args[2])),
                                              argc > 3 ? Arg_GetInt32(args, 3) : 0, -1, zip});
    Result_SetReal(result, 0);
}

void F_ZipSave(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args)
{
    Result_SetReal(result, -1);
    if (Buffer_IsGroupOpen()) return RaiseScriptError("zip_save() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
    if (argc != 2) return RaiseScriptError("zip_save() - wrong number of arguments passed to function");
    ZBZipFile* zip = ZipArg(args, 0);
    if (zip == nullptr) return RaiseScriptError("zip_save() - first argument should be zip file object");
    if (!IsString(args, 1)) return RaiseScriptError("zip_save() - second argument should be output path");
    if (zip->m_Saving) return RaiseScriptError("zip_save() - can't trigger save as a save of the specified zip file is currently in progress");
    // From here the pending callbacks hold bare pointers to the object and its entries, so it must
    // be a root even if the script drops its last reference.
    GC_AddToRootContainer(zip);
    zip->m_Status = 0;
    // Cleared so that QueueLoad can take the id of this save's first queued load. That id is
    // returned to the script and comes back as "id" in the event.
    zip->m_Id = -1;
    MemoryManager_Free(zip->m_OutputPath);
    zip->m_OutputPath = MemoryManager_StrDup(Value_GetStringText(&args[1]));
    zip->m_Saving = true;
    Buffer_Free(zip->m_ArchiveBuffer);
    Buffer_Free(zip->m_WorkBuffer);
    zip->m_ArchiveBuffer = Buffer_Create(0, BUFFER_GROW, 1);
    zip->m_WorkBuffer = Buffer_Create(0, BUFFER_GROW, 1);
    for (ZipFileEntry* entry : zip->m_Entries) {
        // Buffers from an earlier save were kept after it ended; they are released before new ones
        // are made.
        Buffer_Free(entry->buffer);
        entry->buffer = -1;
    }
    ++Buffer_Get(zip->m_ArchiveBuffer)->m_InUse;
    ++Buffer_Get(zip->m_WorkBuffer)->m_InUse;
    // Counted in full before the first load is queued; a load that cannot be queued takes its own
    // share back.
    zip->m_PendingLoads = int32_t(zip->m_Entries.size());
    for (ZipFileEntry* entry : zip->m_Entries) {
        if (!QueueLoad(zip, entry)) --zip->m_PendingLoads;
    }
    // No load was queued, as with an archive without entries, so no callback will end the save.
    // The claims are undone here, the script gets -1 and no event is posted.
    if (zip->m_Id < 0) {
        zip->m_Saving = false;
        Buffer_DecrementInUse(zip->m_ArchiveBuffer);
        Buffer_DecrementInUse(zip->m_WorkBuffer);
        GC_ReleaseObject(zip);
        return;
    }
    Result_SetReal(result, zip->m_Id);
}

namespace {

// A file in the save area wins over one of the same name in the bundle. When neither exists the
// save path is returned, so the failure shows when the archive is opened.
std::string ArchivePath(const char* name)
{
    if (LoadSave_SaveFileExists(name)) return LoadSave_SavePath(name);
    if (LoadSave_BundleFileExists(name)) return LoadSave_BundlePath(name);
    return LoadSave_SavePath(name);
}

} // namespace

void F_ZipUnzip(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    const std::string archive = ArchivePath(Arg_GetString(args, 0));
    char folder[kPathSize];
    LoadSave_SavePath(folder, kPathSize, Arg_GetString(args, 1));
    // An empty folder string means there is no destination path, and the result is 0 without
    // touching the archive.
    Result_SetReal(result, folder[0] == '\0' ? 0 : Command_Unzip(archive.c_str(), folder));
}

void F_ZipUnzipAsync(RValue& result, CInstance*, CInstance*, int32_t, RValue* args)
{
    Result_SetReal(result, -1);
    const char* name = Arg_GetString(args, 0);
    char folder[kPathSize];
    LoadSave_SavePath(folder, kPathSize, Arg_GetString(args, 1));
    if (folder[0] == '\0') return;
    // The archive name goes on as the script gave it, not through ArchivePath as in F_ZipUnzip;
    // only the destination is resolved here. Without a destination the result is -1, where the
    // synchronous call gives 0.
    Result_SetReal(result, Command_UnzipAsync(name, folder));
}
