// Runtime errors. Every error of the system goes through RaiseScriptError.
//
// This is the part of the error path that exists before a game is loaded:
// the report is logged as "ERROR!!! :: %s\n" on the output console. The
// headers, the script exception and the dialog come with the error reporter.
#pragma once

#include <cstdint>

// Errors are suppressed while set: RaiseScriptError only sets g_ErrorPending.
extern bool g_ErrorReportActive;
// A runtime error was raised while suppressed.
extern bool g_ErrorPending;
// Set by every shown or logged error.
extern bool g_ErrorOccurred;

// printf-style; formats into 1024 bytes (longer texts are cut).
void RaiseScriptError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Error_Report(const char* text, bool fatal, bool noThrow);
