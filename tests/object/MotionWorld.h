// A running room for motion, box and record tests: one object with a
// 16 x 16 sprite whose origin is its centre, instances of it, a path table
// emptied afterwards, and the collision compatibility mode restored.
#pragma once

#include "ObjectWorld.h"
#include "collision/Collision_Main.h"
#include "path/Path_Main.h"

class MotionWorld : public ObjectWorld {
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        g_CollisionCompatMode = false;
        SetSprites({1, 1});
        for (CSprite& sprite : sprites) {
            sprite.m_bbox = {0, 0, 15, 15};
            sprite.m_xorigin = sprite.m_yorigin = 8;
        }
        datafile::ObjectRecord box = Named("obj_box");
        box.sprite = 0;
        ASSERT_TRUE(ObjectTable_Load({box, Named("obj_plain")}));
    }
    void TearDown() override
    {
        g_CollisionCompatMode = false;
        Path_FreeAll();
        ObjectWorld::TearDown();
    }
    // An instance of obj_box, its box current.
    CInstance* Boxed(float x, float y)
    {
        CInstance* instance = Make(0, x, y);
        Compute_BoundingBox(instance, false);
        return instance;
    }
    static void ExpectBox(const CInstance* instance, float left, float top, float right, float bottom, float tolerance = 0)
    {
        EXPECT_NEAR(instance->i_bbox[BBOX_LEFT], left, tolerance);
        EXPECT_NEAR(instance->i_bbox[BBOX_TOP], top, tolerance);
        EXPECT_NEAR(instance->i_bbox[BBOX_RIGHT], right, tolerance);
        EXPECT_NEAR(instance->i_bbox[BBOX_BOTTOM], bottom, tolerance);
    }
};
