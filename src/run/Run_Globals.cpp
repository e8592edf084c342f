#include "run/Run_Globals.h"

constinit GameTimingRecord g_GameTiming = {true, 0, true, 30.0, 0};

double Timing_GetFPS(const GameTimingRecord& timing)
{
    const double rate = timing.framesPerSecond.load(std::memory_order_relaxed);
    if (timing.framesPerSecondMode.load(std::memory_order_relaxed) && rate > 0.0) return rate;
    const int64_t perFrame = timing.microsecondsPerFrame.load(std::memory_order_relaxed);
    const double fps = perFrame > 0 ? 1'000'000.0 / double(perFrame) : 0.0;
    return fps > 0.0 ? fps : 30.0;
}

constinit const char* const g_HighScoreDefaultName = "<nobody>";
