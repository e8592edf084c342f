/*
 * Defines the placeholder high-score name as a constant pointer.
 */
#include "run/Run_Globals.h"

constinit const char* const g_HighScoreDefaultName = "<nobody>";
