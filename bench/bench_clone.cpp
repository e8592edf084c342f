// variable_clone of one array holding 10,000 structs of ten members each:
// the goal is under 10 ms. The registry is reserved once per call, so the
// cost is the copies themselves, not rehashing.
#include <benchmark/benchmark.h>

#include <string>

#include "code/Code_Array.h"
#include "code/Code_Prototypes.h"
#include "code/GC.h"
#include "code/ObjectBase.h"
#include "function/Function_Clone.h"
#include "platform/Main_Thread.h"

namespace {

// Builds one array of structs, keeps it reachable through the global object, then times cloning
// it, with each copy released and collected off the clock. The main thread is marked during static
// initialisation, before any benchmark runs.
const bool g_MainThreadMarked = (Main_SetMainThread(), true);

constexpr int32_t kStructs = 10'000;
constexpr int32_t kMembers = 10;

void BM_VariableCloneArrayOfStructs(benchmark::State& state)
{
    g_GCEnabled = true;
    if (g_GlobalObject == nullptr) GC_CreateGlobals();
    std::string names[kMembers];
    for (int32_t m = 0; m < kMembers; ++m) names[m] = "member" + std::to_string(m);
    RValue source;
    Value_InitUnset(&source);
    Array_MakeEmptyValue(&source, g_GlobalObject);
    // The highest index is stored first, so later stores fall inside the array instead of
    // extending it one by one.
    for (int32_t i = kStructs - 1; i >= 0; --i) {
        RValue element;
        Value_NewStruct(&element);
        // Values differ across the whole array: struct 3's member4 holds 34, and the last member
        // holds 99,999.
        for (int32_t m = 0; m < kMembers; ++m) element.obj->SetMemberReal(names[m].c_str(), double(i * kMembers + m), VALUE_FLAGS_ALL);
        Array_StoreElement(&source, &element, nullptr, i);
    }
    // The global member must hold the array before the local reference goes, since the loop's
    // collections would otherwise find the source unreachable.
    g_GlobalObject->SetMemberValue("bench_clone_source", &source, VALUE_FLAGS_ALL);
    Value_Free(&source);
    RValue* held = g_GlobalObject->FindMember("bench_clone_source");
    for (auto _ : state) {
        RValue copy;
        Value_InitUnset(&copy);
        F_VariableClone(copy, nullptr, nullptr, 1, held);
        benchmark::DoNotOptimize(copy.arr);
        state.PauseTiming();
        Value_Free(&copy);
        // Without this, the 10,000 structs of each discarded copy would pile up between
        // iterations.
        GC_RunCollection(GC_OLDEST_GENERATION);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kStructs);
    // Overwriting the member drops the source, so the last collection can reclaim it.
    g_GlobalObject->SetMemberReal("bench_clone_source", 0.0, VALUE_FLAGS_ALL);
    GC_RunCollection(GC_OLDEST_GENERATION);
}
BENCHMARK(BM_VariableCloneArrayOfStructs)->Unit(benchmark::kMillisecond);

} // namespace
