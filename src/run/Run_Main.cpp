#include "run/Run_Main.h"

#include "object/Instance.h"
#include "room/Room_Main.h"

int32_t g_NewRoom = kNewRoomNone;
int32_t g_ExitCode = 0;
bool g_Headless = false;
bool g_NoErrors = false;
bool g_JsonErrors = false;
bool g_QuitPosted = false;
bool g_Running = false;
bool g_QuitRequested = false;

int32_t g_FormatVersion = 0;

void Run_ForgetInstance(CInstance* instance) { Instance_ForgetDeferred(instance); }

void UpdateActiveLists()
{
    if (g_PendingActivations.count > 0) Room_ActivationUpdate();
    Instance_FlushObjectChanges();
}

int64_t g_FrameStartTime = 0;
int64_t g_LastFrameWorkTime = -1;
int64_t g_StepDeltaTime = 0;
