/*
 * Checks a growable byte stream and the function that inflates zlib data out of one. The stream
 * keeps one position for reading and writing, so tests rewind with Seek before they read back what
 * they wrote. GetSize reports the buffer's size, which can exceed the bytes written once the
 * buffer has doubled. The inflate tests build their input with Compress and WriteCompressed,
 * rewind it, and compare the returned stream and the console text.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "common/ConsoleCapture.h"
#include "platform/MemoryManager.h"
#include "support/Support_Stream.h"

namespace {

// ToHex allocates the text and the caller frees it. It leaves null when no bytes lie before the
// position, which becomes "<null>" so that rows can compare plain strings.
std::string Hex(const CStream& stream)
{
    char* text = nullptr;
    stream.ToHex(&text);
    if (text == nullptr) return "<null>";
    std::string out = text;
    MemoryManager_Free(text);
    return out;
}

// Reads the whole buffer from its start, whatever the position was, and leaves the position at the
// end. After a doubling the result would include the spare bytes behind the data.
std::vector<uint8_t> Bytes(CStream& stream)
{
    std::vector<uint8_t> out(size_t(stream.GetSize()));
    stream.Seek(0, 0);
    out.resize(size_t(stream.ReadBytes(out.data(), int(out.size()))));
    return out;
}

TEST(Stream, EmptyStreamGrowsToFitThenDoubles)
{
    CStream stream(0);
    EXPECT_EQ(stream.GetSize(), 0);
    stream.WriteInt32(1);
    EXPECT_EQ(stream.GetSize(), 4);
    stream.WriteInt32(2);
    EXPECT_EQ(stream.GetSize(), 8);
    stream.WriteInt64(3);
    // Eight bytes at position 8 need 16, which doubling the size of 8 gives exactly.
    EXPECT_EQ(stream.GetSize(), 16);
    stream.WriteInt32(4);
    // Four bytes at position 16 need 20, so the size doubles from 16 to 32. The position below
    // shows the 20 bytes really written.
    EXPECT_EQ(stream.GetSize(), 32);
    EXPECT_EQ(stream.Seek(0, 1), 20);
}

TEST(Stream, ValuesAreWrittenLittleEndian)
{
    struct Row {
        // A lambda without captures converts to a plain function pointer, so each row can carry
        // its own write.
        void (*write)(CStream&);
        const char* hex;
    };
    // A string is an int32 byte count followed by its bytes without a terminator: "ab" gives
    // 02000000 then 6162. Null and the empty text both write a zero count, while AppendBytes
    // writes bare bytes and returns how many it took.
    const Row rows[] = {
        {[](CStream& s) { s.WriteInt32(1); }, "01000000"},
        {[](CStream& s) { s.WriteInt32(-2); }, "FEFFFFFF"},
        {[](CStream& s) { s.WriteInt64(0x0102030405060708); }, "0807060504030201"},
        {[](CStream& s) { s.WriteDouble(1.0); }, "000000000000F03F"},
        {[](CStream& s) { s.WriteString("ab"); }, "020000006162"},
        {[](CStream& s) { s.WriteString(nullptr); }, "00000000"},
        {[](CStream& s) { s.WriteString(""); }, "00000000"},
        {[](CStream& s) { EXPECT_EQ(s.AppendBytes("xyz", 3), 3); }, "78797A"},
        {[](CStream& s) { EXPECT_EQ(s.AppendBytes("xyz", 0), 0); }, "<null>"},
        {[](CStream& s) { EXPECT_EQ(s.AppendBytes(nullptr, 3), 0); }, "<null>"},
    };
    for (const Row& row : rows) {
        // Two bytes are too few for any row that writes, so each of those also goes through
        // growth.
        CStream stream(2);
        row.write(stream);
        EXPECT_EQ(Hex(stream), row.hex);
    }
}

TEST(Stream, WrittenValuesReadBack)
{
    // The four values take 4 + 8 + 8 + 9 = 29 bytes, so the 16-byte buffer has to grow between
    // writes without losing the earlier ones.
    CStream stream(16);
    stream.WriteInt32(-7);
    stream.WriteInt64(INT64_MIN);
    stream.WriteDouble(-0.125);
    stream.WriteString("hello");
    stream.Seek(0, 0);
    EXPECT_EQ(stream.ReadInt32(), -7);
    EXPECT_EQ(stream.ReadInt64(), INT64_MIN);
    EXPECT_EQ(stream.ReadDouble(), -0.125);
    char* text = nullptr;
    stream.ReadString(&text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "hello");
    MemoryManager_Free(text);
}

TEST(Stream, ReadsAtTheEndGiveZeroAndStay)
{
    CStream stream(0);
    // The first write makes the buffer exactly 4 bytes long, so position 4 is its end, with no
    // spare bytes to read.
    stream.WriteInt32(5);
    EXPECT_EQ(stream.ReadInt32(), 0);
    EXPECT_EQ(stream.ReadInt64(), 0);
    EXPECT_EQ(stream.ReadDouble(), 0.0);
    // Starts as a non-null value to prove that ReadString stores null itself and does not just
    // leave the pointer alone.
    char* text = reinterpret_cast<char*>(1);
    stream.ReadString(&text);
    EXPECT_EQ(text, nullptr);
    uint8_t byte;
    EXPECT_EQ(stream.ReadBytes(&byte, 1), 0);
    EXPECT_EQ(stream.Seek(0, 1), 4);
    // Seek accepts a position before the start and does not clamp it. Reading there gives zero and
    // does not move the position.
    stream.Seek(-3, 0);
    EXPECT_EQ(stream.ReadInt32(), 0); // before the start: nothing to read
    EXPECT_EQ(stream.Seek(0, 1), -3);
}

TEST(Stream, ReadsNearTheEndTakeOnlyTheBytesLeft)
{
    CStream stream(0);
    stream.FromHex("AABB0102");
    stream.Seek(2, 0);
    // Only 01 and 02 are left. They fill the low bytes and the missing high ones count as zero,
    // giving 0x00000201.
    EXPECT_EQ(stream.ReadInt32(), 0x0201);
    EXPECT_EQ(stream.Seek(0, 1), 4);
    stream.Seek(1, 0);
    uint8_t bytes[8] = {};
    // From position 1 the bytes BB 01 02 remain, so three of the eight asked for are copied and
    // counted.
    EXPECT_EQ(stream.ReadBytes(bytes, 8), 3);
    EXPECT_EQ(bytes[0], 0xBB);
    EXPECT_EQ(bytes[2], 0x02);
}

TEST(Stream, StringCountsFromCorruptDataStayInsideTheBuffer)
{
    struct Row {
        const char* hex;
        const char* text; // null: no text
    };
    // A count is cut down to the bytes that follow it. Zero and negative counts give null, but a
    // positive count with nothing behind it gives an empty text: 0300 is read as 3 with its high
    // bytes zero.
    const Row rows[] = {
        {"00000000", nullptr},
        {"0A000000616263", "abc"},     // count 10, 3 bytes there
        {"FFFFFF7F6162", "ab"},        // count INT32_MAX
        {"FEFFFFFF616263", nullptr},   // negative count
        {"0300", ""},                  // the count itself cut short: 3, no bytes
    };
    for (const Row& row : rows) {
        CStream stream(0);
        stream.FromHex(row.hex);
        char* text = nullptr;
        stream.ReadString(&text);
        if (row.text == nullptr) {
            EXPECT_EQ(text, nullptr) << row.hex;
        } else {
            ASSERT_NE(text, nullptr) << row.hex;
            EXPECT_STREQ(text, row.text) << row.hex;
        }
        MemoryManager_Free(text);
    }
}

TEST(Stream, SeekOrigins)
{
    // Origin 0 counts from the start, 1 from the position and 2 from the end: 4, then 4 + 3 = 7,
    // then 10 - 2 = 8. An unknown origin leaves the position where it was.
    CStream stream(10);
    EXPECT_EQ(stream.Seek(4, 0), 4);
    EXPECT_EQ(stream.Seek(3, 1), 7);
    EXPECT_EQ(stream.Seek(-2, 2), 8);
    EXPECT_EQ(stream.Seek(100, 5), 8);
}

TEST(Stream, WriteAfterSeekingPastTheEndGrowsToThePosition)
{
    CStream stream(4);
    stream.Seek(10, 0);
    stream.WriteInt32(0x11223344);
    // The write needs 10 + 4 = 14 bytes. Doubling 4 would give only 8, so the buffer grows to the
    // need instead.
    EXPECT_EQ(stream.GetSize(), 14);
    stream.Seek(10, 0);
    EXPECT_EQ(stream.ReadInt32(), 0x11223344);
}

TEST(Stream, WriteBeforeTheStartIsSkipped)
{
    CStream stream(8);
    stream.Seek(-2, 0);
    // The four bytes would cover -2 to 1, yet the part that falls inside the buffer is not written
    // either, and the position does not advance.
    stream.WriteInt32(1);
    EXPECT_EQ(stream.Seek(0, 1), -2);
    EXPECT_EQ(stream.GetSize(), 8);
}

TEST(Stream, ToHexSpellsTheBytesBeforeThePosition)
{
    CStream stream(0);
    EXPECT_EQ(Hex(stream), "<null>");
    stream.WriteInt32(1);
    EXPECT_EQ(Hex(stream), "01000000");
    // The position, not the size, sets how much is spelled: two of the four bytes here.
    stream.Seek(2, 0);
    EXPECT_EQ(Hex(stream), "0100");
    stream.Seek(50, 0); // past the end: only the bytes there
    EXPECT_EQ(Hex(stream), "01000000");
}

TEST(Stream, FromHexDecodesLeadingPairs)
{
    struct Row {
        const char* text;
        std::vector<uint8_t> bytes;
    };
    // Decoding stops at the first pair that is not two hex digits, so "12x4" keeps only 12 and the
    // odd last digit of "abc" is dropped. Both letter cases are accepted.
    const Row rows[] = {
        {"0aFF", {0x0A, 0xFF}},
        {"12x4", {0x12}},
        {"abc", {0xAB}},
        {"x1", {}},
        {"DEADbeef00", {0xDE, 0xAD, 0xBE, 0xEF, 0x00}},
    };
    for (const Row& row : rows) {
        CStream stream(3);
        // Old contents that FromHex must replace. Even "x1", which decodes to nothing, leaves a
        // stream of size 0.
        stream.WriteInt32(99);
        stream.FromHex(row.text);
        EXPECT_EQ(stream.GetSize(), int64_t(row.bytes.size())) << row.text;
        EXPECT_EQ(stream.Seek(0, 1), 0) << row.text;
        EXPECT_EQ(Bytes(stream), row.bytes) << row.text;
    }
}

TEST(Stream, FromHexOfNothingKeepsTheContents)
{
    CStream stream(0);
    stream.WriteInt32(7);
    stream.FromHex("");
    stream.FromHex(nullptr);
    // Hex stops at the position, so all four bytes showing means that the position was kept along
    // with the contents.
    EXPECT_EQ(Hex(stream), "07000000");
}

std::vector<uint8_t> Compress(const std::vector<uint8_t>& data)
{
    // compress takes size as the room available and sets it to the bytes used. The vector starts
    // at zlib's worst case and is cut to the real length afterwards.
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, data.data(), uLong(data.size())), Z_OK);
    out.resize(size);
    return out;
}

// A stream holding an int32 length word, then the compressed bytes.
void WriteCompressed(CStream& stream, const std::vector<uint8_t>& compressed, int32_t lengthWord)
{
    // The length word is passed separately from the bytes so that a test can state a count that
    // does not match them.
    stream.WriteInt32(lengthWord);
    stream.AppendBytes(compressed.data(), int(compressed.size()));
}

// The seed is fixed, so every run gets the same bytes. The plain pattern repeats 0 to 6 and packs
// very small. The noisy one takes the top byte of a wrapping 32-bit generator and hardly shrinks.
std::vector<uint8_t> Pattern(size_t n, bool noisy)
{
    std::vector<uint8_t> out(n);
    uint32_t x = 12345;
    for (size_t k = 0; k < n; ++k) {
        x = x * 1103515245u + 12345u;
        out[k] = noisy ? uint8_t(x >> 24) : uint8_t(k % 7);
    }
    return out;
}

class ZDecompress : public testing::Test {
protected:
    CStream source{0};
    ConsoleCapture console;
};

TEST_F(ZDecompress, InflatesTheCountedBytesAndReportsOnTheDebugConsole)
{
    const std::vector<uint8_t> data = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};
    const std::vector<uint8_t> compressed = Compress(data);
    WriteCompressed(source, compressed, int32_t(compressed.size()));
    source.WriteInt32(42); // what follows the compressed block
    source.Seek(0, 0);

    // The length word is read at the source's position and that many bytes after it are inflated.
    // The caller owns the returned stream and deletes it.
    CStream* out = ZDecompressStream(&source);
    ASSERT_NE(out, nullptr);
    // The first line carries the compressed byte count. The "Done" line comes only after a
    // successful inflate.
    EXPECT_EQ(console.Debug(), "ZDecompressStream " + std::to_string(compressed.size()) + "\nDone ZDecompressStream\n");
    EXPECT_EQ(out->Seek(0, 1), 0);
    EXPECT_EQ(Bytes(*out), data);
    // The source is left just behind the compressed block, so a caller can go on reading what
    // follows, here the 42.
    EXPECT_EQ(source.Seek(0, 1), int64_t(4 + compressed.size()));
    EXPECT_EQ(source.ReadInt32(), 42);
    delete out;
}

TEST_F(ZDecompress, LargeDataCrossesManyWindowsAndChunks)
{
    // The repeating data gives a short input and a long output, the noisy data makes both long, so
    // the two cases stress different sides of the loop.
    for (bool noisy : {false, true}) {
        const std::vector<uint8_t> data = Pattern(100000, noisy);
        const std::vector<uint8_t> compressed = Compress(data);
        CStream input(0);
        WriteCompressed(input, compressed, int32_t(compressed.size()));
        input.Seek(0, 0);
        CStream* out = ZDecompressStream(&input);
        ASSERT_NE(out, nullptr) << noisy;
        // The buffer grew by doubling: the data is its first part.
        ASSERT_GE(out->GetSize(), int64_t(data.size()));
        std::vector<uint8_t> head(data.size());
        EXPECT_EQ(out->ReadBytes(head.data(), int(head.size())), int(head.size()));
        EXPECT_EQ(head, data) << noisy;
        delete out;
    }
}

TEST_F(ZDecompress, ZeroLengthInflatesTheWholeStreamCountWordIncluded)
{
    // Inflated from byte 0, the zero count word is not zlib data.
    WriteCompressed(source, Compress(Pattern(100, false)), 0);
    source.Seek(0, 0);
    EXPECT_EQ(ZDecompressStream(&source), nullptr);
    EXPECT_EQ(console.Debug(), "ZDecompressStream 0\n");
    // The source ends at its end even though inflating failed.
    EXPECT_EQ(source.Seek(0, 1), source.GetSize());
}

TEST_F(ZDecompress, StreamAtItsEndInflatesTheWholeStream)
{
    // No count word to read: the whole source, a bare zlib stream, is used.
    const std::vector<uint8_t> data = Pattern(300, false);
    const std::vector<uint8_t> compressed = Compress(data);
    source.AppendBytes(compressed.data(), int(compressed.size()));
    // After AppendBytes the position is at the end, where an int32 reads as 0, so this takes the
    // same path as a zero length.
    CStream* out = ZDecompressStream(&source);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Bytes(*out), data);
    delete out;
}

TEST_F(ZDecompress, CorruptOrTruncatedDataGivesNull)
{
    const std::vector<uint8_t> compressed = Compress(Pattern(5000, true));
    std::vector<uint8_t> corrupt = compressed;
    corrupt[0] ^= 0xFF; // header check fails
    std::vector<uint8_t> damaged = compressed;
    // These bytes lie behind the two-byte zlib header, so the header check passes and the error
    // has to be found in the data or by the checksum.
    for (size_t k = 10; k < 40; ++k) damaged[k] ^= 0x5A;
    // The count written with it matches the shortened bytes, so only the missing end of the zlib
    // data can reveal the cut.
    const std::vector<uint8_t> truncated(compressed.begin(), compressed.begin() + compressed.size() / 2);

    for (const std::vector<uint8_t>* bytes : std::initializer_list<const std::vector<uint8_t>*>{&corrupt, &damaged, &truncated}) {
        CStream input(0);
        WriteCompressed(input, *bytes, int32_t(bytes->size()));
        input.Seek(0, 0);
        EXPECT_EQ(ZDecompressStream(&input), nullptr);
    }
    // The capture holds the text of all three attempts, so one search covers them.
    EXPECT_EQ(console.Debug().find("Done"), std::string::npos);
}

TEST_F(ZDecompress, LengthPastTheEndBorrowsOnlyTheBytesThere)
{
    const std::vector<uint8_t> compressed = Compress(Pattern(100, false));
    // The count claims 2^30 bytes. It is cut to what the source holds, which is the complete zlib
    // data, so inflating still succeeds.
    WriteCompressed(source, compressed, 1 << 30);
    source.Seek(0, 0);
    CStream* out = ZDecompressStream(&source);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(Bytes(*out), Pattern(100, false));
    EXPECT_EQ(source.Seek(0, 1), source.GetSize());
    delete out;

    CStream negative(0);
    WriteCompressed(negative, compressed, -5);
    negative.Seek(0, 0);
    // A negative count is refused although intact data follows it.
    EXPECT_EQ(ZDecompressStream(&negative), nullptr);
}

// The callback is given one figure at a time, and only the one keyed "totalUsed" is kept. The
// total stays 0 when no such figure is reported, which the test below treats as a reason to skip.
uint64_t TotalUsed()
{
    uint64_t total = 0;
    MemoryManager_DumpStats(
        [](void* user, const char* key, uint64_t value) {
            if (std::string(key) == "totalUsed") *static_cast<uint64_t*>(user) = value;
        },
        &total, true);
    return total;
}

TEST_F(ZDecompress, FailedInflateReleasesEverything)
{
    const std::vector<uint8_t> compressed = Compress(Pattern(50000, true));
    // Losing only the last 100 bytes lets most of the output be produced before the failure, so
    // there is a partly filled result to release.
    const std::vector<uint8_t> truncated(compressed.begin(), compressed.end() - 100);
    WriteCompressed(source, truncated, int32_t(truncated.size()));
    // The test harness's console capture allocates as lines arrive: switch
    // it off so that the totals measure the decompression alone.
    Console_SetHook(nullptr, nullptr);
    const uint64_t before = TotalUsed();
    source.Seek(0, 0);
    const bool failed = ZDecompressStream(&source) == nullptr;
    const uint64_t after = TotalUsed();
    // The capture goes back before the skip or any check, so later tests have it again whatever
    // happens here.
    ConsoleCapture_Install();
    if (before == 0) GTEST_SKIP() << "the memory manager reports no totals";
    EXPECT_TRUE(failed);
    EXPECT_EQ(after, before);
}

} // namespace
