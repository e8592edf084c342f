#include "io/LoadSave.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/JobManager.h"
#include "platform/MemoryManager.h"
#include "runner/Paths.h"

namespace {

bool Refused(const char* name)
{
    return name == nullptr || name[0] == '\0' || name[0] == '/' || std::strstr(name, "..") != nullptr;
}

uint8_t* ReadWhole(const std::string& path, int32_t* size)
{
    *size = 0;
    if (path.empty()) return nullptr;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return nullptr;
    struct stat info{};
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > 0x7FFFFFF0) {
        std::fclose(file);
        return nullptr;
    }
    auto* data = static_cast<uint8_t*>(MEM_ALLOC(size_t(info.st_size) + 1));
    const size_t read = std::fread(data, 1, size_t(info.st_size), file);
    std::fclose(file);
    data[read] = 0;
    *size = int32_t(read);
    return data;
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
    uint8_t* data = ReadWhole(job->path, &size);
    job->completion(data, size, job->user);
    MEM_FREE(job->path);
    MEM_FREE(job);
}

} // namespace

std::string LoadSave_SavePath(const char* name)
{
    const char* prefix = File_GetSavePrePend();
    if (Refused(name)) return std::string();
    return std::string(prefix) + name;
}

std::string LoadSave_BundlePath(const char* name)
{
    if (Refused(name)) return std::string();
    return std::string(File_GetBundleDirectory()) + name;
}

bool LoadSave_SaveFileExists(const char* name)
{
    const std::string path = LoadSave_SavePath(name);
    struct stat info{};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

uint8_t* LoadSave_ReadSaveFile(const char* name, int32_t* size) { return ReadWhole(LoadSave_SavePath(name), size); }

uint8_t* LoadSave_ReadBundleFile(const char* name, int32_t* size) { return ReadWhole(LoadSave_BundlePath(name), size); }

bool LoadSave_ReadBundleFileAsync(const char* name, LoadSaveReadCompletion completion, int32_t user)
{
    const std::string path = LoadSave_BundlePath(name);
    if (g_pJobManager == nullptr || path.empty()) return false;
    auto* job = static_cast<ReadJob*>(MEM_ALLOC(sizeof(ReadJob)));
    job->path = static_cast<char*>(MEM_ALLOC(path.size() + 1));
    std::memcpy(job->path, path.c_str(), path.size() + 1);
    job->completion = completion;
    job->user = user;
    if (g_pJobManager->Submit(&RunReadJob, job, -1, nullptr, 0, false) < 0) {
        MEM_FREE(job->path);
        MEM_FREE(job);
        return false;
    }
    return true;
}
