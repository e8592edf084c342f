// The remote debugger link: the part the error reporter asks.
#pragma once

#include <cstdint>

// A debugger client is connected. The link is never started, so never.
bool Debug_IsConnected();

class CInstance;
// The scratch instance of the debugger's watch evaluation; null until made.
extern CInstance* Debug_WatchInstance;

// A restart asked for through the debugger link is pending (never, without a link).
extern bool g_DebuggerRestartPending;
// The debugger's event list; switched off unless a link asks for it.
extern bool g_DebugEventListEnabled;
// Adds a line of the given kind (4 surfaces, 2 game restarts, loads and
// saves) to the debugger's event list while it is switched on; the newest
// 256 lines are kept.
void Debug_AddEvent(int32_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
int32_t Debug_GetEventCount();
// The line at index (0 the oldest kept) and its kind; null out of range.
const char* Debug_GetEvent(int32_t index, int32_t* kind);
void Debug_ClearEvents();
