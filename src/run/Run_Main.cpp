#include "run/Run_Main.h"

int32_t g_NewRoom = kNewRoomNone;
int32_t g_ExitCode = 0;
bool g_Headless = false;
bool g_NoErrors = false;
bool g_JsonErrors = false;
bool g_QuitPosted = false;

void Window_PostQuit() { g_QuitPosted = true; }

GameTiming g_GameTiming = {true, 30.0, 0};
int64_t g_FrameStartTime = 0;
int64_t g_LastFrameWorkTime = -1;

double Timing_GetFPS(const GameTiming& timing)
{
    if (timing.framesPerSecondMode && timing.framesPerSecond > 0.0) return timing.framesPerSecond;
    const double fps = timing.microsecondsPerFrame > 0 ? 1'000'000.0 / double(timing.microsecondsPerFrame) : 0.0;
    return fps > 0.0 ? fps : 30.0;
}
