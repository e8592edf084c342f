/*
 * Pins down the layout and growth rules of the open-addressing hash map and its int, name, pointer
 * and member variants. Most tests insert chosen keys and then look at capacity, thresholds, probe
 * lengths or the entry array itself, since a lookup alone would not reveal a misplaced entry. Keys
 * that hash to themselves make collisions predictable. Values are addresses inside one dummy
 * array, whose contents do not matter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/HashMap.h"

namespace {

// A map whose key is its own hash, so a test can place keys on chosen home
// entries. Its own traits type also gives it its own delete callback.
struct ChosenHashTraits {
    static uint32_t Hash(int32_t key) { return uint32_t(key); }
    static bool Equal(int32_t a, int32_t b) { return a == b; }
    static constexpr bool kCompareHashOnly = false;
    static constexpr bool kLongestProbeRule = true;
};
using ChosenHashMap = CHashMap<int32_t, int*, ChosenHashTraits>;

int g_dummy[64];

TEST(HashMap, NewMapHasCapacityEightAndItsThresholds)
{
    CMemberMap<int*> map;
    EXPECT_EQ(map.Capacity(), 8);
    EXPECT_EQ(map.Used(), 0);
    EXPECT_EQ(map.GrowThreshold(), 4);
    EXPECT_EQ(map.LowThreshold(), 3);
    EXPECT_EQ(map.LongestProbe(), 0);
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(map.Entries()[i].IsUsed());
}

TEST(HashMap, GrowThresholdIsSixTenthsInSinglePrecisionTruncated)
{
    struct Row {
        int32_t capacity, grow, low;
    };
    // The low threshold is four tenths, truncated too: 64 gives 38.4 and 25.6, stored as 38 and
    // 25.
    for (const Row& row : {Row{8, 4, 3}, Row{16, 9, 6}, Row{32, 19, 12}, Row{64, 38, 25}, Row{1024, 614, 409}}) {
        CIntMap<int*> map(row.capacity);
        EXPECT_EQ(map.GrowThreshold(), row.grow) << row.capacity;
        EXPECT_EQ(map.LowThreshold(), row.low) << row.capacity;
    }
}

TEST(HashMap, MemberMapOfEightDoublesOnTheSixthInsertion)
{
    CMemberMap<int*> map;
    for (int32_t slot = 0; slot < 5; ++slot) map.Insert(100000 + slot, &g_dummy[slot]);
    EXPECT_EQ(map.Capacity(), 8);
    EXPECT_EQ(map.Used(), 5);
    // The count is compared before the new key goes in, and must exceed the threshold of 4. The
    // fifth insertion sees 4 and stays; the sixth sees 5 and doubles.
    map.Insert(100005, &g_dummy[5]);
    EXPECT_EQ(map.Capacity(), 16);
    EXPECT_EQ(map.GrowThreshold(), 9);
    EXPECT_EQ(map.Used(), 6);
    for (int32_t slot = 0; slot < 6; ++slot) {
        auto* e = map.Find(100000 + slot);
        ASSERT_NE(e, nullptr) << slot;
        EXPECT_EQ(e->value, &g_dummy[slot]);
        EXPECT_EQ(e->key, 100000 + slot);
    }
}

TEST(HashMap, ManyKeysStayFindableThroughRepeatedGrowth)
{
    CIntMap<int*> ints;
    CNameMap<int*> names;
    std::vector<std::string> texts;
    // Filled completely before any insertion: the name map keeps the pointer it is given, and a
    // growing vector could move the characters.
    for (int i = 0; i < 500; ++i) texts.push_back("name_" + std::to_string(i));
    for (int i = 0; i < 500; ++i) {
        ints.Insert(i * 37 - 4000, &g_dummy[i % 64]);
        names.Insert(texts[i].c_str(), &g_dummy[i % 64]);
    }
    EXPECT_EQ(ints.Used(), 500);
    EXPECT_EQ(names.Used(), 500);
    EXPECT_EQ(ints.Capacity(), 1024);
    for (int i = 0; i < 500; ++i) {
        ASSERT_NE(ints.Find(i * 37 - 4000), nullptr) << i;
        ASSERT_NE(names.Find(texts[i].c_str()), nullptr) << i;
    }
    // 3 + 4000 is no multiple of 37, so this key was never inserted.
    EXPECT_EQ(ints.Find(3), nullptr);
    EXPECT_EQ(names.Find("name_500"), nullptr);
}

TEST(HashMap, ExistingKeyKeepsUsedAndReplacesValueAndKey)
{
    CNameMap<int*> map;
    // Two arrays with equal text but different addresses, so the test can tell which key pointer
    // the entry holds after the replacement.
    char first[] = "speed";
    char second[] = "speed";
    map.Insert(first, &g_dummy[0]);
    map.Insert("other", &g_dummy[1]);
    map.Insert(second, &g_dummy[2]);
    EXPECT_EQ(map.Used(), 2);
    auto* e = map.Find("speed");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value, &g_dummy[2]);
    EXPECT_EQ(e->key, second);
}

TEST(HashMap, KeysWhoseHashIsZeroAreKeptFoundAndRemoved)
{
    CNameMap<int*> names;
    names.Insert("", &g_dummy[0]);
    names.Insert("speed", &g_dummy[1]);
    ASSERT_NE(names.Find(""), nullptr) << "the empty name hashes to 0";
    EXPECT_EQ(names.Find("")->value, &g_dummy[0]);
    names.Remove("");
    EXPECT_EQ(names.Find(""), nullptr);
    EXPECT_EQ(names.Used(), 1);
    // Two keys whose hashes are 0 once masked share the stored hash.
    ChosenHashMap chosen;
    chosen.Insert(0, &g_dummy[2]);
    // Masking drops the top bit, leaving 0 as for key 0. Only the key comparison separates the
    // two, so these traits must not compare hashes alone.
    chosen.Insert(int32_t(0x80000000u), &g_dummy[3]);
    EXPECT_EQ(chosen.Used(), 2);
    ASSERT_NE(chosen.Find(0), nullptr);
    EXPECT_EQ(chosen.Find(0)->value, &g_dummy[2]);
    ASSERT_NE(chosen.Find(int32_t(0x80000000u)), nullptr);
    EXPECT_EQ(chosen.Find(int32_t(0x80000000u))->value, &g_dummy[3]);
    int used = 0;
    for (int i = 0; i < chosen.Capacity(); ++i) used += chosen.Entries()[i].IsUsed() ? 1 : 0;
    EXPECT_EQ(used, 2) << "every key has its entry";
}

TEST(HashMap, MemberMapComparesStoredHashesOnly)
{
    CMemberMap<int*> map;
    map.Insert(7, &g_dummy[0]);
    map.Insert(7, &g_dummy[1]);
    EXPECT_EQ(map.Used(), 1);
    EXPECT_EQ(map.Find(7)->value, &g_dummy[1]);
    // The stored hash is the key plus 1: 7 gives 8 and 15 gives 16, both landing on entry 0 of 8.
    EXPECT_EQ(map.Find(15), nullptr); // same home entry, other hash
}

TEST(HashMap, PointerMapKeysByAddress)
{
    CPtrMap<int*, int*> map(16);
    for (int i = 0; i < 40; ++i) map.Insert(&g_dummy[i], &g_dummy[i + 1]);
    EXPECT_EQ(map.Used(), 40);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(map.Find(&g_dummy[i])->value, &g_dummy[i + 1]);
    EXPECT_EQ(map.Find(&g_dummy[50]), nullptr);
}

// Keys 1, 9, 17, 25 share home entry 1 of a capacity-8 map; key 2 (home 2)
// is pushed behind them.
class CollidedRun : public testing::Test {
protected:
    void SetUp() override
    {
        // Four insertions never find more than 3 keys in use, so the map stays at 8 entries. Key 2
        // passes 9 and 17 because neither is nearer its home than 2 would be in that place.
        for (int32_t key : {1, 9, 17, 2}) map.Insert(key, &g_dummy[key]);
    }
    // The key must be present, as a null from Find would make the subtraction meaningless.
    int32_t IndexOf(int32_t key) { return int32_t(map.Find(key) - map.Entries()); }
    ChosenHashMap map{8};
};

TEST_F(CollidedRun, RobinHoodKeepsCollidedKeysInOrder)
{
    EXPECT_EQ(IndexOf(1), 1);
    EXPECT_EQ(IndexOf(9), 2);
    EXPECT_EQ(IndexOf(17), 3);
    EXPECT_EQ(IndexOf(2), 4);
    // 17 sits two entries past home 1, and 2 sits two past home 2.
    EXPECT_EQ(map.LongestProbe(), 2);
}

TEST_F(CollidedRun, RemovalShiftsFollowersBack)
{
    map.Remove(9);
    EXPECT_EQ(map.Used(), 3);
    EXPECT_EQ(map.Find(9), nullptr);
    EXPECT_EQ(IndexOf(1), 1);
    // Each follower moves back one entry, so no hole is left that would end a later search too
    // early.
    EXPECT_EQ(IndexOf(17), 2);
    EXPECT_EQ(IndexOf(2), 3);
    EXPECT_FALSE(map.Entries()[4].IsUsed());
    map.Remove(1);
    EXPECT_EQ(IndexOf(17), 1);
    EXPECT_EQ(IndexOf(2), 2);
    EXPECT_EQ(map.Find(2)->value, &g_dummy[2]);
}

TEST_F(CollidedRun, RemovalStopsAtAnEntryInItsHome)
{
    map.Remove(2);
    map.Insert(5, &g_dummy[5]); // home 5: right behind the run of 1
    map.Remove(17);
    EXPECT_EQ(IndexOf(5), 5);
    EXPECT_FALSE(map.Entries()[3].IsUsed());
    EXPECT_EQ(map.Find(42), nullptr);
    map.Remove(42); // absent: nothing changes
    EXPECT_EQ(map.Used(), 3);
}

TEST(HashMap, LongProbeGrowsOnceFortyPercentAreUsed)
{
    // Capacity 64: grow threshold 38, low threshold 25. Eighteen keys on
    // home 0 make the last insertion take 17 steps.
    ChosenHashMap map(64);
    for (int32_t k = 1; k <= 18; ++k) map.Insert(k * 64, &g_dummy[0]);
    EXPECT_EQ(map.LongestProbe(), 17);
    // Keys 30 to 37 land on free home entries beyond the run at 0 to 17, raising the count to 26
    // without lengthening a probe.
    for (int32_t k = 30; map.Used() < 26; ++k) map.Insert(k, &g_dummy[0]);
    EXPECT_EQ(map.Capacity(), 64);
    // 26 in use is above the low threshold of 25 but below 38, so only the long probe can cause
    // this doubling.
    map.Insert(60, &g_dummy[0]);
    EXPECT_EQ(map.Capacity(), 128);
    EXPECT_EQ(map.Used(), 27);
    for (int32_t k = 1; k <= 18; ++k) EXPECT_NE(map.Find(k * 64), nullptr) << k;
}

TEST(HashMap, MemberMapHasNoLongProbeRule)
{
    CMemberMap<int*> map(64);
    for (int32_t k = 1; k <= 18; ++k) map.Insert(k * 64 - 1, &g_dummy[0]); // hash k * 64
    // Slots from 29 on hash to 30 and up, clear of the run. The last insertion sees 26 in use, the
    // point at which the chosen-hash map doubled.
    for (int32_t slot = 29; map.Used() < 27; ++slot) map.Insert(slot, &g_dummy[0]);
    EXPECT_GT(map.LongestProbe(), 16);
    EXPECT_EQ(map.Capacity(), 64);
}

// A distinct type, so that the static callback set below is not shared with ChosenHashMap.
struct CallbackTraits : ChosenHashTraits {};
using CallbackMap = CHashMap<int32_t, int*, CallbackTraits>;
std::vector<std::pair<int32_t, int*>> g_deleted;
void RecordDeleted(int32_t* key, CallbackMap::Element* e) { g_deleted.push_back({*key, e->value}); }

TEST(HashMap, DeleteCallbackSeesReplacedRemovedAndClearedEntries)
{
    g_deleted.clear();
    CallbackMap::ms_deleteCallback = RecordDeleted;
    {
        CallbackMap map;
        map.Insert(3, &g_dummy[0]);
        map.Insert(4, &g_dummy[1]);
        EXPECT_TRUE(g_deleted.empty());
        map.Insert(3, &g_dummy[2]);
        map.Remove(4);
        // Absent, though 11 has the same home as 3 in 8 entries; no callback may come of it.
        map.Remove(11);
        map.Clear();
        EXPECT_EQ(map.Used(), 0);
        EXPECT_EQ(map.Find(3), nullptr);
        EXPECT_EQ(map.Capacity(), 8);
    }
    // The callback is static and would outlast the map. The map has already gone by now, and being
    // cleared it had nothing left to report.
    CallbackMap::ms_deleteCallback = nullptr;
    // In order: the value 3 had before its replacement, the removed 4, then the new value of 3 at
    // the clear.
    const std::vector<std::pair<int32_t, int*>> expected = {{3, &g_dummy[0]}, {4, &g_dummy[1]}, {3, &g_dummy[2]}};
    EXPECT_EQ(g_deleted, expected);
}

TEST(HashMap, RebuildToASmallerCapacityKeepsEveryEntry)
{
    CPtrMap<int*, int*> map(64);
    for (int i = 0; i < 5; ++i) map.Insert(&g_dummy[i], &g_dummy[i]);
    map.Rebuild(16);
    EXPECT_EQ(map.Capacity(), 16);
    EXPECT_EQ(map.GrowThreshold(), 9);
    EXPECT_EQ(map.Used(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_NE(map.Find(&g_dummy[i]), nullptr);
}

TEST(HashKeys, IntAndPointerHashesWrapIn32Bits)
{
    EXPECT_EQ(Hash_Int(0), 1u);
    // The key is multiplied by 0x9E3779B1 and 1 is added, modulo 2 to the 32nd.
    EXPECT_EQ(Hash_Int(1), 0x9E3779B2u);
    EXPECT_EQ(Hash_Int(-1), uint32_t(0u - 0x9E3779B1u + 1u));
    // 0x1000 >> 6 is 64, and 64 * 7 + 1 is 449. The larger address below keeps only the low 32
    // bits of its result, which is 456.
    EXPECT_EQ(Hash_Pointer(reinterpret_cast<void*>(0x1000)), (0x1000u >> 6) * 7 + 1);
    EXPECT_EQ(Hash_Pointer(reinterpret_cast<void*>(uint64_t(0x7F0000001040))),
              uint32_t((uint64_t(0x7F0000001040) >> 6) * 7 + 1));
}

} // namespace
