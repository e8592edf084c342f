/*
 * Checks the memory manager at the level of bytes: which requests come from pools and which get a
 * block with a header in front, what that header holds, and how freeing, reallocating and aligned
 * requests treat each kind. Requests enter through the MemoryManager functions or the global
 * operators; freeing has to tell pool, header and foreign blocks apart, the pools through a
 * registry of their chunks. The pool and registry classes are also tested directly. Counters are
 * process-wide, so tests compare snapshots around a call, not absolute values. Damage that stops
 * the process is provoked in death tests.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "code/Code_Error.h"
#include "common/ConsoleCapture.h"
#include "platform/GuardedPage.h"
#include "platform/MemoryManager.h"

// Tests that read block layouts, pools or the replaced global operators do
// not apply where every request goes straight to the C heap.
#if defined(QUARNEL_SANITIZE)
#define SKIP_WITHOUT_LAYOUTS() GTEST_SKIP() << "sanitizer build: every block is the C heap's own (no headers, pools or heap totals)"
#else
// GTEST_SKIP returns from the enclosing function, so the macro has to stand in the test body
// itself; here it only has to be a valid statement.
#define SKIP_WITHOUT_LAYOUTS() static_cast<void>(0)
#endif

namespace {

// The two magic words lie 20 and 16 bytes in front of the data of a header block.
constexpr uint32_t kMagic1 = 0xDEADC0DE;
constexpr uint32_t kMagic2 = 0xBAADB00B;
// Lies 8 bytes in front of an aligned block that was moved within its header block; the word after
// it holds the distance.
constexpr uint32_t kMarker = 0x1234ABCD;

// Reads the word at a byte offset from p, negative for the header. The copy also works where the
// address is not aligned for the type, as Word64 needs at -12.
uint32_t Word(const void* p, ptrdiff_t offset)
{
    uint32_t w;
    std::memcpy(&w, static_cast<const unsigned char*>(p) + offset, sizeof w);
    return w;
}

uint64_t Word64(const void* p, ptrdiff_t offset)
{
    uint64_t w;
    std::memcpy(&w, static_cast<const unsigned char*>(p) + offset, sizeof w);
    return w;
}

bool AllBytes(const void* p, size_t n, unsigned char value)
{
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i] != value) return false;
    return true;
}

void* Alloc(uint64_t size, bool clear = true) { return MemoryManager_Alloc(size, __FILE__, __LINE__, clear); }
void* Realloc(void* p, uint64_t size, bool clear = true) { return MemoryManager_Realloc(p, size, __FILE__, __LINE__, clear); }
void* AllocAligned(uint64_t size, int alignment) { return MemoryManager_AllocAligned(size, alignment, __FILE__, __LINE__); }

class MemoryManagerTest : public testing::Test {
protected:
    // Also switches the pools back on, should an earlier test have left them off.
    void SetUp() override { MemoryManager_Init(); }
};

TEST_F(MemoryManagerTest, ZeroSizeYieldsNullAndReportsNothing)
{
    ConsoleCapture capture;
    // A zero size is an ordinary request answered with null, not a failed one, so nothing may
    // reach the console.
    EXPECT_EQ(Alloc(0), nullptr);
    EXPECT_EQ(AllocAligned(0, 64), nullptr);
    MemoryManager_Free(nullptr);
    EXPECT_EQ(capture.Output(), "");
}

TEST_F(MemoryManagerTest, HeaderBlockCarriesZeroSizeAndMagicWordsAndIsCounted)
{
    SKIP_WITHOUT_LAYOUTS();
    // The global operator new also allocates through the manager, so the snapshots are taken
    // directly around the call, before an assertion can allocate.
    const MemoryCounters before = MemoryManager_GetCounters();
    void* p = Alloc(600, false);
    const MemoryCounters during = MemoryManager_GetCounters();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // The header is 32 bytes long: a zero 64-bit word at -32, the size at -24, the two magic words
    // and another zero 64-bit word at -12.
    EXPECT_EQ(Word64(p, -32), 0u);
    EXPECT_EQ(Word(p, -24), 600u);
    EXPECT_EQ(Word(p, -20), kMagic1);
    EXPECT_EQ(Word(p, -16), kMagic2);
    EXPECT_EQ(Word64(p, -12), 0u);
    EXPECT_EQ(during.headerBlocks - before.headerBlocks, 1u);
    EXPECT_EQ(during.headerBytes - before.headerBytes, 600u);
    EXPECT_GE(during.peak, during.headerBytes);
    MemoryManager_Free(p);
    const MemoryCounters after = MemoryManager_GetCounters();
    EXPECT_EQ(after.headerBlocks, before.headerBlocks);
    EXPECT_EQ(after.headerBytes, before.headerBytes);
    EXPECT_EQ(after.peak, during.peak) << "the peak never decreases";
}

TEST_F(MemoryManagerTest, SizesUpTo512AndExactly16384ComeFromPoolsOthersAreHeaderBlocks)
{
    SKIP_WITHOUT_LAYOUTS();
    struct Row {
        uint64_t size;
        int32_t poolClass; // 0: a header block
    };
    // The classes are the powers of two from 8 to 512, plus one for exactly 16384 bytes. A request
    // takes the smallest class that holds it, so 129 goes to 256; 16383 is not rounded up and gets
    // a header.
    const Row rows[] = {{1, 8},     {8, 8},     {9, 16},    {16, 16},  {17, 32},     {32, 32},  {33, 64},     {64, 64},
                        {65, 128},  {128, 128}, {129, 256}, {256, 256}, {257, 512},  {512, 512}, {513, 0},    {16383, 0},
                        {16384, 16384}, {16385, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.size);
        void* p = Alloc(row.size);
        ASSERT_NE(p, nullptr);
        CBucketBase* bucket = MemoryManager_FindBucket(p);
        if (row.poolClass == 0) {
            EXPECT_EQ(bucket, nullptr);
            EXPECT_TRUE(MemoryManager_IsValidBlock(p));
        } else {
            ASSERT_NE(bucket, nullptr);
            EXPECT_EQ(bucket->BlockSize(), row.poolClass);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % row.poolClass, 0u);
            // A pool block has no header, so this check must deny it although the manager handed
            // it out.
            EXPECT_FALSE(MemoryManager_IsValidBlock(p));
            EXPECT_TRUE(AllBytes(p, row.poolClass, 0)) << "a cleared pool block is zeroed over its whole class";
        }
        MemoryManager_Free(p);
    }
}

TEST_F(MemoryManagerTest, WithThePoolsOffSmallRequestsAreHeaderBlocksFreedByTheHeapPathLater)
{
    SKIP_WITHOUT_LAYOUTS();
    // The switch decides only how new requests are served; freeing goes by the block itself, so
    // one made with the pools off is still freed as a header block after Init has turned them on.
    g_MemoryPoolsEnabled.store(false);
    const MemoryCounters before = MemoryManager_GetCounters();
    void* early = Alloc(16);
    const MemoryCounters during = MemoryManager_GetCounters();
    MemoryManager_Init();
    ASSERT_NE(early, nullptr);
    EXPECT_TRUE(MemoryManager_IsValidBlock(early));
    EXPECT_EQ(MemoryManager_FindBucket(early), nullptr);
    EXPECT_EQ(during.headerBlocks - before.headerBlocks, 1u);
    EXPECT_EQ(during.headerBytes - before.headerBytes, 16u);

    MemoryManager_Free(early);
    const MemoryCounters after = MemoryManager_GetCounters();
    EXPECT_EQ(after.headerBlocks, before.headerBlocks);
    EXPECT_EQ(after.headerBytes, before.headerBytes);

    void* pooled = Alloc(16);
    EXPECT_NE(MemoryManager_FindBucket(pooled), nullptr);
    MemoryManager_Free(pooled);
}

TEST_F(MemoryManagerTest, IsValidBlockOnlyForHeaderBlocks)
{
    SKIP_WITHOUT_LAYOUTS();
    void* header = Alloc(1000);
    void* pooled = Alloc(24);
    void* foreign = std::malloc(100);
    EXPECT_FALSE(MemoryManager_IsValidBlock(nullptr));
    EXPECT_TRUE(MemoryManager_IsValidBlock(header));
    EXPECT_FALSE(MemoryManager_IsValidBlock(pooled));
    EXPECT_FALSE(MemoryManager_IsValidBlock(foreign));
    MemoryManager_Free(header);
    MemoryManager_Free(pooled);
    std::free(foreign);
}

TEST_F(MemoryManagerTest, FreeingAForeignBlockHandsItToTheHeapUncounted)
{
    const MemoryCounters before = MemoryManager_GetCounters();
    MemoryManager_Free(std::malloc(700));
    const MemoryCounters after = MemoryManager_GetCounters();
    EXPECT_EQ(after.headerBlocks, before.headerBlocks);
    EXPECT_EQ(after.headerBytes, before.headerBytes);
}

// Foreign memory in front of which nothing can be read: a text at the first
// byte of a page after an inaccessible one, and a C-heap block of its own
// mapping (the C heap maps every block this large) with an inaccessible
// page in front of the mapping.
TEST_F(MemoryManagerTest, ForeignMemoryIsAnsweredWithoutReadingInFrontOfIt)
{
    GuardedText text("spr_player");
    ASSERT_NE(text.Text(), nullptr);
    EXPECT_FALSE(MemoryManager_IsValidBlock(text.Text()));

    constexpr size_t kMapped = 40u << 20;
    void* block = std::malloc(kMapped);
    ASSERT_NE(block, nullptr);
    // Any look for a header in front of the block would now touch the inaccessible page and end
    // the test with a fault.
    GuardPageBefore guard(block);
#if !defined(QUARNEL_SANITIZE) // there every C-heap block is the manager's, the heap's records in front of it
    ASSERT_TRUE(guard.Placed()) << "a mapping lies in front of the block";
    EXPECT_FALSE(MemoryManager_IsValidBlock(block));
#endif
    const MemoryCounters before = MemoryManager_GetCounters();
    // The guard page is still in place, so deciding whose block this is may not read in front of
    // it either.
    MemoryManager_Free(block); // the C heap frees it
    const MemoryCounters after = MemoryManager_GetCounters();
    EXPECT_EQ(after.headerBlocks, before.headerBlocks);
    EXPECT_EQ(after.headerBytes, before.headerBytes);
}

// Once freed, a block is no longer the manager's, whatever its memory still
// holds or whether it is still mapped at all.
TEST_F(MemoryManagerTest, AFreedHeaderBlockIsNoLongerValid)
{
    struct Row {
        const char* name;
        uint64_t size;
        int alignment; // 0: an ordinary block
    };
    const Row rows[] = {
        {"an ordinary block", 600, 0},
        {"a block of its own mapping, unmapped when freed", 40u << 20, 0},
        {"an aligned block", 1000, 4096},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        void* p = row.alignment == 0 ? Alloc(row.size, false) : AllocAligned(row.size, row.alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(MemoryManager_IsValidBlock(p));
        MemoryManager_Free(p);
        // The pointer serves only as an address here and may not be read. Nothing allocates
        // between the free and this check, so no new block can have taken the address.
        EXPECT_FALSE(MemoryManager_IsValidBlock(p));
    }
}

// ---------------------------------------------------------------------------
// Aligned blocks

TEST_F(MemoryManagerTest, AlignedBlockThatMovedCarriesMarkersAndFreesItsWholeHeaderBlock)
{
    SKIP_WITHOUT_LAYOUTS();
    // Whether the 16-aligned heap address needs moving depends on the heap;
    // keep asking until one does.
    std::vector<void*> unmoved;
    void* moved = nullptr;
    // Unmoved blocks are kept until the loop ends, so that the heap has to give a new address each
    // time.
    for (int i = 0; i < 64 && moved == nullptr; ++i) {
        void* p = AllocAligned(1000, 64);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
        EXPECT_TRUE(MemoryManager_IsValidBlock(p));
        if (Word(p, -8) == kMarker)
            moved = p;
        else
            unmoved.push_back(p);
    }
    for (void* p : unmoved) {
        // The request is enlarged to 1000 + 64 - 1 = 1063 bytes, enough to reach a multiple of 64
        // from any address.
        EXPECT_EQ(Word(p, -24), 1063u);
        MemoryManager_Free(p);
    }
    ASSERT_NE(moved, nullptr);

    // The top bit is set as a flag, and the low 31 bits hold how far the data was moved.
    const uint32_t distanceWord = Word(moved, -4);
    EXPECT_NE(distanceWord & 0x80000000u, 0u);
    const uint32_t distance = distanceWord & 0x7FFFFFFFu;
    // The header block's data is 16-aligned, so the next multiple of 64 is 16, 32 or 48 bytes
    // away.
    EXPECT_TRUE(distance == 16 || distance == 32 || distance == 48) << distance;
    // Back over the distance to the start of the header block's data, then over the 32-byte
    // header. From there the size is at 8, which is -24 seen from the data.
    const auto* header = static_cast<unsigned char*>(moved) - distance - 32;
    EXPECT_EQ(Word(header, 8), 1063u);
    EXPECT_EQ(Word(header, 12), kMagic1);
    EXPECT_EQ(Word(header, 16), kMagic2);

    const MemoryCounters before = MemoryManager_GetCounters();
    MemoryManager_Free(moved);
    const MemoryCounters after = MemoryManager_GetCounters();
    // Freeing the moved pointer must take out the full 1063 bytes, so the distance was followed
    // back to the real header.
    EXPECT_EQ(before.headerBytes - after.headerBytes, 1063u);
    EXPECT_EQ(before.headerBlocks - after.headerBlocks, 1u);
}

TEST_F(MemoryManagerTest, AlignedRequestServedByAPoolClassNeverMoves)
{
    SKIP_WITHOUT_LAYOUTS();
    MemoryManager_Free(Alloc(200)); // the class has a chunk from here on
    const MemoryCounters before = MemoryManager_GetCounters();
    // 100 + 63 = 163 bytes fall in the 256 class, whose blocks start at multiples of 256 and so
    // are already 64-aligned.
    void* p = AllocAligned(100, 64);
    ASSERT_NE(p, nullptr);
    CBucketBase* bucket = MemoryManager_FindBucket(p);
    ASSERT_NE(bucket, nullptr);
    EXPECT_EQ(bucket->BlockSize(), 256);
    // At the start of its 256-byte block: nothing moved, so no marker.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 256, 0u);
    EXPECT_EQ(MemoryManager_GetCounters().headerBlocks, before.headerBlocks);
    MemoryManager_Free(p);
    void* again = Alloc(200);
    EXPECT_EQ(again, p) << "the block went back to its pool, last in first out";
    MemoryManager_Free(again);
}

// ---------------------------------------------------------------------------
// Reallocation

TEST_F(MemoryManagerTest, ReallocOfNullAllocatesAndToZeroFrees)
{
    void* slot = nullptr;
    // With a null slot this acts as an allocation and writes the new pointer back through the
    // slot.
    void* p = MemoryManager_ReallocSlot(&slot, 40, __FILE__, __LINE__);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(slot, p);
    EXPECT_TRUE(AllBytes(p, 40, 0));

    const MemoryCounters before = MemoryManager_GetCounters();
    void* header = Alloc(900);
    EXPECT_EQ(Realloc(header, 0), nullptr);
    EXPECT_EQ(MemoryManager_GetCounters().headerBytes, before.headerBytes);
    MemoryManager_Free(p);
}

TEST_F(MemoryManagerTest, PoolBlockKeepsItsPlaceWhileTheNewSizeIsItsClass)
{
    SKIP_WITHOUT_LAYOUTS();
    auto* p = static_cast<unsigned char*>(Alloc(20));
    std::memset(p, 0x5A, 20);
    EXPECT_EQ(Realloc(p, 32), p) << "the 32-byte class already holds 32 bytes";
    auto* grown = static_cast<unsigned char*>(Realloc(p, 33));
    ASSERT_NE(grown, p);
    EXPECT_EQ(MemoryManager_FindBucket(grown)->BlockSize(), 64);
    EXPECT_TRUE(AllBytes(grown, 20, 0x5A));
    MemoryManager_Free(grown);
}

TEST_F(MemoryManagerTest, GrowingWithClearZeroesTheGrownBytesAndShrinkingKeepsThePrefix)
{
    auto* p = static_cast<unsigned char*>(Alloc(600, false));
    std::memset(p, 0xAB, 600);
    auto* grown = static_cast<unsigned char*>(Realloc(p, 1000, true));
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(AllBytes(grown, 600, 0xAB));
    // Clearing applies to the added bytes only: 1000 - 600 = 400.
    EXPECT_TRUE(AllBytes(grown + 600, 400, 0));
    auto* shrunk = static_cast<unsigned char*>(Realloc(grown, 700, true));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_TRUE(AllBytes(shrunk, 600, 0xAB));
    // Left from the first growth: shrinking to 700 keeps bytes 600 to 699, which were zero
    // already.
    EXPECT_TRUE(AllBytes(shrunk + 600, 100, 0));
    MemoryManager_Free(shrunk);
}

// A header block grows where the C heap can extend it, a moved aligned
// block by a copy into a new one: either way the grown block reads and
// counts the same, the peak holding old and new at once. Each row grows
// larger than any before it, so that its peak is its own.
TEST_F(MemoryManagerTest, GrowingAHeaderBlockInPlaceOrByACopyGivesTheSameBlockAndCounts)
{
    SKIP_WITHOUT_LAYOUTS();
    struct Row {
        const char* name;
        uint64_t from;
        int alignment; // 0: an ordinary block
        uint64_t to;
    };
    const Row rows[] = {
        {"an ordinary block into a large one", 600, 0, 8u << 20},
        {"a large block, whose pages the heap can move", 3u << 20, 0, 12u << 20},
        {"an aligned block that moved", 600, 4096, 16u << 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const MemoryCounters before = MemoryManager_GetCounters();
        auto* p = static_cast<unsigned char*>(row.alignment == 0 ? Alloc(row.from, false) : AllocAligned(row.from, row.alignment));
        ASSERT_NE(p, nullptr);
        // A moved block keeps what its header block holds past the move.
        uint64_t kept = row.from;
        if (row.alignment != 0) {
            ASSERT_EQ(Word(p, -8), kMarker) << "the row needs a block the alignment moved";
            const uint32_t moved = Word(p, -4) & 0x7FFFFFFFu;
            // p - moved is the start of the header block's data, with the size 24 bytes in front.
            // For 600 bytes aligned to 4096 the size is 600 + 4095 = 4695, and what follows the
            // moved start is 4695 less the distance.
            kept = Word(p - moved, -24) - moved;
        }
        // All kept bytes are filled, not only the 600 requested, as the manager goes by the
        // recorded size and has to carry them all over.
        std::memset(p, 0x6D, kept);
        const MemoryCounters held = MemoryManager_GetCounters();
        auto* grown = static_cast<unsigned char*>(Realloc(p, row.to, true));
        ASSERT_NE(grown, nullptr);
        EXPECT_TRUE(AllBytes(grown, kept, 0x6D));
        EXPECT_TRUE(AllBytes(grown + kept, row.to - kept, 0));
        EXPECT_EQ(Word(grown, -24), row.to);
        EXPECT_EQ(Word(grown, -20), kMagic1);
        EXPECT_EQ(Word(grown, -16), kMagic2);
        const MemoryCounters after = MemoryManager_GetCounters();
        EXPECT_EQ(after.headerBlocks, held.headerBlocks);
        EXPECT_EQ(after.headerBytes, before.headerBytes + row.to);
        EXPECT_GE(after.peak, held.headerBytes + row.to);
        MemoryManager_Free(grown);
    }
}

TEST_F(MemoryManagerTest, ReallocOfAnAlignedBlockGivesAnOrdinaryBlock)
{
    SKIP_WITHOUT_LAYOUTS();
    auto* p = static_cast<unsigned char*>(AllocAligned(1000, 64));
    std::memset(p, 0x3C, 1000);
    // The alignment is not carried over: the result is laid out like any 2000-byte request.
    auto* grown = static_cast<unsigned char*>(Realloc(p, 2000, false));
    ASSERT_NE(grown, nullptr);
    EXPECT_TRUE(AllBytes(grown, 1000, 0x3C));
    EXPECT_EQ(Word(grown, -24), 2000u) << "header straight in front of the data";
    EXPECT_NE(Word(grown, -8), kMarker);
    MemoryManager_Free(grown);
}

TEST(MemoryManagerDeathTest, ReallocOfABlockNeverHandedOutStops)
{
    // The first pointer has readable bytes in front, the second starts right after an inaccessible
    // page; both must be recognised as unknown without a crash of another kind.
    alignas(64) static unsigned char stranger[128] = {};
    GuardedText atAPageStart("spr_player");
    ASSERT_NE(atAPageStart.Text(), nullptr);
    for (void* p : {static_cast<void*>(stranger + 64), static_cast<void*>(atAPageStart.Text())}) {
        // The statement runs in a child process, so the mirror setting does not reach the other
        // tests. The backslashes keep the question mark literal in the pattern.
        EXPECT_DEATH(
            {
                Console_SetDebuggerMirror(true); // the debug console's line reaches stderr
                MemoryManager_Realloc(p, 100, __FILE__, __LINE__, true);
            },
            "Why are we reallocing a block that we didn't alloc\\?!");
    }
}

// The magic words confirm a block the manager knows: overwritten, they
// stop the process rather than free a damaged block.
TEST(MemoryManagerDeathTest, FreeingAHeaderBlockWhoseHeaderWasOverwrittenStops)
{
    SKIP_WITHOUT_LAYOUTS();
    auto* p = static_cast<unsigned char*>(Alloc(600));
    ASSERT_NE(p, nullptr);
    // Offsets -20 to -13 cover both magic words. The child process damages only its own copy of
    // the block, so the parent can still free it below.
    EXPECT_DEATH(
        {
            std::memset(p - 20, 0, 8);
            MemoryManager_Free(p);
        },
        "");
    MemoryManager_Free(p);
}

// ---------------------------------------------------------------------------
// Requests too large to record

TEST_F(MemoryManagerTest, RequestsOf4GiBOrMoreFailLikeAnExhaustedHeap)
{
    // 4 GiB is the first size that no longer fits the header's 32-bit size field. The second size,
    // 2^64 - 16, would wrap to 16 if the 32 header bytes were added to it.
    const uint64_t sizes[] = {1ull << 32, ~0ull - 15};
    for (uint64_t size : sizes) {
        SCOPED_TRACE(size);
        g_ErrorQuitting = false; // each refusal is reported as if it came first
        ConsoleCapture capture;
        EXPECT_EQ(Alloc(size), nullptr);
        char message[128];
        std::snprintf(message, sizeof message, "Memory allocation failed: Attempting to allocate %llu bytes\n",
                      static_cast<unsigned long long>(size));
#if !defined(QUARNEL_SANITIZE) // the sanitizer's heap keeps no totals
        EXPECT_THAT(capture.Output(), testing::StartsWith("Total memory used = "));
#endif
        EXPECT_THAT(capture.Output(), testing::HasSubstr(message));
    }
}

TEST_F(MemoryManagerTest, TooLargeRequestRaisesTheScriptError)
{
    // With reporting active, the refusal has to leave a pending error besides returning null.
    g_ErrorReportActive = true;
    g_ErrorPending = false;
    EXPECT_EQ(Alloc(5ull << 30), nullptr);
    EXPECT_TRUE(g_ErrorPending);
    g_ErrorReportActive = false;
    g_ErrorPending = false;
}

TEST_F(MemoryManagerTest, TooLargeAlignedOrReallocatedRequestsFailQuietlyAndKeepTheOldBlock)
{
    ConsoleCapture capture;
    EXPECT_EQ(AllocAligned(1ull << 32, 64), nullptr);
    // ~0 - 8 is 2^64 - 9; with 63 added it would wrap to 54, a size that a pool could serve.
    EXPECT_EQ(AllocAligned(~0ull - 8, 64), nullptr) << "size + alignment must not wrap";
    EXPECT_EQ(capture.Output(), "");

    auto* p = static_cast<unsigned char*>(Alloc(700, false));
    std::memset(p, 0x11, 700);
    // As with the C realloc, a refused request leaves the old block valid and its contents
    // untouched.
    EXPECT_EQ(Realloc(p, 1ull << 32), nullptr);
    EXPECT_TRUE(AllBytes(p, 700, 0x11));
    MemoryManager_Free(p);
}

// ---------------------------------------------------------------------------
// The memory report

using Stats = std::vector<std::pair<std::string, uint64_t>>;

void Collect(void* user, const char* key, uint64_t value) { static_cast<Stats*>(user)->emplace_back(key, value); }

std::string ReportLine(const char* label, uint64_t value)
{
    // Two multiplications by 1/1024 turn bytes into MiB in float, as the text is compared to the
    // last digit. For 1572864 the line ends in (0x00180000) bytes 1.50MB.
    float mb = static_cast<float>(value) * 0.0009765625f;
    mb = mb * 0.0009765625f;
    char line[160];
    std::snprintf(line, sizeof line, "%s = %lld (0x%08llx) bytes %.2fMB\n", label, static_cast<long long>(value),
                  static_cast<unsigned long long>(value), static_cast<double>(mb));
    return line;
}

TEST_F(MemoryManagerTest, DumpStatsPrintsTheReportWithTheValuesItPassesToTheCallback)
{
    void* keepAChunk = Alloc(8);
    Stats stats;
    ConsoleCapture capture;
    MemoryManager_DumpStats(&Collect, &stats, false);
    MemoryManager_Free(keepAChunk);

    std::string expected;
    // The expected text is built from the callback's own values, because the totals differ from
    // run to run. Printed lines must come in the order of the callbacks.
    for (const auto& [key, value] : stats) {
        if (key == "totalUsed") expected += ReportLine("Total memory used", value);
        if (key == "free") expected += ReportLine("Free memory", value);
        if (key == "peakUsage") expected += ReportLine("Peak memory used", value);
    }
    EXPECT_EQ(capture.Output(), expected);
#if !defined(QUARNEL_SANITIZE)
    ASSERT_EQ(stats.size(), 3u);
    EXPECT_EQ(stats[0].first, "totalUsed");
    EXPECT_EQ(stats[1].first, "free");
    EXPECT_EQ(stats[2].first, "peakUsage");
    EXPECT_GE(stats[2].second, stats[0].second) << "the peak is raised to the bytes in use";
#endif
}

TEST_F(MemoryManagerTest, QuietDumpStatsOnlyCallsBack)
{
    SKIP_WITHOUT_LAYOUTS();
    Stats stats;
    ConsoleCapture capture;
    MemoryManager_DumpStats(&Collect, &stats, true);
    EXPECT_EQ(capture.Output(), "");
    Stats later;
    MemoryManager_DumpStats(&Collect, &later, true);
    ASSERT_FALSE(stats.empty());
    ASSERT_FALSE(later.empty());
    EXPECT_GE(later.back().second, stats.back().second) << "the peak never decreases";
}

// ---------------------------------------------------------------------------
// Global operators

TEST_F(MemoryManagerTest, GlobalOperatorsAllocateZeroFilledThroughTheManager)
{
    SKIP_WITHOUT_LAYOUTS();
    // Leaves a dirty block of the same class on the free list, so that the next 48 bytes are
    // likely served from it and zeros show that they were cleared.
    void* dirty = ::operator new(48);
    std::memset(dirty, 0xCD, 48);
    ::operator delete(dirty);

    void* single = ::operator new(48);
    void* array = ::operator new[](600);
    void* nothrow = ::operator new(48, std::nothrow);
    void* aligned = ::operator new(200, std::align_val_t(128));
    void* alignedSmall = ::operator new[](4, std::align_val_t(32));
    // C++ requires a non-null pointer for zero bytes from operator new, where the manager's own
    // Alloc gives null.
    void* empty = ::operator new(0);
    EXPECT_TRUE(AllBytes(single, 48, 0));
    EXPECT_TRUE(AllBytes(array, 600, 0));
    EXPECT_TRUE(AllBytes(nothrow, 48, 0));
    EXPECT_TRUE(AllBytes(aligned, 200, 0));
    EXPECT_TRUE(AllBytes(alignedSmall, 4, 0));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 128, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(alignedSmall) % 32, 0u);
    EXPECT_NE(empty, nullptr);
    EXPECT_NE(MemoryManager_FindBucket(single), nullptr);
    EXPECT_TRUE(MemoryManager_IsValidBlock(array));

    ::operator delete(single, 48);
    ::operator delete[](array);
    ::operator delete(nothrow, std::nothrow);
    ::operator delete(aligned, std::align_val_t(128));
    ::operator delete[](alignedSmall, 4, std::align_val_t(32));
    ::operator delete(empty);
    ::operator delete(nullptr);
}

TEST_F(MemoryManagerTest, NothrowNewOfATooLargeRequestGivesNull)
{
    SKIP_WITHOUT_LAYOUTS();
    // 8 GiB is past the size limit, so it fails on a machine of any size. The nothrow form has to
    // turn that into null, the plain form into an exception.
    EXPECT_EQ(::operator new(size_t(1) << 33, std::nothrow), nullptr);
    EXPECT_THROW(static_cast<void>(::operator new(size_t(1) << 33)), std::bad_alloc);
}

// ---------------------------------------------------------------------------
// Many threads at once

TEST_F(MemoryManagerTest, ThreadsAllocatingAndFreingAtOnceNeverShareOrCorruptBlocks)
{
    constexpr int kThreads = 8;
    constexpr int kSteps = 20000;
    constexpr int kSlots = 64;
    // The sizes sit on both sides of the class limits, so that blocks move between pools and
    // header blocks when reallocated.
    constexpr uint64_t kSizes[] = {1, 7, 8, 20, 64, 100, 300, 512, 513, 1000, 4000, 16384, 16385};
    std::atomic<int> corrupt{0};

    auto worker = [&](int thread) {
        struct Slot {
            unsigned char* p = nullptr;
            uint64_t size = 0;
            unsigned char tag = 0;
        };
        // Slots belong to one thread, so only the allocator is shared and a changed byte points to
        // overlapping blocks.
        Slot slots[kSlots];
        uint32_t rng = 0x9E3779B9u * (thread + 1);
        auto next = [&] { return rng = rng * 1664525u + 1013904223u; };
        auto intact = [](const Slot& s, uint64_t n) { return AllBytes(s.p, n, s.tag); };
        for (int step = 0; step < kSteps; ++step) {
            Slot& s = slots[next() % kSlots];
            // For a filled slot 0 reallocates and the rest free; for an empty one 1 asks for an
            // aligned block and the rest for an ordinary one.
            const uint32_t action = next() % 4;
            if (s.p != nullptr && !intact(s, s.size)) corrupt.fetch_add(1);
            if (s.p != nullptr && action == 0) {
                const uint64_t size = kSizes[next() % std::size(kSizes)];
                s.p = static_cast<unsigned char*>(Realloc(s.p, size, false));
                // Only the bytes common to the old and new size have to survive; the fill below
                // then covers the whole new block.
                if (!AllBytes(s.p, std::min(size, s.size), s.tag)) corrupt.fetch_add(1);
                s.size = size;
                std::memset(s.p, s.tag, size);
            } else if (s.p != nullptr) {
                MemoryManager_Free(s.p);
                s.p = nullptr;
            } else {
                s.size = kSizes[next() % std::size(kSizes)];
                s.p = static_cast<unsigned char*>(action == 1 ? AllocAligned(s.size, 64) : Alloc(s.size, false));
                // Thread 0 uses tags 1 to 16, thread 1 uses 17 to 32, up to 128 for thread 7: they
                // fit a byte, are never 0, and never equal those of another thread.
                s.tag = static_cast<unsigned char>(thread * 16 + step % 16 + 1);
                std::memset(s.p, s.tag, s.size);
            }
        }
        for (Slot& s : slots) {
            if (s.p != nullptr && !intact(s, s.size)) corrupt.fetch_add(1);
            MemoryManager_Free(s.p);
        }
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(worker, t);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(corrupt.load(), 0);
}

// ---------------------------------------------------------------------------
// Pools

// The pools under test are never destroyed: their chunks stay registered.
TEST_F(MemoryManagerTest, FirstAllocationOfAClassMakesOneChunkAndHandsOutItsLastBlock)
{
    SKIP_WITHOUT_LAYOUTS();
    using Pool = CBucket<64, 524288, true>;
    auto* pool = new Pool;
    auto* block = static_cast<unsigned char*>(pool->Alloc(false));
    ASSERT_NE(block, nullptr);
    auto* chunk = static_cast<unsigned char*>(pool->chunkList);
    EXPECT_EQ(Pool::kBlocksPerChunk, 8191);
    EXPECT_EQ(Pool::kChunkAllocBytes, 524368u);
    // One of 8191 blocks is out. It is the last one, index 8190, at 8190 * 64 bytes past the
    // first.
    EXPECT_EQ(pool->freeCount.load(), 8190);
    EXPECT_EQ(pool->usedCount.load(), 1);
    // A chunk starts with two pointers, to the next older chunk and, for a registered pool, to the
    // owner; a registry lookup answers with the second.
    EXPECT_EQ(*reinterpret_cast<void**>(chunk), nullptr) << "no older chunk";
    EXPECT_EQ(reinterpret_cast<CBucketBase**>(chunk)[1], pool);
    EXPECT_EQ(block, Pool::FirstBlock(chunk) + 8190 * 64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    EXPECT_GT(Pool::FirstBlock(chunk), chunk + 16);
    // The first 8 bytes of a block are its link while it is free, so only the 56 after them show
    // the filling.
    EXPECT_TRUE(AllBytes(block + 8, 56, 0x78)) << "an uncleared block holds the link word and the chunk's filling";

    EXPECT_EQ(MemoryManager_FindBucket(chunk), nullptr) << "a chunk's first byte is never a block";
    EXPECT_EQ(MemoryManager_FindBucket(chunk + Pool::kChunkAllocBytes - 1), pool);
    EXPECT_EQ(MemoryManager_FindBucket(chunk + Pool::kChunkAllocBytes), nullptr);

    MemoryManager_Free(block);
    EXPECT_EQ(pool->freeCount.load(), 8191);
    EXPECT_EQ(pool->usedCount.load(), 0);
    EXPECT_EQ(pool->Alloc(true), block) << "last in, first out";
    EXPECT_TRUE(AllBytes(block, 64, 0));
}

using SmallPool = CBucket<32, 1024, false>;

// Unregistered chunks are plain blocks of the manager, so a pool that a test
// is done with can hand them back.
void ReleaseChunks(SmallPool& pool)
{
    for (void* chunk = pool.chunkList; chunk != nullptr;) {
        // The link to the older chunk lies in the chunk itself and has to be read before the free.
        void* older = *static_cast<void**>(chunk);
        MemoryManager_Free(chunk);
        chunk = older;
    }
}

TEST(MemoryPool, UnregisteredPoolTakesBackOnlyItsOwnBlocks)
{
    SmallPool mine;
    SmallPool other;
    void* foreignBlock = other.Alloc(false);
    void* ownBlock = mine.Alloc(false);
    ASSERT_NE(foreignBlock, nullptr);
    ASSERT_NE(ownBlock, nullptr);
    EXPECT_EQ(mine.freeCount.load(), SmallPool::kBlocksPerChunk - 1);

    // Without a registry entry the pool has to compare the address with its own chunks; a refused
    // block leaves count and list as they were.
    EXPECT_FALSE(mine.FreeBlock(foreignBlock));
    EXPECT_EQ(mine.freeCount.load(), SmallPool::kBlocksPerChunk - 1);
    EXPECT_NE(mine.freeList, foreignBlock);
    EXPECT_EQ(MemoryManager_FindBucket(ownBlock), nullptr) << "unregistered chunks stay out of the registry";

    EXPECT_TRUE(mine.FreeBlock(ownBlock));
    EXPECT_TRUE(other.FreeBlock(foreignBlock));
    EXPECT_EQ(mine.freeCount.load(), SmallPool::kBlocksPerChunk);

    const int64_t checkedBefore = g_PoolBlocksChecked.load();
    mine.Check();
    // Only the block given back is linked; the chunk's others were never
    // handed out and hold no links to check.
    EXPECT_EQ(g_PoolBlocksChecked.load() - checkedBefore, 1);
    EXPECT_EQ(g_PoolCorruption.load(), 0);
    ReleaseChunks(mine);
    ReleaseChunks(other);
}

// A chunk comes from a heap block that may hold an earlier owner's bytes:
// whatever was there, the link words read as clear and every block reads as
// the filling when it is handed out, the earlier bytes never showing. The
// blocks are filled as they go out, so a chunk's pages stay untouched until
// its blocks are used.
TEST(MemoryPool, NewChunkHoldsClearLinkWordsAndHandsOutBlocksOfTheFillingOverEarlierBytes)
{
    SmallPool pool;
    // Several rounds of dirtying and freeing blocks of the chunk's exact size make it likely that
    // the pool's chunk lands on one of them.
    for (int round = 0; round < 4; ++round) {
        void* earlier = MemoryManager_Alloc(SmallPool::kChunkAllocBytes, __FILE__, __LINE__, false);
        ASSERT_NE(earlier, nullptr);
        std::memset(earlier, 0xAB, SmallPool::kChunkAllocBytes);
        MemoryManager_Free(earlier);
    }
    ASSERT_NE(pool.Alloc(false), nullptr);
    auto* chunk = static_cast<unsigned char*>(pool.chunkList);
    EXPECT_EQ(reinterpret_cast<void**>(chunk)[0], nullptr) << "no older chunk";
    EXPECT_EQ(reinterpret_cast<void**>(chunk)[1], nullptr) << "an unregistered pool names no owner";
    unsigned char* first = SmallPool::FirstBlock(chunk);
    EXPECT_TRUE(AllBytes(first + (SmallPool::kBlocksPerChunk - 1) * 32, 32, 0x78)) << "the block handed out";
    // Starts one below the last block, which the first Alloc took; as nothing is freed, the
    // indexes fall one by one.
    for (int32_t i = SmallPool::kBlocksPerChunk - 2; i >= 0; --i) {
        auto* block = static_cast<unsigned char*>(pool.Alloc(false));
        ASSERT_EQ(block, first + i * 32) << "the chunk's blocks go out from its last";
        EXPECT_TRUE(AllBytes(block, 32, 0x78)) << "block " << i;
    }
    EXPECT_EQ(pool.chunkList, chunk) << "every block came from the one chunk";
    ReleaseChunks(pool);
}

TEST(MemoryPoolDeathTest, CheckStopsOnAFreeBlockOutsideEveryChunk)
{
    // The stray block links to the real list, so the list stays walkable and only the address of
    // its head is wrong.
    EXPECT_DEATH(
        {
            static SmallPool pool;
            pool.FreeBlock(pool.Alloc(false)); // makes a chunk
            alignas(32) static unsigned char stray[32];
            *reinterpret_cast<void**>(stray) = pool.freeList;
            pool.freeList = stray;
            pool.Check();
        },
        "");
}

// A pool without memory whose BlockSize() returns its id, so that a lookup shows which chunk it
// found.
class TestOwner final : public CBucketBase {
public:
    explicit TestOwner(int32_t id) : m_id(id) {}
    void Check() override {}
    int32_t BlockSize() override { return m_id; }
    bool FreeBlock(void*) override { return false; }

private:
    int32_t m_id;
};

TEST(ChunkRegistry, KeepsChunksSortedAndGrowsByHalfBeforeTheSixteenthEntry)
{
    constexpr int kChunks = 16;
    alignas(16) static unsigned char memory[kChunks][64];
    CChunkRegistry registry;
    std::vector<TestOwner> owners;
    // All owners are in place before an address is taken, because growing the vector moves them.
    for (int i = 0; i < kChunks; ++i) owners.emplace_back(i);
    // Registered from the highest address down, so each entry goes in front.
    for (int i = kChunks - 1; i >= 0; --i) {
        // Lookups read the owner from the chunk's second word, so it is written before the chunk
        // is registered.
        reinterpret_cast<CBucketBase**>(memory[i])[1] = &owners[i];
        // Fifteen entries are in; adding the sixteenth raises the capacity from 16 to 16 + 8 = 24,
        // before the array is full.
        if (i == 0) {
            EXPECT_EQ(registry.Capacity(), 16);
        }
        ASSERT_TRUE(registry.Register(memory[i], memory[i] + 63));
    }
    EXPECT_EQ(registry.Count(), 16);
    EXPECT_EQ(registry.Capacity(), 24);
    for (int i = 0; i < kChunks; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(registry.Find(memory[i]), nullptr);
        ASSERT_NE(registry.Find(memory[i] + 20), nullptr);
        EXPECT_EQ(registry.Find(memory[i] + 20)->BlockSize(), i);
        EXPECT_EQ(registry.Find(memory[i] + 63)->BlockSize(), i);
    }
}

// Lookups run without the registry's lock while another thread registers
// chunks in an order that moves entries and grows the array several times:
// a registered chunk is always found with its own pool, a chunk's first
// byte never, and an address beyond every chunk never.
TEST(ChunkRegistry, LookupsDuringRegistrationsAgreeWithWhatIsRegistered)
{
    constexpr int kChunks = 256;
    constexpr int kReaders = 3;
    // The extra row is never registered; it lies above every chunk and serves the lookups that
    // must find nothing.
    alignas(16) static unsigned char memory[kChunks + 1][64];
    CChunkRegistry registry;
    std::vector<TestOwner> owners;
    for (int i = 0; i < kChunks; ++i) owners.emplace_back(i);
    std::vector<int> order(kChunks);
    for (int i = 0; i < kChunks; ++i) {
        order[size_t(i)] = (i * 97) % kChunks; // every chunk once, scattered over the run
        reinterpret_cast<CBucketBase**>(memory[i])[1] = &owners[size_t(i)];
    }
    std::atomic<bool> registered[kChunks] = {};
    std::atomic<bool> done{false};
    std::atomic<int64_t> wrong{0};
    std::atomic<int64_t> found{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&, r] {
            // Each reader makes at least two passes, even if all registrations are done before it
            // starts.
            for (int pass = 0; !done.load(std::memory_order_acquire) || pass < 2; ++pass) {
                for (int i = r; i < kChunks; i += kReaders) {
                    // Read before the lookup: a chunk seen as registered here must be found, while
                    // one registered in between may be found early without being an error.
                    const bool known = registered[i].load(std::memory_order_acquire);
                    CBucketBase* inside = registry.Find(memory[i] + 40);
                    if (inside != nullptr && inside != &owners[size_t(i)]) ++wrong;
                    if (known && inside == nullptr) ++wrong;
                    if (inside != nullptr) ++found;
                    if (registry.Find(memory[i]) != nullptr) ++wrong;
                }
                if (registry.Find(memory[kChunks] + 40) != nullptr) ++wrong;
            }
        });
    }
    for (const int i : order) {
        ASSERT_TRUE(registry.Register(memory[i], memory[i] + 63));
        // Set only after Register returned; the release pairs with the readers' acquire, so a
        // reader that sees the flag is owed a hit.
        registered[i].store(true, std::memory_order_release);
        std::this_thread::yield();
    }
    done.store(true, std::memory_order_release);
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(found.load(), 0);
    EXPECT_EQ(registry.Count(), kChunks);
    for (int i = 0; i < kChunks; ++i) ASSERT_EQ(registry.Find(memory[i] + 1), &owners[size_t(i)]) << i;
}

} // namespace
