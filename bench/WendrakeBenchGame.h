// Starts a game of wendrake_probe's module inside the benchmark process, as
// the program's load does, and ends it again.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "code/CompiledModule.h"
#include "platform/Console.h"
#include "platform/Main_Thread.h"
#include "platform/MemoryManager.h"
#include "run/Run_Main.h"
#include "runner/Quarnel.h"
#include "runner/Runner_Form.h"
#include "wendrakeprobe/WendrakeProbe.h"

// Loads the data file image and enters its first room, quietly; aborts
// when the game does not start.
inline void WendrakeBench_Start(const std::vector<uint8_t>& image)
{
    Main_SetMainThread();
    Console_SetStdoutEnabled(false);
    g_Headless = true;
    g_NoErrors = true;
    Run_Init();
    // Before the pre-pass reads the data.
    CompiledModule_Load(&WendrakeProbe_FillModule);
    g_pGameFileBuffer = static_cast<uint8_t*>(MEM_ALLOC(image.size()));
    std::memcpy(g_pGameFileBuffer, image.data(), image.size());
    g_GameFileLength = int64_t(image.size());
    if (!Runner_PrePass(g_pGameFileBuffer, g_GameFileLength) || !Run_LoadAndPrepareGame() || !Run_StartPlay(false)) std::abort();
}

inline void WendrakeBench_Stop()
{
    Run_Shutdown();
    Console_SetStdoutEnabled(true);
}
