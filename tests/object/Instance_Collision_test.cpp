/*
 * Checks how an instance's bounding box is computed, how the point, rectangle, ellipse, line and
 * instance collision tests use it, and how physics bodies are built from an object's shape data.
 * Compute_BoundingBox turns the mask sprite's rectangle, the scale, the angle and the position
 * into a box, and the collision tests work on that box. The global g_CollisionCompatMode changes
 * both the box and what counts as an overlap, so tests set it before they make and measure an
 * instance. The physics tests load an object with a shape, make an instance of it and build its
 * body in the room's physics world.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "../code/TestModule.h"
#include "MotionWorld.h"
#include "common/ConsoleCapture.h"
#include "common/ScriptErrorCapture.h"
#include "physics/Physics_Main.h"
#include "sprite/CollectorGlobals.h"
#include "sprite/Sprite_NineSlice.h"

namespace {

using InstanceBox = MotionWorld;

TEST_F(InstanceBox, BoxOfTheCollisionRectangleAtTheOrigin)
{
    // The unscaled box reaches 8 pixels each way, so x = 100 gives 92 to 108, and an x scale of 2
    // gives 84 to 116. At 45 degrees the reach is half the diagonal, 8 * sqrt(2) = 11.3137, hence
    // 88.6863. Compatibility mode rounds and then takes 1 off the right and bottom: at x = 100.5
    // the left edge 92.5 rounds to 92, the right edge 108.5 to 108, less 1 is 107.
    const struct {
        const char* what;
        float x, y, xscale, yscale, angle;
        bool compat;
        float left, top, right, bottom, tolerance;
    } rows[] = {
        {"plain", 100, 50, 1, 1, 0, false, 92, 42, 108, 58, 0},
        {"plain compat: right and bottom inclusive", 100, 50, 1, 1, 0, true, 92, 42, 107, 57, 0},
        {"mirrored about x = 100", 100, 50, -1, 1, 0, false, 92, 42, 108, 58, 0},
        {"flipped about y = 50", 100, 50, 1, -1, 0, false, 92, 42, 108, 58, 0},
        {"scaled", 100, 50, 2, 0.5f, 0, false, 84, 46, 116, 54, 0},
        {"compat rounds ties to even", 100.5f, 50, 1, 1, 0, true, 92, 42, 107, 57, 0},
        {"quarter turn", 100, 50, 1, 1, 90, false, 92, 42, 108, 58, 1e-4f},
        {"quarter turn compat", 100, 50, 1, 1, 90, true, 92, 42, 107, 57, 0},
        {"eighth turn", 100, 50, 1, 1, 45, false, 88.686295f, 38.686295f, 111.313705f, 61.313705f, 1e-4f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        g_CollisionCompatMode = row.compat;
        CInstance* i = Make(0, row.x, row.y);
        i->SetImageXScale(row.xscale);
        i->SetImageYScale(row.yscale);
        i->SetImageAngle(row.angle);
        Compute_BoundingBox(i, false);
        ExpectBox(i, row.left, row.top, row.right, row.bottom, row.tolerance);
        // Computing the box also clears its dirty mark, so it counts as current until something
        // changes it.
        EXPECT_EQ(i->m_Instflags & INSTANCE_BBOX_DIRTY, 0u);
    }
}

TEST_F(InstanceBox, NineSliceBoxesAreNeverRoundedAndCompatibilityKeepsEdgesInclusive)
{
    Test_EnsureCollectorGlobals();
    auto* settings = new CNineSliceData;
    settings->m_enabled = true;
    sprites[0].m_width = sprites[0].m_height = 16;
    sprites[0].SetNineSlice(settings);
    for (bool compat : {false, true}) {
        g_CollisionCompatMode = compat;
        CInstance* i = Make(0, 100.25f, 50);
        i->SetImageXScale(2);
        Compute_BoundingBox(i, false);
        // The x scale of 2 reaches 16 pixels each way: 100.25 - 16 = 84.25 and 100.25 + 16 =
        // 116.25. Compatibility mode still takes 1 off the right and bottom, but the quarter pixel
        // stays.
        ExpectBox(i, 84.25f, 42, compat ? 115.25f : 116.25f, compat ? 57 : 58);
    }
    // Detaches the settings again, so the sprite doesn't carry them into the fixture's teardown.
    sprites[0].SetNineSlice(nullptr);
}

TEST_F(InstanceBox, WithoutAMaskSpriteTheBoxIsThePosition)
{
    CInstance* i = Make(1, 7, 9);
    i->SetSprite(-1);
    // Set beforehand so that the check below shows it being cleared; a flag left from an earlier
    // mask must not outlive that mask.
    i->m_Instflags |= INSTANCE_PRECISE;
    Compute_BoundingBox(i, true);
    ExpectBox(i, 7, 9, 7, 9);
    EXPECT_EQ(i->m_Instflags & (INSTANCE_PRECISE | INSTANCE_IN_COLLISION_TREE), 0u);
    // The box has shrunk to the point (7, 9), yet a test at exactly that point misses, and so does
    // an instance whose box covers it.
    EXPECT_FALSE(i->CollisionPoint(7, 9, false));
    EXPECT_FALSE(Collision_Instance(i, Boxed(7, 9), true));
}

TEST_F(InstanceBox, TheMaskTakesPrecedenceAndAPerPixelMaskMarksTheInstancePrecise)
{
    // These bounds include their last pixel, so 0 to 3 is four pixels wide. With the origin at 0
    // and the instance at 10 the box runs from 10 to 14.
    sprites[1].m_bbox = {0, 0, 3, 3};
    sprites[1].m_xorigin = sprites[1].m_yorigin = 0;
    sprites[1].m_collisionKind = SPRITE_COLLISION_PRECISE;
    CInstance* i = Make(0, 10, 10);
    i->SetMaskIndex(1);
    Compute_BoundingBox(i, false);
    ExpectBox(i, 10, 10, 14, 14);
    EXPECT_NE(i->m_Instflags & INSTANCE_PRECISE, 0u);
}

TEST_F(InstanceBox, InvalidBoundsRaiseTheErrorAndKeepTheValues)
{
    TestRun_Reset(true);
    Variable_InitNames(0, 0);
    CInstance* i = Make(0, 100, 50);
    // A solid instance with a valid box does enter the collision tree, as the next test shows, so
    // the flag staying clear below is due to the bad bounds.
    i->m_Instflags |= INSTANCE_SOLID;
    // The x scale reaches only left and right, so these turn NaN while top and bottom keep 42 and
    // 58 in the message.
    i->SetImageXScale(std::nanf(""));
    EXPECT_EQ(ScriptError_Capture([&] { Compute_BoundingBox(i, true); }),
              "Attempting to set Instance id 100000 with Object Index 0 (obj_box) with invalid bound top 42.000000 bottom 58.000000 left "
              "nan right nan\n");
    EXPECT_TRUE(std::isnan(i->i_bbox[BBOX_LEFT]));
    EXPECT_EQ(i->m_Instflags & INSTANCE_IN_COLLISION_TREE, 0u);

    // Without an object the message leaves out the name in brackets and gives the index as 0. Only
    // y is infinite, so left and right are still the ordinary 1 - 8 = -7 and 1 + 8 = 9.
    CInstance* orphan = Make(-1, 1, 2);
    orphan->SetSprite(0);
    orphan->i_y = INFINITY;
    EXPECT_EQ(ScriptError_Capture([&] { Compute_BoundingBox(orphan, true); }),
              "Attempting to set Instance id 100001 with Object Index 0 with invalid bound top inf bottom inf left -7.000000 right 9.000000\n");
    TestRun_Reset(false);
}

TEST_F(InstanceBox, ASoundBoxEntersTheCollisionTree)
{
    CInstance* i = Make(0, 100, 50);
    i->m_Instflags |= INSTANCE_SOLID;
    Compute_BoundingBox(i, true);
    EXPECT_NE(i->m_Instflags & INSTANCE_IN_COLLISION_TREE, 0u);
}

TEST_F(InstanceBox, RotatedBoxCornersRunFromTheUnturnedTopLeft)
{
    CInstance* i = Make(0, 100, 50);
    i->SetImageAngle(90);
    RotatedBox box;
    i->BuildRotatedBox(box);
    // A quarter turn counter-clockwise on screen: the top-left corner goes bottom-left.
    const float expected[4][2] = {{92, 58}, {92, 42}, {108, 42}, {108, 58}};
    // The corners keep their order while they turn: the unturned top right, corner 1, arrives at
    // the top left (92, 42), and the bottom right, corner 2, at the top right (108, 42).
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(box.corners[c].x, expected[c][0], 1e-4) << c;
        EXPECT_NEAR(box.corners[c].y, expected[c][1], 1e-4) << c;
    }
}

TEST_F(InstanceBox, SeparatingAxisTestsCountTouchingAsOverlap)
{
    const RotatedBox square = {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}};
    const RotatedBox diamond = {{{15, 10}, {20, 15}, {15, 20}, {10, 15}}};
    const RotatedBox touching = {{{10, 0}, {20, 0}, {20, 10}, {10, 10}}};
    // Along the diagonal x + y the square reaches at most 10 + 10 = 20, while the diamond starts
    // at 10 + 15 = 25. That gap shows only on the diamond's own axes.
    EXPECT_FALSE(square.IntersectsBox(diamond)); // the AABBs overlap, the diamond's axes separate
    EXPECT_TRUE(square.IntersectsBox(touching));
    EXPECT_TRUE(square.ContainsPoint(10, 5));
    EXPECT_FALSE(square.ContainsPoint(10.001f, 5));
    EXPECT_TRUE(square.IntersectsLine(-5, 5, 15, 5));
    // The whole line lies at x = 11 or more, just right of the square.
    EXPECT_FALSE(square.IntersectsLine(11, -5, 20, 30));
    // Each ellipse test gets a fresh copy, so whatever one call does to its box can't affect the
    // next.
    RotatedBox copy = square;
    // The circle's leftmost point is 15 - 5 = 10, exactly on the square's edge, and touching
    // counts.
    EXPECT_TRUE(copy.IntersectsEllipse(15, 5, 5, 5));
    copy = square;
    EXPECT_FALSE(copy.IntersectsEllipse(18, 18, 10, 5)); // wide ellipse: its corner region misses
    copy = square;
    EXPECT_TRUE(copy.IntersectsEllipse(24, 5, 15, 2)); // reaches x = 9
}

// ---- instance tests --------------------------------------------------------------------------

TEST_F(InstanceBox, PointTests)
{
    // Left and top belong to the box, right and bottom don't: 92 hits and 108 misses. The
    // compatibility box ends at 107 but takes in that whole pixel, so 107.5 hits, 108 misses, and
    // y = 57.99 still hits with a bottom of 57.
    const struct {
        bool compat;
        float px, py;
        bool expected;
    } rows[] = {
        {false, 92, 42, true},   {false, 108, 50, false}, {false, 107.9f, 57.9f, true}, {false, 91.9f, 50, false},
        {true, 107.5f, 50, true}, {true, 108, 50, false},  {true, 100, 57.99f, true},
    };
    for (const auto& row : rows) {
        g_CollisionCompatMode = row.compat;
        CInstance* i = Make(0, 100, 50);
        EXPECT_EQ(i->CollisionPoint(row.px, row.py, true), row.expected) << row.compat << " " << row.px << "," << row.py;
    }
    CInstance* gone = Boxed(100, 50);
    // The point is in the middle of the box, so only the queued destruction can make the test
    // miss.
    gone->m_Instflags |= INSTANCE_DESTROY_QUEUED;
    EXPECT_FALSE(gone->CollisionPoint(100, 50, false));
}

TEST_F(InstanceBox, RectangleTestsNeedAPixelCentreOutsideCompatibilityMode)
{
    // Pixel centres lie at .5. From 107.4 the overlap with the box up to 108 contains 107.5, from
    // 107.7 it does not. Compatibility mode needs no centre, so there 107.7 hits, but 108 lies
    // past the last pixel, 107. The first row passes its corners in reverse order, which must not
    // matter.
    const struct {
        bool compat;
        float x1, y1, x2, y2;
        bool expected;
    } rows[] = {
        {false, 120, 60, 107.7f, 40, false}, // overlap [107.7, 108] holds no pixel centre
        {false, 107.4f, 40, 120, 60, true},
        {true, 107.7f, 40, 120, 60, true},
        {false, 108, 40, 120, 60, false}, // shares the right edge
        {true, 108, 40, 120, 60, false},
        {false, 0, 0, 200, 200, true},
    };
    for (const auto& row : rows) {
        g_CollisionCompatMode = row.compat;
        CInstance* i = Make(0, 100, 50);
        EXPECT_EQ(i->CollisionRectangle(row.x1, row.y1, row.x2, row.y2, false), row.expected) << row.compat << " " << row.x1;
    }
}

TEST_F(InstanceBox, EllipseTests)
{
    CInstance* i = Boxed(100, 50);
    // Centre beyond a corner: only the corner can reach in.
    EXPECT_TRUE(i->CollisionEllipse(100, 50, 130, 80, false));
    // The ellipse is a circle of radius 15 around (119, 69). The nearest box corner, (108, 58), is
    // 11 * sqrt(2) = 15.56 away and so out of reach, although the surrounding rectangle overlaps
    // the box, as the next check shows. In the check above the centre is (115, 65) and the same
    // corner only 9.9 away.
    EXPECT_FALSE(i->CollisionEllipse(104, 54, 134, 84, false));
    EXPECT_TRUE(i->CollisionRectangle(104, 54, 134, 84, false));
    // One pixel wide: the rectangle's answer.
    EXPECT_EQ(i->CollisionEllipse(100, 40, 100.2f, 60, false), i->CollisionRectangle(100, 40, 100.2f, 60, false));
    // Between 100 and 100.2 there is no pixel centre, so the rectangle's answer is a miss even
    // though the strip runs through the box.
    EXPECT_FALSE(i->CollisionEllipse(100, 40, 100.2f, 60, false));
    EXPECT_TRUE(i->CollisionEllipse(90, 40, 110, 60, false));
}

TEST_F(InstanceBox, LineTestsClipTheLineToTheBox)
{
    // In the third row the line's own y range, 30 to 60, does meet the box's 42 to 58, so
    // comparing ranges alone would report a hit. Clipped to x = 92 to 108 the line only runs from
    // y = 39.2 to 40.8, above the top.
    const struct {
        float x1, y1, x2, y2;
        bool expected;
    } rows[] = {
        {0, 50, 200, 50, true},
        {200, 100, 0, 0, true},   // reversed ends, crosses at x = 92, y = 46
        {0, 30, 300, 60, false},  // above the box over the box's own width
        {0, 60, 200, 60, false},  // below
        {108, 0, 108, 100, false}, // on the right edge
        {100, 0, 100, 100, true},
    };
    for (const auto& row : rows) {
        CInstance* i = Make(0, 100, 50);
        EXPECT_EQ(i->CollisionLine(row.x1, row.y1, row.x2, row.y2, false), row.expected) << row.x1 << "," << row.y1 << " " << row.x2 << ","
                                                                                         << row.y2;
    }
}

TEST_F(InstanceBox, InstancesSharingAnEdgeOrASubPixelOverlap)
{
    // The first instance at x = 8 covers 0 to 16. At 24 the other starts at 16 and only shares the
    // edge. At 23.7 it starts at 15.7, past the centre 15.5; at 23.4 it starts at 15.4 and the
    // overlap contains that centre. In compatibility mode the first box ends at 15, inclusive: a
    // start at 23 - 8 = 15 overlaps, one at 16 is merely adjacent.
    const struct {
        const char* what;
        float otherX;
        bool compat;
        bool expected;
    } rows[] = {
        {"shared edge", 24, false, false},
        {"shared edge, compat", 23, true, true},
        {"adjacent, compat", 24, true, false},
        {"0.3 pixel, no pixel centre", 23.7f, false, false},
        {"0.6 pixel, a pixel centre", 23.4f, false, true},
        {"0.3 pixel on the left", -23.7f, false, false},
        {"far", 60, true, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        g_CollisionCompatMode = row.compat;
        CInstance* self = Make(0, 8, 8);
        CInstance* other = Make(0, row.otherX, 8);
        EXPECT_EQ(Collision_Instance(self, other, true), row.expected);
        // Swapping the two instances must not change the answer.
        EXPECT_EQ(Collision_Instance(other, self, true), row.expected);
    }
    CInstance* self = Boxed(8, 8);
    // An instance doesn't collide with itself, though its box naturally overlaps itself.
    EXPECT_FALSE(Collision_Instance(self, self, true));
    CInstance* dead = Boxed(8, 8);
    dead->m_Instflags |= INSTANCE_DESTROYED;
    EXPECT_FALSE(Collision_Instance(self, dead, true));
}

TEST_F(InstanceBox, StaleBoxesAreUsedUnlessRefreshed)
{
    CInstance* self = Boxed(8, 8);
    CInstance* other = Boxed(100, 8);
    // Moving only marks the box as stale. Without a refresh the test still sees 92 to 108 and
    // misses; with one it sees 2 to 18, which overlaps 0 to 16.
    other->SetPosition(10, 8);
    EXPECT_FALSE(Collision_Instance(self, other, false));
    EXPECT_TRUE(Collision_Instance(self, other, true));
}

TEST_F(InstanceBox, RotatedMasksCollideByTheirTurnedBoxes)
{
    // Collision kind 0 compares the upright boxes, the rotated kind the turned ones, so the same
    // pairs can give different answers.
    for (int32_t kind : {0, int32_t(SPRITE_COLLISION_ROTATED)}) {
        sprites[0].m_collisionKind = kind;
        CInstance* diamond = Make(0, 0, 0);
        diamond->SetImageAngle(45);
        CInstance* square = Make(0, 14, 14);
        // The boxes overlap in [6, 11.3]; the turned square does not reach (6, 6).
        EXPECT_EQ(Collision_Instance(diamond, square, true), kind == 0) << kind;
        // This square starts at (2, 2), well inside the diamond, so both kinds agree on a hit.
        CInstance* near = Make(0, 10, 10);
        EXPECT_TRUE(Collision_Instance(diamond, near, true)) << kind;
        EXPECT_EQ(diamond->CollisionPoint(10, 0, false), true) << kind;
        // The diamond holds points with |x| + |y| up to 11.3. (10, 0) is inside it, while (9, 9)
        // adds up to 18 and lies only in the upright box around it.
        EXPECT_EQ(diamond->CollisionPoint(9, 9, false), kind == 0) << kind;
    }
}

// ---- physics bodies -----------------------------------------------------------------------

class InstancePhysics : public MotionWorld {
protected:
    void SetUp() override
    {
        MotionWorld::SetUp();
        TestRun_Reset(true);
        Variable_InitNames(0, 0);
        room.m_physicsWorld = &world;
    }
    void TearDown() override
    {
        // The world is a member of this fixture, so the room lets go of it before the base class
        // tears down.
        room.m_physicsWorld = nullptr;
        TestRun_Reset(false);
        MotionWorld::TearDown();
    }
    void LoadShape(int32_t shape, std::vector<std::pair<float, float>> vertices)
    {
        datafile::ObjectRecord body = Named("obj_body");
        body.sprite = 0;
        body.physics.usesPhysics = true;
        body.physics.shape = shape;
        // A density above 0 yields a dynamic body even though the kinematic flag is also set; the
        // circle test checks that.
        body.physics.density = 0.7f;
        body.physics.kinematic = true;
        body.physics.vertices = std::move(vertices);
        // A failed load ends only this helper, not the test that called it.
        ASSERT_TRUE(ObjectTable_Load({body}));
    }
    // The instance needs a physics object, which callers assert first. The count is checked with
    // EXPECT because ASSERT can't be used in a function that returns a value.
    static const qnphys::Fixture& OnlyFixture(const CInstance* i)
    {
        EXPECT_EQ(i->m_physicsObject->m_body->Fixtures().size(), 1u);
        return *i->m_physicsObject->m_body->Fixtures().front();
    }
    // The first number is the scale from room pixels to world units: positions and sizes are
    // halved on their way into the world.
    CPhysicsWorld world{0.5f, 60};
};

TEST_F(InstancePhysics, CircleShapeTakesItsRadiusAndOffsetFromTheFirstTwoPoints)
{
    LoadShape(0, {{8, 6}, {4, 0}});
    CInstance* i = Make(0, 10, 10);
    i->SetImageXScale(2);
    i->SetImageYScale(2);
    i->BuildPhysicsFixture(&room);
    ASSERT_NE(i->m_physicsObject, nullptr);
    const qnphys::Fixture& fixture = OnlyFixture(i);
    EXPECT_EQ(fixture.GetShape().kind, qnphys::SHAPE_CIRCLE);
    // An unscaled radius of 4, times the image scale 2, times the world scale 0.5, is 4 again.
    EXPECT_EQ(fixture.GetShape().radius, 4);
    // The offset is the first point, scaled by 2 and negated: 8 becomes -16 and 6 becomes -12.
    EXPECT_EQ(i->m_physicsObject->m_offsetX, -16);
    EXPECT_EQ(i->m_physicsObject->m_offsetY, -12);
    // The body sits on the circle's centre: the instance less the offset.
    EXPECT_EQ(i->m_physicsObject->m_body->GetTransform().p.x, 13);
    // Vertically (10 + 12) * 0.5 = 11; the x above is (10 + 16) * 0.5 = 13.
    EXPECT_EQ(i->m_physicsObject->m_body->GetTransform().p.y, 11);
    EXPECT_FLOAT_EQ(fixture.GetDensity(), 0.7f);
    EXPECT_EQ(i->m_physicsObject->m_body->GetType(), qnphys::BODY_DYNAMIC) << "a density makes it dynamic, kinematic flag or not";
    // The definition used while building must be gone once the body has its fixture.
    EXPECT_EQ(CPhysicsFixture::LiveCount(), 0);
}

TEST_F(InstancePhysics, CircleShapeWithUnevenScaleIsAnError)
{
    LoadShape(0, {{8, 6}, {4, 0}});
    CInstance* i = Make(0, 10, 10);
    // Only x is scaled, which would turn the circle into an ellipse. The error is raised before
    // the instance gets a physics object.
    i->SetImageXScale(2);
    EXPECT_EQ(ScriptError_Capture([&] { i->BuildPhysicsFixture(&room); }),
              "Image scale for physics object using circle collision should not vary across axes: obj_body\n");
    EXPECT_EQ(i->m_physicsObject, nullptr);
    EXPECT_EQ(CPhysicsFixture::LiveCount(), 0);
}

// Each test loads its object table once: instances belong to the table's
// objects, so the table is never replaced under them.
TEST_F(InstancePhysics, CircleShapeWithOnePointIsCorrupt)
{
    LoadShape(0, {{8, 6}});
    CInstance* corrupt = Make(0, 10, 10);
    EXPECT_EQ(ScriptError_Capture([&] { corrupt->BuildPhysicsFixture(&room); }), "Corrupt shape data for obj_body\n");
    EXPECT_EQ(corrupt->m_physicsObject, nullptr);
}

TEST_F(InstancePhysics, MirroredPolygonsKeepTheirWinding)
{
    LoadShape(1, {{0, 0}, {4, 0}, {4, 2}});
    CInstance* i = Make(0, 10, 10);
    i->SetImageXScale(-1);
    i->BuildPhysicsFixture(&room);
    ASSERT_NE(i->m_physicsObject, nullptr);
    const std::vector<qnphys::Vec>& points = OnlyFixture(i).GetShape().points;
    ASSERT_EQ(points.size(), 3u);
    // Mirroring and halving gives (0, 0), (-2, 0), (-2, 1), which now turns the other way.
    // Reversing the list restores the turn, so the last point comes first and (0, 0) ends up last.
    EXPECT_EQ(points[0].x, -2);
    EXPECT_EQ(points[0].y, 1);
    EXPECT_EQ(points[2].x, 0);
    EXPECT_EQ(CPhysicsFixture::LiveCount(), 0);
}

TEST_F(InstancePhysics, AConcaveOutlineRaisesAndLeavesNoDefinitionBehind)
{
    // These three points turn the opposite way to the triangle in the mirrored test, and no scale
    // is set that would reverse them.
    LoadShape(1, {{0, 0}, {0, 4}, {4, 4}});
    CInstance* i = Make(0, 10, 10);
    // rfind with position 0 can match only at the start, so a result of 0 means the message begins
    // with this text; the rest of it is left open.
    EXPECT_EQ(ScriptError_Capture([&] { i->BuildPhysicsFixture(&room); }).rfind("ERROR: The polygon shape for fixture", 0), 0u);
    EXPECT_EQ(CPhysicsFixture::LiveCount(), 0);
}

TEST_F(InstancePhysics, NoVerticesIsLogged)
{
    LoadShape(1, {});
    CInstance* i = Make(0, 10, 10);
    // The capture has to exist before the call to catch the line. An empty shape is logged, not
    // raised, and leaves the instance without a body.
    ConsoleCapture capture;
    i->BuildPhysicsFixture(&room);
    EXPECT_EQ(capture.Output(), "Physics data with no vertices found, ignoring\n");
    EXPECT_EQ(i->m_physicsObject, nullptr);
}

TEST_F(InstancePhysics, RebuildReplacesTheBody)
{
    LoadShape(2, {{0, 0}, {4, 0}, {4, 2}});
    CInstance* body = Make(0, 10, 10);
    body->BuildPhysicsFixture(&room);
    // Kept only to compare addresses. The rebuild replaces the object behind it, so it must not be
    // dereferenced afterwards.
    const CPhysicsObject* first = body->m_physicsObject;
    body->RebuildPhysicsBody(&room);
    ASSERT_NE(body->m_physicsObject, nullptr);
    EXPECT_NE(body->m_physicsObject, first);
    EXPECT_EQ(world.m_world->Bodies().size(), 1u) << "the old body left the world";
    EXPECT_EQ(body->m_physicsObject->m_body->Fixtures().size(), 1u);
}

} // namespace
