/*
 * Checks the conversions between numbers and text in both directions, mostly with tables of input
 * and expected output. The parse functions report success by their return value but write the
 * number they got as far as reading even when they fail, so the tables check both. How text after
 * the number is treated depends on the global g_StrictNumberParsing, which the table rows set
 * before each call.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "code/Code_NumberText.h"

namespace {

// Restores the parsing mode whatever a test sets.
class NumberTextTest : public testing::Test {
protected:
    // Sets strict mode outright instead of saving the old value, so strict is the mode the other
    // tests rely on.
    void TearDown() override { g_StrictNumberParsing = true; }
};

std::string RealText(double value)
{
    char text[kRealTextSize];
    const int32_t length = Real_ToText(value, text);
    // The returned length leaves out the terminating zero.
    EXPECT_EQ(size_t(length), std::strlen(text));
    return text;
}

struct RealTextCase {
    double value;
    const char* text;
};

TEST(RealText, IntegersPrintWithoutDecimalsAndOthersWithTwo)
{
    // Whole numbers that fit an int64 print as integers, so -0.0 loses its sign and -2^63 still
    // has no decimals. The double nearest to 0.005 lies slightly above it, which is why it rounds
    // up to 0.01.
    const RealTextCase cases[] = {
        {3.0, "3"},
        {3.14159, "3.14"},
        {0.005, "0.01"},
        {-0.0, "0"},
        {1e15, "1000000000000000"},
        {-2.5, "-2.50"},
        {-9223372036854775808.0, "-9223372036854775808"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const RealTextCase& c : cases) EXPECT_EQ(RealText(c.value), c.text) << c.value;
}

TEST(RealText, RealsBeyondInt64PrintWithTwoDecimals)
{
    EXPECT_EQ(RealText(1e20), "100000000000000000000.00");
    // 2^63 is integral but one past the largest int64.
    EXPECT_EQ(RealText(9223372036854775808.0), "9223372036854775808.00");
    EXPECT_EQ(RealText(-1e19), "-10000000000000000000.00");
}

TEST(RealText, IgnoresTheProcessLocale)
{
    // A locale with a decimal comma, when the machine has one.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // Copied, because the next setlocale call may overwrite the text the pointer refers to.
    const std::string saved = previous != nullptr ? previous : "C";
    const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    EXPECT_EQ(RealText(1.5), "1.50");
    double parsed = 0;
    EXPECT_TRUE(String_ParseNumber("1.5", &parsed));
    EXPECT_EQ(parsed, 1.5);
    std::setlocale(LC_NUMERIC, saved.c_str());
    // The checks above have run by now; the skip only reports that no decimal comma was in force.
    if (!switched) GTEST_SKIP() << "no de_DE locale installed; checked under C only";
}

struct ParseNumberCase {
    const char* text;
    bool strict;
    bool ok;
    // Expected in the output even where ok is false: "12abc" fails in strict mode and still gives
    // 12.
    double value;
};

TEST_F(NumberTextTest, ParseNumberTable)
{
    // Underscores count as separators after 0x and 0b, so 0x1F_FF is 0x1FFF, or 8191, but a
    // decimal number ends at one and "1_000" gives 1. Lenient mode forgives text after the number,
    // but not a missing number, as "0b2" shows.
    const ParseNumberCase cases[] = {
        {"12", true, true, 12},
        {"  -3.5", true, true, -3.5},
        {"+4", true, true, 4},
        {"12abc", true, false, 12},
        {"12abc", false, true, 12},
        {"12 ", true, false, 12},
        {"0x1F_FF", true, true, 8191},
        {"0x1f", true, true, 31},
        {"0b1010_1010", true, true, 170},
        {"0b1__1", true, true, 3},
        {"0x", true, false, 0},
        {"0b2", false, false, 0},
        {"0x1F_", true, true, 31},
        {"0x1Fg", true, false, 31},
        {"0x1Fg", false, true, 31},
        {"1_000", true, false, 1},
        {"1_000", false, true, 1},
        {"ref 7", true, true, 7},
        {"ref sprite 7", true, false, 0},
        {"REF 7", true, false, 0},
        {"abc", false, false, 0},
        {"", false, false, 0},
    };
    for (const ParseNumberCase& c : cases) {
        g_StrictNumberParsing = c.strict;
        // No row expects -1, so a parse that left the output alone would fail.
        double value = -1;
        EXPECT_EQ(String_ParseNumber(c.text, &value), c.ok) << c.text << " strict " << c.strict;
        EXPECT_EQ(value, c.value) << c.text << " strict " << c.strict;
    }
}

struct ParseIntCase {
    const char* text;
    bool strict;
    bool ok;
    int64_t value;
};

TEST_F(NumberTextTest, ParseInt64Table)
{
    // Unlike the parser for reals, this one accepts underscores in decimal numbers, so "1_000" is
    // 1000. It stops at a decimal point, which gives 1 for "1.5".
    const ParseIntCase cases[] = {
        {"1_000", true, true, 1000},
        {"-42", true, true, -42},
        {" 7", true, true, 7},
        {"9223372036854775807", true, true, INT64_MAX},
        {"0x7FFF_FFFF_FFFF_FFFF", true, true, INT64_MAX},
        {"0b11", true, true, 3},
        {"12abc", true, false, 12},
        {"12abc", false, true, 12},
        {"1.5", true, false, 1},
        {"-", false, false, 0},
        {"x", false, false, 0},
    };
    for (const ParseIntCase& c : cases) {
        g_StrictNumberParsing = c.strict;
        int64_t value = -1;
        EXPECT_EQ(String_ParseInt64(c.text, &value), c.ok) << c.text << " strict " << c.strict;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST_F(NumberTextTest, ParseInt32AlwaysNeedsTheWholeText)
{
    // Lenient mode must make no difference here: "12abc" fails in both modes, though 12 is
    // written.
    for (const bool strict : {true, false}) {
        g_StrictNumberParsing = strict;
        int32_t value = -1;
        EXPECT_FALSE(String_ParseInt32("12abc", &value));
        EXPECT_EQ(value, 12);
        EXPECT_TRUE(String_ParseInt32("0x1F", &value));
        EXPECT_EQ(value, 31);
        EXPECT_TRUE(String_ParseInt32("-2_147_483_648", &value));
        EXPECT_EQ(value, INT32_MIN);
    }
}

struct ParseBoolCase {
    const char* text;
    bool ok;
    bool value;
};

TEST_F(NumberTextTest, ParseBoolTable)
{
    // Words match in any case, but a space after them fails. Numbers are true only above one half:
    // 0.6 is true and 0.5 is false.
    const ParseBoolCase cases[] = {
        {"TRUE", true, true},   {"true", true, true},  {"False", true, false}, {"0.6", true, true},
        {"0.5", true, false},   {"1", true, true},     {"yes", false, false},  {"", false, false},
        {"true ", false, false},
    };
    for (const ParseBoolCase& c : cases) {
        // Starts as the opposite of the expected value, so a match proves that the output was
        // written, on failure too.
        bool value = !c.value;
        EXPECT_EQ(String_ParseBool(c.text, &value), c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST(IntText, DigitsInTheRadix)
{
    // Large enough for radix 2, where an int64 can take 64 digits, a sign and the terminating
    // zero.
    char buffer[80];
    EXPECT_STREQ(Int_ToString(255, buffer, 16), "ff");
    // A negative number is a minus sign and its magnitude in the radix, not its two's complement
    // bits.
    EXPECT_STREQ(Int_ToString(-5, buffer, 2), "-101");
    EXPECT_STREQ(Int_ToString(INT64_MIN, buffer, 10), "-9223372036854775808");
    EXPECT_EQ(Int64_ToText(-12, buffer), 3);
    EXPECT_STREQ(buffer, "-12");
}

} // namespace
