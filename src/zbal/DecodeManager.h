// The owner of decoding for sounds that decode while they play: the pool of
// four worker threads that run the decoding tasks, the pool of buffer
// queues, the file service, the voice count and the debug flag. Made by the
// layer's start and freed by its end; "initialised" for the whole layer
// means that the manager exists.
//
// A task belongs to one thread at a time: the main thread until it is
// submitted, then its worker (which steps it outside the worker lock: only
// the owner touches an active task), then the main thread again once the
// worker moved it to its finished list. Each worker's lists and messages
// are guarded by the worker's lock, taken alone; the pool's lock guards
// only the workers' sleep.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <vector>

#include "zbal/ZBAL_Platform.h"

class BufferQueue;
class BufferQueuePool;
class DebugSignalBuffers;
class CompressedAudioStream;
struct AudioAsset;
struct AudioNoise;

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

// 16 bytes: the kind, then its value.
struct DecodeCommand {
    static constexpr int32_t kLoop = 0;
    static constexpr int32_t kLoopStart = 1;
    static constexpr int32_t kLoopEnd = 2;
    static constexpr int32_t kSeek = 3;
    static constexpr int32_t kStop = 4;

    int32_t kind = kStop;
    union {
        bool flag;
        double seconds = 0.0;
    };
};

// The loop switch, a time in seconds (loop start, loop end, seek), a stop.
DecodeCommand FlagCommand(bool flag);
DecodeCommand SecondsCommand(int32_t kind, double seconds);
DecodeCommand StopCommand();

struct DecodeTask {
    static constexpr int32_t kNew = 0;
    static constexpr int32_t kOpening = 1;
    static constexpr int32_t kDecoding = 2;
    static constexpr int32_t kFinished = 3;
    static constexpr int32_t kFailed = 4;

    DecodeTask();
    ~DecodeTask();
    DecodeTask(const DecodeTask&) = delete;
    DecodeTask& operator=(const DecodeTask&) = delete;

    std::unique_ptr<CompressedAudioStream> stream;
    // Shared with the voice's source.
    BufferQueue* bufferQueue = nullptr;
    int32_t state = kNew;
    std::deque<DecodeCommand> commands;
    int32_t instanceId = 0;
};

using DecodeTaskList = std::list<std::unique_ptr<DecodeTask>>;

class DecodePool;

struct DecodeWorker {
    ZBALThread thread;
    ZBALMutex lock;
    DecodeTaskList active;
    DecodeTaskList incoming;
    DecodeTaskList finished;
    std::deque<std::pair<int32_t, DecodeCommand>> pendingMessages;
    DecodePool* pool = nullptr;
    // The clock at the start of its latest step (-1 before the first): the
    // next step is due 16 ms after it.
    std::atomic<int64_t> stepStartNs{-1};

    // Active and incoming tasks, under the worker lock.
    size_t TaskCount();
    void Step();
};

// Four workers, each on a thread of its own.
class DecodePool {
public:
    static constexpr size_t kWorkers = 4;
    static constexpr int64_t kStepPeriodNs = 16000000;

    DecodePool();
    // Joins every worker; their tasks go with them.
    ~DecodePool();
    DecodePool(const DecodePool&) = delete;
    DecodePool& operator=(const DecodePool&) = delete;

    DecodeWorker& Worker(size_t index) { return *m_workers[index]; }
    // Sleeps until the clock reaches the deadline, or the pool stops.
    void WaitUntil(int64_t deadlineNs);
    bool Stopping() const { return m_stopping.load(); }

private:
    std::vector<std::unique_ptr<DecodeWorker>> m_workers;
    ZBALMutex m_lock;
    std::condition_variable_any m_wake;
    std::atomic<bool> m_stopping{false};
};

struct DecodeManager {
    uint64_t maxVoices = 128;
    std::unique_ptr<BufferQueuePool> bufferQueuePool;
    std::unique_ptr<DecodePool> decodePool;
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
// The queue pool, the file service and the four workers.
void InitManager();
void ShutdownManager();
void DestroyManager();
BufferQueue* AcquireBufferQueue();

// Every voice is stopped first: the workers go with their tasks, the queue
// pool takes the size the count asks for, and four workers start again.
void SetMaxVoices(uint64_t count);

// A task for an instance that decodes while it plays, its stream chosen by
// the asset's kind and its first commands the instance's loop settings and
// start; the voice's source takes the task's queue. Failed without a manager.
std::unique_ptr<DecodeTask> MakeTask(const AudioAsset& asset, const AudioNoise& instance);
// To the worker with the fewest tasks, the first among equals.
void SubmitTask(std::unique_ptr<DecodeTask> task);
// Routes a command to the worker that has the instance's task.
void PostMessage(int32_t instanceId, DecodeCommand command);
// Every worker's finished tasks, now the caller's.
DecodeTaskList CollectFinished();
// The tick's step for tasks that failed: each is logged and its sound's
// voice stopped and freed; every finished task is then destroyed.
void HandleFailedDecodingTask();

// The running manager's file service, or null.
FileService* DecodeManager_Files();
