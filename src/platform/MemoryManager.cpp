#include "platform/MemoryManager.h"

#include <cstdlib>
#include <cstring>

// Pass-through form: every request goes straight to the C heap.
void* MemoryManager_AllocRaw(uint64_t size, const char*, int, bool clear)
{
    return clear ? std::calloc(1, size) : std::malloc(size);
}

void* MemoryManager_Alloc(uint64_t size, const char* file, int line, bool clear)
{
    if (size == 0) return nullptr;
    return MemoryManager_AllocRaw(size, file, line, clear);
}

void* MemoryManager_AllocAligned(uint64_t size, int alignment, const char*, int)
{
    if (size == 0) return nullptr;
    return std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
}

void MemoryManager_Free(void* p, bool) { std::free(p); }

void* MemoryManager_Realloc(void* p, uint64_t size, const char*, int, bool) { return std::realloc(p, size); }

void* MemoryManager_ReallocSlot(void** slot, uint64_t size, const char* file, int line)
{
    *slot = MemoryManager_Realloc(*slot, size, file, line, true);
    return *slot;
}

bool MemoryManager_IsValidBlock(const void*) { return false; }
void MemoryManager_Init() {}
void MemoryManager_DumpStats(MemoryStatsCallback, void*, bool) {}

char* MemoryManager_StrDup(const char* text)
{
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager_Alloc(n, __FILE__, __LINE__, true));
    std::memcpy(copy, text, n);
    return copy;
}
