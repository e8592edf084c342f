// The engine's locks.
//
// `Mutex` is the named lock every list shared between threads is guarded by;
// it is re-entrant for the thread that holds it, so a holder may call code
// that takes it again. Its name is for the reader of the code only. Many
// engine mutexes are created on first use and never destroyed.
//
// `SlimLock` is the lighter exclusive lock of the memory manager and the
// value pools: not re-entrant, a plain value embedded in its owner that is
// ready without a creation step (constant-initialised, so it may guard
// state that static initialisers already touch).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

// The exclusive lock under a Mutex: a word that is 0 when free, 1 when
// held, and 2 when held with threads asleep on it (the system's futex).
// A take without contention is one compare-exchange of the word, where the
// thread library's lock also ran its type and owner checks.
class MutexSection {
public:
    constexpr MutexSection() = default;

    void lock()
    {
        int32_t seen = 0;
        if (!m_state.compare_exchange_strong(seen, 1, std::memory_order_acquire)) Contend(seen);
    }
    bool try_lock()
    {
        int32_t seen = 0;
        return m_state.compare_exchange_strong(seen, 1, std::memory_order_acquire);
    }
    void unlock()
    {
        if (m_state.exchange(0, std::memory_order_release) == 2) WakeOne();
    }

private:
    // Marks the lock wanted and sleeps until it is had.
    void Contend(int32_t seen);
    void WakeOne();

    std::atomic<int32_t> m_state{0};
};

// One re-entrant lock. Made and freed by Mutex_Create / Mutex_Destroy only.
// The holder and its depth are kept here rather than by the system's
// recursive lock: engine code takes its locks again often (an event posted
// from the poll that holds SocketMutex), and a take by the holder is then a
// count, not a call into the thread library. Only the holder writes its own
// id, so a thread that reads its id there holds the lock.
struct Mutex {
    MutexSection section;
    std::atomic<std::thread::id> holder{};
    int32_t depth = 0;
};

// Makes the lock, stores it through `out` and returns it.
Mutex* Mutex_Create(Mutex** out, const char* name);
// The same without a result.
void Mutex_Init(Mutex** out, const char* name);
void Mutex_Destroy(Mutex* mutex);
// Always true: the call waits until the lock is held. Inline: a lock
// posting an event per message is taken a few times a message.
inline bool Mutex_Lock(Mutex* mutex)
{
    const std::thread::id self = std::this_thread::get_id();
    if (mutex->holder.load(std::memory_order_relaxed) != self) {
        mutex->section.lock();
        mutex->holder.store(self, std::memory_order_relaxed);
    }
    ++mutex->depth;
    return true;
}
inline void Mutex_Unlock(Mutex* mutex)
{
    if (--mutex->depth > 0) return;
    mutex->holder.store(std::thread::id(), std::memory_order_relaxed);
    mutex->section.unlock();
}

// Holds a Mutex for a scope, so every exit (an error raised as an exception
// included) releases it.
class MutexGuard {
public:
    explicit MutexGuard(Mutex* mutex) : m_mutex(mutex) { Mutex_Lock(m_mutex); }
    ~MutexGuard() { Mutex_Unlock(m_mutex); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    Mutex* m_mutex;
};

struct SlimLock {
    std::mutex lock;
};

void SlimLock_Lock(SlimLock* lock);
void SlimLock_Unlock(SlimLock* lock);
