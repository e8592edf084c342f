// The engine's single allocator and the small-block pools behind it.
//
// What always holds:
//   - A header block is one malloc of size + 32 bytes; the caller's data
//     starts 32 bytes in, behind {u64 0, u32 size, u32 0xDEADC0DE,
//     u32 0xBAADB00B, 8 bytes 0, 4 bytes never written}.
//   - An aligned block that had to move carries the marker 0x1234ABCD at
//     p - 8 and (distance moved | 0x80000000) at p - 4; one that did not
//     move carries nothing and is an ordinary block.
//   - A pool block carries no header. Every block of a class lies at a
//     multiple of the class size, inside a chunk that the chunk registry
//     (sorted by address) maps back to its pool. Chunks are never freed.
//   - Free and reallocation tell pool, header, aligned and foreign blocks
//     apart by address alone, so blocks made before the pools were switched
//     on can be freed at any time: the chunk registry answers for pool
//     blocks, the header registry (every live header block, under the heap
//     lock) for header blocks and moved aligned blocks. Nothing in front of
//     any other pointer is read, so a foreign text at the first byte of a
//     mapping is safe to ask about; the magic words only confirm a block
//     the registry knows.
//   - Lock order: stripe -> registry (released at once) -> pool -> heap ->
//     registry. No lock is taken while a console line is printed.
//   - All state is constant-initialised: the manager serves the static
//     initialisers of every translation unit.
//
// With QUARNEL_SANITIZE every request goes straight to the C heap (and the
// global operators are left alone) so that the sanitizers see each block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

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

// Sizes are recorded in 32 bits, so larger requests are refused as if the
// heap had run out.
inline constexpr uint64_t kMemoryLargestBlock = 0xFFFFFFFFull;

// False until MemoryManager_Init; while false every request takes the heap
// path. The start sequence sets it again before the game data is read.
extern std::atomic<bool> g_MemoryPoolsEnabled;

// The header-block counters (the peak only ever grows) and the frames the
// frame loop has counted.
struct MemoryCounters {
    uint64_t headerBlocks;
    uint64_t headerBytes;
    uint64_t peak;
    uint64_t frames;
};
MemoryCounters MemoryManager_GetCounters();
// One more frame, at the top of every frame.
void MemoryManager_CountFrame();
// Raises the stored peak to used when used exceeds it; returns the peak.
uint64_t MemoryManager_RaisePeak(uint64_t used);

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

// ---------------------------------------------------------------------------
// Small-block pools

class CBucketBase {
public:
    // Verifies that every free block lies inside one of the pool's chunks;
    // stops the process when one does not.
    virtual void Check() = 0;
    virtual int32_t BlockSize() = 0;
    // True when the block now belongs to the pool's free list.
    virtual bool FreeBlock(void* block) = 0;

protected:
    // Pools live for the whole process and are never destroyed through a
    // base pointer; a trivial destructor keeps them usable during exit.
    constexpr CBucketBase() = default;
    ~CBucketBase() = default;
};

// Bytes a chunk holds in front of its blocks: the link to the next older
// chunk and the owning pool.
inline constexpr uint64_t kChunkLinkBytes = 16;
inline constexpr unsigned char kChunkFill = 0x78;

bool MemoryManager_RegisterChunk(const void* first, const void* last);
CBucketBase* MemoryManager_FindBucket(const void* p);
void* MemoryManager_PoolAlloc(uint64_t size, bool clear);
uint64_t MemoryManager_PoolFreeBytes();
void MemoryManager_NoteChunkAlloc(uint64_t bytes);
void MemoryManager_MarkPoolCorruption();
extern std::atomic<int32_t> g_PoolCorruption;
extern std::atomic<int64_t> g_PoolBlocksChecked;

// A pool of blockSize-byte blocks carved out of chunks of chunkBytes + 16 +
// blockSize bytes. Registered pools serve the memory manager and enter their
// chunks in the chunk registry; the others are used by their owners, who
// work on the lists directly under the pool's lock.
template <int32_t kBlockSize, int32_t kChunkBytes, bool kRegistered>
class CBucket final : public CBucketBase {
    static_assert((kBlockSize & (kBlockSize - 1)) == 0 && kChunkBytes % kBlockSize == 0);

public:
    static constexpr int32_t kBlocksPerChunk = kChunkBytes / kBlockSize - 1;
    static constexpr uint64_t kChunkAllocBytes = uint64_t(kChunkBytes) + kChunkLinkBytes + kBlockSize;
    static_assert(kChunkAllocBytes > 512 && kChunkAllocBytes != 16384, "a chunk must be a header block");

    constexpr CBucket() = default;

    void Check() override
    {
        std::lock_guard guard(lock);
        for (void* block = freeList; block != nullptr; block = *static_cast<void**>(block)) {
            g_PoolBlocksChecked.fetch_add(1, std::memory_order_relaxed);
            if (FindChunk(block) == nullptr) {
                MemoryManager_MarkPoolCorruption();
                __builtin_trap();
            }
        }
    }

    int32_t BlockSize() override { return kBlockSize; }

    bool FreeBlock(void* block) override
    {
        std::lock_guard guard(lock);
        if constexpr (!kRegistered) {
            if (FindChunk(block) == nullptr) return false;
        }
        PushFree(block);
        usedCount.fetch_sub(1, std::memory_order_relaxed);
        return true;
    }

    // A block, zeroed over its whole size when clear is set; null when no
    // chunk could be made.
    void* Alloc(bool clear)
    {
        std::lock_guard guard(lock);
        if (freeList == nullptr && unsplit == 0 && !AddChunk()) return nullptr;
        void* block = freeList;
        if (block != nullptr) freeList = *static_cast<void**>(block);
        else block = SplitBlock(clear);
        freeCount.fetch_sub(1, std::memory_order_relaxed);
        usedCount.fetch_add(1, std::memory_order_relaxed);
        if (clear) std::memset(block, 0, kBlockSize);
        return block;
    }

    // The chunk of this pool whose block range holds p, or null. Callers hold
    // the lock.
    unsigned char* FindChunk(const void* p) const
    {
        const auto* at = static_cast<const unsigned char*>(p);
        for (auto* chunk = static_cast<unsigned char*>(chunkList); chunk != nullptr; chunk = *reinterpret_cast<unsigned char**>(chunk)) {
            if (at >= chunk + kChunkLinkBytes && at < chunk + kChunkLinkBytes + kChunkBytes) return chunk;
        }
        return nullptr;
    }

    // The first block of a chunk: the first multiple of the block size more
    // than 16 bytes past the chunk start.
    static unsigned char* FirstBlock(unsigned char* chunk)
    {
        const uintptr_t start = (reinterpret_cast<uintptr_t>(chunk) + kChunkLinkBytes + kBlockSize) & ~uintptr_t(kBlockSize - 1);
        return reinterpret_cast<unsigned char*>(start);
    }

    void* chunkList = nullptr;
    void* freeList = nullptr;
    // The newest chunk's blocks not yet handed out, below unsplitEnd: they
    // count as free and follow the free list's blocks, last block first,
    // each filled as it is handed out, so a chunk's pages are touched only
    // as its blocks are used.
    unsigned char* unsplitEnd = nullptr;
    int32_t unsplit = 0;
    // Written under the lock; read without it by the memory report, which
    // may run while this very lock is held by a failing chunk allocation.
    std::atomic<int32_t> usedCount{0};
    std::atomic<int32_t> freeCount{0};
    std::mutex lock;

private:
    void PushFree(void* block)
    {
        *static_cast<void**>(block) = freeList;
        freeList = block;
        freeCount.fetch_add(1, std::memory_order_relaxed);
    }

    bool AddChunk()
    {
        if constexpr (!kRegistered) MemoryManager_NoteChunkAlloc(kChunkAllocBytes);
        // Unreported: the failure report prints and raises, and whatever it
        // allocates may need this very pool. The request that wanted the
        // block is reported once the lock is released.
        // Only the two link words are cleared: each block is filled as it
        // is handed out (SplitBlock), and the bytes around the blocks are
        // never read.
        auto* chunk = static_cast<unsigned char*>(MemoryManager_AllocRaw(kChunkAllocBytes, __FILE__, __LINE__, false));
        if (chunk == nullptr) return false;
        std::memset(chunk, 0, kChunkLinkBytes);
        if constexpr (kRegistered) {
            // Registered first, so that a registry that cannot grow leaves
            // the pool as it was.
            if (!MemoryManager_RegisterChunk(chunk, chunk + kChunkAllocBytes - 1)) {
                MemoryManager_Free(chunk, false);
                return false;
            }
            reinterpret_cast<CBucketBase**>(chunk)[1] = this;
        }
        *reinterpret_cast<void**>(chunk) = chunkList;
        chunkList = chunk;
        unsplitEnd = FirstBlock(chunk) + size_t(kBlocksPerChunk) * kBlockSize;
        unsplit = kBlocksPerChunk;
        freeCount.fetch_add(kBlocksPerChunk, std::memory_order_relaxed);
        return true;
    }

    // The chunk's last block not yet handed out, filled unless it is about
    // to be cleared.
    void* SplitBlock(bool clear)
    {
        --unsplit;
        unsplitEnd -= kBlockSize;
        if (!clear) std::memset(unsplitEnd, kChunkFill, kBlockSize);
        return unsplitEnd;
    }
};

// The two pools that serve owners of their own rather than the manager.
using CValueCellBucket = CBucket<16, 1048576, false>;
using CVMStackBucket = CBucket<32768, 1048576, false>;
extern CValueCellBucket g_ValueCellBucket;
extern CVMStackBucket g_VMStackBucket;

// The chunk registry: {first byte, last byte} of every registered chunk,
// sorted by first byte. Its arrays come from the C heap directly, since the
// manager asks it about every block it frees. The process's own registry is
// never destroyed; any other frees its arrays when it goes.
//
// Lookups take no lock: every free asks, and chunks are registered rarely.
// A registration makes the sequence odd while it moves entries and even
// again after; a lookup that saw it odd, or changed, searches again. A
// grown registry keeps its older arrays until it goes (growth by half keeps
// them under twice the current one), so a lookup still searching one reads
// memory that is there.
class CChunkRegistry {
public:
    struct Entry {
        const unsigned char* first;
        const unsigned char* last;
    };

    constexpr CChunkRegistry() = default;
    ~CChunkRegistry();
    CChunkRegistry(const CChunkRegistry&) = delete;
    CChunkRegistry& operator=(const CChunkRegistry&) = delete;
    // False when the array could not grow; the registry is then unchanged.
    bool Register(const void* first, const void* last);
    // The pool whose chunk holds p; null for a chunk's first byte (never a
    // block) and for addresses outside every chunk.
    CBucketBase* Find(const void* p);
    int32_t Count();
    int32_t Capacity();

private:
    // An array of entries behind its header.
    struct Block {
        Block* older;
        int64_t capacity;
        Entry* Entries() { return reinterpret_cast<Entry*>(this + 1); }
    };
    static Block* NewBlock(int32_t capacity, Block* older, int32_t count);
    // The first byte of the chunk holding target, or null, from the entries
    // as they are read; the caller checks the sequence.
    const unsigned char* Search(uintptr_t target) const;

    std::mutex m_lock; // registrations
    std::atomic<uint32_t> m_sequence{0};
    std::atomic<Block*> m_block{nullptr};
    std::atomic<int32_t> m_count{0};
};
