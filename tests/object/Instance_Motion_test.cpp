/*
 * Checks that an instance's two descriptions of its velocity, hspeed with vspeed and speed with
 * direction, stay in step, and that path following moves the instance. Changing one pair
 * recomputes the other; friction and gravity go through the same coupling. y grows downwards on
 * screen while angles run counter-clockwise, so direction 90 means a negative vspeed. The path
 * tests call StartPath and then AdvancePath, which moves the instance, keeps its progress in pPath
 * and returns true when an end of the path was reached.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MotionWorld.h"
#include "path/Path_Class.h"
#include "path/Path_Main.h"

namespace {

using InstanceMotion = MotionWorld;

TEST_F(InstanceMotion, DirectionAndSpeedFollowHSpeedAndVSpeed)
{
    // For (3, -4) the speed is the length 5, and the angle is atan2(4, 3) = 53.13 degrees, vspeed
    // being negated because up is negative.
    const struct {
        float hspeed, vspeed, directionBefore, direction, speed;
    } rows[] = {
        {3, -4, 0, 53.1301f, 5},
        {0, 2, 0, 270, 2},
        {0, -2, 0, 90, 2},
        {0, 0, 45, 45, 0}, // no motion keeps the direction
        {-1, 0, 0, 180, 1},
        {2, 2, 0, 315, 2.828427f},
    };
    for (const auto& row : rows) {
        CInstance* i = Make(1);
        i->i_direction = row.directionBefore;
        i->i_hspeed = row.hspeed;
        i->i_vspeed = row.vspeed;
        // Cleared first to show that the sync marks the box by itself, even in the row without
        // motion.
        i->m_Instflags &= ~INSTANCE_BBOX_DIRTY;
        i->SyncFromHVSpeed();
        EXPECT_NEAR(i->i_direction, row.direction, 5e-5) << row.hspeed << "," << row.vspeed;
        EXPECT_FLOAT_EQ(i->i_speed, row.speed) << row.hspeed << "," << row.vspeed;
        EXPECT_NE(i->m_Instflags & INSTANCE_BBOX_DIRTY, 0u);
    }
}

TEST_F(InstanceMotion, HSpeedAndVSpeedFollowSpeedAndDirectionSnappedToIntegers)
{
    const struct {
        float direction, speed, hspeed, vspeed;
    } rows[] = {
        {90, 2, 0, -2},        // cos is about -8.7e-8 before the snap
        {180, 1, -1, 0},
        {270, 3, 0, 3},
        {45, 1.4142135f, 1, -1}, // 0.99999994 snaps to 1
        {30, 2, 1.7320508f, -1}, // not within 1e-4 of an integer: kept
    };
    for (const auto& row : rows) {
        CInstance* i = Make(1);
        i->i_direction = row.direction;
        // The direction was written straight into its field, so it takes effect only through this
        // call, as hspeed = speed * cos and vspeed = -speed * sin. The rows avoid speed 0, since
        // setting the speed an instance already has changes nothing.
        i->SetSpeed(row.speed);
        EXPECT_EQ(i->i_hspeed, row.hspeed) << row.direction;
        EXPECT_EQ(i->i_vspeed, row.vspeed) << row.direction;
    }
}

TEST_F(InstanceMotion, SettersKeepBothPairsInStep)
{
    CInstance* i = Make(1);
    i->SetHSpeed(3);
    i->SetVSpeed(-4);
    EXPECT_NEAR(i->i_direction, 53.1301f, 5e-5);
    EXPECT_EQ(i->i_speed, 5);
    // Directions are brought into 0 to 360: -90 becomes 270 and, below, 750 - 720 = 30. The speed
    // of 5 is kept and now points straight down.
    i->SetDirection(-90);
    EXPECT_EQ(i->i_direction, 270);
    EXPECT_EQ(i->i_hspeed, 0);
    EXPECT_EQ(i->i_vspeed, 5);
    i->SetDirection(750);
    EXPECT_EQ(i->i_direction, 30);
    // Writing the current speed changes nothing, a NaN always writes.
    i->i_hspeed = 99;
    i->SetSpeed(5);
    EXPECT_EQ(i->i_hspeed, 99);
    // NaN compares unequal even to itself, so the check for an unchanged speed doesn't hold it
    // back, and it spreads into hspeed.
    i->SetSpeed(std::nanf(""));
    EXPECT_TRUE(std::isnan(i->i_speed));
    EXPECT_TRUE(std::isnan(i->i_hspeed));
}

TEST_F(InstanceMotion, AddMotionAddsAVelocityVector)
{
    CInstance* i = Make(1);
    i->SetHSpeed(1);
    i->AddMotion(90, 1);
    // hspeed and vspeed themselves are not snapped: cos(90) leaves 0.99999994.
    EXPECT_FLOAT_EQ(i->i_hspeed, 1);
    EXPECT_NE(i->i_hspeed, 1);
    EXPECT_EQ(i->i_vspeed, -1);
    EXPECT_NEAR(i->i_direction, 45, 1e-5);
    EXPECT_FLOAT_EQ(i->i_speed, 1.4142135f);
}

TEST_F(InstanceMotion, FrictionSlowsTowardsZeroAndNeverReverses)
{
    // Friction works on the size of the speed: -2 with 0.5 goes to -1.5. Where it exceeds what is
    // left, as in 0.5 - 1, the result is 0 instead of a turn the other way.
    const struct {
        float speed, friction, expected;
    } rows[] = {
        {0.5f, 1, 0}, {3, 1, 2}, {-2, 0.5f, -1.5f}, {-0.25f, 1, 0}, {2, -1, 3}, // a negative friction accelerates
    };
    for (const auto& row : rows) {
        CInstance* i = Make(1);
        i->SetSpeed(row.speed);
        i->i_friction = row.friction;
        i->ApplyFrictionGravity();
        EXPECT_EQ(i->i_speed, row.expected) << row.speed << " - " << row.friction;
        EXPECT_EQ(i->i_hspeed, row.expected) << row.speed << " - " << row.friction;
    }
    CInstance* still = Make(1);
    still->i_friction = 1;
    still->m_Instflags &= ~INSTANCE_BBOX_DIRTY;
    // With no speed there is nothing to slow down, and the box must not be marked stale for
    // nothing.
    still->ApplyFrictionGravity();
    EXPECT_EQ(still->i_speed, 0);
    EXPECT_EQ(still->m_Instflags & INSTANCE_BBOX_DIRTY, 0u);
}

TEST_F(InstanceMotion, GravityAddsToTheVelocityInItsDirection)
{
    CInstance* i = Make(1);
    i->i_gravity = 0.5f;
    i->ApplyFrictionGravity();
    i->ApplyFrictionGravity();
    // Two steps of 0.5 add up to 1. The gravity direction was not set, and the result shows that
    // it starts out pointing down, at 270.
    EXPECT_EQ(i->i_vspeed, 1);
    EXPECT_NEAR(i->i_hspeed, 0, 1e-6);
    EXPECT_EQ(i->i_direction, 270);
    EXPECT_EQ(i->i_speed, 1);
    i->i_gravitydir = 0;
    i->ApplyFrictionGravity();
    // Gravity now pulls to the right and adds its 0.5 to hspeed.
    EXPECT_NEAR(i->i_hspeed, 0.5f, 1e-6);
}

TEST_F(InstanceMotion, SetPositionMarksTheBoxOnlyWhenItMoves)
{
    CInstance* i = Make(1, 4, 5);
    i->m_Instflags &= ~INSTANCE_BBOX_DIRTY;
    // Writing the same position keeps the box valid and spares a recomputation.
    i->SetPosition(4, 5);
    EXPECT_EQ(i->m_Instflags & INSTANCE_BBOX_DIRTY, 0u);
    i->SetPosition(4, 6);
    EXPECT_NE(i->m_Instflags & INSTANCE_BBOX_DIRTY, 0u);
    EXPECT_EQ(i->i_y, 6);
}

// ---- paths ---------------------------------------------------------------------------------

class InstancePath : public MotionWorld {
protected:
    void SetUp() override
    {
        MotionWorld::SetUp();
        path = Path_Add();
        CPath* p = Path_Get(path);
        p->SetClosed(false);
        p->AddPoint(0, 0, 100);
        p->AddPoint(100, 0, 100);
    }
    int32_t path = -1;
};

TEST_F(InstancePath, RelativePathStartsAtTheInstanceAndStepsByItsSpeed)
{
    CInstance* i = Make(1, 10, 20);
    // The arguments after the path are speed, scale, orientation, whether the path is relative to
    // the instance, and the end action.
    i->StartPath(path, 10, 1, 0, true, 0);
    ASSERT_NE(i->pPath, nullptr);
    EXPECT_EQ(i->pPath->i_pathposition, 0);
    EXPECT_EQ(i->pPath->i_pathxstart, 10);
    EXPECT_EQ(i->pPath->i_pathystart, 20);
    EXPECT_FALSE(i->AdvancePath());
    EXPECT_FLOAT_EQ(i->pPath->i_pathposition, 0.1f);
    // The path starts at the instance's x of 10, and 0.1 of 100 pixels adds 10.
    EXPECT_FLOAT_EQ(i->i_x, 20);
    EXPECT_EQ(i->i_y, 20);
    // The direction points along the step; the plain motion adds nothing.
    EXPECT_EQ(i->i_direction, 0);
    EXPECT_EQ(i->i_speed, 0);
    EXPECT_EQ(i->i_hspeed, 0);
    EXPECT_EQ(i->i_vspeed, 0);
}

TEST_F(InstancePath, AbsolutePathMovesTheInstanceToItsStart)
{
    CInstance* forward = Make(1, 10, 20);
    forward->StartPath(path, 5, 1, 0, false, 0);
    EXPECT_EQ(forward->i_x, 0);
    EXPECT_EQ(forward->i_y, 0);
    CInstance* backward = Make(1, 10, 20);
    // A negative speed begins at the far end: position 1, x = 100. The origin of the path stays at
    // 0.
    backward->StartPath(path, -5, 1, 0, false, 0);
    EXPECT_EQ(backward->i_x, 100);
    EXPECT_EQ(backward->pPath->i_pathposition, 1);
    EXPECT_EQ(backward->pPath->i_pathxstart, 0);
}

TEST_F(InstancePath, StartPathWithoutAUsablePathOrWithANegativeScaleLeavesNoPath)
{
    CInstance* i = Make(1);
    i->StartPath(path, 5, -1, 0, true, 0);
    // pPath exists even after a refused start; an index of -1 is what says that no path is being
    // followed.
    EXPECT_EQ(i->pPath->i_pathindex, -1);
    // No path has this index yet. The check has to come before Path_Add below, which may hand it
    // out.
    i->StartPath(path + 1, 5, 1, 0, true, 0);
    EXPECT_EQ(i->pPath->i_pathindex, -1);
    const int32_t empty = Path_Add();
    i->StartPath(empty, 5, 1, 0, true, 0);
    EXPECT_EQ(i->pPath->i_pathindex, -1);
    EXPECT_FALSE(i->AdvancePath());
}

TEST_F(InstancePath, EachEndActionAtTheEnd)
{
    const struct {
        int32_t action;
        float position;
        bool keepsPath;
        float pathSpeed;
        float x;
        float xstart;
    } rows[] = {
        {0, 1, false, 50, 110, 10},  // stop
        {1, 0, true, 50, 10, 10},    // restart: on from the start in the same step
        {2, 0, true, 50, 110, 110},  // continue: the origin moves by the path's span
        {3, 1, true, -50, 110, 10},  // reverse
        {7, 1, false, 50, 110, 10},  // unknown: a stop
    };
    for (const auto& row : rows) {
        CInstance* i = Make(1, 10, 20);
        i->StartPath(path, 50, 1, 0, true, row.action);
        // From 0.9 a speed of 50 would reach 0.9 + 0.5 = 1.4. The overshoot isn't carried on: the
        // position becomes exactly 1 or 0, depending on the action. Continue moves the origin from
        // 10 to 10 + 100 = 110, so the instance doesn't jump.
        i->SetPathPosition(0.9f);
        EXPECT_TRUE(i->AdvancePath()) << row.action;
        EXPECT_EQ(i->pPath->i_pathposition, row.position) << row.action;
        EXPECT_EQ(i->pPath->i_pathindex, row.keepsPath ? path : -1) << row.action;
        EXPECT_EQ(i->pPath->i_pathspeed, row.pathSpeed) << row.action;
        EXPECT_FLOAT_EQ(i->i_x, row.x) << row.action;
        EXPECT_EQ(i->pPath->i_pathxstart, row.xstart) << row.action;
        EXPECT_EQ(i->i_y, 20) << row.action;
    }
}

TEST_F(InstancePath, ReverseAtTheStartTurnsForwardAgain)
{
    CInstance* i = Make(1, 10, 20);
    i->StartPath(path, -50, 1, 0, true, 3);
    i->SetPathPosition(0.1f);
    // 0.1 - 0.5 passes the start, so the position is held at 0 and the speed changes sign.
    EXPECT_TRUE(i->AdvancePath());
    EXPECT_EQ(i->pPath->i_pathspeed, 50);
    EXPECT_EQ(i->pPath->i_pathposition, 0);
}

TEST_F(InstancePath, AStoppedPathSpeedReachesNoEnd)
{
    CInstance* i = Make(1, 10, 20);
    i->StartPath(path, 0, 1, 0, true, 1);
    // The position is already at the end and the action is restart, but without movement the end
    // isn't reached again, so the action doesn't run.
    i->SetPathPosition(1);
    EXPECT_FALSE(i->AdvancePath());
}

TEST_F(InstancePath, OrientationTurnsAndScaleStretchesThePath)
{
    CInstance* turned = Make(1, 10, 20);
    turned->StartPath(path, 50, 1, 90, true, 0);
    turned->AdvancePath();
    EXPECT_NEAR(turned->i_x, 10, 1e-4);
    // Turned by 90 degrees the path leads upwards: half of its 100 pixels takes y from 20 to -30.
    EXPECT_NEAR(turned->i_y, -30, 1e-4);
    EXPECT_NEAR(turned->i_direction, 90, 1e-4);

    CInstance* scaled = Make(1, 10, 20);
    scaled->StartPath(path, 50, 2, 0, true, 0);
    scaled->AdvancePath();
    // Scale 2 makes the path 200 pixels long, so 50 pixels are a quarter of it, and x = 10 + 50 =
    // 60.
    EXPECT_FLOAT_EQ(scaled->pPath->i_pathposition, 0.25f);
    EXPECT_FLOAT_EQ(scaled->i_x, 60);
}

} // namespace
