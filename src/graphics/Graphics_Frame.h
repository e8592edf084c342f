// The device-independent graphics frame: graphics start, the begin and end
// of each device frame, and graphics shutdown.
//
// Least form until the graphics device exists: there is no device, so a
// frame never begins and nothing is presented; the end of a frame still
// records its end time, which the frame loop measures against.
#pragma once

#include <cstdint>

class PlatformWindow;

// Graphics start for the main window; true while start-up may go on.
bool GR_D3D_Init(PlatformWindow* window, int32_t width, int32_t height, int32_t flags);
// False without a device.
bool GR_D3D_BeginFrame();
// False without a device; records the frame-end time either way.
bool GR_D3D_EndFrame(bool drawn);
void GR_D3D_Shutdown();
// The clock time (Timing_GetTime) of the last end of frame.
extern int64_t g_GR_FrameEndTime;
