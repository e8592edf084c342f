// The job system: small units of work run off the main thread, or on the
// main thread in the time the frame loop would otherwise sleep.
//
// Invariants:
//   - a worker's ring holds `queued` jobs from head to tail (modulo the
//     capacity) and always keeps one slot free, so head == tail means empty;
//   - a token is in the token map exactly while jobs of its group, or its
//     creator, still hold a reference; a job with dependencies runs only when
//     none of its tokens is in the map;
//   - lock order: a worker's wake lock (Thread_Lock), then its "JobWorker"
//     lock, then the "JobManager" lock; jobs run with no lock held;
//   - worker states: 0 no thread, 1 working, 2 idle, 3 stopping, 4 thread
//     finished. Only the thread's own body sets 3 and 4; 4 goes back to 0 when
//     the finished thread is reaped.
// The worker's thread is started on the first job it is given and gives
// itself up after 10 s without work.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/HashMap.h"
#include "platform/Mutex.h"
#include "platform/Thread.h"

using JobFunction = void (*)(void* argument);

struct Job {
    int64_t id;
    JobFunction function;
    void* argument;
    int32_t token; // -1 for none
    int32_t* dependencies; // owned copy, or null
    int32_t dependencyCount;
};

struct JobManager;

enum JobWorkerState : int32_t {
    kJobWorkerNoThread = 0,
    kJobWorkerWorking = 1,
    kJobWorkerIdle = 2,
    kJobWorkerStopping = 3,
    kJobWorkerFinished = 4,
};

struct JobWorker {
    int32_t mayStart; // 0 for the main-thread queue, which never has a thread
    Thread* thread;
    Job** ring;
    int32_t head;
    int32_t tail;
    std::atomic<int32_t> queued;
    int32_t capacity;
    int32_t highestQueued;
    int32_t index; // -1 for the main-thread queue
    std::atomic<int32_t> state;
    std::atomic<int64_t> currentJob; // -1 when none
    Mutex* lock; // "JobWorker"
    int64_t idleSince; // -1 until first idle
    JobManager* manager;

    int64_t Enqueue(JobFunction function, void* argument, int32_t token, const int32_t* dependencies, int32_t count);
    // Runs the first runnable job; false only when jobs are queued and none
    // can run yet.
    bool RunOne();
    // One turn of the worker's loop (the main-thread queue uses it too).
    void Step();
};

using TaskTokenMap = CHashMap<int32_t, int32_t, IntMapTraits>;

struct JobManager {
    JobWorker** workers;
    int32_t workerCount;
    JobWorker* mainThreadQueue;
    std::atomic<int32_t> nextToken;
    TaskTokenMap* tokens; // token -> reference count
    Mutex* lock; // "JobManager"
    uint64_t reapTurn; // which worker the next main-thread pass reaps

    // A job id, or -1 for a null function.
    int64_t Submit(JobFunction function, void* argument, int32_t token, const int32_t* dependencies, int32_t count,
                   bool mainThread);
    int32_t CreateTaskToken();
    void ReleaseTaskToken(int32_t token);
    // Runs main-thread jobs for at most `microseconds` and reaps one finished
    // worker thread; answers the microseconds left.
    int64_t RunMainThreadJobs(int64_t microseconds);
};

// Microseconds a worker stays idle before its thread ends.
inline constexpr int64_t kJobWorkerIdleTimeout = 10'000'000;

// max(1, hardware threads - 2): leave room for the main thread and the
// collector.
int32_t JobManager_WorkerCount(int32_t hardwareThreads);
void JobManager_Create(JobManager* manager);
void JobManager_Init(JobManager* manager);

// The program's one manager, made by the start-up sequence; never torn down.
extern JobManager* g_pJobManager;
// How long the last worker thread start took, in microseconds.
extern int64_t g_JobWorkerStartTime;
