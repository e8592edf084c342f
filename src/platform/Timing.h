// The shared microsecond clock.
//
// Timing_GetTime counts from the first call (or Timing_StartClock) on
// CLOCK_MONOTONIC, so it never goes backwards. Tests replace the source with
// Timing_SetClockSource to make time-dependent code deterministic.
#pragma once

#include <atomic>
#include <cstdint>

int64_t Timing_GetTime();
// Restarts the clock at zero (part of the runtime's initialisation).
void Timing_StartClock();
// The monotonic counter (microseconds) at which the clock started; the
// clock value plus it is the counter now. 0 while a replacement source runs
// the clock.
int64_t Timing_GetStartCounter();
// Sleeps the calling thread; at most 3 s per call.
void Timing_Sleep(int64_t microseconds);
// The precise form sleeps all but the last marginMilliseconds of the wait
// and spins the rest on the clock, so the caller wakes on time; it stops
// spinning early when the clock goes back.
void Timing_Sleep(int64_t microseconds, bool precise, int32_t marginMilliseconds);

// A replacement time source returning microseconds; null restores the real one.
using TimingClockSource = int64_t (*)();
void Timing_SetClockSource(TimingClockSource source);
// A replacement for the sleep, given the microseconds asked (already
// clamped) and the precise flag; tests pair it with a replaced clock, which a
// precise sleep would otherwise spin on forever. Null restores the real one.
using TimingSleepSink = void (*)(int64_t microseconds, bool precise);
void Timing_SetSleepSink(TimingSleepSink sink);

// The game timer behind the game speed, constant-initialised. Other threads
// read the speed, so every field is exchanged atomically.
//
// Rate-limited ("enabled") with a speed set, every frame advances the game
// time by exactly 1,000,000 / fps microseconds however late it is; otherwise
// frames advance it by the real time between them.
struct GameTimingRecord {
    std::atomic<bool> enabled;        // rate-limited: run at the set speed
    std::atomic<int64_t> accumulator; // microseconds of game time
    std::atomic<int64_t> lastFrameTime;
    std::atomic<bool> paused; // frames add nothing to the accumulator
    std::atomic<double> fps;  // the set speed; 0 or less: unset
    std::atomic<int64_t> lastDelta;
};
extern GameTimingRecord g_GameTiming;

// The set speed when rate-limited and above 0; else 30 with no delta yet,
// else 1,000,000 / last delta.
double Timing_GetFPS(const GameTimingRecord* timing);
// Nothing accumulated, not paused, the last frame now (when a speed is set).
void Timing_Reset(GameTimingRecord* timing);
void Timing_SetFPS(GameTimingRecord* timing, double fps);
// One frame: answers the new frame time.
int64_t Timing_Advance(GameTimingRecord* timing);
