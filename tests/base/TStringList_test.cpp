// The line list of text calls: lines in text order, and clearing that frees
// what the list holds once and leaves it ready to be filled again.
#include <gtest/gtest.h>

#include "base/TStringList.h"
#include "platform/MemoryManager.h"

namespace {

// A buffer of "ab\0c\0" as a builder would leave it, with two lines.
void FillTwoLines(TStringList* list)
{
    auto* buffer = static_cast<uint32_t*>(MEM_ALLOC(5 * sizeof(uint32_t)));
    const uint32_t text[] = {'a', 'b', 0, 'c', 0};
    for (int i = 0; i < 5; ++i) buffer[i] = text[i];
    list->codePoints = buffer;
    TStringList_Append(list, {nullptr, buffer, 1.0f, 0.0f, 0.0f, 12.0f, 0, 1});
    TStringList_Append(list, {nullptr, buffer + 3, 2.0f, 10.0f, 0.0f, 6.0f, 1, 1});
}

void ExpectEmpty(const TStringList& list)
{
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.codePoints, nullptr);
}

TEST(TStringList, LinesComeBackInTextOrder)
{
    TStringList list;
    FillTwoLines(&list);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(TStringList_GetLine(&list, 0)->text[0], uint32_t('a'));
    EXPECT_EQ(TStringList_GetLine(&list, 1)->text[0], uint32_t('c'));
    EXPECT_FLOAT_EQ(TStringList_GetLine(&list, 1)->yOffset, 10.0f);
    EXPECT_EQ(TStringList_GetLine(&list, 1), list.last);
    EXPECT_EQ(TStringList_GetLine(&list, 1)->next, nullptr);
    EXPECT_EQ(TStringList_GetLine(&list, 2), nullptr);
    TStringList_Clear(&list);
}

TEST(TStringList, ClearingEmptiesOnceAndRefillingStartsAfresh)
{
    TStringList never;
    TStringList_Clear(&never);
    ExpectEmpty(never);

    // A buffer and no lines: what an empty string leaves.
    TStringList bufferOnly;
    bufferOnly.codePoints = static_cast<uint32_t*>(MEM_ALLOC(sizeof(uint32_t)));
    TStringList_Clear(&bufferOnly);
    ExpectEmpty(bufferOnly);

    TStringList list;
    FillTwoLines(&list);
    TStringList_Clear(&list);
    ExpectEmpty(list);
    // A second clear finds nothing left to free.
    TStringList_Clear(&list);
    ExpectEmpty(list);

    // last still points at a freed record; append must not follow it.
    TStringLine* line = TStringList_Append(&list, {nullptr, nullptr, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0});
    EXPECT_EQ(list.first, line);
    EXPECT_EQ(list.last, line);
    EXPECT_EQ(list.count, 1);
    TStringList_Clear(&list);
}

} // namespace
