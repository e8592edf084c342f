// Starts a probe game's data file in-process, headless, with the probe's
// module, for benchmarks of the game's scripts; and ends it.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "code/CompiledModule.h"
#include "graphics/Graphics_Frame.h"
#include "graphics/Graphics_Window.h"
#include "platform/Console.h"
#include "platform/Main_Thread.h"
#include "platform/MemoryManager.h"
#include "run/Run_Main.h"
#include "run/Run_Step.h"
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

// The start both forms share: the runtime, the probe's module and the
// game's image in memory, read by the pre-pass.
inline void BenchProbe_Prepare(const std::vector<uint8_t>& image)
{
    Main_SetMainThread();
    Console_SetStdoutEnabled(false);
    g_NoErrors = true;
    Run_Init();
    // As the program's load does, before the pre-pass reads the data.
    CompiledModule_Load(&WendrakeProbe_FillModule);
    g_pGameFileBuffer = static_cast<uint8_t*>(MEM_ALLOC(image.size()));
    std::memcpy(g_pGameFileBuffer, image.data(), image.size());
    g_GameFileLength = int64_t(image.size());
    if (!Runner_PrePass(g_pGameFileBuffer, g_GameFileLength)) std::abort();
}

// `graphics` (none: no device) starts a device between the pre-pass and
// the load, as the program does.
inline void BenchProbe_Start(const std::vector<uint8_t>& image, bool (*graphics)() = nullptr)
{
    g_Headless = true;
    BenchProbe_Prepare(image);
    if ((graphics != nullptr && !graphics()) || !Run_LoadAndPrepareGame() || !Run_StartPlay(false)) std::abort();
}

// As BenchProbe_Start, with a window of the game's size on the offscreen
// driver and its device, presenting without pacing, so that frames draw;
// false when there is no context.
inline bool BenchProbe_StartDrawn(const std::vector<uint8_t>& image, int32_t width, int32_t height)
{
    BenchProbe_Prepare(image);
    Window_Create(width, height, WindowSettings{});
    if (!GR_D3D_Init(Window_GetMain(), width, height, 0)) return false;
    g_TimingMethod = 0;
    // Headless as the other benchmarks: no collector, no error dialogs; the
    // frames below are driven here, so the flag stops none of them.
    g_Headless = true;
    GR_D3D_BeginFrame();
    if (!Run_LoadAndPrepareGame() || !Run_StartPlay(false)) std::abort();
    return true;
}

// One frame as the loop runs it, without the wait: step, draw, present.
inline void BenchProbe_Frame()
{
    GR_D3D_BeginFrame();
    Run_FrameBody();
    GR_D3D_EndFrame(true);
}

inline void BenchProbe_Stop()
{
    Run_Shutdown();
    Console_SetStdoutEnabled(true);
}
