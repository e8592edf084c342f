// The remote debugger link: the part the error reporter asks.
#pragma once

// A debugger client is connected. The link is never started, so never.
bool Debug_IsConnected();

class CInstance;
// The scratch instance of the debugger's watch evaluation; null until made.
extern CInstance* Debug_WatchInstance;

// 1000000 / the microseconds of the last frame's work, stored at the end of
// every frame (fps_real). Least form: the overlay's frame timing sets it.
extern float g_FpsReal;
