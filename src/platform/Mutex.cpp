#include "platform/Mutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

// The lock's storage comes from the C++ runtime, not the memory manager: the
// manager itself takes locks once it runs multi-threaded, and a lock must be
// made before the manager is ready to hand out memory.
Mutex* Mutex_Create(Mutex** out, const char* /*name*/)
{
    *out = new Mutex;
    return *out;
}

void Mutex_Init(Mutex** out, const char* name) { Mutex_Create(out, name); }

void Mutex_Destroy(Mutex* mutex) { delete mutex; }

// The futex calls take the word's address as a plain int.
static_assert(sizeof(std::atomic<int32_t>) == sizeof(int32_t) && std::atomic<int32_t>::is_always_lock_free);

void MutexSection::Contend(int32_t seen)
{
    // Whoever finds the word at 2 sleeps; the holder's release then sees 2
    // and wakes one sleeper, which takes the word at 2 again, since others
    // may still sleep.
    if (seen != 2) seen = m_state.exchange(2, std::memory_order_acquire);
    while (seen != 0) {
        syscall(SYS_futex, reinterpret_cast<int32_t*>(&m_state), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
        seen = m_state.exchange(2, std::memory_order_acquire);
    }
}

void MutexSection::WakeOne() { syscall(SYS_futex, reinterpret_cast<int32_t*>(&m_state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }

void SlimLock_Lock(SlimLock* lock) { lock->lock.lock(); }

void SlimLock_Unlock(SlimLock* lock) { lock->lock.unlock(); }
