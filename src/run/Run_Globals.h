// Process-wide records of the start-up and main loop, and rows of the
// start-up state whose owners are not built yet, each in its start state.
//
// Least form: the start-up subsystem takes g_GameTiming over with the frame
// timing, and the files subsystem takes the high-score name over. All of it
// is constant-initialised, so static initialisers of other files can read
// it in any order.
#pragma once

#include <atomic>
#include <cstdint>

// The frame-timing record: enabled, nothing accumulated.
struct GameTimingRecord {
    std::atomic<bool> enabled;
    std::atomic<int64_t> accumulator; // microseconds
};
extern GameTimingRecord g_GameTiming;

// The name a high-score entry has until one is given.
extern const char* const g_HighScoreDefaultName;
