#include "platform/Mutex.h"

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

bool Mutex_Lock(Mutex* mutex)
{
    const std::thread::id self = std::this_thread::get_id();
    if (mutex->holder.load(std::memory_order_relaxed) != self) {
        mutex->section.lock();
        mutex->holder.store(self, std::memory_order_relaxed);
    }
    ++mutex->depth;
    return true;
}

void Mutex_Unlock(Mutex* mutex)
{
    if (--mutex->depth > 0) return;
    mutex->holder.store(std::thread::id(), std::memory_order_relaxed);
    mutex->section.unlock();
}

void SlimLock_Lock(SlimLock* lock) { lock->lock.lock(); }

void SlimLock_Unlock(SlimLock* lock) { lock->lock.unlock(); }
