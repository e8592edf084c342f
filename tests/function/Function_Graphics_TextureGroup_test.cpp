// The masks and embedded sequences texturegroup_add gives the sprites of a
// definition, read back from the new sprite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buffer/Buffer_Table.h"
#include "code/TestModule.h"
#include "common/ConsoleCapture.h"
#include "function/Function_Graphics_TextureGroup.h"
#include "graphics/Graphics_TextureGroup.h"
#include "graphics_api/GraphicsFixture.h"
#include "sequence/Sequence_Keyframes.h"
#include "sequence/Sequence_Main.h"
#include "sprite/Sprite_Main.h"

namespace {

class TextureGroupSprites : public CaptureGraphics {
protected:
    void SetUp() override
    {
        // Some tests call TearDown and SetUp themselves to get empty tables between cases. The
        // calls have to stay paired in that order, because the framework runs one more TearDown
        // after the last SetUp.
        TestRun_Reset(true);
        CaptureGraphics::SetUp();
        Sprite_Init();
    }
    void TearDown() override
    {
        TextureGroup_FreeAll();
        Sprite_Free();
        Buffer_FreeAll();
        CaptureGraphics::TearDown();
    }
    // Adds group "grp" (one buffer as its texture) with one sprite "spr"
    // of the definition's members; its masks, one byte vector each.
    const CSprite* Add(const std::string& members)
    {
        // The members are pasted unchanged into the JSON text, so they must be valid JSON pairs
        // without the outer braces. Group and sprite names are fixed, which is why a second Add in
        // one test comes after a fresh SetUp.
        RValue args[3];
        Value_InitStringCopy(&args[0], "grp");
        Value_InitUnset(&args[1]);
        Value_AssignRef(&args[1], REFTYPE_BUFFER, Buffer_Create(4, 1, 1));
        Value_InitStringCopy(&args[2], ("{\"sprites\": {\"spr\": {" + members + "}}}").c_str());
        RValue result;
        Value_InitUnset(&result);
        F_TextureGroupAdd(result, nullptr, nullptr, 3, args);
        // The arguments belong to this helper and are released once the call has returned; the
        // sprite is then found by its name, not through the result.
        for (RValue& a : args) Value_Free(&a);
        return Sprite_Get(Sprite_Find("spr"));
    }
    std::vector<std::vector<int>> MasksOf(const std::string& members)
    {
        // An empty outer list means no sprite or no masks built, which differs from one mask of
        // zero bytes: the row without a kind expects {}, the row with kind 1 expects {{0, 0}}.
        std::vector<std::vector<int>> masks;
        const CSprite* sprite = Add(members);
        if (sprite == nullptr || !sprite->m_masksBuilt) return masks;
        for (int32_t i = 0; i < sprite->m_maskCount; ++i) {
            // The mask's size comes from the sprite's own rows and bytes per row. A box 9 wide and
            // 2 high needs two bytes per row, so four in all. Bytes are widened to int so that a
            // failed comparison prints numbers.
            const uint8_t* mask = sprite->m_masks[i];
            masks.emplace_back(mask, mask + sprite->MaskRows() * sprite->MaskRowBytes());
        }
        return masks;
    }
};

TEST_F(TextureGroupSprites, ShapesAndArraysFillTheMasksOfTheBox)
{
    // Each byte holds up to eight pixels of a row, the leftmost in the top bit. The diamond's
    // 0x20, 0x70, 0xF8 set column 2, columns 1 to 3, then columns 0 to 4. The mask covers the box
    // and not the frame: the 2 x 4 part of the 10 x 10 frame gives four rows of 0xC0, two pixels
    // each.
    const struct {
        const char* title;
        std::string members;
        std::vector<std::vector<int>> masks;
        std::string console;
    } cases[] = {
        {"a diamond on a 5 x 5 box", "\"width\": 5, \"height\": 5, \"bbox_kind\": 3", {{0x20, 0x70, 0xF8, 0x70, 0x20}}, ""},
        {"an ellipse on a 4 x 4 box", "\"width\": 4, \"height\": 4, \"bbox_kind\": 2", {{0x60, 0xF0, 0xF0, 0x60}}, ""},
        {"an ellipse on a 2 x 4 part of a 10 x 10 frame",
         "\"width\": 10, \"height\": 10, \"bbox_left\": 3, \"bbox_right\": 4, \"bbox_top\": 1, \"bbox_bottom\": 4, \"bbox_kind\": 2",
         {{0xC0, 0xC0, 0xC0, 0xC0}}, ""},
        {"kind 1 leaves the mask empty", "\"width\": 4, \"height\": 2, \"bbox_kind\": 1", {{0, 0}}, ""},
        {"no kind and no arrays: no masks", "\"width\": 4, \"height\": 2", {}, ""},
        {"one array, cut to the mask's size", "\"width\": 9, \"height\": 2, \"collision_mask\": [255, 128, 1, 2, 3]", {{255, 128, 1, 2}},
         "error unexpected size of mask 0 for sprite \"spr\" expected 4 got 5\n"},
        {"two arrays for three frames fill the first two",
         "\"width\": 8, \"height\": 1, \"frames\": [{}, {}, {}], \"collision_masks\": [[1], [2]]", {{1}, {2}, {0}},
         "error unexpected number of masks for sprite \"spr\" expected 3 got 2\n"},
        {"a mask element that is not an array is skipped",
         "\"width\": 8, \"height\": 1, \"collision_masks\": [[7], 9]", {{7}},
         "sprite \"spr\" collision_masks element 1 should be an array\n"},
        {"a skeleton collision cannot be made", "\"width\": 8, \"height\": 1, \"bbox_kind\": 4", {{0}},
         "error unable to set a spine collision for sprite \"spr\"\n"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.title);
        TearDown();
        SetUp();
        // Capture starts after the reset, so the text compared below comes from this row alone.
        // Rows with an empty string therefore also check that nothing is reported.
        ConsoleCapture console;
        EXPECT_EQ(MasksOf(row.members), row.masks);
        EXPECT_EQ(console.Debug(), row.console);
    }
}

// A keyframe: its frame, its length and (messages) its texts or
// (sprite frames) its image index.
struct Key {
    float frame, length;
    std::vector<std::string> texts;
    int image;
    // Compares all four members, the floats exactly. The two readers below fill the member they
    // don't use with a fixed value, -1 for the image or an empty list for the texts, so that it
    // never decides a comparison.
    bool operator==(const Key&) const = default;
};

std::vector<Key> MessageKeys(const CSequence* sequence)
{
    std::vector<Key> keys;
    // The store is used without a null check, so a sequence without messages must still have an
    // empty one; the frame_info case below depends on that.
    const auto* store = sequence->m_messageEventKeyframes;
    for (int32_t i = 0; i < store->m_keyframeCount; ++i) {
        const auto* keyframe = store->KeyframeAt(i);
        const CMessageEventKey* key = keyframe->First();
        keys.push_back({keyframe->m_frame, keyframe->m_length, std::vector<std::string>(key->m_events, key->m_events + key->m_eventCount), -1});
    }
    return keys;
}

std::vector<Key> FrameKeys(const CSequence* sequence)
{
    std::vector<Key> keys;
    const CKeyFrameStore<CSpriteFramesTrackKey>* store = Sequence_SpriteFrames(sequence);
    // A sequence without a sprite frames store gives an empty list here and not a crash.
    for (int32_t i = 0; store != nullptr && i < store->m_keyframeCount; ++i) {
        const auto* keyframe = store->KeyframeAt(i);
        keys.push_back({keyframe->m_frame, keyframe->m_length, {}, keyframe->First()->m_imageIndex});
    }
    return keys;
}

// Messages and frame timing give the sprite an embedded sequence: equal
// frames in a row share a key, a later key at a taken frame is dropped.
TEST_F(TextureGroupSprites, MessagesAndFrameTimingMakeAnEmbeddedSequence)
{
    // Messages a and b follow each other at frame 3 and share a key. Message c at frame 1 ends
    // that run, so d starts a new key at frame 3, finds the frame taken and is dropped.
    const CSprite* sprite = Add("\"width\": 2, \"height\": 2, \"xoffset\": 1, \"frames\": [{}, {}, {}],"
                                " \"messages\": [{\"frame\": 3, \"message\": \"a\"}, {\"frame\": 3, \"message\": \"b\"},"
                                " {\"frame\": 1, \"message\": \"c\"}, {\"frame\": 3, \"message\": \"d\"}]");
    ASSERT_NE(sprite, nullptr);
    ASSERT_NE(sprite->m_sequence, nullptr);
    EXPECT_EQ(sprite->m_sequence->m_length, 3);
    EXPECT_EQ(sprite->m_sequence->m_xorigin, 1);
    EXPECT_EQ(MessageKeys(sprite->m_sequence), (std::vector<Key>{{1, 1, {"c"}, -1}, {3, 1, {"a", "b"}, -1}}));
    // Without frame_info, each of the three frames gets a key of length 1 showing its own image,
    // which also makes the sequence 3 long.
    EXPECT_EQ(FrameKeys(sprite->m_sequence), (std::vector<Key>{{0, 1, {}, 0}, {1, 1, {}, 1}, {2, 1, {}, 2}}));
    TearDown();
    SetUp();
    // The first entry shows image 1 for frames 0 to 2. The second names no image and gets 0, and
    // the 5 is not an object and adds no key.
    sprite = Add("\"width\": 2, \"height\": 2, \"frames\": [{}, {}],"
                 " \"frame_info\": [{\"frame\": 0, \"duration\": 3, \"image_index\": 1}, {\"frame\": 3, \"duration\": 2}, 5]");
    ASSERT_NE(sprite->m_sequence, nullptr);
    EXPECT_TRUE(MessageKeys(sprite->m_sequence).empty());
    EXPECT_EQ(FrameKeys(sprite->m_sequence), (std::vector<Key>{{0, 3, {}, 1}, {3, 2, {}, 0}}));
    TearDown();
    SetUp();
    // One frame with neither messages nor frame_info needs no sequence.
    EXPECT_EQ(Add("\"width\": 2, \"height\": 2, \"frames\": [{}]")->m_sequence, nullptr);
}

} // namespace
