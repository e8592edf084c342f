// The JSON bridge on a map of many keys (the secure map save and load go
// through it whole), and an HTTP body arriving in 32 KB reads into its
// growing receive block.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "function/Function_File_Json.h"
#include "io/LoadSave_Http.h"
#include "platform/MemoryManager.h"
#include "support/Support_Data_Structures.h"

namespace {

std::string MapText(int keys)
{
    std::string text = "{";
    for (int k = 0; k < keys; ++k) text += (k > 0 ? "," : "") + std::string("\"key") + std::to_string(k) + "\":[" + std::to_string(k) + ",\"v\"]";
    return text + "}";
}

void BM_JsonMapRoundTrip(benchmark::State& state)
{
    const std::string text = MapText(int(state.range(0)));
    for (auto _ : state) {
        const int32_t map = DsMap_FromJsonText(text.c_str(), -1);
        char* out = nullptr;
        DsMap_ToJsonText(map, &out);
        benchmark::DoNotOptimize(out);
        MEM_FREE(out);
        DestroyDsMap(map, true);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_JsonMapRoundTrip)->Arg(16)->Arg(1024);

void BM_HttpBodyReceive(benchmark::State& state)
{
    const int64_t total = state.range(0);
    const std::vector<char> chunk(32768, 'x');
    for (auto _ : state) {
        auto* context = new HTTP_REQ_CONTEXT_WIN32("http://127.0.0.1/", nullptr, nullptr, nullptr, 1000, nullptr, 0);
        for (int64_t done = 0; done < total; done += int64_t(chunk.size())) context->OnBody(chunk.data(), chunk.size());
        benchmark::DoNotOptimize(context->m_pData);
        delete context;
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * total);
}
BENCHMARK(BM_HttpBodyReceive)->Arg(1 << 20)->Arg(16 << 20);

} // namespace
