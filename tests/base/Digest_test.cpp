/*
 * Runs MD5 and SHA-1 against the test suites of their RFCs, feeding each message whole and in
 * pieces to show that the split does not affect the digest. The helpers take a context through
 * init, updates and final, then turn the digest into hex text for comparison. The last tests cover
 * SHA-1's state after final: a repeated final is harmless, but more data or too long a message
 * marks the context as corrupted.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/Digest.h"

namespace {

// Digest bytes as hex text, in the case each test suite prints.
std::string Hex(const uint8_t* bytes, size_t count, const char* format)
{
    std::string hex;
    // Two digits and the zero that snprintf adds.
    char digits[3];
    for (size_t k = 0; k < count; ++k) {
        std::snprintf(digits, sizeof(digits), format, bytes[k]);
        hex += digits;
    }
    return hex;
}

std::string Md5Hex(const Md5Context& context) { return Hex(context.digest, 16, "%02x"); }

// H0 to H4 written big-endian.
std::string Sha1Hex(const Sha1Context& context)
{
    uint8_t bytes[20];
    // Shifts the highest byte of each word out first: k = 5 takes hash[1] >> 16, its second byte.
    for (int k = 0; k < 20; ++k) bytes[k] = uint8_t(context.hash[k / 4] >> (24 - 8 * (k % 4)));
    return Hex(bytes, 20, "%02X");
}

// The last piece may be shorter: 10 bytes in chunks of 7 go in as 7 and 3. An empty message makes
// no update call at all. The chunk must not be 0, or the loop would never advance.
std::string Md5Of(const std::string& message, size_t chunk)
{
    Md5Context context;
    Md5_Init(&context);
    for (size_t at = 0; at < message.size(); at += chunk) {
        Md5_Update(&context, message.data() + at, uint32_t(std::min(chunk, message.size() - at)));
    }
    Md5_Final(&context);
    return Md5Hex(context);
}

// Repeating feeds the message again into the same context, so a long input needs no long string.
std::string Sha1Of(const std::string& message, size_t chunk, int repeat = 1)
{
    Sha1Context context;
    Sha1_Init(&context);
    for (int r = 0; r < repeat; ++r) {
        for (size_t at = 0; at < message.size(); at += chunk) {
            Sha1_Update(&context, message.data() + at, uint32_t(std::min(chunk, message.size() - at)));
        }
    }
    EXPECT_EQ(Sha1_Final(&context), 1);
    return Sha1Hex(context);
}

struct DigestRow {
    std::string message;
    const char* digest;
};

TEST(Md5, MatchesTheRfc1321TestSuiteInOneOrManyUpdates)
{
    const DigestRow rows[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const DigestRow& row : rows) {
        // 1000 exceeds the length of these messages, so each goes in as one update. With 7, pieces
        // straddle the 64-byte block boundary in the 80-byte row.
        EXPECT_EQ(Md5Of(row.message, 1000), row.digest) << row.message;
        EXPECT_EQ(Md5Of(row.message, 1), row.digest) << row.message;
        EXPECT_EQ(Md5Of(row.message, 7), row.digest) << row.message;
    }
}

TEST(Sha1, MatchesTheRfc3174TestSuiteInOneOrManyUpdates)
{
    EXPECT_EQ(Sha1Of("", 1), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    for (size_t chunk : {size_t(1), size_t(13), size_t(100)}) {
        EXPECT_EQ(Sha1Of("abc", chunk), "A9993E364706816ABA3E25717850C26C9CD0D89D");
        // These 56 bytes leave no room in the block for the padding byte and the 8-byte length, so
        // final needs a second block.
        EXPECT_EQ(Sha1Of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", chunk),
                  "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
    }
    EXPECT_EQ(Sha1Of(std::string(1000000, 'a'), 4096), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
    // 20 * 32 = 640 bytes fill exactly ten blocks, so the last block hashed is padding alone.
    EXPECT_EQ(Sha1Of("01234567012345670123456701234567", 32, 20), "DEA356A2CDDD90C7A7ECEDC5EBB563934F460452");
}

TEST(Sha1, SecondFinalReturnsOneAndKeepsTheDigest)
{
    Sha1Context context;
    Sha1_Init(&context);
    Sha1_Update(&context, "abc", 3);
    EXPECT_EQ(Sha1_Final(&context), 1);
    const std::string first = Sha1Hex(context);
    // Padding the finished state again would change the digest, so the second call has to leave it
    // alone.
    EXPECT_EQ(Sha1_Final(&context), 1);
    EXPECT_EQ(Sha1Hex(context), first);
    EXPECT_EQ(first, "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(Sha1, UpdateAfterFinalCorruptsTheContext)
{
    Sha1Context context;
    Sha1_Init(&context);
    Sha1_Update(&context, "abc", 3);
    Sha1_Final(&context);
    Sha1_Update(&context, "abc", 0); // nothing to add: no harm
    EXPECT_FALSE(context.corrupted);
    Sha1_Update(&context, "d", 1);
    EXPECT_TRUE(context.corrupted);
    // The corrupted flag outlasts the update that set it and makes final report failure, although
    // the earlier final succeeded.
    EXPECT_EQ(Sha1_Final(&context), 0);
}

TEST(Sha1, MessageOf2To64BitsCorruptsTheContext)
{
    Sha1Context context;
    Sha1_Init(&context);
    // The bit count is set by hand after Sha1_Init, as really hashing 2^61 bytes is not practical.
    // The first of the two bytes adds 8 bits, which wraps the low word to 0 and carries into the
    // high word, which wraps too.
    context.lengthLow = 0xFFFFFFF8u; // one byte short of the limit
    context.lengthHigh = 0xFFFFFFFFu;
    Sha1_Update(&context, "ab", 2);
    EXPECT_TRUE(context.corrupted);
    EXPECT_EQ(Sha1_Final(&context), 0);
}

} // namespace
