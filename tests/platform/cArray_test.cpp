/*
 * Pins down how two families of arrays size themselves and who frees what they hold. The slot
 * arrays have a length set from outside, start their slots as nullptr and, in the owning variants,
 * release an element when its slot is dropped. The growable arrays append and enlarge their
 * capacity by a fixed rule, and their text variant frees just what the memory manager handed out.
 * Releases are observed through a log of destroyed ids, so their order is checked too.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/GuardedPage.h"
#include "platform/cARRAY_MEMORY.h"
#include "platform/cArray.h"

namespace {

// Writes its id to a shared log when destroyed. The log is borrowed and must outlive the array
// that owns these objects.
struct LoggedDestruction {
    LoggedDestruction(std::vector<int>* log, int id) : log(log), id(id) {}
    ~LoggedDestruction() { log->push_back(id); }
    std::vector<int>* log;
    int id;
};

TEST(cArray, SetLengthAddsEmptySlots)
{
    int a = 0;
    cArray<int*> array;
    array.SetLength(3);
    EXPECT_EQ(array.Length(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(array[i], nullptr);
    array[1] = &a;
    // Growing from 3 to 6 has to carry the old slots over and clear just the new ones.
    array.SetLength(6);
    EXPECT_EQ(array[1], &a);
    for (int i = 3; i < 6; ++i) EXPECT_EQ(array[i], nullptr);
}

TEST(cArray, DeleteElementOutsideTheSlotsFailsAndChangesNothing)
{
    int a = 0;
    cArray<int*> array;
    EXPECT_FALSE(array.DeleteElement(0)); // no slot array yet
    array.SetLength(2);
    array[1] = &a;
    EXPECT_FALSE(array.DeleteElement(2));
    EXPECT_FALSE(array.DeleteElement(-1));
    EXPECT_EQ(array[1], &a);
    EXPECT_EQ(array.Length(), 2);
    EXPECT_TRUE(array.DeleteElement(1));
    EXPECT_EQ(array[1], nullptr);
}

TEST(cArray, OwningArrayDeletesTheElementsItDrops)
{
    std::vector<int> destroyed;
    {
        cOwningArrayDelete<LoggedDestruction*> array;
        array.SetLength(4);
        for (int i = 0; i < 4; ++i) array[i] = new LoggedDestruction(&destroyed, i);
        array.SetLength(2); // shrinking releases slots 2 and 3
        EXPECT_EQ(destroyed, (std::vector<int>{2, 3}));
        // Setting the length it already has must release nothing, so the log stays at two entries.
        array.SetLength(2);
        EXPECT_EQ(destroyed.size(), 2u);
        EXPECT_TRUE(array.DeleteElement(0));
        EXPECT_EQ(array[0], nullptr);
        EXPECT_EQ(destroyed, (std::vector<int>{2, 3, 0}));
        array.SetLength(3);
        // Slot 0 is empty and slot 1 still holds id 1, so the destructor adds 1 and then 7; the
        // nullptr adds no entry.
        array[2] = new LoggedDestruction(&destroyed, 7);
    } // the destructor clears in index order
    EXPECT_EQ(destroyed, (std::vector<int>{2, 3, 0, 1, 7}));
}

TEST(cArray, ClearAndSetLengthZeroDropTheSlotArray)
{
    std::vector<int> destroyed;
    cOwningArrayDelete<LoggedDestruction*> array;
    array.SetLength(2);
    array[0] = new LoggedDestruction(&destroyed, 0);
    array[1] = new LoggedDestruction(&destroyed, 1);
    array.Clear();
    EXPECT_EQ(array.Length(), 0);
    EXPECT_EQ(destroyed, (std::vector<int>{0, 1}));
    // Slot 0 is out of range again after the clear, as it was before the first SetLength.
    EXPECT_FALSE(array.DeleteElement(0));

    array.SetLength(1);
    array[0] = new LoggedDestruction(&destroyed, 5);
    array.SetLength(0);
    EXPECT_EQ(destroyed, (std::vector<int>{0, 1, 5}));
    EXPECT_FALSE(array.DeleteElement(0));
}

TEST(cArray, FreeingArrayReleasesThroughTheMemoryManager)
{
    cOwningArrayFree<char*> array;
    array.SetLength(2);
    // The texts must come from the memory manager, since this variant gives them back to it rather
    // than calling delete.
    array[0] = MemoryManager_StrDup("room0");
    array[1] = MemoryManager_StrDup("room1");
    EXPECT_TRUE(array.DeleteElement(0));
    EXPECT_EQ(array[0], nullptr);
    EXPECT_STREQ(array[1], "room1");
}

TEST(GrowableArray, GrowsByHalfPlusOneWhenFull)
{
    cARRAY_STRUCTURE<int32_t> array;
    EXPECT_EQ(array.Capacity(), 8);
    EXPECT_EQ(array.Length(), 0);
    std::vector<int32_t> capacities;
    for (int32_t i = 0; i < 40; ++i) {
        array.Append(i * 10);
        // Notes a capacity when it differs from the last one noted, which leaves the sequence of
        // growth steps.
        if (capacities.empty() || capacities.back() != array.Capacity()) capacities.push_back(array.Capacity());
    }
    // A full array goes to its capacity plus half of it, rounded down, plus one: 8+4+1 = 13,
    // 13+6+1 = 20, 20+10+1 = 31, 31+15+1 = 47.
    EXPECT_EQ(capacities, (std::vector<int32_t>{8, 13, 20, 31, 47}));
    EXPECT_EQ(array.Length(), 40);
    for (int32_t i = 0; i < 40; ++i) ASSERT_EQ(array[i], i * 10);
}

TEST(GrowableArray, NinthAppendGrowsCapacityEightToThirteen)
{
    cARRAY_STRUCTURE<void*> array;
    for (int i = 0; i < 8; ++i) array.Append(nullptr);
    EXPECT_EQ(array.Capacity(), 8);
    array.Append(nullptr);
    EXPECT_EQ(array.Capacity(), 13);
}

// The added one is what lets a capacity of zero grow at all: 0+0+1 = 1, then 1+0+1 = 2, then 2+1+1
// = 4.
TEST(GrowableArray, EmptyArrayGrowsFromZero)
{
    cARRAY_STRUCTURE<int32_t> array(0);
    array.Append(1);
    EXPECT_EQ(array.Capacity(), 1);
    array.Append(2);
    EXPECT_EQ(array.Capacity(), 2);
    array.Append(3);
    EXPECT_EQ(array.Capacity(), 4);
    EXPECT_EQ(array[2], 3);
}

// Also where any read in front of the text would fault.
TEST(TextArray, TextsOutsideTheManagersBlocksAreLeftAlone)
{
    static char gameDataText[] = "spr_player"; // as if inside the loaded data file
    GuardedText atAPageStart("spr_player");
    ASSERT_NE(atAPageStart.Text(), nullptr);
    for (char* text : {gameDataText, atAPageStart.Text()}) {
        cARRAY_MEMORY<char*> names;
        names.Append(text);
        names.FreeElements();
        EXPECT_EQ(names.Length(), 0);
        EXPECT_STREQ(text, "spr_player");
    }
}

} // namespace
