// Small-block allocation: the pools against header blocks straight from the
// heap, one block at a time and in bursts like a frame's strings and nodes.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/MemoryManager.h"

namespace {

// The same loops run with the pools on and off, so the two captures of a benchmark differ only in
// where the blocks come from. The switch is global: each benchmark sets it first, frees its blocks
// before changing it again, and calls MemoryManager_Init at its end so that a later benchmark
// doesn't inherit the header-block setting.
void SetPools(bool on)
{
    if (on)
        MemoryManager_Init();
    else
        g_MemoryPoolsEnabled.store(false);
}

void BM_AllocFree(benchmark::State& state, bool pools)
{
    SetPools(pools);
    const uint64_t size = static_cast<uint64_t>(state.range(0));
    for (auto _ : state) {
        void* p = MemoryManager_Alloc(size, __FILE__, __LINE__, false);
        benchmark::DoNotOptimize(p);
        MemoryManager_Free(p);
    }
    MemoryManager_Init();
}

void BM_Burst(benchmark::State& state, bool pools)
{
    SetPools(pools);
    const uint64_t size = static_cast<uint64_t>(state.range(0));
    std::vector<void*> blocks(1000);
    for (auto _ : state) {
        for (void*& p : blocks) p = MemoryManager_Alloc(size, __FILE__, __LINE__, false);
        benchmark::DoNotOptimize(blocks.data());
        for (void* p : blocks) MemoryManager_Free(p);
    }
    // An iteration is 1000 blocks, so items per second count single alloc and free pairs.
    state.SetItemsProcessed(state.iterations() * int64_t(blocks.size()));
    MemoryManager_Init();
}

BENCHMARK_CAPTURE(BM_AllocFree, pools, true)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK_CAPTURE(BM_AllocFree, header_blocks, false)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK_CAPTURE(BM_Burst, pools, true)->Arg(16)->Arg(64)->Arg(256);
BENCHMARK_CAPTURE(BM_Burst, header_blocks, false)->Arg(16)->Arg(64)->Arg(256);

} // namespace
