// The module entry of wendrake_probe. WENDRAKE_PROBE_DEVICE=capture draws
// with the capture back end, which keeps each batch's uploads and stages
// for the plan's "uniforms" lines; the module is filled before graphics
// start.
#include <cstdlib>
#include <cstring>

#include "graphics_api/GraphicsDevice.h"
#include "wendrakeprobe/WendrakeProbe.h"

bool Game_FillCompiledModule(CompiledModuleInfo* info)
{
    const char* device = std::getenv("WENDRAKE_PROBE_DEVICE");
    if (device != nullptr && std::strcmp(device, "capture") == 0) GraphicsDevice_SetFactory(&GraphicsDevice_CreateCapture);
    return WendrakeProbe_FillModule(info);
}
