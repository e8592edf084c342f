// The owner of decoding for sounds that decode while they play: the pool of
// buffer queues, the file service, the voice count and the debug flag. Made by the layer's
// start and freed by its end; "initialised" for the whole layer means that
// the manager exists.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

class BufferQueue;
class BufferQueuePool;
class DebugSignalBuffers;

// File access for the file streams, over the installed file table. An open
// hands the file back as a record that carries the table's handle.
class FileService {
public:
    using Completion = void (*)(void* file, void* stream, void* user);
    void Open(const char* path, void* stream, void* user, Completion completion);
    int Close(void* file);
    size_t Read(void* destination, size_t size, size_t count, void* file);
    int Seek(void* file, long offset, int origin);
    long Tell(void* file);
};

struct DecodeManager {
    uint64_t maxVoices = 128;
    std::unique_ptr<BufferQueuePool> bufferQueuePool;
    std::unique_ptr<FileService> fileService;
    // 0 not running, 2 running.
    std::atomic<int32_t> state{0};
    std::unique_ptr<DebugSignalBuffers> debugTap;
    // While set the mix pass feeds every final mix to the debug tap.
    std::atomic<bool> debugFlag{false};

    DecodeManager();
    ~DecodeManager();
};

extern DecodeManager* g_DecodeManager;

// False when a manager exists already.
bool CreateManager();
void InitManager();
void ShutdownManager();
void DestroyManager();
BufferQueue* AcquireBufferQueue();

// The running manager's file service, or null.
FileService* DecodeManager_Files();
