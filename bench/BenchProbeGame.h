// Starts a probe game's data file in-process, headless, with the probe's
// module, for benchmarks of the game's scripts; and ends it.
#pragma once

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
#include "wendrakeprobe/ProbeGame.h"
#include "wendrakeprobe/WendrakeProbe.h"

// Places an instance of the object at (x, y), its id the next after the
// room's placed ones.
inline void BenchProbe_Place(wendrakeprobe::ProbeRoom& room, int32_t object, int32_t x, int32_t y)
{
    datafile::RoomInstance placed;
    placed.objectIndex = object;
    placed.id = 100001 + int32_t(room.instances.size());
    placed.x = x;
    placed.y = y;
    room.instances.push_back(placed);
}

// `graphics` (none: no device) starts a device between the pre-pass and
// the load, as the program does.
inline void BenchProbe_Start(const std::vector<uint8_t>& image, bool (*graphics)() = nullptr)
{
    Main_SetMainThread();
    Console_SetStdoutEnabled(false);
    g_Headless = true;
    g_NoErrors = true;
    Run_Init();
    // As the program's load does, before the pre-pass reads the data.
    CompiledModule_Load(&WendrakeProbe_FillModule);
    g_pGameFileBuffer = static_cast<uint8_t*>(MEM_ALLOC(image.size()));
    std::memcpy(g_pGameFileBuffer, image.data(), image.size());
    g_GameFileLength = int64_t(image.size());
    if (!Runner_PrePass(g_pGameFileBuffer, g_GameFileLength) || (graphics != nullptr && !graphics()) || !Run_LoadAndPrepareGame() ||
        !Run_StartPlay(false))
        std::abort();
}

inline void BenchProbe_Stop()
{
    Run_Shutdown();
    Console_SetStdoutEnabled(true);
}
