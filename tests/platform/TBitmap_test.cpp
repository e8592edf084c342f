// Bitmaps, their loader and the PNG writer's buffer form.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "buffer/IBuffer.h"
#include "common/ConsoleCapture.h"
#include "common/PngImage.h"
#include "io/LoadSave.h"
#include "platform/TBitmap.h"

namespace {

// Strides are not padded: at width 10, format 6 gives 30 bytes and format 2 gives 5, neither
// rounded up to a multiple of four.
TEST(Bitmaps, TheStrideFollowsTheFormatAndWidth)
{
    const struct {
        int32_t format;
        int32_t stride;
    } cases[] = {{1, 1}, {2, 5}, {3, 10}, {4, 20}, {5, 20}, {6, 30}, {7, 40}};
    for (const auto& c : cases) {
        // A new bitmap for each row keeps the expected change count at 1; a reused one would carry
        // its count into the next row.
        TBitmap bitmap;
        bitmap.SetFormat(c.format);
        bitmap.SetWidth(10);
        EXPECT_EQ(bitmap.Stride(), c.stride) << c.format;
        EXPECT_EQ(bitmap.Changes(), 1) << "two changes from -1";
    }
}

TEST(Bitmaps, LockMakesAZeroedBlockBehindTheHeader)
{
    TBitmap bitmap;
    bitmap.SetWidth(3);
    bitmap.SetHeight(2);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    // Lock returns the first row and stores the address of the row asked for, so row 1 lies one
    // stride further on. No format was set, so 12 bytes for 3 pixels shows a default of four bytes
    // per pixel.
    uint8_t* first = bitmap.Lock(1, &row, &stride);
    EXPECT_EQ(stride, 12);
    EXPECT_EQ(row, first + 12);
    EXPECT_EQ(first, bitmap.Block() + BITMAP_HEADER_BYTES);
    const uint8_t* header = bitmap.GetHeaderBlock();
    uint32_t words[3];
    std::memcpy(words, header, sizeof(words));
    EXPECT_EQ(words[0], 40u);
    EXPECT_EQ(words[1], 3u);
    EXPECT_EQ(words[2], 2u);
    // Offset 14 is the low byte of the header's 16-bit bit count.
    EXPECT_EQ(header[14], 32);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(first[i], 0) << i;
}

TEST(Bitmaps, TheLoaderGivesCopiesOfItsOneImage)
{
    const uint32_t pixels[4] = {1, 2, 3, 4};
    BitmapLoader loader(pixels, 2, 2);
    EXPECT_EQ(loader.GetCount(), 1);
    EXPECT_EQ(loader.CreateBitmap(1), nullptr);
    EXPECT_EQ(loader.CreateBitmap(-1), nullptr);
    std::unique_ptr<IBitmap> bitmap(loader.CreateBitmap(0));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->GetWidth(), 2);
    EXPECT_EQ(bitmap->GetHeight(), 2);
    EXPECT_EQ(bitmap->GetFormat(), 7);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    const uint8_t* first = bitmap->Lock(1, &row, &stride);
    // One compare covers both rows because they lie back to back: 2 rows of 8 bytes make up the 16
    // bytes of pixels.
    EXPECT_EQ(std::memcmp(first, pixels, sizeof(pixels)), 0);
    TBitmap copy;
    copy.CopyFrom(bitmap.get());
    EXPECT_EQ(copy.GetWidth(), 2);
    EXPECT_EQ(copy.GetFormat(), 7) << "from the header's bit count";
    EXPECT_NE(copy.Block(), static_cast<TBitmap*>(bitmap.get())->Block());
}

TEST(PngWriter, WithoutANameThePngIsAppendedToTheBuffer)
{
    // The values include a half-transparent white and a fully transparent pixel, so alpha has to
    // survive the round trip without scaling the colours.
    const uint32_t pixels[6] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80FFFFFFu, 0, 0xFF123456u};
    IBuffer buffer(1, BUFFER_GROW, 1);
    buffer.WriteString("x");
    const uint32_t before = buffer.m_UsedSize;
    ASSERT_TRUE(write_png_file(nullptr, pixels, 3, 2, &buffer));
    Image image;
    // The data pointer is read after the write, since growing from one byte may move the storage.
    ASSERT_TRUE(ReadPngMemory(buffer.m_pAlignedData + before, size_t(buffer.m_UsedSize - before), &image));
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(image.At(i % 3, i / 3), pixels[i]) << i;
    EXPECT_EQ(buffer.m_pAlignedData[0], 'x') << "what was there stays";
}

TEST(PngWriter, ABufferThatCannotGrowFailsTheWrite)
{
    const uint32_t pixels[4] = {};
    // The PNG signature and header chunk alone take 33 bytes, so 16 fixed bytes cannot hold even
    // the start of an image.
    IBuffer buffer(16, BUFFER_FIXED, 1);
    ConsoleCapture console;
    EXPECT_FALSE(write_png_file(nullptr, pixels, 2, 2, &buffer));
    EXPECT_NE(console.Output().find("[write_png_file] Error during writing"), std::string::npos) << console.Output();
}

} // namespace
