/*
 * Checks the phy_ variables against a real physics world, where the engine works in metres,
 * radians and seconds and the variables in pixels, degrees and, for some, game steps. A test
 * normally calls WithBody to give an instance a body, then sets one side, either the body or the
 * variable, and reads the other. The remaining tests leave out the room, the world or the body on
 * purpose and check which error or undefined value results. The expected numbers all rest on a
 * world scale of 0.1 and a game speed of 60, both set by the fixture.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "BuiltinWorld.h"
#include "physics/Physics_Main.h"
#include "run/Run_Globals.h"

namespace {

using testing::HasSubstr;

// These five read the contact being dispatched and not a body, so they need only a world and are
// kept out of the sweep over the body variables.
const char* const kContactVariables[] = {"phy_collision_points", "phy_collision_x", "phy_collision_y", "phy_col_normal_x",
                                         "phy_col_normal_y"};

class PhysicsVariables : public BuiltinWorld {
protected:
    void SetUp() override
    {
        BuiltinWorld::SetUp();
        ObjectTable_LoadNames({"obj_crate"});
        self = Make(0);
        // The per-step speeds divide by the game speed, so it is fixed here; TearDown sets the
        // global timing to 30 again.
        Timing_SetFPS(&g_GameTiming, 60);
    }
    void TearDown() override
    {
        // Physics objects are deleted while the world they live in still exists: `world` is a
        // member of the fixture and is destroyed only after TearDown has run. The pointers are
        // cleared so that nothing later follows them.
        for (CInstance* instance : made) {
            delete instance->m_physicsObject;
            instance->m_physicsObject = nullptr;
        }
        // The room must not keep pointing at a world that goes away with the fixture.
        room.m_physicsWorld = nullptr;
        Timing_SetFPS(&g_GameTiming, 30);
        BuiltinWorld::TearDown();
    }
    // Gives the instance a body of a 1 x 1 metre box in the room's world:
    // dynamic with a density, else static.
    qnphys::Body& WithBody(float density = 1, CInstance* instance = nullptr)
    {
        room.m_physicsWorld = &world;
        CPhysicsFixture* fixture = CPhysicsFixture::Create();
        fixture->SetBoxShape(0.5f, 0.5f);
        fixture->m_density = density;
        CInstance* target = instance != nullptr ? instance : self;
        world.BindFixture(fixture, target, 0, 0, false);
        // The fixture is only a template for binding. It can be deleted right away, and the body
        // goes on working without it.
        CPhysicsFixture::Delete(fixture->m_id);
        return *target->m_physicsObject->m_body;
    }

    // One pixel is 0.1 metre, so a body at 3 metres is at pixel 30.
    CPhysicsWorld world{0.1f, 60};
    CInstance* self = nullptr;
};

bool IsContact(const std::string& name)
{
    for (const char* contact : kContactVariables)
        if (name == contact) return true;
    return false;
}

TEST_F(PhysicsVariables, WithoutABodyEveryBodyVariableReadsUndefined)
{
    room.m_physicsWorld = &world;
    int32_t checked = 0;
    // Goes through the table of variables and not a fixed list, so a new phy_ variable is covered
    // as soon as it is registered.
    for (int32_t id = 0; id < g_FirstGlobalBuiltin; ++id) {
        const std::string name = Variable_BuiltIn_GetName(id);
        if (name.rfind("phy_", 0) != 0 || IsContact(name)) continue;
        EXPECT_EQ(Get(self, name.c_str()).kind, VALUE_UNDEFINED) << name;
        ++checked;
    }
    // Guards against a loop that skips everything, and has to be raised when a body variable is
    // added.
    EXPECT_EQ(checked, 23);
    EXPECT_EQ(Real(self, "phy_collision_points"), 0) << "the contact variables need only the world";
}

TEST_F(PhysicsVariables, ContactVariablesReadUndefinedWithoutAWorld)
{
    for (const char* name : kContactVariables) EXPECT_EQ(Get(self, name, 0).kind, VALUE_UNDEFINED) << name;
    // The first loop has a room without a world, this one has no room at all. Both must read as
    // undefined.
    g_RunRoom = nullptr;
    for (const char* name : kContactVariables) EXPECT_EQ(Get(self, name, 0).kind, VALUE_UNDEFINED) << name;
    g_RunRoom = &room;
}

TEST_F(PhysicsVariables, SettersReportAMissingWorldOrBody)
{
    const std::string noWorld = "Can not set any physics properties as physics has not been in this room.";
    const std::string noBody = "Can not set the physics property for object \"obj_crate\", as physics have not been enabled for this object.";
    const struct {
        const char* name;
        // Tells which check comes first. The position and velocity setters look for the world
        // before the body; the others go straight to the body and report it missing even when the
        // room has no physics.
        bool needsWorld;
    } rows[] = {{"phy_position_x", true},      {"phy_position_y", true},        {"phy_linear_velocity_x", true},
                {"phy_linear_velocity_y", true}, {"phy_speed_x", true},         {"phy_speed_y", true},
                {"phy_rotation", false},        {"phy_angular_velocity", false}, {"phy_angular_damping", false},
                {"phy_linear_damping", false},  {"phy_bullet", false},           {"phy_fixed_rotation", false},
                {"phy_active", false}};
    for (const auto& row : rows) {
        bool done = true;
        std::string error = Raised([&] { done = SetReal(self, row.name, 1); });
        EXPECT_THAT(error, HasSubstr(row.needsWorld ? noWorld : noBody)) << row.name << " in a room without physics";
        EXPECT_FALSE(done) << row.name;

        // The same write is repeated with a world in place, and now every row must complain about
        // the missing body.
        room.m_physicsWorld = &world;
        error = Raised([&] { done = SetReal(self, row.name, 1); });
        EXPECT_THAT(error, HasSubstr(noBody)) << row.name << " without a body";
        EXPECT_FALSE(done) << row.name;
        room.m_physicsWorld = nullptr;

        // With no current room, the setters that need a world accept the write silently and return
        // true, where a room without physics would give an error.
        if (row.needsWorld) {
            g_RunRoom = nullptr;
            EXPECT_EQ(Raised([&] { done = SetReal(self, row.name, 1); }), "") << row.name << " between rooms";
            EXPECT_TRUE(done) << row.name;
            g_RunRoom = &room;
        }
    }
}

TEST_F(PhysicsVariables, PositionsAreScaledToPixelsAndWritesKeepTheOtherAxis)
{
    qnphys::Body& body = WithBody();
    body.SetTransform({3, 2}, 0.5f);
    EXPECT_NEAR(Real(self, "phy_position_x"), 30, 1e-4);
    EXPECT_NEAR(Real(self, "phy_position_y"), 20, 1e-4);
    // 50 pixels * 0.1 = 5 metres. The setter has to pass a whole transform to the body, so y and
    // the angle must be carried over from the old one.
    EXPECT_TRUE(SetReal(self, "phy_position_x", 50));
    EXPECT_NEAR(body.GetTransform().p.x, 5, 1e-6);
    EXPECT_EQ(body.GetTransform().p.y, 2);
    EXPECT_EQ(body.GetTransform().angle, 0.5f);

    self->m_physicsObject->m_previousX = 1;
    self->m_physicsObject->m_previousY = 1.5f;
    EXPECT_NEAR(Real(self, "phy_position_xprevious"), 10, 1e-4);
    EXPECT_NEAR(Real(self, "phy_position_yprevious"), 15, 1e-4);
    // The box's centre of mass is its origin.
    EXPECT_NEAR(Real(self, "phy_com_x"), 50, 1e-4);
    EXPECT_NEAR(Real(self, "phy_com_y"), 20, 1e-4);
}

// Per second, 6 and 8 metres are 60 and 80 pixels. Per step these are divided by 60, giving 1 and
// 4/3, and the combined speed is 100 / 60 = 5/3.
TEST_F(PhysicsVariables, VelocitiesReadPerSecondAndPerStep)
{
    qnphys::Body& body = WithBody();
    body.SetLinearVelocity({6, 8});
    EXPECT_NEAR(Real(self, "phy_linear_velocity_x"), 60, 1e-4);
    EXPECT_NEAR(Real(self, "phy_linear_velocity_y"), 80, 1e-4);
    EXPECT_NEAR(Real(self, "phy_speed_x"), 1, 1e-6);
    EXPECT_NEAR(Real(self, "phy_speed_y"), 4.0 / 3.0, 1e-6);
    EXPECT_NEAR(Real(self, "phy_speed"), 5.0 / 3.0, 1e-6);

    // The way back multiplies: 2 pixels per step * 0.1 * 60 = 12 metres per second. The x velocity
    // must not change.
    EXPECT_TRUE(SetReal(self, "phy_speed_y", 2));
    EXPECT_NEAR(body.GetLinearVelocity().y, 12, 1e-5) << "pixels per step times scale times speed";
    EXPECT_EQ(body.GetLinearVelocity().x, 6);
    EXPECT_TRUE(SetReal(self, "phy_linear_velocity_x", 10));
    EXPECT_NEAR(body.GetLinearVelocity().x, 1, 1e-6);
}

TEST_F(PhysicsVariables, AStaticBodyGivenASpeedBecomesKinematic)
{
    // A density of 0 makes the body static, and a static body cannot hold a velocity. A nonzero
    // linear speed therefore has to change the type before the velocity is set, while a zero speed
    // leaves the type alone.
    qnphys::Body& body = WithBody(0);
    EXPECT_EQ(Real(self, "phy_kinematic"), 0);
    EXPECT_TRUE(SetReal(self, "phy_speed_x", 0));
    EXPECT_EQ(body.GetType(), qnphys::BODY_STATIC) << "a zero speed keeps it static";
    EXPECT_TRUE(SetReal(self, "phy_linear_velocity_x", 1));
    EXPECT_EQ(body.GetType(), qnphys::BODY_KINEMATIC);
    EXPECT_NEAR(body.GetLinearVelocity().x, 0.1, 1e-7);
    EXPECT_EQ(Real(self, "phy_kinematic"), 1);
    EXPECT_EQ(Real(self, "phy_dynamic"), 0);
}

TEST_F(PhysicsVariables, AnglesAreDegreesOverRadians)
{
    qnphys::Body& body = WithBody();
    body.SetTransform({1, 2}, 0);
    EXPECT_TRUE(SetReal(self, "phy_rotation", 90));
    EXPECT_NEAR(body.GetTransform().angle, 3.14159265 / 2, 1e-6);
    EXPECT_EQ(body.GetTransform().p.x, 1) << "the position is kept";
    EXPECT_NEAR(Real(self, "phy_rotation"), 90, 1e-4);

    EXPECT_TRUE(SetReal(self, "phy_angular_velocity", 180));
    EXPECT_NEAR(body.GetAngularVelocity(), 3.14159265, 1e-6);
    EXPECT_NEAR(Real(self, "phy_angular_velocity"), 180, 1e-4);

    // A static body accepts the angular write without an error, but its angular velocity stays 0.
    CInstance* still = Make(0);
    qnphys::Body& fixed = WithBody(0, still);
    EXPECT_TRUE(SetReal(still, "phy_angular_velocity", 45));
    EXPECT_EQ(fixed.GetAngularVelocity(), 0) << "a static body does not turn";
}

// The value is compared with one half and not tested for nonzero: exactly 0.5 and -1 both clear
// the flag. This differs from flags such as solid, where -1 counts as true.
TEST_F(PhysicsVariables, FlagsAreSetAboveOneHalf)
{
    qnphys::Body& body = WithBody();
    const struct {
        const char* name;
        bool (qnphys::Body::*flag)() const;
        double value;
        bool set;
    } rows[] = {{"phy_bullet", &qnphys::Body::IsBullet, 0.51, true},
                {"phy_bullet", &qnphys::Body::IsBullet, 0.5, false},
                {"phy_fixed_rotation", &qnphys::Body::IsFixedRotation, 1, true},
                {"phy_fixed_rotation", &qnphys::Body::IsFixedRotation, -1, false},
                {"phy_active", &qnphys::Body::IsEnabled, 0, false},
                {"phy_active", &qnphys::Body::IsEnabled, 0.75, true}};
    for (const auto& row : rows) {
        EXPECT_TRUE(SetReal(self, row.name, row.value));
        EXPECT_EQ((body.*row.flag)(), row.set) << row.name << " = " << row.value;
        EXPECT_EQ(Real(self, row.name), row.set ? 1 : 0) << row.name;
    }
    EXPECT_EQ(Real(self, "phy_sleeping"), 0);
    EXPECT_TRUE(SetReal(self, "phy_linear_damping", 0.1));
    EXPECT_EQ(body.GetLinearDamping(), 0.1f);
    EXPECT_TRUE(SetReal(self, "phy_angular_damping", 0.2));
    EXPECT_EQ(Real(self, "phy_angular_damping"), double(0.2f));
}

TEST_F(PhysicsVariables, InertiaIsAboutTheBodyOriginAsGiven)
{
    WithBody();
    // The inertia given is already about the origin. With mass 2 and the centre at (3, 4), adding
    // the shift again would contribute 2 * (9 + 16) = 50 and read 110.5 instead of 60.5.
    self->m_physicsObject->SetMassProperties(2, 3, 4, 60.5f);
    EXPECT_EQ(Real(self, "phy_mass"), 2);
    EXPECT_EQ(Real(self, "phy_inertia"), 60.5) << "no second parallel-axis term";
}

TEST_F(PhysicsVariables, ContactPointsCountAcrossManifoldsAndNormalsPointAwayFromSelf)
{
    WithBody();
    CInstance* other = Make(0);
    WithBody(1, other);
    PhysicsContactEntry entry;
    entry.count = 2;
    entry.fixtureA = self->m_physicsObject->m_body->Fixtures().front();
    entry.fixtureB = other->m_physicsObject->m_body->Fixtures().front();
    // The first manifold holds one point and the second two. Contact indices run on across them: 0
    // is the first manifold's point, 1 and 2 are the second's, and the unused {0, 0} slot is
    // skipped. Each point takes the normal of its own manifold.
    entry.manifolds[0] = {1, {1, 0}, {{1, 2}, {0, 0}}};
    entry.manifolds[1] = {2, {0, -1}, {{3, 4}, {5, 6}}};
    world.m_currentContact = &entry;

    EXPECT_EQ(Real(self, "phy_collision_points"), 3);
    EXPECT_EQ(Real(other, "phy_collision_points"), 3);
    const struct {
        int32_t index;
        double x, y, nx, ny;
    } rows[] = {{0, 10, 20, 1, 0}, {1, 30, 40, 0, -1}, {2, 50, 60, 0, -1}};
    for (const auto& row : rows) {
        EXPECT_NEAR(Real(self, "phy_collision_x", row.index), row.x, 1e-5) << row.index;
        EXPECT_NEAR(Real(self, "phy_collision_y", row.index), row.y, 1e-5) << row.index;
        EXPECT_EQ(Real(self, "phy_col_normal_x", row.index), row.nx) << row.index;
        EXPECT_EQ(Real(self, "phy_col_normal_y", row.index), row.ny) << row.index;
        EXPECT_EQ(Real(other, "phy_col_normal_x", row.index), -row.nx) << "negated for the owner of fixture B";
        EXPECT_EQ(Real(other, "phy_col_normal_y", row.index), -row.ny) << row.index;
    }
    EXPECT_EQ(Get(self, "phy_collision_x", 3).kind, VALUE_UNSET) << "past the points the result is left unset";
    // An instance that owns neither fixture has no part in the contact: it counts 0 points, and
    // its normal is left unset.
    CInstance* stranger = Make(0);
    EXPECT_EQ(Real(stranger, "phy_collision_points"), 0);
    EXPECT_EQ(Get(stranger, "phy_col_normal_x", 0).kind, VALUE_UNSET);

    // A fixture removed while its entry is dispatched leaves the entry: the
    // queries answer nothing rather than read it.
    EXPECT_TRUE(other->m_physicsObject->RemoveFixture(0));
    EXPECT_EQ(entry.fixtureB, nullptr);
    // Self's own fixture is still there, but an entry with one side missing no longer counts for
    // either owner.
    EXPECT_EQ(Real(self, "phy_collision_points"), 0);
    EXPECT_EQ(Get(self, "phy_collision_x", 0).kind, VALUE_UNSET);
    // The entry is a local of this test while the world outlives it, so the pointer is cleared
    // before the entry goes out of scope.
    world.m_currentContact = nullptr;
}

TEST_F(PhysicsVariables, NegativeContactIndicesAreRuntimeErrors)
{
    // A world is needed to get as far as the index check, since without one the read is just
    // undefined. No contact is set, so the index is refused before any points are looked up.
    room.m_physicsWorld = &world;
    const struct {
        const char* name;
        int32_t index;
        // ARRAY_INDEX_NONE shows up in the message as -2147483648, so reading one of these
        // variables without brackets is an error too. The alarm variable, by contrast, takes the
        // same index as slot 0.
        const char* message;
    } rows[] = {{"phy_collision_x", -1, "Invalid index passed to phy_collision_x -1"},
                {"phy_collision_y", -2, "Invalid index passed to phy_collision_y -2"},
                {"phy_col_normal_x", ARRAY_INDEX_NONE, "Invalid index passed to phy_col_normal_x -2147483648"},
                {"phy_col_normal_y", -1, "Invalid index passed to phy_col_normal_y -1"}};
    for (const auto& row : rows) {
        bool done = true;
        const std::string error = Raised([&] {
            RValue out;
            Value_InitUnset(&out);
            // Calls the getter directly, because the test needs its return value as well as the
            // error text.
            done = Variable_BuiltIn_Get(self, Id(row.name), row.index, &out);
        });
        EXPECT_THAT(error, HasSubstr(row.message));
        EXPECT_FALSE(done) << row.name;
    }
}

} // namespace
