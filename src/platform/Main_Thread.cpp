/*
 * Keeps a per-thread marker that starts at 0, so only threads that called Main_SetMainThread pass
 * the check without a warning.
 */
#include "platform/Main_Thread.h"

#include "platform/Console.h"

constinit thread_local uint32_t t_mainThreadMarker = 0;

void Main_SetMainThread() { t_mainThreadMarker = kMainThreadMarker; }

void Main_CheckThread(const char* text)
{
    if (Main_IsMainThread()) return;
    g_DebugConsole.Output("THREAD SAFETY ERROR, this code can only be executed on the main thread:\n%s\n", text != nullptr ? text : "");
}
