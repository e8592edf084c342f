// The game's string constants: made once before the program starts, shared
// by every copy, never freed while the program runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/Wendrake_Strings.h"

namespace wendrake_strings {

using wendrake::Value;

TEST(GameStrings, AConstantKeepsItsTextThroughCopiesAndReleases)
{
    const RefString* record = wendrake::str::WALL_CLING.v.str;
    {
        std::vector<Value> copies(1000, wendrake::str::WALL_CLING);
        EXPECT_EQ(record->refCount, 1001);
    }
    EXPECT_EQ(record->refCount, 1);
    EXPECT_STREQ(Value_GetStringText(&wendrake::str::WALL_CLING.v), "WALL_CLING");
    EXPECT_EQ(record->length, REFSTRING_STATIC | uint32_t(std::string("WALL_CLING").size()));
}

TEST(GameStrings, EqualTextsCompareEqualWhateverTheirRecord)
{
    Value made;
    Value_InitStringCopy(&made.v, "IDLE");
    EXPECT_TRUE(wendrake::Same(wendrake::str::IDLE, made));
    EXPECT_FALSE(wendrake::Same(wendrake::str::IDLE, wendrake::str::RUN));
    EXPECT_FALSE(wendrake::Same(wendrake::str::IDLE, Value(0.0)));
}

} // namespace wendrake_strings
