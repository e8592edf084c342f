// Where a frame's time goes in the driver, pass by pass: switched on, the
// device waits for the driver to finish at every change of render target,
// at the copy to the window and around the present, and prints for each
// frame of a range every pass made: its target and the target's size, the
// draws made into it, the wall time from its start until its work was
// done and the part of that spent waiting for the driver. Waiting between
// passes stops the driver's threads from working beside this one, so the
// passes add up to more than a frame that is not measured; what they show
// is which pass costs what, against the driver's floor for its kind.
// QUARNEL_PASS_TIMES=first:last in the environment switches it on at the
// device's start.
#pragma once

#include <cstdint>
#include <cstdio>

// Frames first to last (counted by presents, from 1) go to out.
void PassTimes_Start(std::FILE* out, int32_t first, int32_t last);
void PassTimes_StartFromEnvironment();
void PassTimes_Stop();
bool PassTimes_On();

// The pass before ends when the next begins: into a texture target of its
// size, or into the window (width 0).
void PassTimes_Begin(const char* what, int32_t width, int32_t height);
void PassTimes_CountDraw();
// The present: the swap is a pass of its own, and what the engine does
// until the next target is bound counts as the time after the present.
void PassTimes_BeforeSwap();
void PassTimes_AfterSwap();
