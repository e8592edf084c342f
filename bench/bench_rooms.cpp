// Rooms: placing a room's instances on their layers at room start, moving
// them all to other depths in one step, and unpacking a large tile map.
// Targets: 10,000 placements under 2 ms, 10,000 depth moves under 2 ms, a
// 1,000 x 1,000 map under 3 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "object/Instance.h"
#include "platform/Main_Thread.h"
#include "room/Room_Main.h"

namespace {

const bool g_MainThreadMarked = (Main_SetMainThread(), true);

constexpr int32_t kInstances = 10000;

// Instances spread over 50 depths, none on a layer yet.
class LayeredRoom {
public:
    LayeredRoom()
    {
        Layer_InitPools();
        for (int32_t i = 0; i < kInstances; ++i) {
            auto* instance = new CInstance(0, 0, 100000 + i, -1, false);
            instance->i_depth = float((i % 50) * 10);
            m_instances.push_back(instance);
        }
    }
    ~LayeredRoom()
    {
        m_room.RemoveAllLayers();
        for (CInstance* instance : m_instances) delete instance;
    }
    void PlaceAll()
    {
        for (CInstance* instance : m_instances) Layer_AddInstance(&m_room, instance);
    }
    CRoom m_room;
    std::vector<CInstance*> m_instances;
};

void BM_PlaceInstancesOnLayers(benchmark::State& state)
{
    LayeredRoom world;
    for (auto _ : state) {
        world.PlaceAll();
        state.PauseTiming();
        world.m_room.RemoveAllLayers();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_PlaceInstancesOnLayers)->Unit(benchmark::kMillisecond);

void BM_EveryInstanceChangesDepth(benchmark::State& state)
{
    LayeredRoom world;
    world.PlaceAll();
    float shift = 0;
    for (auto _ : state) {
        shift = shift == 0 ? 500 : 0;
        for (size_t i = 0; i < world.m_instances.size(); ++i) {
            CInstance* instance = world.m_instances[i];
            instance->i_depth = float(int32_t(i % 50) * 10) + shift;
            Layer_InstanceDepthChanged(&world.m_room, instance);
        }
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_EveryInstanceChangesDepth)->Unit(benchmark::kMillisecond);

void BM_UnpackLargeTileMap(benchmark::State& state)
{
    constexpr int32_t kSide = 1000;
    // Runs of up to 128 repeats of a word alternate with literal runs of
    // up to 127, exactly filling the map.
    std::vector<uint8_t> packed;
    for (int32_t written = 0; written < kSide * kSide;) {
        const int32_t repeat = std::min(128, kSide * kSide - written);
        packed.push_back(uint8_t(0x80 | (repeat - 1)));
        for (int b = 0; b < 4; ++b) packed.push_back(uint8_t(5 >> (8 * b)));
        written += repeat;
        const int32_t literal = std::min(127, kSide * kSide - written);
        packed.push_back(uint8_t(literal));
        for (int32_t k = 0; k < literal * 4; ++k) packed.push_back(uint8_t(k));
        written += literal;
    }
    std::vector<uint32_t> cells(size_t(kSide) * kSide);
    for (auto _ : state) {
        Tilemap_UnpackCells(packed.data(), uint32_t(packed.size()), cells.data(), kSide * kSide);
        benchmark::DoNotOptimize(cells.data());
    }
}
BENCHMARK(BM_UnpackLargeTileMap)->Unit(benchmark::kMillisecond);

} // namespace
