// The collision pass over many moving instances, and the R-tree query as
// the tree grows: a query should cost about the same at 100,000 boxes as at
// 1,000 (O(log n)).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "BenchObjects.h"
#include "collision/Collision_Main.h"
#include "datafile/Objects.h"
#include "object/Instance.h"
#include "object/Object_Class.h"
#include "object/Object_Lists.h"
#include "object/Object_Main.h"
#include "platform/Main_Thread.h"
#include "room/Room_Main.h"
#include "runner/Runner_Form.h"
#include "sprite/Sprite_Main.h"

namespace {

const bool g_MainThreadMarked = (Main_SetMainThread(), true);

// One object with an empty collision event with itself.
std::vector<uint8_t> LoadCollidingObject()
{
    datafile::ObjectRecord record;
    record.name = "obj";
    record.events = {{EVENT_COLLISION, 0, -1}};
    return Bench_LoadObjects({record});
}

// 10,000 instances of 16 x 16 boxes on a grid 20 px apart, each overlapping
// about one neighbour as they move back and forth by 6 px.
void BM_HandleCollision_MovingInstances(benchmark::State& state)
{
    const std::vector<uint8_t> data = LoadCollidingObject();
    CSprite sprite;
    sprite.m_numb = 1;
    sprite.m_bbox = {0, 0, 15, 15};
    CSprite* table = &sprite;
    g_SpriteTable = {&table, 1};
    CRoom room;
    g_RunRoom = &room;
    std::vector<CInstance*> instances;
    const int32_t count = int32_t(state.range(0));
    for (int32_t i = 0; i < count; ++i) {
        auto* instance = new CInstance(float(i % 100) * 20 + float(i % 2) * 10, float(i / 100) * 20, 100000 + i, 0, true);
        instance->SetSprite(0);
        room.m_Active.Append(instance);
        instances.push_back(instance);
    }
    Collision_RebuildTrees(true);
    float dx = 6;
    for (auto _ : state) {
        for (CInstance* instance : instances) {
            instance->i_xprevious = instance->i_x;
            instance->i_yprevious = instance->i_y;
            instance->SetPosition(instance->i_x + dx, instance->i_y);
        }
        dx = -dx;
        HandleCollision();
        benchmark::DoNotOptimize(Collision_PairCount());
    }
    state.counters["pairs"] = Collision_PairCount();
    Bench_ReleaseRoom(room, instances);
}

bool CountHit(intptr_t, void* context)
{
    ++*static_cast<int64_t*>(context);
    return true;
}

using QueryTree = RTree<intptr_t, float, float, 6, 2>;

int64_t NodesBelow(const QueryTree::Node* node)
{
    int64_t nodes = 1;
    if (!node->IsLeaf()) {
        for (int32_t i = 0; i < node->m_count; ++i) nodes += NodesBelow(node->m_branch[i].child);
    }
    return nodes;
}

// Queries of a 16 x 16 box among n 16 x 16 boxes spread at a constant
// density. Past a couple of MiB the tree no longer fits a core's cache, so
// the node size and the bytes its nodes take are reported beside the time.
void BM_RTree_Query(benchmark::State& state)
{
    const int64_t n = state.range(0);
    const float side = float(std::sqrt(double(n))) * 40;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> position(0, side);
    QueryTree tree(1024);
    for (intptr_t i = 0; i < n; ++i) {
        const float min[2] = {position(random), position(random)};
        const float max[2] = {min[0] + 16, min[1] + 16};
        tree.Insert(min, max, i);
    }
    int64_t hits = 0;
    for (auto _ : state) {
        const float min[2] = {position(random), position(random)};
        const float max[2] = {min[0] + 16, min[1] + 16};
        benchmark::DoNotOptimize(tree.Search(min, max, CountHit, &hits));
    }
    state.counters["hits/query"] = benchmark::Counter(double(hits) / double(state.iterations()));
    state.counters["node bytes"] = double(sizeof(QueryTree::Node));
    state.counters["tree bytes"] = double(NodesBelow(tree.Root()) * int64_t(sizeof(QueryTree::Node)));
}

BENCHMARK(BM_HandleCollision_MovingInstances)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RTree_Query)->Arg(1000)->Arg(10000)->Arg(100000);

} // namespace
