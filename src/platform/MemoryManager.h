// The engine's single allocator. Every allocation names its call site.
#pragma once

#include <cstddef>
#include <cstdint>

void* MemoryManager_Alloc(uint64_t size, const char* file, int line, bool clear);
void* MemoryManager_AllocRaw(uint64_t size, const char* file, int line, bool clear);
void* MemoryManager_AllocAligned(uint64_t size, int alignment, const char* file, int line);
void MemoryManager_Free(void* p, bool stripeHeld = false);
void* MemoryManager_Realloc(void* p, uint64_t size, const char* file, int line, bool clear);
void* MemoryManager_ReallocSlot(void** slot, uint64_t size, const char* file, int line);
bool MemoryManager_IsValidBlock(const void* p);
void MemoryManager_Init();

using MemoryStatsCallback = void (*)(void* userData, const char* key, uint64_t value);
void MemoryManager_DumpStats(MemoryStatsCallback callback, void* userData, bool quiet);

// malloc-style entry points for code (and libraries) that think in malloc terms.
inline void* MemoryManager_AllocArray(size_t count, size_t size)
{
    return MemoryManager_Alloc(uint64_t(count) * size, __FILE__, __LINE__, true);
}
inline void* MemoryManager_AllocUncleared(size_t size) { return MemoryManager_Alloc(size, __FILE__, __LINE__, false); }
inline void* MemoryManager_ReallocCleared(void* p, size_t size) { return MemoryManager_Realloc(p, size, __FILE__, __LINE__, true); }
inline void MemoryManager_FreePtr(void* p) { MemoryManager_Free(p, false); }
char* MemoryManager_StrDup(const char* text);

// Call-site shorthands used throughout the engine.
#define MEM_ALLOC(size) MemoryManager_Alloc((size), __FILE__, __LINE__, true)
#define MEM_REALLOC(p, size) MemoryManager_Realloc((p), (size), __FILE__, __LINE__, true)
#define MEM_FREE(p) MemoryManager_Free((p), false)
