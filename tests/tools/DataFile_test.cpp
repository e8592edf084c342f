/*
 * Checks the writer of a chunked data file by reading words back from the bytes it builds. Chunks
 * are added by a four-letter name and filled with chained calls, while texts and labels are only
 * turned into offsets in Build, when every position is known. The file starts with an 8-byte FORM
 * header and each chunk has one of 8 bytes as well, so the first chunk's contents begin at byte
 * 16.
 */
#include <gtest/gtest.h>

#include "datafile/DataFile.h"

namespace {

using datafile::DataFile;
using datafile::ReadText;
using datafile::ReadU32;

TEST(DataFileWriter, ContainerHeaderAndChunksBackToBack)
{
    DataFile file;
    file.Add("GEN8").U8(1).U8(17).U16(0);
    file.Add("OPTN").U32(0xAABBCCDD).U32(7);
    const auto bytes = file.Build();

    // 8 + 12 + 16 = 36 bytes. With no texts used, no string chunk is added. The size word at byte
    // 4 leaves out its own header and holds 28.
    ASSERT_EQ(bytes.size(), 8u + (8 + 4) + (8 + 8));
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "FORM");
    EXPECT_EQ(ReadU32(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(ReadU32(bytes, 8), 0x384E4547u); // "GEN8", first character lowest
    EXPECT_EQ(ReadU32(bytes, 12), 4u);
    EXPECT_EQ(bytes[17], 17);
    EXPECT_EQ(std::string(bytes.begin() + 20, bytes.begin() + 24), "OPTN");
    EXPECT_EQ(ReadU32(bytes, 28), 0xAABBCCDDu);
}

TEST(DataFileWriter, StringsAreOffsetsToZeroTerminatedTexts)
{
    DataFile file;
    file.Add("SCPT").U32(2).String("scr_move").String("scr_jump").String("scr_move").NoString();
    const auto bytes = file.Build();

    // The offsets follow the two headers and the count word, at bytes 20, 24, 28 and 32.
    const uint32_t first = ReadU32(bytes, 8 + 8 + 4);
    const uint32_t second = ReadU32(bytes, 8 + 8 + 8);
    EXPECT_EQ(ReadText(bytes, first), "scr_move");
    EXPECT_EQ(ReadText(bytes, second), "scr_jump");
    EXPECT_EQ(ReadU32(bytes, 8 + 8 + 12), first) << "equal texts share one entry";
    EXPECT_EQ(ReadU32(bytes, 8 + 8 + 16), 0u);
    EXPECT_EQ(ReadU32(bytes, first - 4), 8u) << "each text carries its length before it";
}

TEST(DataFileWriter, StringChunkListsItsTexts)
{
    DataFile file;
    file.Add("CODE").String("a").String("bc");
    const auto bytes = file.Build();

    const size_t strg = 8 + 8 + 8;
    EXPECT_EQ(std::string(bytes.begin() + strg, bytes.begin() + strg + 4), "STRG");
    EXPECT_EQ(ReadU32(bytes, strg + 8), 2u);
    // The list of offsets starts after the count, so the second is at +16. It points at the text's
    // length word, unlike a reference from a chunk, which points at the first character.
    const uint32_t second = ReadU32(bytes, strg + 16);
    EXPECT_EQ(ReadU32(bytes, second), 2u);
    EXPECT_EQ(ReadText(bytes, second + 4), "bc");
}

TEST(DataFileWriter, PlacedStringAreaComesBeforeLaterChunks)
{
    DataFile file;
    file.PlaceStrings();
    file.Add("ROOM").String("rm_start");
    const auto bytes = file.Build();
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "STRG");
    // ROOM is the last chunk and holds a single word, so that word is the file's last four bytes.
    const uint32_t text = ReadU32(bytes, bytes.size() - 4);
    EXPECT_EQ(ReadText(bytes, text), "rm_start");
}

TEST(DataFileWriter, LabelsResolveToAbsoluteOffsetsInAnyOrder)
{
    DataFile file;
    const auto record = file.NewLabel();
    file.Add("OBJT").U32(1).Offset(record);
    auto& other = file.Add("TMLN");
    other.U32(0xEE).Mark(record).U32(0x1234);
    const auto bytes = file.Build();

    // The offset is used in OBJT before TMLN marks it. TMLN's contents start at byte 32 and the
    // mark follows one word, so the value here is 36.
    const uint32_t at = ReadU32(bytes, 8 + 8 + 4);
    EXPECT_EQ(ReadU32(bytes, at), 0x1234u);
}

TEST(DataFileWriter, Misuse)
{
    DataFile file;
    EXPECT_THROW(file.Add("TOOLONG"), std::invalid_argument);
    const auto never = file.NewLabel();
    file.Add("OBJT").Offset(never);
    EXPECT_THROW(file.Build(), std::logic_error);

    DataFile twice;
    const auto label = twice.NewLabel();
    auto& chunk = twice.Add("OBJT").Mark(label);
    EXPECT_THROW(chunk.Mark(label), std::logic_error);
    // The chunk is still empty, so there is no word at 0 to patch.
    EXPECT_THROW(chunk.PatchU32(0, 1), std::out_of_range);
}

TEST(DataFileWriter, FloatsAndWideIntegersAreLittleEndian)
{
    DataFile file;
    file.Add("TEST").F32(1.0f).F64(-2.0).U64(0x0102030405060708ull);
    const auto bytes = file.Build();
    EXPECT_EQ(ReadU32(bytes, 16), 0x3F800000u);
    // The double starts at byte 20, so byte 24 holds its high half.
    EXPECT_EQ(ReadU32(bytes, 24), 0xC0000000u);
    EXPECT_EQ(ReadU32(bytes, 28), 0x05060708u);
    EXPECT_EQ(ReadU32(bytes, 32), 0x01020304u);
}

TEST(DataFileWriter, WritesTheFile)
{
    DataFile file;
    file.Add("GEN8").U32(5);
    const std::string path = testing::TempDir() + "quarnel_writer.win";
    ASSERT_TRUE(file.WriteTo(path));
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(std::ftell(f), 20);
    std::fclose(f);
    std::remove(path.c_str());
    EXPECT_FALSE(file.WriteTo("/nonexistent-dir/x/data.win"));
}

} // namespace
