#include "run/Run_Globals.h"

#include "platform/Timing.h"

constinit GameTimingRecord g_GameTiming = {true, 0, 0, false, 0.0, 0};

double Timing_GetFPS(const GameTimingRecord* timing)
{
    const double fps = timing->fps.load();
    if (fps > 0.0 && timing->enabled.load()) return fps;
    const int64_t delta = timing->lastDelta.load();
    return delta < 1 ? 30.0 : 1'000'000.0 / double(delta);
}

void Timing_Reset(GameTimingRecord* timing)
{
    timing->accumulator.store(0);
    timing->lastFrameTime.store(timing->fps.load() > 0.0 ? Timing_GetTime() : 0);
    timing->lastDelta.store(0);
    timing->paused.store(false);
}

void Timing_SetFPS(GameTimingRecord* timing, double fps)
{
    timing->fps.store(fps);
    Timing_Reset(timing);
}

int64_t Timing_Advance(GameTimingRecord* timing)
{
    const double fps = timing->fps.load();
    const int64_t last = timing->lastFrameTime.load();
    const int64_t now = fps > 0.0 && timing->enabled.load() ? last + int64_t(1'000'000.0 / fps) : Timing_GetTime();
    const int64_t delta = now - last;
    timing->lastDelta.store(delta);
    if (!timing->paused.load()) timing->accumulator.fetch_add(delta);
    timing->lastFrameTime.store(now);
    return now;
}

constinit const char* const g_HighScoreDefaultName = "<nobody>";
