// The engine's thread object: a body run on its own thread, a stop flag the
// body polls, and a wake record the body sleeps on.
//
// Invariants:
//   - the wake record exists from Thread_Start on, before the body can run,
//     so the body may lock, sleep or be woken at once;
//   - `stopRequested` is read and written only under `stopMutex`, which is
//     separate from the wake lock, so Thread_Wake never waits for the body's
//     stop checks;
//   - `sleeping` is set only while the body waits in Thread_Sleep, and is
//     cleared by the Thread_Wake that ends the wait, under the wake lock; a
//     wake while nobody sleeps does nothing;
//   - Thread_Sleep returns with the wake lock not held, however deep the
//     caller held it, and returns at once once a stop was requested, so a
//     stop can never be lost between the body's check and its wait.
//
// Stopping, the protocol every owner follows: Thread_RequestStop (the stop
// flag, then the wake), Thread_Join, then Thread_Free (close, stop mutex,
// object).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/Mutex.h"

struct Thread;

using ThreadBody = int64_t (*)(void* parameter);

struct ThreadWakeRecord {
    std::recursive_mutex wakeLock;
    std::condition_variable_any condition;
    // How many times the wake lock is entered right now.
    std::atomic<int32_t> lockDepth{0};
};

struct Thread {
    std::thread handle; // not joinable until started
    uint32_t lastError = 0; // the error number when starting failed
    uint8_t stopRequested = 0;
    std::atomic<uint8_t> running{0}; // 1 from the start request until the body returned
    uint8_t passSelf = 1; // 1: the body gets the Thread; 0: it gets `argument`
    void* argument = nullptr;
    ThreadBody body = nullptr;
    Mutex* stopMutex = nullptr; // "TermMutex"
    std::atomic<uint8_t> sleeping{0};
    ThreadWakeRecord* wake = nullptr;
};

// Thread priorities as the engine asks for them; best effort, since raising a
// thread above normal is not permitted to every user.
enum ThreadPriority : int32_t { kThreadPriorityBelowNormal = 0, kThreadPriorityNormal = 1, kThreadPriorityTimeCritical = 2 };

// A new, not started thread object with its "TermMutex".
Thread* Thread_Create();
// Starts the body; false (with lastError set, running 0) when the system
// refused the thread. The name, cut to 15 bytes, names the system thread;
// a priority other than the three above leaves the thread's priority alone.
bool Thread_Start(Thread* thread, ThreadBody body, void* argument, const char* name, int32_t priority);
// Waits for the body to return: 0 once joined, -1 when there is no thread.
int32_t Thread_Join(Thread* thread);
// Releases the handle and the wake record (the object and stop mutex stay).
void Thread_Close(Thread* thread);
// Thread_Close, then the stop mutex and the object itself.
void Thread_Free(Thread* thread);

void Thread_Lock(Thread* thread);
void Thread_Unlock(Thread* thread);
void Thread_Wake(Thread* thread);
// On the thread itself: waits until woken or for the time (negative: no
// time-out; otherwise whole milliseconds, truncated). 0 woken (or a stop is
// requested), 1 timed out, -1 failed.
int32_t Thread_Sleep(Thread* thread, int64_t microseconds);
void Thread_RequestStop(Thread* thread);
// What a stoppable body polls in its loop.
bool Thread_IsStopRequested(Thread* thread);

int32_t Thread_HardwareConcurrency();
void Thread_SleepMilliseconds(int32_t milliseconds);
