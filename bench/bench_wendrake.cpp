// The game's data file: generating it whole (the module's table, drawn art,
// synthesised sounds, rasterised fonts, rooms from text, shaders linked on
// an offscreen context; target under 10 s on one core), and the first level
// run by wendrake's own entry routine in this process, unpaced, at the
// game's window size (target: 600 frames at 60 frames a second or more on
// llvmpipe).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "game/Wendrake_Module.h"
#include "platform/RunState.h"
#include "platform/Timing.h"
#include "room/Room_Main.h"
#include "graphics/Graphics_Window.h"
#include "io/IO_Main.h"
#include "run/Run_Main.h"
#include "runner/Quarnel.h"
#include "runner/Runner_Form.h"
#include "wendrake/Generator.h"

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

bool FillGameModule(CompiledModuleInfo* info)
{
    Wendrake_FillFrom(info, Wendrake_GetModule());
    return true;
}

// The program's turn with its message loop in the benchmark's hands: it
// sends the game to the first level, keeps the frames unpaced and times the
// frames there. Answers the room the timed frames ended in.
int32_t RunFirstLevel(const std::string& path, double* seconds)
{
    Runner_SetCompiledModuleFill(&FillGameModule);
    Run_ParseCommandLine(("-game \"" + path + "\" -noaudio").c_str());
    if (!Run_Init() || !Run_StartGame()) return -1;
    g_NewRoom = kFirstLevel;
    std::chrono::steady_clock::time_point start;
    // The room change is applied at the end of the first frame.
    for (int frame = 0; g_Running && frame < 1 + kFrames; ++frame) {
        if (frame == 1) start = std::chrono::steady_clock::now();
        g_GameTiming.enabled = false;
        IO_CopyPointerBlock();
        Run_Frame();
        Window_PumpMessages();
    }
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int32_t room = g_Running ? g_RoomIndex : -1;
    Run_GameEnd();
    g_Running = false;
    Run_Shutdown();
    return room;
}

void BM_WendrakeFirstLevel(benchmark::State& state)
{
    const std::string path = std::filesystem::temp_directory_path() / ("wendrake-bench-" + std::to_string(getpid()) + ".win");
    std::string error;
    if (!wendrakegen::WriteAtomically(path, wendrakegen::Generate(GameOptions()), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        double seconds = 0;
        if (RunFirstLevel(path, &seconds) != kFirstLevel) {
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
