// An INI document is parsed whole at every ini_open and written whole at
// every close after a change: 100 sections of 50 keys (about 130 KB) parsed,
// changed once and serialised should stay well below a frame (16 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "io/IniFile.h"

namespace {

std::string Document()
{
    std::string text;
    for (int s = 0; s < 100; ++s) {
        text += "[section" + std::to_string(s) + "]\r\n";
        for (int k = 0; k < 50; ++k) text += "key" + std::to_string(k) + " = \"value number " + std::to_string(s * 50 + k) + "\" ; note\r\n";
    }
    return text;
}

void BM_IniParseChangeSerialise(benchmark::State& state)
{
    const std::string text = Document();
    for (auto _ : state) {
        IniFile ini(nullptr);
        ini.ParseText(text.c_str());
        ini.SetValue("section50", "key25", "changed");
        benchmark::DoNotOptimize(ini.Serialise());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_IniParseChangeSerialise)->Unit(benchmark::kMillisecond);

} // namespace
