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

void Timing_SetFPS(GameTimingRecord& timing, double fps)
{
    timing.framesPerSecondMode.store(true, std::memory_order_relaxed);
    timing.framesPerSecond.store(fps, std::memory_order_relaxed);
    timing.accumulator.store(0, std::memory_order_relaxed);
}

constinit GeneralInfoRecord g_GeneralInfo = {0, 0, nullptr, nullptr};

const char* GeneralInfo_GetDisplayName()
{
    const char* name = g_GeneralInfo.displayName;
    return name != nullptr && *name != 0 ? name : "Made with Quarnel";
}

constinit const char* const g_HighScoreDefaultName = "<nobody>";
