#include "run/Run_Globals.h"

constinit GameTimingRecord g_GameTiming = {true, 0};

constinit const char* const g_HighScoreDefaultName = "<nobody>";
