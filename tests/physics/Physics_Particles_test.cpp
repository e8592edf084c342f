// The world's particles and the physics built-in table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "buffer/IBuffer.h"
#include "code/Code_Function.h"
#include "code/TestModule.h"
#include "common/ScriptErrorCapture.h"
#include "function/Function_Physics.h"
#include "object/ObjectWorld.h"
#include "physics/Physics_Main.h"

namespace {

class PhysicsParticles : public ObjectWorld {
protected:
    void SetUp() override
    {
        ObjectWorld::SetUp();
        TestRun_Reset(true);
        Variable_InitNames(0, 0);
        room.m_physicsWorld = &world;
    }
    void TearDown() override
    {
        qnphys::SetCheckHandler(nullptr);
        room.m_physicsWorld = nullptr;
        TestRun_Reset(false);
        ObjectWorld::TearDown();
    }
    int32_t Particle(float x, float y, int64_t category = 0) { return world.CreateParticle(0, x, y, 0, 0, 0xFFFFFF, 1, category); }
    CPhysicsWorld world{0.1f, 60};
};

TEST_F(PhysicsParticles, FiveFieldsOfTwoParticlesFillFiftySixBytesAndKeepThePosition)
{
    Particle(100, 50, 7);
    Particle(10, 20, 7);
    IBuffer buffer(1, BUFFER_GROW, 1);
    world.WriteParticleData(&buffer, 0x1F, 0, 2);
    EXPECT_EQ(buffer.m_Position, 0u);
    EXPECT_EQ(buffer.m_UsedSize, 56u);
    float x;
    std::memcpy(&x, buffer.m_pAlignedData + 4, 4);
    EXPECT_EQ(x, 100.0f) << "the position in pixels";
    // First at the count writes nothing.
    IBuffer untouched(1, BUFFER_GROW, 1);
    world.WriteParticleData(&untouched, 0x1F, 2, 2);
    EXPECT_EQ(untouched.m_UsedSize, 0u);
}

TEST_F(PhysicsParticles, AZombieGoesAtTheNextStepAndAMissingIndexFailsTheCheckOnlyWhenDebugging)
{
    Particle(0, 0);
    Particle(10, 0);
    world.DeleteParticle(0);
    EXPECT_EQ(world.Particles().Count(), 2) << "flagged, not yet gone";
    world.m_world->Step(1.0f / 60, 10, 10);
    ASSERT_EQ(world.Particles().Count(), 1);
    EXPECT_NEAR(world.Particles().GetPosition(0).x, 1, 1e-4) << "later indices shift down";

    EXPECT_EQ(ScriptError_Capture([&] { world.DeleteParticle(5); }), "") << "silent by default";
    qnphys::SetCheckHandler([](const wchar_t* text) { RaiseScriptError("%ls", text); });
    EXPECT_EQ(ScriptError_Capture([&] { world.DeleteParticle(5); }), "index<m_count && index>=0");
}

TEST_F(PhysicsParticles, GroupsFillTheirShapeTakeFreeSlotsAndStayOneRange)
{
    world.SetGroupBoxShape(0, 10);
    EXPECT_EQ(world.m_pendingShape.points[1].x, 0.1f) << "a half width of 0 is 1, times the scale";
    EXPECT_EQ(world.m_pendingShape.points[2].y, 1.0f);
    Particle(500, 500);
    world.BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 3);
    world.SetGroupCircleShape(20);
    const int32_t first = world.EndParticleGroup();
    const int32_t second = world.EndParticleGroup();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    const int32_t each = world.ParticleGroupAt(0)->Count();
    EXPECT_GT(each, 0);
    EXPECT_EQ(world.ParticleGroupAt(1)->Count(), each) << "the same definition and shape twice";
    Particle(600, 600);
    world.JoinParticleGroups(0, 1);
    EXPECT_EQ(world.ParticleGroupAt(1), nullptr);
    const qnphys::ParticleGroup* joined = world.ParticleGroupAt(0);
    ASSERT_EQ(joined->Count(), 2 * each);
    for (int32_t i = joined->First(); i < joined->First() + joined->Count(); ++i) EXPECT_EQ(world.Particles().GetCategory(i), 3) << i;
    EXPECT_EQ(world.EndParticleGroup(), 1) << "the freed slot is taken again";
    world.DeleteParticleGroup(0);
    world.m_world->Step(1.0f / 60, 10, 10);
    EXPECT_EQ(world.Particles().Count(), 2 + each);
}

TEST_F(PhysicsParticles, ARadiusOfZeroOrATinyOneOnAHugeShapeFillsNothingAndStepsOn)
{
    Particle(0, 0);
    Particle(0, 0);
    world.Particles().m_radius = 0;
    world.BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 1, 0, 0);
    world.SetGroupCircleShape(20);
    ASSERT_EQ(world.EndParticleGroup(), 0);
    EXPECT_EQ(world.ParticleGroupAt(0)->Count(), 0);
    world.m_world->Step(1.0f / 60, 10, 10);
    EXPECT_TRUE(std::isfinite(world.Particles().GetPosition(0).x)) << "two particles at one place with no radius";
    EXPECT_TRUE(std::isfinite(world.Particles().GetPosition(1).y));
    world.Particles().m_radius = 1e-6f;
    world.SetGroupCircleShape(1e6f);
    ASSERT_EQ(world.EndParticleGroup(), 1);
    EXPECT_EQ(world.ParticleGroupAt(1)->Count(), 0) << "past the fill's limit";
    EXPECT_EQ(world.Particles().Count(), 2);
}

TEST_F(PhysicsParticles, ParticlesFallAndStopOnAStaticBox)
{
    ASSERT_TRUE(ObjectTable_Load({Named("obj_floor")}));
    CInstance* floor = Make(0, 0, 100);
    CPhysicsFixture* box = CPhysicsFixture::Create();
    box->SetBoxShape(5, 0.5f);
    world.BindFixture(box, floor, 0, 0, false);
    CPhysicsFixture::Delete(box->m_id);
    Particle(0, 0);
    for (int i = 0; i < 240; ++i) world.m_world->Step(1.0f / 60, 10, 10);
    const float y = world.Particles().GetPosition(0).y;
    EXPECT_GT(y, 9.0f) << "it fell";
    EXPECT_LE(y, 9.5f) << "and rests on the box's top";
}

TEST(PhysicsBuiltins, TheTableHoldsItsHundredNamesInOrder)
{
    const char* const names[] = {
        "physics_world_create", "physics_world_gravity", "physics_world_update_speed", "physics_world_update_iterations",
        "physics_world_draw_debug", "physics_pause_enable", "physics_fixture_create", "physics_fixture_set_kinematic",
        "physics_fixture_set_awake", "physics_fixture_set_density", "physics_fixture_set_restitution", "physics_fixture_set_friction",
        "physics_fixture_set_collision_group", "physics_fixture_set_sensor", "physics_fixture_set_linear_damping",
        "physics_fixture_set_angular_damping", "physics_fixture_set_circle_shape", "physics_fixture_set_box_shape",
        "physics_fixture_set_edge_shape", "physics_fixture_set_polygon_shape", "physics_fixture_set_chain_shape",
        "physics_fixture_add_point", "physics_fixture_bind", "physics_fixture_bind_ext", "physics_fixture_delete", "physics_apply_force",
        "physics_apply_impulse", "physics_apply_angular_impulse", "physics_apply_local_force", "physics_apply_local_impulse",
        "physics_apply_torque", "physics_mass_properties", "physics_draw_debug", "physics_test_overlap", "physics_remove_fixture",
        "physics_get_friction", "physics_get_density", "physics_get_restitution", "physics_set_friction", "physics_set_density",
        "physics_set_restitution", "physics_joint_distance_create", "physics_joint_rope_create", "physics_joint_revolute_create",
        "physics_joint_prismatic_create", "physics_joint_pulley_create", "physics_joint_wheel_create", "physics_joint_gear_create",
        "physics_joint_weld_create", "physics_joint_friction_create", "physics_joint_enable_motor", "physics_joint_get_value",
        "physics_joint_set_value", "physics_joint_delete", "physics_particle_create", "physics_particle_delete",
        "physics_particle_delete_region_circle", "physics_particle_delete_region_box", "physics_particle_delete_region_poly",
        "physics_particle_set_flags", "physics_particle_set_category_flags", "physics_particle_draw", "physics_particle_draw_ext",
        "physics_particle_count", "physics_particle_get_data", "physics_particle_get_data_particle", "physics_particle_group_begin",
        "physics_particle_group_circle", "physics_particle_group_box", "physics_particle_group_polygon", "physics_particle_group_add_point",
        "physics_particle_group_end", "physics_particle_group_join", "physics_particle_group_delete", "physics_particle_group_count",
        "physics_particle_group_get_data", "physics_particle_group_get_mass", "physics_particle_group_get_inertia",
        "physics_particle_group_get_centre_x", "physics_particle_group_get_centre_y", "physics_particle_group_get_vel_x",
        "physics_particle_group_get_vel_y", "physics_particle_group_get_ang_vel", "physics_particle_group_get_x",
        "physics_particle_group_get_y", "physics_particle_group_get_angle", "physics_particle_set_group_flags",
        "physics_particle_get_group_flags", "physics_particle_get_max_count", "physics_particle_get_radius",
        "physics_particle_get_density", "physics_particle_get_damping", "physics_particle_get_gravity_scale",
        "physics_particle_set_max_count", "physics_particle_set_radius", "physics_particle_set_density", "physics_particle_set_damping",
        "physics_particle_set_gravity_scale", "physics_raycast", "physics_debug"};
    Function_Clear();
    Physics_InitFunctions();
    std::vector<std::string> registered;
    const char* name;
    BuiltinHandler handler;
    int32_t argc;
    for (int32_t i = 0; Function_GetInfo(i, &name, &handler, &argc); ++i) registered.push_back(name);
    Function_Clear();
    EXPECT_EQ(registered, std::vector<std::string>(std::begin(names), std::end(names)));
}

} // namespace
