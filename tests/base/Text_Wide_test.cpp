#include <gtest/gtest.h>

#include <string>

#include "base/Text_Wide.h"
#include "platform/MemoryManager.h"

namespace {

TEST(TextWide, NarrowCopyKeepsTheLowByteOfEachCharacter)
{
    struct Row {
        const char16_t* wide;
        std::string narrow;
    };
    const Row rows[] = {
        {u"-game", "-game"},
        {u"", ""},
        {u"\u00E9t\u00E9", "\xE9t\xE9"}, // Latin-1 range: the same byte
        {u"\u0141x", "\x41x"},            // beyond it: only the low byte
    };
    for (const Row& row : rows) {
        char* text = Text_WideToNarrow(row.wide);
        EXPECT_EQ(std::string(text), row.narrow);
        MemoryManager_Free(text);
    }
}

} // namespace
