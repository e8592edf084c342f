#include "platform/ErrorReport.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr size_t kReportTextSize = 1024;
PlatformErrorReporter s_reporter = nullptr;

} // namespace

void Platform_SetErrorReporter(PlatformErrorReporter reporter) { s_reporter = reporter; }

void Platform_RaiseError(const char* format, ...)
{
    char text[kReportTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (s_reporter != nullptr) {
        s_reporter(text);
        return;
    }
    std::fputs(text, stderr);
    std::abort();
}
