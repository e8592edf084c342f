/*
 * Pins the checksum, hash and text comparison helpers to known values, so a change in their
 * results is noticed. The CRC functions leave out the final inversion of the standard CRC-32,
 * which is why the expected values are complements. The MurmurHash3 rows cover the seed, the
 * 4-byte blocks and the leftover tail bytes.
 */
#include <gtest/gtest.h>

#include "base/Checksum.h"

namespace {

TEST(Crc32, IsTheComplementOfTheStandardCrc)
{
    struct Row {
        const char* text;
        uint32_t crc;
    };
    // Standard CRC-32 values: "abc" 0x352441C2, "123456789" 0xCBF43926.
    for (const Row& row : {Row{"abc", 0xCADBBE3Du}, Row{"123456789", ~0xCBF43926u}, Row{"a", ~0xE8B7BE43u}}) {
        EXPECT_EQ(CRC32_String(row.text), row.crc) << row.text;
        EXPECT_EQ(CRC32_Buffer(row.text, int32_t(strlen(row.text))), row.crc) << row.text;
    }
}

TEST(Crc32, NothingToHashGivesAllOnes)
{
    // With no final inversion the all-ones starting value comes back unchanged. A null text and a
    // negative size both count as empty.
    EXPECT_EQ(CRC32_String(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_String(""), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_Buffer("abc", 0), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_Buffer("abc", -5), 0xFFFFFFFFu);
}

TEST(Crc32, HashesBytesPastAZero)
{
    const uint8_t bytes[] = {'a', 0, 'b'};
    // The buffer form goes by its size; the string form would stop at the zero.
    EXPECT_NE(CRC32_Buffer(bytes, 3), CRC32_String("a"));
    EXPECT_EQ(CRC32_Buffer(bytes, 1), CRC32_String("a"));
}

TEST(MurmurHash3, MatchesThePublishedX86With32BitSeedZero)
{
    struct Row {
        const char* text;
        uint32_t hash;
    };
    for (const Row& row : {Row{"", 0u}, Row{"hello", 0x248BFA47u},
                           Row{"The quick brown fox jumps over the lazy dog", 0x2E4FF723u}}) {
        EXPECT_EQ(Support_MurmurHash3String(row.text), row.hash) << row.text;
    }
}

TEST(MurmurHash3, TheSeedStartsTheHash)
{
    struct Row {
        const char* bytes;
        int32_t size;
        uint32_t seed;
        uint32_t hash;
    };
    // Sizes are passed explicitly so that four zero bytes can be hashed as one block. The 13-byte
    // row is three blocks and a tail of one byte.
    const Row rows[] = {
        {"", 0, 1, 0x514E28B7u},          {"", 0, 0xFFFFFFFFu, 0x81F16F39u},          {"\0\0\0\0", 4, 0, 0x2362F9DEu},
        {"aaaa", 4, 0x9747B28Cu, 0x5A97808Au}, {"Hello, world!", 13, 0x9747B28Cu, 0x24884CBAu},
    };
    for (const Row& row : rows) EXPECT_EQ(Support_MurmurHash3(row.bytes, row.size, row.seed), row.hash) << row.bytes << " " << row.seed;
}

TEST(MurmurHash3, EveryTailLengthChangesTheHash)
{
    // Lengths 4 to 7 leave tails of 0, 1, 2 and 3 bytes.
    EXPECT_NE(Support_MurmurHash3String("abcd"), Support_MurmurHash3String("abcde"));
    EXPECT_NE(Support_MurmurHash3String("abcde"), Support_MurmurHash3String("abcdef"));
    EXPECT_NE(Support_MurmurHash3String("abcdef"), Support_MurmurHash3String("abcdefg"));
}

TEST(StrEqual, ComparesWholeTexts)
{
    // A prefix is tried on either side, so stopping at the end of the shorter text would be
    // caught.
    EXPECT_FALSE(Support_StrEqual("a", "ab"));
    EXPECT_FALSE(Support_StrEqual("ab", "a"));
    EXPECT_TRUE(Support_StrEqual("", ""));
    EXPECT_TRUE(Support_StrEqual("speed", "speed"));
}

} // namespace
