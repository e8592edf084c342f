// A lock for work of a few instructions (taking or giving back a block of
// a free list) on paths that run once per network message: uncontended it
// costs an exchange and a store, where a mutex costs two calls into the
// C library. A waiter gives its time slice away, so a holder that was
// preempted gets to run. Usable with std::lock_guard.
#pragma once

#include <atomic>
#include <thread>

class SpinLock {
public:
    constexpr SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void lock()
    {
        while (m_held.exchange(true, std::memory_order_acquire)) {
            while (m_held.load(std::memory_order_relaxed)) std::this_thread::yield();
        }
    }
    void unlock() { m_held.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_held{false};
};
