// How the ground reports a fault that a script must hear of (an allocation
// that failed, a task token misused, a buffer too small): through the
// reporter the program installs at start-up, the value core's script error.
// Until one is installed the message goes to the standard error and the
// process aborts, since the ground cannot carry on alone past such a fault.
// Only failure paths report, so the indirect call costs nothing elsewhere.
#pragma once

#include <cstdint>

using PlatformErrorReporter = void (*)(const char* message);
// Null puts the default back.
void Platform_SetErrorReporter(PlatformErrorReporter reporter);
// Formats the message (up to 1,023 bytes) and hands it to the reporter.
void Platform_RaiseError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The last resort for a fault that nothing can report: the handler the
// program installs when crash reports are on (it prints the kind, the
// source file and line and the message, and ends the process with exit
// code 1); without one, the standard error and an abort.
using PlatformFatalHandler = void (*)(int32_t kind, const char* source, int32_t line, const char* message);
// Null puts the default back.
void Platform_SetFatalHandler(PlatformFatalHandler handler);
[[noreturn]] void Platform_Fatal(int32_t kind, const char* source, int32_t line, const char* message);

// The kinds of fatal fault the ground knows.
inline constexpr int32_t kFatalUnreportedError = 1; // raised before any reporter was installed
inline constexpr int32_t kFatalNoRandomSource = 2;  // the kernel gave no random bytes
