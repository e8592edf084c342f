// Run state and the frame loop.
//
// One Run_Frame is one frame: time sources and the game timer advance, the
// wait until the next frame is spent on main-thread jobs and pooled-object
// deletion and slept away, then, holding the frame lock, the frame's stages
// run. The stages other subsystems own (audio, graphics frame, frame body,
// room change) plug in through RunFrameHooks; a stage without a hook is
// skipped.
//
// Invariant: the frame lock ("g_pBufferMutex") is held from the audio tick to
// the end of the frame and released on every exit, an uncaught script
// exception included, so threads that take it never see half a frame.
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

// Asks the window's message loop to end the game: posts the quit to the
// window's message queue (defined with the window).
void Window_PostQuit();
// A quit was posted and not yet taken by the message loop.
extern bool g_QuitPosted;

class CInstance;
class ZBObjectBase;

// The object that holds global variables; made by the loader.
extern ZBObjectBase* g_GlobalObject;

// Forgets an instance that is being freed in the step loop's pending sets
// and deferred arrays.
void Run_ForgetInstance(CInstance* instance);
// Flushes deferred instance work after each step pass: activations, object
// changes, then depth moves.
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
// The game waits for the debugger to connect: frames only poll the link.
extern bool g_WaitingForDebugger;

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
// Published each frame for the present.
extern bool g_FrameRateLimited;
extern int32_t g_FrameTargetFPS;
// Frames counted in the last whole second (the fps value).
extern int32_t g_FPS;
extern int64_t g_FrameNumber;
// Microseconds between the last two presented frames (delta_time).
extern int64_t g_FrameInterval;
// Microseconds from the frame's start to the end of its graphics frame.
extern int64_t g_FrameTime;
// The frame lock; made on first use.
extern Mutex* g_pBufferMutex;

struct RunFrameHooks {
    void (*audioTick)();
    // The pending display reset and its countdown.
    void (*displayReset)();
    void (*beginGraphicsFrame)();
    void (*frameBody)();
    void (*drawVirtualKeys)();
    // Answers the end time stamp on the clock.
    int64_t (*endGraphicsFrame)(bool present);
    // Applies g_NewRoom; false when that ended the game.
    bool (*applyNewRoom)();
    void (*debugPoll)();
    // The present's measured interval between frames; negative for none.
    int64_t (*presentInterval)();
};
void Run_SetFrameHooks(const RunFrameHooks& hooks);
const RunFrameHooks& Run_GetFrameHooks();

// One frame; answers its target frames per second (60 once the game is no
// longer running).
int32_t Run_Frame();
// Deletes pooled objects for at most the budget; answers what is left.
int64_t Run_ReleasePooledObjects(int64_t budget);
// The frame counters start again at now (start of play).
void Run_ResetFrameCounters();

// The current step's interval in microseconds (what scripts read as the
// delta time).
extern int64_t g_StepDeltaTime;
