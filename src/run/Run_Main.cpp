#include "run/Run_Main.h"

int32_t g_NewRoom = kNewRoomNone;
int32_t g_ExitCode = 0;
bool g_Headless = false;
bool g_NoErrors = false;
bool g_JsonErrors = false;
bool g_QuitPosted = false;

void Window_PostQuit() { g_QuitPosted = true; }

int64_t g_FrameStartTime = 0;
int64_t g_LastFrameWorkTime = -1;
