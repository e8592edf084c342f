/*
 * Tests the job manager, from single queues to whole submissions, on a fake clock that moves only
 * when a test changes it. Submit puts a job in a worker's ring or in the main thread's queue,
 * which waits for RunMainThreadJobs. Tokens tie jobs together: the creator and each job submitted
 * with a token hold a reference, and a job that depends on the token waits until the last
 * reference is released. Worker threads are real, so tests wait with WaitFor for their effects,
 * and the fixture stops and joins them before it frees the manager.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "code/Code_Error.h"
#include "common/FakeClock.h"
#include "platform/MemoryManager.h"
#include "common/ConsoleCapture.h"
#include "platform/JobManager.h"
#include "platform/Timing.h"
#include "platform/WaitFor.h"
#include "run/Run_Main.h"

namespace {

// A manager of the machine's size on a clock the test moves by hand, with
// runtime errors logged instead of shown.
class JobSystem : public testing::Test {
protected:
    void SetUp() override
    {
        g_FakeNow = 1'000'000;
        Timing_SetClockSource(FakeClock);
        g_ErrorReportActive = g_ErrorPending = g_ErrorQuitting = g_ErrorOccurred = false;
        g_NoErrors = true;
        JobManager_Create(&manager);
        JobManager_Init(&manager);
    }
    void TearDown() override
    {
        // Threads are joined before anything is freed, since a running worker still uses its ring,
        // its lock and the manager's tokens. A worker without a thread never got a job or was
        // already reaped.
        for (int32_t i = 0; i < manager.workerCount; ++i) {
            JobWorker* worker = manager.workers[i];
            if (worker->thread == nullptr) continue;
            Thread_RequestStop(worker->thread);
            Thread_Join(worker->thread);
            Thread_Free(worker->thread);
        }
        FreeManager();
        Timing_SetClockSource(nullptr);
        g_NoErrors = false;
        g_ErrorQuitting = false;
        g_NewRoom = kNewRoomNone;
    }
    JobManager manager{};

private:
    // The program keeps its manager for its whole run; each test frees its
    // own, with whatever jobs it left queued.
    static void FreeWorker(JobWorker* worker)
    {
        // Walks the queued jobs only: head equal to tail means empty, and the index wraps, so with
        // capacity 8, head 6 and tail 1 it visits slots 6, 7 and 0.
        for (int32_t i = worker->head; i != worker->tail; i = (i + 1) % worker->capacity) {
            MEM_FREE(worker->ring[i]->dependencies);
            MEM_FREE(worker->ring[i]);
        }
        MEM_FREE(worker->ring);
        Mutex_Destroy(worker->lock);
        worker->~JobWorker();
        MEM_FREE(worker);
    }
    void FreeManager()
    {
        for (int32_t i = 0; i < manager.workerCount; ++i) FreeWorker(manager.workers[i]);
        MEM_FREE(manager.workers);
        FreeWorker(manager.mainThreadQueue);
        manager.tokens->~TaskTokenMap();
        MEM_FREE(manager.tokens);
        Mutex_Destroy(manager.lock);
    }
};

// Jobs that note their argument, in the order they run.
std::vector<intptr_t> s_order;
// Appends without a lock, so it suits jobs of the main thread's queue only.
void RecordOrder(void* argument) { s_order.push_back(reinterpret_cast<intptr_t>(argument)); }
// Carries a number in the pointer argument; nothing dereferences it.
void* Tag(intptr_t i) { return reinterpret_cast<void*>(i); }
std::vector<intptr_t> Sequence(intptr_t count)
{
    std::vector<intptr_t> numbers;
    for (intptr_t i = 0; i < count; ++i) numbers.push_back(i);
    return numbers;
}

// Shared between worker threads and the test, hence atomic. The -1 tells a completion that never
// ran from one that ran before any item.
struct Counter {
    std::atomic<int32_t> runs{0};
    std::atomic<int32_t> seenByCompletion{-1};
    std::atomic<bool> completed{false};
};

void CountRun(void* argument)
{
    // Long enough that the completion would overtake the items if it could.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    static_cast<Counter*>(argument)->runs.fetch_add(1);
}

void Complete(void* argument)
{
    Counter* counter = static_cast<Counter*>(argument);
    // Stored before the flag, so whoever sees completed set also reads the final count.
    counter->seenByCompletion = counter->runs.load();
    counter->completed = true;
}

TEST(JobManagerSize, WorkersAreHardwareThreadsLessTwoAndAtLeastOne)
{
    // The result is the larger of 1 and hardware - 2: 3 threads give 1 worker, 4 give 2. A count
    // of 0, which the standard library returns when it cannot tell, also gives 1.
    const struct {
        int32_t hardware, workers;
    } rows[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 6}, {12, 10}};
    for (const auto& row : rows) EXPECT_EQ(JobManager_WorkerCount(row.hardware), row.workers) << row.hardware;
}

TEST_F(JobSystem, InitMakesTheWorkersAndTheMainThreadQueue)
{
    ASSERT_EQ(manager.workerCount, JobManager_WorkerCount(Thread_HardwareConcurrency()));
    for (int32_t i = 0; i < manager.workerCount; ++i) {
        const JobWorker* worker = manager.workers[i];
        EXPECT_EQ(worker->index, i);
        EXPECT_EQ(worker->mayStart, 1);
        EXPECT_EQ(worker->state.load(), kJobWorkerNoThread);
        EXPECT_EQ(worker->thread, nullptr);
        EXPECT_EQ(worker->capacity, 8);
        EXPECT_EQ(worker->currentJob.load(), -1);
        EXPECT_EQ(worker->idleSince, -1);
    }
    // The main thread's queue is a worker that may not start a thread; its jobs wait for
    // RunMainThreadJobs.
    EXPECT_EQ(manager.mainThreadQueue->index, -1);
    EXPECT_EQ(manager.mainThreadQueue->mayStart, 0);
    EXPECT_EQ(manager.tokens->Capacity(), 8);
}

TEST_F(JobSystem, NullFunctionIsRefused)
{
    EXPECT_EQ(manager.Submit(nullptr, nullptr, -1, nullptr, 0, false), -1);
    EXPECT_EQ(manager.Submit(nullptr, nullptr, -1, nullptr, 0, true), -1);
}

TEST_F(JobSystem, WorkerThreadsCarryTheirName)
{
    // Static because the job is a plain function pointer: a lambda converts to one only without
    // captures, and statics are visible to it all the same.
    static std::string s_name;
    static std::atomic<bool> s_done;
    s_done = false;
    manager.Submit([](void*) {
        char name[32] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        s_name = name;
        s_done = true;
    }, nullptr, -1, nullptr, 0, false);
    ASSERT_TRUE(WaitFor([] { return s_done.load(); }));
    EXPECT_EQ(s_name, "Job Worker Thre"); // "Job Worker Thread" cut to the system's 15 bytes
}

TEST_F(JobSystem, CompletionRunsAfterEveryJobOfItsTokenAndTheCreatorsRelease)
{
    Counter counter;
    // The creator holds one reference and each of the five jobs adds one, so the count reaches
    // zero only after six releases.
    const int32_t token = manager.CreateTaskToken();
    for (int i = 0; i < 5; ++i) manager.Submit(CountRun, &counter, token, nullptr, 0, false);
    const int32_t dependencies[] = {token};
    // Queued before the creator lets go: it must not run even once the items are done.
    manager.Submit(Complete, &counter, -1, dependencies, 1, true);
    ASSERT_TRUE(WaitFor([&] { return counter.runs.load() == 5; }));
    // A budget of 0 still runs one job that is ready, so a completion that ignored its token would
    // show here.
    manager.RunMainThreadJobs(0);
    EXPECT_FALSE(counter.completed.load());

    // A worker counts its run before it lets go of the token: the token ends
    // with the last of those releases, not with the creator's.
    manager.ReleaseTaskToken(token);
    ASSERT_TRUE(WaitFor([&] {
        // Workers change the token map under this lock, so the lookup needs it too.
        MutexGuard guard(manager.lock);
        return manager.tokens->Find(token) == nullptr;
    }));
    manager.RunMainThreadJobs(1'000);
    EXPECT_TRUE(counter.completed.load());
    EXPECT_EQ(counter.seenByCompletion.load(), 5);
}

TEST_F(JobSystem, CompletionOnAWorkerWaitsForItsToken)
{
    Counter counter;
    const int32_t token = manager.CreateTaskToken();
    for (int i = 0; i < 3; ++i) manager.Submit(CountRun, &counter, token, nullptr, 0, false);
    // The completion may be submitted after the token has already ended; both cases must see all
    // three runs.
    manager.ReleaseTaskToken(token);
    const int32_t dependencies[] = {token};
    manager.Submit(Complete, &counter, -1, dependencies, 1, false);
    ASSERT_TRUE(WaitFor([&] { return counter.completed.load(); }));
    EXPECT_EQ(counter.seenByCompletion.load(), 3);
}

TEST_F(JobSystem, DependencyOnAnUnknownOrFinishedTokenRunsAtOnce)
{
    Counter counter;
    const int32_t finished = manager.CreateTaskToken();
    manager.ReleaseTaskToken(finished);
    // The first token ended with its only reference and the second was never created; a token the
    // map does not hold counts as finished.
    const int32_t dependencies[] = {finished, 12345};
    manager.Submit(Complete, &counter, -1, dependencies, 2, true);
    manager.RunMainThreadJobs(0);
    EXPECT_TRUE(counter.completed.load());
}

TEST_F(JobSystem, TokensCountUpFromZero)
{
    EXPECT_EQ(manager.CreateTaskToken(), 0);
    EXPECT_EQ(manager.CreateTaskToken(), 1);
    // Negative values are skipped on wrap, since -1 stands for no token in Submit.
    manager.nextToken = INT32_MIN; // the counter wrapped
    EXPECT_EQ(manager.CreateTaskToken(), 0);
    EXPECT_EQ(manager.nextToken.load(), 1);
}

TEST_F(JobSystem, ReleasingAFinishedTokenAgainReportsIt)
{
    const int32_t token = manager.CreateTaskToken();
    manager.ReleaseTaskToken(token);
    ConsoleCapture capture;
    manager.ReleaseTaskToken(token);
    EXPECT_THAT(capture.Output(), testing::HasSubstr("JobManager::ReleaseTaskToken() - token 0 doesn't exist\n"));
}

TEST_F(JobSystem, ReleaseOfATokenWithoutReferencesReportsTheInvalidCount)
{
    const int32_t token = manager.CreateTaskToken();
    // Forces the state by hand: the release then takes the count from 0 to -1.
    manager.tokens->Find(token)->value = 0;
    ConsoleCapture capture;
    manager.ReleaseTaskToken(token);
    EXPECT_THAT(capture.Output(), testing::HasSubstr(
                                      "JobManager::ReleaseTaskToken() - token 0 has invalid refcount -1 - have you missed an acquire?\n"));
}

TEST_F(JobSystem, SubmittingWithAnUnknownTokenReportsAndStillQueues)
{
    Counter counter;
    ConsoleCapture capture;
    EXPECT_GE(manager.Submit(Complete, &counter, 77, nullptr, 0, true), 0);
    EXPECT_THAT(capture.Output(), testing::HasSubstr("JobManager::AcquireTaskToken() - token 77 doesn't exist\n"));
    EXPECT_EQ(manager.mainThreadQueue->queued.load(), 1);
    g_ErrorQuitting = false;
    manager.RunMainThreadJobs(0); // its release reports the token too
    EXPECT_TRUE(counter.completed.load());
}

TEST_F(JobSystem, RingGrowsAndKeepsOrder)
{
    s_order.clear();
    for (intptr_t i = 0; i < 20; ++i) manager.Submit(RecordOrder, Tag(i), -1, nullptr, 0, true);
    JobWorker* queue = manager.mainThreadQueue;
    EXPECT_EQ(queue->capacity, 32); // 8 -> 16 at seven queued, -> 32 at fifteen
    EXPECT_EQ(queue->highestQueued, 20);
    // The fake clock stands still during these jobs, so the budget never runs out and the whole
    // queue is drained.
    manager.RunMainThreadJobs(1'000'000);
    EXPECT_EQ(s_order, Sequence(20));
}

TEST_F(JobSystem, RingGrowthUnwrapsAWrappedQueue)
{
    // Move the head to slot 5, then fill past the end so the tail wraps.
    for (intptr_t i = 0; i < 5; ++i) manager.Submit(RecordOrder, Tag(-1), -1, nullptr, 0, true);
    manager.RunMainThreadJobs(1'000'000);
    s_order.clear();
    // Jobs 0 to 2 take slots 5 to 7 and jobs 3 to 6 take slots 0 to 3; growing then has to copy
    // the two parts in queue order, not in slot order.
    for (intptr_t i = 0; i < 10; ++i) manager.Submit(RecordOrder, Tag(i), -1, nullptr, 0, true);
    EXPECT_EQ(manager.mainThreadQueue->capacity, 16);
    manager.RunMainThreadJobs(1'000'000);
    EXPECT_EQ(s_order, Sequence(10));
}

TEST_F(JobSystem, SkippedDependentJobLetsTheNextRunFirst)
{
    s_order.clear();
    const int32_t token = manager.CreateTaskToken();
    const int32_t dependencies[] = {token};
    manager.Submit(RecordOrder, Tag(0), -1, dependencies, 1, true);
    manager.Submit(RecordOrder, Tag(1), -1, nullptr, 0, true);
    // Job 0 cannot run yet and is passed over without leaving the queue.
    manager.RunMainThreadJobs(0);
    EXPECT_EQ(s_order, std::vector<intptr_t>{1});
    manager.ReleaseTaskToken(token);
    manager.RunMainThreadJobs(0);
    EXPECT_EQ(s_order, (std::vector<intptr_t>{1, 0}));
}

TEST_F(JobSystem, MainThreadJobsStopAtTheDeadline)
{
    static std::atomic<int32_t> s_runs;
    s_runs = 0;
    for (int i = 0; i < 3; ++i) {
        manager.Submit([](void*) {
            s_runs.fetch_add(1);
            g_FakeNow += 600; // each job takes 600 microseconds
        }, nullptr, -1, nullptr, 0, true);
    }
    // The budget is tested between jobs, so the second still starts with 400 microseconds left and
    // overruns to 1200; the leftover returned is 0, not -200. The next call runs the last job and
    // returns 1000 - 600.
    EXPECT_EQ(manager.RunMainThreadJobs(1'000), 0);
    EXPECT_EQ(s_runs.load(), 2);
    EXPECT_EQ(manager.RunMainThreadJobs(1'000), 400);
    EXPECT_EQ(s_runs.load(), 3);
}

// These give their jobs to worker 0 itself: with more workers than a submit
// samples, the manager picks among them at random.
TEST_F(JobSystem, IdleWorkerEndsAfterTenSecondsAndTheNextJobStartsANewThread)
{
    Counter counter;
    JobWorker* worker = manager.workers[0];
    worker->Enqueue(Complete, &counter, -1, nullptr, 0);
    ASSERT_TRUE(WaitFor([&] { return counter.completed.load(); }));
    // Waits until the worker is idle and asleep before the clock moves, so that the idle time is
    // measured from the unchanged clock.
    ASSERT_TRUE(WaitFor([&] { return worker->state.load() == kJobWorkerIdle && worker->thread->sleeping.load() == 1; }));
    Thread* first = worker->thread;

    g_FakeNow += kJobWorkerIdleTimeout - 1;
    // The thread does not notice that the fake clock moved; the wake makes it compare again.
    Thread_Wake(first);
    ASSERT_TRUE(WaitFor([&] { return first->sleeping.load() == 1; }));
    EXPECT_EQ(worker->state.load(), kJobWorkerIdle) << "ended before 10 s";

    g_FakeNow += 1;
    Thread_Wake(first);
    ASSERT_TRUE(WaitFor([&] { return worker->state.load() == kJobWorkerFinished; }));

    // The frame's pass reaps worker 0 first.
    manager.RunMainThreadJobs(0);
    EXPECT_EQ(worker->state.load(), kJobWorkerNoThread);
    EXPECT_EQ(worker->thread, nullptr);

    Counter again;
    worker->Enqueue(Complete, &again, -1, nullptr, 0);
    EXPECT_NE(worker->thread, nullptr);
    ASSERT_TRUE(WaitFor([&] { return again.completed.load(); }));
}

TEST_F(JobSystem, FinishedThreadIsReapedByTheNextSubmit)
{
    Counter counter;
    JobWorker* worker = manager.workers[0];
    worker->Enqueue(Complete, &counter, -1, nullptr, 0);
    ASSERT_TRUE(WaitFor([&] { return worker->state.load() == kJobWorkerIdle && worker->thread->sleeping.load() == 1; }));
    g_FakeNow += kJobWorkerIdleTimeout;
    Thread_Wake(worker->thread);
    ASSERT_TRUE(WaitFor([&] { return worker->state.load() == kJobWorkerFinished; }));

    Counter again;
    ConsoleCapture capture;
    // Enqueue itself finds the finished thread, reaps it and starts another, without a pass of
    // RunMainThreadJobs in between.
    worker->Enqueue(Complete, &again, -1, nullptr, 0);
    ASSERT_TRUE(WaitFor([&] { return again.completed.load(); }));
    EXPECT_EQ(capture.Debug(), "") << "a reaped thread is no incorrect restart";
}

} // namespace
