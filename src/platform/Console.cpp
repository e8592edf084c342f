/*
 * Formats each line on the caller's stack and passes it in turn to the hook, the standard error
 * stream, a log file and standard output, as far as each is switched on. The settings are separate
 * atomics read anew for each line, so they may change while other threads write. The loader
 * console has no path of its own and goes through the debug console.
 */
#include "platform/Console.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kLineBufferSize = 4096;
constexpr size_t kDebugOutputSize = 1024;

constinit TConsole s_outputConsole{ConsoleLog::Output};
constinit TConsole s_debugConsole{ConsoleLog::Debug};
constinit LoaderConsole s_loaderConsole{};

// Indexed by the value of ConsoleLog, so a new enumerator needs another element.
std::atomic<const char*> s_logFiles[2] = {nullptr, nullptr};
std::atomic<bool> s_loaderEnabled{false};
std::atomic<bool> s_stdoutEnabled{true};
std::atomic<bool> s_debuggerMirror{false};

// The hook and its argument change together; tests install it once, the
// overlay at start-up, so a plain pair guarded by the pointer's order is enough.
std::atomic<ConsoleHook> s_hook{nullptr};
std::atomic<void*> s_hookUser{nullptr};

void AppendToLogFile(const char* path, const char* text)
{
    // Opened and closed for every line so that a crash loses nothing.
    FILE* f = std::fopen(path, "a+");
    // A file that cannot be opened costs only its own copy of the line; the other outputs still
    // get theirs.
    if (f == nullptr) return;
    std::fprintf(f, "%s", text);
    std::fclose(f);
}

// "\r\n" and "\n\r" pairs become one "\n"; a lone "\r" stays.
void WriteStdout(const char* text)
{
    // The text only shrinks here, so this buffer suffices as long as the input fits
    // kLineBufferSize, which OutputV ensures.
    char out[kLineBufferSize];
    size_t n = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if ((p[0] == '\r' && p[1] == '\n') || (p[0] == '\n' && p[1] == '\r')) {
            out[n++] = '\n';
            ++p;
        } else {
            out[n++] = *p;
        }
    }
    std::fwrite(out, 1, n, stdout);
    std::fflush(stdout);
}

void Emit(ConsoleLog log, const char* text)
{
    // The acquire pairs with the release in Console_SetHook, so a newly seen hook comes with a
    // user value already stored.
    if (ConsoleHook hook = s_hook.load(std::memory_order_acquire)) hook(log, text, s_hookUser.load());
    if (s_debuggerMirror.load(std::memory_order_relaxed)) std::fputs(text, stderr);
    if (const char* path = s_logFiles[static_cast<int>(log)].load(std::memory_order_acquire)) AppendToLogFile(path, text);
    if (s_stdoutEnabled.load(std::memory_order_relaxed)) WriteStdout(text);
}

} // namespace

tagIConsole& g_OutputConsole = s_outputConsole;
tagIConsole& g_DebugConsole = s_debugConsole;
tagIConsole& g_LoaderConsole = s_loaderConsole;
constinit DummyConsole s_dummyConsole;
tagIConsole& g_DummyConsole = s_dummyConsole;

int TConsole::OutputV(const char* format, va_list args)
{
    char text[kLineBufferSize];
    int written;
    if (format == nullptr) {
        std::strcpy(text, "\n");
        written = 1;
    } else {
        // Text beyond 4095 characters is cut, yet the full length is returned: a line of 5000
        // gives 5000.
        written = std::vsnprintf(text, sizeof text, format, args);
    }
    Emit(m_log, text);
    return written;
}

int TConsole::Output(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int written = OutputV(format, args);
    va_end(args);
    return written;
}

int LoaderConsole::Output(const char* format, ...)
{
    // Tested before formatting, so a discarded line costs little.
    if (!s_loaderEnabled.load(std::memory_order_relaxed)) return 0;
    va_list args;
    va_start(args, format);
    int written = s_debugConsole.OutputV(format, args);
    va_end(args);
    return written;
}

void Console_SetLogFile(ConsoleLog log, const char* path)
{
    s_logFiles[static_cast<int>(log)].store(path, std::memory_order_release);
}

void Console_EnableLoaderOutput(bool on) { s_loaderEnabled.store(on); }
void Console_SetStdoutEnabled(bool on) { s_stdoutEnabled.store(on); }
void Console_SetDebuggerMirror(bool on) { s_debuggerMirror.store(on); }

void Console_SetHook(ConsoleHook hook, void* user)
{
    // Must be stored before the hook, or another thread could call the new hook with the old user
    // value.
    s_hookUser.store(user);
    s_hook.store(hook, std::memory_order_release);
}

ConsoleHook Console_GetHook(void** user)
{
    *user = s_hookUser.load();
    return s_hook.load(std::memory_order_acquire);
}

void Console_DebugOutput(const char* format, ...)
{
    char text[kDebugOutputSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s" so that percent signs in it are not taken as formats
    // again.
    g_DebugConsole.Output("%s", text);
}

// Bypasses Emit, so neither the hook, the log files nor the standard output switch applies.
void Console_PrintStdout(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fflush(stdout);
}
