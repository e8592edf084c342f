// The program-wide run state that every floor may read: the switches of
// the command line, the exit code, the pending room change and the frame
// counters, the message loop's state and the frame pacing. The program
// (src/run, src/runner) sets most of them; every floor may read them.
#pragma once

#include <cstdint>

struct Mutex;

// Next-room code: -1 no room change pending; a room index; -100 end of
// game, -200 restart, -300 load a saved game, -400 quit.
extern int32_t g_NewRoom;
constexpr int32_t kNewRoomNone = -1;
constexpr int32_t kNewRoomEndGame = -100;
constexpr int32_t kNewRoomRestart = -200;
constexpr int32_t kNewRoomLoadGame = -300;
constexpr int32_t kNewRoomQuit = -400;

// The exit code the process ends with.
extern int32_t g_ExitCode;
// "-headless": no frames, no dialogs, no automatic collections.
extern bool g_Headless;
// "-noerrors": no error dialog.
extern bool g_NoErrors;
// "-jsonErrors": an uncaught error is printed as JSON on the standard error.
extern bool g_JsonErrors;

// The current frame's start, and the previous frame's working time from its
// start to the end of its frame work (-1 until the first frame); both in
// microseconds of Timing_GetTime.
extern int64_t g_FrameStartTime;
extern int64_t g_LastFrameWorkTime;
// Frames run since the game started.
extern int64_t g_FrameNumber;

// A quit was posted and not yet taken by the message loop.
extern bool g_QuitPosted;
// The message loop runs while g_Running is set; taking the quit clears it
// and sets g_QuitRequested.
extern bool g_Running;
extern bool g_QuitRequested;
// Set once the process has begun to exit (std::exit after a fatal error):
// what static destructors release then must run no game code.
extern bool g_ProcessExiting;

// ---- frame pacing -----------------------------------------------------------

// 0 and 3 wait by sleeping, 1 and 3 may leave the wait to the present's
// vertical blanks, 2 runs frames back to back (display_set_timing_method).
extern int32_t g_TimingMethod;
// Off: no wait at all (frames come from elsewhere, e.g. a timer).
extern bool g_FramePacing;
// The present cannot pace on vertical blanks. Set until a present that can
// clears it, so that without one the loop sleeps its waits itself.
extern bool g_VBlankTimingUnavailable;
extern bool g_VSyncOn;
extern float g_DisplayRefreshRate;
// Vertical blanks the next present waits for.
extern int32_t g_SyncInterval;
// +1 per frame that got to its drawing stage; reset by game preparation.
// The cursor sprite shows this subimage.
extern int32_t g_DrawCounter;
// Published each frame for the present.
extern bool g_FrameRateLimited;
extern int32_t g_FrameTargetFPS;
// Frames counted in the last whole second (the fps value).
extern int32_t g_FPS;
// Microseconds between the last two presented frames (delta_time).
extern int64_t g_FrameInterval;
// Microseconds from the frame's start to the end of its graphics frame.
extern int64_t g_FrameTime;
// The frame lock; made on first use.
extern Mutex* g_pBufferMutex;

// The current step's interval in microseconds (what scripts read as the
// delta time).
extern int64_t g_StepDeltaTime;
// Drawing enabled (draw_enable_drawevent); the frame body draws nothing
// while it is off, nor does the debug overlay.
extern bool g_DrawEventsEnabled;

// The pause flag: a window activation change requests a pause event; the
// next frame's input phase turns the request into the registered flag for
// exactly that frame, however many requests came in between.
// Set by a request, consumed by the next frame.
extern bool g_PauseEventRequested;
// True during the one frame after a request (what os_is_paused answers).
extern bool g_PauseEventRegistered;

// On every window activation message.
void Run_RegisterPauseEvent();
// Once per frame, in the input phase.
void Run_UpdatePauseEvent();
