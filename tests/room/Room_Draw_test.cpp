// The layer walk of a running room on the capture back end: instances whose
// object has a sprite and no Draw event are drawn by the default draw, one
// 6-vertex quad each at the corners the sprite gives them; one outside the
// view gives none.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/CaptureDevice.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "object/ObjectWorld.h"
#include "room/Room_Layers.h"

namespace {

class RoomDraw : public ObjectWorld {
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        GraphicsDevice_SetFactory(&GraphicsDevice_CreateCapture);
        ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 48, 0));
        device = static_cast<CCaptureDevice*>(g_pGraphicsDevice);
        GR_D3D_BeginFrame();
        ASSERT_TRUE(ObjectTable_Load({Named("obj_arrow")}));
        SetSprites({1});
        std::vector<uint32_t> pixels(16, 0xFFFFFFFFu);
        entry = {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(TexturePage_CreateFromPixels(4, 4, pixels.data(), int32_t(pixels.size() * 4), 6, 0))};
        frames[0] = &entry;
        CSprite& sprite = sprites[0];
        sprite.m_name = "spr_arrow";
        sprite.m_width = sprite.m_height = 4;
        sprite.m_boundingRadius = 6;
        sprite.m_frameEntries = frames;
        sprite.m_frameEntryCount = 1;
        GR_SetView2D(0, 0, 64, 48, 0);
        device->ClearEvents();
    }
    void TearDown() override
    {
        sprites[0].m_frameEntries = nullptr;
        room.RemoveAllLayers();
        GR_D3D_Shutdown();
        GraphicsDevice_SetFactory(nullptr);
        ObjectWorld::TearDown();
    }
    CInstance* Arrow(float x, float y, float xscale, float angle)
    {
        CInstance* instance = Make(0, x, y);
        instance->SetSprite(0);
        instance->SetImageXScale(xscale);
        instance->SetImageAngle(angle);
        return instance;
    }
    // The quads of every batch drawn, six vertices each.
    std::vector<std::vector<Vertex24>> Quads()
    {
        VertexBuilder_Flush();
        std::vector<std::vector<Vertex24>> quads;
        for (int32_t b = 0; b < device->BatchCount(); ++b) {
            const CaptureBatch& batch = device->Batch(b);
            const auto* v = reinterpret_cast<const Vertex24*>(batch.vertices);
            for (int32_t i = 0; i + 6 <= batch.vertexCount; i += 6) quads.emplace_back(v + i, v + i + 6);
            EXPECT_EQ(batch.vertexCount % 6, 0);
        }
        return quads;
    }

    CCaptureDevice* device = nullptr;
    TexturePageEntry entry{};
    const TexturePageEntry* frames[1] = {};
};

TEST_F(RoomDraw, EachVisibleInstanceWithoutADrawEventGivesOneQuadAtItsSpritesCorners)
{
    Arrow(10, 10, 1, 0);
    Arrow(30, 10, -1, 0);
    Arrow(40, 30, 1, 90);
    Arrow(500, 500, 1, 0); // outside the view
    room.StartLayers();
    Render_DrawLayers(0, 0, 64, 48, LAYER_KIND_ROOM);
    const std::vector<std::vector<Vertex24>> quads = Quads();
    ASSERT_EQ(quads.size(), 3u) << "one quad per visible instance, none for the one outside";
    // Each instance linked goes in front of the layer's elements, so the
    // last made draws first. Top-left, top-right, bottom-right (twice),
    // bottom-left, top-left of each sprite as placed: turned about (40, 30),
    // its top-left corner going to the bottom-left; mirrored about x = 30;
    // plain.
    const float kCorners[3][6][2] = {
        {{40, 30}, {40, 26}, {44, 26}, {44, 26}, {44, 30}, {40, 30}},
        {{30, 10}, {26, 10}, {26, 14}, {26, 14}, {30, 14}, {30, 10}},
        {{10, 10}, {14, 10}, {14, 14}, {14, 14}, {10, 14}, {10, 10}},
    };
    for (size_t q = 0; q < 3; ++q) {
        for (size_t i = 0; i < 6; ++i) {
            EXPECT_NEAR(quads[q][i].x, kCorners[q][i][0], 1e-4) << "quad " << q << " vertex " << i;
            EXPECT_NEAR(quads[q][i].y, kCorners[q][i][1], 1e-4) << "quad " << q << " vertex " << i;
        }
    }
}

} // namespace
