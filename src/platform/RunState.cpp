/*
 * Holds the starting values of the shared run state and turns pause requests into a flag that
 * lasts one frame. Run_RegisterPauseEvent only raises the request; Run_UpdatePauseEvent later
 * consumes it, so the flag changes at one point of the frame.
 */
#include "platform/RunState.h"

#include "platform/Console.h"

int32_t g_NewRoom = kNewRoomNone;
int32_t g_ExitCode = 0;
bool g_Headless = false;
bool g_NoErrors = false;
bool g_JsonErrors = false;
int64_t g_FrameStartTime = 0;
int64_t g_LastFrameWorkTime = -1;
int64_t g_FrameNumber = 0;
bool g_QuitPosted = false;
bool g_Running = false;
bool g_QuitRequested = false;
bool g_ProcessExiting = false;
int32_t g_TimingMethod = 1;
bool g_FramePacing = true;
bool g_VBlankTimingUnavailable = true;
bool g_VSyncOn = false;
float g_DisplayRefreshRate = 60.0f;
int32_t g_SyncInterval = 0;
int32_t g_DrawCounter = 0;
bool g_FrameRateLimited = true;
int32_t g_FrameTargetFPS = 60;
int32_t g_FPS = 0;
int64_t g_FrameInterval = 0;
int64_t g_FrameTime = 0;
Mutex* g_pBufferMutex = nullptr;
int64_t g_StepDeltaTime = 0;
bool g_DrawEventsEnabled = true;

constinit bool g_PauseEventRequested = false;
constinit bool g_PauseEventRegistered = false;

void Run_RegisterPauseEvent() { g_PauseEventRequested = true; }

void Run_UpdatePauseEvent()
{
    // The request is tested first, so a new one keeps the flag up for another frame. Requested
    // before update 5 only, the flag is set by update 5 and cleared by update 6.
    if (g_PauseEventRequested) {
        g_OutputConsole.Output("Pause event has been registered for this frame\n");
        g_PauseEventRegistered = true;
        g_PauseEventRequested = false;
    } else if (g_PauseEventRegistered) {
        g_OutputConsole.Output("Pause event has been unregistered\n");
        g_PauseEventRegistered = false;
    }
}
