/*
 * Runs real threads through start, sleep, wake, stop and join, and then checks the locks under
 * contention. Thread bodies report through s_observed, which the fixture points at its own record
 * before each test and clears once the thread is joined. SleepBody takes its duration from
 * s_sleepMicroseconds, so a test sets that before Thread_Start. Where timing matters, a test
 * either polls the sleeping flag until the body is asleep or holds the body back with an atomic
 * flag.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/Mutex.h"
#include "platform/Thread.h"
#include "platform/WaitFor.h"

namespace {

// On Linux the nice value belongs to each thread, so the kernel thread id is passed; the process
// id would give the main thread's value.
int CurrentNice()
{
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// What a body saw of itself, written on the thread and read after the join.
struct Observed {
    void* parameter = nullptr;
    std::string name;
    int nice = 0;
    // Thread_Sleep is expected to give 0 when woken and 1 on time-out, so -2 means that it has not
    // returned yet.
    int32_t sleepResult = -2;
    int32_t depthAfterSleep = -1;
};

Observed* s_observed = nullptr;
// Negative means no time-out. It is a plain variable, so it must be written before the thread that
// reads it starts.
int64_t s_sleepMicroseconds = 0;

int64_t RecordBody(void* parameter)
{
    s_observed->parameter = parameter;
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    s_observed->name = name;
    s_observed->nice = CurrentNice();
    // The join after this body is expected to return 0, so the 7 shows that a body's own result
    // does not come back through Thread_Join.
    return 7;
}

int64_t SleepBody(void* parameter)
{
    // The cast holds only while passSelf is 1; with 0 the body would receive the caller's argument
    // instead.
    Thread* self = static_cast<Thread*>(parameter);
    s_observed->sleepResult = Thread_Sleep(self, s_sleepMicroseconds);
    s_observed->depthAfterSleep = self->wake->lockDepth.load();
    return 0;
}

// Takes the wake lock to depth 2 and never unlocks it, because Thread_Sleep itself is expected to
// bring the depth back to 0.
int64_t SleepHoldingWakeLockTwice(void* parameter)
{
    Thread* self = static_cast<Thread*>(parameter);
    Thread_Lock(self);
    Thread_Lock(self);
    s_observed->sleepResult = Thread_Sleep(self, 1000);
    s_observed->depthAfterSleep = self->wake->lockDepth.load();
    return 0;
}

// The flag is tested again after each sleep, so a plain wake only causes another round. With no
// time-out, the loop ends only if a stop request also wakes the sleeper.
int64_t StoppableBody(void* parameter)
{
    Thread* self = static_cast<Thread*>(parameter);
    while (!Thread_IsStopRequested(self)) Thread_Sleep(self, -1);
    return 0;
}

class ThreadTest : public testing::Test {
protected:
    void SetUp() override
    {
        s_observed = &observed;
        thread = Thread_Create();
    }
    void TearDown() override
    {
        // Joining first means that no body is still using the thread or s_observed when they go. A
        // thread that was never started merely makes the join return -1.
        Thread_Join(thread);
        Thread_Free(thread);
        s_observed = nullptr;
    }
    Observed observed;
    Thread* thread = nullptr;
};

TEST_F(ThreadTest, NewThreadIsMadeStoppedWithItsOwnStopMutex)
{
    EXPECT_FALSE(thread->handle.joinable());
    EXPECT_EQ(thread->lastError, 0u);
    EXPECT_EQ(thread->stopRequested, 0);
    EXPECT_EQ(thread->running.load(), 0);
    EXPECT_EQ(thread->passSelf, 1);
    EXPECT_EQ(thread->argument, nullptr);
    EXPECT_EQ(thread->body, nullptr);
    EXPECT_NE(thread->stopMutex, nullptr);
    EXPECT_EQ(thread->wake, nullptr);
    EXPECT_EQ(Thread_Join(thread), -1);
}

TEST_F(ThreadTest, BodyGetsItsThreadByDefaultAndTheArgumentWithoutPassSelf)
{
    int argument = 0;
    ASSERT_TRUE(Thread_Start(thread, RecordBody, &argument, "", kThreadPriorityNormal));
    EXPECT_EQ(Thread_Join(thread), 0);
    EXPECT_EQ(observed.parameter, thread);
    EXPECT_EQ(thread->running.load(), 0);

    Thread* other = Thread_Create();
    // passSelf has to be set before the start, as it decides what the body is handed.
    other->passSelf = 0;
    ASSERT_TRUE(Thread_Start(other, RecordBody, &argument, "", kThreadPriorityNormal));
    Thread_Join(other);
    EXPECT_EQ(observed.parameter, &argument);
    Thread_Free(other);
}

// Linux limits a thread name to 16 bytes with its terminator and rejects longer ones outright, so
// the 17-character name must be cut before it is set.
TEST_F(ThreadTest, SystemThreadNameIsCutToFifteenBytes)
{
    ASSERT_TRUE(Thread_Start(thread, RecordBody, nullptr, "Job Worker Thread", kThreadPriorityNormal));
    Thread_Join(thread);
    EXPECT_EQ(observed.name, "Job Worker Thre");
}

TEST_F(ThreadTest, PriorityBelowNormalLowersTheThreadAndUnknownValuesLeaveIt)
{
    // A new thread starts with its creator's nice value, so expectations are relative to this one:
    // from 0 the lowered thread gets 1, while from 19 it stays at 19, the maximum.
    const int inherited = CurrentNice();
    const struct {
        int32_t priority;
        int expectedNice;
    } rows[] = {
        {kThreadPriorityBelowNormal, std::min(inherited + 1, 19)},
        {kThreadPriorityNormal, inherited},
        {7, inherited},
        {-1, inherited},
    };
    for (const auto& row : rows) {
        Thread* t = Thread_Create();
        ASSERT_TRUE(Thread_Start(t, RecordBody, nullptr, "", row.priority));
        Thread_Join(t);
        EXPECT_EQ(observed.nice, row.expectedNice) << "priority " << row.priority;
        Thread_Free(t);
    }
}

TEST_F(ThreadTest, SleepWithoutTimeOutWaitsForTheWake)
{
    s_sleepMicroseconds = -1;
    ASSERT_TRUE(Thread_Start(thread, SleepBody, nullptr, "", kThreadPriorityNormal));
    // The wake must not come before the sleep: an early one is not remembered, and the body would
    // then sleep for ever.
    ASSERT_TRUE(WaitFor([&] { return thread->sleeping.load() == 1; }));
    EXPECT_EQ(observed.sleepResult, -2) << "returned before the wake";
    Thread_Wake(thread);
    Thread_Join(thread);
    EXPECT_EQ(observed.sleepResult, 0);
    EXPECT_EQ(thread->sleeping.load(), 0);
}

TEST_F(ThreadTest, SleepTimesOutInWholeMilliseconds)
{
    // 999 microseconds truncate to a wait of 0 ms; 1,500 to 1 ms.
    for (int64_t us : {int64_t(999), int64_t(1500)}) {
        Thread* t = Thread_Create();
        s_sleepMicroseconds = us;
        // Both rounds share one record, so without this reset the first round's 1 could pass for
        // the second's result.
        observed.sleepResult = -2;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(Thread_Start(t, SleepBody, nullptr, "", kThreadPriorityNormal));
        Thread_Join(t);
        EXPECT_EQ(observed.sleepResult, 1) << us;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << us;
        Thread_Free(t);
    }
}

TEST_F(ThreadTest, WakeWhileNotSleepingDoesNotShortenALaterSleep)
{
    s_sleepMicroseconds = 30'000;
    std::atomic<bool> go{false};
    // A lambda without captures can still name a static, which is how the body reaches this test's
    // local flag.
    static std::atomic<bool>* s_go;
    s_go = &go;
    ThreadBody body = [](void* parameter) -> int64_t {
        while (!s_go->load()) std::this_thread::yield();
        return SleepBody(parameter);
    };
    ASSERT_TRUE(Thread_Start(thread, body, nullptr, "", kThreadPriorityNormal));
    // The body is still spinning on the flag here, so this wake finds no sleeper. The 30 ms sleep
    // that follows must run to its time-out and return 1.
    Thread_Wake(thread);
    EXPECT_EQ(thread->sleeping.load(), 0);
    go.store(true);
    Thread_Join(thread);
    EXPECT_EQ(observed.sleepResult, 1) << "the earlier wake ended the sleep";
}

TEST_F(ThreadTest, SleepReturnsWithTheWakeLockReleasedHoweverDeepItWasHeld)
{
    ASSERT_TRUE(Thread_Start(thread, SleepHoldingWakeLockTwice, nullptr, "", kThreadPriorityNormal));
    Thread_Join(thread);
    EXPECT_EQ(observed.sleepResult, 1);
    EXPECT_EQ(observed.depthAfterSleep, 0);
    // Another thread can take the lock at once.
    EXPECT_TRUE(thread->wake->wakeLock.try_lock());
    thread->wake->wakeLock.unlock();
}

TEST_F(ThreadTest, StopProtocolWakesASleepingBodyAndSetsTheFlag)
{
    ASSERT_TRUE(Thread_Start(thread, StoppableBody, nullptr, "", kThreadPriorityNormal));
    ASSERT_TRUE(WaitFor([&] { return thread->sleeping.load() == 1; }));
    EXPECT_FALSE(Thread_IsStopRequested(thread));
    Thread_RequestStop(thread);
    EXPECT_TRUE(Thread_IsStopRequested(thread));
    EXPECT_EQ(Thread_Join(thread), 0);
    EXPECT_EQ(thread->running.load(), 0);
}

// Unlike a plain wake, a stop request made early is remembered: the later sleep returns 0, as if
// woken, and leaves the lock depth at 0.
TEST_F(ThreadTest, StopRequestedBeforeTheSleepIsNotLost)
{
    // The request lands after the body's last stop check and before its
    // sleep with no time-out.
    static std::atomic<bool> s_go;
    // A static keeps its value between runs in one process, so it is cleared before the thread
    // starts.
    s_go = false;
    ThreadBody body = [](void* parameter) -> int64_t {
        while (!s_go.load()) std::this_thread::yield();
        return SleepBody(parameter);
    };
    s_sleepMicroseconds = -1;
    ASSERT_TRUE(Thread_Start(thread, body, nullptr, "", kThreadPriorityNormal));
    Thread_RequestStop(thread);
    s_go = true;
    EXPECT_EQ(Thread_Join(thread), 0);
    EXPECT_EQ(observed.sleepResult, 0);
    EXPECT_EQ(observed.depthAfterSleep, 0);
}

TEST(Thread, HardwareConcurrencyIsWhatTheSystemReports)
{
    EXPECT_EQ(Thread_HardwareConcurrency(), static_cast<int32_t>(std::thread::hardware_concurrency()));
}

namespace {

// The attempt needs a second thread because a re-entrant lock would let its own holder in again.
// That thread also does the unlock, and the join makes its result readable here.
bool OtherThreadCanLock(Mutex* mutex)
{
    bool locked = false;
    std::thread other([&] {
        locked = mutex->section.try_lock();
        if (locked) mutex->section.unlock();
    });
    other.join();
    return locked;
}

} // namespace

TEST(Mutex, LockedTwiceByOneThreadNeedsTwoUnlocks)
{
    Mutex* mutex = nullptr;
    // EXPECT_EQ takes its operands by reference, so mutex is compared after the call has stored
    // the new lock in it.
    EXPECT_EQ(Mutex_Create(&mutex, "TestMutex"), mutex);
    ASSERT_NE(mutex, nullptr);
    EXPECT_TRUE(Mutex_Lock(mutex));
    EXPECT_TRUE(Mutex_Lock(mutex));
    Mutex_Unlock(mutex);
    EXPECT_FALSE(OtherThreadCanLock(mutex)) << "one unlock released a lock taken twice";
    Mutex_Unlock(mutex);
    EXPECT_TRUE(OtherThreadCanLock(mutex));
    Mutex_Destroy(mutex);
}

TEST(Mutex, InitStoresTheLock)
{
    Mutex* mutex = nullptr;
    Mutex_Init(&mutex, "TestMutex");
    ASSERT_NE(mutex, nullptr);
    {
        MutexGuard guard(mutex);
        MutexGuard again(mutex); // re-entrant for its holder: this must not wait
        EXPECT_FALSE(OtherThreadCanLock(mutex));
    }
    EXPECT_TRUE(OtherThreadCanLock(mutex));
    Mutex_Destroy(mutex);
}

// Threads that take the lock twice each, over and over: a take that
// mistook another thread for the holder would let two in at once and lose
// counts, and a release that left the holder behind would let the next
// holder's take pass as a re-take.
TEST(Mutex, ReTakesByTheirHoldersKeepOtherThreadsOut)
{
    Mutex* mutex = nullptr;
    Mutex_Init(&mutex, "TestMutex");
    constexpr int kRounds = 5000;
    int counter = 0;
    bool overlapped = false;
    // These flags and the counter are plain variables on purpose: the mutex is all that protects
    // them, so a failure of exclusion can show up in them.
    bool inside = false;
    std::thread threads[4];
    for (auto& t : threads) {
        t = std::thread([&] {
            for (int i = 0; i < kRounds; ++i) {
                MutexGuard outer(mutex);
                if (inside) overlapped = true;
                inside = true;
                {
                    MutexGuard inner(mutex);
                    const int seen = counter;
                    // Yielding between the read and the write widens the gap in which an intruder
                    // does harm: two threads that both see 5 would both store 6, and the total
                    // would fall short of 20000.
                    std::this_thread::yield();
                    counter = seen + 1;
                }
                // Cleared while outer is still held; the inner guard's release must not have let
                // anyone in yet.
                inside = false;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(counter, 4 * kRounds);
    EXPECT_TRUE(OtherThreadCanLock(mutex));
    Mutex_Destroy(mutex);
}

TEST(SlimLock, ExcludesOtherThreadsAndNeedsNoCreation)
{
    static SlimLock lock; // ready as a zero-initialised value
    // Static so that the captureless lambda can use it, and therefore reset by hand before the
    // threads start.
    static int counter;
    counter = 0;
    std::thread threads[4];
    for (auto& t : threads) {
        t = std::thread([] {
            for (int i = 0; i < 10000; ++i) {
                SlimLock_Lock(&lock);
                ++counter;
                SlimLock_Unlock(&lock);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
}

} // namespace
