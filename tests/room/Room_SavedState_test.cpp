// A running room's layers written into a saved game and read back into a
// new room: the layer values, the four element kinds that are kept and
// every tile-map cell; the layer records as the stream holds them; the
// camera table with its scripts, views truncated to whole pixels, and
// camera ids that a load refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "buffer/IBuffer.h"
#include "code/Code_Main.h"
#include "graphics/Graphics_Support.h"
#include "object/ObjectWorld.h"
#include "room/Room_Layers.h"
#include "room/Room_SavedState.h"

namespace {

// Holds a second room beside the inherited one: tests fill `room` and examine `restored`.
class SavedLayers : public ObjectWorld {
protected:
    // Both rooms give up their layers before the base class takes its world down.
    void TearDown() override
    {
        room.RemoveAllLayers();
        restored.RemoveAllLayers();
        ObjectWorld::TearDown();
    }

    // Writes the room and reads it back into `restored`, the stream ending
    // `cut` bytes early.
    bool RoundTrip(uint32_t cut = 0)
    {
        IBuffer stream(64, BUFFER_GROW, 1);
        room.Serialise(&stream);
        // Lowering the used size makes the reader meet the end of the data early, just as a
        // truncated save would, without changing the bytes before it.
        stream.m_UsedSize -= cut;
        stream.Seek(0, 0);
        return restored.Deserialise(&stream, false);
    }

    // The caller must pass the element type that belongs to the kind, because the cast rests on
    // that match alone.
    template <typename T> static std::vector<const T*> ElementsOf(const CLayer* layer, uint32_t kind)
    {
        std::vector<const T*> found;
        for (const CLayerElement* e = layer->m_firstElement; e != nullptr; e = e->m_next)
            if (e->m_type == kind) found.push_back(static_cast<const T*>(e));
        return found;
    }

    CRoom restored;
};

// The busy layer lies between two empty ones, so a record read too long or too short would also
// spoil the layers around it.
TEST_F(SavedLayers, LayersComeBackWithTheirValuesBackgroundsTileMapsAndSprites)
{
    Layer_Create(&room, 5, "empty", LAYER_KIND_ROOM);
    CLayer* busy = Layer_Create(&room, 10, "busy", LAYER_KIND_ROOM);
    busy->m_xOffset = 3.5f;
    busy->m_vSpeed = -2;
    busy->m_visible = false;
    busy->m_shaderId = 4;
    for (int32_t sprite : {7, 8}) {
        auto* background = static_cast<CLayerBackgroundElement*>(Layer_NewElement(ELEMENT_BACKGROUND));
        background->m_settings = new CLayerBackgroundSettings;
        background->m_settings->sprite_index = sprite;
        background->m_settings->htiled = true;
        background->m_settings->blendAlpha = 0.25f;
        Layer_AddElement(&room, busy, background, false);
    }
    auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(ELEMENT_TILEMAP));
    map->m_tilesetIndex = 2;
    map->m_width = 4;
    map->m_height = 3;
    map->m_cells = static_cast<uint32_t*>(MEM_ALLOC(sizeof(uint32_t) * 12));
    // Each cell gets a different value, so a shifted, repeated or missing cell shows up in the
    // comparison.
    for (uint32_t i = 0; i < 12; ++i) map->m_cells[i] = 0x100 + i;
    map->m_dataMask = 0x7FFF;
    Layer_AddElement(&room, busy, map, false);
    CLayerSpriteElement* sprite = Layer_NewSpriteElement();
    sprite->m_spriteIndex = 9;
    sprite->m_x = 12.5f;
    sprite->m_blend = 0xFF00FF00;
    Layer_AddElement(&room, busy, sprite, false);
    Layer_Create(&room, 20, "after", LAYER_KIND_ROOM);

    ASSERT_TRUE(RoundTrip());

    std::vector<int32_t> depths;
    for (const CLayer* layer = restored.m_firstLayer; layer != nullptr; layer = layer->m_next) depths.push_back(layer->m_depth);
    EXPECT_EQ(depths, (std::vector<int32_t>{5, 10, 20}));
    // The layer is looked up by the id it had before saving, so ids have to survive the round trip
    // along with the values.
    const CLayer* back = Layer_Find(&restored, busy->m_id);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->m_name, "busy");
    EXPECT_EQ(back->m_xOffset, 3.5f);
    EXPECT_EQ(back->m_vSpeed, -2.0f);
    EXPECT_FALSE(back->m_visible);
    EXPECT_EQ(back->m_shaderId, 4);
    EXPECT_EQ(Value_Kind(&back->m_effect), uint32_t(VALUE_UNDEFINED)) << "no effect comes back as none, not as -1";

    const auto backgrounds = ElementsOf<CLayerBackgroundElement>(back, ELEMENT_BACKGROUND);
    ASSERT_EQ(backgrounds.size(), 2u);
    std::vector<int32_t> sprites;
    for (const auto* b : backgrounds) {
        sprites.push_back(b->m_settings->sprite_index);
        EXPECT_TRUE(b->m_settings->htiled);
        EXPECT_EQ(b->m_settings->blendAlpha, 0.25f);
        EXPECT_EQ(Layer_FindElement(&restored, b->m_id, nullptr), b) << "each element takes an id in the room";
    }
    // Sorted so that the test does not depend on the order in which a layer links its backgrounds.
    std::sort(sprites.begin(), sprites.end());
    EXPECT_EQ(sprites, (std::vector<int32_t>{7, 8}));
    const auto maps = ElementsOf<CLayerTilemapElement>(back, ELEMENT_TILEMAP);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0]->m_tilesetIndex, 2);
    // The size is asserted first because the loop below reads twelve cells through a raw pointer.
    ASSERT_EQ(maps[0]->m_width * maps[0]->m_height, 12);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(maps[0]->m_cells[i], 0x100 + i);
    EXPECT_EQ(maps[0]->m_dataMask, 0x7FFFu);
    const auto spritesBack = ElementsOf<CLayerSpriteElement>(back, ELEMENT_SPRITE);
    ASSERT_EQ(spritesBack.size(), 1u);
    EXPECT_EQ(spritesBack[0]->m_spriteIndex, 9);
    EXPECT_EQ(spritesBack[0]->m_x, 12.5f);
    EXPECT_EQ(spritesBack[0]->m_blend, 0xFF00FF00u);
}

// Loads the same room whole and then cut short, so the refusal can be put down to the missing
// bytes and not to the map itself.
TEST_F(SavedLayers, ATileMapWhoseCellsAreCutShortIsRefused)
{
    CLayer* layer = Layer_Create(&room, 0, "map", LAYER_KIND_ROOM);
    auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(ELEMENT_TILEMAP));
    map->m_width = 64;
    map->m_height = 64;
    // The cells take 64 * 64 * 4 = 16384 bytes, so they make up nearly the whole stream and a cut
    // of 1000 bytes reaches into them.
    map->m_cells = static_cast<uint32_t*>(MEM_ALLOC(sizeof(uint32_t) * 64 * 64));
    Layer_AddElement(&room, layer, map, false);
    // Cut inside the cells: the map's own count no longer fits.
    EXPECT_TRUE(RoundTrip());
    // The second load uses the same target room, so the layers from the first are removed before
    // it.
    restored.RemoveAllLayers();
    EXPECT_FALSE(RoundTrip(1000));
}

// The counts of the four kept kinds of one layer record, and its cells.
struct LayerCounts {
    // The counts start at -1, so one that was not read cannot pass for a real zero; the cells
    // start at 0 because they are summed over the maps.
    int32_t backgrounds = -1, tilemaps = -1, sprites = -1, tiles = -1;
    int32_t cells = 0;
};

// Reads one layer record word by word and leaves the stream at the next one. Sprites and tiles are
// only counted and their bodies are not skipped, so it works only for layers that hold neither.
LayerCounts ReadLayerRecord(IBuffer& stream)
{
    LayerCounts counts;
    stream.ReadInt32(); // id
    // The string read from the stream is handed over to the caller, so it is freed even though its
    // text is not needed.
    MEM_FREE(stream.ReadString());
    // Eleven words of four bytes. Floats among them are read as integers too, since only their
    // size matters for moving on.
    for (int i = 0; i < 1 + 4 + 6; ++i) stream.ReadInt32(); // depth, offsets and speeds, flags, scripts, effect, shader
    counts.backgrounds = stream.ReadInt32();
    for (int i = 0; i < 13 * counts.backgrounds; ++i) stream.ReadInt32();
    counts.tilemaps = stream.ReadInt32();
    for (int32_t m = 0; m < counts.tilemaps; ++m) {
        stream.ReadInt32();
        MEM_FREE(stream.ReadString());
        for (int i = 0; i < 2; ++i) stream.ReadInt32();
        const int32_t width = stream.ReadInt32();
        const int32_t height = stream.ReadInt32();
        stream.ReadInt32(); // frame
        counts.cells += width * height;
        // A map of 4 by 3 takes 13 words here, its twelve cells and then the mask. Miscounting by
        // one would shift everything that follows.
        for (int32_t i = 0; i < width * height + 1; ++i) stream.ReadInt32(); // the cells and the mask
    }
    counts.sprites = stream.ReadInt32();
    counts.tiles = stream.ReadInt32();
    return counts;
}

// Reads the saved stream by hand and does not use the loader, so an error made alike in writing
// and reading cannot hide.
TEST_F(SavedLayers, EachLayerIsOneRecordWithItsKeptKindsCountedInOrder)
{
    Layer_Create(&room, 5, "front", LAYER_KIND_ROOM);
    CLayer* busy = Layer_Create(&room, 10, "busy", LAYER_KIND_ROOM);
    Layer_Create(&room, 20, "back", LAYER_KIND_ROOM);
    for (int i = 0; i < 2; ++i) {
        auto* background = static_cast<CLayerBackgroundElement*>(Layer_NewElement(ELEMENT_BACKGROUND));
        background->m_settings = new CLayerBackgroundSettings;
        Layer_AddElement(&room, busy, background, false);
    }
    auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(ELEMENT_TILEMAP));
    map->m_width = 4;
    map->m_height = 3;
    map->m_cells = static_cast<uint32_t*>(MEM_ALLOC(sizeof(uint32_t) * 12));
    Layer_AddElement(&room, busy, map, false);
    // A text element is not kept.
    Layer_AddElement(&room, busy, Layer_NewTextElement(), false);

    IBuffer stream(64, BUFFER_GROW, 1);
    room.Serialise(&stream);
    stream.Seek(0, 0);
    // Steps over the room's own values to reach the layer count: a string, four words, another
    // string, one word, then eight views of 17 words, 136 in all.
    MEM_FREE(stream.ReadString());
    for (int i = 0; i < 4; ++i) stream.ReadInt32();
    MEM_FREE(stream.ReadString());
    stream.ReadInt32();
    for (int i = 0; i < 8 * 17; ++i) stream.ReadInt32(); // the views
    ASSERT_EQ(stream.ReadInt32(), 3);
    std::vector<std::vector<int32_t>> records;
    for (int i = 0; i < 3; ++i) {
        const LayerCounts c = ReadLayerRecord(stream);
        records.push_back({c.backgrounds, c.tilemaps, c.sprites, c.tiles, c.cells});
    }
    EXPECT_EQ(records, (std::vector<std::vector<int32_t>>{{0, 0, 0, 0, 0}, {2, 1, 0, 0, 12}, {0, 0, 0, 0, 0}}));
    // Also confirms that the three records were read to their exact end, as a stray word would
    // most likely be seen here.
    EXPECT_EQ(stream.ReadInt32(), 0) << "then the active instances";
}

// The camera manager is a global that outlives a test, so its cameras are freed before the base
// class cleans up.
class SavedCameras : public ObjectWorld {
protected:
    void TearDown() override
    {
        g_CameraManager.Free();
        ObjectWorld::TearDown();
    }
    // Gives the method value a function to refer to. The test needs only a value of method kind,
    // and the body just returns the result slot.
    static RValue* Record(CInstance*, CInstance*, RValue& result, int32_t, RValue**) { return &result; }
};

TEST_F(SavedCameras, AMethodScriptIsSavedAsMinusOneAndComesBackAsNone)
{
    CCamera* camera = g_CameraManager.CreateCamera();
    camera->m_viewX = 10.75f;
    RValue method;
    Value_MakeMethod(&method, Record, nullptr);
    camera->SetUpdateScript(method);
    // The local value is released before saving, so the save depends on what the camera itself
    // kept.
    Value_Free(&method);
    RValue script;
    Value_InitReal(&script, 7);
    camera->SetBeginScript(script);
    // The id is noted before the load, since loading replaces the table and the old camera pointer
    // should not be used after it.
    const int32_t id = camera->m_id;
    IBuffer stream(64, BUFFER_GROW, 1);
    g_CameraManager.Save(&stream);
    stream.Seek(0, 0);
    ASSERT_TRUE(g_CameraManager.Load(&stream));
    const CCamera* back = g_CameraManager.GetCamera(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->m_viewX, 10.75f) << "the camera keeps its float view";
    EXPECT_EQ(Value_ToInt32(&back->m_beginScript), 7);
    // The script comes back as the number -1, not as an undefined value, so code that looks for a
    // missing script has to accept that form.
    EXPECT_EQ(Value_Kind(&back->m_updateScript), uint32_t(VALUE_REAL));
    EXPECT_EQ(Value_ToInt32(&back->m_updateScript), -1) << "a method cannot be saved";
}

// A view keeps whole pixels: 10.75 is saved as 10 and read back as 10.0.
TEST_F(SavedCameras, AViewRectangleIsSavedInWholePixels)
{
    room.m_views[0].xview = 10.75f;
    // Truncation goes towards zero, so -3.5 is saved as -3; rounding down would give -4.
    room.m_views[0].yview = -3.5f;
    IBuffer stream(64, BUFFER_GROW, 1);
    room.Serialise(&stream);
    stream.Seek(0, 0);
    CRoom restored;
    ASSERT_TRUE(restored.Deserialise(&stream, false));
    EXPECT_EQ(restored.m_views[0].xview, 10.0f);
    EXPECT_EQ(restored.m_views[0].yview, -3.0f);
}

// Ids below -1 or past the saved capacity fail the load before the table
// changes.
TEST_F(SavedCameras, ACameraIdOutsideTheSavedTableRefusesTheLoadAndKeepsTheCameras)
{
    const struct {
        int32_t id;
        // With a capacity of 2 the usable ids are 0 and 1, so 2 is the first one past the end. An
        // id of -1 is accepted too, but then there is no slot to look up afterwards.
        bool loads;
    } cases[] = {{-5, false}, {2, false}, {1 << 30, false}, {1, true}, {-1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        CCamera* kept = g_CameraManager.CreateCamera();
        const int32_t keptId = kept->m_id;
        // A table of 2 slots, its second holding a camera saved under the id.
        IBuffer stream(64, BUFFER_GROW, 1);
        CCamera saved;
        saved.m_id = c.id;
        // The words are the capacity of 2, an empty first slot and a filled second one; the
        // camera's own record follows directly.
        for (int32_t word : {2, 0, 1}) Buffer_WriteS32(&stream, word);
        saved.Save(&stream);
        stream.Seek(0, 0);
        EXPECT_EQ(g_CameraManager.Load(&stream), c.loads);
        if (!c.loads) {
            // Compares the pointer and not just the id, so a table rebuilt with an equal camera
            // would not pass.
            EXPECT_EQ(g_CameraManager.GetCamera(keptId), kept) << "a refused table leaves the cameras";
        } else if (c.id >= 0) {
            EXPECT_NE(g_CameraManager.GetCamera(c.id), nullptr);
        }
        // Freed after each case, so that the next one starts with an empty table and does not see
        // cameras loaded here.
        g_CameraManager.Free();
    }
}

} // namespace
