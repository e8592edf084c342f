#include "io/Zip_Unzip.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cstring>
#include <string>

#include "buffer/Buffer_Async.h"
#include "buffer/Buffer_Table.h"
#include "buffer/IBuffer.h"
#include "code/Code_Error.h"
#include "io/LoadSave.h"
#include "platform/Console.h"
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

// Unpacks every entry of an open archive; false when a write failed.
bool ExtractAll(zip_t* archive, const char* folder, int32_t* entries)
{
    bool written = true;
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
        zip_stat_t info;
        if (zip_stat(archive, name, ZIP_FL_NOCASE, &info) != 0 || info.size == 0) continue;
        zip_file_t* file = zip_fopen(archive, name, ZIP_FL_NOCASE);
        if (file == nullptr) continue;
        auto* data = static_cast<uint8_t*>(MEM_ALLOC(size_t(info.size)));
        zip_uint64_t done = 0;
        while (done < info.size) {
            const zip_int64_t got = zip_fread(file, data + done, info.size - done);
            if (got <= 0) break;
            if (zip_uint64_t(got) < info.size - done) g_OutputConsole.Output("read underflow detected");
            done += zip_uint64_t(got);
        }
        zip_fclose(file);
        if (!LoadSave_WriteSaveFile(full.c_str(), data, int64_t(done))) {
            g_OutputConsole.Output("UNZIP: Failed to write compressed file entry :o\n");
            written = false;
        }
        MemoryManager_Free(data);
    }
    return written;
}

struct UnzipJob {
    char* archive;
    char* folder;
    int32_t buffer;
};

void PostResult(int32_t id, int32_t status)
{
    Async_CreateEventWithDSMap(CreateDsMap(2, "id", double(id), nullptr, "status", double(status), nullptr), ASYNC_EVENT_SAVE_LOAD);
}

// The archive is in memory: unpacked here, in the asynchronous pass.
int32_t Unzip_LoadDone(HTTP_REQ_CONTEXT* context, void* userData, int32_t*)
{
    auto* job = static_cast<UnzipJob*>(userData);
    IBuffer* buffer = Buffer_Get(job->buffer);
    int32_t status = -1;
    if (!Buffer_AsyncSucceeded(context)) {
        g_OutputConsole.Output("Couldn't load zip file: %s\n", job->archive);
    } else if (buffer == nullptr) {
        g_OutputConsole.Output("Couldn't load zip file: %s, as buffer %d no longer exists\n", job->archive, job->buffer);
    } else {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(buffer->m_pAlignedData, buffer->m_UsedSize, 0, &error);
        zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
        if (archive == nullptr) {
            if (source != nullptr) zip_source_free(source);
            g_OutputConsole.Output("Unable to open %s for decompression\n", job->archive);
        } else {
            int32_t entries = 0;
            status = ExtractAll(archive, job->folder, &entries) ? 0 : -1;
            zip_discard(archive);
        }
        zip_error_fini(&error);
    }
    PostResult(context->m_id, status);
    Buffer_DecrementInUse(job->buffer);
    Buffer_Free(job->buffer);
    // Below the first asynchronous event number: the load itself fires nothing.
    return 0;
}

// Runs after the load's event, and for a job still pending at shutdown
// (whose buffer goes with the buffer table).
void Unzip_FreeJob(HTTP_REQ_CONTEXT* context)
{
    auto* job = static_cast<UnzipJob*>(context->m_pUserData);
    MemoryManager_Free(job->archive);
    MemoryManager_Free(job->folder);
    MEM_FREE(job);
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

int32_t Zip_Unzip(const char* archivePath, const char* folder)
{
    int error = 0;
    zip_t* archive = zip_open(archivePath, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        g_OutputConsole.Output("Unable to open %s for decompression\n", archivePath);
        return 0;
    }
    int32_t entries = 0;
    ExtractAll(archive, folder, &entries);
    zip_discard(archive);
    return entries;
}

int32_t Zip_UnzipAsync(const char* archiveName, const char* folder)
{
    if (Buffer_IsGroupOpen()) {
        RaiseScriptError("zip_unzip_async() not supported within buffer_async_group_begin()/buffer_async_group_end() block");
        return -1;
    }
    auto* job = static_cast<UnzipJob*>(MEM_ALLOC(sizeof(UnzipJob)));
    *job = {MemoryManager_StrDup(archiveName), MemoryManager_StrDup(folder), Buffer_Create(0, BUFFER_GROW, 1)};
    return Buffer_AsyncLoad(job->buffer, archiveName, 0, -1, &Unzip_LoadDone, job, false, "", &Unzip_FreeJob);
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
