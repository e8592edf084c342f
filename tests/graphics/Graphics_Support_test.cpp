/*
 * Checks cameras through the global g_CameraManager: following a target, building the view and
 * projection matrices, and handing out, refusing and dropping ids. The fixture gives a test one
 * object type, a reset manager and the default camera, and frees cameras and layers afterwards
 * because manager and room are shared state. Tests write camera fields directly and then run the
 * step under test, so the matrices match the fields only after a rebuild.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/Graphics_Support.h"
#include "graphics/Graphics_Views.h"
#include "object/ObjectWorld.h"

namespace {

class Cameras : public ObjectWorld {
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        ASSERT_TRUE(ObjectTable_Load({Named("obj_target")}));
        g_CameraManager.Reset();
        Render_InitDefaultCamera();
    }
    void TearDown() override
    {
        g_CameraManager.Free();
        room.RemoveAllLayers();
        ObjectWorld::TearDown();
    }
    CCamera* ViewCamera(float x, float width, float border, float speed, int32_t target)
    {
        CCamera* camera = g_CameraManager.CreateCamera();
        camera->m_viewX = x;
        camera->m_viewWidth = width;
        camera->m_viewHeight = 480;
        camera->m_borderX = border;
        camera->m_speedX = speed;
        camera->m_target = target;
        // The fields above are written without setters, so the matrices must be rebuilt here; the
        // projection tests read m_proj straight from the returned camera.
        camera->Rebuild();
        return camera;
    }
};

TEST_F(Cameras, FollowingKeepsTheBorderClampsToTheRoomAndLimitsTheSpeed)
{
    // The room is exactly as high as the 480 high view, which leaves 0 as the one vertical
    // position that fits. That is why m_viewY is expected to stay 0 in all rows.
    room.m_width = 2000;
    room.m_height = 480;
    const CInstance* target = Make(0, 1000, 100);
    struct Case {
        const char* title;
        float width, border, speed;
        int32_t follow;
        float x;
    };
    // The target stands at x 1000. With border 32 the view may hold it up to 640 - 32 = 608, so it
    // moves by 1000 - 608 = 392. Centring gives 1000 - 320 = 680. A 3000 wide view ends up at room
    // width minus view width, 2000 - 3000 = -1000. Speed -1 sets no limit, and target 0 is the
    // object index.
    const Case cases[] = {
        {"the border pushes the view", 640, 32, -1, 0, 392},
        {"a limited speed moves only that far", 640, 32, 10, 0, 10},
        {"a border of half the view or more centres it", 640, 400, -1, 0, 680},
        {"a view wider than the room starts left of 0", 3000, 32, -1, 0, -1000},
        {"an instance id is followed too", 640, 32, -1, target->i_id, 392},
        {"no target: no following", 640, 32, -1, -1, 0},
    };
    for (const Case& c : cases) {
        CCamera* camera = ViewCamera(0, c.width, c.border, c.speed, c.follow);
        camera->UpdateFollow();
        EXPECT_EQ(camera->m_viewX, c.x) << c.title;
        EXPECT_EQ(camera->m_viewY, 0) << c.title;
    }
}

TEST_F(Cameras, TheTwoDimensionalBuildLooksAtTheCentreWithTheTurnedUpVector)
{
    CCamera* camera = ViewCamera(0, 640, 0, -1, -1);
    camera->m_angle = 90;
    camera->Build2D(320, 240);
    // Rows of the left-handed look-at: the right axis, then up, then forward.
    const GRMatrix& view = camera->m_view;
    EXPECT_NEAR(view.m[1], -1, 1e-6) << "up is (-1, 0, 0) at 90 degrees";
    EXPECT_NEAR(view.m[5], 0, 1e-6);
    EXPECT_NEAR(view.m[10], 1, 1e-6) << "looking along +z";
    EXPECT_NEAR(view.m[14], 16000, 1e-3) << "from z = -16000";
    EXPECT_FLOAT_EQ(camera->m_proj.m[0], 2.0f / 640);
    EXPECT_FLOAT_EQ(camera->m_proj.m[10], 1.0f / 32000);
    EXPECT_TRUE(camera->Is2D());
}

TEST_F(Cameras, AProjectionWithAWFromZTermMakesLaterRebuildsPerspective)
{
    CCamera* camera = ViewCamera(0, 640, 0, -1, -1);
    GRMatrix projection = camera->m_proj;
    projection.m[11] = 1;
    camera->SetProjMatrix(projection);
    EXPECT_FALSE(camera->Is2D());
    camera->m_dirty = true;
    camera->Rebuild();
    // With m[11] = 1 and m[15] = 0 the w of a projected point is its z, so the rebuild has kept
    // the perspective form.
    EXPECT_EQ(camera->m_proj.m[11], 1.0f);
    EXPECT_EQ(camera->m_proj.m[15], 0.0f);
    EXPECT_NEAR(camera->m_view.m[14], 640, 1e-3) << "the eye stands a view width away";
}

TEST_F(Cameras, TheProjectionHandedOnIsFlippedInY)
{
    CCamera* camera = ViewCamera(0, 640, 0, -1, -1);
    EXPECT_FLOAT_EQ(camera->GetTargetProjMatrix().m[5], -camera->m_proj.m[5]);
    camera->ApplyMatrices();
    GRMatrix stored;
    GR_Matrix_Get(MATRIX_PROJECTION, stored.m);
    EXPECT_FLOAT_EQ(stored.m[5], -camera->m_proj.m[5]);
}

TEST_F(Cameras, SlotsAreReusedFromTheSearchStartOn)
{
    for (int i = 0; i < 7; ++i) g_CameraManager.CreateCamera();
    ASSERT_EQ(g_CameraManager.Capacity(), 8);
    g_CameraManager.DestroyCamera(3);
    g_CameraManager.SetSearchStart(4);
    // The search runs over 4 to 7, finds them taken and grows the table, although slot 3 is free.
    EXPECT_EQ(g_CameraManager.CreateCamera()->m_id, 8) << "slot 3 lies before the search start";
    g_CameraManager.SetSearchStart(3);
    EXPECT_EQ(g_CameraManager.CreateCamera()->m_id, 3);
}

TEST_F(Cameras, SavedIdsBelowMinusOneOrBeyondAnyTableAreRefused)
{
    const struct {
        int32_t id;
        bool taken;
    } cases[] = {{-5, false}, {CCameraManager::kMaxCameraSlots, false}, {-1, true}, {40, true}};
    for (const auto& c : cases) {
        auto* camera = new CCamera;
        const bool taken = g_CameraManager.AddCamera(camera, c.id);
        EXPECT_EQ(taken, c.taken) << c.id;
        if (!taken) {
            // A refused camera still belongs to the caller, so the test deletes it.
            delete camera;
            continue;
        }
        EXPECT_EQ(g_CameraManager.GetCamera(camera->m_id), camera) << c.id;
        if (c.id >= 0) {
            EXPECT_EQ(camera->m_id, c.id);
        }
    }
    // Accepting id 40 grows the table to about what that id needs, not to kMaxCameraSlots.
    EXPECT_LT(g_CameraManager.Capacity(), 100);
}

TEST_F(Cameras, RoomEndDestroysClonesThatAreNotKept)
{
    CCamera* source = ViewCamera(0, 640, 0, -1, -1);
    g_CameraManager.SetSearchStart(1);
    CCamera* dropped = g_CameraManager.CloneCamera(source->m_id);
    CCamera* kept = g_CameraManager.CloneCamera(source->m_id);
    kept->m_keep = true;
    // The id is copied now because the dropped camera must not be read after RoomEnd.
    const int32_t droppedId = dropped->m_id;
    g_CameraManager.RoomEnd();
    EXPECT_EQ(g_CameraManager.GetCamera(droppedId), nullptr);
    EXPECT_EQ(g_CameraManager.GetCamera(kept->m_id), kept);
    EXPECT_EQ(g_CameraManager.GetCamera(source->m_id), source) << "an asset's camera is no clone";
}

} // namespace
