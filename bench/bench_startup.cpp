// One turn's start-up and shutdown: registering every built-in, and a whole
// turn without a window (initialisation, the pre-pass, the chunk loop, the
// game's preparation and shutdown) on a small game. A relaunch does this
// once more, and each input of the fuzz targets does it again.
// Targets: registering again after the same rows under 50 us; a whole turn
// under 1 ms of processor time (its wall time also holds making and removing
// the turn's temporary folder, which the file system decides).
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <vector>

#include "code/Code_Function.h"
#include "run/Run_Builtins.h"
#include "datafile/DataFile.h"
#include "datafile/General.h"
#include "platform/Console.h"
#include "platform/Main_Thread.h"
#include "platform/MemoryManager.h"
#include "run/Run_Main.h"
#include "runner/Quarnel.h"
#include "runner/Runner_Form.h"

namespace {

void NoOp(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

// A relaunch: the table is emptied and the same rows come again.
void BM_RegisterBuiltinsAgain(benchmark::State& state)
{
    Run_RegisterBuiltins();
    for (auto _ : state) {
        Function_Clear();
        Run_RegisterBuiltins();
    }
    state.SetItemsProcessed(state.iterations() * g_BuiltinFunctionCount);
    Function_Clear();
}
BENCHMARK(BM_RegisterBuiltinsAgain)->Unit(benchmark::kMicrosecond);

// The first registration of a process, or one after other rows: every name
// is hashed into the index.
void BM_RegisterBuiltinsAfterOtherRows(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        Function_Clear();
        Function_Add("bench_other_row", &NoOp, 0, false);
        Function_Clear();
        state.ResumeTiming();
        Run_RegisterBuiltins();
    }
    state.SetItemsProcessed(state.iterations() * g_BuiltinFunctionCount);
    Function_Clear();
}
BENCHMARK(BM_RegisterBuiltinsAfterOtherRows)->Unit(benchmark::kMicrosecond);

std::vector<uint8_t> SmallGame()
{
    datafile::DataFile file;
    datafile::WriteGeneralChunk(file, {});
    datafile::WriteOptionChunk(file, {});
    return file.Build();
}

void RunTurn(const std::vector<uint8_t>& image)
{
    Run_Init();
    // The loader patches the image in place and the shutdown releases it.
    g_pGameFileBuffer = static_cast<uint8_t*>(MEM_ALLOC(image.size()));
    std::memcpy(g_pGameFileBuffer, image.data(), image.size());
    g_GameFileLength = int64_t(image.size());
    if (!Runner_PrePass(g_pGameFileBuffer, g_GameFileLength) || !Run_LoadAndPrepareGame()) std::abort();
    Run_Shutdown();
}

void BM_HeadlessTurn(benchmark::State& state)
{
    Main_SetMainThread();
    Console_SetStdoutEnabled(false);
    g_Headless = true;
    g_NoErrors = true;
    // SDL's own start of its pad support (its table of mappings) is held
    // over the whole run, so the figure is the engine's.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    const std::vector<uint8_t> image = SmallGame();
    for (auto _ : state) RunTurn(image);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    Console_SetStdoutEnabled(true);
}
BENCHMARK(BM_HeadlessTurn)->Unit(benchmark::kMicrosecond);

} // namespace
