// A room's physics world against bare Box2D: one pile of N boxes on a floor,
// built alike in both, stepped 1/60 s at a time with 10 iterations. Ours
// goes through CPhysicsWorld::Update, which also moves the instances from
// their bodies and dispatches the (empty) collision events of the contacts.
#include <benchmark/benchmark.h>

#include <box2d/box2d.h>

#include <vector>

#include "object/Instance.h"
#include "kits/physics/PhysicsParticles.h"
#include "physics/Physics_Main.h"
#include "platform/Main_Thread.h"

namespace {

const bool g_MainThreadMarked = (Main_SetMainThread(), true);

constexpr int32_t kColumns = 20;
constexpr float kScale = 0.1f; // metres per pixel

// Box i of the pile: 1 x 1 metre, in columns 1.05 metres apart.
b2Vec2 PilePosition(int32_t i) { return {float(i % kColumns) * 1.05f, -0.5f - float(i / kColumns) * 1.05f}; }

class EnginePile {
public:
    explicit EnginePile(int32_t count) : m_world(kScale, 60)
    {
        CPhysicsFixture* floor = CPhysicsFixture::Create();
        floor->SetBoxShape(float(kColumns), 0.5f);
        Add(floor, {float(kColumns) / 2, 0.5f}, 0);
        CPhysicsFixture* box = CPhysicsFixture::Create();
        box->SetBoxShape(0.5f, 0.5f);
        box->m_density = 1;
        for (int32_t i = 0; i < count; ++i) Add(box, PilePosition(i), i + 1);
        CPhysicsFixture::DeleteAll();
        // The instances belong to no object, so they have no categories:
        // every fixture takes the words that let all collide, as Box2D's
        // defaults do.
        for (qnphys::Body* body : m_world.m_world->Bodies())
            for (qnphys::Fixture* fixture : body->Fixtures()) fixture->SetFilter({1, 0xFFFF, 0});
    }
    ~EnginePile()
    {
        for (CInstance* instance : m_instances) delete instance;
    }
    void Update() { m_world.Update(60, false); }

private:
    void Add(CPhysicsFixture* fixture, b2Vec2 metres, int32_t n)
    {
        CInstance* instance = new CInstance(metres.x / kScale, metres.y / kScale, 100000 + n, -1, false);
        m_world.BindFixture(fixture, instance, 0, 0, false);
        m_instances.push_back(instance);
    }
    CPhysicsWorld m_world;
    std::vector<CInstance*> m_instances;
};

void BM_PhysicsWorldUpdate(benchmark::State& state)
{
    EnginePile pile(int32_t(state.range(0)));
    for (auto _ : state) pile.Update();
}
BENCHMARK(BM_PhysicsWorldUpdate)->Arg(250)->Arg(1000)->Arg(4000)->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_Box2DBareStep(benchmark::State& state)
{
    b2World world({0, 10});
    b2BodyDef floorDef;
    floorDef.position.Set(float(kColumns) / 2, 0.5f);
    b2PolygonShape floorShape;
    floorShape.SetAsBox(float(kColumns), 0.5f);
    world.CreateBody(&floorDef)->CreateFixture(&floorShape, 0);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    for (int32_t i = 0; i < int32_t(state.range(0)); ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position = PilePosition(i);
        world.CreateBody(&def)->CreateFixture(&box, 1);
    }
    for (auto _ : state) world.Step(1.0f / 60, 10, 10);
}
BENCHMARK(BM_Box2DBareStep)->Arg(250)->Arg(1000)->Arg(4000)->Iterations(10)->Unit(benchmark::kMillisecond);

// 5,000 particles poured as a block onto a floor, one world step each
// (Box2D's and the particles'); after ten steps they are touching.
void BM_PhysicsParticles(benchmark::State& state)
{
    CPhysicsWorld world(kScale, 60);
    CInstance floor(0, 400, 100000, -1, false);
    CPhysicsFixture* box = CPhysicsFixture::Create();
    box->SetBoxShape(50, 0.5f);
    world.BindFixture(box, &floor, 0, 0, false);
    CPhysicsFixture::DeleteAll();
    world.Particles().m_radius = 0.1f;
    for (int32_t i = 0; i < 5000; ++i) world.CreateParticle(0, float(i % 100) * 1.5f, 390.0f - float(i / 100) * 1.5f, 0, 0, 0xFFFFFF, 1, 0);
    for (int32_t i = 0; i < 10; ++i) world.m_world->Step(1.0f / 60, 10, 10);
    for (auto _ : state) world.m_world->Step(1.0f / 60, 10, 10);
    state.counters["particles"] = double(world.Particles().Count());
}
BENCHMARK(BM_PhysicsParticles)->Iterations(20)->Unit(benchmark::kMillisecond);

} // namespace
