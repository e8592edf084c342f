/*
 * Checks Base64 encoding and decoding, mostly through two helpers that size their buffers exactly
 * and prefill them with a marker byte. A missing zero at the end, or a marker that was
 * overwritten, shows where writing really stopped. Tests about short buffers and early stops call
 * the codec directly, since they need sizes the helpers would not choose. The error test uses a
 * fixture because it depends on global error flags.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "code/Code_Error.h"
#include "common/ConsoleCapture.h"
#include "run/Run_Main.h"

namespace {

std::string Encode(const std::string& bytes)
{
    // Each started group of 3 bytes takes 4 characters, plus one for the zero: 4 bytes give 4 * 2
    // + 1 = 9. The '#' fill makes a missing terminator show up.
    std::vector<char> out(4 * ((bytes.size() + 2) / 3) + 1, '#');
    EXPECT_TRUE(Base64_Encode(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()), out.data(), int32_t(out.size())));
    EXPECT_EQ(out.back(), '\0') << "terminator";
    return out.data();
}

std::string Decode(const char* text)
{
    const int32_t n = Base64_DecodedLength(text);
    std::vector<uint8_t> out(n + 1, 0xEE);
    Base64_Decode(text, n + 1, out.data(), true);
    EXPECT_EQ(out[n], 0) << "terminator after the " << n << " bytes";
    // Built from a range because decoded bytes may include zeros, where a C string would end.
    return std::string(out.begin(), out.begin() + n);
}

// RFC 4648, section 10.
const struct {
    const char* bytes;
    const char* text;
} kRfcVectors[] = {
    {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
};

TEST(Base64, RfcVectorsBothWays)
{
    for (const auto& row : kRfcVectors) {
        EXPECT_EQ(Encode(row.bytes), row.text);
        EXPECT_EQ(Decode(row.text), row.bytes) << row.text;
    }
}

TEST(Base64, EncodesEveryByteValueAndReadsItBack)
{
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(char(i));
    const std::string text = Encode(all);
    EXPECT_EQ(text.substr(0, 8), "AAECAwQF");
    // 256 bytes are 85 full groups and one byte over, so 0xFF alone becomes "/w==".
    EXPECT_EQ(text.substr(text.size() - 8), "/P3+/w==");
    EXPECT_EQ(Decode(text.c_str()), all);
}

TEST(Base64, DecodedLengthCountsTheLastGroupBeforeItsFill)
{
    // A lone character carries 6 bits, too few for a byte, so "Zm9vY" still counts 3. Two
    // characters carry 12 bits and give 1.
    const struct {
        const char* text;
        int32_t length;
    } rows[] = {
        {"", 0}, {"Zg==", 1}, {"Zm8=", 2}, {"Zm9v", 3}, {"Zm8", 2}, {"Zg", 1}, {"Z", 0}, {"Zm9vYmFy", 6}, {"Zm9vY", 3},
    };
    for (const auto& row : rows) EXPECT_EQ(Base64_DecodedLength(row.text), row.length) << row.text;
}

TEST(Base64, GroupWithOrWithoutFillDecodesTheSame)
{
    EXPECT_EQ(Decode("Zm8="), "fo");
    EXPECT_EQ(Decode("Zm8"), "fo");
}

TEST(Base64, DecodingStopsAtTheFirstCharacterOutsideTheAlphabet)
{
    // Skipping the odd character instead of stopping would give "foobar".
    for (const char* text : {"Zm9v YmFy", "Zm9v\nYmFy", "Zm9v=YmFy", "Zm9v*YmFy"}) {
        uint8_t out[16];
        std::memset(out, 0xEE, sizeof out);
        Base64_Decode(text, sizeof out, out, true);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "foo") << text;
    }
}

TEST(Base64, DecodingNeverWritesPastTheBuffer)
{
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // With the terminator one byte stays free: 2 bytes kept, zero in the third.
    Base64_Decode("Zm9vYmFy", 3, out, true);
    EXPECT_EQ(out[0], 'f');
    EXPECT_EQ(out[1], 'o');
    EXPECT_EQ(out[2], 0);
    EXPECT_EQ(out[3], 0xEE);

    std::memset(out, 0xEE, sizeof out);
    Base64_Decode("Zm9vYmFy", 3, out, false);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "foo");
    EXPECT_EQ(out[3], 0xEE);
}

class Base64Error : public testing::Test {
protected:
    void SetUp() override
    {
        // These flags are globals, so a value left by an earlier test would carry over.
        g_ErrorReportActive = g_ErrorPending = g_ErrorQuitting = g_ErrorOccurred = false;
        g_NoErrors = true;
    }
    void TearDown() override
    {
        g_NoErrors = false;
        g_ErrorQuitting = false;
        g_NewRoom = kNewRoomNone;
    }
};

TEST_F(Base64Error, TooSmallABufferRaisesAndWritesNothing)
{
    const uint8_t bytes[3] = {'f', 'o', 'o'};
    char out[5];
    std::memset(out, '#', sizeof out);
    ConsoleCapture capture;
    // "foo" needs 4 characters and a zero, so 4 is one short. The size in the message leaves the
    // zero out.
    EXPECT_FALSE(Base64_Encode(bytes, 3, out, 4));
    EXPECT_THAT(capture.Output(), testing::HasSubstr(
                                      "base64_encode:: error too small a buffer passed in to base64_encode, encoded size 4, buffer size 4\n"));
    EXPECT_EQ(std::string(out, 5), "#####");

    g_ErrorQuitting = false;
    EXPECT_TRUE(Base64_Encode(bytes, 3, out, 5));
    EXPECT_STREQ(out, "Zm9v");
}

} // namespace
