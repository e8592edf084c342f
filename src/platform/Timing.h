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
// The monotonic counter (microseconds) at which the clock started; the
// clock value plus it is the counter now.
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
