// Joints between instance bodies: the table, the value codes and what goes
// with a deleted joint or body.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "code/TestModule.h"
#include "object/ObjectWorld.h"
#include "physics/Physics_Main.h"

namespace {

// The world is a member, so it exists before SetUp and is destroyed only after TearDown has
// finished. The room merely points at it.
class PhysicsJoints : public ObjectWorld {
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        TestRun_Reset(true);
        Variable_InitNames(0, 0);
        ASSERT_TRUE(ObjectTable_Load({Named("obj_link")}));
        room.m_physicsWorld = &world;
    }
    void TearDown() override
    {
        // The room lets go of the world before the base class takes the room and its instances
        // down.
        room.m_physicsWorld = nullptr;
        TestRun_Reset(false);
        ObjectWorld::TearDown();
        // Linked creates a fixture on each call and doesn't delete it, so they are all removed
        // here.
        CPhysicsFixture::DeleteAll();
    }
    // An instance at (x, y) pixels with a dynamic 1 x 1 metre box.
    qnphys::Body* Linked(float x, float y, CPhysicsWorld* in = nullptr)
    {
        CInstance* instance = Make(0, x, y);
        CPhysicsFixture* box = CPhysicsFixture::Create();
        // The arguments are half extents, so 0.5 each way gives the 1 x 1 metre box.
        box->SetBoxShape(0.5f, 0.5f);
        box->m_density = 1;
        (in != nullptr ? in : &world)->BindFixture(box, instance, 0, 0, false);
        return instance->m_physicsObject->m_body;
    }
    // The anchors are the bodies' own positions in metres, so a distance joint made from this
    // starts with the current gap as its length. Tests change other fields before creating the
    // joint.
    qnphys::JointDef Def(qnphys::JointKind kind, qnphys::Body* a, qnphys::Body* b)
    {
        qnphys::JointDef def;
        def.kind = kind;
        def.a = a;
        def.b = b;
        def.anchorA = a->GetTransform().p;
        def.anchorB = b->GetTransform().p;
        return def;
    }
    // The first value is metres per pixel: 64 pixels are 6.4 metres.
    CPhysicsWorld world{0.1f, 60};
};

// Ids come from one counter shared by the worlds, so an id names a joint without saying which
// world owns it, as CPhysicsJoint::Find expects.
TEST_F(PhysicsJoints, IdsCountOnAcrossWorlds)
{
    const int32_t first = world.CreateJoint(Def(qnphys::JOINT_DISTANCE, Linked(0, 0), Linked(64, 0)));
    ASSERT_GE(first, 1);
    CPhysicsWorld other(0.1f, 60);
    EXPECT_EQ(other.CreateJoint(Def(qnphys::JOINT_DISTANCE, Linked(0, 0, &other), Linked(64, 0, &other))), first + 1);
    EXPECT_EQ(world.CreateJoint(Def(qnphys::JOINT_DISTANCE, Linked(0, 0), Linked(64, 0))), first + 2);
}

TEST_F(PhysicsJoints, RevoluteLimitsReadAndWriteOneAtATimeInDegrees)
{
    qnphys::JointDef def = Def(qnphys::JOINT_REVOLUTE, Linked(0, 0), Linked(10, 0));
    def.enableLimit = true;
    // The definition takes radians, while the value codes 19 and 20 read and write degrees.
    def.lower = -45 * 3.14159265f / 180;
    def.upper = 45 * 3.14159265f / 180;
    CPhysicsJoint* joint = CPhysicsJoint::Find(world.CreateJoint(def));
    ASSERT_NE(joint, nullptr);
    EXPECT_NEAR(joint->GetValue(19), -45, 1e-4);
    EXPECT_NEAR(joint->GetValue(20), 45, 1e-4);
    EXPECT_EQ(joint->GetValue(21), 1);
    // Both limits belong to one pair, so writing the lower one has to hand the current upper one
    // back unchanged.
    joint->SetValue(19, -30);
    EXPECT_NEAR(joint->GetValue(19), -30, 1e-4);
    EXPECT_NEAR(joint->GetValue(20), 45, 1e-4) << "the upper limit stays";
    EXPECT_EQ(joint->GetValue(15), 0) << "a code the kind lacks reads 0";
    EXPECT_EQ(joint->GetValue(25), 0);
}

TEST_F(PhysicsJoints, ADistanceKeepsItsLengthRigidAndSpringsReadBackAsGiven)
{
    CPhysicsJoint* rod = CPhysicsJoint::Find(world.CreateJoint(Def(qnphys::JOINT_DISTANCE, Linked(0, 0), Linked(64, 0))));
    ASSERT_NE(rod, nullptr);
    // Code 15 is the length. Reading divides by the scale, so 6.4 metres read as 64, but writing
    // takes metres directly: 3.2 written reads back as 32. A value that was read can't be written
    // back as it stands.
    EXPECT_NEAR(rod->GetValue(15), 64, 1e-3);
    rod->SetValue(15, 3.2f);
    EXPECT_NEAR(rod->GetValue(15), 32, 1e-3) << "set in metres, read in pixels";
    // One second of steps gives the solver time to pull the boxes from 6.4 to 3.2 metres apart.
    for (int i = 0; i < 60; ++i) world.m_world->Step(1.0f / 60, 10, 10);
    const qnphys::Vec a = rod->m_joint->GetBodyA()->GetTransform().p, b = rod->m_joint->GetBodyB()->GetTransform().p;
    EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), 3.2, 0.02) << "the shorter length holds: minimum and maximum moved with it";

    qnphys::JointDef sprung = Def(qnphys::JOINT_WHEEL, Linked(0, 0), Linked(10, 0));
    sprung.axis = {0, 1};
    sprung.frequency = 4;
    sprung.dampingRatio = 0.5f;
    CPhysicsJoint* wheel = CPhysicsJoint::Find(world.CreateJoint(sprung));
    ASSERT_NE(wheel, nullptr);
    // Code 17 is the damping ratio and 18 the frequency, both passed through without a unit
    // change.
    EXPECT_EQ(wheel->GetValue(17), 0.5f);
    EXPECT_EQ(wheel->GetValue(18), 4);
    wheel->SetValue(18, 2);
    EXPECT_EQ(wheel->GetValue(18), 2);
    EXPECT_EQ(CPhysicsJoint::Find(world.CreateJoint(Def(qnphys::JOINT_WELD, Linked(0, 0), Linked(10, 0))))->GetValue(7), 0);
}

TEST_F(PhysicsJoints, GearsTakeRevoluteOrPrismaticJointsAndGoFirst)
{
    qnphys::Body* hub = Linked(0, 0);
    const int32_t spin = world.CreateJoint(Def(qnphys::JOINT_REVOLUTE, hub, Linked(10, 0)));
    const int32_t turn = world.CreateJoint(Def(qnphys::JOINT_REVOLUTE, hub, Linked(20, 0)));
    const int32_t rod = world.CreateJoint(Def(qnphys::JOINT_DISTANCE, hub, Linked(30, 0)));
    // The gear links the second body of each revolute joint. Both joints share the hub as their
    // first body.
    qnphys::JointDef gear = Def(qnphys::JOINT_GEAR, CPhysicsJoint::Find(spin)->m_joint->GetBodyB(), CPhysicsJoint::Find(turn)->m_joint->GetBodyB());
    gear.jointA = CPhysicsJoint::Find(spin)->m_joint;
    gear.jointB = CPhysicsJoint::Find(rod)->m_joint;
    // A refused definition returns -1 and makes no joint, so the same definition can be corrected
    // and used again.
    EXPECT_EQ(world.CreateJoint(gear), -1) << "a distance joint has no gear";
    gear.jointB = CPhysicsJoint::Find(turn)->m_joint;
    const int32_t geared = world.CreateJoint(gear);
    ASSERT_GT(geared, 0);
    // The gear refers to the two joints it couples, so it has to be destroyed before either of
    // them.
    EXPECT_TRUE(world.DeleteJoint(spin));
    EXPECT_EQ(CPhysicsJoint::Find(geared), nullptr) << "the gear over it went first";
    EXPECT_FALSE(world.DeleteJoint(spin));
    // Stepping afterwards runs the solver over what is left, which would follow a stale link to
    // the deleted joints.
    world.m_world->Step(1.0f / 60, 10, 10);
}

TEST_F(PhysicsJoints, JointsLeaveTheTableWithTheirBody)
{
    qnphys::Body* a = Linked(0, 0);
    // This must be read before the next call to Linked, which makes another instance and would
    // change the last entry.
    CInstance* owner = made.back();
    const int32_t id = world.CreateJoint(Def(qnphys::JOINT_DISTANCE, a, Linked(64, 0)));
    delete owner->m_physicsObject;
    // The object was deleted by hand, so the pointer is cleared to keep teardown from deleting it
    // a second time.
    owner->m_physicsObject = nullptr;
    EXPECT_EQ(CPhysicsJoint::Find(id), nullptr);
    // The other body is still in the world, and the step shows that it no longer leads to the
    // removed joint.
    world.m_world->Step(1.0f / 60, 10, 10);
}

// Records only the segments the debug drawing gives.
class Segments : public qnphys::IDebugSink {
public:
    void DrawPolygon(const qnphys::Vec*, int32_t, qnphys::Colour) override {}
    void DrawSolidPolygon(const qnphys::Vec*, int32_t, qnphys::Colour) override {}
    void DrawCircle(qnphys::Vec, float, qnphys::Colour) override {}
    void DrawSolidCircle(qnphys::Vec, float, qnphys::Vec, qnphys::Colour) override {}
    // The segments are kept in the order they arrive, which the test below relies on. The other
    // callbacks are empty because the interface requires them.
    void DrawSegment(qnphys::Vec p1, qnphys::Vec p2, qnphys::Colour colour) override { lines.push_back({p1, p2, colour}); }
    void DrawTransform(const qnphys::Transform&) override {}
    struct Line {
        qnphys::Vec p1, p2;
        qnphys::Colour colour;
    };
    std::vector<Line> lines;
};

TEST_F(PhysicsJoints, AJointIsDrawnFromEachBodyToItsAnchorAndAcrossOnlyWithItsBit)
{
    qnphys::JointDef def = Def(qnphys::JOINT_REVOLUTE, Linked(0, 0), Linked(64, 0));
    // Both anchors are at one point, so the middle segment, from anchor to anchor, has no length.
    // The other two run from the bodies at x = 0 and x = 6.4 to that point.
    def.anchorA = def.anchorB = {3.2f, 1};
    ASSERT_GT(world.CreateJoint(def), 0);
    Segments sink;
    world.m_world->DrawDebug(qnphys::DRAW_SHAPES, &sink);
    // Drawing the shapes yields polygons but no segments, so the sink is still empty when the
    // joints are drawn and the three lines counted next are theirs alone.
    EXPECT_TRUE(sink.lines.empty());
    world.m_world->DrawDebug(qnphys::DRAW_JOINTS, &sink);
    ASSERT_EQ(sink.lines.size(), 3u);
    const float expected[3][4] = {{0, 0, 3.2f, 1}, {3.2f, 1, 3.2f, 1}, {6.4f, 0, 3.2f, 1}};
    for (int i = 0; i < 3; ++i) {
        const Segments::Line& line = sink.lines[i];
        EXPECT_NEAR(line.p1.x, expected[i][0], 1e-5) << i;
        EXPECT_NEAR(line.p1.y, expected[i][1], 1e-5) << i;
        EXPECT_NEAR(line.p2.x, expected[i][2], 1e-5) << i;
        EXPECT_NEAR(line.p2.y, expected[i][3], 1e-5) << i;
        EXPECT_FLOAT_EQ(line.colour.r, 0.5f);
        EXPECT_FLOAT_EQ(line.colour.g, 0.8f);
        EXPECT_FLOAT_EQ(line.colour.b, 0.8f);
    }
}

} // namespace
