// The game's data file: generating it whole (the module's table, drawn art,
// synthesised sounds, rasterised fonts, rooms from text, shaders linked on
// an offscreen context; target under 10 s on one core), and the first level
// run by wendrake's turn in this process, unpaced, at the game's window size
// (target: 600 frames at 60 frames a second or more on llvmpipe).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "wendrake/Generator.h"
#include "wendrake/Turn.h"

namespace {

wendrakegen::GenerateOptions GameOptions()
{
    wendrakegen::GenerateOptions options;
    options.roomsDir = WENDRAKE_ROOMS_DIR;
    return options;
}

void BM_WendrakeGenerate(benchmark::State& state)
{
    for (auto _ : state) benchmark::DoNotOptimize(wendrakegen::Generate(GameOptions()));
}
BENCHMARK(BM_WendrakeGenerate)->Unit(benchmark::kMillisecond);

constexpr int kFirstLevel = 0;
constexpr int kFrames = 600;

void BM_WendrakeFirstLevel(benchmark::State& state)
{
    const std::string path = std::filesystem::temp_directory_path() / ("wendrake-bench-" + std::to_string(getpid()) + ".win");
    std::string error;
    if (!wendrakegen::WriteAtomically(path, wendrakegen::Generate(GameOptions()), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        std::chrono::steady_clock::time_point start;
        int32_t room = -1;
        // The room change is applied at the end of the first frame.
        wendrakegen::Turn_Run("-game \"" + path + "\" -noaudio", true, [&](int32_t frame) {
            if (frame == 0) wendrakegen::Turn_GotoRoom(kFirstLevel);
            if (frame == 1) start = std::chrono::steady_clock::now();
            room = wendrakegen::Turn_Room();
            return frame < 1 + kFrames;
        });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (room != kFirstLevel) {
            state.SkipWithError("the run did not reach and stay in the first level");
            break;
        }
        state.SetIterationTime(seconds);
        state.counters["fps"] = kFrames / seconds;
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_WendrakeFirstLevel)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
