/*
 * Hands functions of the run, camera and crash code to lower modules as plain function pointers,
 * with three small adapters for the camera instance, error text and destruction by id.
 */
#include "runner/Runner_Hooks.h"

#include "code/Code_Error.h"
#include "code/GC.h"
#include "graphics/Graphics_Draw.h"
#include "graphics/Graphics_Support.h"
#include "motion/Motion_Hooks.h"
#include "object/Object_Hooks.h"
#include "platform/ErrorReport.h"
#include "room/Room_Hooks.h"
#include "run/Run_Async.h"
#include "run/Run_Command.h"
#include "run/Run_Main.h"
#include "run/Run_Room.h"
#include "run/Run_Rollback.h"
#include "runner/Runner_Crash.h"

namespace {

// The message travels as an argument, so a percent sign in it is not read as a format.
void ReportAsScriptError(const char* message) { RaiseScriptError("%s", message); }

CInstance* CameraScratchInstance() { return g_CameraManager.ScriptInstance(); }

void DestroyInstanceById(int32_t id) { Instance_Destroy(nullptr, nullptr, id, true); }

} // namespace

void Runner_InstallHooks()
{
    Platform_SetErrorReporter(&ReportAsScriptError);
    Error_SetFatalQuit(&Crash_FatalQuit);
    GC_SetCameraInstanceSource(&CameraScratchInstance);
    Draw_SetPassFlush(&UpdateActiveLists);
    // The entries are matched to the hook fields by position, so their order must not change.
    Room_SetRunHooks({&Run_GetRunningRoom, &Run_IsCarriedId, &Run_ForgetInstance, &DestroyInstanceById, &Instance_DestroyWithEvents,
                      &Command_CreateInstance, &Command_CreateInstanceOnLayer});
    Object_SetRunHooks({&Rollback_RegisterVariables, &Run_QueueScriptCall, &Command_GameRestart});
    Motion_SetPlaceHooks({&Command_PlaceMeeting, &Command_PlaceFree, &Command_PlaceEmpty});
}
