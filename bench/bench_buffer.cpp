// Typed writes into a grow buffer: the per-value path of buffer_write (the
// argument readers, alignment, the little-endian image and the doubling
// growth). The goal is at least 20 million writes a second.
#include <benchmark/benchmark.h>

#include "buffer/IBuffer.h"

namespace {

void BM_BufferTypedWrites(benchmark::State& state, int32_t type)
{
    constexpr int32_t kWrites = 4096;
    RValue value;
    Value_InitReal(&value, 12345.0);
    for (auto _ : state) {
        IBuffer buffer(0, BUFFER_GROW, 1);
        for (int32_t i = 0; i < kWrites; ++i) buffer.Write(type, &value);
        benchmark::DoNotOptimize(buffer.m_pAlignedData);
    }
    state.SetItemsProcessed(state.iterations() * kWrites);
}
BENCHMARK_CAPTURE(BM_BufferTypedWrites, u8, BUFFER_U8);
BENCHMARK_CAPTURE(BM_BufferTypedWrites, s32, BUFFER_S32);
BENCHMARK_CAPTURE(BM_BufferTypedWrites, f64, BUFFER_F64);

} // namespace
