// A running room's layers written into a saved game and read back into a
// new room: the layer values, the four element kinds that are kept and
// every tile-map cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "buffer/IBuffer.h"
#include "object/ObjectWorld.h"
#include "room/Room_Layers.h"
#include "room/Room_SavedState.h"

namespace {

class SavedLayers : public ObjectWorld {
protected:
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
        Room_SaveState(&room, &stream);
        stream.m_UsedSize -= cut;
        stream.Seek(0, 0);
        return Room_LoadState(&restored, &stream, false);
    }

    template <typename T> static std::vector<const T*> ElementsOf(const CLayer* layer, uint32_t kind)
    {
        std::vector<const T*> found;
        for (const CLayerElement* e = layer->m_firstElement; e != nullptr; e = e->m_next)
            if (e->m_type == kind) found.push_back(static_cast<const T*>(e));
        return found;
    }

    CRoom restored;
};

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
    const CLayer* back = Layer_Find(&restored, busy->m_id);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->m_name, "busy");
    EXPECT_EQ(back->m_xOffset, 3.5f);
    EXPECT_EQ(back->m_vSpeed, -2.0f);
    EXPECT_FALSE(back->m_visible);
    EXPECT_EQ(back->m_shaderId, 4);
    EXPECT_EQ(Value_ToInt32(&back->m_effect), -1) << "an undefined effect is kept as -1";

    const auto backgrounds = ElementsOf<CLayerBackgroundElement>(back, ELEMENT_BACKGROUND);
    ASSERT_EQ(backgrounds.size(), 2u);
    std::vector<int32_t> sprites;
    for (const auto* b : backgrounds) {
        sprites.push_back(b->m_settings->sprite_index);
        EXPECT_TRUE(b->m_settings->htiled);
        EXPECT_EQ(b->m_settings->blendAlpha, 0.25f);
        EXPECT_EQ(Layer_FindElement(&restored, b->m_id, nullptr), b) << "each element takes an id in the room";
    }
    std::sort(sprites.begin(), sprites.end());
    EXPECT_EQ(sprites, (std::vector<int32_t>{7, 8}));
    const auto maps = ElementsOf<CLayerTilemapElement>(back, ELEMENT_TILEMAP);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(maps[0]->m_tilesetIndex, 2);
    ASSERT_EQ(maps[0]->m_width * maps[0]->m_height, 12);
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(maps[0]->m_cells[i], 0x100 + i);
    EXPECT_EQ(maps[0]->m_dataMask, 0x7FFFu);
    const auto spritesBack = ElementsOf<CLayerSpriteElement>(back, ELEMENT_SPRITE);
    ASSERT_EQ(spritesBack.size(), 1u);
    EXPECT_EQ(spritesBack[0]->m_spriteIndex, 9);
    EXPECT_EQ(spritesBack[0]->m_x, 12.5f);
    EXPECT_EQ(spritesBack[0]->m_blend, 0xFF00FF00u);
}

TEST_F(SavedLayers, ATileMapWhoseCellsAreCutShortIsRefused)
{
    CLayer* layer = Layer_Create(&room, 0, "map", LAYER_KIND_ROOM);
    auto* map = static_cast<CLayerTilemapElement*>(Layer_NewElement(ELEMENT_TILEMAP));
    map->m_width = 64;
    map->m_height = 64;
    map->m_cells = static_cast<uint32_t*>(MEM_ALLOC(sizeof(uint32_t) * 64 * 64));
    Layer_AddElement(&room, layer, map, false);
    // Cut inside the cells: the map's own count no longer fits.
    EXPECT_TRUE(RoundTrip());
    restored.RemoveAllLayers();
    EXPECT_FALSE(RoundTrip(1000));
}

} // namespace
