// Run state that code execution and the error reporter read and set.
//
// Least form: the process-wide flags and codes, and the quit request as a
// flag that the window's message loop will read.
#pragma once

#include <cstdint>

// Next-room code: -1 no room change pending; a room index; -100 end of
// game, -200 restart, -300 load a saved game, -400 quit.
extern int32_t g_NewRoom;
constexpr int32_t kNewRoomNone = -1;
constexpr int32_t kNewRoomEndGame = -100;
constexpr int32_t kNewRoomQuit = -400;

// The exit code the process ends with.
extern int32_t g_ExitCode;
// "-headless": no frames, no dialogs, no automatic collections.
extern bool g_Headless;
// "-noerrors": no error dialog.
extern bool g_NoErrors;
// "-jsonErrors": an uncaught error is printed as JSON on the standard error.
extern bool g_JsonErrors;

// Asks the window's message loop to end the game: posts the quit to the
// window's message queue (defined with the window).
void Window_PostQuit();
// A quit was posted and not yet taken by the message loop.
extern bool g_QuitPosted;

class CInstance;
class ZBObjectBase;

// The data file's format version (the general chunk's version byte).
extern int32_t g_FormatVersion;
// The object that holds global variables; made by the loader.
extern ZBObjectBase* g_GlobalObject;

// Forgets an instance that is being freed in the step loop's pending sets
// and deferred arrays.
void Run_ForgetInstance(CInstance* instance);
// Flushes deferred instance work after each step pass: activations, then
// object changes.
void UpdateActiveLists();

// The message loop runs while g_Running is set; taking the quit clears it
// and sets g_QuitRequested.
extern bool g_Running;
extern bool g_QuitRequested;

// The current frame's start, and the previous frame's working time from its
// start to the end of its frame work (-1 until the first frame); both in
// microseconds of Timing_GetTime.
extern int64_t g_FrameStartTime;
extern int64_t g_LastFrameWorkTime;

// The current step's interval in microseconds (what scripts read as the
// delta time).
extern int64_t g_StepDeltaTime;
