// How the ground reports a fault that a script must hear of (an allocation
// that failed, a task token misused, a buffer too small): through the
// reporter the program installs at start-up, the value core's script error.
// Until one is installed the message goes to the standard error and the
// process aborts, since the ground cannot carry on alone past such a fault.
// Only failure paths report, so the indirect call costs nothing elsewhere.
#pragma once

using PlatformErrorReporter = void (*)(const char* message);
// Null puts the default back.
void Platform_SetErrorReporter(PlatformErrorReporter reporter);
// Formats the message (up to 1,023 bytes) and hands it to the reporter.
void Platform_RaiseError(const char* format, ...) __attribute__((format(printf, 1, 2)));
