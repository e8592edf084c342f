// The audio interface's frame: the services handed to the layer, its start
// and end, the guard every forwarder passes and the result check.
#include "sound/Audio_Main.h"

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

#include "code/Code_Args.h"
#include "code/Code_Error.h"
#include "platform/Console.h"
#include "platform/Main_Thread.h"
#include "platform/MemoryManager.h"
#include "platform/Mutex.h"
#include "platform/Thread.h"
#include "sound/Audio_Assets.h"
#include "sound/Audio_Bus.h"
#include "sound/Audio_Groups.h"
#include "sound/Audio_StaticState.h"
#include "zbal/ZBAL_Engine.h"
#include "zbal/ZBAL_Main.h"

bool g_NoAudio = false;
int32_t g_ZbalState = 0;
bool g_AudioThrowOnError = true;

namespace {

constexpr uint32_t kAudioWindowOpen = 0x40000010;

// ---- services -------------------------------------------------------------------------

void* ServiceAlloc(size_t size) { return MemoryManager_Alloc(size, __FILE__, __LINE__, true); }
void* ServiceAllocAligned(size_t alignment, size_t size) { return MemoryManager_AllocAligned(size, int(alignment), __FILE__, __LINE__); }
void ServiceFree(void* pointer) { MemoryManager_Free(pointer); }

// Warnings from the layer's own threads wait here for the next tick: a
// warning may raise a script error, which only the main thread may do.
std::mutex s_threadLinesLock;
std::deque<std::string> s_threadLines;

void ServiceLog(int32_t level, const char* text)
{
    if (level != 2 && level != 3) {
        Console_DebugOutput("%s", text);
        return;
    }
    if (Main_IsMainThread()) {
        RaiseScriptWarning("%s", text);
        return;
    }
    std::lock_guard<std::mutex> hold(s_threadLinesLock);
    s_threadLines.emplace_back(text);
}

void* ServiceMutexCreate()
{
    Mutex* mutex = nullptr;
    return Mutex_Create(&mutex, "");
}
void ServiceMutexDestroy(void* handle)
{
    if (handle != nullptr) Mutex_Destroy(static_cast<Mutex*>(handle));
}
void ServiceMutexLock(void* handle) { Mutex_Lock(static_cast<Mutex*>(handle)); }
void ServiceMutexUnlock(void* handle) { Mutex_Unlock(static_cast<Mutex*>(handle)); }

struct ThreadEntry {
    ZBAL_ThreadFn function;
    void* argument;
    Thread* thread;
};

// The layer's thread the calling code runs on, or null on any other.
thread_local Thread* s_layerThread = nullptr;

int64_t RunThreadEntry(void* parameter)
{
    const ThreadEntry entry = *static_cast<ThreadEntry*>(parameter);
    delete static_cast<ThreadEntry*>(parameter);
    s_layerThread = entry.thread;
    entry.function(entry.argument);
    return 0;
}

void ServiceThreadCreate(void** outHandle, ZBAL_ThreadFn function, void* argument)
{
    Thread* thread = Thread_Create();
    auto* entry = new ThreadEntry{function, argument, thread};
    thread->passSelf = 0;
    if (!Thread_Start(thread, &RunThreadEntry, entry, "", kThreadPriorityNormal)) {
        delete entry;
        Thread_Free(thread);
        thread = nullptr;
    }
    *outHandle = thread;
}

void ServiceThreadJoin(void* handle)
{
    auto* thread = static_cast<Thread*>(handle);
    if (thread == nullptr) return;
    Thread_RequestStop(thread);
    Thread_Join(thread);
    Thread_Free(thread);
}

// A layer thread sleeps on its wake record, so that the stop its join asks
// for ends the sleep at once: the device's render thread waits a quarter of
// its period between looks, which every close of the device waited out.
void ServiceSleep(int64_t milliseconds)
{
    if (s_layerThread == nullptr) return Thread_SleepMilliseconds(int32_t(milliseconds));
    Thread_Sleep(s_layerThread, milliseconds * 1000);
}

uint8_t ServiceStopRequested(void* handle)
{
    return handle != nullptr && Thread_IsStopRequested(static_cast<Thread*>(handle)) ? 1 : 0;
}

const ZBALAllocatorOps kAllocator = {&ServiceAlloc, &ServiceAllocAligned, &ServiceFree};
const ZBALLogOps kLog = {&ServiceLog};
const ZBALMutexOps kMutexes = {&ServiceMutexCreate, &ServiceMutexDestroy, &ServiceMutexLock, &ServiceMutexUnlock};
const ZBALThreadOps kThreads = {&ServiceThreadCreate, &ServiceThreadJoin, &ServiceSleep, &ServiceStopRequested};

void ReportLayerMessage() { Audio_ReportError("%s", ZBAL_GetLastMessage()); }

} // namespace

// ---- start and end ----------------------------------------------------------------------

// The layer's own file table serves: it opens the UTF-8 path for reading
// bytes, which is all the engine's would do on this system.
void Audio_Init()
{
    if (g_NoAudio) return;
    Audio_CheckResult(ZBAL_SetAllocatorOps(&kAllocator));
    Audio_CheckResult(ZBAL_SetFileOps(nullptr));
    Audio_CheckResult(ZBAL_SetLogOps(&kLog));
    Audio_CheckResult(ZBAL_SetMutexOps(&kMutexes));
    Audio_CheckResult(ZBAL_SetThreadOps(&kThreads));
    Audio_CheckResult(ZBAL_Init());
    g_ZbalState = kZbalRunning;
    Audio_CreateMainBus();
}

// A run that ends before the layer started (a data file that failed to
// load) has nothing to warn about, but the data file's readers registered
// sounds and groups that point into the data: they go too, so that a later
// load in the process starts from empty tables, also after an earlier run
// of the process shut the layer down. The layer's end releases the group
// files it still held.
void Audio_Quit()
{
    if (g_NoAudio) return;
    const bool started = g_ZbalState == kZbalRunning;
    Audio_CheckResult(ZBAL_Quit());
    Audio_FreeReleasedGroupData();
    g_VerifiedStreamIds.clear();
    if (!started) return;
    g_ZbalState = kZbalShutDown;
    Audio_ReleaseMainBus();
}

// Lines the layer's threads logged since the last tick, printed as the main
// thread's own.
void Audio_FlushThreadLines()
{
    std::deque<std::string> lines;
    {
        std::lock_guard<std::mutex> hold(s_threadLinesLock);
        lines.swap(s_threadLines);
    }
    for (const std::string& line : lines) RaiseScriptWarning("%s", line.c_str());
}

// ---- guard and results ------------------------------------------------------------------

bool Audio_Guard(const char* name)
{
    if (g_NoAudio) return false;
    if (g_ZbalState == kZbalRunning) return true;
    RaiseScriptWarning("Warning: Prevented call into an uninitialised zbal from %s\n", name);
    return false;
}

ZBAL_Result Audio_CheckResult(ZBAL_Result code)
{
    switch (code) {
    case ZBAL_OK:
    case ZBAL_NOTHING_PENDING:
        break;
    case ZBAL_INVALID_OPERATION:
    case ZBAL_INVALID_INDEX:
    case ZBAL_INVALID_VALUE:
        ReportLayerMessage();
        break;
    case ZBAL_FAILED:
    case ZBAL_UNINITIALISED:
    case ZBAL_NULL_ARGUMENT:
    case ZBAL_INVALID_INSTANCE:
        RaiseScriptWarning("Error: %s", ZBAL_GetLastMessage());
        break;
    default:
        Audio_ReportError("Unknown zbal error - please report this as a bug!\n");
        break;
    }
    return code;
}

void Audio_ReportError(const char* format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    if (g_AudioThrowOnError)
        RaiseScriptErrorText(text);
    else
        RaiseScriptWarning("Error: %s", text);
}

void Audio_SetThrowOnError(bool throwOnError) { g_AudioThrowOnError = throwOnError; }

void Audio_EngineSetDebugMode(bool on)
{
    if (!Audio_Guard("Audio_EngineSetDebugMode")) return;
    g_AudioDebugFlags = on ? kAudioWindowOpen : 0;
    Audio_CheckResult(ZBAL_EngineSetDebugMode(on ? 1 : 0));
}
