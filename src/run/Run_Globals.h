// The name a high-score entry starts with, which the files subsystem
// takes over. It is constant-initialised, so static initialisers of other
// files can read it in any order.
#pragma once

#include <cstdint>

#include "platform/Timing.h"

// The name a high-score entry has until one is given.
extern const char* const g_HighScoreDefaultName;
