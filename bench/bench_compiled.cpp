// The fixture module's compiled fib, run through its module entry as the
// runtime runs a compiled script: what compiled code's frames, argument
// arrays, value helpers and direct script calls cost, without the process
// start that bench/compare.sh has to take away.
#include <benchmark/benchmark.h>

#include "code/CompiledModule.h"
#include "code/Code_Value.h"
#include "fixturegame/FixtureGame.h"

namespace {

double FibOf(int n) { return n < 2 ? n : FibOf(n - 1) + FibOf(n - 2); }

void BM_CompiledFib(benchmark::State& state)
{
    CompiledModuleInfo info;
    Game_FillCompiledModule(&info);
    const CompiledScriptFunction fib = Compiled_AsScript(info.functions[fixturegame::kFib].code);
    const int n = int(state.range(0));
    RValue argument;
    Value_InitReal(&argument, n);
    RValue* argv[] = {&argument};
    const double expected = FibOf(n);
    for (auto _ : state) {
        RValue result;
        Value_InitUnset(&result);
        fib(nullptr, nullptr, result, 1, argv);
        if (result.real != expected) {
            state.SkipWithError("the compiled fib gave a wrong result");
            break;
        }
        benchmark::DoNotOptimize(result);
        Value_Free(&result);
    }
}
BENCHMARK(BM_CompiledFib)->Arg(20)->Unit(benchmark::kMicrosecond);

} // namespace
