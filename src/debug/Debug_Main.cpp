#include "debug/Debug_Main.h"

bool Debug_IsConnected() { return false; }

CInstance* Debug_WatchInstance = nullptr;

float g_FpsReal = 0;

bool g_Profiling = false;
bool g_DebuggerRestartPending = false;
bool g_DebugEventListEnabled = false;

namespace {
int32_t s_profilerDepth = 0;
int32_t s_debugEventCount = 0;
} // namespace

// Without a profiler the markers only keep their nesting.
void Profiler_PushMarker(const char*) { ++s_profilerDepth; }
void Profiler_PopMarker() { --s_profilerDepth; }

// Without a link nothing reads the list; the count keeps it honest.
void Debug_AddEvent(int32_t, const char*)
{
    if (g_DebugEventListEnabled) ++s_debugEventCount;
}
