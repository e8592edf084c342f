// The layer walk on the capture back end: an element with a clip rectangle
// draws under a scissor of that rectangle, and the scissor the walk found
// comes back for the next element without one and after the layer.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/Graphics_Draw.h"
#include "graphics_api/GraphicsFixture.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "room/Layer_Record.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"

namespace {

class LayerWalk : public CaptureGraphics {
protected:
    void SetUp() override
    {
        CaptureGraphics::SetUp();
        Layer_InitRecord(&layer);
        layer.m_kind = LAYER_KIND_ROOM;
        layer.m_visible = true;
        for (CLayerBackgroundElement* e : {&clipped, &plain}) {
            e->m_type = ELEMENT_BACKGROUND;
            e->m_settings = &settings; // no sprite: the element fills the viewport
            e->m_layer = &layer;
        }
        clipped.m_clipRect = clip;
        clipped.m_next = &plain;
        plain.m_prev = &clipped;
        layer.m_firstElement = &clipped;
        layer.m_lastElement = &plain;
        layer.m_elementCount = 2;
        room.m_firstLayer = room.m_lastLayer = &layer;
        room.m_layerCount = 1;
        g_RunRoom = &room;
        GR_Viewport_Set(0, 0, 64, 48);
    }
    void TearDown() override
    {
        clipped.m_clipRect = nullptr;
        clipped.m_settings = plain.m_settings = nullptr;
        room.m_firstLayer = room.m_lastLayer = nullptr;
        g_RunRoom = nullptr;
        CaptureGraphics::TearDown();
    }
    static std::vector<int32_t> Rect(const int32_t r[4]) { return {r[0], r[1], r[2], r[3]}; }

    float clip[4] = {2, 3, 9, 7}; // left, top, right, bottom, both edges inside
    CLayerBackgroundSettings settings;
    CLayerBackgroundElement clipped, plain;
    CLayer layer{};
    CRoom room;
};

TEST_F(LayerWalk, AClippedElementDrawsUnderItsScissorAndTheOldOneComesBack)
{
    Render_DrawLayers(0, 0, 64, 48, LAYER_KIND_ROOM);
    ASSERT_EQ(device->BatchCount(), 2);
    EXPECT_EQ(Rect(device->Batch(0).scissor), (std::vector<int32_t>{2, 3, 8, 5}));
    EXPECT_EQ(Rect(device->Batch(1).scissor), (std::vector<int32_t>{0, 0, 64, 48}));
    int32_t after[4];
    GR_D3D_GetScissor(after);
    EXPECT_EQ(Rect(after), (std::vector<int32_t>{0, 0, 64, 48}));
}

} // namespace
