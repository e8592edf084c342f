#include "platform/Debug_Memory.h"

#include <malloc.h>

#include "platform/MemoryManager.h"

// Bytes free in the value-cell pool. Weak: the pool lives with the script
// values, and the report does without it where they are not linked in.
uint64_t RValuePool_FreeBytes() __attribute__((weak));

void Debug_GetMemoryUsage(uint64_t& used, uint64_t& free, uint64_t& peak)
{
    free = MemoryManager_PoolFreeBytes();
    if (RValuePool_FreeBytes != nullptr) free += RValuePool_FreeBytes();
    // mallinfo2 stands in for a walk of the heap: ordinary and mapped blocks.
    const struct mallinfo2 heap = mallinfo2();
    const uint64_t heapUsed = heap.uordblks + heap.hblkhd;
    used = heapUsed > free ? heapUsed - free : 0;
    peak = MemoryManager_RaisePeak(used);
}
