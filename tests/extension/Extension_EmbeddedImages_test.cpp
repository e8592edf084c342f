/*
 * Checks the table of images built into the program, both as raw bytes and through the functions
 * that make textures from it. The table starts with an image count and one size and offset pair
 * per image, followed by the image data. Word reads that directory directly, so the tests can
 * compare what the texture functions return with what the bytes say. The textures point into the
 * table without owning it, so deleting one must leave the bytes as they were.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "extension/Extension_EmbeddedImages.h"
#include "graphics_api/opengl/TexturesM.h"

namespace embedded_images_test {

// The offset counts bytes, not words, and the copy avoids any demand on the table's alignment.
uint32_t Word(uint32_t offset)
{
    uint32_t word;
    std::memcpy(&word, g_EmbeddedImageTable + offset, 4);
    return word;
}

class EmbeddedImages : public testing::Test {
protected:
    void SetUp() override { EmbeddedImage_Register(g_EmbeddedImageTable); }
};

TEST_F(EmbeddedImages, TheTableHoldsSeventeenImagesFromOffset256)
{
    ASSERT_EQ(Word(0), 17u);
    EXPECT_EQ(Word(8), 256u) << "image 0's offset";
    // Image i has its size at byte 4 + 8 * i and its offset at 8 + 8 * i. For image 1 these are
    // bytes 12 and 16.
    for (uint32_t index = 0; index < 17; ++index) {
        const uint32_t offset = Word(8 + 8 * index);
        const uint32_t size = Word(4 + 8 * index);
        if (index > 0) {
            // Word(8 * index) is the offset of the image before, so each image must start exactly
            // where the previous one ends.
            EXPECT_EQ(offset, Word(8 * index) + Word(4 + 8 * (index - 1))) << "images follow one another: " << index;
        }
        EXPECT_LE(offset + size, g_EmbeddedImageTableSize) << index;
    }
    // The directory ends at byte 4 + 17 * 8 = 140, and the rest up to the first image at 256 must
    // be zero.
    for (uint32_t at = 4 + 17 * 8; at < 256; ++at) EXPECT_EQ(g_EmbeddedImageTable[at], 0) << at;
}

TEST_F(EmbeddedImages, EachEntryMakesATextureOfItsSize)
{
    struct Case {
        int32_t index;
        int32_t width, height;
    };
    for (const Case& c : {Case{0, 64, 64}, Case{1, 64, 64}, Case{14, 64, 64}, Case{15, 256, 128}, Case{16, 64, 64}}) {
        GRTexture* texture = EmbeddedImage_CreateTexture(c.index);
        ASSERT_NE(texture, nullptr) << c.index;
        EXPECT_EQ(texture->width, c.width) << c.index;
        EXPECT_EQ(texture->height, c.height) << c.index;
        // The texture refers to the table's own bytes, not to a copy.
        EXPECT_EQ(texture->imageData, g_EmbeddedImageTable + Word(8 + 8 * uint32_t(c.index))) << c.index;
        GR_Texture_Delete(texture);
    }
}

TEST_F(EmbeddedImages, TheOverlaysWhiteImageIsOpaqueWhiteAndTheLastIsAPng)
{
    const uint8_t* white = g_EmbeddedImageTable + Word(8 + 8 * 15);
    // A 16-byte header and 256 * 128 pixels of 4 bytes make 131088 bytes.
    ASSERT_EQ(Word(4 + 8 * 15), 16u + 256 * 128 * 4);
    EXPECT_EQ(std::memcmp(white, "RAW ", 4), 0);
    // ASSERT stops at the first wrong byte, where EXPECT could report up to 131072 of them.
    for (uint32_t at = 16; at < 16 + 256 * 128 * 4; ++at) ASSERT_EQ(white[at], 255) << at;
    const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(std::memcmp(g_EmbeddedImageTable + Word(8 + 8 * 16), png, 8), 0);
}

TEST_F(EmbeddedImages, AnIndexOutsideTheTableGivesTheNoDataTexture)
{
    // 17 is the first index past the last image.
    for (int32_t index : {17, -1, 1000}) EXPECT_EQ(EmbeddedImage_CreateTexture(index), nullptr) << index;
}

TEST_F(EmbeddedImages, DeletingATextureOfAnEntryLeavesTheTableWhole)
{
    const std::vector<uint8_t> before(g_EmbeddedImageTable, g_EmbeddedImageTable + g_EmbeddedImageTableSize);
    GR_Texture_Delete(EmbeddedImage_CreateTexture(3));
    // Image 16 is stored as PNG and image 3 is not, so deletion is tried on both kinds of entry.
    GR_Texture_Delete(EmbeddedImage_CreateTexture(16));
    EXPECT_EQ(std::memcmp(before.data(), g_EmbeddedImageTable, before.size()), 0);
    // A texture of the table again after the deletion reads the same bytes.
    GRTexture* again = EmbeddedImage_CreateTexture(3);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->width, 64);
    GR_Texture_Delete(again);
}

TEST_F(EmbeddedImages, OnlyPointersIntoTheTableAreEmbedded)
{
    const uint8_t* last = g_EmbeddedImageTable + Word(8 + 8 * 16);
    // The end is exclusive: the last image's final byte is embedded, and the address right after
    // it is not.
    const uint8_t* end = last + Word(4 + 8 * 16);
    struct Case {
        const void* pointer;
        bool embedded;
    };
    const uint8_t outside[4] = {};
    for (const Case& c : {Case{g_EmbeddedImageTable, true}, Case{last, true}, Case{end - 1, true}, Case{end, false},
                          Case{g_EmbeddedImageTable - 1, false}, Case{outside, false}, Case{nullptr, false}})
        EXPECT_EQ(EmbeddedImage_IsEmbedded(c.pointer), c.embedded) << c.pointer;
}

} // namespace embedded_images_test
