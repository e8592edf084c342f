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
#include "graphics/RenderStateManager.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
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

// A background of no sprite fills the viewport with its colour. Opaque, under
// blend states that write it unchanged, over the whole target and with no
// test that could drop a pixel, the fill is the target's clear to it (the
// same pixels) on a device that prefers the clear; otherwise the strip is
// drawn.
TEST_F(RoomDraw, AnOpaqueBackgroundColourOverTheWholeTargetIsItsClear)
{
    struct Row {
        const char* name;
        float alpha;
        void (*states)();
        bool clear;
    };
    const Row rows[] = {
        {"normal blending", 1.0f, [] {}, true},
        {"no blending", 1.0f, [] { g_RenderStateManager.SetRenderState(RS_BLENDENABLE, 0); }, true},
        {"half alpha", 0.5f, [] {}, false},
        {"additive blending", 1.0f, [] { g_RenderStateManager.SetBlendMode(1); }, false},
        {"alpha added to the target's", 1.0f, [] { g_RenderStateManager.SetRenderState(RS_DESTBLENDALPHA, 2); }, false},
        {"scissor on half", 1.0f, [] { GR_D3D_SetScissor(0, 0, 32, 48); }, false},
        {"depth test", 1.0f, [] { g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 1); }, false},
        {"a device that draws every fill", 1.0f, [] { static_cast<CCaptureDevice*>(g_pGraphicsDevice)->m_prefersClearToFill = false; }, false},
    };
    CLayer* layer = Layer_Create(&room, 0, "back", LAYER_KIND_ROOM);
    CLayerBackgroundSettings settings;
    settings.blendColour = 0x2080E0;
    CLayerBackgroundElement element;
    element.m_settings = &settings;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_RenderStateManager.SetRenderState(RS_BLENDENABLE, 1);
        g_RenderStateManager.SetBlendMode(0);
        g_RenderStateManager.SetRenderState(RS_ZTESTENABLE, 0);
        GR_D3D_SetScissor(0, 0, 64, 48);
        device->m_prefersClearToFill = true;
        row.states();
        settings.blendAlpha = row.alpha;
        device->ClearEvents();
        Render_DrawBackgroundElement(layer, &element);
        VertexBuilder_Flush();
        ASSERT_EQ(device->EventCount(), 1);
        const CaptureEvent& e = device->Event(0);
        ASSERT_EQ(e.isClear, row.clear);
        if (row.clear) {
            EXPECT_EQ(e.clear.flags, 1u) << "the colour alone";
            const float rgba[4] = {0xE0 / 255.0f, 0x80 / 255.0f, 0x20 / 255.0f, 1.0f};
            for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(e.clear.colour[c], rgba[c]) << "channel " << c;
        } else {
            EXPECT_EQ(e.batch.vertexCount, 4) << "the viewport's strip";
        }
    }
    element.m_settings = nullptr;
}

} // namespace
