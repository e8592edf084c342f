#include "graphics/Graphics_Frame.h"

#include "platform/Timing.h"

int64_t g_GR_FrameEndTime = 0;

bool GR_D3D_Init(PlatformWindow*, int32_t, int32_t, int32_t) { return true; }

bool GR_D3D_BeginFrame() { return false; }

bool GR_D3D_EndFrame(bool)
{
    g_GR_FrameEndTime = Timing_GetTime();
    return false;
}

void GR_D3D_Shutdown() {}
