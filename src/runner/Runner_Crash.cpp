/*
 * Turns a fatal signal or fatal error into console output, an optional report file and the end of
 * the process. Crash_InstallWhenEnabled registers both handlers, and only when g_Options.minidump
 * is set. A signal then passes through OnCrash to Crash_Filter, which prints the script call stack
 * first, writes the report next and raises the runtime error last. Crash_FatalQuit stands apart:
 * it stops audio and posts a quit, then returns to its caller.
 */
#include "runner/Runner_Crash.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "code/Code_Error.h"
#include "code/Code_Main.h"
#include "code/Code_Value.h"
#include "code/vm/VM_Exec.h"
#include "io/LoadSave.h"
#include "io/Paths.h"
#include "linux/CrashSignals.h"
#include "option/Option_Main.h"
#include "platform/Console.h"
#include "platform/ErrorReport.h"
#include "run/Run_Main.h"
#include "sound/Audio_Main.h"

namespace {

// Prints the string elements of the array F_DebugGetCallstack leaves in the value and skips other
// kinds. The failing function is named only when both the head address and the trace it points to
// are non-null.
void PrintScriptCallStack()
{
    RValue stack;
    Value_InitUnset(&stack);
    F_DebugGetCallstack(stack, nullptr, nullptr, 0, nullptr);
    if (Value_Kind(&stack) == VALUE_ARRAY && stack.arr != nullptr) {
        for (int32_t i = 0; i < stack.arr->length; ++i) {
            const RValue* element = &stack.arr->items[i];
            if (Value_Kind(element) == VALUE_STRING) std::printf("%s\n", Value_GetStringText(element));
        }
    }
    Value_Free(&stack);
    if (g_StackTraceHeadAddress != nullptr && *g_StackTraceHeadAddress != nullptr) {
        std::printf("Failing function is\n%s\n", (*g_StackTraceHeadAddress)->functionName);
    }
}

// Writes straight to the descriptor with no stdio buffer, so the text stays in order with the
// backtrace written to the same descriptor.
void WriteText(int fd, const char* text) { [[maybe_unused]] const ssize_t written = write(fd, text, std::strlen(text)); }

void WriteReport(int fd, int signal, void* address)
{
    char line[256];
    // Signal 0 means no crash, so it is shown as "none" and not looked up with strsignal.
    std::snprintf(line, sizeof line, "Quarnel crash report\nSignal %d (%s) at address %p\nNative call stack:\n", signal,
                  signal != 0 ? strsignal(signal) : "none", address);
    WriteText(fd, line);
    CrashSignals_WriteBacktrace(fd);
    if (!g_Options.fullMinidump) return;
    WriteText(fd, "Memory map:\n");
    std::ifstream maps("/proc/self/maps");
    for (std::string entry; std::getline(maps, entry);) WriteText(fd, (entry + "\n").c_str());
}

void OnCrash(int signal, void* address) { Crash_Filter(signal, address); }

} // namespace

std::string Crash_DumpPath(const std::string& folder, const char* uuid)
{
    // Folder "dumps" with UUID "u1" gives "dumps/u1.dmp"; an empty folder gives "u1.dmp", relative
    // to the working directory.
    const bool separated = folder.empty() || folder.back() == '/' || folder.back() == '\\';
    return folder + (separated ? "" : "/") + uuid + ".dmp";
}

std::string CreateMiniDump(int signal, void* address)
{
    char uuid[kUuidTextSize];
    CrashSignals_NewUuid(uuid);
    g_DebugConsole.Output("CreateMiniDump called...\n");
    g_DebugConsole.Output("minidump - %s\n", uuid);
    const std::string folder = g_Options.minidumpDir != nullptr ? g_Options.minidumpDir : File_GetSavePrePend();
    const std::string path = Crash_DumpPath(folder, uuid);
    // Every missing folder of the path is made, as for a save: the save area's
    // parent ($XDG_DATA_HOME, ~/.local/share) need not exist yet.
    File_CreatePathDirectories(path.c_str());
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::printf("CreateFile %s failed. Error: %u \n", path.c_str(), unsigned(errno));
        return {};
    }
    WriteReport(fd, signal, address);
    if (fsync(fd) == 0) std::printf("Minidump created.\n");
    else std::printf("MiniDumpWriteDump failed. Error: %u \n", unsigned(errno));
    char final[PATH_MAX];
    // realpath resolves only existing files, so it comes after open; if it fails, the path is
    // printed as built.
    std::printf("Minidump filepath is %s.\n", realpath(path.c_str(), final) != nullptr ? final : path.c_str());
    close(fd);
    return path;
}

void Crash_Filter(int signal, void* address)
{
    std::printf("\n");
    std::printf("Exception detected during headless!\n");
    std::printf("QNL stack frame is!\n");
    PrintScriptCallStack();
    std::fflush(stdout);
    if (g_Options.minidump) CreateMiniDump(signal, address);
    char text[128];
    // The signal number is printed as eight hex digits: signal 11 gives code=0000000b.
    std::snprintf(text, sizeof text, "Exception happened code=%08x address=%p", unsigned(signal), address);
    // Reported without the script exception: nothing may unwind out of a
    // signal handler.
    Error_Report(text, false, true);
    std::fflush(stdout);
    // _Exit skips atexit handlers and static destructors and need not flush stdio, hence the flush
    // just before it.
    std::_Exit(1);
}

void Crash_FatalError(int32_t kind, const char* source, int32_t line, const char* message)
{
    std::printf("Error type %d at %s line %d in %s", kind, source, line, message);
    std::fflush(stdout);
    std::exit(1);
}

void Crash_FatalQuit()
{
    Audio_Quit();
    Window_PostQuit();
}

void Crash_InstallWhenEnabled()
{
    if (!g_Options.minidump) return;
    CrashSignals_Install(&OnCrash);
    Platform_SetFatalHandler(&Crash_FatalError);
}
