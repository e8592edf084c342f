// The module entry of wendrake_probe.
#include "wendrakeprobe/WendrakeProbe.h"

bool Game_FillCompiledModule(CompiledModuleInfo* info) { return WendrakeProbe_FillModule(info); }
