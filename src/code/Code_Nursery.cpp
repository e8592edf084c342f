/*
 * Hands out short-lived blocks by moving one position forward through a buffer, under a mutex.
 * Nursery_Alloc cuts from the current buffer and opens a larger chunk when that runs out;
 * Nursery_Release can undo just the latest cut; Nursery_Reset frees the chunks and folds their
 * largest size into the base block, so no block may be used after it.
 */
#include "code/Code_Nursery.h"

#include <mutex>

#include "platform/MemoryManager.h"

namespace {

// An overflow chunk: the link to the chunk pushed before it, then the data.
struct NurseryChunk {
    NurseryChunk* previous;
};

struct Nursery {
    char* base = nullptr;
    int32_t baseSize = 0;
    int32_t chunkSize = 0;
    char* position = nullptr;
    int32_t remaining = 0;
    char* last = nullptr;
    int32_t lastSize = 0;
    NurseryChunk* chunks = nullptr;
};

Nursery g_Nursery;

std::mutex& NurseryMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

void* Nursery_Alloc(int32_t n)
{
    std::lock_guard<std::mutex> lock(NurseryMutex());
    Nursery& a = g_Nursery;
    char* result;
    if (a.remaining < n) {
        // Growth starts from the last size: after 1000 bytes the next chunk is 1500, unless n
        // itself needs more. What was left in the old buffer stays unused until the reset.
        int32_t size = int32_t(int64_t(a.chunkSize) * 3 / 2);
        if (size < n) size = int32_t(int64_t(n) * 3 / 2);
        if (size < n) size = n; // n of 0 or 1
        auto* chunk = static_cast<NurseryChunk*>(MEM_ALLOC(sizeof(NurseryChunk) + size_t(size)));
        chunk->previous = a.chunks;
        a.chunks = chunk;
        a.chunkSize = size;
        result = reinterpret_cast<char*>(chunk + 1);
        a.remaining = size - n;
    } else {
        result = a.position;
        a.remaining -= n;
    }
    a.position = result + n;
    a.last = result;
    a.lastSize = n;
    return result;
}

void* Nursery_AllocAligned(int32_t n)
{
    constexpr uintptr_t kAlignment = 8;
    // Seven spare bytes leave room to round up: an address 3 past a boundary moves on by 5.
    const uintptr_t at = reinterpret_cast<uintptr_t>(Nursery_Alloc(n + int32_t(kAlignment - 1)));
    return reinterpret_cast<void*>((at + kAlignment - 1) & ~(kAlignment - 1));
}

void Nursery_Release(void* block)
{
    std::lock_guard<std::mutex> lock(NurseryMutex());
    Nursery& a = g_Nursery;
    if (block == nullptr || block != a.last) return;
    a.position = a.last;
    a.remaining += a.lastSize;
    a.last = nullptr;
    a.lastSize = 0;
}

void Nursery_Reset()
{
    std::lock_guard<std::mutex> lock(NurseryMutex());
    Nursery& a = g_Nursery;
    while (a.chunks != nullptr) {
        NurseryChunk* previous = a.chunks->previous;
        MEM_FREE(a.chunks);
        a.chunks = previous;
    }
    if (a.chunkSize != a.baseSize) {
        a.base = static_cast<char*>(MEM_REALLOC(a.base, size_t(a.chunkSize)));
        a.baseSize = a.chunkSize;
    }
    a.position = a.base;
    a.remaining = a.baseSize;
    a.last = nullptr;
    a.lastSize = 0;
}
