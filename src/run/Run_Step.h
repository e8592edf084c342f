// The frame body and the game step.
//
// The step runs every event pass of the running room in a fixed order; after
// each pass the deferred instance work is flushed (UpdateActiveLists), and
// the step ends there when a room change is pending: the later passes of
// that step do not run and the frame body then draws nothing.
//
// Main thread only, inside the frame lock.
#pragma once

#include <cstdint>

#include "platform/RunState.h"

// The frame body: input, the step, drawing and the frame's collection. With
// the rollback hook set, the hook runs instead.
void Run_FrameBody();
// The frame body's parts, which a frame-body hook runs in its own order:
// the per-frame render-state refresh; input and the pause flag; the game
// step (which ends early when a pass asks for a room change); the frame's
// drawing; a garbage collection. The drawing and the collection are
// skipped while a room change is pending.
void Run_FrameStart();
void Run_IOStep(void* context);
void Run_StepGame(void* context);
void Run_Draw(void* context);
void Run_Collect(void* context);
// The game step.
void Run_Step();

// The rollback driver's own frame: its hook and the record handed to it.
using FrameBodyHook = void (*)(void* argument);
void Run_SetFrameBodyHook(FrameBodyHook hook, void* argument);
void* Run_GetFrameContext();
