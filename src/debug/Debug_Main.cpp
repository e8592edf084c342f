#include "debug/Debug_Main.h"

bool Debug_IsConnected() { return false; }

CInstance* Debug_WatchInstance = nullptr;

float g_FpsReal = 0;

bool g_Profiling = false;
bool g_DebuggerRestartPending = false;
bool g_DebugEventListEnabled = false;

// The profiler is never started here: g_Profiling stays off and callers
// only push and pop while it is on, so there is nothing to record.
void Profiler_PushMarker(const char*) {}
void Profiler_PopMarker() {}

// Without a debugger link there is no event list to add to.
void Debug_AddEvent(int32_t, const char*) {}
