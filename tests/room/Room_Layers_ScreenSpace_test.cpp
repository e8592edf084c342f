// Kind-2 layers draw in screen space: around their drawing the viewport is
// the current view's port (scaled to the application surface) and the
// active camera looks at the origin with its own size; both come back after.
#include <gtest/gtest.h>

#include <array>

#include "graphics/Graphics_StaticState.h"
#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Views.h"
#include "graphics_api/GraphicsFixture.h"
#include "graphics_api/opengl/Graphics_FunctionsM.h"
#include "room/Room_Layers.h"
#include "room/Room_Main.h"

namespace {

class ScreenSpaceLayer : public CaptureGraphics {
protected:
    void SetUp() override
    {
        CaptureGraphics::SetUp();
        g_RunRoom = &room;
        room.m_views[1].xport = 10;
        room.m_views[1].yport = 20;
        room.m_views[1].wport = 30;
        room.m_views[1].hport = 40;
        g_CurrentView = 1;
        g_PortScaleX = 2.0f;
        g_PortScaleY = 0.75f;
        camera = g_CameraManager.CreateCamera();
        camera->m_viewX = 100.5f;
        camera->m_viewY = 50;
        camera->m_viewWidth = 64.75f;
        camera->m_viewHeight = 48;
        g_CameraManager.SetActive(camera->m_id);
        GR_Viewport_Set(1, 2, 3, 4);
        GR_SetView2D(7, 8, 9, 10, 0);
    }
    void TearDown() override
    {
        g_CameraManager.DestroyCamera(camera->m_id);
        // No room follows, so the UI layers go with the others.
        room.RemoveAllLayers(false);
        g_RunRoom = nullptr;
        g_CurrentView = 0;
        g_PortScaleX = g_PortScaleY = 1.0f;
        CaptureGraphics::TearDown();
    }
    static std::array<int32_t, 4> Viewport()
    {
        std::array<int32_t, 4> v{};
        GR_D3D_GetViewport(v.data());
        return v;
    }
    // The camera's own view, which the screen-space bracket moves and puts back.
    std::array<float, 4> ViewRect() const { return {camera->m_viewX, camera->m_viewY, camera->m_viewWidth, camera->m_viewHeight}; }

    CRoom room;
    CCamera* camera = nullptr;
};

TEST_F(ScreenSpaceLayer, WithViewsTheLayerDrawsInThePortWithTheCameraAtTheOrigin)
{
    room.m_viewsEnabled = true;
    CLayer* layer = Layer_Create(&room, 0, "hud", LAYER_KIND_UI);
    Layer_BeginScreenSpace(layer);
    // 10 x 2, 20 x 0.75, 30 x 2, 40 x 0.75, each truncated.
    EXPECT_EQ(Viewport(), (std::array<int32_t, 4>{20, 15, 60, 30}));
    EXPECT_EQ(ViewRect(), (std::array<float, 4>{0, 0, 64.75f, 48}));
    Layer_EndScreenSpace(layer);
    EXPECT_EQ(Viewport(), (std::array<int32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(ViewRect(), (std::array<float, 4>{100.5f, 50, 64, 48})) << "the size comes back truncated";
}

TEST_F(ScreenSpaceLayer, WithoutViewsOnlyTheCameraViewIsSavedAndRestored)
{
    CLayer* layer = Layer_Create(&room, 0, "hud", LAYER_KIND_UI);
    Layer_BeginScreenSpace(layer);
    EXPECT_EQ(Viewport(), (std::array<int32_t, 4>{1, 2, 3, 4}));
    Layer_EndScreenSpace(layer);
    EXPECT_EQ(Viewport(), (std::array<int32_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(ViewRect(), (std::array<float, 4>{100.5f, 50, 64, 48}));
}

TEST_F(ScreenSpaceLayer, OtherKindsOfLayerLeaveViewportAndViewAlone)
{
    room.m_viewsEnabled = true;
    for (int32_t kind : {LAYER_KIND_ROOM, LAYER_KIND_UI_SCREEN}) {
        CLayer* layer = Layer_Create(&room, 0, "other", kind);
        Layer_BeginScreenSpace(layer);
        Layer_EndScreenSpace(layer);
        EXPECT_EQ(Viewport(), (std::array<int32_t, 4>{1, 2, 3, 4})) << kind;
        EXPECT_EQ(ViewRect(), (std::array<float, 4>{100.5f, 50, 64.75f, 48})) << kind;
    }
}

} // namespace
