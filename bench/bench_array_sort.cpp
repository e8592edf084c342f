// array_sort of 100,000 reals against std::sort of the same doubles: the
// built-in's bounded introsort over 16-byte values should stay within 3x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "code/Code_Operators.h"
#include "function/Function_Math_Array.h"

namespace {

// Both benchmarks sort identical unsorted reals and refill their working array with the clock
// paused, because each sort leaves it ordered and the next iteration would otherwise time already
// sorted input.
constexpr int kCount = 100000;

std::vector<double> Doubles()
{
    // The constant seed gives both callers the same sequence, so their times can be compared
    // directly.
    std::mt19937 generator(7);
    std::uniform_real_distribution<double> uniform(-1e6, 1e6);
    std::vector<double> values(kCount);
    for (double& v : values) v = uniform(generator);
    return values;
}

void BM_ArraySortReals(benchmark::State& state)
{
    const std::vector<double> source = Doubles();
    std::vector<RValue> items(kCount);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kCount; ++i) Value_InitReal(&items[size_t(i)], source[size_t(i)]);
        state.ResumeTiming();
        // Value_Compare's sign becomes the less-than the sort expects; that call per comparison is
        // part of the time measured here, while std::sort compares plain doubles.
        Array_SortItems(items.data(), kCount, [](const RValue& a, const RValue& b) { return Value_Compare(&a, &b, g_MathEpsilon, false) < 0; });
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_ArraySortReals)->Unit(benchmark::kMillisecond);

void BM_StdSortDoubles(benchmark::State& state)
{
    const std::vector<double> source = Doubles();
    std::vector<double> values;
    for (auto _ : state) {
        state.PauseTiming();
        values = source;
        state.ResumeTiming();
        std::sort(values.begin(), values.end());
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_StdSortDoubles)->Unit(benchmark::kMillisecond);

} // namespace
