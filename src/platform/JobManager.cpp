/*
 * Places jobs in worker rings, starts worker threads on demand and runs each job once the tokens
 * it depends on are gone. Submit picks a worker and Enqueue fills its ring; WorkerBody then
 * repeats Step, which calls RunOne or goes idle, while RunMainThreadJobs drives the main-thread
 * queue through the same Step. Tokens are reference counts in one map under the manager's lock.
 * JobManager_Create comes before JobManager_Init, which makes the locks and queues the other calls
 * need.
 */
#include "platform/JobManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/Console.h"
#include "platform/ErrorReport.h"
#include "platform/MemoryManager.h"
#include "platform/Timing.h"

JobManager* g_pJobManager = nullptr;
int64_t g_JobWorkerStartTime = 0;

namespace {

constexpr int32_t kInitialRingCapacity = 8;
constexpr int32_t kMaxSampledWorkers = 8;
constexpr int64_t kNothingRunnableSleep = 250;

std::atomic<int64_t> s_nextJobId{0};

JobWorker* CreateWorker(JobManager* manager, int32_t index, int32_t mayStart)
{
    JobWorker* worker = new (MEM_ALLOC(sizeof(JobWorker))) JobWorker;
    worker->mayStart = mayStart;
    worker->thread = nullptr;
    worker->capacity = kInitialRingCapacity;
    worker->ring = static_cast<Job**>(MEM_ALLOC(sizeof(Job*) * kInitialRingCapacity));
    worker->head = worker->tail = 0;
    worker->queued.store(0);
    worker->highestQueued = 0;
    worker->index = index;
    worker->state.store(kJobWorkerNoThread);
    worker->currentJob.store(-1);
    Mutex_Create(&worker->lock, "JobWorker");
    worker->idleSince = -1;
    worker->manager = manager;
    return worker;
}

// True when any of the job's tokens is still live (its group unfinished).
bool WaitsForTokens(JobManager* manager, const Job* job)
{
    MutexGuard guard(manager->lock);
    for (int32_t i = 0; i < job->dependencyCount; ++i) {
        if (manager->tokens->Find(job->dependencies[i]) != nullptr) return true;
    }
    return false;
}

void FreeJob(Job* job)
{
    MEM_FREE(job->dependencies);
    MEM_FREE(job);
}

int64_t WorkerBody(void* parameter)
{
    Thread* thread = static_cast<Thread*>(parameter);
    JobWorker* worker = static_cast<JobWorker*>(thread->argument);
    while (!Thread_IsStopRequested(thread)) worker->Step();
    // Stored last, since from here on another thread may join this one and free its thread object.
    worker->state.store(kJobWorkerFinished);
    return 0;
}

// Joins and frees a worker thread whose body has returned; the caller holds
// the worker's lock. A wake lock the caller took on that thread is given up
// first, since it lives in the thread object being freed.
void ReapFinishedThread(JobWorker* worker, bool& holdingWakeLock)
{
    if (holdingWakeLock) {
        Thread_Unlock(worker->thread);
        holdingWakeLock = false;
    }
    Thread_Join(worker->thread);
    Thread_Free(worker->thread);
    worker->thread = nullptr;
    worker->state.store(kJobWorkerNoThread);
}

// Takes the wake lock of a worker's thread at a moment its state is not
// "stopping": the state only becomes 3 under that lock, so once held and
// seen otherwise, the thread cannot start stopping behind our back.
bool LockRunningThread(JobWorker* worker)
{
    if (worker->thread == nullptr) return false;
    for (;;) {
        // Spins with no lock held until WorkerBody stores finished; that state passes the test
        // below, and the caller then reaps the thread.
        while (worker->state.load() == kJobWorkerStopping) {
        }
        Thread_Lock(worker->thread);
        if (worker->state.load() != kJobWorkerStopping) return true;
        Thread_Unlock(worker->thread);
    }
}

void GrowRing(JobWorker* worker)
{
    const int32_t oldCapacity = worker->capacity;
    const int32_t newCapacity = oldCapacity == 0 ? 2 : oldCapacity * 2;
    worker->ring = static_cast<Job**>(MEM_REALLOC(worker->ring, sizeof(Job*) * newCapacity));
    // With capacity 8, head 5 and tail 4, the jobs in slots 0 to 3 move to 8 to 11 and tail
    // becomes 12, so head to tail runs unbroken.
    if (worker->tail < worker->head) {
        // The wrapped part moves to just after the old end.
        std::memcpy(worker->ring + oldCapacity, worker->ring, sizeof(Job*) * worker->tail);
        worker->tail += oldCapacity;
    }
    worker->capacity = newCapacity;
}

void StartWorkerThread(JobWorker* worker)
{
    if (worker->thread != nullptr) {
        g_DebugConsole.Output("Job worker thread %d being restarted incorrectly\n", worker->index);
        Thread_RequestStop(worker->thread);
        Thread_Join(worker->thread);
        Thread_Free(worker->thread);
        worker->thread = nullptr;
    }
    const int64_t start = Timing_GetTime();
    Thread* thread = Thread_Create();
    worker->thread = thread;
    if (Thread_Start(thread, WorkerBody, worker, "Job Worker Thread", kThreadPriorityNormal)) {
        // The caller holds the worker's lock and has already counted its job, so the new thread
        // waits in RunOne and cannot have gone idle before this store.
        worker->state.store(kJobWorkerWorking);
    }
    g_JobWorkerStartTime = Timing_GetTime() - start;
}

} // namespace

// 8 hardware threads give 6 workers; 3 or fewer, 0 included, give 1.
int32_t JobManager_WorkerCount(int32_t hardwareThreads) { return std::max(1, hardwareThreads - 2); }

void JobManager_Create(JobManager* manager)
{
    manager->workers = nullptr;
    manager->workerCount = 0;
    manager->mainThreadQueue = nullptr;
    manager->nextToken.store(0);
    manager->tokens = new (MEM_ALLOC(sizeof(TaskTokenMap))) TaskTokenMap(8);
    manager->lock = nullptr;
    manager->reapTurn = 0;
}

void JobManager_Init(JobManager* manager)
{
    const int32_t n = JobManager_WorkerCount(Thread_HardwareConcurrency());
    manager->workers = static_cast<JobWorker**>(MEM_ALLOC(sizeof(JobWorker*) * n));
    for (int32_t i = 0; i < n; ++i) manager->workers[i] = CreateWorker(manager, i, 1);
    manager->workerCount = n;
    manager->mainThreadQueue = CreateWorker(manager, -1, 0);
    Mutex_Create(&manager->lock, "JobManager");
}

int64_t JobManager::Submit(JobFunction function, void* argument, int32_t token, const int32_t* dependencies, int32_t count,
                           bool mainThread)
{
    JobWorker* chosen = nullptr;
    if (workerCount == 0 || mainThread) {
        chosen = mainThreadQueue;
    } else {
        const int32_t samples = std::min(workerCount, kMaxSampledWorkers);
        for (int32_t i = 0; i < samples; ++i) {
            // Up to 8 workers are tried in order; with more, 8 random picks, which may repeat,
            // replace the full scan.
            JobWorker* worker = workers[workerCount <= kMaxSampledWorkers ? i : std::rand() % workerCount];
            // An idle thread with an empty ring is taken at once, ahead of a worker that would
            // first have to start one. No lock is held, so the choice rests on counts that may
            // already have changed.
            if (worker->queued.load() == 0 && worker->state.load() == kJobWorkerIdle) {
                chosen = worker;
                break;
            }
            // Otherwise the shortest queue wins, the earlier on a tie: counts 3, 1, 1 choose the
            // second. A job already running is not counted.
            if (chosen == nullptr || worker->queued.load() < chosen->queued.load()) chosen = worker;
        }
    }
    if (chosen == nullptr) return -1;
    return chosen->Enqueue(function, argument, token, dependencies, count);
}

int32_t JobManager::CreateTaskToken()
{
    MutexGuard guard(lock);
    int32_t token = nextToken.fetch_add(1);
    // After 2147483647 the counter wraps to a negative number, which would mean no token, so
    // numbering starts again at 0.
    if (token < 0) {
        token = 0;
        nextToken.store(1);
    }
    tokens->Insert(token, 1);
    return token;
}

void JobManager::ReleaseTaskToken(int32_t token)
{
    bool missing = false;
    int32_t badCount = 1;
    {
        MutexGuard guard(lock);
        TaskTokenMap::Element* entry = tokens->Find(token);
        if (entry == nullptr) {
            missing = true;
        } else if (entry->value == 1) {
            // Taking out the last reference is what lets dependents run. No worker is woken for
            // it; they find out when RunOne looks again.
            tokens->Remove(token);
        } else if (entry->value <= 0) {
            badCount = entry->value;
        } else {
            --entry->value;
        }
    }
    // Raised with no lock held: the report may end in a script exception.
    if (missing) Platform_RaiseError("JobManager::ReleaseTaskToken() - token %d doesn't exist\n", token);
    else if (badCount <= 0)
        Platform_RaiseError("JobManager::ReleaseTaskToken() - token %d has invalid refcount %d - have you missed an acquire?\n", token,
                         badCount - 1);
}

int64_t JobManager::RunMainThreadJobs(int64_t microseconds)
{
    const int64_t deadline = Timing_GetTime() + microseconds;
    // The time is checked after a Step, so a queued job gets its turn even with a budget of 0, and
    // a long job can overrun it.
    while (mainThreadQueue->queued.load() > 0) {
        mainThreadQueue->Step();
        if (Timing_GetTime() >= deadline) break;
    }
    if (workerCount > 0) {
        JobWorker* worker = workers[reapTurn++ % uint64_t(workerCount)];
        bool holdingWakeLock = worker->thread != nullptr;
        if (holdingWakeLock) Thread_Lock(worker->thread);
        {
            MutexGuard guard(worker->lock);
            if (worker->state.load() == kJobWorkerFinished) ReapFinishedThread(worker, holdingWakeLock);
        }
        if (holdingWakeLock) Thread_Unlock(worker->thread);
    }
    return std::max<int64_t>(0, deadline - Timing_GetTime());
}

int64_t JobWorker::Enqueue(JobFunction function, void* argument, int32_t token, const int32_t* dependencies, int32_t count)
{
    if (function == nullptr) return -1;
    const int64_t id = s_nextJobId.fetch_add(1);
    if (token >= 0) {
        bool found;
        {
            MutexGuard guard(manager->lock);
            TaskTokenMap::Element* entry = manager->tokens->Find(token);
            found = entry != nullptr;
            // The job's own reference, taken before the job is queued so that the token lasts
            // until RunOne gives it back.
            if (found) ++entry->value;
        }
        if (!found) Platform_RaiseError("JobManager::AcquireTaskToken() - token %d doesn't exist\n", token);
    }
    Job* job = static_cast<Job*>(MEM_ALLOC(sizeof(Job)));
    job->id = id;
    job->function = function;
    job->argument = argument;
    job->token = token;
    job->dependencies = nullptr;
    job->dependencyCount = 0;
    if (dependencies != nullptr && count > 0) {
        job->dependencies = static_cast<int32_t*>(MEM_ALLOC(sizeof(int32_t) * count));
        std::memcpy(job->dependencies, dependencies, sizeof(int32_t) * count);
        job->dependencyCount = count;
    }

    bool holdingWakeLock = LockRunningThread(this);
    {
        MutexGuard guard(lock);
        // Grows while one slot is still free: at capacity 8, the eighth job arrives with 7 queued
        // and doubles the ring to 16.
        if (queued.load() >= capacity - 1) GrowRing(this);
        ring[tail] = job;
        tail = (tail + 1) % capacity;
        const int32_t now = queued.fetch_add(1) + 1;
        highestQueued = std::max(highestQueued, now);

        // Reaping comes first: it leaves the state at no thread, so the last branch starts a fresh
        // one for this job. A working thread needs no wake, as its next Step sees the count.
        if (state.load() == kJobWorkerFinished) ReapFinishedThread(this, holdingWakeLock);
        if (state.load() == kJobWorkerIdle) {
            Thread_Wake(thread);
        } else if (state.load() == kJobWorkerNoThread && mayStart != 0) {
            StartWorkerThread(this);
        }
    }
    // A reap has cleared the flag, so a newly started thread's lock is not given up here.
    if (holdingWakeLock) Thread_Unlock(thread);
    return id;
}

bool JobWorker::RunOne()
{
    if (queued.load() == 0) return true;
    Job* job = nullptr;
    {
        MutexGuard guard(lock);
        // Takes the first job not held up by a token. With A, B, C queued and only C runnable, A
        // moves into C's slot and B, A remain, so queue order is not kept.
        for (int32_t i = head; i != tail; i = (i + 1) % capacity) {
            if (ring[i]->dependencyCount > 0 && WaitsForTokens(manager, ring[i])) continue;
            job = ring[i];
            // The head's job fills the slot, so the ring stays contiguous.
            ring[i] = ring[head];
            head = (head + 1) % capacity;
            queued.fetch_sub(1);
            break;
        }
    }
    if (job == nullptr) return false;
    currentJob.store(job->id);
    // No lock is held here, so the job can submit more work itself. Its token is released only
    // after it returns, or dependents could start too early.
    job->function(job->argument);
    if (job->token >= 0) manager->ReleaseTaskToken(job->token);
    currentJob.store(-1);
    FreeJob(job);
    return true;
}

void JobWorker::Step()
{
    if (queued.load() > 0) {
        state.store(kJobWorkerWorking);
        // The main-thread queue has no thread and skips the sleep, returning to RunMainThreadJobs,
        // which watches the time.
        if (!RunOne() && thread != nullptr) Timing_Sleep(kNothingRunnableSleep);
        return;
    }
    if (thread != nullptr) Thread_Lock(thread);
    bool stopping = false;
    {
        MutexGuard guard(lock);
        // Checked again under the lock Enqueue adds jobs under: one may have arrived since the
        // first look, and a thread must not stop with a job in its ring.
        if (queued.load() == 0) {
            const int64_t now = Timing_GetTime();
            // The first empty turn only starts the idle clock; a later one, at least 10 s on, ends
            // the thread. Work in between sets the state to working, which restarts the clock.
            if (state.load() != kJobWorkerIdle) {
                idleSince = now;
                state.store(kJobWorkerIdle);
            } else if (now - idleSince >= kJobWorkerIdleTimeout && thread != nullptr) {
                state.store(kJobWorkerStopping);
                Thread_RequestStop(thread);
                stopping = true;
            }
        }
    }
    if (thread == nullptr) return;
    // Sleeping releases the wake lock taken above.
    if (!stopping && state.load() == kJobWorkerIdle) Thread_Sleep(thread, kJobWorkerIdleTimeout);
    else Thread_Unlock(thread);
}
