/*
 * Exercises the UTF-8 primitives (decode, encode, length, search, comparison, whitespace), the
 * expansion of numbered brace placeholders and the seeded 64-bit random helper. Several tests walk
 * a local table of rows and print the row's input when it fails. Expansion goes through one helper
 * that copies the allocated result into a std::string and frees it, so the expectations compare
 * plain strings.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Common.h"
#include "base/Text_UTF8.h"
#include "platform/MemoryManager.h"

namespace {

// The pointers in texts borrow from arguments, which outlives the call. The expander returns a
// block the caller must free, hence the copy before MEM_FREE.
std::string Expand(const char* format, const std::vector<std::string>& arguments, bool escapes)
{
    std::vector<const char*> texts;
    for (const std::string& a : arguments) texts.push_back(a.c_str());
    char* made = String_ExpandPlaceholders(format, texts.data(), int32_t(texts.size()), escapes);
    std::string out = made;
    MEM_FREE(made);
    return out;
}

// For "\x80\x41" the lead gives (0x80 & 0x1F) << 6 = 0 and the next byte 0x41 & 0x3F = 1, so the
// result is 1 after two bytes. The empty row does step over its terminator, so a loop has to stop
// on code point 0.
TEST(TextUTF8, DecodesByTheLeadByteAndStopsAtTheTerminator)
{
    const struct {
        const char* text;
        uint32_t codePoint;
        int advance;
    } rows[] = {
        {"\xC3\xA9x", 0xE9, 2},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\x80\x41", (0x80 & 0x1F) << 6 | 0x01, 2}, // a stray continuation starts a two-byte character
        {"\xE2\x82", (0x2 << 6) | 0x02, 2},         // cut short: the terminator is not passed
        {"", 0, 1},
    };
    for (const auto& row : rows) {
        const char* p = row.text;
        const uint32_t cp = UTF8_DecodeChar(&p);
        EXPECT_EQ(p - row.text, row.advance) << row.text;
        EXPECT_EQ(cp, row.codePoint) << row.text;
    }
}

TEST(TextUTF8, EncodesEveryCodePointWithoutRefusing)
{
    const struct {
        uint32_t codePoint;
        std::string bytes;
    } rows[] = {{0x41, "A"}, {0xE9, "\xC3\xA9"}, {0x20AC, "\xE2\x82\xAC"}, {0x1F600, "\xF0\x9F\x98\x80"}, {0xD800, "\xED\xA0\x80"}};
    for (const auto& row : rows) {
        char out[4];
        const int n = UTF8_EncodeToBuffer(out, row.codePoint);
        EXPECT_EQ(std::string(out, size_t(n)), row.bytes) << row.codePoint;
    }
}

TEST(TextUTF8, LengthsSearchesAndComparisons)
{
    EXPECT_EQ(UTF8_Length(""), 0);
    EXPECT_EQ(UTF8_Length("h\xC3\xA9llo"), 5);
    EXPECT_EQ(UTF8_Length(std::string(1000, 'a').c_str()), 1000);
    // Continuation bytes are not counted: a, b and the lead byte 0xE2 make 3, and the forty stray
    // bytes add nothing.
    EXPECT_EQ(UTF8_Length(("ab" + std::string(40, '\xA9') + "\xE2\x82\xAC").c_str()), 3);
    const char* path = "dir/sub\\file.txt";
    EXPECT_EQ(UTF8_FindLastOf(path, '\\', '/'), path + 7);
    const char* archive = "archive.tar.gz";
    EXPECT_EQ(UTF8_FindLastOf(archive, '.', '.'), archive + 11);
    EXPECT_EQ(UTF8_FindLastOf("plain", '/', '\\'), nullptr);
    EXPECT_EQ(UTF8_CompareN("abc", "abd", 2), 0);
    EXPECT_LT(UTF8_CompareN("abc", "abd", 3), 0);
    EXPECT_EQ(UTF8_CompareN("abc", "axx", 0), 0);
    EXPECT_EQ(UTF8_CompareNoCase("ABC", "abc"), 0);
    EXPECT_NE(UTF8_CompareNoCase("ABC", "abd"), 0);
}

TEST(TextUTF8, WhitespaceSet)
{
    const struct {
        const char* text;
        bool space;
    } rows[] = {{"\xE2\x80\x8B", true}, {"\xEF\xBB\xBF", true}, {" ", true}, {"\t", true}, {"\xC2\xA0", true},
                {"", false},           {"\x0E", false},          {"a", false}, {"\xE2\x80\x8E", false}};
    for (const auto& row : rows) EXPECT_EQ(UTF8_IsWhitespace(row.text), row.space) << row.text;
}

TEST(TextUTF8, PlaceholdersAreReplacedEverywhereAndNeverRescanned)
{
    EXPECT_EQ(Expand("{0}-{1}-{0}", {"x", "y"}, true), "x-y-x");
    EXPECT_EQ(Expand("{{{0}}}", {"x"}, true), "{x}");
    EXPECT_EQ(Expand("{{{0}}}", {"x"}, false), "{{x}}");
    // Without escapes a doubled brace is kept whole: its inner brace starts
    // no placeholder.
    EXPECT_EQ(Expand("{{0}}", {"1"}, false), "{{0}}");
    EXPECT_EQ(Expand("{{0}}", {"1"}, true), "{0}");
    // The inserted "{1}" is not expanded again, and {2} stays as written because only two
    // arguments exist.
    EXPECT_EQ(Expand("{0}{2}", {"{1}", "y"}, true), "{1}{2}");
    EXPECT_EQ(Expand("keep {0}", {}, true), "keep {0}");
    std::vector<std::string> many;
    for (int i = 0; i < 1200; ++i) many.push_back("a" + std::to_string(i));
    EXPECT_EQ(Expand("<{1100}>", many, true), "<a1100>");
}

TEST(RandomInt64Mod, HasTheSignOfTheModulusAndStaysBelowIt)
{
    // A fixed seed makes a failing draw repeatable.
    Random_SetSeed(5);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(Random_Int64Mod(1), 0);
        const int64_t r = Random_Int64Mod(-3);
        EXPECT_TRUE(r <= 0 && r > -3) << r;
    }
}

} // namespace
