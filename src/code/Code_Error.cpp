#include "code/Code_Error.h"

#include <cstdarg>
#include <cstdio>

#include "platform/Console.h"

bool g_ErrorReportActive = false;
bool g_ErrorPending = false;
bool g_ErrorOccurred = false;

namespace {
constexpr size_t kErrorTextSize = 1024;
}

void RaiseScriptError(const char* format, ...)
{
    if (g_ErrorReportActive) {
        g_ErrorPending = true;
        return;
    }
    char text[kErrorTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (!g_ErrorReportActive) Error_Report(text, true, false);
}

void Error_Report(const char* text, bool, bool)
{
    g_ErrorOccurred = true;
    g_OutputConsole.Output("ERROR!!! :: %s\n", text != nullptr ? text : "");
}
