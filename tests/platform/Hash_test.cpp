#include <gtest/gtest.h>

#include "platform/Hash.h"

namespace {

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

TEST(ChainedHash, OwnershipDecidesHowTheValueIsReleased)
{
    int destroyed = 0;
    CHash<CountedDestruction> map(16);
    map.Insert(1, new CountedDestruction(&destroyed));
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
