// Texture pages, texture groups and the image formats, on the capture back
// end: data files from tools/datafile loaded through the chunk loop.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../code/TestModule.h"
#include "common/ConsoleCapture.h"
#include "common/PngImage.h"
#include "common/ScriptErrorCapture.h"
#include "datafile/DataFile.h"
#include "datafile/General.h"
#include "datafile/Textures.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Texture.h"
#include "graphics/Graphics_TextureGroup.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/TextureData.h"
#include "graphics_api/CaptureDevice.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "platform/MemoryManager.h"
#include "runner/Runner_Form.h"
#include "sprite/Sprite_Main.h"
#include "sprite/Image_Load.h"

namespace {

using datafile::PageEntryRecord;
using datafile::TexturePageRecord;

// A RAW image: "RAW ", width, height, format word, then the pixels.
std::vector<uint8_t> RawImage(uint32_t width, uint32_t height, uint32_t format, size_t pixelBytes)
{
    // The pixels are a constant filler: the tests look at format and size, not at colours. A
    // caller can pass a byte count that does not match the size, to make a short image.
    std::vector<uint8_t> data(16 + pixelBytes, 0xAB);
    const uint32_t header[4] = {0x20574152u, width, height, format};
    std::memcpy(data.data(), header, sizeof(header));
    return data;
}

// Runs a data file through the chunk loader on a capture device. A test adds its chunks to Data()
// first, calls Load() and then looks at the engine's tables.
class TextureData : public testing::Test {
protected:
    void SetUp() override
    {
        TestRun_Reset(true);
        // The factory has to be in place before GR_D3D_Init, which creates the device through it.
        GraphicsDevice_SetFactory(&GraphicsDevice_CreateCapture);
        ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 48, 0));
        // Both chunks go into the file before a test adds its own, so a test lists just the
        // texture data it is about.
        datafile::WriteGeneralChunk(Data(), {});
        datafile::WriteOptionChunk(Data(), {});
    }
    void TearDown() override
    {
        // Tests may point the sprite table at their own locals, so it is emptied first. The
        // textures go while the device still exists, and the file's bytes, which the page entries
        // lie in, are released after both.
        g_SpriteTable = SpriteTable{nullptr, 0};
        TextureData_Free();
        GR_D3D_Shutdown();
        GraphicsDevice_SetFactory(nullptr);
        Runner_ReleaseGameData();
        TestRun_Reset(false);
    }
    bool Load() { return TextureData_Load(Data()); }
    // The entry the TPAG chunk's i-th offset names, inside the loaded data.
    const TexturePageEntry* Entry(int i)
    {
        // The chunk body starts with a 4-byte count, followed by one 4-byte offset for each entry.
        // The offsets count from the start of the file, so they are added to the buffer's start.
        // Valid only after a successful load.
        return reinterpret_cast<const TexturePageEntry*>(g_pGameFileBuffer + datafile::ReadU32(Bytes(), TpagBody() + 4 + size_t(i) * 4));
    }
    std::vector<uint8_t> Bytes() { return std::vector<uint8_t>(g_pGameFileBuffer, g_pGameFileBuffer + g_GameFileLength); }
    // The list points just past the count, so the body begins 4 bytes earlier.
    size_t TpagBody() { return size_t(g_TexturePageList.entries - 4 - g_pGameFileBuffer); }

    datafile::DataFile& Data() { return *m_file; }
    // A new data file and a fresh engine, for the next row of a table.
    void Restart()
    {
        TearDown();
        // The file is replaced between the two calls because SetUp already writes chunks into it.
        // Reusing the old one would carry over the chunks of the row before.
        m_file = std::make_unique<datafile::DataFile>();
        SetUp();
    }

private:
    std::unique_ptr<datafile::DataFile> m_file = std::make_unique<datafile::DataFile>();
};

TEST_F(TextureData, EveryPageEntryTakesTheEnginePageOfItsTxtrIndex)
{
    // The white page made at graphics start holds index 0, so TXTR entries
    // 0 and 1 become pages 1 and 2.
    PageEntryRecord first;
    first.page = 1;
    PageEntryRecord second;
    second.page = 0;
    datafile::PageEntries_AddChunk(Data(), {first, second});
    datafile::TexturePages_AddChunk(Data(), {{0, 0, EncodeFlatPng(4, 4, 0xFF0000FF), 4, 4, 0}, {0, 0, EncodeFlatPng(8, 2, 0xFF00FF00), 8, 2, 0}});
    ConsoleCapture console;
    ASSERT_TRUE(Load());
    // Entry 0 names TXTR index 1 and so gets page 2; entry 1 names index 0 and gets page 1. The
    // crossed order shows that the pages follow the TXTR index and not the position of the entry.
    EXPECT_EQ(Entry(0)->page, 2);
    EXPECT_EQ(Entry(1)->page, 1);
    EXPECT_EQ(console.Output().find("what!!!!"), std::string::npos);
    const TexturePage* page = TexturePage_GetRecord(2);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width, 8);
    EXPECT_EQ(page->height, 2);
    // The page remembers its index in the TXTR chunk, which is one less than its own number here.
    EXPECT_EQ(page->dataIndex, 1);
}

TEST_F(TextureData, AnEntryOutsideTheTxtrCountKeepsItsPageAndIsLoggedOnce)
{
    // With a single TXTR entry 0 is the one valid index, so these rows lie just below and just
    // above the range.
    const struct {
        int16_t page;
    } cases[] = {{-1}, {1}};
    for (const auto& c : cases) {
        PageEntryRecord entry;
        entry.page = c.page;
        datafile::PageEntries_AddChunk(Data(), {entry});
        datafile::TexturePages_AddChunk(Data(), {{0, 0, EncodeFlatPng(2, 2, 0xFFFFFFFF), 2, 2, 0}});
        ConsoleCapture console;
        ASSERT_TRUE(Load());
        EXPECT_EQ(Entry(0)->page, c.page);
        const std::string out = console.Output();
        EXPECT_NE(out.find("what!!!!\n"), std::string::npos) << c.page;
        // The first and the last match are at the same place, so the line was printed once.
        EXPECT_EQ(out.find("what!!!!\n"), out.rfind("what!!!!\n")) << "once per entry";
        // Ends each row with a fresh file and engine; the chunks of this row would otherwise still
        // be in the file for the next one.
        Restart();
    }
}

TEST_F(TextureData, AnExternalPageHasNoTextureButTheEntrySizes)
{
    // The empty image is what makes the page external: it has no pixels in the file, and its 200 x
    // 50 can come from nowhere but the entry. The last number is the group slot.
    datafile::TexturePages_AddChunk(Data(), {{0, 0, {}, 200, 50, 3}});
    ASSERT_TRUE(Load());
    const TexturePage* page = TexturePage_GetRecord(1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->texture, nullptr);
    EXPECT_EQ(page->width, 200);
    EXPECT_EQ(page->textureWidth, 200);
    EXPECT_EQ(page->height, 50);
    EXPECT_FLOAT_EQ(page->texelWidth, 1.0f / 200);
    EXPECT_FLOAT_EQ(page->texelHeight, 1.0f / 50);
    EXPECT_EQ(page->groupSlot, 3);
}

TEST_F(TextureData, NumbersThatAreNeitherPagesNorKnownEntriesNameNoTexture)
{
    datafile::PageEntries_AddChunk(Data(), {PageEntryRecord{}});
    datafile::TexturePages_AddChunk(Data(), {{0, 0, EncodeFlatPng(2, 2, 0xFFFFFFFF), 2, 2, 0}});
    ASSERT_TRUE(Load());
    GRTexture* texture = nullptr;
    // The address of a loaded page entry can itself serve as a texture value, and it leads to the
    // texture of the entry's page.
    EXPECT_TRUE(GR_Texture_FromValue(int64_t(reinterpret_cast<uintptr_t>(Entry(0))), &texture));
    EXPECT_EQ(texture, TexturePage_GetRecord(1)->texture);
    // Two bytes into the entry is inside the loaded data but not where an entry starts, so a range
    // check alone would let it through.
    const int64_t notAnEntry = int64_t(reinterpret_cast<uintptr_t>(Entry(0))) + 2;
    EXPECT_FALSE(GR_Texture_FromValue(notAnEntry, &texture));
    EXPECT_FALSE(GR_Texture_FromValue(123456789, &texture));
    // -1 is a valid way to say "no texture": the call succeeds and hands back null, unlike the
    // unknown numbers above.
    EXPECT_TRUE(GR_Texture_FromValue(-1, &texture));
    EXPECT_EQ(texture, nullptr);
    EXPECT_DOUBLE_EQ(Texture_GetUVWidth(-1), 1.0);
    EXPECT_DOUBLE_EQ(Texture_GetUVWidth(1), 1.0);
}

// Explicit mode: a page of an unloaded dynamic group loads nothing and
// borrows the default sprite's first frame, else the "fallbacktexture"
// image, else nothing.
TEST_F(TextureData, ExplicitModeBorrowsTheDefaultSpriteThenTheFallbackThenNothing)
{
    // TXTR entries 0, 1 and 2 become pages 1, 2 and 3. The sprite's frame uses page 1 and the
    // fallback image page 2, so the lender shows which was chosen. With both present the sprite
    // wins.
    const struct {
        bool sprite;
        bool fallback;
        int32_t lender; // -1: nothing drawn
    } cases[] = {{true, true, 1}, {false, true, 2}, {false, false, -1}};
    for (const auto& c : cases) {
        PageEntryRecord fallbackEntry;
        fallbackEntry.page = 1;
        const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(Data(), {fallbackEntry});
        datafile::TextureGroupRecord group;
        group.name = "level";
        group.loadType = 1;
        // The group lists TXTR indices, so 2 is the external page that is fetched below as page 3.
        group.pages = {2};
        datafile::TextureGroups_AddChunk(Data(), {group});
        datafile::TexturePages_AddChunk(Data(), {{0, 0, EncodeFlatPng(2, 2, 0xFF0000FF), 2, 2, 0},
                                               {0, 0, EncodeFlatPng(2, 2, 0xFF00FF00), 2, 2, 0},
                                               {0, 0, {}, 16, 16, 0}});
        // The fallback name here only contains the word, while the release test below uses it
        // alone; both are found.
        datafile::EmbeddedImages_AddChunk(Data(), {{c.fallback ? "the fallbacktexture" : "other", 0}}, entries);
        ASSERT_TRUE(Load());
        CSprite sprite;
        const int32_t framePages[1] = {1};
        sprite.m_framePages = framePages;
        sprite.m_framePageCount = 1;
        CSprite* table[1] = {&sprite};
        if (c.sprite) {
            // The table points at locals of this loop body. The Restart at its end empties the
            // table again before they go out of scope.
            g_SpriteTable = SpriteTable{table, 1};
            g_TextureLoadManager.m_defaultSprite = 0;
        }
        g_TextureLoadManager.m_automatic = false;
        const TexturePage* drawn = TexturePage_Get(3, false, false, false, true);
        // In automatic mode such a fetch would queue a load, as the test with two draws below
        // shows.
        EXPECT_EQ(g_TextureLoadManager.GroupRequestCount() + g_TextureLoadManager.PageRequestCount(), 0) << "explicit mode queues nothing";
        if (c.lender < 0) {
            EXPECT_EQ(drawn, nullptr);
        } else {
            ASSERT_NE(drawn, nullptr);
            EXPECT_TRUE(drawn->borrowed);
            EXPECT_EQ(drawn->texture, TexturePage_GetRecord(c.lender)->texture);
        }
        Restart();
    }
}

TEST_F(TextureData, ReleasingALenderTakesItsTextureFromTheBorrowers)
{
    PageEntryRecord fallbackEntry;
    const std::vector<datafile::Label> entries = datafile::PageEntries_AddChunk(Data(), {fallbackEntry});
    datafile::TexturePages_AddChunk(Data(), {{0, 0, EncodeFlatPng(2, 2, 0xFF0000FF), 2, 2, 0}, {0, 0, {}, 16, 16, 0}});
    datafile::EmbeddedImages_AddChunk(Data(), {{"fallbacktexture", 0}}, entries);
    ASSERT_TRUE(Load());
    g_TextureLoadManager.m_automatic = false;
    const TexturePage* borrower = TexturePage_Get(2, false, false, false, true);
    ASSERT_NE(borrower, nullptr);
    ASSERT_TRUE(borrower->borrowed);
    // Page 1 lent its texture to page 2. Releasing it must also clear the borrower, which would
    // otherwise keep a pointer to a deleted texture.
    TexturePage_Release(1);
    // The record of a page from the data file remains after the release and has just lost its
    // texture; a page made at run time loses its record too.
    EXPECT_EQ(TexturePage_GetRecord(1)->texture, nullptr);
    EXPECT_EQ(borrower->texture, nullptr);
    EXPECT_FALSE(borrower->borrowed);
}

TEST_F(TextureData, TwoDrawsOfADynamicGroupsPageInOneFrameQueueOneGroupRequest)
{
    datafile::TextureGroupRecord group;
    group.name = "level";
    group.loadType = 1;
    group.pages = {0};
    datafile::TextureGroups_AddChunk(Data(), {group});
    datafile::TexturePages_AddChunk(Data(), {{0, 0, {}, 16, 16, 0}});
    ASSERT_TRUE(Load());
    // Fetched twice on purpose: the first call queues the page's group, and the second must find
    // it queued and add nothing.
    TexturePage_Get(1, false, false, false, true);
    TexturePage_Get(1, false, false, false, true);
    EXPECT_EQ(g_TextureLoadManager.GroupRequestCount(), 1);
    EXPECT_EQ(TextureGroup_GetStatus(0), 1);
}

TEST_F(TextureData, TginOfALaterVersionFailsItsReader)
{
    // The last argument is the version written into the chunk. The reader does not take 2, and
    // that failure makes the whole load fail.
    datafile::TextureGroups_AddChunk(Data(), {datafile::TextureGroupRecord{}}, 2);
    EXPECT_FALSE(Load());
}

// ---- images ---------------------------------------------------------------------

TEST(ImageFormats, RawImagesTakeTheirFormatAndMustHoldTheirPixels)
{
    // A 4 x 3 image has 12 pixels. Format word 1 takes 2 bytes a pixel, so 24 are enough and 23
    // are not. Words 0 and 7 both lead to format 6 with 4 bytes a pixel, so they need 48.
    const struct {
        uint32_t format;
        size_t pixelBytes;
        bool made;
        int32_t expectedFormat;
    } cases[] = {
        {1, 4 * 3 * 2, true, 11},
        {0, 4 * 3 * 4, true, 6},
        {7, 4 * 3 * 4, true, 6},
        {1, 4 * 3 * 2 - 1, false, 0}, // one byte short
        {0, 4 * 3 * 2, false, 0},     // rgba8 needs four bytes a pixel
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> data = RawImage(4, 3, c.format, c.pixelBytes);
        // The info is zeroed for each row, so nothing carries over from the image before.
        GRImageInfo info{};
        GRTexture* texture = GR_Texture_CreateFromImageData(data.data(), int32_t(data.size()), &info, true);
        EXPECT_EQ(texture != nullptr, c.made) << c.format << " " << c.pixelBytes;
        if (texture == nullptr) continue;
        EXPECT_EQ(texture->format, c.expectedFormat);
        EXPECT_EQ(texture->width, 4);
        EXPECT_EQ(texture->height, 3);
        texture->imageData = nullptr; // owned by the test
        GR_Texture_Delete(texture);
    }
}

// A DDS file: "DDS ", the 124-byte header, then the level data.
std::vector<uint8_t> Dds(uint32_t width, uint32_t height, uint32_t mips, size_t dataBytes)
{
    // 128 is the 4-byte tag and the 124-byte header. The positions below count from the start of
    // the file, not of the header. The level data stays zero, since only sizes are looked at.
    std::vector<uint8_t> data(128 + dataBytes, 0);
    auto put = [&](size_t at, uint32_t v) { std::memcpy(&data[at], &v, 4); };
    put(0, 0x20534444u);
    put(4, 124);
    put(12, height);
    put(16, width);
    put(28, mips);
    put(76, 32); // the pixel format's size
    put(80, 4);  // a four-character code only
    put(84, 0x35545844u); // "DXT5"
    return data;
}

TEST(ImageFormats, DdsHeadersGiveTheChainFlagOnlyForSeveralLevelsThatFit)
{
    // 8 x 8 DXT5: 64 bytes, then 16 for 4 x 4, 16 for 2 x 2, 16 for 1 x 1.
    const struct {
        uint32_t mips;
        size_t bytes;
        bool made;
        bool chain;
    } cases[] = {{1, 64, true, false}, {2, 80, true, true}, {4, 112, true, true}, {4, 111, false, false}, {1, 63, false, false}};
    for (const auto& c : cases) {
        std::vector<uint8_t> data = Dds(8, 8, c.mips, c.bytes);
        GRImageInfo info{};
        GRTexture* texture = GR_Texture_CreateFromImageData(data.data(), int32_t(data.size()), &info, true);
        EXPECT_EQ(texture != nullptr, c.made) << c.mips << " " << c.bytes;
        if (texture == nullptr) continue;
        EXPECT_EQ(texture->format, 5);
        EXPECT_EQ((texture->flags & TEXTURE_MIP_CHAIN) != 0, c.chain);
        // The image data belongs to the local vector, so the pointer is taken out before the
        // texture is deleted.
        texture->imageData = nullptr;
        GR_Texture_Delete(texture);
    }
}

// The page's TXTR entry may name more mip levels than its DDS chain holds:
// the device texture takes no level the data does not have.
TEST_F(TextureData, ADdsChainGetsNoMoreLevelsThanItHolds)
{
    // 8 x 8 DXT5 with two levels: 64 bytes, then 16.
    const struct {
        // The smaller of the two counts wins: 1 limits the chain to one level, and 12 gives no
        // more than the two levels present. An entry of 0 sets no limit.
        uint32_t entryMips;
        int32_t levels;
    } cases[] = {{0, 2}, {1, 1}, {2, 2}, {12, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entryMips);
        // Stands at the top of the loop, so each row, the first included, starts with a file that
        // holds no earlier page.
        Restart();
        datafile::TexturePages_AddChunk(Data(), {{0, c.entryMips, Dds(8, 8, 2, 80), 8, 8, 0}});
        ASSERT_TRUE(Load());
        GRTexture* texture = TexturePage_GetTexture(1);
        ASSERT_NE(texture, nullptr);
        // The level count is read from the device texture, which exists once the texture has been
        // prepared.
        ASSERT_TRUE(GR_Texture_Prepare(texture, false, 1, nullptr, 0, 0));
        EXPECT_EQ(texture->device->mipLevels, c.levels);
    }
}

TEST(ImageFormats, PngHeadersAndDecodes)
{
    // A pixel word has red in its lowest byte and alpha in its highest, so 0x8000FF00 is decoded
    // to the bytes 0, 0xFF, 0, 0x80.
    const std::vector<uint8_t> png = EncodePng(2, 1, {0xFF0000FFu, 0x8000FF00u});
    int32_t w = 0;
    int32_t h = 0;
    EXPECT_TRUE(ReadPNGHeader(png.data(), int32_t(png.size()), &w, &h));
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    uint8_t* pixels = ReadPNG(png.data(), int32_t(png.size()), &w, &h, nullptr);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 8), (std::vector<uint8_t>{0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0x80}));
    // The decoded buffer belongs to the caller and goes back through Image_Free.
    Image_Free(pixels);
    ConsoleCapture console;
    const uint8_t notPng[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(ReadPNGHeader(notPng, 8, &w, &h));
    // A failed header read overwrites the width with -1, so the 2 of the good image does not
    // linger.
    EXPECT_EQ(w, -1);
    EXPECT_NE(console.Debug().find("Not a PNG\n"), std::string::npos);
}

// ---- textures on the capture device ---------------------------------------------------

class CaptureTextures : public testing::Test {
protected:
    void SetUp() override
    {
        GraphicsDevice_SetFactory(&GraphicsDevice_CreateCapture);
        ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 48, 0));
    }
    // Targets still pushed by a test are popped first, then the device is shut down, and the
    // factory is reset last.
    void TearDown() override
    {
        while (GR_RenderTarget_Depth() > 0) GR_RenderTarget_Pop();
        GR_D3D_Shutdown();
        GraphicsDevice_SetFactory(nullptr);
    }
};

TEST_F(CaptureTextures, PagesFromPixelsKeepTheirLogicalSizeAndReuseFreedSlots)
{
    // Wider than the device's 16384 texels: the texture is clamped, the
    // page keeps 20000 and the used fraction says so.
    std::vector<uint32_t> wide(20000, 0xFFFFFFFFu);
    // 20000 x 1 x 4 = 80000 bytes is exactly the size passed, so the data is taken as raw pixels.
    const int32_t page = TexturePage_CreateFromPixels(20000, 1, wide.data(), int32_t(wide.size() * 4), 6, 0);
    const TexturePage* p = TexturePage_GetRecord(page);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 20000);
    EXPECT_EQ(p->textureWidth, 16384);
    // The fraction is the logical width times the texel width, 20000 / 16384, about 1.22, so it
    // goes above 1 when the texture was clamped.
    EXPECT_DOUBLE_EQ(Texture_GetUVWidth(page), double(20000) * double(1.0f / 16384));
    // A size that is not w x h x 4 is an encoded image.
    const std::vector<uint8_t> png = EncodeFlatPng(3, 5, 0xFF0000FFu);
    const int32_t decoded = TexturePage_CreateFromPixels(3, 5, png.data(), int32_t(png.size()), 6, 0);
    ASSERT_NE(TexturePage_GetRecord(decoded), nullptr);
    ASSERT_NE(TexturePage_GetRecord(decoded)->texture, nullptr);
    // The texture still holds image data, so what was passed in was recognised as an image and not
    // as raw pixels.
    EXPECT_NE(TexturePage_GetRecord(decoded)->texture->imageData, nullptr);
    EXPECT_EQ(TexturePage_GetRecord(decoded)->textureHeight, 5);
    TexturePage_Release(page);
    EXPECT_EQ(TexturePage_GetRecord(page), nullptr) << "a run-time page frees its slot";
    uint32_t one = 0;
    // A number given out earlier can therefore name a new page after a release, unlike a surface
    // id, which is not handed out again.
    EXPECT_EQ(TexturePage_CreateFromPixels(1, 1, &one, 4, 6, 0), page) << "the lowest free slot is reused";
}

TEST_F(CaptureTextures, ATextureThatIsStillATargetIsNotFreed)
{
    GRTexture* surface = GR_Texture_Create(8, 8, 0, TEXTURE_CREATE_RENDER_TARGET, 6);
    GR_RenderTarget_Push();
    GR_RenderTarget_Set(0, surface, nullptr);
    const std::string error = ScriptError_Capture([&] { GR_Texture_Delete(surface); });
    EXPECT_NE(error.find("Cannot free this surface - call surface_reset_target before calling surface_free"), std::string::npos) << error;
    EXPECT_EQ(GR_RenderTarget_Top().colour[0], surface) << "nothing changed";
    GR_RenderTarget_Pop();
    // Clears slot 0 of the set that is on top after the pop, so that the surface is a target
    // nowhere when it is deleted.
    GR_RenderTarget_Set(0, nullptr, nullptr);
    GR_Texture_Delete(surface);
}

TEST(FormatSupport, WithoutADeviceOnlyTheUncompressedFloatAndByteFormats)
{
    // No fixture sets up a device here, so the answers come from what the function knows by
    // itself.
    const struct {
        int32_t format;
        bool supported;
    } cases[] = {{6, true}, {9, true}, {10, true}, {11, false}, {12, true}, {13, true}, {14, true}, {15, true}, {5, false}, {16, false}};
    for (const auto& c : cases) EXPECT_EQ(GR_D3D_CheckFormatSupport(c.format), c.supported) << c.format;
}

TEST_F(CaptureTextures, MipLevelsFollowTheModeAndTheSuppliedCount)
{
    // Mode 1 halves 100 x 60 down to the end: 100, 50, 25, 12, 6, 3 and 1 wide, seven levels.
    // Modes 0 and 2 give one. Supplied levels come on top of the base and decide the count in both
    // modes tried: 3 give 4, and 2 give 3.
    const struct {
        int32_t mipMode;
        int32_t suppliedMips; // 0: none
        int32_t levels;
    } cases[] = {{1, 0, 7}, {0, 0, 1}, {2, 0, 1}, {2, 3, 4}, {1, 2, 3}};
    std::vector<uint32_t> pixels(100 * 60, 0xFFFFFFFFu);
    for (const auto& c : cases) {
        GRTexture* t = GR_Texture_CreateFromPixels(pixels.data(), int32_t(pixels.size() * 4), 100, 60, nullptr, 6, 0);
        if (c.suppliedMips > 0) {
            // The count takes effect together with this flag, which says that the data brings its
            // own levels.
            t->flags |= TEXTURE_DATA_MIPS;
            t->mipCount = c.suppliedMips;
        }
        ASSERT_TRUE(GR_Texture_Prepare(t, false, c.mipMode, nullptr, 0, 0));
        EXPECT_EQ(t->device->mipLevels, c.levels) << c.mipMode << " " << c.suppliedMips;
        GR_Texture_Delete(t);
    }
}

TEST_F(CaptureTextures, ACopyIntoALargerTextureRepeatsTheLastColumnRowAndPixel)
{
    std::vector<uint32_t> source(30 * 30);
    // Row and column are packed into the value, so each source pixel is different and a copied one
    // shows where it came from.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) source[size_t(y * 30 + x)] = uint32_t(y << 8 | x);
    GRTexture* t = GR_Texture_Create(32, 32, 0, 0, 6);
    // A filler that no source pixel has, so texels the copy did not write can be told apart.
    std::memset(t->pixels, 0xEE, 32 * 32 * 4);
    ASSERT_TRUE(Graphics::CopySurface(t, 0, 30, 30, source.data(), int32_t(source.size() * 4), 6));
    auto at = [&](int x, int y) { return reinterpret_cast<const uint32_t*>(t->pixels)[y * 32 + x]; };
    EXPECT_EQ(at(29, 5), source[5 * 30 + 29]);
    // The copy writes one column and one row beyond the 30 x 30 source, with the corner taken from
    // the last pixel. Column 31 and row 31 keep the filler, so the border is one texel wide and
    // does not fill the rest.
    EXPECT_EQ(at(30, 5), source[5 * 30 + 29]);
    EXPECT_EQ(at(7, 30), source[29 * 30 + 7]);
    EXPECT_EQ(at(30, 30), source[29 * 30 + 29]);
    EXPECT_EQ(at(31, 5), 0xEEEEEEEEu);
    EXPECT_EQ(at(5, 31), 0xEEEEEEEEu);
    ConsoleCapture console;
    // 30 x 30 x 4 = 3600 bytes are needed and 100 are offered.
    EXPECT_FALSE(Graphics::CopySurface(t, 0, 30, 30, source.data(), 100, 6));
    // The size is right this time, but format 11 does not match the texture's 6, and the copy does
    // not convert.
    EXPECT_FALSE(Graphics::CopySurface(t, 0, 30, 30, source.data(), int32_t(source.size() * 4), 11));
    EXPECT_NE(console.Output().find("Graphics::CopySurface - source buffer does not have enough data for specified width/height\n"), std::string::npos);
    EXPECT_NE(console.Output().find("Graphics::CopySurface - source buffer does not match format of destination texture\n"), std::string::npos);
    GR_Texture_Delete(t);
}

TEST_F(CaptureTextures, BindingATargetOfTheTopSetIsRefused)
{
    GRTexture* surface = GR_Texture_Create(8, 8, 0, TEXTURE_CREATE_RENDER_TARGET, 6);
    GRTexture* depth = GR_Texture_Create(8, 8, 0, TEXTURE_CREATE_DEPTH, 8);
    ASSERT_TRUE(GR_RenderTarget_Push());
    // Surface and depth are different textures here, so each of the two binds below meets its own
    // message.
    ASSERT_TRUE(GR_RenderTarget_Set(0, surface, depth));
    ConsoleCapture console;
    GR_Texture_SetStage(1, surface);
    GR_Texture_SetStage(2, depth);
    // A refused bind leaves the stage empty rather than half set.
    EXPECT_EQ(GR_Texture_GetStage(1), nullptr);
    EXPECT_EQ(GR_Texture_GetStage(2), nullptr);
    EXPECT_NE(console.Output().find("Trying to set texture that is also bound as surface - bailing...\n"), std::string::npos);
    EXPECT_NE(console.Output().find("Trying to set texture that is also bound as depth buffer - bailing...\n"), std::string::npos);
    GR_RenderTarget_Pop();
    // The test looks at the set on top alone, so the same bind succeeds after the pop.
    GR_Texture_SetStage(1, surface);
    EXPECT_EQ(GR_Texture_GetStage(1), surface) << "once the set is popped";
    GR_Texture_Delete(surface);
    GR_Texture_Delete(depth);
}

TEST_F(CaptureTextures, TheSetStackHoldsEightPushes)
{
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(GR_RenderTarget_Push()) << i;
    // The ninth push fails and the depth stays at 8, so a caller that ignores the result would pop
    // one set too many. TearDown pops the eight that were accepted.
    EXPECT_FALSE(GR_RenderTarget_Push());
    EXPECT_EQ(GR_RenderTarget_Depth(), 8);
    // Slot 4 is refused even with null targets, so the slot number is checked by itself.
    EXPECT_FALSE(GR_RenderTarget_Set(4, nullptr, nullptr));
}

TEST_F(CaptureTextures, ASlotZeroColourTargetStandsAsItsOwnDepthEntry)
{
    GRTexture* surface = GR_Texture_Create(8, 8, 0, TEXTURE_CREATE_RENDER_TARGET, 6);
    GR_RenderTarget_Push();
    GR_RenderTarget_Set(0, surface, nullptr);
    // No depth texture was passed, yet the entry is filled with the colour target of slot 0.
    EXPECT_EQ(GR_RenderTarget_Top().depth, surface);
    // It binds no depth buffer, but as the set's depth entry it is refused
    // as one when bound to a stage.
    ConsoleCapture console;
    GR_Texture_SetStage(1, surface);
    EXPECT_EQ(GR_Texture_GetStage(1), nullptr);
    // The whole output is compared, not searched: the depth message is the one line printed, and
    // the message about a bound surface does not appear beside it.
    EXPECT_EQ(console.Output(), "Trying to set texture that is also bound as depth buffer - bailing...\n");
    GR_RenderTarget_Pop();
    GR_Texture_Delete(surface);
}

} // namespace
