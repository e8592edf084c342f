// Process-wide records of the start-up and main loop (the game timer is
// platform/Timing.h's), and rows of the start-up state whose owners are not
// built yet, each in its start state.
//
// The files subsystem takes the high-score name over. All of it is
// constant-initialised, so static initialisers of other files can read it
// in any order.
#pragma once

#include <cstdint>

#include "platform/Timing.h"

// The name a high-score entry has until one is given.
extern const char* const g_HighScoreDefaultName;
