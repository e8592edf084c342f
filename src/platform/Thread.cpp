#include "platform/Thread.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/MemoryManager.h"

namespace {

constexpr size_t kSystemThreadNameLength = 15;
// Nice values standing in for the platform's thread priorities: one step
// below what the thread inherited, and the highest there is.
constexpr int kBelowNormalNiceStep = 1;
constexpr int kTimeCriticalNice = -20;

// Per-thread nice is the only priority an ordinary scheduled thread has;
// failures (not permitted) leave the thread as it was.
void ApplyPriority(int32_t priority)
{
    const id_t self = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    const int inherited = getpriority(PRIO_PROCESS, self);
    if (errno != 0) return;
    switch (priority) {
    case kThreadPriorityBelowNormal:
        setpriority(PRIO_PROCESS, self, std::min(inherited + kBelowNormalNiceStep, 19));
        break;
    case kThreadPriorityTimeCritical:
        setpriority(PRIO_PROCESS, self, kTimeCriticalNice);
        break;
    default: // normal keeps what the thread inherited; other values change nothing
        break;
    }
}

using SystemThreadName = std::array<char, kSystemThreadNameLength + 1>;

// Named and prioritised on the thread itself, before the body can look.
void ThreadEntry(Thread* thread, SystemThreadName name, int32_t priority)
{
    if (name[0] != '\0') pthread_setname_np(pthread_self(), name.data());
    ApplyPriority(priority);
    thread->body(thread->passSelf != 0 ? static_cast<void*>(thread) : thread->argument);
    thread->running.store(0);
}

ThreadWakeRecord* CreateWakeRecord()
{
    void* block = MEM_ALLOC(sizeof(ThreadWakeRecord));
    return new (block) ThreadWakeRecord;
}

} // namespace

Thread* Thread_Create()
{
    void* block = MEM_ALLOC(sizeof(Thread));
    Thread* thread = new (block) Thread;
    Mutex_Create(&thread->stopMutex, "TermMutex");
    return thread;
}

bool Thread_Start(Thread* thread, ThreadBody body, void* argument, const char* name, int32_t priority)
{
    thread->argument = argument;
    thread->body = body;
    thread->running.store(1);
    thread->wake = CreateWakeRecord();
    SystemThreadName shortName = {};
    if (name != nullptr) std::strncpy(shortName.data(), name, kSystemThreadNameLength);
    try {
        thread->handle = std::thread(ThreadEntry, thread, shortName, priority);
    } catch (const std::system_error& error) {
        thread->lastError = static_cast<uint32_t>(error.code().value());
        thread->running.store(0);
        return false;
    }
    // Named again by the starter, so that others see the name as soon as
    // the start returns, whichever of the two threads runs first.
    if (shortName[0] != '\0') pthread_setname_np(thread->handle.native_handle(), shortName.data());
    return true;
}

int32_t Thread_Join(Thread* thread)
{
    if (!thread->handle.joinable()) return -1;
    thread->handle.join();
    return 0;
}

void Thread_Close(Thread* thread)
{
    // Closing a handle never ends the thread; a thread not joined runs on.
    if (thread->handle.joinable()) thread->handle.detach();
    if (thread->wake != nullptr) {
        thread->wake->~ThreadWakeRecord();
        MEM_FREE(thread->wake);
        thread->wake = nullptr;
    }
}

void Thread_Free(Thread* thread)
{
    Thread_Close(thread);
    Mutex_Destroy(thread->stopMutex);
    thread->~Thread();
    MEM_FREE(thread);
}

void Thread_Lock(Thread* thread)
{
    thread->wake->wakeLock.lock();
    thread->wake->lockDepth.fetch_add(1);
}

void Thread_Unlock(Thread* thread)
{
    thread->wake->lockDepth.fetch_sub(1);
    thread->wake->wakeLock.unlock();
}

void Thread_Wake(Thread* thread)
{
    Thread_Lock(thread);
    if (thread->sleeping.load() != 0) {
        thread->sleeping.store(0);
        thread->wake->condition.notify_one();
    }
    Thread_Unlock(thread);
}

int32_t Thread_Sleep(Thread* thread, int64_t microseconds)
{
    ThreadWakeRecord* wake = thread->wake;
    Thread_Lock(thread);
    // Undo what the caller still holds, so that the wait releases the lock.
    while (wake->lockDepth.load() > 1) Thread_Unlock(thread);

    // A stop asked for before the wait ends the sleep at once: the request
    // sets the flag before it wakes, so under the wake lock either the flag
    // is seen here or the wake finds the body sleeping.
    if (Thread_IsStopRequested(thread)) {
        Thread_Unlock(thread);
        return 0;
    }
    bool woken = false;
    thread->sleeping.exchange(1);
    try {
        // The sleeping flag is the wake signal: only Thread_Wake clears it,
        // so a spurious return of the wait does not end the sleep early.
        auto wokenUp = [thread] { return thread->sleeping.load() == 0; };
        if (microseconds < 0) {
            wake->condition.wait(wake->wakeLock, wokenUp);
            woken = true;
        } else {
            const auto timeout = std::chrono::milliseconds(static_cast<uint64_t>(microseconds) / 1000);
            woken = wake->condition.wait_for(wake->wakeLock, timeout, wokenUp);
        }
    } catch (const std::system_error&) {
        thread->sleeping.store(0);
        Thread_Unlock(thread);
        return -1;
    }
    thread->sleeping.store(0);
    Thread_Unlock(thread);
    return woken ? 0 : 1;
}

void Thread_RequestStop(Thread* thread)
{
    {
        MutexGuard guard(thread->stopMutex);
        thread->stopRequested = 1;
    }
    Thread_Wake(thread);
}

bool Thread_IsStopRequested(Thread* thread)
{
    MutexGuard guard(thread->stopMutex);
    return thread->stopRequested != 0;
}

int32_t Thread_HardwareConcurrency() { return static_cast<int32_t>(std::thread::hardware_concurrency()); }

void Thread_SleepMilliseconds(int32_t milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
