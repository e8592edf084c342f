// Value copies and member lookups: the operations every compiled script
// statement performs.
#include <benchmark/benchmark.h>

#include "code/Code_Prototypes.h"
#include "code/Code_Value.h"
#include "code/ObjectBase.h"
#include "platform/Main_Thread.h"

namespace {

// Benchmarks run on the process's first thread: the engine's main thread.
const bool g_MainThreadMarked = (Main_SetMainThread(), true);

// The loop runs while text still holds the string, so freeing a copy never gives up the last hold
// on it.
void BM_StringShareAndRelease(benchmark::State& state)
{
    RValue text;
    Value_InitStringCopy(&text, "a shared string");
    for (auto _ : state) {
        RValue copy;
        Value_CopyConstruct(&copy, &text);
        benchmark::DoNotOptimize(copy.str);
        Value_Free(&copy);
    }
    Value_Free(&text);
}
BENCHMARK(BM_StringShareAndRelease);

// Each pass makes two assignments, and the reported time covers both. The target starts and ends a
// pass with the text of a, so every assignment replaces one string with a different one.
void BM_AssignStringOverString(benchmark::State& state)
{
    RValue a, b;
    Value_InitStringCopy(&a, "first");
    Value_InitStringCopy(&b, "second");
    RValue target;
    Value_CopyConstruct(&target, &a);
    for (auto _ : state) {
        Value_Assign(&target, &b);
        Value_Assign(&target, &a);
        benchmark::DoNotOptimize(target.str);
    }
    Value_Free(&target);
    Value_Free(&a);
    Value_Free(&b);
}
BENCHMARK(BM_AssignStringOverString);

// A real owns no text, so this times an assignment with nothing to share or release.
void BM_AssignReal(benchmark::State& state)
{
    RValue source, target;
    Value_InitReal(&source, 1.5);
    source.flags = 0;
    Value_InitReal(&target, 0.0);
    target.flags = 0;
    for (auto _ : state) {
        Value_Assign(&target, &source);
        benchmark::DoNotOptimize(target.real);
    }
}
BENCHMARK(BM_AssignReal);

void BM_MemberLookup(benchmark::State& state)
{
    const int32_t members = int32_t(state.range(0));
    RValue made;
    Value_NewStruct(&made);
    ZBObjectBase* object = made.obj;
    // Members take consecutive slots from 100000: 4 members use 100000 to 100003, and each lookup
    // below stays within that range.
    for (int32_t slot = 0; slot < members; ++slot) object->SetSlotReal(100000 + slot, double(slot), VALUE_FLAGS_ALL);
    int32_t slot = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(object->GetVarRef(100000 + slot));
        // Wraps by comparison, which keeps a division out of the timed loop: with 4 members slot
        // runs 0, 1, 2, 3, 0.
        slot = slot + 1 == members ? 0 : slot + 1;
    }
}
BENCHMARK(BM_MemberLookup)->Arg(4)->Arg(32)->Arg(512);

} // namespace
