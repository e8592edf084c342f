/*
 * Turns the monotonic counter into a microsecond clock that starts near zero, and builds the
 * sleeps and the per-frame game timer on it. Clock reads and sleeps first look for an installed
 * replacement and use it instead of the system. Timing_Advance moves the game timer on once per
 * frame, and Timing_GetFPS derives the current speed from what that left behind.
 */
#include "platform/Timing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>

namespace {

constexpr int64_t kMaxSleepMicroseconds = 3'000'000;

int64_t MonotonicMicroseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000 + now.tv_nsec / 1000;
}

std::atomic<int64_t> s_start{-1};
std::atomic<TimingClockSource> s_source{nullptr};
std::atomic<TimingSleepSink> s_sleepSink{nullptr};

void SleepOnTimer(int64_t microseconds)
{
    timespec wait{static_cast<time_t>(microseconds / 1'000'000), static_cast<long>(microseconds % 1'000'000 * 1000)};
    // The call writes the time still left back into `wait`, so a sleep cut short by a signal
    // resumes with the remainder instead of starting over.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, &wait) == EINTR) {
    }
}

} // namespace

void Timing_StartClock() { s_start.store(MonotonicMicroseconds()); }

int64_t Timing_GetStartCounter()
{
    // A replaced source is the whole counter: nothing of the real clock may
    // reach what is seeded from it, or a replay would not repeat.
    if (s_source.load(std::memory_order_acquire) != nullptr) return 0;
    Timing_GetTime();
    return s_start.load(std::memory_order_relaxed);
}

int64_t Timing_GetTime()
{
    if (TimingClockSource source = s_source.load(std::memory_order_acquire)) return source();
    int64_t start = s_start.load(std::memory_order_relaxed);
    if (start < 0) {
        int64_t expected = -1;
        const int64_t now = MonotonicMicroseconds();
        // Threads racing on the first read may each bring a start value; one exchange wins and the
        // reload below makes them count from the same zero.
        s_start.compare_exchange_strong(expected, now);
        start = s_start.load();
    }
    return MonotonicMicroseconds() - start;
}

void Timing_Sleep(int64_t microseconds)
{
    microseconds = std::clamp<int64_t>(microseconds, 0, kMaxSleepMicroseconds);
    if (TimingSleepSink sink = s_sleepSink.load(std::memory_order_acquire)) return sink(microseconds, false);
    SleepOnTimer(microseconds);
}

void Timing_Sleep(int64_t microseconds, bool precise, int32_t marginMilliseconds)
{
    if (!precise) return Timing_Sleep(microseconds);
    if (microseconds <= 0) return;
    microseconds = std::min(microseconds, kMaxSleepMicroseconds);
    if (TimingSleepSink sink = s_sleepSink.load(std::memory_order_acquire)) return sink(microseconds, true);
    const int64_t start = Timing_GetTime();
    const int64_t end = start + microseconds;
    // For 16,667 with a margin of 2 this is 14,667 / 1000 = 14 ms asleep and about 2.7 ms spun; a
    // margin as long as the wait spins all of it.
    const int64_t sleepMilliseconds = (microseconds - int64_t(marginMilliseconds) * 1000) / 1000;
    if (sleepMilliseconds > 0) SleepOnTimer(sleepMilliseconds * 1000);
    for (int64_t now = Timing_GetTime(); now < end && now >= start; now = Timing_GetTime()) {
    }
}

void Timing_SetClockSource(TimingClockSource source) { s_source.store(source, std::memory_order_release); }

void Timing_SetSleepSink(TimingSleepSink sink) { s_sleepSink.store(sink, std::memory_order_release); }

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
    // Stored before the reset, which reads the speed to decide whether the last frame is now or 0.
    timing->fps.store(fps);
    Timing_Reset(timing);
}

int64_t Timing_Advance(GameTimingRecord* timing)
{
    const double fps = timing->fps.load();
    const int64_t last = timing->lastFrameTime.load();
    // A speed of 60 adds 16,666 per frame, the fraction dropped.
    const int64_t now = fps > 0.0 && timing->enabled.load() ? last + int64_t(1'000'000.0 / fps) : Timing_GetTime();
    const int64_t delta = now - last;
    timing->lastDelta.store(delta);
    // A pause stops only the accumulator: the frame time still moves, so resuming does not add the
    // paused time.
    if (!timing->paused.load()) timing->accumulator.fetch_add(delta);
    timing->lastFrameTime.store(now);
    return now;
}
