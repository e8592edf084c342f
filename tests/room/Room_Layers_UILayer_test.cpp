// UI-layer records and layer_set_visible: a UI layer shown again is laid out
// at once in the area of its kind, a layout is refused while its room layer
// is hidden (once laid out) or for another kind, and a relayout repeats the
// last layout.
#include <gtest/gtest.h>

#include <vector>

#include "code/Code_Function.h"
#include "graphics/Graphics_Support.h"
#include "code/Code_Value.h"
#include "object/ObjectWorld.h"
#include "room/Room_Layers.h"
#include "room/Room_Layers_Functions.h"
#include "uilayer/UILayer_Main.h"

namespace {

class UILayerRecords : public ObjectWorld {
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        Function_Clear();
        Layer_InitFunctions();
        room.m_width = 64;
        room.m_height = 32;
    }
    void TearDown() override
    {
        g_UILayers.Clear();
        g_CameraManager.Free();
        Function_Clear();
        ObjectWorld::TearDown();
    }
    CUILayer* Record(const char* name, CLayer* roomLayer)
    {
        const int64_t at = g_UILayers.Length();
        g_UILayers.SetLength(at + 1);
        g_UILayers[at] = new CUILayer(name);
        g_UILayers[at]->m_roomLayer = roomLayer;
        return g_UILayers[at];
    }
    // The built-in on the layer of that name, with a number if given; its
    // result as a real.
    static double Call(const char* name, const char* layer, std::vector<double> numbers = {})
    {
        BuiltinHandler handler = nullptr;
        const char* found = nullptr;
        int32_t argc = 0;
        EXPECT_TRUE(Function_GetInfo(Function_Find(name), &found, &handler, &argc)) << name;
        std::vector<RValue> args(1 + numbers.size());
        Value_InitStringCopy(&args[0], layer);
        for (size_t i = 0; i < numbers.size(); ++i) Value_InitReal(&args[i + 1], numbers[i]);
        RValue result;
        Value_InitUnset(&result);
        handler(result, nullptr, nullptr, int32_t(args.size()), args.data());
        Value_Free(&args[0]);
        return result.kind == VALUE_REAL ? result.real : -999;
    }
    static void SetVisible(const char* layer, bool visible) { Call("layer_set_visible", layer, {visible ? 1.0 : 0.0}); }
    static std::vector<float> Rect(const UILayerRect& r) { return {r.left, r.top, r.right, r.bottom}; }
    static std::vector<float> Slot(const CUILayer* ui)
    {
        return {ui->m_layoutRect.left, ui->m_layoutRect.top, ui->m_layoutRect.right, ui->m_layoutRect.bottom, float(ui->m_layoutMode)};
    }
};

TEST_F(UILayerRecords, AViewLayerShownAgainIsLaidOutOverTheRoomWithoutViews)
{
    CLayer* layer = Layer_Create(&room, 0, "hud", LAYER_KIND_UI);
    CUILayer* ui = Record("hud", layer);
    SetVisible("hud", false);
    EXPECT_FALSE(ui->m_laidOut) << "hiding lays nothing out";
    SetVisible("hud", true);
    EXPECT_TRUE(ui->m_laidOut);
    EXPECT_EQ(Slot(ui), (std::vector<float>{0, 0, 64, 32, LAYER_KIND_UI}));
}

// The first visible view decides, its camera over its port; without views
// the room does.
TEST_F(UILayerRecords, TheViewRectIsTheFirstVisibleViewsCameraOrPort)
{
    EXPECT_EQ(Rect(UILayer_GetViewRect()), (std::vector<float>{0, 0, 64, 32})) << "views off";
    room.m_viewsEnabled = true;
    EXPECT_EQ(Rect(UILayer_GetViewRect()), (std::vector<float>{0, 0, 64, 32})) << "no view visible";
    room.m_views[2] = CView{};
    room.m_views[2].visible = true;
    room.m_views[2].wport = 100;
    room.m_views[2].hport = 50;
    room.m_views[2].surfaceId = -1;
    room.m_views[2].cameraId = -1;
    room.m_views[5] = room.m_views[2];
    room.m_views[5].wport = 7;
    EXPECT_EQ(Rect(UILayer_GetViewRect()), (std::vector<float>{0, 0, 100, 50})) << "the port of view 2";
    CCamera* camera = g_CameraManager.CreateCamera();
    camera->m_viewWidth = 320;
    camera->m_viewHeight = 180;
    room.m_views[2].cameraId = camera->m_id;
    EXPECT_EQ(Rect(UILayer_GetViewRect()), (std::vector<float>{0, 0, 320, 180})) << "its camera";
}

TEST_F(UILayerRecords, AScreenLayerShownAgainIsLaidOutForTheGuiAndOnlyItsOwnRecordIs)
{
    CLayer* screen = Layer_Create(&room, 0, "menu", LAYER_KIND_UI_SCREEN);
    CUILayer* ui = Record("menu", screen);
    // Names compare exactly: another case names another record.
    CUILayer* other = Record("Menu", nullptr);
    SetVisible("menu", false);
    SetVisible("menu", true);
    EXPECT_TRUE(ui->m_laidOut);
    EXPECT_EQ(ui->m_layoutMode, LAYER_KIND_UI_SCREEN);
    EXPECT_FALSE(other->m_laidOut);
}

TEST_F(UILayerRecords, ARoomLayerShownAgainLaysNothingOut)
{
    CLayer* layer = Layer_Create(&room, 0, "world", LAYER_KIND_ROOM);
    CUILayer* ui = Record("world", nullptr);
    SetVisible("world", false);
    SetVisible("world", true);
    EXPECT_FALSE(ui->m_laidOut);
    EXPECT_TRUE(layer->m_visible);
}

// A UI layer's position lives in its record; a room layer keeps its own.
TEST_F(UILayerRecords, AUILayersPositionIsItsRecordsOffset)
{
    CLayer* hud = Layer_Create(&room, 0, "hud", LAYER_KIND_UI);
    CLayer* world = Layer_Create(&room, 0, "world", LAYER_KIND_ROOM);
    CUILayer* ui = Record("hud", hud);
    Record("world", world);
    Call("layer_x", "hud", {12});
    Call("layer_y", "hud", {-3});
    Call("layer_x", "world", {5});
    EXPECT_EQ(ui->m_offsetX, 12);
    EXPECT_EQ(ui->m_offsetY, -3);
    EXPECT_EQ(hud->m_xOffset, 0) << "the UI layer's own offset stays";
    EXPECT_EQ(Call("layer_get_x", "hud"), 12);
    EXPECT_EQ(Call("layer_get_y", "hud"), -3);
    EXPECT_EQ(world->m_xOffset, 5);
    EXPECT_EQ(Call("layer_get_x", "world"), 5);
}

TEST_F(UILayerRecords, ALayoutIsRefusedWhileHiddenOnceLaidOutAndForAnotherKind)
{
    CLayer* layer = Layer_Create(&room, 0, "hud", LAYER_KIND_UI);
    CUILayer* ui = Record("hud", layer);
    ui->Layout({0, 0, 10, 10}, LAYER_KIND_UI_SCREEN);
    EXPECT_FALSE(ui->m_laidOut) << "a mode that is not the room layer's kind";
    layer->m_visible = false;
    ui->Layout({0, 0, 10, 10}, LAYER_KIND_UI);
    EXPECT_TRUE(ui->m_laidOut) << "a hidden layer is laid out the first time";
    ui->Layout({0, 0, 20, 20}, LAYER_KIND_UI);
    EXPECT_EQ(Slot(ui), (std::vector<float>{0, 0, 10, 10, LAYER_KIND_UI})) << "and then no more while hidden";
    layer->m_visible = true;
    ui->Layout({1, 2, 30, 40}, LAYER_KIND_UI);
    // A relayout lays it out again in that slot; none is nothing.
    ui->m_laidOut = false;
    UILayer_Relayout(ui);
    UILayer_Relayout(nullptr);
    EXPECT_TRUE(ui->m_laidOut);
    EXPECT_EQ(Slot(ui), (std::vector<float>{1, 2, 30, 40, LAYER_KIND_UI}));
    // A record without a room layer lays out whatever the mode.
    CUILayer* detached = Record("loose", nullptr);
    detached->Layout({0, 0, 5, 5}, LAYER_KIND_UI_SCREEN);
    EXPECT_EQ(Slot(detached), (std::vector<float>{0, 0, 5, 5, LAYER_KIND_UI_SCREEN}));
    EXPECT_EQ(UILayer_FindForLayer(layer), ui);
    EXPECT_EQ(UILayer_FindByName("loose"), detached);
}

} // namespace
