// Process-wide records of the start-up and main loop, and rows of the
// start-up state whose owners are not built yet, each in its start state.
//
// Least form: the start-up subsystem takes g_GameTiming over with the frame
// timing and the general-information record with the data-file loader, and
// the files subsystem takes the high-score name over. All of it
// is constant-initialised, so static initialisers of other files can read
// it in any order.
#pragma once

#include <atomic>
#include <cstdint>

// The frame-timing record: enabled, nothing accumulated; the game speed, in
// frames per second or in microseconds per frame (the collector thread reads
// it for its pacing, hence atomics).
struct GameTimingRecord {
    std::atomic<bool> enabled;
    std::atomic<int64_t> accumulator; // microseconds
    std::atomic<bool> framesPerSecondMode;
    std::atomic<double> framesPerSecond;
    std::atomic<int64_t> microsecondsPerFrame;
};
extern GameTimingRecord g_GameTiming;
// The set rate in frames-per-second mode when positive, else 1,000,000 /
// microseconds per frame, 30 when that is not positive.
double Timing_GetFPS(const GameTimingRecord& timing);
// Sets the game speed in frames per second and restarts the frame clock.
void Timing_SetFPS(GameTimingRecord& timing, double fps);

// The general-information record of the game data: its first word (bit 0
// set in a release build; a non-zero low byte silences diagnostic lines),
// the game id, and the display and project names (null until loaded).
struct GeneralInfoRecord {
    uint32_t flags;
    int32_t gameId;
    const char* displayName;
    const char* projectName;
};
extern GeneralInfoRecord g_GeneralInfo;
// The display name, "Made with Quarnel" when the data gives none.
const char* GeneralInfo_GetDisplayName();

// The name a high-score entry has until one is given.
extern const char* const g_HighScoreDefaultName;
