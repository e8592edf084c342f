// One complete collection slice over many live and many dead structs: the
// marking of the live ones, the bitmap scan and the sweep of the dead.
#include <benchmark/benchmark.h>

#include <string>

#include "code/Code_Array.h"
#include "code/Code_Prototypes.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "platform/Main_Thread.h"

namespace {

const bool g_MainThreadMarked = (Main_SetMainThread(), true);

ZBObjectBase* NewStructWithMembers(int32_t i)
{
    RValue v;
    Value_NewStruct(&v);
    v.obj->SetMemberReal("x", double(i), VALUE_FLAGS_ALL);
    v.obj->SetMemberString("name", "struct", VALUE_FLAGS_ALL);
    return v.obj;
}

// range(0): live structs, held by a chain of containers under the global
// object; range(1): dead structs made before each collection.
void BM_CollectLiveAndDeadStructs(benchmark::State& state)
{
    g_GCEnabled = true;
    if (g_GlobalObject == nullptr) GC_CreateGlobals();
    const int32_t live = int32_t(state.range(0));
    const int32_t dead = int32_t(state.range(1));
    ZBObjectBase* list = NewStructWithMembers(0);
    g_GlobalObject->SetMemberObject("bench_live", list, VALUE_FLAGS_ALL);
    ZBObjectBase* tail = list;
    for (int32_t i = 1; i < live; ++i) {
        ZBObjectBase* next = NewStructWithMembers(i);
        tail->SetMemberObject("next", next, VALUE_FLAGS_ALL);
        tail = next;
    }
    GC_RunCollection(GC_OLDEST_GENERATION);
    for (auto _ : state) {
        state.PauseTiming();
        for (int32_t i = 0; i < dead; ++i) NewStructWithMembers(i);
        state.ResumeTiming();
        GC_RunCollection(GC_OLDEST_GENERATION);
    }
    state.SetItemsProcessed(state.iterations() * (live + dead));
    g_GlobalObject->SetMemberReal("bench_live", 0.0, VALUE_FLAGS_ALL);
    GC_RunCollection(GC_OLDEST_GENERATION);
}
BENCHMARK(BM_CollectLiveAndDeadStructs)->Args({10'000, 10'000})->Args({100'000, 10'000})->Args({10'000, 100'000});

} // namespace
