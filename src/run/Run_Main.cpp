#include "run/Run_Main.h"

int32_t g_NewRoom = kNewRoomNone;
int32_t g_ExitCode = 0;
bool g_Headless = false;
bool g_NoErrors = false;
bool g_JsonErrors = false;
bool g_QuitPosted = false;
bool g_Running = false;
bool g_QuitRequested = false;
bool g_PauseEventRegistered = false;

void Run_RegisterPauseEvent() { g_PauseEventRegistered = true; }
