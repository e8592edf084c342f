// Instance against instance: what every collision query and the collision
// pass run for each candidate pair, after the box rejection and with it.
#include <benchmark/benchmark.h>

#include <vector>

#include "collision/Collision_Main.h"
#include "object/Instance.h"
#include "platform/Main_Thread.h"
#include "sprite/Sprite_Main.h"

namespace {

const bool g_MainThreadMarked = (Main_SetMainThread(), true);

// A row of instances of a 16 x 16 sprite, spaced so that about half the
// pairs overlap, with the given collision kind and angle.
class CollisionRow {
public:
    CollisionRow(int32_t count, int32_t collisionKind, float angle)
    {
        m_sprite.m_numb = 1;
        m_sprite.m_collisionKind = collisionKind;
        m_sprite.m_bbox = {0, 0, 15, 15};
        m_sprite.m_xorigin = m_sprite.m_yorigin = 8;
        m_table = &m_sprite;
        g_SpriteTable = {&m_table, 1};
        for (int32_t i = 0; i < count; ++i) {
            CInstance* instance = new CInstance(float(i) * 9.5f, float(i % 4) * 3.0f, 100000 + i, -1, false);
            instance->SetSprite(0);
            instance->SetImageAngle(angle);
            Compute_BoundingBox(instance, false);
            m_instances.push_back(instance);
        }
    }
    ~CollisionRow()
    {
        for (CInstance* instance : m_instances) delete instance;
        g_SpriteTable = {nullptr, 0};
    }
    // Every ordered pair once; the count of colliding pairs.
    int64_t TestAll()
    {
        int64_t hits = 0;
        for (CInstance* self : m_instances) {
            for (CInstance* other : m_instances) hits += Collision_Instance(self, other, true) ? 1 : 0;
        }
        return hits;
    }
    size_t Pairs() const { return m_instances.size() * m_instances.size(); }

private:
    CSprite m_sprite;
    CSprite* m_table = nullptr;
    std::vector<CInstance*> m_instances;
};

void RunPairs(benchmark::State& state, int32_t collisionKind, float angle, bool compat)
{
    g_CollisionCompatMode = compat;
    CollisionRow row(int32_t(state.range(0)), collisionKind, angle);
    for (auto _ : state) benchmark::DoNotOptimize(row.TestAll());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(row.Pairs()));
    g_CollisionCompatMode = false;
}

void BM_CollisionInstance_Boxes(benchmark::State& state) { RunPairs(state, 0, 0, false); }
void BM_CollisionInstance_BoxesCompat(benchmark::State& state) { RunPairs(state, 0, 0, true); }
void BM_CollisionInstance_RotatedBoxes(benchmark::State& state) { RunPairs(state, SPRITE_COLLISION_ROTATED, 30, false); }

BENCHMARK(BM_CollisionInstance_Boxes)->Arg(64)->Arg(256);
BENCHMARK(BM_CollisionInstance_BoxesCompat)->Arg(64);
BENCHMARK(BM_CollisionInstance_RotatedBoxes)->Arg(64)->Arg(256);

} // namespace
