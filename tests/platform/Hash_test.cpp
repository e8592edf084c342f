/*
 * Exercises the chained hash map CHash through its public calls: keys go in with Insert, chains
 * are read through FirstNode and the node links, and Delete or Unlink takes nodes out again. Small
 * bucket counts force several keys into one bucket, so that the order and the links within a chain
 * can be checked. The map holds pointers to the caller's values, and the ownership argument of
 * Delete decides whether a value is released with its node.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/Hash.h"

namespace {

// Counts destructor runs in an int it does not own, so the counter has to outlive each instance.
struct CountedDestruction {
    explicit CountedDestruction(int* counter) : destroyed(counter) {}
    ~CountedDestruction() { ++*destroyed; }
    int* destroyed;
};

TEST(ChainedHash, NewMapHasClearedBucketsAndNoNodes)
{
    CHash<int> map(512);
    EXPECT_EQ(map.BucketCount(), 512);
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(map.Find(100001), nullptr);
    for (int b = 0; b < 512; ++b) ASSERT_EQ(map.FirstNode(b), nullptr);
}

TEST(ChainedHash, KeysOfOneBucketChainInInsertionOrder)
{
    int a = 1, b = 2, c = 3;
    CHash<int> map(8);
    // With 8 buckets, 3, 11 and 19 all leave 3 in their low three bits, so they share bucket 3.
    map.Insert(3, &a);
    map.Insert(11, &b);
    map.Insert(19, &c);
    EXPECT_EQ(map.Count(), 3);
    EXPECT_EQ(map.Find(11), &b);
    auto* first = map.FirstNode(3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->key, 3);
    EXPECT_EQ(first->previous, nullptr);
    EXPECT_EQ(first->next->key, 11);
    EXPECT_EQ(first->next->previous, first);
    EXPECT_EQ(first->next->next->key, 19);
    EXPECT_EQ(first->next->next->next, nullptr);
}

TEST(ChainedHash, NegativeKeysUseTheirLowBits)
{
    int a = 1;
    CHash<int> map(8);
    // The low three bits of -1 are all set, which gives bucket 7 rather than a negative index.
    map.Insert(-1, &a);
    ASSERT_NE(map.FirstNode(7), nullptr);
    EXPECT_EQ(map.Find(-1), &a);
}

TEST(ChainedHash, DuplicateKeyAddsASecondNodeReachedAfterTheFirst)
{
    int first = 1, second = 2;
    CHash<int> map(8);
    map.Insert(5, &first);
    map.Insert(5, &second);
    EXPECT_EQ(map.Count(), 2);
    EXPECT_EQ(map.Find(5), &first);
    EXPECT_TRUE(map.Delete(5, HASH_OWNERSHIP_NONE));
    EXPECT_EQ(map.Find(5), &second);
    EXPECT_TRUE(map.Delete(5, HASH_OWNERSHIP_NONE));
    EXPECT_EQ(map.Find(5), nullptr);
    EXPECT_FALSE(map.Delete(5, HASH_OWNERSHIP_NONE));
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(map.FirstNode(5), nullptr);
}

TEST(ChainedHash, DeleteFromTheMiddleRelinksBothNeighbours)
{
    int a = 1, b = 2, c = 3;
    CHash<int> map(4);
    map.Insert(1, &a);
    map.Insert(5, &b);
    map.Insert(9, &c);
    EXPECT_TRUE(map.Delete(5, HASH_OWNERSHIP_NONE));
    auto* first = map.FirstNode(1);
    EXPECT_EQ(first->next->key, 9);
    EXPECT_EQ(first->next->previous, first);
    EXPECT_TRUE(map.Delete(9, HASH_OWNERSHIP_NONE));
    EXPECT_EQ(first->next, nullptr);
    map.Insert(13, &b); // appended behind the new last node
    EXPECT_EQ(first->next->key, 13);
}

// The walk over used buckets must reach exactly the buckets that hold a
// node, across the 64-bucket words, after deletes and unlinks, and for a
// bucket count that is no power of two.
TEST(ChainedHash, TheUsedBucketWalkReachesEveryBucketWithANode)
{
    struct Case {
        int32_t buckets;
        std::vector<int32_t> inserted;
        std::vector<int32_t> deleted;
    };
    // Key 320 (64 + 256) shares bucket 64 with key 64, so that bucket stays used after 64 is
    // deleted; the second key 5 does the same for bucket 5. Deleting all of 1, 300 and 511 leaves
    // a map without a used bucket.
    const Case cases[] = {
        {8, {}, {}},
        {8, {7}, {}},
        {256, {0, 63, 64, 127, 128, 255, 64 + 256}, {63, 64}},
        {256, {5, 5, 200}, {5}},
        {256, {1, 300, 511}, {1, 300, 511}},
        {200, {3, 64, 199, 250}, {64}},
        {65, {64, 0, 128}, {}},
    };
    int value = 0;
    for (const Case& c : cases) {
        CHash<int> map(c.buckets);
        for (int32_t key : c.inserted) map.Insert(key, &value);
        for (int32_t key : c.deleted) map.Delete(key, HASH_OWNERSHIP_NONE);
        // Unlinking the first node of the first used bucket also counts.
        if (const int32_t first = map.NextUsedBucket(0); first < map.BucketCount()) map.Unlink(map.FirstNode(first));
        std::vector<int32_t> expected, walked;
        for (int32_t b = 0; b < map.BucketCount(); ++b)
            if (map.FirstNode(b) != nullptr) expected.push_back(b);
        // The search includes its start bucket, so each step starts one further on; after the last
        // bucket that start equals BucketCount(), which has to be accepted.
        for (int32_t b = map.NextUsedBucket(0); b < map.BucketCount(); b = map.NextUsedBucket(b + 1)) walked.push_back(b);
        EXPECT_EQ(walked, expected) << c.buckets << " buckets, " << c.inserted.size() << " keys";
        EXPECT_EQ(map.NextUsedBucket(map.BucketCount()), map.BucketCount());
    }
}

TEST(ChainedHash, OwnershipDecidesHowTheValueIsReleased)
{
    int destroyed = 0;
    CHash<CountedDestruction> map(16);
    map.Insert(1, new CountedDestruction(&destroyed));
    // Lives on the stack, so Delete must not release it; its own destructor raises the counter
    // only at the end of the test.
    CountedDestruction kept(&destroyed);
    map.Insert(2, &kept);
    EXPECT_TRUE(map.Delete(1, HASH_OWNERSHIP_DELETE));
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(map.Delete(2, 7)); // any other value leaves the value alone
    EXPECT_EQ(destroyed, 1);

    CHash<char> texts(16);
    texts.Insert(1, static_cast<char*>(MEM_ALLOC(8)));
    texts.Insert(2, static_cast<char*>(MEM_ALLOC(8)));
    EXPECT_TRUE(texts.Delete(1, HASH_OWNERSHIP_FREE));
    EXPECT_TRUE(texts.Delete(2, 3));
    EXPECT_EQ(texts.Count(), 0);
}

} // namespace
