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

} // namespace

void Timing_StartClock() { s_start.store(MonotonicMicroseconds()); }

int64_t Timing_GetTime()
{
    if (TimingClockSource source = s_source.load(std::memory_order_acquire)) return source();
    int64_t start = s_start.load(std::memory_order_relaxed);
    if (start < 0) {
        int64_t expected = -1;
        const int64_t now = MonotonicMicroseconds();
        s_start.compare_exchange_strong(expected, now);
        start = s_start.load();
    }
    return MonotonicMicroseconds() - start;
}

void Timing_Sleep(int64_t microseconds)
{
    microseconds = std::clamp<int64_t>(microseconds, 0, kMaxSleepMicroseconds);
    timespec wait{static_cast<time_t>(microseconds / 1'000'000), static_cast<long>(microseconds % 1'000'000 * 1000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, &wait) == EINTR) {
    }
}

void Timing_SetClockSource(TimingClockSource source) { s_source.store(source, std::memory_order_release); }
