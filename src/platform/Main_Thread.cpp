#include "platform/Main_Thread.h"

#include "platform/Console.h"

namespace {
thread_local uint32_t t_threadMarker = 0;
}

void Main_SetMainThread() { t_threadMarker = kMainThreadMarker; }

bool Main_IsMainThread() { return t_threadMarker == kMainThreadMarker; }

void Main_CheckThread(const char* text)
{
    if (Main_IsMainThread()) return;
    g_OutputConsole.Output("THREAD SAFETY ERROR, this code can only be executed on the main thread:\n%s\n", text != nullptr ? text : "");
}
