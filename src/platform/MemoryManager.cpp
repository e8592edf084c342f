#include "platform/MemoryManager.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <new>

#include "platform/Console.h"
#include "platform/Debug_Memory.h"
#include "platform/ErrorReport.h"

#if defined(QUARNEL_SANITIZE)
// The sanitizer runtime's allocator queries (GCC ships no header for them).
extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

constinit std::atomic<bool> g_MemoryPoolsEnabled{false};
constinit std::atomic<int32_t> g_PoolCorruption{0};
constinit std::atomic<int64_t> g_PoolBlocksChecked{0};
constinit CValueCellBucket g_ValueCellBucket;
constinit CVMStackBucket g_VMStackBucket;

namespace {

constexpr int kStripeCount = 32;
constexpr int32_t kRegistryFirstCapacity = 16;
constexpr uint64_t kLargestPoolClass = 512;
constexpr uint64_t kPageClass = 16384;
constexpr float kInvKiB = 1.0f / 1024.0f;

struct BlockHeader {
    uint64_t zero;
    uint32_t size;
    uint32_t magic1;
    uint32_t magic2;
    uint32_t zero2[2];
    uint32_t unwritten;
};
static_assert(sizeof(BlockHeader) == 32);
#if !defined(QUARNEL_SANITIZE)
// The pools' own block headers; with the sanitizers every block is the C heap's.
constexpr uint32_t kHeaderMagic1 = 0xDEADC0DE;
constexpr uint32_t kHeaderMagic2 = 0xBAADB00B;
constexpr uint32_t kAlignedMarker = 0x1234ABCD;
constexpr uint32_t kMovedBit = 0x80000000;
constexpr uint64_t kHeaderBytes = sizeof(BlockHeader);
constexpr size_t kFirstHeaderSlots = 1024;

// The live header blocks by the address their owner holds: a block's data
// address or, for an aligned block that moved, the moved address, tagged
// (the distance is then the block's own word in front of it). Free,
// reallocation and validity ask it before they read a header, so nothing in
// front of a pointer the manager never handed out is ever read; the magic
// words then only confirm a block it knows.
// Open addressing with linear probing, at most half full; an erased entry
// pulls the entries after it back, so no tombstones pile up. One word a
// slot keeps the table small enough to stay in the cache. The slots come
// from the C heap (the manager cannot serve its own registry) and are kept
// for the whole process. Callers hold the heap lock.
class CHeaderBlockSet {
public:
    // Room for one more entry; false when the table could not grow.
    bool Reserve();
    // An address not yet known; Reserve made room for it.
    void Insert(const void* held, bool moved);
    // The slot of held's entry, or -1.
    int64_t Find(const void* held) const;
    bool Moved(int64_t slot) const { return (m_slots[slot] & kMovedTag) != 0; }
    void Erase(int64_t slot);

private:
    // Held addresses are at least 16-aligned, which leaves the low bit free.
    static constexpr uintptr_t kMovedTag = 1;
    static uintptr_t Address(uintptr_t slot) { return slot & ~kMovedTag; }
    size_t Home(uintptr_t address) const { return size_t((address * 0x9E3779B97F4A7C15ull) >> m_shift); }
    size_t Next(size_t slot) const { return (slot + 1) & (m_capacity - 1); }
    void Place(uintptr_t word);

    uintptr_t* m_slots = nullptr; // 0: empty
    size_t m_capacity = 0; // a power of two
    int m_shift = 63;
    size_t m_count = 0;
};
#endif

struct HeapState {
    std::mutex lock;
    uint64_t headerBlocks = 0;
    uint64_t headerBytes = 0;
    uint64_t peak = 0;
#if !defined(QUARNEL_SANITIZE)
    CHeaderBlockSet blocks;
#endif
};

constinit HeapState s_heap;
constinit std::mutex s_stripes[kStripeCount];
// The process's registry is never destroyed: blocks are still freed while
// the other static objects go away at exit.
union RegistryHolder {
    constexpr RegistryHolder() : registry() {}
    ~RegistryHolder() {}
    CChunkRegistry registry;
};
constinit RegistryHolder s_registryHolder;
constinit CChunkRegistry& s_registry = s_registryHolder.registry;

constinit CBucket<8, 131072, true> s_bucket8;
constinit CBucket<16, 262144, true> s_bucket16;
constinit CBucket<32, 262144, true> s_bucket32;
constinit CBucket<64, 524288, true> s_bucket64;
constinit CBucket<128, 524288, true> s_bucket128;
constinit CBucket<256, 1048576, true> s_bucket256;
constinit CBucket<512, 2097152, true> s_bucket512;
constinit CBucket<16384, 262144, true> s_bucket16384;

std::mutex& StripeOf(const void* p)
{
    const auto at = reinterpret_cast<uintptr_t>(p);
    return s_stripes[(((at >> 8) ^ at) * 7) & (kStripeCount - 1)];
}

[[noreturn]] void StopOnUnknownRealloc()
{
    g_DebugConsole.Output("Why are we reallocing a block that we didn't alloc?!\n");
    __builtin_trap();
}

#if defined(QUARNEL_SANITIZE)

// Every block is the C heap's own, so the sanitizers see each one.
void* HeapAlloc(uint64_t size, bool clear)
{
    if (size > kMemoryLargestBlock) return nullptr;
    return clear ? std::calloc(1, size) : std::malloc(size);
}

void* AlignedAlloc(uint64_t size, int alignment)
{
    void* p = nullptr;
    if (size > kMemoryLargestBlock || posix_memalign(&p, std::max<size_t>(alignment, sizeof(void*)), size) != 0) return nullptr;
    return p;
}

void ReleaseBlock(void* p) { std::free(p); }

uint64_t UsableSize(const void* p)
{
    if (__sanitizer_get_ownership(p) == 0) StopOnUnknownRealloc();
    return __sanitizer_get_allocated_size(p);
}

bool IsHeaderBlock(const void* p) { return __sanitizer_get_ownership(p) != 0; }

void* GrowHeapBlock(void* p, uint64_t size) { return size > kMemoryLargestBlock ? nullptr : std::realloc(p, size); }

#else

uint32_t ReadWord(const void* p)
{
    uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

void WriteWord(void* p, uint32_t word) { std::memcpy(p, &word, sizeof word); }

[[noreturn]] void StopOnDamagedHeader() { __builtin_trap(); }

// A block the manager handed out, found by the address its owner holds.
struct KnownBlock {
    BlockHeader* header; // null: not a header block of the manager
    int64_t slot;
    uint32_t moved;
};

// Asks the registry, then reads the header of a block it knows; a known
// block whose magic words were overwritten stops the process, as a pool
// holding a stray block does. Callers hold the heap lock.
KnownBlock FindKnown(const void* held)
{
    const int64_t slot = s_heap.blocks.Find(held);
    if (slot < 0) return {nullptr, -1, 0};
    const auto* at = static_cast<const unsigned char*>(held);
    const uint32_t moved = s_heap.blocks.Moved(slot) ? ReadWord(at - 4) & ~kMovedBit : 0;
    auto* header = reinterpret_cast<BlockHeader*>(static_cast<unsigned char*>(const_cast<void*>(held)) - moved - kHeaderBytes);
    if (header->magic1 != kHeaderMagic1 || header->magic2 != kHeaderMagic2) StopOnDamagedHeader();
    return {header, slot, moved};
}

// A cleared block of a page or more comes from calloc, which hands out pages
// fresh from the system without writing them, so they stay out of the
// resident set until they are used; smaller ones are cleared here, on the
// allocator's quicker path.
constexpr uint64_t kLargeZeroedBytes = 4096;

void* HeapAlloc(uint64_t size, bool clear)
{
    // Recorded sizes are 32 bits wide; this also keeps size + 32 from wrapping.
    if (size > kMemoryLargestBlock) return nullptr;
    const bool zeroed = clear && size >= kLargeZeroedBytes;
    BlockHeader* header;
    {
        std::lock_guard guard(s_heap.lock);
        if (!s_heap.blocks.Reserve()) return nullptr;
        header = static_cast<BlockHeader*>(zeroed ? std::calloc(1, size + kHeaderBytes) : std::malloc(size + kHeaderBytes));
        if (header == nullptr) return nullptr;
        header->zero = 0;
        header->size = static_cast<uint32_t>(size);
        header->magic1 = kHeaderMagic1;
        header->magic2 = kHeaderMagic2;
        header->zero2[0] = header->zero2[1] = 0;
        s_heap.blocks.Insert(header + 1, false);
        s_heap.headerBytes += size;
        s_heap.peak = std::max(s_heap.peak, s_heap.headerBytes);
        ++s_heap.headerBlocks;
    }
    void* data = header + 1;
    if (clear && !zeroed) std::memset(data, 0, size);
    return data;
}

void* PoolOrHeapAlloc(uint64_t size, bool clear)
{
    if (void* block = MemoryManager_PoolAlloc(size, clear)) return block;
    return HeapAlloc(size, clear);
}

// Only a header block can move: a pool block lies at a multiple of its
// class, which is at least the alignment asked for.
void* AlignedAlloc(uint64_t size, int alignment)
{
    if (size > kMemoryLargestBlock) return nullptr;
    auto* raw = static_cast<unsigned char*>(PoolOrHeapAlloc(size + alignment - 1, false));
    if (raw == nullptr) return nullptr;
    const uintptr_t mask = ~uintptr_t(alignment - 1);
    auto* result = reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(raw) + alignment - 1) & mask);
    if (result != raw) {
        const auto distance = static_cast<uint32_t>(result - raw);
        WriteWord(result - 8, kAlignedMarker);
        WriteWord(result - 4, distance | kMovedBit);
        // The owner holds the moved address from here on; the erased entry
        // leaves room for it.
        std::lock_guard guard(s_heap.lock);
        s_heap.blocks.Erase(s_heap.blocks.Find(raw));
        s_heap.blocks.Insert(result, true);
    }
    return result;
}

void ReleaseBlock(void* p)
{
    if (CBucketBase* bucket = s_registry.Find(p); bucket != nullptr && bucket->FreeBlock(p)) return;
    std::lock_guard guard(s_heap.lock);
    const KnownBlock known = FindKnown(p);
    if (known.header == nullptr) {
        std::free(p); // foreign: the C heap's own block
        return;
    }
    s_heap.blocks.Erase(known.slot);
    s_heap.headerBytes -= known.header->size;
    --s_heap.headerBlocks;
    std::free(known.header);
}

// What a reallocation may keep of the block: a pool block's whole class, a
// header block's recorded size less the distance an alignment moved it.
uint64_t UsableSize(const void* p)
{
    if (CBucketBase* bucket = s_registry.Find(p)) return static_cast<uint64_t>(bucket->BlockSize());
    std::unique_lock guard(s_heap.lock);
    const KnownBlock known = FindKnown(p);
    guard.unlock(); // the stop prints
    if (known.header == nullptr) StopOnUnknownRealloc();
    return known.header->size - known.moved;
}

// Pool blocks are never in the header registry.
bool IsHeaderBlock(const void* p)
{
    std::lock_guard guard(s_heap.lock);
    return FindKnown(p).header != nullptr;
}

// A header block that no alignment moved, grown by the C heap, which can
// often extend it where it lies or move its pages instead of copying them;
// null, the block as it was, for any other block, a size a pool would serve
// (the copy puts it there), or when the heap has no room.
void* GrowHeapBlock(void* p, uint64_t size)
{
    if (size > kMemoryLargestBlock || size <= kLargestPoolClass || size == kPageClass) return nullptr;
    std::lock_guard guard(s_heap.lock);
    const KnownBlock known = FindKnown(p);
    if (known.header == nullptr || known.moved != 0) return nullptr;
    auto* header = static_cast<BlockHeader*>(std::realloc(known.header, size + kHeaderBytes));
    if (header == nullptr) return nullptr;
    // The erased entry leaves room for the new address.
    s_heap.blocks.Erase(known.slot);
    s_heap.blocks.Insert(header + 1, false);
    // The peak counts both blocks, as a copy holds them at once.
    s_heap.peak = std::max(s_heap.peak, s_heap.headerBytes + size);
    s_heap.headerBytes = s_heap.headerBytes - header->size + size;
    header->size = static_cast<uint32_t>(size);
    return header + 1;
}

bool CHeaderBlockSet::Reserve()
{
    if (2 * (m_count + 1) <= m_capacity) return true;
    const size_t capacity = m_capacity == 0 ? kFirstHeaderSlots : 2 * m_capacity;
    auto* slots = static_cast<uintptr_t*>(std::calloc(capacity, sizeof(uintptr_t)));
    if (slots == nullptr) return false;
    uintptr_t* const older = m_slots;
    const size_t olderCapacity = m_capacity;
    m_slots = slots;
    m_capacity = capacity;
    m_shift = 64 - std::countr_zero(capacity);
    for (size_t i = 0; i < olderCapacity; ++i) {
        if (older[i] != 0) Place(older[i]);
    }
    std::free(older);
    return true;
}

void CHeaderBlockSet::Place(uintptr_t word)
{
    size_t slot = Home(Address(word));
    while (m_slots[slot] != 0) slot = Next(slot);
    m_slots[slot] = word;
}

void CHeaderBlockSet::Insert(const void* held, bool moved)
{
    Place(reinterpret_cast<uintptr_t>(held) | (moved ? kMovedTag : 0));
    ++m_count;
}

int64_t CHeaderBlockSet::Find(const void* held) const
{
    if (m_count == 0) return -1;
    const auto address = reinterpret_cast<uintptr_t>(held);
    for (size_t slot = Home(address); m_slots[slot] != 0; slot = Next(slot)) {
        if (Address(m_slots[slot]) == address) return int64_t(slot);
    }
    return -1;
}

void CHeaderBlockSet::Erase(int64_t slot)
{
    size_t hole = size_t(slot);
    // An entry after the hole moves into it unless its home lies between
    // the hole and where it is now: probing from its home would then stop
    // at the hole before reaching it.
    for (size_t next = Next(hole); m_slots[next] != 0; next = Next(next)) {
        const size_t fromHome = (next - Home(Address(m_slots[next]))) & (m_capacity - 1);
        const size_t fromHole = (next - hole) & (m_capacity - 1);
        if (fromHome >= fromHole) {
            m_slots[hole] = m_slots[next];
            hole = next;
        }
    }
    m_slots[hole] = 0;
    --m_count;
}

#endif

struct MemoryUsage {
    uint64_t used;
    uint64_t free;
    uint64_t peak;
};

MemoryUsage GetUsage()
{
    MemoryUsage usage;
    Debug_GetMemoryUsage(usage.used, usage.free, usage.peak);
    return usage;
}

// The value as a single-precision float scaled twice by 1/1024, as the
// report has always shown it.
double Megabytes(uint64_t value)
{
    float mb = static_cast<float>(value) * kInvKiB;
    mb = mb * kInvKiB;
    return mb;
}

void PrintUsage(const MemoryUsage& usage)
{
    if (usage.used != 0)
        g_OutputConsole.Output("Total memory used = %lld (0x%08llx) bytes %.2fMB\n", static_cast<long long>(usage.used),
                               static_cast<unsigned long long>(usage.used), Megabytes(usage.used));
    if (usage.free != 0)
        g_OutputConsole.Output("Free memory = %lld (0x%08llx) bytes %.2fMB\n", static_cast<long long>(usage.free),
                               static_cast<unsigned long long>(usage.free), Megabytes(usage.free));
    if (usage.peak != 0)
        g_OutputConsole.Output("Peak memory used = %lld (0x%08llx) bytes %.2fMB\n", static_cast<long long>(usage.peak),
                               static_cast<unsigned long long>(usage.peak), Megabytes(usage.peak));
}

template <class... Buckets>
uint64_t FreeBytesOf(Buckets&... buckets)
{
    return (uint64_t(0) + ... + (uint64_t(buckets.freeCount.load(std::memory_order_relaxed)) * uint64_t(buckets.BlockSize())));
}

} // namespace

// ---------------------------------------------------------------------------
// The manager

void* MemoryManager_AllocRaw(uint64_t size, const char*, int, bool clear)
{
#if defined(QUARNEL_SANITIZE)
    return HeapAlloc(size, clear);
#else
    return PoolOrHeapAlloc(size, clear);
#endif
}

void* MemoryManager_Alloc(uint64_t size, const char* file, int line, bool clear)
{
    if (size == 0) return nullptr;
    if (void* p = MemoryManager_AllocRaw(size, file, line, clear)) return p;
    PrintUsage(GetUsage());
    Platform_RaiseError("Memory allocation failed: Attempting to allocate %llu bytes\n", static_cast<unsigned long long>(size));
    return nullptr;
}

void* MemoryManager_AllocAligned(uint64_t size, int alignment, const char*, int)
{
    if (size == 0) return nullptr;
    return AlignedAlloc(size, alignment);
}

void MemoryManager_Free(void* p, bool stripeHeld)
{
    if (p == nullptr) return;
    std::unique_lock<std::mutex> stripe;
    if (!stripeHeld) stripe = std::unique_lock(StripeOf(p));
    ReleaseBlock(p);
}

void* MemoryManager_Realloc(void* p, uint64_t size, const char* file, int line, bool clear)
{
    if (p == nullptr) return MemoryManager_Alloc(size, file, line, clear);
    const uint64_t oldSize = UsableSize(p);
    if (size == oldSize) return p;
    if (size == 0) {
        MemoryManager_Free(p, true);
        return nullptr;
    }
    // Only the part past the old contents needs clearing: the rest is kept.
    if (size > oldSize) {
        if (auto* inPlace = static_cast<unsigned char*>(GrowHeapBlock(p, size))) {
            if (clear) std::memset(inPlace + oldSize, 0, size - oldSize);
            return inPlace;
        }
    }
    auto* grown = static_cast<unsigned char*>(MemoryManager_Alloc(size, file, line, false));
    if (grown == nullptr) return nullptr; // the old block stays as it was
    if (clear && size > oldSize) std::memset(grown + oldSize, 0, size - oldSize);
    std::memcpy(grown, p, std::min(oldSize, size));
    MemoryManager_Free(p, true);
    return grown;
}

void* MemoryManager_ReallocSlot(void** slot, uint64_t size, const char* file, int line)
{
    *slot = MemoryManager_Realloc(*slot, size, file, line, true);
    return *slot;
}

bool MemoryManager_IsValidBlock(const void* p) { return p != nullptr && IsHeaderBlock(p); }

void MemoryManager_Init() { g_MemoryPoolsEnabled.store(true, std::memory_order_relaxed); }

void MemoryManager_DumpStats(MemoryStatsCallback callback, void* userData, bool quiet)
{
    const MemoryUsage usage = GetUsage();
    if (callback != nullptr) {
        if (usage.used != 0) callback(userData, "totalUsed", usage.used);
        if (usage.free != 0) callback(userData, "free", usage.free);
        if (usage.peak != 0) callback(userData, "peakUsage", usage.peak);
    }
    if (!quiet) PrintUsage(usage);
}

namespace {
std::atomic<uint64_t> s_frames{0};
} // namespace

MemoryCounters MemoryManager_GetCounters()
{
    std::lock_guard guard(s_heap.lock);
    return {s_heap.headerBlocks, s_heap.headerBytes, s_heap.peak, s_frames.load(std::memory_order_relaxed)};
}

void MemoryManager_CountFrame() { s_frames.fetch_add(1, std::memory_order_relaxed); }

uint64_t MemoryManager_RaisePeak(uint64_t used)
{
    std::lock_guard guard(s_heap.lock);
    s_heap.peak = std::max(s_heap.peak, used);
    return s_heap.peak;
}

char* MemoryManager_StrDup(const char* text)
{
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(MemoryManager_Alloc(n, __FILE__, __LINE__, true));
    if (copy != nullptr) std::memcpy(copy, text, n);
    return copy;
}

// ---------------------------------------------------------------------------
// The pools

void* MemoryManager_PoolAlloc(uint64_t size, bool clear)
{
    if (!g_MemoryPoolsEnabled.load(std::memory_order_relaxed)) return nullptr;
    if (size == kPageClass) return s_bucket16384.Alloc(clear);
    if (size == 0 || size > kLargestPoolClass) return nullptr;
    if (size <= 8) return s_bucket8.Alloc(clear);
    if (size <= 16) return s_bucket16.Alloc(clear);
    if (size <= 32) return s_bucket32.Alloc(clear);
    if (size <= 64) return s_bucket64.Alloc(clear);
    if (size <= 128) return s_bucket128.Alloc(clear);
    if (size <= 256) return s_bucket256.Alloc(clear);
    return s_bucket512.Alloc(clear);
}

bool MemoryManager_RegisterChunk(const void* first, const void* last) { return s_registry.Register(first, last); }

CBucketBase* MemoryManager_FindBucket(const void* p) { return s_registry.Find(p); }

uint64_t MemoryManager_PoolFreeBytes()
{
    return FreeBytesOf(s_bucket8, s_bucket16, s_bucket32, s_bucket64, s_bucket128, s_bucket256, s_bucket512, s_bucket16384,
                       g_VMStackBucket);
}

void MemoryManager_NoteChunkAlloc(uint64_t) {}

void MemoryManager_MarkPoolCorruption()
{
    int32_t clean = 0;
    g_PoolCorruption.compare_exchange_strong(clean, 1);
}

CChunkRegistry::~CChunkRegistry()
{
    for (Block* block = m_block.load(std::memory_order_relaxed); block != nullptr;) {
        Block* older = block->older;
        std::free(block);
        block = older;
    }
}

namespace {

using EntryWord = std::atomic_ref<const unsigned char*>;

const unsigned char* LoadWord(const unsigned char* const& word)
{
    return EntryWord(const_cast<const unsigned char*&>(word)).load(std::memory_order_relaxed);
}

void StoreWord(const unsigned char*& word, const unsigned char* value) { EntryWord(word).store(value, std::memory_order_relaxed); }

} // namespace

CChunkRegistry::Block* CChunkRegistry::NewBlock(int32_t capacity, Block* older, int32_t count)
{
    auto* block = static_cast<Block*>(std::malloc(sizeof(Block) + sizeof(Entry) * size_t(capacity)));
    if (block == nullptr) return nullptr;
    block->older = older;
    block->capacity = capacity;
    // Not yet seen by any lookup: a plain copy.
    if (count > 0) std::memcpy(block->Entries(), older->Entries(), sizeof(Entry) * size_t(count));
    return block;
}

bool CChunkRegistry::Register(const void* first, const void* last)
{
    std::lock_guard guard(m_lock);
    Block* block = m_block.load(std::memory_order_relaxed);
    const int32_t count = m_count.load(std::memory_order_relaxed);
    while (block == nullptr || count + 1 >= block->capacity) {
        const int32_t capacity = block == nullptr ? kRegistryFirstCapacity : int32_t(block->capacity) * 3 / 2;
        Block* grown = NewBlock(capacity, block, count);
        if (grown == nullptr) return false;
        // Holds the same entries, so a lookup may search either.
        m_block.store(grown, std::memory_order_release);
        block = grown;
    }
    const auto* firstByte = static_cast<const unsigned char*>(first);
    Entry* entries = block->Entries();
    Entry* at = std::upper_bound(entries, entries + count, firstByte, [](const unsigned char* a, const Entry& b) {
        return reinterpret_cast<uintptr_t>(a) < reinterpret_cast<uintptr_t>(b.first);
    });
    const uint32_t sequence = m_sequence.load(std::memory_order_relaxed);
    m_sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (Entry* move = entries + count; move > at; --move) {
        StoreWord(move->first, move[-1].first);
        StoreWord(move->last, move[-1].last);
    }
    StoreWord(at->first, firstByte);
    StoreWord(at->last, static_cast<const unsigned char*>(last));
    m_count.store(count + 1, std::memory_order_relaxed);
    m_sequence.store(sequence + 2, std::memory_order_release);
    return true;
}

const unsigned char* CChunkRegistry::Search(uintptr_t target) const
{
    Block* block = m_block.load(std::memory_order_acquire);
    if (block == nullptr) return nullptr;
    // A count read during a registration may belong to a newer array.
    const size_t count = size_t(std::min<int64_t>(m_count.load(std::memory_order_relaxed), block->capacity));
    const Entry* entries = block->Entries();
    // The entries read as one sorted run first, last, first, last, ...: the
    // first address not below the target is a "last" exactly when the
    // target lies in a chunk.
    size_t low = 0;
    size_t high = 2 * count;
    while (low < high) {
        const size_t mid = (low + high) / 2;
        const Entry& e = entries[mid / 2];
        const auto address = reinterpret_cast<uintptr_t>(LoadWord((mid & 1) != 0 ? e.last : e.first));
        if (address < target)
            low = mid + 1;
        else
            high = mid;
    }
    if ((low & 1) == 0) return nullptr;
    return LoadWord(entries[low / 2].first);
}

CBucketBase* CChunkRegistry::Find(const void* p)
{
    const auto target = reinterpret_cast<uintptr_t>(p);
    for (;;) {
        const uint32_t before = m_sequence.load(std::memory_order_acquire);
        if ((before & 1) != 0) continue; // a registration is moving entries
        const unsigned char* chunk = Search(target);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (m_sequence.load(std::memory_order_relaxed) != before) continue;
        return chunk != nullptr ? reinterpret_cast<CBucketBase* const*>(chunk)[1] : nullptr;
    }
}

int32_t CChunkRegistry::Count() { return m_count.load(std::memory_order_relaxed); }

int32_t CChunkRegistry::Capacity()
{
    std::lock_guard guard(m_lock);
    const Block* block = m_block.load(std::memory_order_relaxed);
    return block != nullptr ? int32_t(block->capacity) : 0;
}

// ---------------------------------------------------------------------------
// The global allocation operators: the standard containers allocate through
// the manager too, and their memory comes zero-filled.

#if !defined(QUARNEL_SANITIZE)

namespace {

void* NewBlock(std::size_t size)
{
    // A request for 0 bytes still needs an address of its own.
    void* p = MemoryManager_Alloc(std::max<std::size_t>(size, 1), __FILE__, __LINE__, true);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* NewAlignedBlock(std::size_t size, std::align_val_t alignment)
{
    size = std::max<std::size_t>(size, 1);
    void* p = MemoryManager_AllocAligned(size, static_cast<int>(alignment), __FILE__, __LINE__);
    if (p == nullptr) throw std::bad_alloc();
    std::memset(p, 0, size);
    return p;
}

// The failure report may raise the script exception, which must not cross a
// non-throwing operator.
template <class Allocate>
void* WithoutThrowing(Allocate allocate) noexcept
{
    try {
        return allocate();
    } catch (...) {
        return nullptr;
    }
}

} // namespace

void* operator new(std::size_t size) { return NewBlock(size); }
void* operator new[](std::size_t size) { return NewBlock(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return WithoutThrowing([&] { return NewBlock(size); });
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return WithoutThrowing([&] { return NewBlock(size); });
}
void* operator new(std::size_t size, std::align_val_t alignment) { return NewAlignedBlock(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return NewAlignedBlock(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return WithoutThrowing([&] { return NewAlignedBlock(size, alignment); });
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return WithoutThrowing([&] { return NewAlignedBlock(size, alignment); });
}

void operator delete(void* p) noexcept { MemoryManager_Free(p, false); }
void operator delete[](void* p) noexcept { MemoryManager_Free(p, false); }
void operator delete(void* p, std::size_t) noexcept { MemoryManager_Free(p, false); }
void operator delete[](void* p, std::size_t) noexcept { MemoryManager_Free(p, false); }
void operator delete(void* p, const std::nothrow_t&) noexcept { MemoryManager_Free(p, false); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { MemoryManager_Free(p, false); }
void operator delete(void* p, std::align_val_t) noexcept { MemoryManager_Free(p, false); }
void operator delete[](void* p, std::align_val_t) noexcept { MemoryManager_Free(p, false); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { MemoryManager_Free(p, false); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { MemoryManager_Free(p, false); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { MemoryManager_Free(p, false); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { MemoryManager_Free(p, false); }

#endif
