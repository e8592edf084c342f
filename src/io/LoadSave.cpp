#include "io/LoadSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Text_UTF8.h"
#include "code/Code_Array.h"
#include "io/Paths.h"
#include "option/Option_Main.h"
#include "platform/Console.h"
#include "platform/JobManager.h"
#include "platform/MemoryManager.h"

AllowedPath* g_AllowedReadPaths = nullptr;
AllowedPath* g_AllowedWritePaths = nullptr;

namespace {

constexpr int32_t kPathBuffer = 2048;

bool SandboxDisabled() { return !g_WallpaperMode && (g_OptionChunk.flags & kOptionFileAccessOutside) != 0; }

std::string CurrentDirectory()
{
    char text[PATH_MAX];
    return getcwd(text, sizeof text) != nullptr ? std::string(text) : std::string();
}

// The path with every existing leading part replaced by its real path, so
// symbolic links are seen for where they lead.
std::string RealPathOf(const std::string& path)
{
    std::string head = path;
    std::string tail;
    while (!head.empty()) {
        if (char* real = realpath(head.c_str(), nullptr)) {
            std::string result = std::string(real) + tail;
            std::free(real);
            return result;
        }
        const size_t cut = head.find_last_of('/');
        if (cut == std::string::npos) break;
        tail = head.substr(cut) + tail;
        head.erase(cut);
    }
    return path;
}

bool Deliver(char* dest, int32_t size, const std::string& path)
{
    if (int64_t(path.size()) >= size) {
        dest[0] = '\0';
        return false;
    }
    std::memcpy(dest, path.c_str(), path.size() + 1);
    return true;
}

int32_t Refuse(char* dest, const std::string& combined)
{
    dest[0] = '\0';
    g_OutputConsole.Output("Error! not allowing file operation with filename '%s'.\n", combined.c_str());
    return -1;
}

// Reads through a descriptor so the last part is never a followed link.
uint8_t* ReadDescriptor(int fd, int32_t* size)
{
    struct stat info{};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 0x7FFFFFFF) {
        close(fd);
        return nullptr;
    }
    auto* data = static_cast<uint8_t*>(MEM_ALLOC(size_t(info.st_size) + 1));
    size_t done = 0;
    while (done < size_t(info.st_size)) {
        const ssize_t got = read(fd, data + done, size_t(info.st_size) - done);
        if (got <= 0) break;
        done += size_t(got);
    }
    close(fd);
    data[done] = 0;
    if (size != nullptr) *size = int32_t(done);
    return data;
}

bool WriteAll(int fd, const uint8_t* bytes, int64_t size)
{
    int64_t done = 0;
    while (done < size) {
        const ssize_t put = write(fd, bytes + done, size_t(size - done));
        if (put <= 0) return false;
        done += put;
    }
    return true;
}

bool IsLink(int folder, const char* leaf)
{
    struct stat info{};
    return fstatat(folder, leaf, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// A link at the last step of a write leads wherever its maker chose, so it
// is refused as an escape, whether or not its target exists yet.
bool RefuseLink(int folder, const SaveTarget& target)
{
    if (!IsLink(folder, target.leaf.c_str())) return false;
    g_OutputConsole.Output("Error! not allowing file operation with filename '%s'.\n", target.path.c_str());
    return true;
}

// A new file beside the target, made with O_EXCL so no planted name is
// opened in its place.
int CreateTemporary(int folder, const std::string& leaf, std::string* name)
{
    static std::atomic<uint32_t> s_counter{0};
    for (int32_t attempt = 0; attempt < 100; ++attempt) {
        *name = "." + leaf + "." + std::to_string(getpid()) + "." + std::to_string(s_counter++) + ".tmp";
        const int fd = openat(folder, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// The bytes go to a new file beside the target, reach the disk, and only
// then take the target's name: a crash or a full disk mid-write leaves the
// previous file whole. Every step is taken inside the opened folder, and the
// rename replaces a name, never writing through a link.
bool WriteReplacing(const std::string& path, const uint8_t* bytes, int64_t size)
{
    SaveTarget target;
    const int folder = LoadSave_OpenTargetFolder(path, &target);
    if (folder < 0) return false;
    std::string temporary;
    bool written = false;
    if (!RefuseLink(folder, target)) {
        const int fd = CreateTemporary(folder, target.leaf, &temporary);
        if (fd >= 0) {
            written = WriteAll(fd, bytes, size) && fsync(fd) == 0;
            written = close(fd) == 0 && written && !RefuseLink(folder, target) &&
                      renameat(folder, temporary.c_str(), folder, target.leaf.c_str()) == 0;
            if (!written) unlinkat(folder, temporary.c_str(), 0);
        }
    }
    if (written) fsync(folder);
    close(folder);
    return written;
}

// The folder's real place, as the kernel sees the open descriptor.
std::string DescriptorPath(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char real[PATH_MAX];
    const ssize_t length = readlink(link, real, sizeof real - 1);
    return length > 0 ? std::string(real, size_t(length)) : std::string();
}

struct ReadJob {
    char* path;
    LoadSaveReadCompletion completion;
    int32_t user;
};

void RunReadJob(void* argument)
{
    auto* job = static_cast<ReadJob*>(argument);
    int32_t size = 0;
    uint8_t* data = LoadSave_ReadWholeFile(job->path, &size);
    job->completion(data, size, job->user);
    MEM_FREE(job->path);
    MEM_FREE(job);
}

} // namespace

std::string Path_Normalise(const char* name, const std::string& base)
{
    std::string text = name;
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    if (text.empty() || text[0] != '/') text = base + "/" + text;
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string part = text.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts) result += "/" + part;
    if (result.empty()) result = "/";
    // A name that ends in a separator names a folder; keep the mark.
    if (text.back() == '/' && result.back() != '/') result += '/';
    return result;
}

bool Path_IsInside(const std::string& path, const std::string& folder)
{
    if (folder.empty()) return false;
    const int32_t count = UTF8_Length(folder.c_str());
    if (path.size() < folder.size() || UTF8_CompareN(folder.c_str(), path.c_str(), count) != 0) return false;
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

const char* LoadSave_AddAllowedPath(AllowedPath** list, const char* path, bool isDirectory)
{
    auto* node = static_cast<AllowedPath*>(MEM_ALLOC(sizeof(AllowedPath)));
    node->text = MemoryManager_StrDup(path);
    node->isDirectory = isDirectory;
    node->next = *list;
    *list = node;
    return node->text;
}

bool LoadSave_IsPathInAllowedDirs(const AllowedPath* list, const char* path)
{
    for (; list != nullptr; list = list->next) {
        if (list->isDirectory && Path_IsInside(path, Path_Normalise(list->text, "/"))) return true;
    }
    return false;
}

bool LoadSave_IsPathAllowed(const AllowedPath* list, const char* path)
{
    if (LoadSave_IsPathInAllowedDirs(list, path)) return true;
    for (; list != nullptr; list = list->next) {
        if (!list->isDirectory && UTF8_CompareNoCase(Path_Normalise(list->text, "/").c_str(), path) == 0) return true;
    }
    return false;
}

int32_t LoadSave_BundlePath(char* dest, int32_t size, const char* name)
{
    dest[0] = '\0';
    if (name == nullptr) return -1;
    const std::string cwd = CurrentDirectory();
    const std::string full = Path_Normalise(name, cwd);
    const std::string bundle = File_GetBundleDirectory();
    std::string path;
    // The bundle test comes first: a game started from inside its own
    // folder would otherwise have bundle paths re-rooted onto themselves.
    if (Path_IsInside(full, bundle)) {
        path = full;
    } else if (Path_IsInside(full, cwd)) {
        path = bundle + full.substr(cwd.size() + (cwd.back() == '/' ? 0 : 1));
    } else if (SandboxDisabled() || LoadSave_IsPathAllowed(g_AllowedReadPaths, full.c_str())) {
        path = full;
    } else {
        return 0;
    }
    return Deliver(dest, size, path) ? 0 : -1;
}

int32_t LoadSave_SavePath(char* dest, int32_t size, const char* name)
{
    dest[0] = '\0';
    if (name == nullptr || name[0] == '\0') return -1;
    const std::string prefix = File_GetSavePrePend();
    if (prefix.empty()) {
        g_OutputConsole.Output("Error! no save area (the game has no name) for filename '%s'.\n", name);
        return -1;
    }
    const std::string cwd = CurrentDirectory();
    const std::string combined = Path_Normalise(name, prefix);
    const bool allowed = LoadSave_IsPathAllowed(g_AllowedWritePaths, combined.c_str());
    std::string path;
    const std::string bundle = File_GetBundleDirectory();
    // The prefix test comes first: started from $HOME, a save path lies
    // inside the cwd too and would be given the prefix twice.
    if (!SandboxDisabled()) {
        if (Path_IsInside(combined, prefix)) {
            path = combined;
        } else if (Path_IsInside(combined, cwd)) {
            path = prefix + combined.substr(std::min(combined.size(), cwd.size() + (cwd.back() == '/' ? 0 : 1)));
        } else if (Path_IsInside(combined, bundle)) {
            path = prefix + combined.substr(bundle.size());
        }
    }
    if (!path.empty()) {
        // The save area may hold a link planted to lead out of it.
        if (!Path_IsInside(RealPathOf(path), RealPathOf(prefix))) return Refuse(dest, combined);
        if (allowed) g_OutputConsole.Output("Warning! Save location - redirected to: '%s'\n", path.c_str());
    } else if (SandboxDisabled() || allowed) {
        path = combined;
    } else {
        return Refuse(dest, combined);
    }
    return Deliver(dest, size, path) ? 0 : -1;
}

std::string LoadSave_SavePath(const char* name)
{
    char path[kPathBuffer];
    LoadSave_SavePath(path, kPathBuffer, name);
    return path;
}

std::string LoadSave_BundlePath(const char* name)
{
    char path[kPathBuffer];
    LoadSave_BundlePath(path, kPathBuffer, name);
    return path;
}

bool LoadSave_FileExists(const char* path)
{
    struct stat info{};
    return path != nullptr && path[0] != '\0' && stat(path, &info) == 0 && !S_ISDIR(info.st_mode);
}

bool LoadSave_BundleFileExists(const char* name) { return LoadSave_FileExists(LoadSave_BundlePath(name).c_str()); }
bool LoadSave_SaveFileExists(const char* name) { return LoadSave_FileExists(LoadSave_SavePath(name).c_str()); }

uint8_t* LoadSave_ReadWholeFile(const char* path, int32_t* size)
{
    if (size != nullptr) *size = 0;
    if (path == nullptr || path[0] == '\0') return nullptr;
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    return fd < 0 ? nullptr : ReadDescriptor(fd, size);
}

uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* size)
{
    if (size != nullptr) *size = 0;
    const std::string path = LoadSave_SavePath(name);
    if (path.empty()) return nullptr;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    return fd < 0 ? nullptr : ReadDescriptor(fd, size);
}

uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size) { return LoadSave_ReadWholeFile(LoadSave_BundlePath(name).c_str(), size); }

void File_CreatePathDirectories(const char* path)
{
    const char* cut = UTF8_FindLastOf(path, '/', '\\');
    if (cut == nullptr || cut == path) return;
    std::string folder(path, size_t(cut - path));
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        struct stat info{};
        if (stat(part.c_str(), &info) == 0) continue;
        if (mkdir(part.c_str(), 0755) != 0) {
            g_OutputConsole.Output("Error creating directory %s (error code %u)\n", part.c_str(), unsigned(errno));
            return;
        }
    }
}

bool LoadSave_WriteSaveFile(const char* name, const void* data, int64_t size)
{
    const std::string path = LoadSave_SavePath(name);
    if (path.empty() || size < 0) return false;
    File_CreatePathDirectories(path.c_str());
    return LoadSave_WriteFile(path.c_str(), data, size);
}

int LoadSave_OpenTargetFolder(const std::string& path, SaveTarget* target)
{
    const size_t cut = path.find_last_of('/');
    if (path.empty() || (cut != std::string::npos && cut + 1 == path.size())) return -1;
    target->path = path;
    target->leaf = cut == std::string::npos ? path : path.substr(cut + 1);
    const std::string name = cut == std::string::npos ? "." : cut == 0 ? "/" : path.substr(0, cut);
    const int folder = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -1;
    // Checked again on the open folder: a link swapped in since the name
    // was resolved must not carry the write out of the save area.
    const std::string prefix = File_GetSavePrePend();
    if (!prefix.empty() && Path_IsInside(path, prefix) && !Path_IsInside(DescriptorPath(folder), RealPathOf(prefix))) {
        g_OutputConsole.Output("Error! not allowing file operation with filename '%s'.\n", path.c_str());
        close(folder);
        return -1;
    }
    return folder;
}

bool LoadSave_RenameFile(const char* from, const char* to)
{
    SaveTarget source;
    SaveTarget destination;
    const int fromFolder = LoadSave_OpenTargetFolder(from, &source);
    if (fromFolder < 0) return false;
    const int toFolder = LoadSave_OpenTargetFolder(to, &destination);
    const bool renamed = toFolder >= 0 && !RefuseLink(fromFolder, source) && !RefuseLink(toFolder, destination) &&
                         renameat(fromFolder, source.leaf.c_str(), toFolder, destination.leaf.c_str()) == 0;
    if (toFolder >= 0) close(toFolder);
    close(fromFolder);
    return renamed;
}

bool LoadSave_WriteFile(const char* path, const void* data, int64_t size)
{
    if (path == nullptr || path[0] == '\0' || size < 0) return false;
    return WriteReplacing(path, static_cast<const uint8_t*>(data), size);
}

bool LoadSave_DeleteSaveFile(const char* name)
{
    const std::string path = LoadSave_SavePath(name);
    return !path.empty() && unlink(path.c_str()) == 0;
}

bool LoadSave_ReadBundleFileAsync(const char* name, LoadSaveReadCompletion completion, int32_t user)
{
    if (name == nullptr || completion == nullptr) return false;
    const std::string path = LoadSave_BundlePath(name);
    if (g_pJobManager == nullptr || path.empty()) return false;
    auto* job = static_cast<ReadJob*>(MEM_ALLOC(sizeof(ReadJob)));
    job->path = MemoryManager_StrDup(path.c_str());
    job->completion = completion;
    job->user = user;
    if (g_pJobManager->Submit(&RunReadJob, job, -1, nullptr, 0, false) < 0) {
        MEM_FREE(job->path);
        MEM_FREE(job);
        return false;
    }
    return true;
}
