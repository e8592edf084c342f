// Process-wide records of the start-up and main loop, and rows of the
// start-up state whose owners are not built yet, each in its start state.
//
// The files subsystem takes the high-score name over. All of it is
// constant-initialised, so static initialisers of other files can read it
// in any order.
#pragma once

#include <atomic>
#include <cstdint>

// The game timer behind the game speed. Other threads read the speed, so
// every field is exchanged atomically.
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

// The name a high-score entry has until one is given.
extern const char* const g_HighScoreDefaultName;
