#include "io/Zip_Unzip.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <thread>

#include "buffer/Buffer_Async.h"
#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "code/Code_Error.h"
#include "io/LoadSave.h"
#include "platform/Console.h"
#include "platform/JobManager.h"
#include "platform/MemoryManager.h"
#include "support/Support_Data_Structures.h"

namespace {

// Removes everything inside the open folder `fd` (which it closes). Links
// are removed as links; the walk never leaves the tree through one.
bool RemoveContents(int fd)
{
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return false;
    }
    bool removed = true;
    while (const dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        struct stat info{};
        if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            removed = false;
            break;
        }
        if (S_ISDIR(info.st_mode)) {
            // A folder without write permission is the read-only case: its
            // entries could not go otherwise.
            if ((info.st_mode & S_IWUSR) == 0) fchmodat(fd, entry->d_name, info.st_mode | S_IRWXU, 0);
            const int child = openat(fd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            removed = child >= 0 && RemoveContents(child) && unlinkat(fd, entry->d_name, AT_REMOVEDIR) == 0;
        } else {
            removed = unlinkat(fd, entry->d_name, 0) == 0;
        }
        if (!removed) break;
    }
    closedir(dir);
    return removed;
}

bool StartsClimb(const char* text) { return text[0] == '.' && text[1] == '.' && (text[2] == '/' || text[2] == '\\'); }

// An entry's declared size is only the archive's claim. Room for its bytes
// is made as they arrive, starting from what the whole archive could hold
// stored, so a small archive cannot make a huge allocation; and no entry
// past this cap is taken at all (it also keeps every entry within what a
// buffer can hold).
constexpr zip_uint64_t kUnzipEntryCap = zip_uint64_t(1) << 30;

// The bytes of an entry that has data, in a block the caller owns; null
// for an empty, unreadable or oversized entry (`*oversized` then says which).
uint8_t* ReadEntry(zip_t* archive, const char* name, const char* fullPath, zip_uint64_t archiveBytes, int32_t* length, bool* oversized)
{
    *oversized = false;
    zip_stat_t info;
    if (zip_stat(archive, name, ZIP_FL_NOCASE, &info) != 0 || info.size == 0) return nullptr;
    if (info.size > kUnzipEntryCap) {
        g_OutputConsole.Output("UNZIP: Oversized zip entry file will be ignored: %s\n", fullPath);
        *oversized = true;
        return nullptr;
    }
    zip_file_t* file = zip_fopen(archive, name, ZIP_FL_NOCASE);
    if (file == nullptr) return nullptr;
    zip_uint64_t capacity = std::min(info.size, std::max<zip_uint64_t>(archiveBytes, 1));
    auto* data = static_cast<uint8_t*>(MEM_ALLOC(size_t(capacity)));
    zip_uint64_t done = 0;
    while (done < info.size) {
        if (done == capacity) {
            capacity = std::min(info.size, capacity * 2);
            data = static_cast<uint8_t*>(MEM_REALLOC(data, size_t(capacity)));
        }
        const zip_uint64_t asked = capacity - done;
        const zip_int64_t got = zip_fread(file, data + done, asked);
        if (got <= 0) break;
        if (zip_uint64_t(got) < asked) g_OutputConsole.Output("read underflow detected");
        done += zip_uint64_t(got);
    }
    zip_fclose(file);
    *length = int32_t(done);
    return data;
}

// What becomes of one entry's bytes (which it takes over); false when the
// entry failed.
using EntryTaker = bool (*)(const char* fullPath, uint8_t* data, int32_t length, void* user);

// Reads every entry of an open archive that may be unpacked below `folder`
// and hands its bytes on; false when any entry failed. The answer counts
// every entry, refused ones included.
bool ForEachEntry(zip_t* archive, const char* folder, zip_uint64_t archiveBytes, EntryTaker take, void* user, int32_t* entries)
{
    bool whole = true;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    *entries = int32_t(count);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (name == nullptr) continue;
        const std::string full = std::string(folder) + "/" + name;
        if (!Unzip_IsInsideFolder(folder, full.c_str())) {
            g_OutputConsole.Output("UNZIP: Suspicious zip entry file will be ignored: %s\n", full.c_str());
            continue;
        }
        int32_t length = 0;
        bool oversized = false;
        uint8_t* data = ReadEntry(archive, name, full.c_str(), archiveBytes, &length, &oversized);
        if (oversized) whole = false;
        if (data != nullptr && !take(full.c_str(), data, length, user)) whole = false;
    }
    return whole;
}

bool WriteEntry(const char* fullPath, uint8_t* data, int32_t length, void*)
{
    const bool written = LoadSave_WriteSaveFile(fullPath, data, length);
    if (!written) g_OutputConsole.Output("UNZIP: Failed to write compressed file entry :o\n");
    MemoryManager_Free(data);
    return written;
}

// The asynchronous form's record, owned by whichever stage holds it: the
// archive's load, then the job workers, then the entries' saves, and last
// the request that sends the event and frees it.
struct UnzipJob;

struct UnzipEntry {
    char* fullPath;
    int32_t buffer; // -1 when none could be had
    UnzipJob* job;
};

struct UnzipJob {
    int32_t id = -1;
    char* archive;
    char* folder;
    int32_t archiveBuffer;
    // Counted down as each save's request goes (on the main thread, right
    // after its completion); the one that takes it to 0 finishes the job.
    std::atomic<int32_t> pendingWrites{0};
    int32_t entryCount = 0;
    std::atomic<int32_t> status{0};
    UnzipEntry* entries = nullptr;
    int32_t capacity = 0;
    bool loadDelivered = false;
};

// Stages submitted to the job workers and not yet returned: shutdown waits
// for them before the buffers and requests they use go.
std::atomic<int32_t> s_stagesOnWorkers{0};

bool SubmitStage(JobFunction stage, UnzipJob* job)
{
    ++s_stagesOnWorkers;
    if (g_pJobManager != nullptr && g_pJobManager->Submit(stage, job, -1, nullptr, 0, false) >= 0) return true;
    --s_stagesOnWorkers;
    return false;
}

void Unzip_FreeJob(UnzipJob* job)
{
    MemoryManager_Free(job->archive);
    MemoryManager_Free(job->folder);
    for (int32_t i = 0; i < job->entryCount; ++i) {
        MemoryManager_Free(job->entries[i].fullPath);
        if (job->entries[i].buffer >= 0) Buffer_Free(job->entries[i].buffer);
    }
    if (job->archiveBuffer >= 0) Buffer_Free(job->archiveBuffer);
    MemoryManager_Free(job->entries);
    job->~UnzipJob();
    MEM_FREE(job);
}

int32_t Unzip_SendEvent(HTTP_REQ_CONTEXT* context, void* userData, int32_t* map)
{
    *map = CreateDsMap(2, "id", double(context->m_id), nullptr, "status", double(static_cast<UnzipJob*>(userData)->status), nullptr);
    return ASYNC_EVENT_SAVE_LOAD;
}

void Unzip_FreeFinishedJob(HTTP_REQ_CONTEXT* context) { Unzip_FreeJob(static_cast<UnzipJob*>(context->m_pUserData)); }

// The event goes out in the next asynchronous pass, where its map can be
// made: a stage on a job worker may finish the job too. The request owns
// the job from here on, delivered or dropped at shutdown.
void Unzip_Finish(UnzipJob* job, bool failed)
{
    if (failed) job->status = -1;
    (new HTTP_REQ_CONTEXT(nullptr, job->id, &Unzip_SendEvent, &Unzip_FreeFinishedJob, job))->m_state = HTTP_STATE_COMPLETE;
}

void ReleaseArchiveBuffer(UnzipJob* job)
{
    Buffer_DecrementInUse(job->archiveBuffer);
    Buffer_Free(job->archiveBuffer);
    job->archiveBuffer = -1;
}

void Unzip_WriteGone(HTTP_REQ_CONTEXT* context)
{
    UnzipJob* job = static_cast<UnzipEntry*>(context->m_pUserData)->job;
    if (job->pendingWrites.fetch_sub(1) == 1) Unzip_Finish(job, false);
}

int32_t Unzip_WriteDone(HTTP_REQ_CONTEXT* context, void* userData, int32_t*)
{
    auto* entry = static_cast<UnzipEntry*>(userData);
    const bool gone = Buffer_Get(entry->buffer) == nullptr;
    const bool saved = Buffer_AsyncSucceeded(context);
    if (saved && gone) g_OutputConsole.Output("File %s written, but buffer %d no longer exists\n", entry->fullPath, entry->buffer);
    if (!saved && gone) g_OutputConsole.Output("Couldn't write file: %s - buffer %d no longer exists\n", entry->fullPath, entry->buffer);
    if (!saved && !gone) g_OutputConsole.Output("Couldn't write file: %s\n", entry->fullPath);
    if (!gone) Buffer_DecrementInUse(entry->buffer);
    if (!saved || gone) entry->job->status = -1;
    // The count goes down in the save's cleanup, which follows at once and
    // also runs for a save still queued at shutdown.
    return 0;
}

// Worker: every entry's buffer saved in the background, each completing in
// Unzip_WriteDone.
void Unzip_WriteJob(void* argument)
{
    auto* job = static_cast<UnzipJob*>(argument);
    const int32_t count = job->entryCount;
    // One more than the writes, held while they are queued, so the last
    // save to finish cannot free the job under this loop.
    job->pendingWrites.exchange(count + 1);
    for (int32_t i = 0; i < count; ++i) {
        UnzipEntry* entry = &job->entries[i];
        if (entry->buffer < 0 || Buffer_AsyncSave(entry->buffer, entry->fullPath, 0, -1, &Unzip_WriteDone, entry, false, "", &Unzip_WriteGone) < 0) {
            job->status = -1;
            job->pendingWrites.fetch_sub(1);
        }
    }
    if (job->pendingWrites.fetch_sub(1) == 1) Unzip_Finish(job, false);
    --s_stagesOnWorkers;
}

bool KeepEntry(const char* fullPath, uint8_t* data, int32_t length, void* user)
{
    auto* job = static_cast<UnzipJob*>(user);
    const int32_t buffer = Buffer_CreateFromMemory(data, length, true, BUFFER_FIXED, 1);
    if (buffer < 0) {
        g_OutputConsole.Output("Couldn't allocate buffer for file %s in zip %s\n", fullPath, job->archive);
        MemoryManager_Free(data);
    } else {
        ++Buffer_Get(buffer)->m_InUse;
    }
    if (job->entryCount == job->capacity) {
        job->capacity = job->capacity == 0 ? 8 : job->capacity * 2;
        job->entries = static_cast<UnzipEntry*>(MEM_REALLOC(job->entries, sizeof(UnzipEntry) * size_t(job->capacity)));
    }
    job->entries[job->entryCount++] = {MemoryManager_StrDup(fullPath), buffer, job};
    return buffer >= 0;
}

zip_t* OpenFromMemory(const IBuffer* buffer)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(buffer->m_pAlignedData, buffer->m_UsedSize, 0, &error);
    zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    if (archive == nullptr && source != nullptr) zip_source_free(source);
    zip_error_fini(&error);
    return archive;
}

// Worker: the loaded archive unpacked into buffers, one per entry with data.
void Unzip_ExtractJob(void* argument)
{
    auto* job = static_cast<UnzipJob*>(argument);
    const IBuffer* buffer = Buffer_Get(job->archiveBuffer);
    zip_t* archive = buffer != nullptr ? OpenFromMemory(buffer) : nullptr;
    if (archive == nullptr) {
        ReleaseArchiveBuffer(job);
        g_OutputConsole.Output("Unable to open %s for decompression\n", job->archive);
        Unzip_Finish(job, true);
    } else {
        int32_t entries = 0;
        const bool whole = ForEachEntry(archive, job->folder, buffer->m_UsedSize, &KeepEntry, job, &entries);
        zip_discard(archive);
        ReleaseArchiveBuffer(job);
        if (!whole) job->status = -1;
        if (!SubmitStage(&Unzip_WriteJob, job)) {
            g_OutputConsole.Output("Unable to start job to write files from zip %s\n", job->archive);
            Unzip_Finish(job, true);
        }
    }
    --s_stagesOnWorkers;
}

// Main thread, in the asynchronous pass: the archive is in memory.
int32_t Unzip_LoadDone(HTTP_REQ_CONTEXT* context, void* userData, int32_t*)
{
    auto* job = static_cast<UnzipJob*>(userData);
    job->loadDelivered = true;
    job->id = context->m_id;
    if (!Buffer_AsyncSucceeded(context)) {
        g_OutputConsole.Output("Couldn't load zip file: %s\n", job->archive);
    } else if (Buffer_Get(job->archiveBuffer) == nullptr) {
        g_OutputConsole.Output("Couldn't load zip file: %s, as buffer %d no longer exists\n", job->archive, job->archiveBuffer);
    } else {
        job->pendingWrites.exchange(0);
        if (SubmitStage(&Unzip_ExtractJob, job)) return 0;
    }
    ReleaseArchiveBuffer(job);
    Unzip_Finish(job, true);
    // Below the first asynchronous event number: the load itself fires nothing.
    return 0;
}

// The load's cleanup: only a load never delivered (pending at shutdown)
// still owns the job.
void Unzip_LoadGone(HTTP_REQ_CONTEXT* context)
{
    auto* job = static_cast<UnzipJob*>(context->m_pUserData);
    if (!job->loadDelivered) Unzip_FreeJob(job);
}

} // namespace

bool Unzip_IsInsideFolder(const char* folder, const char* fullPath)
{
    const size_t length = std::strlen(folder);
    if (std::strlen(fullPath) <= length || (fullPath[length] != '/' && fullPath[length] != '\\')) return false;
    if (strncasecmp(folder, fullPath, length) != 0) return false;
    const char* rest = fullPath + length;
    if (StartsClimb(rest + 1) || std::strstr(rest, "/../") != nullptr || std::strstr(rest, "\\..\\") != nullptr) return false;
    // Mixed separators and trailing ".." slip past the text rules: the
    // normalised target must still lie below the normalised folder.
    return Path_IsInside(Path_Normalise(fullPath, "/"), Path_Normalise(folder, "/") + "/");
}

int32_t Command_Unzip(const char* archivePath, const char* folder)
{
    int error = 0;
    zip_t* archive = zip_open(archivePath, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        g_OutputConsole.Output("Unable to open %s for decompression\n", archivePath);
        return 0;
    }
    struct stat info{};
    const zip_uint64_t archiveBytes = stat(archivePath, &info) == 0 ? zip_uint64_t(info.st_size) : 0;
    int32_t entries = 0;
    ForEachEntry(archive, folder, archiveBytes, &WriteEntry, nullptr, &entries);
    zip_discard(archive);
    return entries;
}

int32_t Command_UnzipAsync(const char* archiveName, const char* folder)
{
    if (Buffer_IsGroupOpen()) {
        RaiseScriptError("zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
        return -1;
    }
    auto* job = new (MEM_ALLOC(sizeof(UnzipJob))) UnzipJob;
    job->archive = MemoryManager_StrDup(archiveName);
    job->folder = MemoryManager_StrDup(folder);
    job->archiveBuffer = Buffer_Create(0, BUFFER_GROW, 1);
    return Buffer_AsyncLoad(job->archiveBuffer, archiveName, 0, -1, &Unzip_LoadDone, job, false, "", &Unzip_LoadGone);
}

void Zip_WaitForJobs()
{
    while (s_stagesOnWorkers > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int32_t Folder_RemoveTree(const char* path)
{
    if (path == nullptr || path[0] == '\0') return 0;
    // A trailing separator would make the open follow a final link.
    std::string folder = path;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    return RemoveContents(fd) && rmdir(folder.c_str()) == 0 ? 1 : 0;
}
