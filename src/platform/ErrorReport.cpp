/*
 * Sends a fault to the installed reporter, or without one to the fatal handler and then an abort.
 * Both pointers are plain globals, so install them before other threads can report.
 */
#include "platform/ErrorReport.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t kReportTextSize = 1024;
PlatformErrorReporter s_reporter = nullptr;
PlatformFatalHandler s_fatal = nullptr;

} // namespace

void Platform_SetErrorReporter(PlatformErrorReporter reporter) { s_reporter = reporter; }

void Platform_SetFatalHandler(PlatformFatalHandler handler) { s_fatal = handler; }

void Platform_Fatal(int32_t kind, const char* source, int32_t line, const char* message)
{
    if (s_fatal != nullptr) s_fatal(kind, source, line, message);
    // Reached also when the handler returns, which keeps the noreturn promise.
    std::fprintf(stderr, "Error type %d at %s line %d in %s\n", int(kind), source, int(line), message);
    std::abort();
}

void Platform_RaiseError(const char* format, ...)
{
    char text[kReportTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (s_reporter != nullptr) {
        s_reporter(text);
        // If the reporter returns, so does this function, and its caller carries on.
        return;
    }
    Platform_Fatal(kFatalUnreportedError, __FILE__, __LINE__, text);
}
