// The shared microsecond clock.
//
// Timing_GetTime counts from the first call (or Timing_StartClock) on
// CLOCK_MONOTONIC, so it never goes backwards. Tests replace the source with
// Timing_SetClockSource to make time-dependent code deterministic.
#pragma once

#include <cstdint>

int64_t Timing_GetTime();
// Restarts the clock at zero (part of the runtime's initialisation).
void Timing_StartClock();
// Sleeps the calling thread; at most 3 s per call.
void Timing_Sleep(int64_t microseconds);

// A replacement time source returning microseconds; null restores the real one.
using TimingClockSource = int64_t (*)();
void Timing_SetClockSource(TimingClockSource source);
