#include "zbal/DecodeManager.h"

#include "zbal/BufferQueue.h"
#include "zbal/Mixer.h"

#include <string>

#include "zbal/ZBAL_Platform.h"

DecodeManager* g_DecodeManager = nullptr;

DecodeManager::DecodeManager() : debugTap(std::make_unique<DebugSignalBuffers>()) {}

DecodeManager::~DecodeManager() = default;

namespace {

struct OpenRequest {
    std::string name;
    void* stream;
    void* user;
    FileService::Completion completion;
};

struct FileRecord {
    std::string name;
    void* handle;
};

void OnFileOpened(void* file, void* argument)
{
    auto* request = static_cast<OpenRequest*>(argument);
    auto* record = new FileRecord{request->name, file};
    request->completion(record, request->stream, request->user);
    delete request;
}

void OnFileFailed(void* argument)
{
    auto* request = static_cast<OpenRequest*>(argument);
    request->completion(nullptr, request->stream, request->user);
    delete request;
}

void* HandleOf(void* file) { return static_cast<FileRecord*>(file)->handle; }

} // namespace

void FileService::Open(const char* path, void* stream, void* user, Completion completion)
{
    ZBAL_Files().Open(path, new OpenRequest{path, stream, user, completion}, &OnFileOpened, &OnFileFailed);
}

int FileService::Close(void* file)
{
    auto* record = static_cast<FileRecord*>(file);
    const int result = ZBAL_Files().Close(record->handle);
    delete record;
    return result;
}

size_t FileService::Read(void* destination, size_t size, size_t count, void* file) { return ZBAL_Files().Read(destination, size, count, HandleOf(file)); }

int FileService::Seek(void* file, long offset, int origin) { return ZBAL_Files().Seek(HandleOf(file), offset, origin); }

long FileService::Tell(void* file) { return ZBAL_Files().Tell(HandleOf(file)); }

FileService* DecodeManager_Files() { return g_DecodeManager != nullptr ? g_DecodeManager->fileService.get() : nullptr; }

bool CreateManager()
{
    if (g_DecodeManager != nullptr) return false;
    g_DecodeManager = new DecodeManager;
    return true;
}

void InitManager()
{
    if (g_DecodeManager == nullptr) return;
    g_DecodeManager->bufferQueuePool = std::make_unique<BufferQueuePool>();
    g_DecodeManager->fileService = std::make_unique<FileService>();
    g_DecodeManager->state.store(2);
}

void ShutdownManager()
{
    if (g_DecodeManager == nullptr) return;
    g_DecodeManager->fileService.reset();
    g_DecodeManager->bufferQueuePool.reset();
    g_DecodeManager->state.store(0);
}

void DestroyManager()
{
    delete g_DecodeManager;
    g_DecodeManager = nullptr;
}

BufferQueue* AcquireBufferQueue()
{
    if (g_DecodeManager == nullptr || g_DecodeManager->bufferQueuePool == nullptr) return nullptr;
    return g_DecodeManager->bufferQueuePool->Acquire();
}
