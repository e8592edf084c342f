// The physics world over the kit, with instances of a small object table:
// the step's sub-steps, collision categories, fixture definitions and
// bodies, contacts per fixture pair, and the debug colours.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <string>
#include <vector>

#include "code/TestModule.h"
#include "common/ScriptErrorCapture.h"
#include "object/ObjectWorld.h"
#include "physics/Physics_Main.h"

namespace {

// Objects 0 .. count-1, each with a collision event with itself (so two
// instances of one object collide); object `count` has no partners.
std::vector<datafile::ObjectRecord> SelfColliding(int count)
{
    // The partner index in each event is the record's own position, so the order of push_back is
    // part of the setup. SelfColliding(2) gives objects 0 and 1 with themselves as partner and the
    // loner at index 2; SelfColliding(0) gives only the loner, at index 0.
    std::vector<datafile::ObjectRecord> objects;
    for (int i = 0; i < count; ++i) {
        datafile::ObjectRecord record;
        record.name = "obj_" + std::to_string(i);
        record.physics.usesPhysics = true;
        record.events = {{4, i, -1}};
        objects.push_back(record);
    }
    datafile::ObjectRecord loner;
    loner.name = "obj_loner";
    loner.physics.usesPhysics = true;
    objects.push_back(loner);
    return objects;
}

class PhysicsWorld : public ObjectWorld {
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        // Errors are raised as the script exception, their message alone.
        TestRun_Reset(true);
        Variable_InitNames(0, 0);
    }
    // Each test calls this with its own table before it makes instances. The table goes in before
    // the collision pairs are created. A failed ASSERT_TRUE only returns from Load, so the test
    // body would still run on.
    void Load(const std::vector<datafile::ObjectRecord>& objects)
    {
        ASSERT_TRUE(ObjectTable_Load(ObjectSlots(objects.begin(), objects.end())));
        CreateColPairs();
        room.m_physicsWorld = &world;
    }
    // The world is a member and is destroyed only after TearDown returns, so the room's pointer to
    // it is cleared here first. Fixture definitions belong to a list of their own, which DeleteAll
    // empties for the tests that never delete theirs.
    void TearDown() override
    {
        ColPairs_Clear();
        room.m_physicsWorld = nullptr;
        TestRun_Reset(false);
        ObjectWorld::TearDown();
        CPhysicsFixture::DeleteAll();
    }
    // A box definition of half size h metres.
    static CPhysicsFixture* Box(float h, float density)
    {
        CPhysicsFixture* fixture = CPhysicsFixture::Create();
        fixture->SetBoxShape(h, h);
        fixture->m_density = density;
        return fixture;
    }
    // Binds at the instance's origin. The result is the fixture's index on that instance, 0 for
    // the first, or -1 when the definition is refused.
    int32_t Bind(CPhysicsFixture* fixture, CInstance* instance) { return world.BindFixture(fixture, instance, 0, 0, false); }

    // One room unit is 0.1 metres, so a Box(0.5f, ...) reaches 5 room units to each side of its
    // instance.
    CPhysicsWorld world{0.1f, 60};
};

// ---- the step -------------------------------------------------------------------------

// A body falling from rest under gravity (0, 10) after the steps given.
float FallenAfter(const std::vector<float>& steps)
{
    b2World reference({0, 10});
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.angle = -0.0f;
    b2Body* body = reference.CreateBody(&def);
    // The corners in the order the box definition holds them.
    const b2Vec2 corners[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    b2PolygonShape box;
    box.Set(corners, 4);
    body->CreateFixture(&box, 1);
    for (float dt : steps) reference.Step(dt, 10, 10);
    return body->GetPosition().y;
}

TEST_F(PhysicsWorld, OneUpdateTakesUpdateSpeedOverFpsSubStepsTheLastOneAFraction)
{
    Load(SelfColliding(0));
    // The sub-step length is 1/speed and their number is speed/fps. Speed 90 at 60 fps gives 1.5:
    // one full step of 1/90 s, then half a step, together 1/60 s. Speed 30 gives 0.5, a single
    // half step, and an fps of 0 gives no step at all.
    const struct {
        int32_t speed, fps;
        std::vector<float> steps;
    } cases[] = {
        {60, 60, {1.0f / 60}},
        {120, 60, {1.0f / 120, 1.0f / 120}},
        {90, 60, {1.0f / 90, 0.5f * (1.0f / 90)}},
        {30, 60, {0.5f * (1.0f / 30)}},
        {60, 0, {}},
    };
    for (const auto& c : cases) {
        CInstance* instance = Make(0);
        Bind(Box(0.5f, 1), instance);
        world.m_updateSpeed = c.speed;
        world.Update(c.fps, false);
        EXPECT_EQ(instance->m_physicsObject->m_body->GetTransform().p.y, FallenAfter(c.steps)) << c.speed << " at " << c.fps;
        // The body's position is in metres and i_y in room units, hence the division by 0.1.
        EXPECT_EQ(instance->i_y, c.fps > 0 ? FallenAfter(c.steps) / 0.1f : 0) << "the instance follows its body";
        // Takes the body out of the shared world before the next case starts, and clears the
        // pointer so that it is not deleted twice.
        delete instance->m_physicsObject;
        instance->m_physicsObject = nullptr;
    }
}

TEST_F(PhysicsWorld, APausedWorldAndADestroyedInstanceStayPut)
{
    Load(SelfColliding(0));
    CInstance* paused = Make(0);
    Bind(Box(0.5f, 1), paused);
    world.m_paused = true;
    world.Update(60, false);
    EXPECT_EQ(paused->m_physicsObject->m_body->GetTransform().p.y, 0);
    // The pause is lifted first, so the second update differs from the first in more than the
    // flag: it runs, and finds the instance marked destroyed.
    world.m_paused = false;
    paused->m_Instflags |= INSTANCE_DESTROYED;
    world.Update(60, false);
    EXPECT_EQ(paused->m_physicsObject, nullptr) << "the update drops a destroyed instance's body";
    EXPECT_TRUE(world.m_world->Bodies().empty());
}

// Two boxes resting on each other: every sub-step's solve adds a manifold to
// the one entry of their fixture pair.
TEST_F(PhysicsWorld, ContactsOfOneFixturePairGatherInOneEntryOverTheSubSteps)
{
    Load(SelfColliding(1));
    // 10 room units are 1 metre, exactly the two half sizes of 0.5 added, so the boxes touch
    // without a gap from the first step. Density 0 keeps the floor static while the crate presses
    // on it.
    CInstance* floor = Make(0, 0, 10);
    CInstance* crate = Make(0, 0, 0);
    Bind(Box(0.5f, 0), floor);
    Bind(Box(0.5f, 1), crate);
    world.m_updateSpeed = 180;
    // 180 over 60 fps makes three sub-steps, taken here by stepping the inner world directly. The
    // pair keeps one entry whose count rises to 3, one manifold per step.
    for (int i = 0; i < 3; ++i) world.m_world->Step(1.0f / 180, 10, 10);
    ASSERT_EQ(world.m_contactCount, 1);
    EXPECT_EQ(world.m_contacts[0].count, 3);
    // A second fixture on the crate makes a second pair.
    CPhysicsFixture* foot = Box(0.25f, 1);
    // Entries pile up until the count is reset, so it is cleared to let the 2 below stand for this
    // single step.
    world.m_contactCount = 0;
    // The offset is in room units: 2.5 is 0.25 metres, and with the foot's half size of 0.25 its
    // bottom lies at 0.5, level with the crate's. Both fixtures then touch the floor.
    EXPECT_EQ(world.BindFixture(foot, crate, 0, 2.5f, false), 1) << "its bottom on the crate's";
    world.m_world->Step(1.0f / 180, 10, 10);
    EXPECT_EQ(world.m_contactCount, 2);
}

TEST_F(PhysicsWorld, ASensorReportsOnlyWhenItsOverlapBegins)
{
    Load(SelfColliding(1));
    CInstance* crate = Make(0, 0, 0);
    CInstance* sensor = Make(0, 0, 0);
    Bind(Box(0.5f, 1), crate);
    CPhysicsFixture* ghost = Box(0.5f, 0);
    // Set on the definition before it is bound, as the fixture is made from it.
    ghost->m_sensor = true;
    Bind(ghost, sensor);
    std::vector<int32_t> recorded;
    for (int i = 0; i < 3; ++i) {
        // Reset before each step, so every recorded number belongs to one step. The crate falls
        // less than 0.02 metres in the three steps, so the overlap lasts throughout and the zeros
        // mean it was not reported again.
        world.m_contactCount = 0;
        world.m_world->Step(1.0f / 60, 10, 10);
        recorded.push_back(world.m_contactCount);
    }
    EXPECT_EQ(recorded, (std::vector<int32_t>{1, 0, 0}));
}

// ---- categories ------------------------------------------------------------------------------

TEST_F(PhysicsWorld, ThirtyTwoObjectsGetSlotsAndTheThirtyThirdIsAnError)
{
    // Objects 0 to 32 collide with themselves, one more than there are slots, and 33 is the loner.
    Load(SelfColliding(33));
    for (int32_t object = 0; object < 32; ++object) EXPECT_EQ(world.AssignCollisionCategory(object), object);
    // Slots 17 to 32 (bits 16 to 31) collide like the others.
    CInstance* a = Make(31, 0, 0);
    // Half a room unit is 0.05 metres, so the two boxes overlap at once and the first step must
    // report them if bit 31 is filtered properly.
    CInstance* b = Make(31, 0, 0.5f);
    Bind(Box(0.5f, 1), a);
    Bind(Box(0.5f, 1), b);
    // Object 31 took slot 31 in the loop above, so its category is bit 31. Its only partner is
    // itself, which makes the mask the same single bit.
    const qnphys::Filter& filter = a->m_physicsObject->m_body->Fixtures().front()->GetFilter();
    EXPECT_EQ(filter.category, 1u << 31);
    EXPECT_EQ(filter.mask, 1u << 31);
    world.m_world->Step(1.0f / 60, 10, 10);
    EXPECT_EQ(world.m_contactCount, 1);

    EXPECT_EQ(ScriptError_Capture([&] { EXPECT_EQ(world.AssignCollisionCategory(32), -1); }),
              "Unable to assign a collision category for object obj_32.\nConsider using parenting to reduce collision overheads where "
              "possible.");
    // The same -1 as for a full table, but without an error: one raised here, outside the capture,
    // would leave the test as an exception.
    EXPECT_EQ(world.AssignCollisionCategory(33), -1) << "no partners, no slot";
}

TEST_F(PhysicsWorld, AChildWithItsParentsPartnersSharesItsSlot)
{
    std::vector<datafile::ObjectRecord> objects = SelfColliding(2);
    // The loner of SelfColliding(2) is object 2, so these three become 3, 4 and 5, and the 3 given
    // to child and wider is the parent's index. The insertion order below must keep to this.
    datafile::ObjectRecord parent = Named("obj_parent"), child = Named("obj_child", 3), wider = Named("obj_wider", 3);
    parent.events = {{4, 0, -1}, {4, 1, -1}};
    child.events = {{4, 0, -1}, {4, 1, -1}};
    wider.events = {{4, 0, -1}, {4, 1, -1}, {4, 2, -1}};
    objects.insert(objects.end(), {parent, child, wider});
    Load(objects);
    // The child is asked for before its parent, so the slot cannot have been the parent's already.
    // It is still recorded under object 3, and the parent then finds it.
    const int32_t slot = world.AssignCollisionCategory(4);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(world.m_slots[slot].object, 3) << "keyed by the parent";
    EXPECT_EQ(world.AssignCollisionCategory(3), slot);
    const int32_t own = world.AssignCollisionCategory(5);
    ASSERT_GE(own, 0);
    EXPECT_EQ(world.m_slots[own].object, 5) << "a partner more than the parent's: a slot of its own";
}

// ---- fixtures and bodies --------------------------------------------------------------------------

TEST_F(PhysicsWorld, DefinitionIdsRunFromOneAndBodyTypesFollowDensityAndTheKinematicFlag)
{
    Load(SelfColliding(1));
    CPhysicsFixture* first = CPhysicsFixture::Create();
    const int32_t id = first->m_id;
    EXPECT_TRUE(CPhysicsFixture::Delete(id));
    EXPECT_FALSE(CPhysicsFixture::Delete(id));
    EXPECT_EQ(CPhysicsFixture::Create()->m_id, id + 1) << "ids are never reused";

    // Differs from the static case only in the flag: with density 0 the flag decides between
    // kinematic and static, while a positive density gives a dynamic body.
    CPhysicsFixture* kinematic = Box(0.5f, 0);
    kinematic->m_kinematic = true;
    const struct {
        CPhysicsFixture* fixture;
        qnphys::BodyType type;
    } cases[] = {{Box(0.5f, 0.5f), qnphys::BODY_DYNAMIC}, {kinematic, qnphys::BODY_KINEMATIC}, {Box(0.5f, 0), qnphys::BODY_STATIC}};
    for (const auto& c : cases) {
        CInstance* instance = Make(0);
        EXPECT_EQ(Bind(c.fixture, instance), 0) << "an instance's first fixture is 0";
        EXPECT_EQ(instance->m_physicsObject->m_body->GetType(), c.type);
        // The density of 2 would make a first fixture dynamic. The type was settled by the first
        // fixture, so the static and kinematic bodies stay as they are.
        EXPECT_EQ(Bind(Box(0.1f, 2), instance), 1);
        EXPECT_EQ(instance->m_physicsObject->m_body->GetType(), c.type) << "a second fixture keeps the type";
    }
}

TEST_F(PhysicsWorld, PolygonPointsAreCheckedAsTheyComeAndChainsGrow)
{
    Load(SelfColliding(1));
    CPhysicsFixture* clockwise = CPhysicsFixture::Create();
    clockwise->SetPolygonShape();
    // With y pointing down these corners run clockwise on the screen. The turn from (1, 0) to (0,
    // 1) has a cross product of 1, which is the accepted sign.
    for (auto [x, y] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 1}}) EXPECT_TRUE(clockwise->AddPoint(float(x), float(y)));

    CPhysicsFixture* reversed = CPhysicsFixture::Create();
    reversed->SetPolygonShape();
    EXPECT_TRUE(reversed->AddPoint(0, 1));
    EXPECT_TRUE(reversed->AddPoint(1, 1));
    // Two points form no corner, so the third is the first that can be refused. The edges (1, 0)
    // and (0, -1) have a cross product of -1, the wrong turn.
    const std::string error = ScriptError_Capture([&] { EXPECT_FALSE(reversed->AddPoint(1, 0)); });
    EXPECT_EQ(error, "ERROR: The polygon shape for fixture " + std::to_string(reversed->m_id) + " is concave or ordered anti-clockwise");
    EXPECT_EQ(reversed->m_shape.points.size(), 3u) << "the point stays";

    CPhysicsFixture* none = CPhysicsFixture::Create();
    EXPECT_EQ(ScriptError_Capture([&] { EXPECT_FALSE(none->AddPoint(0, 0)); }), "physics_fixture_add_point called without shape having been set");

    CPhysicsFixture* chain = CPhysicsFixture::Create();
    chain->SetChainShape(false);
    for (int i = 0; i < 40; ++i) chain->AddPoint(float(i), 0);
    // Room is left above the 40 points; doubling from 16 would have given 64.
    EXPECT_EQ(chain->PointCapacity(), 48);

    CPhysicsFixture* two = CPhysicsFixture::Create();
    two->SetPolygonShape();
    // Each point passes alone. That a polygon needs three is checked only when the definition is
    // bound.
    two->AddPoint(0, 0);
    two->AddPoint(1, 0);
    EXPECT_EQ(ScriptError_Capture([&] { EXPECT_EQ(Bind(two, Make(0)), -1); }), "Too few vertices in polygon shape fixture for obj_0");
    EXPECT_EQ(ScriptError_Capture([&] { EXPECT_EQ(Bind(CPhysicsFixture::Create(), Make(0)), -1); }), "No fixture shape data present for obj_0\n");
}

// A regular 12-gon of radius 1: Box2D holds 8 vertices a polygon, the kit
// cuts it into pieces, yet the engine sees one fixture.
TEST_F(PhysicsWorld, ATwelvePointPolygonIsOneFixtureWithTheWholeMass)
{
    Load(SelfColliding(1));
    CPhysicsFixture* gon = CPhysicsFixture::Create();
    gon->SetPolygonShape();
    double area = 0;
    for (int i = 0; i < 12; ++i) {
        const double a = 2 * 3.14159265358979 * i / 12;
        EXPECT_TRUE(gon->AddPoint(float(std::cos(a)), float(std::sin(a))));
    }
    for (int i = 0; i < 12; ++i) {
        const double a0 = 2 * 3.14159265358979 * i / 12, a1 = 2 * 3.14159265358979 * (i + 1) / 12;
        // The shoelace sum over the points as rounded to float, the values the fixture was given.
        // It comes to about 3, so a density of 2 means a mass of about 6; pieces that overlapped
        // or left gaps would miss it.
        area += 0.5 * (float(std::cos(a0)) * float(std::sin(a1)) - float(std::cos(a1)) * float(std::sin(a0)));
    }
    gon->m_density = 2;
    CInstance* wheel = Make(0, 0, 0);
    Bind(gon, wheel);
    CPhysicsObject* object = wheel->m_physicsObject;
    ASSERT_EQ(object->m_body->Fixtures().size(), 1u);
    EXPECT_NEAR(object->m_body->GetMass(), 2 * area, 1e-5);

    qnphys::RayHit hit;
    // At y = 0.1 the left side of the polygon lies near x = -0.973, which is 4.027 of the ray's 10
    // metres, a fraction of about 0.403. The edge hit there faces almost straight left, with a
    // normal x near -0.97.
    EXPECT_TRUE(object->Raycast({-5, 0.1f}, {5, 0.1f}, 1, &hit));
    EXPECT_NEAR(hit.fraction, 0.4, 0.01);
    EXPECT_LT(hit.normal.x, -0.9f);

    CInstance* floor = Make(0, 0, 15);
    Bind(Box(1, 0), floor);
    world.m_world->Step(1.0f / 60, 10, 10);
    // Steps on only until a contact shows, at most 120 times. The reset and the single step after
    // it keep earlier entries out of the final count.
    for (int i = 0; i < 120 && world.m_contactCount == 0; ++i) world.m_world->Step(1.0f / 60, 10, 10);
    world.m_contactCount = 0;
    world.m_world->Step(1.0f / 60, 10, 10);
    EXPECT_EQ(world.m_contactCount, 1) << "one entry for the pair, whatever the pieces";
    EXPECT_TRUE(object->RemoveFixture(0));
    EXPECT_TRUE(object->m_body->Fixtures().empty());
    EXPECT_FALSE(object->RemoveFixture(0));
}

TEST_F(PhysicsWorld, SettingAVelocityOnAStaticBodyMakesItKinematic)
{
    Load(SelfColliding(1));
    CInstance* block = Make(0);
    Bind(Box(0.5f, 0), block);
    // A zero velocity leaves the body static; only a real one changes its type. Box2D does not
    // move static bodies, so without the change the velocity would be lost.
    block->m_physicsObject->SetLinearVelocity(0, 0);
    EXPECT_EQ(block->m_physicsObject->m_body->GetType(), qnphys::BODY_STATIC);
    block->m_physicsObject->SetLinearVelocity(1, 0);
    EXPECT_EQ(block->m_physicsObject->m_body->GetType(), qnphys::BODY_KINEMATIC);
    EXPECT_EQ(block->m_physicsObject->m_body->GetLinearVelocity().x, 1);
}

TEST_F(PhysicsWorld, ABodyIsDestroyedInItsOwnWorldWhicheverRoomRuns)
{
    Load(SelfColliding(1));
    CInstance* traveller = Make(0);
    Bind(Box(0.5f, 1), traveller);
    CPhysicsWorld elsewhere(0.1f, 60);
    // The room now points at a world that never held the body. Deletion has to go by the body's
    // own world, or it would stay behind in the first one.
    room.m_physicsWorld = &elsewhere;
    delete traveller->m_physicsObject;
    traveller->m_physicsObject = nullptr;
    EXPECT_TRUE(world.m_world->Bodies().empty());
    // The other world is a local that dies with this test, so the room must not go on pointing at
    // it.
    room.m_physicsWorld = &world;
}

TEST_F(PhysicsWorld, AWorldGoingAwayTakesItsInstancesBodies)
{
    Load(SelfColliding(1));
    CInstance* instance = Make(0);
    {
        // Lives only in this block, while the instance outlives it. Its destructor has to clear
        // the instance's pointer, which would otherwise refer to a body in a world that is gone.
        CPhysicsWorld temporary(0.1f, 60);
        temporary.BindFixture(Box(0.5f, 1), instance, 0, 0, false);
        ASSERT_NE(instance->m_physicsObject, nullptr);
    }
    EXPECT_EQ(instance->m_physicsObject, nullptr);
}

TEST(PhysicsDebugColour, KitComponentsScaleBy256AndAFullOneIs255)
{
    // Red sits in the lowest byte, then green, then blue. 0.5 * 256 is 128 and 0.9 * 256 is 230.4,
    // cut to 230. A full 1 would give 256, which does not fit a byte, so it is held at 255.
    EXPECT_EQ(Physics_KitColour({0.5f, 0.9f, 0.5f}), 128u | 230u << 8 | 128u << 16);
    EXPECT_EQ(Physics_KitColour({1, 0, 0.25f}), 255u | 0u << 8 | 64u << 16);
}

} // namespace
