// Arithmetic and comparison on script values: the routines compiled code
// calls for every operator on values whose kinds are known only at run time.
#include <benchmark/benchmark.h>

#include "code/Code_Operators.h"
#include "code/Code_Value.h"

namespace {

RValue Real(double d)
{
    RValue v;
    Value_InitReal(&v, d);
    v.flags = 0;
    return v;
}

RValue Int32(int32_t n)
{
    RValue v;
    // The whole payload is cleared before the 32-bit number goes in, so no bytes are left
    // undefined.
    v.payload = 0;
    v.i32 = n;
    v.flags = 0;
    v.kind = VALUE_INT32;
    return v;
}

void BM_AddRealReal(benchmark::State& state)
{
    // The sum carries over between passes: 1.5, 3, 4.5 and so on.
    RValue a = Real(0);
    const RValue b = Real(1.5);
    for (auto _ : state) {
        Value_AddAssign(&a, &b);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_AddRealReal);

void BM_AddInt32Int32(benchmark::State& state)
{
    // The sum carries over here too: after n passes the exact total is 3n, which leaves the int32
    // range at pass 715,827,883.
    RValue a = Int32(0);
    const RValue b = Int32(3);
    for (auto _ : state) {
        Value_AddAssign(&a, &b);
        benchmark::DoNotOptimize(a);
    }
}
BENCHMARK(BM_AddInt32Int32);

void BM_CopyMulRealInt32(benchmark::State& state)
{
    const RValue a = Real(2.5);
    const RValue b = Int32(4);
    RValue dst;
    for (auto _ : state) {
        Value_CopyMul(&dst, &a, &b);
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_CopyMulRealInt32);

void BM_ConcatenateStrings(benchmark::State& state)
{
    RValue a, b;
    Value_InitStringCopy(&a, "score: ");
    Value_InitStringCopy(&b, "42");
    RValue dst;
    for (auto _ : state) {
        Value_CopyAdd(&dst, &a, &b);
        benchmark::DoNotOptimize(dst);
        // Each pass builds a new string in dst; without this release they would pile up over the
        // run. Its cost is part of the time.
        Value_Free(&dst);
    }
    Value_Free(&a);
    Value_Free(&b);
}
BENCHMARK(BM_ConcatenateStrings);

void BM_EqualsRealInt32(benchmark::State& state)
{
    // 16777217 is 2^24 + 1, which a float cannot hold: in single precision both sides would be
    // 16777216 and equal. A double keeps them 1 apart.
    const RValue a = Real(16777217);
    const RValue b = Int32(16777216);
    for (auto _ : state) benchmark::DoNotOptimize(Value_Equals(&a, &b));
}
BENCHMARK(BM_EqualsRealInt32);

void BM_LessRealReal(benchmark::State& state)
{
    const RValue a = Real(1);
    const RValue b = Real(2);
    for (auto _ : state) benchmark::DoNotOptimize(Value_Less(&a, &b));
}
BENCHMARK(BM_LessRealReal);

void BM_CompareStrings(benchmark::State& state)
{
    RValue a, b;
    // The two names share their first 14 characters and differ only in the last, k against l, so a
    // comparison from the front has to go through the whole string.
    Value_InitStringCopy(&a, "obj_player_walk");
    Value_InitStringCopy(&b, "obj_player_wall");
    for (auto _ : state) benchmark::DoNotOptimize(Value_Compare(&a, &b, g_MathEpsilon, true));
    Value_Free(&a);
    Value_Free(&b);
}
BENCHMARK(BM_CompareStrings);

} // namespace
