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
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Shapes.h"
#include "graphics/Graphics_Texture.h"
#include "graphics_api/CaptureDevice.h"
#include "graphics_api/opengl/VertexBuilderM.h"
#include "object/ObjectWorld.h"
#include "physics/Physics_Main.h"

namespace {

// Runs the particle tests in a room bound to a world of 0.1 metres per pixel, so 10 pixels are 1
// metre. Positions go in as pixels through CreateParticle and are read from Particles() in metres.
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
        // The check handler is global. One test installs its own, and without this it would stay
        // active in the tests that follow.
        qnphys::SetCheckHandler(nullptr);
        room.m_physicsWorld = nullptr;
        TestRun_Reset(false);
        ObjectWorld::TearDown();
    }
    // Only the position and the category vary between tests, and the remaining arguments are held
    // constant.
    int32_t Particle(float x, float y, int64_t category = 0) { return world.CreateParticle(0, x, y, 0, 0, 0xFFFFFF, 1, category); }
    CPhysicsWorld world{0.1f, 60};
};

TEST_F(PhysicsParticles, FiveFieldsOfTwoParticlesFillFiftySixBytesAndKeepThePosition)
{
    Particle(100, 50, 7);
    Particle(10, 20, 7);
    IBuffer buffer(1, BUFFER_GROW, 1);
    // The mask 0x1F has its five low bits set, one for each field. Two particles fill 56 bytes, so
    // one record takes 28.
    world.WriteParticleData(&buffer, 0x1F, 0, 2);
    // The data goes in without moving the buffer's own position, so the caller finds it where it
    // was.
    EXPECT_EQ(buffer.m_Position, 0u);
    EXPECT_EQ(buffer.m_UsedSize, 56u);
    float x;
    // The position follows a first field of 4 bytes. Copying the bytes avoids reading a float
    // through a pointer of another type.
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
    // Deleting only marks the particle. Indices stay valid until the next step, which removes the
    // marked ones and moves the later ones down.
    world.DeleteParticle(0);
    EXPECT_EQ(world.Particles().Count(), 2) << "flagged, not yet gone";
    world.m_world->Step(1.0f / 60, 10, 10);
    ASSERT_EQ(world.Particles().Count(), 1);
    // The survivor was created at 10 pixels, which is 1 metre, and is now at index 0.
    EXPECT_NEAR(world.Particles().GetPosition(0).x, 1, 1e-4) << "later indices shift down";

    EXPECT_EQ(ScriptError_Capture([&] { world.DeleteParticle(5); }), "") << "silent by default";
    // The handler turns a failed check into a script error. The text arrives as wide characters,
    // hence the %ls, and is the checked expression itself.
    qnphys::SetCheckHandler([](const wchar_t* text) { RaiseScriptError("%ls", text); });
    EXPECT_EQ(ScriptError_Capture([&] { world.DeleteParticle(5); }), "index<m_count && index>=0");
}

// The test follows group slots and particle ranges together. Slots are numbered from 0 and reused,
// while the particles of a group have to stay one unbroken range of indices even when groups are
// joined.
TEST_F(PhysicsParticles, GroupsFillTheirShapeTakeFreeSlotsAndStayOneRange)
{
    world.SetGroupBoxShape(0, 10);
    // A half size of 0 is replaced by 1 before scaling, so the corner is at 1 * 0.1 = 0.1, while
    // the height gives 10 * 0.1 = 1.
    EXPECT_EQ(world.m_pendingShape.points[1].x, 0.1f) << "a half width of 0 is 1, times the scale";
    EXPECT_EQ(world.m_pendingShape.points[2].y, 1.0f);
    // A loose particle before the groups makes the first group start at an index other than 0, so
    // slot numbers and particle indices can't be confused.
    Particle(500, 500);
    world.BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 3);
    world.SetGroupCircleShape(20);
    const int32_t first = world.EndParticleGroup();
    // Ending a group keeps the definition and the shape, so a second call makes an equal group in
    // the next slot.
    const int32_t second = world.EndParticleGroup();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    const int32_t each = world.ParticleGroupAt(0)->Count();
    EXPECT_GT(each, 0);
    EXPECT_EQ(world.ParticleGroupAt(1)->Count(), each) << "the same definition and shape twice";
    // This one is behind both groups and has category 0. If the join drew it into the range, the
    // category check in the loop below would fail.
    Particle(600, 600);
    world.JoinParticleGroups(0, 1);
    // The second group's particles pass to the first, and its slot becomes empty.
    EXPECT_EQ(world.ParticleGroupAt(1), nullptr);
    const qnphys::ParticleGroup* joined = world.ParticleGroupAt(0);
    ASSERT_EQ(joined->Count(), 2 * each);
    for (int32_t i = joined->First(); i < joined->First() + joined->Count(); ++i) EXPECT_EQ(world.Particles().GetCategory(i), 3) << i;
    EXPECT_EQ(world.EndParticleGroup(), 1) << "the freed slot is taken again";
    world.DeleteParticleGroup(0);
    // The particles of a deleted group go at the next step, like single ones. What remains is the
    // two loose particles and the group made last, 2 + each.
    world.m_world->Step(1.0f / 60, 10, 10);
    EXPECT_EQ(world.Particles().Count(), 2 + each);
}

// A radius near zero threatens two places: the solver, which divides by distances, and the fill,
// which places particles at a spacing taken from the radius.
TEST_F(PhysicsParticles, ARadiusOfZeroOrATinyOneOnAHugeShapeFillsNothingAndStepsOn)
{
    Particle(0, 0);
    Particle(0, 0);
    world.Particles().m_radius = 0;
    world.BeginParticleGroup(0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 1, 0, 0);
    world.SetGroupCircleShape(20);
    ASSERT_EQ(world.EndParticleGroup(), 0);
    // The group exists and takes a slot although it holds no particles.
    EXPECT_EQ(world.ParticleGroupAt(0)->Count(), 0);
    world.m_world->Step(1.0f / 60, 10, 10);
    // Two particles at the same point have distance 0, and dividing by that would give a NaN that
    // spreads into the positions. The finite check catches it.
    EXPECT_TRUE(std::isfinite(world.Particles().GetPosition(0).x)) << "two particles at one place with no radius";
    EXPECT_TRUE(std::isfinite(world.Particles().GetPosition(1).y));
    world.Particles().m_radius = 1e-6f;
    // A radius of 1e6 pixels is 1e5 metres, which is about 1e11 particle radii. Filling that would
    // take far too many particles, so the group is left empty.
    world.SetGroupCircleShape(1e6f);
    ASSERT_EQ(world.EndParticleGroup(), 1);
    EXPECT_EQ(world.ParticleGroupAt(1)->Count(), 0) << "past the fill's limit";
    EXPECT_EQ(world.Particles().Count(), 2);
}

// The floor is centred at 100 pixels, or 10 metres, with a half height of 0.5, so its top is at
// 9.5. Y grows downwards, so a resting particle has to end between 9 and 9.5.
TEST_F(PhysicsParticles, ParticlesFallAndStopOnAStaticBox)
{
    ASSERT_TRUE(ObjectTable_Load({Named("obj_floor")}));
    CInstance* floor = Make(0, 0, 100);
    CPhysicsFixture* box = CPhysicsFixture::Create();
    box->SetBoxShape(5, 0.5f);
    world.BindFixture(box, floor, 0, 0, false);
    // The body keeps its own shape once bound, so the fixture can be deleted before the simulation
    // runs.
    CPhysicsFixture::Delete(box->m_id);
    Particle(0, 0);
    // These steps add up to four seconds, enough for the fall and for coming to rest.
    for (int i = 0; i < 240; ++i) world.m_world->Step(1.0f / 60, 10, 10);
    const float y = world.Particles().GetPosition(0).y;
    EXPECT_GT(y, 9.0f) << "it fell";
    EXPECT_LE(y, 9.5f) << "and rests on the box's top";
}

// Particles drawn on the capture back end with a 4x4 sprite whose origin is
// its top-left corner, so each quad starts at its particle's position.
class PhysicsParticleDraw : public PhysicsParticles {
protected:
    void SetUp() override
    {
        PhysicsParticles::SetUp();
        // The factory must be set before the graphics start, because the device is created then.
        // It is also what makes the cast to CCaptureDevice valid.
        GraphicsDevice_SetFactory(&GraphicsDevice_CreateCapture);
        ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 48, 0));
        device = static_cast<CCaptureDevice*>(g_pGraphicsDevice);
        GR_D3D_BeginFrame();
        SetSprites({1});
        std::vector<uint32_t> pixels(16, 0xFFFFFFFFu);
        // The entry covers the whole 4 x 4 page with no offset, and its last field is the index of
        // the page made from the 16 white pixels.
        entry = {0, 0, 4, 4, 0, 0, 4, 4, 4, 4, int16_t(TexturePage_CreateFromPixels(4, 4, pixels.data(), int32_t(pixels.size() * 4), 6, 0))};
        frames[0] = &entry;
        sprites[0].m_width = sprites[0].m_height = 4;
        // The sprite borrows an array that belongs to this fixture, so the array has to outlive
        // the sprite's use of it.
        sprites[0].m_frameEntries = frames;
        sprites[0].m_frameEntryCount = 1;
        // Drops whatever the start-up recorded, so the tests see only their own drawing.
        device->ClearEvents();
    }
    void TearDown() override
    {
        // The borrowed array is detached before the base class clears the sprites, which keeps
        // them from treating it as their own.
        sprites[0].m_frameEntries = nullptr;
        GR_D3D_Shutdown();
        // The default factory is put back after the shutdown, so later tests don't get the capture
        // device.
        GraphicsDevice_SetFactory(nullptr);
        PhysicsParticles::TearDown();
    }
    CCaptureDevice* device = nullptr;
    TexturePageEntry entry{};
    const TexturePageEntry* frames[1] = {};
};

// The builder joins requests of one key while they fit its storage, so the
// device would see the particles' two requests as one draw. Filling the open
// batch until exactly 16380 vertices fit shows each request: the first fills
// the batch, the second must start one of its own. One request of all 18000
// vertices would not fit and be drawn alone instead.
TEST_F(PhysicsParticleDraw, ThreeThousandParticlesGoAsRequestsOf16380And1620Vertices)
{
    // A quad takes 6 vertices. 3000 particles need 18000, split into 16380 / 6 = 2730 quads and
    // 1620 / 6 = 270 quads.
    constexpr int32_t kCount = 3000, kWholeQuads = 16380, kRest = 1620;
    // The x position equals the index, so the order of drawing can be read from the vertices.
    for (int32_t i = 0; i < kCount; ++i) Particle(float(i), 0);
    GRTexture* texture = TexturePage_Get(entry.page, false, false, false, false)->texture;
    // This request brings the storage to at least the size of one full request before it is
    // measured, so the filler size computed from it can't be negative.
    VertexBuilder_AllocVertices(PRIMITIVE_TRIANGLE_LIST, texture, VERTEX_FORMAT_TEXTURED, kWholeQuads);
    VertexBuilder_Flush();
    const int32_t capacity = VertexBuilder_StorageBytes() / int32_t(sizeof(Vertex24));
    const int32_t before = capacity - kWholeQuads;
    ASSERT_LT(capacity, kCount * 6 + before) << "all particles at once must not fit";
    // The filler uses the same kind, texture and format as the particles. With any other key the
    // first particle request would start its own batch and the split wouldn't show.
    VertexBuilder_AllocVertices(PRIMITIVE_TRIANGLE_LIST, texture, VERTEX_FORMAT_TEXTURED, before);
    device->ClearEvents();

    world.DrawParticles(0, 0, &sprites[0], 0);
    // The last request waits in the builder until it is flushed, so without this the device would
    // have seen only the first batch.
    VertexBuilder_Flush();
    ASSERT_EQ(device->BatchCount(), 2);
    const CaptureBatch& full = device->Batch(0);
    const CaptureBatch& rest = device->Batch(1);
    EXPECT_EQ(full.vertexCount, before + kWholeQuads) << "the first request: the most whole quads up to the limit";
    EXPECT_EQ(rest.vertexCount, kRest);
    EXPECT_EQ(rest.kind, PRIMITIVE_TRIANGLE_LIST);
    EXPECT_EQ(rest.formatCode, VERTEX_FORMAT_TEXTURED);
    // Every particle once, in index order, across the split.
    const auto* first = reinterpret_cast<const Vertex24*>(full.vertices) + before;
    std::vector<Vertex24> drawn(first, first + kWholeQuads);
    drawn.insert(drawn.end(), reinterpret_cast<const Vertex24*>(rest.vertices), reinterpret_cast<const Vertex24*>(rest.vertices) + kRest);
    for (int32_t i = 0; i < kCount; ++i) {
        // Within a quad, vertex 0 is the top-left corner and vertex 2 the bottom-right, 4 pixels
        // further on. Positions went from pixels to metres and back, hence the tolerance.
        ASSERT_NEAR(drawn[size_t(i) * 6].x, float(i), 1e-2) << "top-left corner of particle " << i;
        ASSERT_NEAR(drawn[size_t(i) * 6 + 2].x, float(i) + 4, 1e-2) << "bottom-right corner of particle " << i;
    }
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
    // The table is global. It is emptied first so that index 0 is the first physics function, and
    // again afterwards so that the entries don't stay for other tests.
    Function_Clear();
    Physics_InitFunctions();
    std::vector<std::string> registered;
    const char* name;
    BuiltinHandler handler;
    int32_t argc;
    // The table gives no count here: the loop ends when the lookup reports that an index is past
    // the last entry.
    for (int32_t i = 0; Function_GetInfo(i, &name, &handler, &argc); ++i) registered.push_back(name);
    Function_Clear();
    // Comparing whole lists catches a missing, extra or misplaced name alike. A function added to
    // the registration has to be added here at the same place.
    EXPECT_EQ(registered, std::vector<std::string>(std::begin(names), std::end(names)));
}

} // namespace
