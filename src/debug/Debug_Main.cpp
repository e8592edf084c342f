#include "debug/Debug_Main.h"

#include <cstdarg>
#include <cstdio>

#include "platform/MemoryManager.h"

bool Debug_IsConnected() { return false; }

CInstance* Debug_WatchInstance = nullptr;


bool g_DebuggerRestartPending = false;
bool g_DebugEventListEnabled = false;

namespace {

// Nothing drains the list without a link, so it keeps the newest lines
// only: a long session must not grow it without end.
constexpr int32_t kEventCapacity = 256;

struct DebugEvent {
    int32_t kind;
    char* text;
};
DebugEvent s_events[kEventCapacity];
int32_t s_eventFirst = 0;
int32_t s_eventCount = 0;

} // namespace

void Debug_AddEvent(int32_t kind, const char* format, ...)
{
    if (!g_DebugEventListEnabled) return;
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (s_eventCount == kEventCapacity) {
        MEM_FREE(s_events[s_eventFirst].text);
        s_eventFirst = (s_eventFirst + 1) % kEventCapacity;
        --s_eventCount;
    }
    s_events[(s_eventFirst + s_eventCount) % kEventCapacity] = {kind, MemoryManager_StrDup(text)};
    ++s_eventCount;
}

int32_t Debug_GetEventCount() { return s_eventCount; }

const char* Debug_GetEvent(int32_t index, int32_t* kind)
{
    if (index < 0 || index >= s_eventCount) return nullptr;
    const DebugEvent& event = s_events[(s_eventFirst + index) % kEventCapacity];
    if (kind != nullptr) *kind = event.kind;
    return event.text;
}

void Debug_ClearEvents()
{
    for (int32_t i = 0; i < s_eventCount; ++i) MEM_FREE(s_events[(s_eventFirst + i) % kEventCapacity].text);
    s_eventFirst = s_eventCount = 0;
}
