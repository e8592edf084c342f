// A clock that moves only when the test moves it, for the engine's clock
// source. Atomic because the job workers read it from their own threads.
#pragma once

#include <atomic>
#include <cstdint>

inline std::atomic<int64_t> g_FakeNow{0};
inline int64_t FakeClock() { return g_FakeNow.load(); }
