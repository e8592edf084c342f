// The vector cache's store: byte counts, the per-frame upkeep and its
// pruning budget, the limit setter and the oldest entry's age. Entries are
// made directly (no buffers), stamped with the frame counter.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/MemoryManager.h"

#include "platform/RunState.h"
#include "sprite/Sprite_Vector.h"
#include "sprite/VectorCache.h"

namespace sprite_vector_cache {

constexpr int64_t kMiB = 1 << 20;
constexpr int64_t kLimit = 32 * kMiB;

class VectorCacheStore : public testing::Test {
protected:
    void SetUp() override
    {
        VectorCache_Reset();
        g_FrameNumber = 0;
        owner = NewOwner();
    }
    void TearDown() override
    {
        VectorCache_FreeOwnerMap(&shape);
        VectorCache_Reset();
        g_FrameNumber = 0;
    }
    // n entries used at `frame`, each counting `bytes` with its 72.
    void Add(int32_t n, int64_t frame, int64_t bytes)
    {
        g_FrameNumber = frame;
        for (int32_t i = 0; i < n; ++i) VectorCache_AddEntry(owner, 0, nullptr, 3, int32_t(bytes - VECTOR_CACHE_ENTRY_OVERHEAD));
    }
    // The shape's owner of the key, as a cached draw makes it.
    VectorCacheOwner* NewOwner()
    {
        if (shape.ownerMap == nullptr) shape.ownerMap = new VectorOwnerMap;
        auto* made = static_cast<VectorCacheOwner*>(MEM_ALLOC(sizeof(VectorCacheOwner)));
        *made = VectorCacheOwner{VectorCache_KeyWord(false, key), false, {}, &shape, nullptr, 0};
        std::copy(key, key + 8, made->colours);
        VectorCache_OwnerMapInsert(shape.ownerMap, made);
        return made;
    }
    // Freeing the entries takes the emptied owner with them.
    void Restart()
    {
        VectorCache_Reset();
        owner = NewOwner();
    }
    void UpkeepAt(int64_t frame)
    {
        g_FrameNumber = frame;
        VectorCache_FrameUpkeep();
    }

    const uint16_t key[8] = {256, 256, 256, 256, 0, 0, 0, 0};
    VectorShape shape{};
    VectorCacheOwner* owner = nullptr;
};

TEST_F(VectorCacheStore, EachEntryCountsItsSizeAnd72)
{
    VectorCache_AddEntry(owner, 0, nullptr, 6, 96);
    EXPECT_EQ(g_VectorCache.used, 96 + 72);
    VectorCache_AddEntry(owner, 0, nullptr, 10, 160);
    EXPECT_EQ(g_VectorCache.used, 96 + 72 + 160 + 72);
    EXPECT_EQ(g_VectorCache.maxUsed, g_VectorCache.used);
    EXPECT_EQ(owner->entryCount, 2);
}

// Default age 1800: an entry of frame 0 may go from frame 1800 on.
TEST_F(VectorCacheStore, NothingIsPrunedInTheFirst1800Frames)
{
    const struct {
        int64_t frame;
        int32_t left;
    } kCases[] = {{3, 1}, {1799, 1}, {1800, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frame);
        Add(1, 0, kMiB);
        UpkeepAt(c.frame);
        EXPECT_EQ(g_VectorCache.entryCount, c.left);
        Restart();
    }
}

// Entries of 1 MiB from frame 0, the upkeep at frame 2000: over the limit
// the excess goes first, and it uses up the frame's budget of 1% of the
// limit (335544 bytes), so nothing more is pruned; under it, the budget
// prunes one entry.
TEST_F(VectorCacheStore, TheOverLimitEvictionCountsAgainstTheFramesPruning)
{
    const int64_t budget = int64_t(float(kLimit) * 0.01f);
    const struct {
        int32_t entries, left;
        int64_t carry;
    } kCases[] = {{40, 32, budget - 8 * kMiB}, {30, 29, budget - kMiB}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries");
        Add(c.entries, 0, kMiB);
        UpkeepAt(2000);
        EXPECT_EQ(g_VectorCache.entryCount, c.left);
        EXPECT_EQ(g_VectorCache.used, c.left * kMiB);
        EXPECT_EQ(g_VectorCache.pruneCarry, c.carry);
        Restart();
    }
}

// Used in the last 3 frames: kept over the limit until it is older.
TEST_F(VectorCacheStore, RecentEntriesOutliveTheLimitUntilTheyAreThreeFramesOld)
{
    Add(40, 100, kMiB);
    UpkeepAt(102);
    EXPECT_EQ(g_VectorCache.entryCount, 40);
    UpkeepAt(103);
    EXPECT_EQ(g_VectorCache.entryCount, 32);
}

TEST_F(VectorCacheStore, SettingTheLimitResetsMaxUsedUnlessItIsTheSame)
{
    const struct {
        int64_t limit;
        int64_t storedLimit, maxUsed, used;
    } kCases[] = {{kLimit, kLimit, 3 * kMiB, 3 * kMiB}, {kLimit + 1, kLimit + 1, 0, 3 * kMiB}, {kMiB, kMiB, 0, kMiB}, {-5, 0, 0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit);
        Add(3, 0, kMiB);
        g_FrameNumber = 10;
        VectorCache_SetLimit(c.limit);
        EXPECT_EQ(g_VectorCache.limit, c.storedLimit);
        EXPECT_EQ(g_VectorCache.maxUsed, c.maxUsed);
        EXPECT_EQ(g_VectorCache.used, c.used);
        Restart();
    }
}

// Lowered under entries used this frame: they cannot go at once, so they
// are detached (never found again) and still counted until the upkeep.
TEST_F(VectorCacheStore, ALimitBelowRecentEntriesDetachesThem)
{
    Add(2, 50, kMiB);
    VectorCache_SetLimit(-5);
    EXPECT_EQ(g_VectorCache.limit, 0);
    EXPECT_EQ(g_VectorCache.entryCount, 2);
    EXPECT_EQ(g_VectorCache.head->owner, nullptr);
    EXPECT_EQ(g_VectorCache.tail->owner, nullptr);
    EXPECT_EQ(shape.ownerMap->Used(), 0) << "the emptied owner went";
    VectorCacheOwner probe{VectorCache_KeyWord(false, key), false, {}, &shape, nullptr, 0};
    std::copy(key, key + 8, probe.colours);
    EXPECT_EQ(VectorCache_Find(shape.ownerMap, &probe), nullptr);
    UpkeepAt(53);
    EXPECT_EQ(g_VectorCache.entryCount, 0);
}

TEST_F(VectorCacheStore, TheOldestEntryAgeIsMinusOneWhenEmpty)
{
    EXPECT_EQ(VectorCache_GetOldestEntryAge(), -1);
    Add(1, 5, kMiB);
    Add(1, 7, kMiB);
    g_FrameNumber = 9;
    EXPECT_EQ(VectorCache_GetOldestEntryAge(), 4);
}

} // namespace sprite_vector_cache
