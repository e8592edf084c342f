// Member-map lookups and inserts: every variable access of a script object
// goes through one of these.
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/HashMap.h"

namespace {

int g_cells[1024];

// Slot ids of user variables start at 100000; an object's members are a
// scattered handful of them.
int32_t SlotOf(int k) { return 100000 + k * 37; }

void BM_MemberMapFindHit(benchmark::State& state)
{
    const int members = int(state.range(0));
    CMemberMap<int*> map;
    for (int k = 0; k < members; ++k) map.Insert(SlotOf(k), &g_cells[k]);
    int k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.Find(SlotOf(k)));
        if (++k == members) k = 0;
    }
}
BENCHMARK(BM_MemberMapFindHit)->Arg(4)->Arg(16)->Arg(256);

void BM_MemberMapFindMiss(benchmark::State& state)
{
    const int members = int(state.range(0));
    CMemberMap<int*> map;
    for (int k = 0; k < members; ++k) map.Insert(SlotOf(k), &g_cells[k]);
    int k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.Find(SlotOf(k) + 1));
        if (++k == members) k = 0;
    }
}
BENCHMARK(BM_MemberMapFindMiss)->Arg(4)->Arg(16)->Arg(256);

// A fresh object filling its members: includes the growth from 8.
void BM_MemberMapInsertNew(benchmark::State& state)
{
    const int members = int(state.range(0));
    for (auto _ : state) {
        CMemberMap<int*> map;
        for (int k = 0; k < members; ++k) map.Insert(SlotOf(k), &g_cells[k]);
        benchmark::DoNotOptimize(map.Entries());
    }
    state.SetItemsProcessed(state.iterations() * members);
}
BENCHMARK(BM_MemberMapInsertNew)->Arg(4)->Arg(16)->Arg(256);

// Assigning existing members again, the common case in a step event.
void BM_MemberMapInsertExisting(benchmark::State& state)
{
    const int members = int(state.range(0));
    CMemberMap<int*> map;
    for (int k = 0; k < members; ++k) map.Insert(SlotOf(k), &g_cells[k]);
    int k = 0;
    for (auto _ : state) {
        map.Insert(SlotOf(k), &g_cells[k]);
        if (++k == members) k = 0;
    }
}
BENCHMARK(BM_MemberMapInsertExisting)->Arg(4)->Arg(16)->Arg(256);

} // namespace
