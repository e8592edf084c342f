// Sprites made at run time, on the capture back end: strips cut into frames,
// the pages and entries they own, background removal, the bounding-box
// setters, merges, alpha transfers and the index checks of replace and
// assign. Images come as "data:" texts, so no file is needed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Base64.h"
#include "common/PixelColours.h"
#include "common/PngImage.h"
#include "code/TestModule.h"
#include "common/ScriptErrorCapture.h"
#include "graphics/Graphics_Bitmap32.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/GraphicsFixture.h"
#include "sprite/Sprite_Main.h"

namespace {


// The result can go straight to Sprite_Add as an image name. Callers keep the returned string in a
// variable or use it within one full expression, since c_str() dies with it.
std::string DataText(const std::vector<uint8_t>& png)
{
    // Base64 turns each started group of 3 bytes into 4 characters, so 100 bytes need 136 of the
    // 208 reserved here. The vector starts zeroed, and the spare room leaves a terminating zero
    // for the append below.
    std::vector<char> text(png.size() * 2 + 8);
    Base64_Encode(png.data(), int32_t(png.size()), text.data(), int32_t(text.size()));
    return std::string("data:image/png;base64,") + text.data();
}

class RunTimeSprites : public CaptureGraphics {
protected:
    // The order matters: the sprite module is reset while the capture graphics are still up, and
    // the run state is cleared last, after both teardowns.
    void TearDown() override
    {
        Sprite_Init();
        CaptureGraphics::TearDown();
        // A raised error leaves the run quitting; the next test starts afresh.
        TestRun_Reset(false);
    }
    // Returns the new sprite's index, or -1 if the add failed. The tests either check the result
    // of Sprite_Get before use or lean on the images here being valid.
    static int32_t AddPng(const std::vector<uint8_t>& png, int32_t frames, bool removeBackground = false)
    {
        return Sprite_Add(DataText(png).c_str(), frames, 0, removeBackground, false, false, 0, 0);
    }
    // Reads the frame's own bitmap, so it works only on sprites that have m_bitmaps. Rows are
    // packed without padding, and the value holds alpha in the top byte and red in the lowest.
    static uint32_t Pixel(const CSprite* sprite, int frame, int x, int y)
    {
        const CBitmap32* b = sprite->m_bitmaps[frame];
        return b->Pixels()[size_t(y) * size_t(b->GetWidth()) + size_t(x)];
    }
};

TEST_F(RunTimeSprites, AStripIsCutIntoFramesEachWithItsOwnPageAndEntry)
{
    // A 256 pixel strip cut in 4 gives frames 64 wide. A count of 0 or below is taken as 1, which
    // leaves the whole strip as a single frame.
    const struct {
        int32_t frames, wantFrames, wantWidth;
    } rows[] = {{4, 4, 64}, {0, 1, 256}, {-3, 1, 256}};
    for (const auto& row : rows) {
        // Each row adds another sprite without deleting the last, so the index differs from row to
        // row and the default name has to be built from it.
        const int32_t index = AddPng(EncodeFlatPng(256, 64, kRed), row.frames);
        const CSprite* sprite = Sprite_Get(index);
        ASSERT_NE(sprite, nullptr) << row.frames;
        EXPECT_EQ(sprite->m_numb, row.wantFrames) << row.frames;
        EXPECT_EQ(sprite->m_width, row.wantWidth) << row.frames;
        EXPECT_EQ(sprite->m_height, 64) << row.frames;
        EXPECT_EQ(sprite->m_name, std::string("__newsprite") + std::to_string(index));
        EXPECT_EQ(Sprite_Find(sprite->m_name), index);
        ASSERT_TRUE(sprite->m_ownsEntries);
        // These two asserts stop the test before the loop reads m_frameEntries and m_frameTextures
        // past their end.
        ASSERT_EQ(sprite->m_frameEntryCount, row.wantFrames);
        for (int32_t f = 0; f < row.wantFrames; ++f) {
            const TexturePageEntry* e = sprite->m_frameEntries[f];
            EXPECT_EQ(e->page, sprite->m_frameTextures[f]);
            // The source width is that of one frame, 64 in the first row, and not the strip's 256.
            EXPECT_EQ(e->sourceWidth, row.wantWidth);
            EXPECT_EQ(e->boundingHeight, 64);
            // An entry the engine made is a texture value scripts may hold.
            EXPECT_EQ(TexturePage_EntryOfValue(int64_t(reinterpret_cast<intptr_t>(e))), e);
        }
    }
}

TEST_F(RunTimeSprites, AFailedAddGivesItsIndexBack)
{
    const int32_t before = g_SpriteTable.count;
    // The first text has no comma and so no data, the second has data that is no PNG, and the
    // third is taken as a file name.
    const char* const texts[] = {"data:image/png;base64", "data:,AAAA", "not-a-file.png"};
    for (const char* text : texts) {
        EXPECT_EQ(Sprite_Add(text, 1, 0, false, false, false, 0, 0), -1) << text;
        EXPECT_EQ(g_SpriteTable.count, before) << text;
        // A sprite added at the end of the table would have been named after the old count, so
        // this lookup shows that no half-made sprite is left under that name.
        EXPECT_EQ(Sprite_Find((std::string("__newsprite") + std::to_string(before)).c_str()), -1) << text;
    }
    EXPECT_EQ(Sprite_Add(nullptr, 1, 0, false, false, false, 0, 0), -1);
}

TEST_F(RunTimeSprites, RemovingTheBackgroundKeysOnTheBottomLeftColour)
{
    // 2 x 2: magenta background with one red pixel at the top right.
    const int32_t index = AddPng(EncodePng(2, 2, {kMagenta, kRed, kMagenta, kMagenta}), 1, true);
    // The key colour comes from (0, 1), the third value of the list, as pixels run row by row from
    // the top.
    const CSprite* sprite = Sprite_Get(index);
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->m_transparent);
    // The transparent pixel left of the red one takes red with alpha 0.
    EXPECT_EQ(Pixel(sprite, 0, 0, 0), 0x000000FFu);
    EXPECT_EQ(Pixel(sprite, 0, 1, 0), kRed);
    // The automatic box is the red pixel's.
    EXPECT_EQ(sprite->m_bbox.left, 1);
    // Box edges are inclusive: a single pixel at (1, 0) has left and right both 1, and top and
    // bottom both 0.
    EXPECT_EQ(sprite->m_bbox.right, 1);
    EXPECT_EQ(sprite->m_bbox.bottom, 0);
}

TEST_F(RunTimeSprites, TheBoundingBoxSettersKeepToTheirModes)
{
    CSprite* sprite = Sprite_Get(AddPng(EncodeFlatPng(8, 8, kRed), 1));
    ASSERT_NE(sprite, nullptr);
    // Copied by value before any setter runs. The opaque 8 x 8 image gives a right edge of 7, so a
    // manual box that got through would show as 3.
    const SpriteRect automatic = sprite->m_bbox;
    sprite->SetBoundingBox(1, 2, 3, 4);
    EXPECT_EQ(sprite->m_bbox.right, automatic.right) << "automatic mode ignores a manual box";
    sprite->SetBoundingBoxMode(7);
    EXPECT_EQ(sprite->m_bboxMode, SPRITE_BBOX_AUTOMATIC) << "modes outside 0..2 are ignored";
    // The mode has to be manual before the box is set; the same call with the same numbers had no
    // effect above.
    sprite->SetBoundingBoxMode(SPRITE_BBOX_MANUAL);
    sprite->SetBoundingBox(1, 2, 3, 4);
    EXPECT_EQ(sprite->m_bbox.left, 1);
    EXPECT_EQ(sprite->m_bbox.bottom, 4);
}

TEST_F(RunTimeSprites, MergingResizesTheSourceFramesToTheDestination)
{
    // This pointer is held while a second sprite is added, so the test relies on the sprite
    // staying at its address when the table takes another.
    CSprite* destination = Sprite_Get(AddPng(EncodeFlatPng(4, 4, kRed), 1));
    const CSprite* source = Sprite_Get(AddPng(EncodeFlatPng(2, 2, kGreen), 1));
    // Source frames go after the existing ones, 1 + 1 = 2, so the green image becomes frame 1 and
    // gets an entry of its own.
    destination->Merge(*source);
    EXPECT_EQ(destination->m_numb, 2);
    EXPECT_EQ(destination->m_frameEntryCount, 2);
    EXPECT_EQ(destination->m_bitmaps[1]->GetWidth(), 4);
    // Pixel (3, 3) lies outside the original 2 x 2 image. It is green only if the frame was
    // stretched, not merely padded to 4 x 4.
    EXPECT_EQ(Pixel(destination, 1, 3, 3), kGreen);
}

TEST_F(RunTimeSprites, AlphaComesFromTheSourceBrightnessAndNeedsBitmapsOnBothSides)
{
    CSprite* destination = Sprite_Get(AddPng(EncodeFlatPng(2, 1, kRed), 1));
    // Equal channels give a brightness of 0x30 however they are weighted, and white gives 0xFF.
    // The destination keeps its colour and only its alpha byte changes, so the second pixel stays
    // plain red.
    const CSprite* source = Sprite_Get(AddPng(EncodePng(2, 1, {0xFF303030u, 0xFFFFFFFFu}), 1));
    destination->SetAlphaFromSprite(*source);
    EXPECT_EQ(Pixel(destination, 0, 0, 0), 0x300000FFu);
    EXPECT_EQ(Pixel(destination, 0, 1, 0), kRed);
}

TEST_F(RunTimeSprites, AlphaFromASpriteWithoutBitmapsIsARuntimeError)
{
    // Frames that lie in the game data have no bitmaps.
    CSprite dataFrames;
    // One frame is claimed so that the absent bitmaps, not an empty sprite, are what the call
    // stumbles on.
    dataFrames.m_numb = 1;
    const CSprite* loaded = Sprite_Get(AddPng(EncodeFlatPng(2, 1, kRed), 1));
    const std::string error = ScriptError_Capture([&] { dataFrames.SetAlphaFromSprite(*loaded); });
    EXPECT_NE(error.find("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated"), std::string::npos) << error;
}

TEST_F(RunTimeSprites, AlphaFromASourceWithoutBitmapsIsARuntimeError)
{
    CSprite dataFrames;
    dataFrames.m_numb = 1;
    CSprite* loaded = Sprite_Get(AddPng(EncodeFlatPng(2, 1, kRed), 1));
    // The roles are swapped against the test before, so the message must name the source. The
    // raised error is undone in TearDown.
    const std::string error = ScriptError_Capture([&] { loaded->SetAlphaFromSprite(dataFrames); });
    EXPECT_NE(error.find("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated"), std::string::npos) << error;
}

TEST_F(RunTimeSprites, ReplaceAndAssignStayInsideTheTable)
{
    const int32_t index = AddPng(EncodeFlatPng(2, 2, kRed), 1);
    const std::string text = DataText(EncodeFlatPng(3, 3, kGreen));
    EXPECT_FALSE(Sprite_Replace(-1, text.c_str(), 1, 0, false, false, false, 0, 0));
    // The sprite just added is the last one, so index + 1 is the first number past the table's
    // end.
    EXPECT_FALSE(Sprite_Replace(index + 1, text.c_str(), 1, 0, false, false, false, 0, 0));
    // The image is replaced in place: the index stays valid while the width goes from 2 to 3,
    // which the assign below then copies.
    EXPECT_TRUE(Sprite_Replace(index, text.c_str(), 1, 0, false, false, false, 0, 0));
    EXPECT_EQ(Sprite_Get(index)->m_width, 3);
    EXPECT_FALSE(Sprite_Assign(-1, index));
    EXPECT_FALSE(Sprite_Assign(index + 1, index));
    EXPECT_FALSE(Sprite_Assign(index, index + 1));
    const int32_t copy = Sprite_Duplicate(index);
    ASSERT_GE(copy, 0);
    // Deleting empties the slot without taking its number out of range, which is why an assign to
    // it may succeed where index + 1 was refused.
    ASSERT_TRUE(Sprite_Delete(copy));
    // An emptied slot is filled again, under a fresh name.
    EXPECT_TRUE(Sprite_Assign(copy, index));
    EXPECT_EQ(Sprite_Get(copy)->m_width, 3);
    EXPECT_EQ(Sprite_GetName(copy), std::string("__newsprite") + std::to_string(copy));
}

} // namespace
