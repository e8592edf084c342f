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

#include "code/ObjectBase.h"
#include "graphics/Graphics_Window.h"
#include "platform/RunState.h"

class CInstance;

// Forgets an instance that is being freed in the step loop's pending sets
// and deferred arrays.
void Run_ForgetInstance(CInstance* instance);
// Flushes deferred instance work after each step pass: activations, object
// changes, then depth moves.
void UpdateActiveLists();

// The game waits for the debugger to connect: frames only poll the link.
extern bool g_WaitingForDebugger;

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

